#include "binding/datacontrol.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "data/datamessage.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/platform.h"

namespace tally::data {

namespace {

// The response an error handler leaves alone to let the control report the error itself;
// a handler that sets 0 has answered the error in full.
constexpr int kResponseDisplay = 1;

// "Ctrl+Home", "Ctrl+Page Up": a key as the arrows' tooltips name it.
QString keyText(QKeyCombination key) {
    QString text = QKeySequence(key).toString(QKeySequence::NativeText);
    text.replace(QStringLiteral("PgUp"), QStringLiteral("Page Up"));
    text.replace(QStringLiteral("PgDown"), QStringLiteral("Page Down"));
    return text;
}

// Whether a key press types text into a line edit: a printable character without Ctrl, Alt
// or Meta (AltGr gives characters too), or the paste key with text on the clipboard.
bool typesText(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard != nullptr && !clipboard->text().isEmpty();
    }
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    const bool altGr = (event->modifiers() & chords) == (Qt::ControlModifier | Qt::AltModifier);
    return !text.isEmpty() && text.front().isPrint() &&
           ((event->modifiers() & chords) == Qt::NoModifier || altGr);
}

// A box that takes no typing and begins no record (no table, a field the table lacks, a
// read-only control) looks so: its background is the form's, not an entry field's white.
const char* const kTakesNoTyping = "tallyTakesNoTyping";

void showTakesNoTyping(QLineEdit* box, bool none) {
    if (box->property(kTakesNoTyping).toBool() == none) {
        return;
    }
    box->setProperty(kTakesNoTyping, none);
    QPalette palette = box->palette();
    const QPalette usual = QApplication::palette(box);
    palette.setColor(QPalette::Base,
                     none ? usual.color(QPalette::Window) : usual.color(QPalette::Base));
    box->setPalette(palette);
}

// The entry limit the form gave a box, 0 for none: a TextBox keeps it (the form may set
// it after binding); for any other line edit it is its maxLength when bound.
int designLimit(const QLineEdit* box, int limitWhenBound) {
    if (const auto* tb = qobject_cast<const forms::TextBox*>(box)) {
        return tb->entryLimit();
    }
    return limitWhenBound;
}

}  // namespace

struct DataControl::Impl {
    struct BoxBinding {
        QPointer<QLineEdit> box;
        QString field;
        int limitWhenBound = 0;
    };
    struct LabelBinding {
        QPointer<QLabel> label;
        QString field;
    };

    explicit Impl(DataControl* owner) : q(owner) {}

    DataControl* q;
    dbase::Env* env = &dbase::Env::posix();
    std::unique_ptr<RecordSet> rs;
    Status openStatus = Status::noRecord("the table has not been opened");
    std::vector<BoxBinding> boxes;
    std::vector<LabelBinding> labels;
    QToolButton* first = nullptr;
    QToolButton* prev = nullptr;
    QToolButton* next = nullptr;
    QToolButton* last = nullptr;
    QLabel* captionLabel = nullptr;
    int shownRows = -1;  // the stored row count the grid was last told of
    Bookmark beforeNew;  // the record current when Add began the new record

    std::string file() const { return rs ? rs->filePath().toStdString() : std::string(); }
    Status readOnlyRefusal() const {
        return Status::invalidArgument(file() + " is open read-only");
    }

    void refreshBound();
    // The strip's tooltip: the position among the records shown, and the record's number in
    // the table file, the one tallydb numbers records by (deleted ones count there).
    void describeCurrent();
    // Typing into a bound box while no record is current (an empty table) begins a new
    // record first, as Add does, so that what is typed is kept. False when none could begin.
    bool beginRecordForTyping(const QLineEdit* box);
    // After every change of the current record or its values: the bound controls follow, and
    // the grid re-counts when rows came or went (this user's or, found on a move, others').
    void followRecordSet() {
        refreshBound();
        describeCurrent();
        const int rows = rs ? rs->count() : -1;
        if (rows != shownRows) {
            shownRows = rows;
            Q_EMIT q->rowsChanged();
        }
        Q_EMIT q->currentChanged();
    }
    void checkBoundFields();
    bool raiseValidate(int action, int save);
    Status writePending();
    bool userMove(int action, const std::function<Status()>& move);
    // A command: validate, the pending record written (unless !writeFirst), act, reposition.
    Status command(int action, const std::function<Status()>& act, bool writeFirst = true);
    Status stepPrevious();
    Status stepNext();
};

DataControl::DataControl(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The arrows take no focus: their keys work from every control of the form instead.
    auto button = [this, row](QStyle::StandardPixmap icon, const QString& name,
                              QKeyCombination key) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setAccessibleName(name);
        b->setToolTip(QStringLiteral("%1 (%2)").arg(name, keyText(key)));
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(b);
        return b;
    };
    setAccessibleName(QStringLiteral("Record navigation"));
    d_->first =
        button(QStyle::SP_MediaSkipBackward, QStringLiteral("First record"), kFirstRecordKey);
    d_->prev =
        button(QStyle::SP_MediaSeekBackward, QStringLiteral("Previous record"), kPreviousRecordKey);
    d_->captionLabel = new QLabel(this);
    d_->captionLabel->setAlignment(Qt::AlignCenter);
    d_->captionLabel->setFrameShape(QFrame::Panel);
    d_->captionLabel->setFrameShadow(QFrame::Sunken);
    row->addWidget(d_->captionLabel, 1);
    d_->next = button(QStyle::SP_MediaSeekForward, QStringLiteral("Next record"), kNextRecordKey);
    d_->last = button(QStyle::SP_MediaSkipForward, QStringLiteral("Last record"), kLastRecordKey);
    setCaption(QString());

    connect(d_->first, &QToolButton::clicked, this, [this] { userMoveFirst(); });
    connect(d_->prev, &QToolButton::clicked, this, [this] { userMovePrevious(); });
    connect(d_->next, &QToolButton::clicked, this, [this] { userMoveNext(); });
    connect(d_->last, &QToolButton::clicked, this, [this] { userMoveLast(); });

    // The parts are named after the control: Data1_first, Data1_prev, Data1_caption, ...
    auto nameParts = [this](const QString& name) {
        d_->first->setObjectName(name + QStringLiteral("_first"));
        d_->prev->setObjectName(name + QStringLiteral("_prev"));
        d_->next->setObjectName(name + QStringLiteral("_next"));
        d_->last->setObjectName(name + QStringLiteral("_last"));
        d_->captionLabel->setObjectName(name + QStringLiteral("_caption"));
    };
    setObjectName(QStringLiteral("Data1"));
    nameParts(objectName());
    connect(this, &QObject::objectNameChanged, this, nameParts);
}

DataControl::~DataControl() = default;

RecordSet* DataControl::recordset() const {
    return d_->rs.get();
}

QString DataControl::caption() const {
    return d_->captionLabel->text();
}

void DataControl::setCaption(const QString& caption) {
    d_->captionLabel->setText(caption);
    // A screen reader speaks the caption; before any record has been shown, that there is none.
    d_->captionLabel->setAccessibleName(caption.isEmpty() ? QStringLiteral("No current record")
                                                          : caption);
}

void DataControl::setEnv(dbase::Env& env) {
    d_->env = &env;
    if (d_->rs) {
        d_->rs->setEnv(env);
    }
}

Status DataControl::open() {
    d_->rs.reset();
    auto opened = RecordSet::open(databaseName, recordSource, *d_->env);
    if (opened) {
        d_->rs = std::move(opened.value());
        d_->openStatus = Status::OK();
    } else {
        d_->openStatus = opened.status();
    }
    Q_EMIT rowsChanged();
    if (!d_->rs) {
        d_->followRecordSet();
        reportError(d_->openStatus);
        return d_->openStatus;
    }
    if (d_->rs->count() > 0) {
        // An unreadable first record leaves no current record, which the reposition below
        // shows as it shows any position that cannot be read.
        (void)d_->rs->moveFirst();
    }
    d_->followRecordSet();
    Q_EMIT reposition();
    d_->checkBoundFields();
    return Status::OK();
}

void DataControl::close() {
    d_->rs.reset();
    d_->openStatus = Status::noRecord(recordSource.toStdString() + ".dbf is closed for a restore");
    d_->followRecordSet();
}

void DataControl::Impl::checkBoundFields() {
    // A bound field the table lacks is an error like a missing table; the other fields work.
    if (!rs) {
        return;
    }
    QStringList missing;
    auto note = [&](const QString& field) {
        if (rs->fieldIndex(field) < 0 && !missing.contains(field)) {
            missing << field;
        }
    };
    for (const auto& b : boxes) {
        note(b.field);
    }
    for (const auto& l : labels) {
        note(l.field);
    }
    if (!missing.isEmpty()) {
        const char* what = missing.size() == 1 ? " has no field " : " has no fields ";
        Fault fault;
        fault.kind = Fault::Kind::NoField;
        fault.file = file();
        fault.field = missing.join(QStringLiteral(", ")).toStdString();
        fault.actual = static_cast<int>(missing.size());
        const Status status = Status::notFound(file() + what + fault.field);
        q->reportError(status.withFault(std::move(fault)));
    }
}

void DataControl::bind(QLineEdit* box, const QString& field) {
    const int limit = box->maxLength() >= 32767 ? 0 : box->maxLength();
    d_->boxes.push_back({box, field, limit});
    box->installEventFilter(this);
    connect(box, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { setPendingValue(field, text); });
    d_->refreshBound();
}

void DataControl::bind(QLabel* label, const QString& field) {
    d_->labels.push_back({label, field});
    d_->refreshBound();
}

QString DataControl::value(const QString& field) const {
    if (!d_->rs || !d_->rs->hasCurrent()) {
        return {};
    }
    const int index = d_->rs->fieldIndex(field);
    return index < 0 ? QString() : d_->rs->value(index);
}

void DataControl::setPendingValue(const QString& field, const QString& text) {
    if (!d_->rs || !d_->rs->hasCurrent() || readOnly) {
        return;
    }
    const int index = d_->rs->fieldIndex(field);
    if (index < 0) {
        return;
    }
    d_->rs->setPending(index, text);
    d_->followRecordSet();
}

bool DataControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && d_->rs && !d_->rs->hasCurrent() &&
        typesText(static_cast<QKeyEvent*>(event))) {
        for (const auto& b : d_->boxes) {
            if (b.box == watched) {
                // The key goes on to the box, which takes it once the record has begun.
                (void)d_->beginRecordForTyping(b.box);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DataControl::Impl::beginRecordForTyping(const QLineEdit* box) {
    for (const auto& b : boxes) {
        if (b.box == box && (q->readOnly || rs->fieldIndex(b.field) < 0)) {
            return false;
        }
    }
    if (Status s = q->addNew(); !s) {
        q->reportError(s);
        return false;
    }
    return true;
}

void DataControl::Impl::describeCurrent() {
    QString tip;
    if (rs && rs->isNew()) {
        tip = QStringLiteral("A new record: it is stored when you move to another record");
    } else if (rs) {
        if (const Result<int> position = rs->absolutePosition(); position) {
            tip = QStringLiteral(
                      "Record %1 of %2 here; record number %3 in %4, as tallydb "
                      "numbers records (deleted ones count there)")
                      .arg(*position + 1)
                      .arg(rs->count())
                      .arg(rs->bookmark().recno)
                      .arg(QFileInfo(rs->filePath()).fileName());
        }
    }
    if (captionLabel->toolTip() != tip) {
        captionLabel->setToolTip(tip);
        captionLabel->setAccessibleDescription(tip);
    }
}

void DataControl::Impl::refreshBound() {
    const bool current = rs && rs->hasCurrent();
    for (auto& b : boxes) {
        if (!b.box) {
            continue;
        }
        const int design = designLimit(b.box, b.limitWhenBound);
        const int index = rs ? rs->fieldIndex(b.field) : -1;
        const QString text = current && index >= 0 ? rs->value(index) : QString();
        // A stored value longer than the entry limit is shown whole, never cut to the limit
        // (the cut text would be stored as soon as the user typed a character).
        const int limit = design > 0 ? std::max(design, static_cast<int>(text.size()))
                                     : std::numeric_limits<int>::max();
        if (b.box->maxLength() != limit) {
            b.box->setMaxLength(limit);
        }
        if (b.box->text() != text) {
            b.box->setText(text);
        }
        const bool field = index >= 0 && !q->readOnly;
        b.box->setReadOnly(!current || !field);
        // Without a current record, typing begins one (beginRecordForTyping).
        showTakesNoTyping(b.box, !rs || !field);
    }
    for (auto& l : labels) {
        if (!l.label) {
            continue;
        }
        // A design label keeps its auto-size behaviour.
        if (auto* design = qobject_cast<forms::Label*>(l.label.data())) {
            design->setCaption(q->value(l.field));
        } else {
            l.label->setText(q->value(l.field));
        }
    }
}

bool DataControl::Impl::raiseValidate(int action, int save) {
    int act = action;
    int keep = save;
    Q_EMIT q->validate(act, keep);
    if (act == kActionCancel) {
        return false;
    }
    if (save != 0 && keep == 0) {
        // The handler chose to drop the edits.
        rs->discardPending();
        followRecordSet();
    }
    return true;
}

Status DataControl::Impl::writePending() {
    if (!rs->isDirty()) {
        return Status::OK();
    }
    Status s = rs->update();
    // Either way the boxes show what the record set now holds: after a refusal that is every
    // typed value, still pending.
    followRecordSet();
    return s;
}

bool DataControl::Impl::userMove(int action, const std::function<Status()>& move) {
    if (!rs) {
        return false;
    }
    if (!rs->hasCurrent() && rs->count() == 0) {
        // An empty table: any arrow looks for records other users added since, quietly;
        // with none there is nothing to move to and nothing is raised. A find goes on to
        // look through those records.
        (void)rs->moveFirst();
        if (rs->count() == 0) {
            return false;
        }
        if (action != kActionFind) {
            if (!raiseValidate(action, 0)) {
                return false;
            }
            followRecordSet();
            Q_EMIT q->reposition();
            return true;
        }
    }
    if (!raiseValidate(action, rs->isDirty() ? 1 : 0)) {
        return false;
    }
    if (Status s = writePending(); !s) {
        q->reportError(s);
        return false;
    }
    Status moved = move();  // drops a new record left untouched
    followRecordSet();
    if (!moved) {
        q->reportError(moved);
        return false;
    }
    Q_EMIT q->reposition();
    return true;
}

bool DataControl::userMoveFirst() {
    return d_->userMove(kActionMoveFirst, [this] { return d_->rs->moveFirst(); });
}

bool DataControl::userMovePrevious() {
    return d_->userMove(kActionMovePrevious, [this] { return d_->stepPrevious(); });
}

bool DataControl::userMoveNext() {
    return d_->userMove(kActionMoveNext, [this] { return d_->stepNext(); });
}

bool DataControl::userMoveLast() {
    return d_->userMove(kActionMoveLast, [this] { return d_->rs->moveLast(); });
}

bool DataControl::userMoveTo(int position) {
    if (!d_->rs || position < 0 || position >= d_->rs->count()) {
        return false;
    }
    return d_->userMove(kActionBookmark, [this, position] { return d_->rs->moveTo(position); });
}

bool DataControl::userFind(const std::function<Result<Bookmark>()>& locate) {
    if (!d_->rs) {
        return false;
    }
    return d_->userMove(kActionFind, [this, &locate]() -> Status {
        const Result<Bookmark> found = locate();
        if (!found) {
            return found.status();
        }
        return found->isValid() ? d_->rs->setBookmark(*found) : Status::OK();
    });
}

// Moves never leave the table while it has records: before the first record and past the
// last they stay on that record.
Status DataControl::Impl::stepPrevious() {
    if (auto pos = rs->absolutePosition(); pos && *pos == 0) {
        return Status::OK();
    }
    Status s = rs->movePrevious();
    if (!rs->hasCurrent() && rs->count() > 0) {
        return rs->moveFirst();
    }
    return s;
}

Status DataControl::Impl::stepNext() {
    Status s = rs->moveNext();
    if (!rs->hasCurrent() && rs->count() > 0) {
        return rs->moveLast();
    }
    return s;
}

Status DataControl::Impl::command(int action, const std::function<Status()>& act, bool writeFirst) {
    if (!raiseValidate(action, rs->isDirty() ? 1 : 0)) {
        return Status::OK();
    }
    if (Status s = writeFirst ? writePending() : Status::OK(); !s) {
        return s;
    }
    Status s = act();
    followRecordSet();
    if (s) {
        Q_EMIT q->reposition();
    }
    return s;
}

Status DataControl::addNew() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    if (readOnly) {
        return d_->readOnlyRefusal();
    }
    // Another user deleted the record: its refused entries are not written there again, they
    // go with what the boxes show into the new record (RecordSet::addNew).
    const bool writeFirst = !d_->rs->currentWasDeleted();
    return d_->command(
        kActionAddNew,
        [this] {
            // A second Add on a new record left untouched keeps the record before the first.
            if (!d_->rs->isNew()) {
                d_->beforeNew = d_->rs->bookmark();
            }
            return d_->rs->addNew();
        },
        writeFirst);
}

bool DataControl::focusFirstTypingBox() {
    for (const auto& b : d_->boxes) {
        if (b.box && !b.box->isReadOnly() && b.box->isEnabled()) {
            b.box->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

Status DataControl::deleteCurrent() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    if (!d_->rs->hasCurrent()) {
        return Status::noRecord("there is no current record to delete in " + d_->file());
    }
    if (readOnly) {
        return d_->readOnlyRefusal();
    }
    if (!d_->raiseValidate(kActionDelete, 0)) {
        return Status::OK();
    }
    Status s = d_->rs->deleteCurrent();
    // No record is current until the move that follows a delete.
    d_->followRecordSet();
    return s;
}

Status DataControl::moveNext() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    if (d_->rs->isEof() && d_->rs->count() == 0) {
        return Status::noRecord("there is no record to move to in " + d_->file());
    }
    return d_->command(kActionMoveNext, [this] { return d_->stepNext(); });
}

Status DataControl::updateRecord() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    if (!d_->rs->hasCurrent()) {
        return Status::noRecord("there is no current record to save in " + d_->file());
    }
    if (readOnly) {
        return d_->readOnlyRefusal();
    }
    if (!d_->raiseValidate(kActionUpdate, d_->rs->isDirty() ? 1 : 0)) {
        return Status::OK();
    }
    // Saving stores the record even when nothing changed (a new record is stored blank), so
    // that lastModified() names it afterwards.
    Status s = d_->rs->update();
    d_->followRecordSet();
    if (s) {
        Q_EMIT reposition();
    }
    return s;
}

Status DataControl::refresh() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    // Re-reading closes the record set and opens it afresh, so validate is told Close.
    Status s = d_->command(kActionClose, [this] { return d_->rs->refresh(); });
    Q_EMIT rowsChanged();
    return s;
}

Status DataControl::setBookmarkToLastModified() {
    if (!d_->rs) {
        return d_->openStatus;
    }
    const Bookmark mark = d_->rs->lastModified();
    if (!mark.isValid()) {
        return Status::noRecord("no record of " + d_->file() + " has been added or changed yet");
    }
    return d_->command(kActionBookmark, [this, mark] { return d_->rs->setBookmark(mark); });
}

bool DataControl::undoRecord() {
    RecordSet* rs = d_->rs.get();
    if (rs == nullptr) {
        return false;
    }
    bool dropped = false;
    if (rs->isNew()) {
        (void)rs->deleteCurrent();  // never stored: dropped
        const Bookmark back = std::exchange(d_->beforeNew, Bookmark{});
        if (!back.isValid() || !rs->setBookmark(back)) {
            // The new record stood after the last one.
            (void)rs->moveLast();
        }
        dropped = true;
    } else if (rs->hasCurrent()) {
        dropped = rs->isDirty();
        rs->discardPending();
    }
    d_->followRecordSet();
    Q_EMIT reposition();
    return dropped;
}

bool DataControl::storePending() {
    if (Status s = storePendingQuietly(); !s) {
        reportError(s);
        return false;
    }
    return true;
}

Status DataControl::storePendingQuietly() {
    if (!d_->rs || !d_->rs->isDirty()) {
        return Status::OK();
    }
    if (!d_->raiseValidate(kActionUnload, 1)) {
        return Status::OK();
    }
    if (Status s = d_->writePending(); !s) {
        return s;
    }
    Q_EMIT reposition();
    return Status::OK();
}

dbase::TextFormat DataControl::textFormat() const {
    return d_->rs ? d_->rs->textFormat() : userTextFormat(QLocale());
}

QString DataControl::explain(const Status& cause) const {
    return explainDataError(cause, textFormat());
}

void DataControl::reportError(const Status& status) {
    int response = kResponseDisplay;
    Q_EMIT error(status, response);
    if (response == kResponseDisplay) {
        forms::Platform::instance().messageBox(window(), explain(status), forms::kMbInformation,
                                               kDataErrorTitle);
    }
}

}  // namespace tally::data
