#include "records/recordeditor.h"

#include <QPushButton>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>

#include "binding/datacontrol.h"
#include "binding/events.h"
#include "binding/formkeys.h"
#include "data/catalogue.h"
#include "data/datafolder.h"
#include "forms/commondialog.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/platform.h"
#include "forms/printer.h"
#include "forms/twips.h"
#include "records/notespane.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"

#include "forms/navigation.h"

namespace tally::records {

namespace {

QString text(const Status& status) {
    return QString::fromStdString(status.message());
}

}  // namespace

RecordEditor::RecordEditor(const EditorDesign& design, QWidget* parent)
    : forms::Form(design.form, parent), design_(design), table_(data::tableForForm(design.form)) {
    Q_ASSERT(table_ != nullptr);
    setNoTitleBar();
    // No title bar shows it: the title names the window in window lists and to screen readers.
    setWindowTitle(design.title.caption);
    forms::setHelpSection(this, QStringLiteral("editors"));
    setOwnerForm(forms::Forms::instance().mainForm());
    setDesignGeometry(design.window);
    // The designs lie across the main window's width, a few pixels short of its edge.
    setReachesOwnersRightEdge();
    buildControls();
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::buildControls() {
    dataControl_ = forms::place(new data::DataControl(this), this, QStringLiteral("Data1"), 0,
                                design_.data1Top, design_.window.width, kData1Height);
    dataControl_->databaseName = data::dataFolder();
    dataControl_->recordSource = table_->table;
    data::connectDataFormEvents(this, dataControl_, data::FormKind::RecordEditor);

    for (int i = 0; i < table_->fields.size(); ++i) {
        const data::FormField& field = table_->fields[i];
        auto* label = forms::place(new forms::Label, this, QStringLiteral("lblLabels_%1").arg(i),
                                   labelPlace(design_, i));
        label->setCaption(field.name + QLatin1Char(':'));
        lblLabels_ << label;

        auto* box = forms::place(new forms::TextBox, this, QStringLiteral("txtFields_%1").arg(i),
                                 textBoxPlace(design_, i));
        box->setEntryLimit(field.entryLimit);
        dataControl_->bind(box, field.name);
        forms::nameBox(label, box, field.name);
        txtFields_ << box;
    }

    const QColor green = forms::rgb(kLabelGreen[0], kLabelGreen[1], kLabelGreen[2]);
    auto makeLabel = [&](const LabelDesign& d) {
        auto* label = forms::place(new forms::Label, this, d.name, d.place);
        label->setFont(forms::designFont(d.face, d.points));
        label->setForeColor(green);
        label->setDesignAlignment(d.alignment);
        label->setWordWrap(true);
        label->setCaption(d.caption);
        label->setAutoSize(d.autoSize);
        return label;
    };
    title_ = makeLabel(design_.title);
    key_ = makeLabel(design_.key);
    dataControl_->bind(key_, table_->fields.front().name);

    picture_ =
        forms::place(new forms::PictureBox, this, QStringLiteral("Picture1"), design_.picture);
    picture_->setPicture(QStringLiteral(":/pictures/") + design_.pictureFile);

    notes_ = forms::place(new NotesPane, this, QStringLiteral("RichTextBox1"), design_.notes);
    const QFont notesFont = forms::designFont(QStringLiteral("MS Sans Serif"), design_.notesPoints);
    notes_->setFont(notesFont);
    notes_->document()->setDefaultFont(notesFont);
    // The template is the program's own text; failing to read it would be a build fault.
    const Status loaded =
        rtf::read(rtf::notesTemplate(design_.templateHalfPoints), notes_->document());
    Q_ASSERT(loaded.ok());
    (void)loaded;
    notes_->moveCursor(QTextCursor::Start);
    // The template is nothing to save: only the user's changes ask for a question at the end.
    notes_->document()->setModified(false);

    dialog_ = new forms::CommonDialog(this, QStringLiteral("CommonDialog1"));

    for (const ButtonDesign& b : design_.buttons) {
        auto* pb = forms::place(new QPushButton(b.caption), this, b.name, b.place);
        forms::nameButton(pb);
        wire(pb, b);
        buttons_ << pb;
    }

    data::installDataFormKeys(this, dataControl_, {.tabOrder = tabOrder(), .nothingToUndo = {}});
}

// The boxes in field order, the button row in its order, the other buttons from left to right
// (the calculator buttons, then Close), then the notes pane.
QList<QWidget*> RecordEditor::tabOrder() const {
    QList<QWidget*> order;
    for (forms::TextBox* box : txtFields_) {
        order << box;
    }
    QList<QPushButton*> others;
    for (int i = 0; i < buttons_.size(); ++i) {
        if (isRowButton(design_.buttons[i].role)) {
            order << buttons_[i];
        } else {
            others << buttons_[i];
        }
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    for (QPushButton* b : others) {
        order << b;
    }
    order << notes_;
    return order;
}

void RecordEditor::wire(QPushButton* pb, const ButtonDesign& b) {
    switch (b.role) {
        case ButtonRole::Add:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::add);
            break;
        case ButtonRole::Delete:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::deleteRecord);
            break;
        case ButtonRole::OpenText:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::openText);
            break;
        case ButtonRole::SaveText:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::saveText);
            break;
        case ButtonRole::PrintText:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::printText);
            break;
        case ButtonRole::Close:
            connect(pb, &QPushButton::clicked, this, &RecordEditor::closeEditor);
            break;
        case ButtonRole::Calculator:
            connect(pb, &QPushButton::clicked, this,
                    [this, calculator = b.calculator, hourglass = b.hourglass] {
                        forms::openOwnedForm(this, calculator, hourglass);
                    });
            break;
    }
}

forms::TextBox* RecordEditor::txtFields(int index) const {
    return index >= 0 && index < txtFields_.size() ? txtFields_[index] : nullptr;
}

forms::Label* RecordEditor::lblLabels(int index) const {
    return index >= 0 && index < lblLabels_.size() ? lblLabels_[index] : nullptr;
}

QPushButton* RecordEditor::button(const QString& name) const {
    for (QPushButton* b : buttons_) {
        if (b->objectName() == name) {
            return b;
        }
    }
    return nullptr;
}

void RecordEditor::load() {
    // A table that cannot be opened is reported by the data control's error event; the
    // form still shows, and every later command finds no record set.
    (void)dataControl_->open();
}

// Guarded: each step runs whatever the one before did, failures are dropped, and the
// form's own pointer ends at the default. A dropped failure shows no message, so nothing
// would end the hourglass that the data control's validate set before the step failed (only
// a reposition does): when the command's last step fails, the screen-wide pointer goes back
// to what the command found. Plain (frmEmployee, frmcontacts): a failure stops the command
// and is reported as a data error (one box: the record editors' message and the cause) so
// the user learns the record was not begun or not deleted, and nothing typed is lost: the
// data control keeps pending values on failure.
void RecordEditor::add() {
    const int screen = forms::Forms::instance().screenPointer();
    const Status s = dataControl_->addNew();
    if (s.ok()) {
        // Typing goes on in the new record's first box, never in the box or button used last.
        dataControl_->focusFirstTypingBox();
    }
    if (design_.variant == CommandVariant::Guarded) {
        if (!s.ok()) {
            forms::Forms::instance().setScreenPointer(screen);
        }
        setMousePointer(forms::kPointerDefault);
    } else if (!s.ok()) {
        dataControl_->reportError(s);
    }
}

void RecordEditor::deleteRecord() {
    if (design_.variant == CommandVariant::Guarded) {
        const int screen = forms::Forms::instance().screenPointer();
        (void)dataControl_->deleteCurrent();
        if (!dataControl_->moveNext().ok()) {
            forms::Forms::instance().setScreenPointer(screen);
        }
        setMousePointer(forms::kPointerDefault);
        return;
    }
    Status s = dataControl_->deleteCurrent();
    if (s.ok()) {
        s = dataControl_->moveNext();
    }
    if (!s.ok()) {
        dataControl_->reportError(s);
    }
}

void RecordEditor::closeEditor() {
    forms::returnToMainWindow(this, design_.closeOrder);
}

void RecordEditor::showNotesError(const QString& title, const QString& message) {
    forms::Platform::instance().messageBox(this, message, forms::kMbInformation, title);
}

// Open Text and Save Text: Cancel ends the command silently, as the dialogs hand on no
// name. Save Text adds ".rtf" to a name typed without an extension, and asks before that
// completed name replaces a file. A file that cannot be read or written is reported with its
// name and the reason; the pane keeps its text and a file already on disk stays whole (the
// codec saves through a temporary file).
void RecordEditor::openText() {
    dialog_->filter = kNotesFilter;
    if (!dialog_->showOpen(this)) {
        return;
    }
    const Status s = static_cast<NotesPane*>(notes_)->openFile(dialog_->fileName);
    if (!s.ok()) {
        showNotesError(QStringLiteral("Open Text"),
                       QStringLiteral("The notes could not be opened.\n%1").arg(text(s)));
        return;
    }
    // The pane now holds what the file holds.
    notes_->document()->setModified(false);
}

bool RecordEditor::saveText() {
    dialog_->filter = kNotesFilter;
    dialog_->defaultExt = kNotesExtension;
    if (!dialog_->showSave(this)) {
        return false;
    }
    const Status s = rtf::saveFile(dialog_->fileName, *notes_->document());
    if (!s.ok()) {
        showNotesError(QStringLiteral("Save Text"),
                       QStringLiteral("The notes could not be saved.\n%1").arg(text(s)));
        return false;
    }
    notes_->document()->setModified(false);
    return true;
}

// Print Text prints the pane's plain text as one item. Cancel prints nothing, and the
// Selection choice prints only the selected text.
void RecordEditor::printText() {
    const QTextCursor cursor = notes_->textCursor();
    dialog_->flags = kPrintFlags + (cursor.hasSelection() ? forms::kPdSelection : 0);
    const forms::PrintDialogResult answer = dialog_->showPrinter(this);
    if (!answer.accepted) {
        return;
    }
    QString content = answer.selectionOnly && cursor.hasSelection()
                          ? rtf::plainText(cursor.selection())
                          : rtf::plainText(*notes_->document());
    content.remove(QChar::ObjectReplacementCharacter);  // pictures and hidden text
    forms::Printer& printer = forms::Printer::instance();
    printer.print(content);
    QString error;
    if (!printer.endDoc(&error)) {
        showNotesError(QStringLiteral("Print Text"),
                       QStringLiteral("The notes could not be printed.\n%1").arg(error));
    }
}

}  // namespace tally::records
