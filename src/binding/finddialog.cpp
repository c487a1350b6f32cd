/*
 * Searches a form's records for typed text and makes the match the form's current record.
 * installFind() puts three shortcuts on the form, which create the dialog on first use and reuse
 * it afterwards, so its text and options last between searches. The buttons and keys lead to
 * find(), which turns the controls into a query and runs the search inside the data control's
 * userFind(). What that call reports back decides the note. repeat() searches without opening the
 * dialog unless there is no text yet or a note to show.
 */
#include "binding/finddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <optional>

#include "binding/datacontrol.h"
#include "data/catalogue.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "forms/keys.h"

namespace tally::data {

namespace {

const QString kDialogName = QStringLiteral("dlgFind");
// These keys are bound twice: on the form by installFind() and on the dialog by its constructor.
const QKeySequence kFindKey(Qt::CTRL | Qt::Key_F);
const QKeySequence kNextKey(Qt::Key_F3);
const QKeySequence kPreviousKey(Qt::SHIFT | Qt::Key_F3);
// Pixels kept for a window manager's frame around the dialog.
constexpr int kFrameAllowance = 24;

using forms::named;

// An unknown form gives an empty list, and query() then falls back to the fields of the record
// set.
QStringList formFields(const QString& form) {
    const FormTable* table = tableForForm(form);
    return table != nullptr ? formFieldNames(*table) : QStringList();
}

// Ensures one dialog for a form: it is looked up before one is made.
FindDialog* ensureDialog(forms::Form* form, DataControl* dataControl) {
    if (FindDialog* existing = findDialogOf(form)) {
        return existing;
    }
    return new FindDialog(form, dataControl, formFields(form->objectName()));
}

}  // namespace

// Builds the controls, then the layout, then the connections, and ends by setting the buttons to
// match the empty text box.
FindDialog::FindDialog(forms::Form* form, DataControl* dataControl, const QStringList& fields)
    : OwnedToolWindow(form, kDialogName, QStringLiteral("Find"), QStringLiteral("find")),
      dataControl_(dataControl),
      fields_(fields) {
    auto* whatLabel = named(new QLabel(QStringLiteral("Find &what:")),
                            QStringLiteral("lblFindWhat"), QStringLiteral("Find what"));
    what_ = named(new QLineEdit, QStringLiteral("txtFindWhat"), QStringLiteral("Find what"));
    whatLabel->setBuddy(what_);
    auto* inLabel = named(new QLabel(QStringLiteral("&Look in:")), QStringLiteral("lblFindIn"),
                          QStringLiteral("Look in"));
    in_ = named(new QComboBox, QStringLiteral("cboFindIn"), QStringLiteral("Look in"));
    // Must stay the first item: query() takes index 0 to mean no single field was picked.
    in_->addItem(QStringLiteral("All fields"));
    for (const QString& f : fields_) {
        // The second argument is the item's data, which query() reads back as the field name.
        in_->addItem(f, f);
    }
    inLabel->setBuddy(in_);
    matchCase_ = named(new QCheckBox(QStringLiteral("Match &case")), QStringLiteral("chkMatchCase"),
                       QStringLiteral("Match case"));
    wholeField_ = named(new QCheckBox(QStringLiteral("W&hole field")),
                        QStringLiteral("chkWholeField"), QStringLiteral("Whole field"));
    next_ = named(new QPushButton(QStringLiteral("Find &Next")), QStringLiteral("cmdFindNext"),
                  QStringLiteral("Find Next"));
    next_->setDefault(true);
    next_->setToolTip(QStringLiteral("Find Next (Enter, F3)"));
    previous_ = named(new QPushButton(QStringLiteral("Find &Previous")),
                      QStringLiteral("cmdFindPrevious"), QStringLiteral("Find Previous"));
    previous_->setToolTip(QStringLiteral("Find Previous (Shift+F3)"));
    // Close has no Alt key of its own; Alt+C belongs to Match case.
    auto* close = named(new QPushButton(QStringLiteral("Close")), QStringLiteral("cmdFindClose"),
                        QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    note_ = named(new QLabel, QStringLiteral("lblFindNote"), QStringLiteral("Find result"));
    note_->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(whatLabel, 0, 0);
    grid->addWidget(what_, 0, 1);
    grid->addWidget(inLabel, 1, 0);
    grid->addWidget(in_, 1, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase_);
    options->addWidget(wholeField_);
    options->addStretch(1);
    grid->addLayout(options, 2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next_);
    buttons->addWidget(previous_);
    buttons->addWidget(close);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    // Holds the dialog at its size hint, so it follows the note as that grows or empties, and the
    // user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addLayout(top);
    all->addWidget(note_);
    what_->setMinimumWidth(fontMetrics().averageCharWidth() * 28);

    connect(what_, &QLineEdit::textChanged, this, &FindDialog::textChanged);
    connect(next_, &QPushButton::clicked, this, [this] { find(FindDirection::Next); });
    connect(previous_, &QPushButton::clicked, this, [this] { find(FindDirection::Previous); });
    // Rejecting only hides the dialog, so the text is still there for F3 on the form.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog has its own copies of the keys, so that they work while it is the active window.
    auto* again = new QShortcut(kNextKey, this);
    connect(again, &QShortcut::activated, this, [this] { find(FindDirection::Next); });
    auto* back = new QShortcut(kPreviousKey, this);
    connect(back, &QShortcut::activated, this, [this] { find(FindDirection::Previous); });
    auto* focusText = new QShortcut(kFindKey, this);
    connect(focusText, &QShortcut::activated, this, &FindDialog::showFind);
    textChanged();
}

// Chooses the fields in this order: the one picked, else the form's fields, else all those of the
// record set. With NAME and CITY on the form, index 2 searches CITY alone and index 0 searches
// both.
FindQuery FindDialog::query() const {
    FindQuery q;
    q.text = what_->text();
    q.matchCase = matchCase_->isChecked();
    q.wholeField = wholeField_->isChecked();
    q.locale = QLocale();
    if (in_->currentIndex() > 0) {
        q.fields << in_->currentData().toString();
    } else if (!fields_.isEmpty()) {
        q.fields = fields_;
    } else if (dataControl_ && dataControl_->recordset() != nullptr) {
        q.fields = dataControl_->recordset()->fieldNames();
    }
    return q;
}

// Runs one search and words its outcome. An empty text or a missing data control returns at once
// and leaves the old note standing, which matters for F3, as the shortcut works even while the
// buttons are disabled.
void FindDialog::find(FindDirection direction) {
    const FindQuery q = query();
    if (q.text.isEmpty() || !dataControl_) {
        return;
    }
    if (dataControl_->recordset() == nullptr) {
        setNote(kFindNoTable);
        return;
    }
    std::optional<FindResult> result;
    bool ran = false;
    // Three results tell the outcomes apart: ran says whether the search was started, result holds
    // what it found, and moved says whether userFind() succeeded. The callback captures locals by
    // reference, so it must run before userFind() returns.
    const bool moved = dataControl_->userFind([&]() -> Result<Bookmark> {
        ran = true;
        Result<FindResult> r = findRecord(*dataControl_->recordset(), q, direction);
        if (!r) {
            // Leaves result empty, which is reported below as a stopped read.
            return r.status();
        }
        result = *r;
        return r->bookmark;
    });
    if (!ran) {
        // The pending record was refused (its error has been shown), or the table is empty.
        const RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
        // Records in the table mean the store was what stopped the search; an empty table simply
        // has no match.
        setNote(!moved && rs != nullptr && rs->count() > 0 ? kFindStoppedWrite
                                                           : kFindNotFound.arg(q.text));
        return;
    }
    if (!result || !moved) {
        setNote(kFindStoppedRead);
        return;
    }
    // Not finding anything is not an error: the search still returns a bookmark, and only found()
    // tells the two cases apart.
    if (!result->found()) {
        setNote(kFindNotFound.arg(q.text));
    } else if (result->wrapped) {
        setNote(direction == FindDirection::Next ? kFindWrappedNext : kFindWrappedPrevious);
    } else {
        setNote(QString());
    }
}

QString FindDialog::note() const {
    return note_->text();
}

// The accessible name follows the text so that a screen reader speaks the result. An empty note
// gets its plain name back.
void FindDialog::setNote(const QString& text) {
    note_->setText(text);
    note_->setAccessibleName(text.isEmpty() ? QStringLiteral("Find result") : text);
}

void FindDialog::textChanged() {
    const bool any = !what_->text().isEmpty();
    next_->setEnabled(any);
    previous_->setEnabled(any);
}

// The first time it shows, the dialog stands beside its form (under it, else to its right,
// else above it) where the screen has room, so that it covers none of the form's boxes;
// after that it stays where the user left it.
void FindDialog::placeBesideForm() {
    // Without an owner placed_ stays false, so a later show tries again.
    if (placed_ || owner() == nullptr) {
        return;
    }
    // The allowance is counted once in width and twice in height: a hint of 400 by 150 asks for
    // 424 by 198.
    placed_ = true;
    // The window manager's frame is not known before the first show: leave room for one.
    placeBesideOwner(sizeHint() + QSize(kFrameAllowance, 2 * kFrameAllowance), kFrameAllowance,
                     {forms::Beside::Below, forms::Beside::Right, forms::Beside::Above});
}

// Opens the dialog for typing, or brings it forward if it is open. Selecting the old text lets new
// typing replace it.
void FindDialog::showFind() {
    placeBesideForm();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
    what_->setFocus(Qt::ShortcutFocusReason);
    what_->selectAll();
}

// F3 from the form. A plain match leaves the note empty, so the dialog stays hidden; a wrapped or
// failed search has a note, and the dialog is shown for it.
void FindDialog::repeat(FindDirection direction) {
    if (what_->text().isEmpty()) {
        showFind();
        return;
    }
    find(direction);
    if (!isVisible() && !note().isEmpty()) {
        // Shown for its note; the typing goes on in the form (where a platform activates
        // every window it shows, the form is made active again).
        placeBesideForm();
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (owner() != nullptr) {
            owner()->activateWindow();
        }
    }
}

void installFind(forms::Form* form, DataControl* dataControl) {
    const QPointer<DataControl> control(dataControl);
    // Binds one key on the form. The action gets the dialog, made if need be, and a data control
    // that is gone turns the key into a no-op.
    auto on = [form, control](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, form);
        QObject::connect(shortcut, &QShortcut::activated, form, [form, control, action] {
            if (control) {
                action(ensureDialog(form, control));
            }
        });
    };
    on(kFindKey, [](FindDialog* d) { d->showFind(); });
    on(kNextKey, [](FindDialog* d) { d->repeat(FindDirection::Next); });
    on(kPreviousKey, [](FindDialog* d) { d->repeat(FindDirection::Previous); });
}

// Returns the dialog made under this name for the form; ensureDialog() relies on a null result to
// know that it must create one.
FindDialog* findDialogOf(const QWidget* form) {
    return forms::toolWindowOf<FindDialog>(form, kDialogName);
}

}  // namespace tally::data
