// The data control on a small test form: the event sequences of moves, writes and failures,
// the record caption, bound boxes, new and deleted records, other users, and the store of
// pending records before the program ends.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

#include "binding/datacontrol.h"
#include "binding/events.h"
#include "data/catalogue.h"
#include "data/dbase/io.h"
#include "data/find.h"
#include "data/fixture.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "support/failingenv.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/nolocks.h"
#include "support/testplatform.h"

using tally::Status;
using tally::data::DataControl;
using tally::data::FormKind;
using tally::forms::Forms;
using tally::testsupport::FailingEnv;
using tally::testsupport::TestPlatform;

namespace {

// The order matters as well as the widths: rows given to append() elsewhere are positional, so
// {"Theirs", "1", "X"} means NAME "Theirs", PHONE "1", CITY "X". PHONE is kept at 10 so that an
// entry of 13 characters fits the 24 of its box and is refused only when the record is written.
const std::vector<fixture::Column> kColumns = {{"NAME", 20}, {"PHONE", 10}, {"CITY", 20}};

// A data form as the program's forms build one: boxes NAME (20) and PHONE (24, wider than
// the test file's field), a key label on NAME, the shared handlers.
class DataForm : public tally::forms::Form {
    Q_OBJECT
public:
    DataForm(const QString& name, const QString& folder, const QString& table, FormKind kind)
        : Form(name) {
        dataControl = tally::forms::place(new DataControl, this, "Data1", 0, 3000, 6000, 300);
        dataControl->databaseName = folder;
        dataControl->recordSource = table;
        name_ = tally::forms::place(new tally::forms::TextBox, this, "txtFields_0", 2040, 40, 3375,
                                    285);
        // This equals the width of NAME in kColumns, so an entry typed to the limit still fits the
        // field. storedValueLongerThanLimitIsShownWhole() makes its own table with a NAME of 30 to
        // get a stored value past this limit.
        name_->setEntryLimit(20);
        dataControl->bind(name_, "NAME");
        phone = tally::forms::place(new tally::forms::TextBox, this, "txtFields_1", 2040, 360, 3375,
                                    285);
        dataControl->bind(phone, "PHONE");
        phone->setEntryLimit(24);  // after binding, as a form may do
        key = tally::forms::place(new tally::forms::Label, this, "Label2", 5600, 40, 2000, 400);
        // The label shares its field with the first box. Tests compare the two to see that a value
        // typed but not yet written reaches the other controls bound to the same field.
        dataControl->bind(key, "NAME");
        // The shared handlers are connected in the constructor, before load() opens the table, so
        // a failure to open already finds them and ends in a message box. It also puts them ahead
        // of the connections watch() makes, which the order of the trace lines depends on.
        tally::data::connectDataFormEvents(this, dataControl, kind);
    }
    DataControl* dataControl = nullptr;
    tally::forms::TextBox* name_ = nullptr;
    tally::forms::TextBox* phone = nullptr;
    tally::forms::Label* key = nullptr;

protected:
    // The status is dropped on purpose here: a table that cannot be opened still leaves a visible
    // form, and the tests see the failure through the message the error handler raises, as in
    // missingTableFileRaisesOneBox().
    void load() override { (void)dataControl->open(); }
};

}  // namespace

// Each test puts a table file in the shared folder, shows a form on it, acts through keys, clicks
// or the control's own calls, and then compares three things: what the boxes and the caption show,
// what the trace and the messages recorded, and what the file holds when read apart from the form.
// The last one matters because the control also shows values that are typed but not written.
// init() and cleanup() give each test and each data row an empty folder and a fresh set of forms.
class TestDataControl : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole run, so cleanup() has to empty it; a table left behind would be
    // found by a later test that expects none.
    QTemporaryDir dir_;
    // Set again by init() to the object install() returns by reference; this class does not delete
    // it. Many tests compare the size of its message list with 1, so they count on starting with
    // no messages.
    TestPlatform* platform_ = nullptr;
    // Three sources write into this one list: the forms' trace, the platform's messages and the
    // signals connected in watch(). Their relative order is what the event tests compare, so most
    // of them clear it just before the step they examine.
    QStringList trace_;
    // It is shared by all tests and data rows, so a test that arms it with failNth() disarms it
    // with failNth(0) before its next check; a check that fails returns at once and would
    // otherwise leave it armed.
    tally::testsupport::FailingEnv disk_;  // a form's table whose writes fail

    // Shows a data form on table `table` (created with `rows` numbered rows unless < 0).
    DataForm* show(int rows, const QString& table = "Vendors",
                   FormKind kind = FormKind::RecordEditor, const QString& form = "frmVendors") {
        // A negative count leaves the folder as it is, for a test that made its own table or wants
        // none; 0 makes a table without records. When the table cannot be made the result is null,
        // which the callers' QVERIFY(f) turns into a failure.
        if (rows >= 0 && !fixture::makeTable(dir_, table, kColumns, fixture::numberedRows(rows))) {
            return nullptr;
        }
        // The path goes into a local so that the factory below captures a string of its own. Under
        // [=] the reference parameters form and table are copied too, so the factory does not
        // depend on the caller's strings after show() returns.
        const QString folder = dir_.path();
        Forms::instance().registerForm(
            form, [=] { return std::make_unique<DataForm>(form, folder, table, kind); });
        auto* f = qobject_cast<DataForm*>(Forms::instance().show(form));
        if (f != nullptr) {
            // By now the form has already opened its table, so the events of opening are not
            // traced by these connections. Tests of opening look at the messages and the boxes
            // instead.
            watch(f->dataControl);
        }
        return f;
    }

    // Records the control's events in the trace beside the forms' operations and messages.
    void watch(DataControl* dataControl) {
        // The two arguments are references that a handler may change; this one only reads them.
        // Handlers a test connects later run after it, so the trace gives the values from before
        // such a test sets one to 0.
        connect(dataControl, &DataControl::validate, this, [this](int& action, int& save) {
            trace_ << QString("validate %1 %2").arg(action).arg(save);
        });
        connect(dataControl, &DataControl::reposition, this, [this] { trace_ << "reposition"; });
        connect(dataControl, &DataControl::error, this,
                [this](const Status&, int&) { trace_ << "error"; });
        // The connections above run after the form's own handlers, which were connected
        // first; lines they trace ("screen 11") therefore come before these.
    }

    // The control names its child widgets after itself, here "Data1_first", "Data1_prev",
    // "Data1_next" and "Data1_last". A wrong suffix gives null, and openShowsFirstRecord() checks
    // that these four exist.
    QToolButton* button(DataForm* f, const char* which) {
        return f->findChild<QToolButton*>(QString("Data1_") + which);
    }
    static QString caption(DataForm* f) { return f->findChild<QLabel*>("Data1_caption")->text(); }
    static QString captionTip(DataForm* f) {
        return f->findChild<QLabel*>("Data1_caption")->toolTip();
    }
    // A box drawn on the form's background rather than an entry field's.
    static bool takesNoTypingLook(const QLineEdit* box) {
        // This tells boxes apart only under a palette whose Base and Window colours differ; if
        // both were the same, each box would seem to take no typing.
        return box->palette().color(QPalette::Base) == box->palette().color(QPalette::Window);
    }
    // The text goes in as key events rather than through setText(), so the box treats it as the
    // user's typing: the entry limit and the read-only state apply, and edit signals are raised.
    // An empty text just clears the box.
    static void retype(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // Characters beyond ASCII come as the text of a key that has no code (as a keyboard
        // layout or an input method sends them).
        for (const QChar c : text) {
            // toLatin1() gives 0 for a character outside Latin-1, such as '€' (0x20AC), so a plain
            // key click could not carry it. Characters from 0x80 on are therefore sent as the text
            // of the event.
            if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // This reads the table file instead of asking the control, so an unwritten entry does not show
    // here. recno counts from 1, unlike the positions given to userMoveTo(), which count from 0.
    QString stored(int recno, const char* field) {
        return fixture::stored(dir_, "Vendors", static_cast<std::uint32_t>(recno), field);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function, and again before each row of a test with data,
    // so rows do not see each other's trace lines or handlers.
    void init() {
        platform_ = &TestPlatform::install();
        platform_->onMessage = [this](const tally::testsupport::RecordedMessage& m) {
            // Only the first 20 characters go into the trace, enough to place a message among the
            // events. Tests that care about the wording read the full text from
            // platform_->messages.
            trace_ << "message " + m.text.left(20);
        };
        trace_.clear();
        Forms::instance().setTrace([this](const QString& line) { trace_ << line; });
    }
    void cleanup() {
        // The forms go first, then the files they worked on. Qt Test calls this also after a check
        // has failed, so one failure does not leave tables such as "checking" or "Packed" to the
        // tests that follow.
        Forms::instance().reset();
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) {
            QFile::remove(QDir(dir_.path()).filePath(f));
        }
    }

    void openShowsFirstRecord();
    void caption_data();
    void caption();
    void moveWritesBetweenValidateAndReposition();
    void failedWriteKeepsRecordAndTypedValues();
    void writeTheDiskRefusesLosesNothing_data();
    void writeTheDiskRefusesLosesNothing();
    void newRecordSaysSo();
    void captionTipGivesTheTableRecordNumber();
    void typingOnAnEmptyTableBeginsARecord_data();
    void typingOnAnEmptyTableBeginsARecord();
    void boxesThatCannotTakeTypingLookSo();
    void missingTableFileRaisesOneBox();
    void missingFieldIsReported();
    void ledgerMessageAndOwnPointerOnly();
    void arrowsStayInsideTheTable();
    void untouchedNewRecordIsDropped();
    void addTypeUpdateBookmark();
    void deleteLastThenNewLastIsCurrent();
    void otherUsersAppendAppearsOnRefresh();
    void otherUsersAppendToAnEmptyTableAppearsOnAnArrow();
    void findOnAnEmptyTableLooksThroughOtherUsersRecords();
    void changeOverAnotherUsersChangeIsRefused();
    void storedValueLongerThanLimitIsShownWhole();
    void undoRecord_data();
    void undoRecord();
    void storeAllPendingRecords();
    void oneBoxPerCause_data();
    void oneBoxPerCause();
    void addKeepsTheEntriesRefusedOnARecordAnotherUserDeleted();
    void validateHandlerMayCancelOrDropTheEdits_data();
    void validateHandlerMayCancelOrDropTheEdits();
    void arrowsAtTheEndsRaiseNoError_data();
    void arrowsAtTheEndsRaiseNoError();
    void aMoveThatFailsRaisesError();
    void storePendingRaisesValidateThenReposition();
    void readOnlyControlTakesNoEdits();
};

void TestDataControl::openShowsFirstRecord() {
    DataForm* f = show(3);
    QVERIFY(f);
    QCOMPARE(f->objectName(), QString("frmVendors"));
    QCOMPARE(caption(f), QString("Record: 1"));
    QCOMPARE(f->name_->text(), QString("R01"));
    QCOMPARE(f->key->text(), QString("R01"));
    QVERIFY(!f->phone->isReadOnly());
    // The limit set after binding wins: the box takes 24 characters although the field holds 10.
    // The tests of refused writes rest on this, since a box limited to 10 could not hold their
    // entries.
    QCOMPARE(f->phone->maxLength(), 24);
    QCOMPARE(Forms::instance().screenPointer(), 0);
    QVERIFY(platform_->messages.isEmpty());
    for (const char* b : {"first", "prev", "next", "last"}) {
        QVERIFY2(button(f, b) != nullptr, b);
    }
}

void TestDataControl::caption_data() {
    QTest::addColumn<int>("position");
    // Positions count from 0 and the caption from 1, so position 11 must read "Record: 12".
    QTest::addColumn<QString>("expected");
    QTest::newRow("first record: 1") << 0 << "Record: 1";
    QTest::newRow("fifth record: 5") << 4 << "Record: 5";
    QTest::newRow("twelfth record: two digits") << 11 << "Record: 12";
}

void TestDataControl::caption() {
    QFETCH(int, position);
    QFETCH(QString, expected);
    DataForm* f = show(12);
    QVERIFY(f);
    // Going to the last record first makes the move to position 0 a real one; without it the form
    // would still be on the first record from opening and the check would prove nothing.
    QVERIFY(f->dataControl->userMoveLast());
    QVERIFY(f->dataControl->userMoveTo(position));
    QCOMPARE(caption(f), expected);
    // The name is built as the numbered rows are, with two digits padded by zeros: position 4
    // gives "R05", position 11 gives "R12".
    QCOMPARE(f->name_->text(), QString("R%1").arg(position + 1, 2, 10, QChar('0')));
}

void TestDataControl::moveWritesBetweenValidateAndReposition() {
    DataForm* f = show(3);
    QVERIFY(f);
    // What the file holds at each event shows where the write falls.
    connect(f->dataControl, &DataControl::validate, this,
            [this](int&, int&) { trace_ << "file " + stored(1, "PHONE"); });
    // Both handlers are connected after those of watch(), so each "file" line follows the line of
    // its event in the trace.
    connect(f->dataControl, &DataControl::reposition, this,
            [this] { trace_ << "file " + stored(1, "PHONE"); });
    retype(f->phone, "555-0101");
    // The control already answers with the typed value while record 1 in the file still holds P01.
    QCOMPARE(f->dataControl->value("PHONE"), QString("555-0101"));
    trace_.clear();
    QTest::mouseClick(button(f, "next"), Qt::LeftButton);
    // The file still holds P01 at validate and already 555-0101 at reposition, so the write lies
    // between them. In "validate 3 1" the 3 is the action of moving to the next record, and the 1
    // says there are edits to save.
    const QStringList expected = {"screen 11", "validate 3 1", "file P01",
                                  "screen 0",  "reposition",   "file 555-0101"};
    QCOMPARE(trace_, expected);
    QCOMPARE(caption(f), QString("Record: 2"));
    QCOMPARE(f->phone->text(), QString("P02"));

    // A move without edits writes nothing and says so in the save flag.
    trace_.clear();
    QTest::mouseClick(button(f, "prev"), Qt::LeftButton);
    // Index 1 skips the "screen 11" line that comes before it. value() gives an empty string when
    // the trace is too short, so the comparison fails instead of running past the end.
    QCOMPARE(trace_.value(1), QString("validate 2 0"));
    QCOMPARE(f->phone->text(), QString("555-0101"));
}

void TestDataControl::failedWriteKeepsRecordAndTypedValues() {
    DataForm* f = show(3);
    QVERIFY(f);
    // Starting from record 2 lets the test tell staying in place from falling back to the first
    // record.
    QVERIFY(f->dataControl->userMoveNext());
    // This is the form's own pointer, which is separate from the screen's. It is set by hand so
    // that the error handler has something to put back, seen in the trace as "pointer frmVendors
    // 0".
    f->setMousePointer(11);
    retype(f->phone, "0123456789012");  // 13: the box takes 24, the file's PHONE holds 10
    QCOMPARE(f->phone->text(), QString("0123456789012"));
    trace_.clear();
    QTest::mouseClick(button(f, "next"), Qt::LeftButton);
    // One box, from the form's handler, then the pointer; the control shows none of its own.
    const QStringList expected = {"screen 11", "validate 3 1", "message Too many characte",
                                  "pointer frmVendors 0", "error"};
    QCOMPARE(trace_.size(), expected.size());
    // The lines are compared by their beginnings because the message line is cut at 20 characters
    // and runs on past the text expected here. The size was compared before, so the index stays
    // inside both lists.
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY2(trace_[i].startsWith(expected[i]), qPrintable(trace_.join(" | ")));
    }
    QCOMPARE(platform_->messages.size(), 1);
    const auto& box = platform_->messages[0];
    QCOMPARE(box.title, QString("Data Event Error"));
    QCOMPARE(box.style, 64);
    QCOMPARE(box.parent, QString("frmVendors"));
    QCOMPARE(box.text, tally::data::kRecordEditorDataError +
                           "\n\nPHONE holds at most 10 characters; the entry has 13.\n"
                           "Shorten it to 10 characters, then move to another record to store "
                           "it.");

    // Still on record 2 with the typed value; the hourglass stays until the next reposition.
    QCOMPARE(caption(f), QString("Record: 2"));
    QCOMPARE(f->phone->text(), QString("0123456789012"));
    // absolutePosition() counts from 0, so 1 is the record the caption calls 2.
    QCOMPARE(*f->dataControl->recordset()->absolutePosition(), 1);
    QCOMPARE(Forms::instance().screenPointer(), 11);
    QCOMPARE(f->mousePointer(), 0);
    QCOMPARE(stored(2, "PHONE"), QString("P02"));

    // An entry that fits is now written by the same click that failed before, which shows that a
    // refused write does not block the control.
    retype(f->phone, "555");
    trace_.clear();
    QTest::mouseClick(button(f, "next"), Qt::LeftButton);
    // The hourglass is still up, so validate sets nothing new.
    QCOMPARE(trace_, QStringList({"validate 3 1", "screen 0", "reposition"}));
    QCOMPARE(caption(f), QString("Record: 3"));
    QCOMPARE(stored(2, "PHONE"), QString("555"));
}

void TestDataControl::writeTheDiskRefusesLosesNothing_data() {
    QTest::addColumn<bool>("newRecord");
    // With 0 the first change to the file fails; any other number names the sync that fails. For a
    // new record the second sync belongs to the count in the header, by which time the record
    // itself has been written and must be taken back.
    QTest::addColumn<int>("failing");  // the first write, else this sync
    QTest::newRow("a change whose write stops short") << false << 0;
    QTest::newRow("a change whose sync fails") << false << 1;
    QTest::newRow("a new record whose write stops short") << true << 0;
    QTest::newRow("a new record whose count cannot be synced (the records' sync, the count's)")
        << true << 2;
}

// The disk refuses the write of a move: one box with the form's message and the cause, and
// the user stays on the record with what was typed; the file is as it was; the next move
// stores it.
void TestDataControl::writeTheDiskRefusesLosesNothing() {
    QFETCH(bool, newRecord);
    QFETCH(int, failing);
    DataForm* f = show(2);
    QVERIFY(f);
    // With a new record the move has to append instead of overwriting record 1. Two records exist
    // already, so the new one becomes record 3, as the check on the stored value expects.
    if (newRecord) {
        QVERIFY(f->dataControl->addNew());
    }
    retype(f->phone, "555-0199");
    const QString file = QString::fromStdString(fixture::path(dir_, "Vendors"));
    // The whole file is kept, not just the field, so that a changed count or a half-written record
    // left after the failure would show up too.
    const QByteArray before = fixture::readAll(file);
    // The failing environment comes in only now, after the form has opened its table, so the
    // failure can hit nothing but the write of the move.
    f->dataControl->setEnv(disk_);
    disk_.failNth(failing == 0 ? 1 : failing, false,
                  failing == 0 ? FailingEnv::Calls::Changes : FailingEnv::Calls::Syncs);
    // The result is kept and the disk disarmed before anything is checked, because QVERIFY leaves
    // the function when it fails and disk_ serves the rows that follow.
    const bool moved = f->dataControl->userMoveNext();
    disk_.failNth(0);
    QVERIFY(!moved);
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY(platform_->messages[0].text.startsWith(tally::data::kRecordEditorDataError + "\n\n"));
    QVERIFY2(platform_->messages[0].text.contains(file + " could not be written: "),
             qPrintable(platform_->messages[0].text));
    QCOMPARE(f->phone->text(), QString("555-0199"));
    QCOMPARE(f->dataControl->recordset()->isNew(), newRecord);
    QCOMPARE(fixture::readAll(file), before);
    // The hourglass that validate put up is taken away by a reposition, and a refused write raises
    // none. The successful move below brings the pointer back to 0.
    QCOMPARE(Forms::instance().screenPointer(), 11);

    QVERIFY(f->dataControl->userMoveNext());
    QCOMPARE(stored(newRecord ? 3 : 1, "PHONE"), QString("555-0199"));
    // The count is read through a newly opened table, so it is what another user would find, not
    // what this form remembers.
    QCOMPARE(fixture::otherUser(dir_, "Vendors")->recordCount(), newRecord ? 3u : 2u);
    QCOMPARE(Forms::instance().screenPointer(), 0);
}

// A record begun by Add has no number yet: the strip says it is a new record, and Esc, which
// drops it, brings the number of the record before it back.
void TestDataControl::newRecordSaysSo() {
    DataForm* f = show(5);
    QVERIFY(f);
    QVERIFY(f->dataControl->userMoveTo(2));
    QCOMPARE(caption(f), QString("Record: 3"));
    trace_.clear();
    QVERIFY(f->dataControl->addNew());
    // The save flag is 0 because nothing on record 3 was edited before the new record began.
    QCOMPARE(trace_, QStringList({"screen 11", "validate 5 0", "screen 0", "reposition"}));
    QCOMPARE(caption(f), tally::data::kNewRecordCaption);
    QVERIFY(captionTip(f).startsWith("A new record"));
    QVERIFY(platform_->messages.isEmpty());
    QCOMPARE(f->name_->text(), QString());
    QCOMPARE(f->key->text(), QString());
    QVERIFY(!f->name_->isReadOnly());
    QTest::keyClicks(f->name_, "Newcomer");
    QCOMPARE(caption(f), tally::data::kNewRecordCaption);
    QVERIFY(f->dataControl->undoRecord());
    QCOMPARE(caption(f), QString("Record: 3"));
}

// The strip counts the records shown; tallydb numbers them as the file holds them, deleted
// ones included. The strip's tooltip gives both, so a record can be found again for undelete.
void TestDataControl::captionTipGivesTheTableRecordNumber() {
    DataForm* f = show(5);
    QVERIFY(f);
    QVERIFY(f->dataControl->userMoveTo(1));
    QVERIFY(f->dataControl->deleteCurrent());  // R02, record number 2 in the file
    // After the delete no record is current; this move lands on the one that followed it. R03 is
    // then second of the four shown, but still record number 3 in the file.
    QVERIFY(f->dataControl->moveNext());
    QCOMPARE(f->name_->text(), QString("R03"));
    QCOMPARE(caption(f), QString("Record: 2"));
    QCOMPARE(captionTip(f), QString("Record 2 of 4 here; record number 3 in Vendors.dbf, as "
                                    "tallydb numbers records (deleted ones count there)"));
    auto* strip = f->findChild<QLabel*>("Data1_caption");
    // The same text serves screen readers, which would otherwise get only the short caption.
    QCOMPARE(strip->accessibleDescription(), captionTip(f));
    QCOMPARE(strip->accessibleName(), QString("Record: 2"));
}

// On an empty table the boxes take no typing of their own, but a key that types text begins
// a new record first, as Add does, so the text lands in it; keys that type nothing begin none.
void TestDataControl::typingOnAnEmptyTableBeginsARecord_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("begins");
    QTest::newRow("a letter") << int(Qt::Key_F) << int(Qt::NoModifier) << true;
    QTest::newRow("a capital") << int(Qt::Key_F) << int(Qt::ShiftModifier) << true;
    QTest::newRow("a blank") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    // The keys are judged by whether they would put text into the box, not by their modifiers
    // alone: Ctrl with V counts because the clipboard holds text, while Ctrl with B does not.
    QTest::newRow("the paste key, with text to paste")
        << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
    QTest::newRow("Backspace types nothing")
        << int(Qt::Key_Backspace) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl and a letter types nothing")
        << int(Qt::Key_B) << int(Qt::ControlModifier) << false;
    QTest::newRow("an arrow types nothing") << int(Qt::Key_Left) << int(Qt::NoModifier) << false;
}

void TestDataControl::typingOnAnEmptyTableBeginsARecord() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, begins);
    // Only the paste row needs this, but it is set before the form is shown so that the rows share
    // one course.
    QGuiApplication::clipboard()->setText("Pasted");
    DataForm* f = show(0);
    QVERIFY(f);
    QVERIFY(f->dataControl->recordset() != nullptr);
    // The box is read-only and yet drawn as an entry field. The tests look at both, since here a
    // key can still begin a record, unlike in a box whose field is missing.
    QVERIFY(f->name_->isReadOnly());
    // The boxes look as boxes that take typing: typing begins a record.
    QVERIFY(!takesNoTypingLook(f->name_));
    QCOMPARE(caption(f), QString());
    trace_.clear();
    f->name_->setFocus();
    QTest::keyClick(f->name_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f->dataControl->recordset()->isNew(), begins);
    QVERIFY(platform_->messages.isEmpty());
    if (!begins) {
        QVERIFY(trace_.isEmpty());
        QVERIFY(f->name_->isReadOnly());
        QCOMPARE(caption(f), QString());
        return;
    }
    // Only the start of the trace is compared, enough to see that the new record went through
    // validate as an Add does, with nothing to save.
    QCOMPARE(trace_.mid(0, 2), QStringList({"screen 11", "validate 5 0"}));
    QCOMPARE(caption(f), tally::data::kNewRecordCaption);
    QVERIFY(!f->name_->isReadOnly());
    // What the key typed is read from the box instead of being listed in each row. After the paste
    // it is "Pasted", so the name stored in the end must be "Pastedirst".
    const QString typed = f->name_->text();
    QVERIFY2(!typed.isEmpty(), "the key that began the record was lost");
    QCOMPARE(f->key->text(), typed);
    QTest::keyClicks(f->name_, "irst");
    // Moving away stores the new record, which becomes record 1 of a table that was empty.
    QVERIFY(f->dataControl->userMoveFirst());
    QCOMPARE(caption(f), QString("Record: 1"));
    QCOMPARE(stored(1, "NAME"), typed + "irst");
}

void TestDataControl::boxesThatCannotTakeTypingLookSo() {
    // A table without the PHONE field: that box alone takes nothing, and begins nothing.
    QVERIFY(fixture::makeTable(dir_, "Vendors", {{"NAME", 20}, {"CITY", 20}}, {}));
    DataForm* f = show(-1);
    QVERIFY(f);
    // Opening has already raised the message about the missing field, which
    // missingFieldIsReported() covers. Clearing it lets the check further down show that typing
    // raised nothing more.
    platform_->messages.clear();
    QVERIFY(takesNoTypingLook(f->phone));
    QVERIFY(!takesNoTypingLook(f->name_));
    QTest::keyClicks(f->phone, "x");
    QVERIFY(!f->dataControl->recordset()->isNew());
    QCOMPARE(f->phone->text(), QString());
    QTest::keyClicks(f->name_, "x");
    QVERIFY(f->dataControl->recordset()->isNew());
    // The record begun from the NAME box does not open the PHONE box, as there is still no field
    // that could hold its text.
    QVERIFY(takesNoTypingLook(f->phone));
    QVERIFY(platform_->messages.isEmpty());

    // No table at all: every box.
    DataForm* none = show(-1, "Zeft", FormKind::RecordEditor, "frmExpenses");
    QVERIFY(none);
    QVERIFY(takesNoTypingLook(none->name_));
    QVERIFY(takesNoTypingLook(none->phone));
    QTest::keyClicks(none->name_, "lost");
    QCOMPARE(none->name_->text(), QString());
}

void TestDataControl::missingTableFileRaisesOneBox() {
    DataForm* f = show(-1, "Zeft", FormKind::RecordEditor, "frmExpenses");
    QVERIFY(f);
    QVERIFY(f->isVisible());
    // With no table there is no recordset at all, so code that works on the form has to expect
    // null here. An empty table is different: it has a recordset without a current record.
    QVERIFY(f->dataControl->recordset() == nullptr);
    // One box: the form's message, then the cause.
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY(platform_->messages[0].text.startsWith(tally::data::kRecordEditorDataError + "\n\n"));
    QVERIFY2(platform_->messages[0].text.contains("Zeft.dbf"),
             qPrintable(platform_->messages[0].text));
    QVERIFY(f->name_->isReadOnly());
    // Every later operation fails with the same cause and raises nothing.
    trace_.clear();
    // The status alone carries the cause this time. The user was told when the form opened, so a
    // further box or event would only repeat it.
    const Status s = f->dataControl->addNew();
    QVERIFY(!s);
    QVERIFY(QString::fromStdString(s.message()).contains("Zeft.dbf"));
    QVERIFY(!f->dataControl->userMoveNext());
    // With no table nothing can be pending, so this succeeds; a form without its table must not
    // keep the program from ending.
    QVERIFY(f->dataControl->storePending());
    QVERIFY(trace_.isEmpty());
}

void TestDataControl::missingFieldIsReported() {
    QVERIFY(fixture::makeTable(dir_, "Vendors", {{"NAME", 20}, {"CITY", 20}}, {{"Only", "Town"}}));
    DataForm* f = show(-1);
    QVERIFY(f);
    // The rest of the record is still shown, so a missing field costs only the box bound to it.
    QCOMPARE(f->name_->text(), QString("Only"));
    QVERIFY(f->phone->isReadOnly());
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY2(platform_->messages[0].text.contains("Vendors.dbf has no field PHONE"),
             qPrintable(platform_->messages[0].text));
}

void TestDataControl::ledgerMessageAndOwnPointerOnly() {
    DataForm* editor = show(2);
    QVERIFY(editor);
    DataForm* f = show(2, "checking", FormKind::Ledger, "frmchecking");
    QVERIFY(f);
    // Both forms get the hourglass so that the test can tell which one the error handler changes:
    // the ledger's own goes back to 0 and the editor's must stay at 11.
    editor->setMousePointer(11);
    f->setMousePointer(11);
    retype(f->phone, "0123456789012");
    trace_.clear();
    QVERIFY(!f->dataControl->userMoveNext());
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY(platform_->messages[0].text.startsWith(tally::data::kLedgerDataError + "\n\n"));
    QCOMPARE(platform_->messages[0].parent, QString("frmchecking"));
    QCOMPARE(f->mousePointer(), 0);
    QCOMPARE(editor->mousePointer(), 11);
    // A single pointer line in the trace confirms that no other form was touched, even briefly.
    // The check after it confirms that handling the error loaded no form.
    QCOMPARE(trace_.filter("pointer").size(), 1);
    QVERIFY(trace_.filter("load").isEmpty());
}

void TestDataControl::arrowsStayInsideTheTable() {
    DataForm* f = show(3);
    QVERIFY(f);
    QTest::mouseClick(button(f, "prev"), Qt::LeftButton);
    QCOMPARE(caption(f), QString("Record: 1"));
    QTest::mouseClick(button(f, "last"), Qt::LeftButton);
    QTest::mouseClick(button(f, "next"), Qt::LeftButton);
    QCOMPARE(caption(f), QString("Record: 3"));
    QCOMPARE(f->name_->text(), QString("R03"));
    // A box that still takes typing means that a record is current: the click past the end did not
    // leave the form between records.
    QVERIFY(!f->name_->isReadOnly());
    QCOMPARE(Forms::instance().screenPointer(), 0);
    QTest::mouseClick(button(f, "first"), Qt::LeftButton);
    QCOMPARE(caption(f), QString("Record: 1"));
}

void TestDataControl::untouchedNewRecordIsDropped() {
    DataForm* f = show(3);
    QVERIFY(f);
    QVERIFY(f->dataControl->addNew());
    QTest::keyClicks(f->name_, "x");
    // The record was typed in and emptied again, which counts as untouched. The move drops it
    // without a message, and neither the control nor the file gains a record.
    QTest::keyClick(f->name_, Qt::Key_Backspace);
    QTest::mouseClick(button(f, "first"), Qt::LeftButton);
    QCOMPARE(caption(f), QString("Record: 1"));
    QCOMPARE(f->dataControl->recordset()->count(), 3);
    QCOMPARE(fixture::otherUser(dir_, "Vendors")->recordCount(), 3u);
}

void TestDataControl::addTypeUpdateBookmark() {
    DataForm* f = show(3);
    QVERIFY(f);
    QSignalSpy rows(f->dataControl, &DataControl::rowsChanged);
    QVERIFY(f->dataControl->addNew());
    QTest::keyClicks(f->name_, "Newcomer");
    QCOMPARE(f->key->text(), QString("Newcomer"));  // the key label follows the typing
    QVERIFY(f->dataControl->updateRecord());
    // The test looks at the state after both calls: the stored record is the current one, and the
    // caption has changed from the text for new records to its number, 4.
    QVERIFY(f->dataControl->setBookmarkToLastModified());
    QCOMPARE(caption(f), QString("Record: 4"));
    QCOMPARE(f->name_->text(), QString("Newcomer"));
    QCOMPARE(stored(4, "NAME"), QString("Newcomer"));
    // Only a lower bound is checked: a listener such as the grid needs to hear that the rows
    // changed, and hearing it more than once does no harm.
    QVERIFY(rows.count() >= 1);
    QCOMPARE(Forms::instance().screenPointer(), 0);
}

void TestDataControl::deleteLastThenNewLastIsCurrent() {
    DataForm* f = show(2);
    QVERIFY(f);
    QVERIFY(f->dataControl->userMoveLast());
    QVERIFY(f->dataControl->deleteCurrent());
    // Between the delete and the next move no record is current, so the boxes must take no typing
    // that would have nowhere to go.
    QVERIFY(f->name_->isReadOnly());
    // Nothing follows the deleted last record, so the move to the next one ends on the new last
    // record, R01, instead of failing.
    QVERIFY(f->dataControl->moveNext());
    QCOMPARE(caption(f), QString("Record: 1"));
    QCOMPARE(f->name_->text(), QString("R01"));
    QCOMPARE(Forms::instance().screenPointer(), 0);

    // The only record: the table empties, the boxes go blank and take no typing.
    QVERIFY(f->dataControl->deleteCurrent());
    QVERIFY(f->dataControl->moveNext());
    QCOMPARE(f->name_->text(), QString());
    QCOMPARE(f->key->text(), QString());
    QVERIFY(f->name_->isReadOnly());
    QCOMPARE(f->dataControl->recordset()->count(), 0);
    QCOMPARE(Forms::instance().screenPointer(), 0);
    QVERIFY(platform_->messages.isEmpty());
}

void TestDataControl::otherUsersAppendAppearsOnRefresh() {
    DataForm* f = show(2);
    QVERIFY(f);
    auto other = fixture::otherUser(dir_, "Vendors");
    QSignalSpy rows(f->dataControl, &DataControl::rowsChanged);
    // Found on the next move: the grid is told the rows changed.
    QVERIFY(other->append({"Theirs", "1", "X"}, tally::dbase::TextFormat::iso()));
    // The control still knew two records when this move began, so landing on "Theirs" shows that
    // the move looks for new records before it decides which one is last.
    QVERIFY(f->dataControl->userMoveLast());
    QCOMPARE(f->name_->text(), QString("Theirs"));
    QCOMPARE(caption(f), QString("Record: 3"));
    QCOMPARE(rows.count(), 1);
    // Found by Refresh, which makes the first record current.
    QVERIFY(other->append({"Later", "2", "Y"}, tally::dbase::TextFormat::iso()));
    QVERIFY(f->dataControl->refresh());
    QVERIFY(rows.count() >= 2);
    QCOMPARE(f->dataControl->recordset()->count(), 4);
    // The form was on record 3 before, so being on record 1 is the work of the refresh, not of
    // staying where it was.
    QCOMPARE(caption(f), QString("Record: 1"));
}

// A record editor has no Refresh: on an empty table the arrows are how the user sees what
// others have added meanwhile.
void TestDataControl::otherUsersAppendToAnEmptyTableAppearsOnAnArrow() {
    DataForm* f = show(0);
    QVERIFY(f);
    QVERIFY(f->name_->isReadOnly());
    QVERIFY(fixture::otherUser(dir_, "Vendors")
                ->append({"Theirs", "1", "X"}, tally::dbase::TextFormat::iso()));
    trace_.clear();
    QTest::mouseClick(button(f, "next"), Qt::LeftButton);
    // An arrow on an empty table runs the full course of a move, with save 0. It takes up the
    // other user's record, and that record becomes current.
    QCOMPARE(trace_, QStringList({"screen 11", "validate 3 0", "screen 0", "reposition"}));
    QCOMPARE(caption(f), QString("Record: 1"));
    QCOMPARE(f->name_->text(), QString("Theirs"));
    QVERIFY(!f->name_->isReadOnly());
}

// Find on a table that was empty when the form opened looks through the records other users
// have added since (an arrow's pickup of them is no find).
void TestDataControl::findOnAnEmptyTableLooksThroughOtherUsersRecords() {
    DataForm* f = show(0);
    QVERIFY(f);
    auto other = fixture::otherUser(dir_, "Vendors");
    for (const char* name : {"Ann", "Kim", "Lou"}) {
        QVERIFY(other->append({name, "1", "X"}, tally::dbase::TextFormat::iso()));
    }
    // The query is written in lower case and must find "Kim", so with these settings the search
    // ignores case.
    const tally::data::FindQuery query{"kim", {"NAME"}, false, false, QLocale::c()};
    bool looked = false;
    // The search is handed over as a function because the control first has to take up the records
    // added since opening, and only then is there something to look through. The function returns
    // a bookmark for the control to move to, or the status of a failed search.
    QVERIFY(f->dataControl->userFind([&]() -> tally::Result<tally::data::Bookmark> {
        looked = true;
        auto found = tally::data::findRecord(*f->dataControl->recordset(), query,
                                             tally::data::FindDirection::Next);
        if (!found) {
            return found.status();
        }
        return found->bookmark;
    }));
    QVERIFY(looked);
    // Kim is the second of the three. Had the control merely made the first record current, as an
    // arrow does, the form would show Ann and the caption would read 1.
    QCOMPARE(caption(f), QString("Record: 2"));
    QCOMPARE(f->name_->text(), QString("Kim"));
}

void TestDataControl::changeOverAnotherUsersChangeIsRefused() {
    DataForm* f = show(2);
    QVERIFY(f);
    auto other = fixture::otherUser(dir_, "Vendors");
    // The update is given the record as the other user read it, then one value for each column;
    // std::nullopt leaves a column alone. Only NAME changes, so the form's own edit of PHONE
    // touches a different field and is refused all the same.
    QVERIFY(other->update(1, *other->read(1), {std::string("Renamed"), std::nullopt, std::nullopt},
                          tally::dbase::TextFormat::iso()));
    retype(f->phone, "999");
    QVERIFY(!f->dataControl->userMoveNext());
    QCOMPARE(platform_->messages.size(), 1);
    const QString cause = platform_->messages[0].text;
    QVERIFY2(
        cause.contains("Another user changed this record") && cause.contains("NAME \"Renamed\""),
        qPrintable(cause));
    // After the refusal the box that was not edited shows the other user's value, while the typed
    // entry stays. This is why a second move can go through: it writes the entry over a record the
    // user has now seen.
    QCOMPARE(f->name_->text(), QString("Renamed"));
    QCOMPARE(f->phone->text(), QString("999"));
    QCOMPARE(stored(1, "PHONE"), QString("P01"));
    QVERIFY(f->dataControl->userMoveNext());
    QCOMPARE(stored(1, "PHONE"), QString("999"));
    // The second move wrote only the edited field; the other user's name was not replaced by the
    // R01 the form had shown before.
    QCOMPARE(stored(1, "NAME"), QString("Renamed"));
}

// Esc's undo drops what the current record holds unwritten, writes nothing, raises neither
// validate nor error, and ends with a reposition (which takes the hourglass of a refused write
// away); a record begun by Add goes, and the record current before it comes back.
void TestDataControl::undoRecord_data() {
    // The words in this column choose the setup in undoRecord(): each value beginning with "add"
    // begins a new record, and "twice" and "other deletes" add a step to that.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("name");   // the NAME box afterwards
    QTest::addColumn<QString>("shown");  // the record caption afterwards
    QTest::addColumn<QStringList>("events");
    const QStringList reposition = {"reposition"};
    QTest::newRow("an edited record shows its stored values") << "edit" << 3 << true << "R02"
                                                              << "Record: 2" << reposition;
    QTest::newRow("a refused write: stored values and the default pointer")
        << "refused" << 3 << true << "R02"
        << "Record: 2" << QStringList{"screen 0", "reposition"};
    QTest::newRow("changed by another user: their values, as the box says")
        << "changed" << 3 << true << "Renamed"
        << "Record: 2" << QStringList{"screen 0", "reposition"};
    QTest::newRow("a record begun by Add goes, the one before comes back")
        << "add" << 3 << true << "R02"
        << "Record: 2" << reposition;
    QTest::newRow("Add twice: the record before the first Add comes back")
        << "add twice" << 3 << true << "R02"
        << "Record: 2" << reposition;
    // The undo would go back to record 2, but it is deleted. R03 is shown instead and counts as
    // the second of the two records left, hence "Record: 2" beside the name R03.
    QTest::newRow("the record before was deleted by another user: the last record")
        << "add, other deletes" << 3 << true << "R03"
        << "Record: 2" << reposition;
    QTest::newRow("Add on an empty table: no record is current") << "add" << 0 << true << ""
                                                                 << "" << reposition;
    QTest::newRow("nothing to undo: the record is shown again all the same")
        << "nothing" << 3 << false << "R02"
        << "Record: 2" << reposition;
    QTest::newRow("no table: nothing is raised") << "no table" << -1 << false << ""
                                                 << "" << QStringList{};
}

void TestDataControl::undoRecord() {
    QFETCH(QString, what);
    QFETCH(int, rows);
    QFETCH(bool, dropped);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QStringList, events);
    DataForm* f = show(rows);
    QVERIFY(f);
    // The form is put on record 2 so that coming back to the record before cannot be mistaken for
    // starting over at the first one.
    if (rows > 1) {
        QVERIFY(f->dataControl->userMoveNext());
    }
    if (what.startsWith("add")) {
        QVERIFY(f->dataControl->addNew());
        if (what == "add twice") {
            QVERIFY(f->dataControl->addNew());  // the first, left untouched, is not stored
        }
        retype(f->name_, "Newcomer");
        if (what.contains("other deletes")) {
            QVERIFY(fixture::otherUser(dir_, "Vendors")->setDeleted(2, true));
        }
    } else if (what == "edit") {
        retype(f->name_, "Changed");
        retype(f->phone, "999");
    } else if (what == "refused") {
        retype(f->phone, "0123456789012");  // the file's PHONE holds 10
        QVERIFY(!f->dataControl->userMoveNext());
        // The hourglass is still up after the refused write, which is why these rows expect
        // "screen 0" ahead of the reposition, while rows with the default pointer expect the
        // reposition alone.
        QCOMPARE(Forms::instance().screenPointer(), tally::forms::kPointerHourglass);
    } else if (what == "changed") {
        auto other = fixture::otherUser(dir_, "Vendors");
        QVERIFY(other->update(2, *other->read(2), {std::string("Renamed"), std::string("P99"), {}},
                              tally::dbase::TextFormat::iso()));
        retype(f->phone, "999");
        QVERIFY(!f->dataControl->userMoveNext());
        QCOMPARE(f->phone->text(), QString("999"));
    }
    // Messages raised by the setup, such as the one for the refused write, are counted here, so
    // the later comparison shows that the undo itself raised none.
    const auto messages = platform_->messages.size();
    const QStringList before = {stored(1, "NAME"), stored(2, "NAME"), stored(2, "PHONE")};
    trace_.clear();

    // The result says whether there was anything to drop. It is false for an unedited record even
    // though that record is shown again.
    QCOMPARE(f->dataControl->undoRecord(), dropped);
    QCOMPARE(trace_, events);
    QCOMPARE(platform_->messages.size(), messages);
    QCOMPARE(f->name_->text(), name);
    QCOMPARE(f->key->text(), name);
    QCOMPARE(caption(f), shown);
    QCOMPARE(Forms::instance().screenPointer(), tally::forms::kPointerDefault);
    if (rows > 0) {
        // The caption cannot give the record number here: once the other user has deleted record
        // 2, the form shows "Record: 2" for record number 3. The bookmark holds the number in the
        // file.
        const auto recno = static_cast<int>(f->dataControl->recordset()->bookmark().recno);
        QCOMPARE(f->phone->text(), stored(recno, "PHONE"));
        QCOMPARE(QStringList({stored(1, "NAME"), stored(2, "NAME"), stored(2, "PHONE")}), before);
        QVERIFY(!f->dataControl->recordset()->isNew());
        QVERIFY(!f->dataControl->recordset()->isDirty());
        // Deleted records stay in the file and are counted, so this is 3 also in the row where the
        // other user deleted one. A stored "Newcomer" would make it 4.
        QCOMPARE(fixture::otherUser(dir_, "Vendors")->recordCount(), 3u);
    }
    if (rows == 0) {
        QVERIFY(!f->dataControl->recordset()->hasCurrent());
        QVERIFY(f->name_->isReadOnly());
    }
}

void TestDataControl::storedValueLongerThanLimitIsShownWhole() {
    // NAME is 30 wide here and the stored value has 25 characters, 5 more than the box's limit of
    // 20. Cutting it to 20 on display could lose the rest at the next write.
    QVERIFY(fixture::makeTable(dir_, "Vendors", {{"NAME", 30}, {"PHONE", 10}},
                               {{"ABCDEFGHIJKLMNOPQRSTUVWXY", "1"}, {"Short", "2"}}));
    DataForm* f = show(-1);
    QVERIFY(f);
    QCOMPARE(f->name_->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QTest::keyClick(f->name_, Qt::Key_End);
    QTest::keyClicks(f->name_, "Z");  // no room beyond what is stored
    QCOMPARE(f->name_->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QVERIFY(f->dataControl->userMoveNext());
    // The room given to the long value ends with its record: on "Short" the limit is 20 again.
    QCOMPARE(f->name_->maxLength(), 20);
    QCOMPARE(platform_->messages.size(), 0);
}

void TestDataControl::storeAllPendingRecords() {
    DataForm* good = show(2);
    DataForm* bad = show(2, "checking", FormKind::Ledger, "frmchecking");
    QVERIFY(good && bad);
    retype(good->phone, "321");
    retype(bad->phone, "0123456789012");
    // One form's refusal makes the result false but does not hold up the other: 321 is in the
    // file. The form that failed keeps its entry, so the user can correct it and end the program
    // again.
    QVERIFY(!tally::data::storeAllPendingRecords());
    QCOMPARE(stored(1, "PHONE"), QString("321"));
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY(platform_->messages[0].text.startsWith(tally::data::kLedgerDataError + "\n\n"));
    QCOMPARE(bad->phone->text(), QString("0123456789012"));
    retype(bad->phone, "42");
    QVERIFY(tally::data::storeAllPendingRecords());
    QCOMPARE(fixture::stored(dir_, "checking", 1, "PHONE"), QString("42"));
}

// Every cause the data layer knows reaches the user in one box: the form's own message,
// then the cause in plain words and what to do next, numbers and dates in the user's locale.
void TestDataControl::oneBoxPerCause_data() {
    QTest::addColumn<QString>("cause");   // what the test sets up and does
    QTest::addColumn<QString>("locale");  // the user's, as QLocale::setDefault()
    QTest::addColumn<QString>("entry");   // typed into the PHONE box before the move
    QTest::addColumn<QStringList>("words");
    // The lambda fixes the order of the columns, so each row below names its cause, locale, entry
    // and words in one call. Names in angle brackets within the words are replaced by
    // oneBoxPerCause() with the paths and the user of that run.
    auto row = [](const char* name, const char* cause, const char* locale, const QString& entry,
                  const QStringList& words) {
        QTest::newRow(name) << cause << locale << entry << words;
    };
    row("too long: shorten to N characters", "text", "en_US", "0123456789012",
        {"PHONE holds at most 10 characters; the entry has 13.",
         "Shorten it to 10 characters, then move to another record to store it."});
    row("not a number, en_US: point before the decimals, commas between thousands", "number",
        "en_US", "12a",
        {"PHONE takes a number; \"12a\" is not one.",
         "Type digits, with \".\" before the decimals; \",\" between thousands may be left in, "
         "for example 1,250.75."});
    row("not a number, de_DE: comma before the decimals, points between thousands", "number",
        "de_DE", "12.5",
        {"PHONE takes a number; \"12.5\" is not one.",
         "Type digits, with \",\" before the decimals; \".\" between thousands may be left in, "
         "for example 1.250,75."});
    // Under de_DE the comma comes before the decimals, so "1,234" is a number with 3 decimals, one
    // more than the field holds. Under en_US the same text would be 1234.
    row("too many decimals: round to N", "number", "de_DE", "1,234",
        {"PHONE holds 2 decimals; \"1,234\" has 3.",
         "Round it to 2 decimals, for example 1.250,75."});
    // The limit follows from the field's width: 7 digits, the point and 2 decimals fill its 10
    // characters, which gives 9999999.99. The entry has 9 digits before the decimals and does not
    // fit.
    row("too large a number: the largest it holds", "number", "en_US", "123,456,789",
        {"PHONE holds numbers up to 9999999.99; \"123,456,789\" is too large for it.",
         "the field is 10 characters wide"});
    row("not a date, en_US: month first", "date", "en_US", "soon",
        {"PHONE takes a date; \"soon\" is not one.",
         "Write it as MM/DD/YYYY, for example 5/14/2024 (YYYY-MM-DD, as 2024-05-14, is taken "
         "too)."});
    row("not a date, de_DE: day first with points", "date", "de_DE", "2024/05/14",
        {"PHONE takes a date; \"2024/05/14\" is not one.",
         "Write it as DD.MM.YYYY, for example 14.05.2024"});
    row("a date that does not exist: check day and month", "date", "de_DE", "30.02.2024",
        {"PHONE: \"30.02.2024\" is a date that does not exist.",
         "Check the day and the month. Write it as DD.MM.YYYY"});
    row("locked by another user: try again", "locked", "en_US", "555",
        {"Another user is changing record 1 of Vendors.dbf right now (it is locked)",
         "Nothing was lost: wait a moment, then try again."});
    row("no locks: the file system passes none, the user guide's section, no try again", "no locks",
        "en_US", "555",
        {"<file> could not be locked for the change: the folder's file system passes no locks.",
         "Nothing was changed.",
         "the user guide's section \"A folder on a file server\" (Help) tells which file "
         "servers pass them and how to mount them."});
    row("changed by another user: what they stored, yours over it or Esc takes theirs", "changed",
        "en_US", "555",
        {"Another user changed this record (record 1 of Vendors.dbf) after you began editing it "
         "and stored NAME \"Renamed\". Nothing of yours was written.",
         "Move to another record again to store your entries over theirs, or press Esc to drop "
         "your entries and keep theirs."});
    row("deleted by another user: Add keeps the entries", "deleted", "en_US", "555",
        {"Another user deleted this record (record 1 of Vendors.dbf) after you began editing "
         "it, so your entries were not written.",
         "To keep them, press Add: it begins a new record holding what the boxes show"});
    // A row with an empty entry fails when the form opens; nothing is typed, and the one message
    // comes from there.
    row("missing data folder: how to create it", "no folder", "en_US", "",
        {"The data folder <folder> does not exist",
         "end Tallymoor and start it again, and answer Yes when it offers to create the "
         "folder; or run \"tallydb init <folder>\" in a terminal."});
    row("a share that is not mounted: mount it, never create the folder here", "share not mounted",
        "en_US", "",
        {"The data folder <folder>: the shared folder is not there (is the share mounted?).",
         "Mount the share (or ask whoever looks after the file server), then start Tallymoor "
         "again. Do not create the folder here: the others would not see what you type."});
    row("a file where the data folder should be: move it", "file in the way", "en_US", "",
        {"There is a file <folder> where the data folder should be",
         "Rename or move that file (for example mv <folder> <folder>.old), then end Tallymoor "
         "and start it again and answer Yes"});
    row("a data folder the user may not create, in a folder of theirs: chmod", "own parent locked",
        "en_US", "",
        {"The data folder <folder> does not exist, and Tallymoor cannot create it: your user "
         "may not write in <parent>.",
         "Give your user the right to write there (chmod u+w <parent>), then end Tallymoor"});
    row("a data folder the user may not create, in another's folder: ask for it",
        "other parent locked", "en_US", "",
        {"your user may not write in <parent>.",
         "Ask whoever looks after this computer to create the folder and make it yours (for "
         "example sudo mkdir <folder> && sudo chown <user> <folder>), then run \"tallydb init "
         "<folder>\""});
    row("missing table: how to create it", "no table", "en_US", "",
        {"There is no table file Vendors.dbf in the data folder <dir>.",
         "run \"tallydb init <dir>\" in a terminal"});
    row("missing field: that box only", "no field", "en_US", "",
        {"Vendors.dbf has no field PHONE, so its box stays empty and takes no typing"});
    row("full disk: the file and the reason", "full disk", "en_US", "555",
        {"<file> could not be written: the disk is full.",
         "Make room on the disk, then try again"});
    row("input/output error: the file and the reason", "io", "en_US", "555",
        {"<file> could not be written: Input/output error."});
    row("a write whose undo fails too: check the table", "undo fails", "en_US", "555",
        {"back as it was failed too", "check the table before using it again.",
         "\"tallydb check <file>\" tells whether the table is sound."});
    row("no permission: the file and the reason", "no permission", "en_US", "",
        {"<file> cannot be opened for reading and writing: permission denied.",
         "chmod u+rw <file>), then start Tallymoor again."});
    row("damaged table: how to check it", "damaged", "en_US", "",
        {"\"tallydb check <file>\" tells what is wrong"});
    row("a table of a format Tallymoor does not write: how to use its records", "read only",
        "en_US", "",
        {"Vendors.dbf is a Visual FoxPro table (version 0x30). Tallymoor reads such tables "
         "(tallydb info, check and export show them) but does not write them, so this form does "
         "not open it.",
         "\"tallydb export <file> > records.csv\""});
    row("a character GDAL would read otherwise: why, and the .cpg that lets it in", "misread",
        "en_US", "5 €",
        {"PHONE: the character '€' (U+20AC) is not written into Vendors.dbf: its language driver "
         "byte (0x57) makes GDAL and the map programs built on it read the table as ISO-8859-1",
         "put a file Vendors.cpg holding 1252 beside the table"});
}

void TestDataControl::oneBoxPerCause() {
    QFETCH(QString, cause);
    QFETCH(QString, locale);
    QFETCH(QString, entry);
    QFETCH(QStringList, words);
    // A QLocale made without arguments is a copy of the current default, which is what the guard
    // puts back. The guard runs also when a check fails and returns early, so a German locale does
    // not reach the next row.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    using tally::dbase::FieldType;
    const std::string file = fixture::path(dir_, "Vendors");
    QString folder = dir_.path();
    QString parent;
    QString user;  // the user the permissions bind
    // This builds the same three columns as kColumns but with a chosen type for PHONE, which the
    // fixture's text-only table cannot give. The table starts without records.
    auto create = [&](FieldType phone, std::uint8_t width, std::uint8_t decimals) {
        return tally::dbase::Table::create(file, {{"NAME", FieldType::Character, 20, 0},
                                                  {"PHONE", phone, width, decimals},
                                                  {"CITY", FieldType::Character, 20, 0}})
            .ok();
    };
    // Permission bits do not stop root, so the rows about permissions act as a user they do bind.
    // The object is held from here until the form has failed, and isActive() is checked before
    // anything relies on it.
    std::unique_ptr<tally::testsupport::UnprivilegedUser> unprivileged;
    if (cause == "number") {
        QVERIFY(create(FieldType::Numeric, 10, 2));
    } else if (cause == "date") {
        QVERIFY(create(FieldType::Date, 8, 0));
    } else if (cause == "no folder") {
        folder = dir_.filePath("Tally");
    } else if (cause == "share not mounted") {
        folder = dir_.filePath("Tally");
        // A link whose target does not exist stands for a share that is not mounted: the name is
        // there, but nothing is behind it. Only the link is made, not the folders it points to.
        QVERIFY(QFile::link(dir_.filePath("srv/business/Tally"), folder));
    } else if (cause == "file in the way") {
        folder = dir_.filePath("Tally");
        QVERIFY(tally::testsupport::writeAll(folder, "a file"));
    } else if (cause == "own parent locked" || cause == "other parent locked") {
        unprivileged = std::make_unique<tally::testsupport::UnprivilegedUser>();
        QVERIFY(unprivileged->isActive());
        // The name is looked up after the change of user, because the message names the user the
        // program runs as.
        user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        // The two rows differ in who owns the parent folder. "locked" is made by the unprivileged
        // user, who may change its mode; dir_ was made earlier by the user who started the tests,
        // so the only advice left is to ask for the folder.
        parent = cause == "own parent locked" ? unprivileged->filePath("locked") : dir_.path();
        if (cause == "own parent locked") {
            QVERIFY(QDir().mkpath(parent));
            QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));
        }
        folder = QDir(parent).filePath("Tally");
    } else if (cause == "no table") {
        // Nothing made.
    } else if (cause == "no field") {
        QVERIFY(fixture::makeTable(dir_, "Vendors", {{"NAME", 20}, {"CITY", 20}}, {{"A", "B"}}));
    } else if (cause == "no permission") {
        unprivileged = std::make_unique<tally::testsupport::UnprivilegedUser>();
        QVERIFY(unprivileged->isActive());
        folder = unprivileged->folder();
        const QString path = unprivileged->filePath("Vendors.dbf");
        QVERIFY(tally::dbase::Table::create(path.toStdString(),
                                            {{"NAME", FieldType::Character, 20, 0}}));
        // The owner keeps the right to read but not to write. The form opens a table for both, so
        // this is enough to make the opening fail.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    } else if (cause == "damaged") {
        QVERIFY(fixture::makeTable(dir_, "Vendors", kColumns, fixture::numberedRows(1)));
        QVERIFY(tally::testsupport::writeAll(QString::fromStdString(file), "not a table"));
    } else if (cause == "read only" || cause == "misread") {
        QVERIFY(fixture::makeTable(dir_, "Vendors", kColumns, fixture::numberedRows(2)));
        // A single byte of a sound table is changed and the rest stays valid, so the message can
        // come only from that byte: byte 0 is the version (0x30), byte 29 the language driver
        // (0x57).
        QByteArray b = tally::testsupport::readAll(QString::fromStdString(file));
        b[cause == "read only" ? 0 : 29] = cause == "read only" ? 0x30 : 0x57;
        QVERIFY(tally::testsupport::writeAll(QString::fromStdString(file), b));
    } else {
        QVERIFY(fixture::makeTable(dir_, "Vendors", kColumns, fixture::numberedRows(2)));
    }
    if (cause == "number" || cause == "date") {
        // create() made an empty table, and typing there would begin a new record. One record with
        // a blank PHONE makes the move write a change to record 1 instead, as in the other rows.
        auto t = fixture::otherUser(dir_, "Vendors");
        QVERIFY(t && t->append({"R01", "", "C01"}, tally::dbase::TextFormat::iso()));
    }
    const QString tableFile =
        unprivileged ? unprivileged->filePath("Vendors.dbf") : QString::fromStdString(file);
    // The form is registered here and not through show(), since the folder differs by cause and
    // show() uses dir_. watch() is not called either: this test looks at the message and not at
    // the order of events.
    Forms::instance().registerForm("frmVendors", [folder] {
        return std::make_unique<DataForm>("frmVendors", folder, "Vendors", FormKind::RecordEditor);
    });
    auto* f = qobject_cast<DataForm*>(Forms::instance().show("frmVendors"));
    QVERIFY(f);

    // The other user acts only after the form has opened, so the form holds the record as it was
    // before the change. In rows without a readable table this pointer is not used.
    auto other = fixture::otherUser(dir_, "Vendors");
    tally::dbase::io::ByteLock lock;
    if (cause == "changed") {
        QVERIFY(other->update(1, *other->read(1),
                              {std::string("Renamed"), std::nullopt, std::nullopt},
                              tally::dbase::TextFormat::iso()));
    } else if (cause == "deleted") {
        QVERIFY(other->setDeleted(1, true));
    } else if (cause == "locked") {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The lock is taken without waiting, as nothing else should hold it yet. The object lives
        // to the end of the function, so the form's write to record 1 meets a lock that is still
        // held.
        QVERIFY(lock.acquire(tally::dbase::Env::posix(), fd, tally::dbase::io::recordLockOffset(1),
                             std::chrono::milliseconds(0), "record 1", file, 1));
    }
    std::unique_ptr<tally::testsupport::NoLocks> noLocks;
    // Locks stop working only after the form is open, so it is the write that fails and the
    // message speaks of a change.
    if (cause == "no locks")
        noLocks = std::make_unique<tally::testsupport::NoLocks>();
    if (!entry.isEmpty()) {
        retype(f->phone, entry);
        // The box must have taken the entry in full; otherwise the refusal below could be for a
        // different text than the row names.
        QCOMPARE(f->phone->text(), entry);
        f->dataControl->setEnv(disk_);
        // A full disk stops the record's write short; an I/O error fails its sync.
        disk_.failNth(cause == "full disk" || cause == "undo fails" || cause == "io" ? 1 : 0,
                      cause == "undo fails",
                      cause == "io" ? FailingEnv::Calls::Syncs : FailingEnv::Calls::Changes);
        QVERIFY(!f->dataControl->userMoveNext());
        disk_.failNth(0);
    }
    // From here on the test has its usual rights and working locks again, which the checks and the
    // removal of files in cleanup() count on.
    unprivileged.reset();
    noLocks.reset();
    // The link is removed by hand because QDir::Files does not list a link whose target is
    // missing, so cleanup() would leave it in the shared folder.
    if (cause == "share not mounted")
        QVERIFY(QFile::remove(folder));

    QCOMPARE(platform_->messages.size(), 1);
    const auto& box = platform_->messages[0];
    QCOMPARE(box.title, QString("Data Event Error"));
    QCOMPARE(box.style, 64);
    QCOMPARE(box.parent, QString("frmVendors"));
    const QString lead = tally::data::kRecordEditorDataError + "\n\n";
    QVERIFY2(box.text.startsWith(lead), qPrintable(box.text));
    const QString explained = box.text.mid(lead.size());
    // Exactly one line break remains after the form's own message: it parts the cause from the
    // advice. A second one would mean that another cause or message had been added.
    QCOMPARE(explained.count('\n'), 1);  // the cause, then what to do
    // Each text is taken by value because replace() changes it in place, and the words fetched for
    // the row are const here.
    for (QString w : words) {
        w.replace("<folder>", folder)
            .replace("<parent>", parent)
            .replace("<user>", user)
            .replace("<dir>", dir_.path())
            .replace("<file>", tableFile);
        QVERIFY2(explained.contains(w), qPrintable(explained + "\n--- lacks ---\n" + w));
    }
    if (!entry.isEmpty()) {
        QCOMPARE(f->phone->text(), entry);  // nothing typed is lost
        QCOMPARE(Forms::instance().screenPointer(), 11);
    }
}

// The box's remedy for a record another user deleted holds: Add begins a new record with
// what the boxes showed, typed entries included, and moving on stores it; the other user
// sees it, and the record they deleted stays deleted.
void TestDataControl::addKeepsTheEntriesRefusedOnARecordAnotherUserDeleted() {
    DataForm* f = show(3);
    QVERIFY(f);
    QVERIFY(f->dataControl->userMoveNext());  // R02
    auto other = fixture::otherUser(dir_, "Vendors");
    QVERIFY(other->setDeleted(2, true));
    retype(f->phone, "555-0102");
    QVERIFY(!f->dataControl->userMoveNext());
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY(platform_->messages[0].text.contains("press Add"));
    // A second try is refused again, in one box again.
    QVERIFY(!f->dataControl->userMoveNext());
    QCOMPARE(platform_->messages.size(), 2);

    QVERIFY(f->dataControl->addNew());
    QVERIFY(f->dataControl->recordset()->isNew());
    // The new record starts with the values the boxes showed and not blank, as it would after an
    // Add on a record without such a refusal.
    QCOMPARE(f->name_->text(), QString("R02"));
    QCOMPARE(f->phone->text(), QString("555-0102"));
    QCOMPARE(f->key->text(), QString("R02"));
    QVERIFY(f->dataControl->userMoveFirst());
    QCOMPARE(platform_->messages.size(), 2);
    QCOMPARE(Forms::instance().screenPointer(), 0);

    // The other user's table was opened before the record was added, so it has to look again
    // before it can see four records.
    QVERIFY(other->refresh());
    QCOMPARE(other->recordCount(), 4u);
    QCOMPARE(stored(4, "NAME"), QString("R02"));
    QCOMPARE(stored(4, "PHONE"), QString("555-0102"));
    // CITY has no box on this form, and still its value came along. The new record is built from
    // the whole refused record, not just from what is bound.
    QCOMPARE(stored(4, "CITY"), QString("C02"));
    QVERIFY(other->read(2)->deleted());
    // The form shows R01, R03 and the new record. The file's count of 4 above includes the deleted
    // R02.
    QCOMPARE(f->dataControl->recordset()->count(), 3);
}

// A validate handler that sets the action to 0 cancels it: nothing is written, deleted or
// moved, and no reposition follows; one that sets save to 0 drops the edits and the action
// goes on.
void TestDataControl::validateHandlerMayCancelOrDropTheEdits_data() {
    QTest::addColumn<QString>("answer");  // "cancel" or "drop"
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");  // the caption afterwards
    QTest::addColumn<QString>("phone");  // the PHONE box afterwards
    // A cancelled action leaves no "screen 0" in these lists: the hourglass goes away with a
    // reposition, and none follows.
    QTest::addColumn<QStringList>("events");
    QTest::newRow("cancel a move: the record and the typed value stay")
        << "cancel"
        << "next"
        << "Record: 1"
        << "555" << QStringList{"screen 11", "validate 3 1"};
    // A delete announces save 0 although PHONE has an edit, since the record's values are not
    // about to be written. The edit is still in the box after the cancel.
    QTest::newRow("cancel a delete: the record stays")
        << "cancel"
        << "delete"
        << "Record: 1"
        << "555" << QStringList{"screen 11", "validate 7 0"};
    QTest::newRow("cancel an Add: the record stays")
        << "cancel"
        << "add"
        << "Record: 1"
        << "555" << QStringList{"screen 11", "validate 5 1"};
    QTest::newRow("save 0 on a move: the edits go, the move goes on")
        << "drop"
        << "next"
        << "Record: 2"
        << "P02" << QStringList{"screen 11", "validate 3 1", "screen 0", "reposition"};
}

void TestDataControl::validateHandlerMayCancelOrDropTheEdits() {
    QFETCH(QString, answer);
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QFETCH(QString, phone);
    QFETCH(QStringList, events);
    DataForm* f = show(3);
    QVERIFY(f);
    retype(f->phone, "555");
    connect(f->dataControl, &DataControl::validate, this,
            [answer](int& action, int& save) { (answer == "cancel" ? action : save) = 0; });
    trace_.clear();
    if (command == "next") {
        QCOMPARE(f->dataControl->userMoveNext(), answer != "cancel");
    } else if (command == "delete") {
        // A cancelled delete or Add counts as success here, while a cancelled user move gives
        // false. Code that needs to know whether the command took place has to look at the
        // recordset.
        QVERIFY(f->dataControl->deleteCurrent());
    } else {
        QVERIFY(f->dataControl->addNew());
    }
    QCOMPARE(trace_, events);
    QCOMPARE(caption(f), shown);
    QCOMPARE(f->phone->text(), phone);
    // The file keeps P01 in all rows: after a cancel nothing was written, and after save 0 the
    // edit was dropped before the write.
    QCOMPARE(stored(1, "PHONE"), QString("P01"));
    auto other = fixture::otherUser(dir_, "Vendors");
    QCOMPARE(other->recordCount(), 3u);
    QVERIFY(!other->read(1)->deleted());
    QCOMPARE(f->dataControl->recordset()->count(), 3);
    QVERIFY(!f->dataControl->recordset()->isNew());
    QVERIFY(platform_->messages.isEmpty());
}

// The arrows stay inside the table, also where a delete left no record current: no error
// and no message, only validate and reposition.
void TestDataControl::arrowsAtTheEndsRaiseNoError_data() {
    QTest::addColumn<int>("start");
    // True means that the starting record is deleted before the arrow is clicked, whichever record
    // that is; it does not mean the first record of the table.
    QTest::addColumn<bool>("deleteFirst");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("name");
    QTest::newRow("previous on the first: stays") << 0 << false << "prev"
                                                  << "Record: 1"
                                                  << "R01";
    QTest::newRow("next on the last: stays") << 2 << false << "next"
                                             << "Record: 3"
                                             << "R03";
    // With R01 deleted there is nothing before the gap, so the arrow ends on R02, which is now
    // shown as record 1.
    QTest::newRow("previous after deleting the first: the new first") << 0 << true << "prev"
                                                                      << "Record: 1"
                                                                      << "R02";
    QTest::newRow("next after deleting the last: the new last") << 2 << true << "next"
                                                                << "Record: 2"
                                                                << "R02";
    QTest::newRow("previous after deleting a middle one: the one before") << 1 << true << "prev"
                                                                          << "Record: 1"
                                                                          << "R01";
}

void TestDataControl::arrowsAtTheEndsRaiseNoError() {
    QFETCH(int, start);
    QFETCH(bool, deleteFirst);
    QFETCH(QString, arrow);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    DataForm* f = show(3);
    QVERIFY(f);
    QVERIFY(f->dataControl->userMoveTo(start));
    if (deleteFirst) {
        // This leaves the form without a current record, so the arrow has to find its way from the
        // gap the deleted record left.
        QVERIFY(f->dataControl->deleteCurrent());
    }
    trace_.clear();
    QTest::mouseClick(button(f, arrow.toLatin1().constData()), Qt::LeftButton);
    QVERIFY2(trace_.filter("error").isEmpty(), qPrintable(trace_.join(" | ")));
    // The pointer goes back to the default with the reposition, so an arrow that moves nowhere
    // still has to end with one; otherwise the hourglass would stay up.
    QCOMPARE(trace_.last(), QString("reposition"));
    QVERIFY(platform_->messages.isEmpty());
    QCOMPARE(caption(f), shown);
    QCOMPARE(f->name_->text(), name);
    QCOMPARE(Forms::instance().screenPointer(), 0);
}

// The grid's row is gone by the time the move reads the table (another program packed it to
// two records): the move fails, and the control raises error with the cause, in one box.
void TestDataControl::aMoveThatFailsRaisesError() {
    DataForm* f = show(5);
    QVERIFY(f);
    // The shorter table is built under another name with the same columns, and its bytes are then
    // written over Vendors.dbf while the form has it open. The helper file is no longer needed
    // after that.
    QVERIFY(fixture::makeTable(dir_, "Packed", kColumns, fixture::numberedRows(2)));
    const QString packed = QString::fromStdString(fixture::path(dir_, "Packed"));
    QVERIFY(tally::testsupport::writeAll(QString::fromStdString(fixture::path(dir_, "Vendors")),
                                         fixture::readAll(packed)));
    QFile::remove(packed);
    trace_.clear();
    // Position 4 was valid when the form opened with five records and is past the end of the two
    // that are left.
    QVERIFY(!f->dataControl->userMoveTo(4));
    QCOMPARE(trace_.filter("error").size(), 1);
    QVERIFY(trace_.filter("reposition").isEmpty());
    QCOMPARE(platform_->messages.size(), 1);
    QVERIFY2(platform_->messages[0].text.startsWith(tally::data::kRecordEditorDataError + "\n\n"),
             qPrintable(platform_->messages[0].text));
    // The control has taken up the new size even though the move failed, so later moves work with
    // the two records that exist.
    QCOMPARE(f->dataControl->recordset()->count(), 2);
    QCOMPARE(Forms::instance().screenPointer(), 11);
}

// The store before the program ends is a write like a move's: validate (Unload, save 1),
// the write, reposition.
void TestDataControl::storePendingRaisesValidateThenReposition() {
    DataForm* f = show(2);
    QVERIFY(f);
    retype(f->phone, "321");
    trace_.clear();
    QVERIFY(f->dataControl->storePending());
    QCOMPARE(trace_, QStringList({"screen 11", "validate 11 1", "screen 0", "reposition"}));
    QCOMPARE(stored(1, "PHONE"), QString("321"));
    trace_.clear();
    // A second store right after the first finds nothing to write and succeeds without raising
    // events, so asking again does no harm.
    QVERIFY(f->dataControl->storePending());  // nothing pending: nothing raised
    QVERIFY(trace_.isEmpty());
}

// A control with the ReadOnly setting takes no edit from any bound control and refuses the
// commands that would change the table.
void TestDataControl::readOnlyControlTakesNoEdits() {
    DataForm* f = show(2);
    QVERIFY(f);
    // The setting is turned on after the table is open and must take effect at once, with no
    // reopening.
    f->dataControl->readOnly = true;
    // This call returns nothing that would tell of the refusal: the value is ignored, and the
    // checks that follow show it by reading P01 back and finding the record unedited.
    f->dataControl->setPendingValue("PHONE", "555");  // as a grid cell would
    QCOMPARE(f->dataControl->value("PHONE"), QString("P01"));
    QVERIFY(!f->dataControl->recordset()->isDirty());
    QCOMPARE(f->dataControl->addNew().code(), Status::Code::InvalidArgument);
    QCOMPARE(f->dataControl->deleteCurrent().code(), Status::Code::InvalidArgument);
    QCOMPARE(f->dataControl->updateRecord().code(), Status::Code::InvalidArgument);
    // Moving still works; the setting stops changes to the table, not looking through it.
    QVERIFY(f->dataControl->userMoveNext());
    QCOMPARE(stored(1, "PHONE"), QString("P01"));
    QCOMPARE(fixture::otherUser(dir_, "Vendors")->recordCount(), 2u);
}

// Q_OBJECT is used by classes declared in this .cpp file, so the code moc generates for them has
// to be included at the end, where DataForm and TestDataControl are fully declared.
QTEST_MAIN(TestDataControl)
#include "tst_datacontrol.moc"
