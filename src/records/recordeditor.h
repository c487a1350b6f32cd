// RecordEditor: the one record editor form; each of the ten is this class built from its
// EditorDesign (records/designs.h) over its table in the data catalogue.
//
// Controls (objectNames): `Data1`, `txtFields_0`.. and `lblLabels_0`.. (also reachable by
// index), the title and key labels, `Picture1`, `RichTextBox1` (the notes pane),
// `CommonDialog1` (a child QObject holding the dialog settings), and the buttons of the
// design. The form is loaded by its first show (Forms::show), which opens its table; Close
// only hides it, so record, pending new record, notes and dialog settings survive to the
// next launch.
#pragma once

#include <QList>
#include <QString>

#include "forms/form.h"
#include "forms/platform.h"
#include "records/designs.h"

class QPushButton;
class QTextEdit;

namespace tally::data {
class DataControl;
struct FormTable;
}  // namespace tally::data

namespace tally::forms {
class CommonDialog;
class Label;
class PictureBox;
class TextBox;
}  // namespace tally::forms

namespace tally::records {

// The print dialog flags that Print Text sets afresh each time: no page range, device
// context; plus the selection choice while the pane has a selection.
inline constexpr int kPrintFlags = forms::kPdReturnDc + forms::kPdNoPageNums;  // 264

// The notes file type of the open and save dialogs, and the extension Save Text gives a name
// typed without one.
inline const QString kNotesFilter = QStringLiteral("Rich Text Format files|*.rtf");
inline const QString kNotesExtension = QStringLiteral("rtf");

class RecordEditor : public forms::Form {
    Q_OBJECT
public:
    explicit RecordEditor(const EditorDesign& design, QWidget* parent = nullptr);
    ~RecordEditor() override;

    const EditorDesign& design() const { return design_; }
    const data::FormTable& table() const { return *table_; }

    data::DataControl* dataControl() const { return dataControl_; }
    int fieldCount() const { return static_cast<int>(txtFields_.size()); }
    forms::TextBox* txtFields(int index) const;
    forms::Label* lblLabels(int index) const;
    forms::Label* titleLabel() const { return title_; }
    forms::Label* keyLabel() const { return key_; }
    forms::PictureBox* notesPicture() const { return picture_; }
    QTextEdit* notesPane() const { return notes_; }
    forms::CommonDialog* fileDialogs() const { return dialog_; }
    // The button of a design control name (`cmdAdd`, `Command1`, ...), or nullptr.
    QPushButton* button(const QString& name) const;

    // The commands behind the buttons.
    void add();
    void deleteRecord();
    void closeEditor();
    void openText();
    // True when the notes were written to a file; false on Cancel or a failure (told).
    bool saveText();
    void printText();

protected:
    // Opens the data control on the table in the data folder.
    void load() override;

private:
    void buildControls();
    QList<QWidget*> tabOrder() const;
    void wire(QPushButton* pb, const ButtonDesign& b);
    void showNotesError(const QString& title, const QString& message);

    const EditorDesign& design_;
    const data::FormTable* table_;
    data::DataControl* dataControl_ = nullptr;
    QList<forms::TextBox*> txtFields_;
    QList<forms::Label*> lblLabels_;
    forms::Label* title_ = nullptr;
    forms::Label* key_ = nullptr;
    forms::PictureBox* picture_ = nullptr;
    QTextEdit* notes_ = nullptr;
    forms::CommonDialog* dialog_ = nullptr;
    QList<QPushButton*> buttons_;
};

}  // namespace tally::records
