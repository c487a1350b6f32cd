// Find on a data form. Ctrl+F opens a small modeless dialog that belongs to the form (its
// child and a transient window of it, hidden with it); F3 and Shift+F3 repeat the last find
// forward and backward, on the form and in the dialog, also while the dialog is closed.
//
// A find is a user move of the form's data control (DataControl::userFind): a pending edit is
// written first, and when the table refuses it the data error is shown and the find stops.
// It goes from the record after (before) the current one round past the end (start); the
// dialog's note says when it did, or that nothing matched, so no message box interrupts.
//
// Controls (objectNames): `dlgFind`; `lblFindWhat` and `txtFindWhat`; `lblFindIn` and
// `cboFindIn` ("All fields", then the form's fields in screen order); `chkMatchCase`;
// `chkWholeField`; `cmdFindNext` (the default button: Enter), `cmdFindPrevious`,
// `cmdFindClose` (Esc); `lblFindNote`.
#pragma once

#include <QPointer>
#include <QStringList>

#include "data/find.h"
#include "forms/toolwindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::forms {
class Form;
}

namespace tally::data {

class DataControl;

// The notes the dialog shows.
inline const QString kFindWrappedNext =
    QStringLiteral("Passed the last record; went on from the first.");
inline const QString kFindWrappedPrevious =
    QStringLiteral("Passed the first record; went on from the last.");
inline const QString kFindNotFound = QStringLiteral("\"%1\" was not found.");
inline const QString kFindStoppedWrite =
    QStringLiteral("The find stopped: the current record could not be stored.");
inline const QString kFindStoppedRead =
    QStringLiteral("The find stopped: the table could not be read.");
inline const QString kFindNoTable = QStringLiteral("There is no table to look in.");

class FindDialog : public forms::OwnedToolWindow {
    Q_OBJECT
public:
    // `fields`: the form's fields in screen order; empty takes the table's own.
    FindDialog(forms::Form* form, DataControl* dataControl, const QStringList& fields);

    // What the dialog looks for now.
    FindQuery query() const;
    // Runs that find; the note tells how it ended.
    void find(FindDirection direction);
    QString note() const;

    // Ctrl+F: shows the dialog in front with the text selected.
    void showFind();
    // F3 / Shift+F3: the last find again; with nothing to look for yet, opens the dialog.
    // A find that passed the end or found nothing shows the dialog with its note, without
    // taking the focus from the form.
    void repeat(FindDirection direction);

private:
    void placeBesideForm();
    void setNote(const QString& text);
    void textChanged();

    QPointer<DataControl> dataControl_;
    QStringList fields_;
    QLineEdit* what_ = nullptr;
    QComboBox* in_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeField_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* previous_ = nullptr;
    QLabel* note_ = nullptr;
    bool placed_ = false;
};

// Gives a data form its Find: Ctrl+F, F3 and Shift+F3. Its fields in screen order come from
// the catalogue: the text boxes, then the grid's other columns.
void installFind(forms::Form* form, DataControl* dataControl);

// The form's Find dialog once Ctrl+F or F3 has made it, else nullptr.
FindDialog* findDialogOf(const QWidget* form);

}  // namespace tally::data
