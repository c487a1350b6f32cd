// RecordSet over a table file: positions, moves, bookmarks, pending edits, new records,
// deletes, other users' appends and changes.
#include <QLocale>
#include <QtTest>

#include "data/recordset.h"
#include "fixture.h"

using tally::Status;
using tally::data::Bookmark;
using tally::data::RecordSet;

namespace {

// Rows handed to append() and makeTable() list their values in this field order, and so do the
// optional values of an update. The widths matter too: the ten characters of PHONE are what the
// refused entry overruns.
const std::vector<fixture::Column> kColumns = {{"NAME", 20}, {"PHONE", 10}, {"CITY", 20}};

}  // namespace

// Drives RecordSet against a real table file while a second handle on the same file plays another
// user. A typical test writes numbered rows, opens them, changes the file through the second
// handle, and checks what the next move, refresh or update makes of it. Results are read back from
// the file as well as from the record set, because the two may differ until an entry is stored.
// The cases share one folder and the table name T, so each depends on init() having removed the
// file left by the one before.
class TestRecordSet : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole run, so files outlive the test that made them. init() removes
    // only T; tests that create VENDORS or Packed remove those themselves.
    QTemporaryDir dir_;
    // Record n of the new table holds Rnn, Pnn and C with the number, which is how tests recognise
    // a record by its text. QVERIFY cannot be used in a function that returns a value, so failure
    // comes back as null and each caller checks the pointer before using it.
    std::unique_ptr<RecordSet> open(int rows) {
        if (!fixture::makeTable(dir_, "T", kColumns, fixture::numberedRows(rows))) {
            return nullptr;
        }
        auto rs = RecordSet::open(dir_.path(), "T");
        if (!rs) {
            qWarning("%s", rs.status().message().c_str());
            return nullptr;
        }
        // The unique_ptr cannot be copied, so it is moved out of the result that holds it.
        return std::move(rs.value());
    }
    // Gives an empty string when no record is current or when a new record has no name yet, so
    // tests pair it with hasCurrent() or isNew() where the difference matters.
    static QString name(const RecordSet& rs) { return rs.value(rs.fieldIndex("NAME")); }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row starts from
    // records that an earlier one deleted or changed. The result of the removal is ignored, since
    // on the first run there is no file to remove.
    void init() { QFile::remove(QString::fromStdString(fixture::path(dir_, "T"))); }
    void movesAndPositions();
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name without the
    // ending once for each row it added.
    void positionsPassOverDeletedRecords_data();
    void positionsPassOverDeletedRecords();
    void findsTableFileInAnyCase();
    void missingTableNamesFileAndFolder();
    void bookmarkSurvivesDeletes();
    void newRecordDropped_data();
    void newRecordDropped();
    void newRecordStoredBecomesLast();
    void deleteLastAndOnlyRecords();
    void refusedEntryStaysPending();
    void valueAtForTheGrid();
    void otherUsersAppendsAppearOnMoveAndRefresh();
    void changeOverAnotherUsersChangeIsRefused();
    void movesSkipRecordsOtherUsersDeleted_data();
    void movesSkipRecordsOtherUsersDeleted();
    void bookmarkToARecordAnotherUserDeletedFails();
    void changeToARecordAnotherUserDeletedIsRefused();
    void addKeepsTheEntriesOfARecordAnotherUserDeleted();
    void textFormatFromLocale_data();
    void textFormatFromLocale();
    void movesAfterADelete_data();
    void movesAfterADelete();
    void otherUsersDeletedAppendsAreNotCounted();
    void fileCutShortByAnotherProgramIsReadAgain();
    void dayAndMonthPaddingFromLocale_data();
    void dayAndMonthPaddingFromLocale();
};

void TestRecordSet::movesAndPositions() {
    auto rs = open(12);
    QVERIFY(rs);
    QCOMPARE(rs->count(), 12);
    // Positions count from 0 and record numbers from 1, so in a table without deletes position 0
    // is record 1, R01.
    QCOMPARE(*rs->absolutePosition(), 0);
    QCOMPARE(name(*rs), QString("R01"));
    QVERIFY(rs->moveNext());
    QCOMPARE(*rs->absolutePosition(), 1);
    QVERIFY(rs->moveLast());
    QCOMPARE(*rs->absolutePosition(), 11);
    QCOMPARE(name(*rs), QString("R12"));

    // Past the last: nothing current, the position cannot be read, a further move fails.
    QVERIFY(rs->moveNext());
    // Stepping past the last record succeeds once and leaves the set at its end; only the second
    // moveNext() fails. At the front it is different: movePrevious() on the first record fails
    // straight away.
    QVERIFY(rs->isEof());
    QVERIFY(!rs->hasCurrent());
    QCOMPARE(rs->absolutePosition().status().code(), Status::Code::NoRecord);
    QCOMPARE(name(*rs), QString());
    QVERIFY(!rs->moveNext());
    QVERIFY(rs->movePrevious());
    QCOMPARE(*rs->absolutePosition(), 11);

    // Before the first: refused, the first record stays current.
    QVERIFY(rs->moveFirst());
    QVERIFY(!rs->movePrevious());
    QCOMPARE(*rs->absolutePosition(), 0);

    QVERIFY(rs->moveTo(4));
    QCOMPARE(name(*rs), QString("R05"));
    // With 12 records the last position is 11, so 12 is the first one out of range. Neither
    // refused move disturbs the current record, which is still at position 4.
    QVERIFY(!rs->moveTo(12));
    QVERIFY(!rs->moveTo(-1));
    QCOMPARE(*rs->absolutePosition(), 4);
}

// The index keeps only the deleted records: every position still finds its live record, and
// every live record's bookmark its position, wherever the deleted ones lie.
void TestRecordSet::positionsPassOverDeletedRecords_data() {
    QTest::addColumn<QList<int>>("deleted");  // of 12 records
    QTest::newRow("none") << QList<int>{};
    QTest::newRow("the first") << QList<int>{1};
    QTest::newRow("the last") << QList<int>{12};
    QTest::newRow("a run at the start") << QList<int>{1, 2, 3};
    QTest::newRow("a run in the middle") << QList<int>{5, 6, 7};
    QTest::newRow("a run at the end") << QList<int>{10, 11, 12};
    QTest::newRow("every other one") << QList<int>{2, 4, 6, 8, 10, 12};
    // Leaves records 2, 3, 6, 7, 8, 10 and 11. Position 2 must therefore give R06, and the
    // bookmark taken there must hold record number 6 and lead back to position 2.
    QTest::newRow("scattered") << QList<int>{1, 4, 5, 9, 12};
    QTest::newRow("all but the middle one") << QList<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    // With no live record the loop over positions does not run, valueAt(0) must fail, and both
    // walks must come out empty.
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

void TestRecordSet::positionsPassOverDeletedRecords() {
    QFETCH(QList<int>, deleted);
    QVERIFY(fixture::makeTable(dir_, "T", kColumns, fixture::numberedRows(12)));
    {
        // The deletes are made before the record set opens, so this covers an index that starts
        // out with them. Deletes made behind an open set have their own test,
        // movesSkipRecordsOtherUsersDeleted.
        auto other = fixture::otherUser(dir_, "T");
        for (int recno : deleted) {
            QVERIFY(other->setDeleted(static_cast<std::uint32_t>(recno), true));
        }
    }
    auto opened = RecordSet::open(dir_.path(), "T");
    QVERIFY(opened);
    // The first star reaches the pointer inside the result, the second the record set itself. The
    // reference is valid only as long as opened lives.
    RecordSet& rs = **opened;
    QList<int> live;
    for (int recno = 1; recno <= 12; ++recno) {
        if (!deleted.contains(recno)) {
            live << recno;
        }
    }
    QCOMPARE(rs.count(), live.size());
    const int nameField = rs.fieldIndex("NAME");
    for (int p = 0; p < live.size(); ++p) {
        // Pads the number to two digits, so record 5 is expected as R05, matching the text of the
        // numbered rows.
        const QString expected = QString("R%1").arg(live[p], 2, 10, QChar('0'));
        QCOMPARE(*rs.valueAt(p, nameField), expected);
        QVERIFY(rs.moveTo(p));
        QCOMPARE(name(rs), expected);
        const Bookmark mark = rs.bookmark();
        QCOMPARE(mark.recno, std::int64_t(live[p]));
        // Going to the first record in between means that the position read afterwards comes from
        // the bookmark and not from the moveTo() above. It checks both directions: position to
        // record number, and record number back to position.
        QVERIFY(rs.moveFirst());
        QVERIFY(rs.setBookmark(mark));
        QCOMPARE(*rs.absolutePosition(), p);
    }
    for (int recno : deleted) {
        QCOMPARE(rs.setBookmark(Bookmark{recno}).code(), Status::Code::NoRecord);
    }
    QVERIFY(!rs.valueAt(int(live.size()), nameField));
    // Moves walk the live records in order, both ways.
    QStringList forward, backward;
    // The walk ends when moveNext() steps past the last record: that call still succeeds, so the
    // test for a current record is what stops the loop.
    for (Status s = rs.moveFirst(); s && rs.hasCurrent(); s = rs.moveNext()) {
        forward << name(rs);
    }
    for (Status s = rs.moveLast(); s && rs.hasCurrent(); s = rs.movePrevious()) {
        backward.prepend(name(rs));
        // On the first record movePrevious() would fail and leave that record current. Breaking
        // here ends the walk without making the refused move.
        if (*rs.absolutePosition() == 0) {
            break;
        }
    }
    QCOMPARE(forward.size(), live.size());
    QCOMPARE(backward, forward);
}

void TestRecordSet::findsTableFileInAnyCase() {
    QVERIFY(fixture::makeTable(dir_, "VENDORS", kColumns, fixture::numberedRows(1)));
    auto rs = RecordSet::open(dir_.path(), "Vendors");
    QVERIFY2(rs, rs.status().message().c_str());
    // The table name keeps the spelling asked for, while the path has the spelling of the file on
    // disk.
    QCOMPARE((*rs)->tableName(), QString("Vendors"));
    QVERIFY((*rs)->filePath().endsWith("VENDORS.dbf"));
    QFile::remove(QString::fromStdString(fixture::path(dir_, "VENDORS")));
}

void TestRecordSet::missingTableNamesFileAndFolder() {
    auto rs = RecordSet::open(dir_.path(), "Zeft");
    QVERIFY(!rs);
    const QString msg = QString::fromStdString(rs.status().message());
    QVERIFY2(msg.contains("Zeft.dbf") && msg.contains(dir_.path()), qPrintable(msg));

    // The same failure also comes as data, so a caller can tell the kinds apart and name the file
    // without searching the message text.
    QVERIFY(rs.status().fault() != nullptr);
    QCOMPARE(int(rs.status().fault()->kind), int(tally::Fault::Kind::NoTable));
    QCOMPARE(QString::fromStdString(rs.status().fault()->file), dir_.filePath("Zeft.dbf"));

    // A missing folder is a fault kind of its own. Its file member then holds the path of the
    // folder, not that of the table.
    auto noFolder = RecordSet::open(dir_.path() + "/nowhere", "Zeft");
    QVERIFY(!noFolder);
    const QString folderMsg = QString::fromStdString(noFolder.status().message());
    QVERIFY2(folderMsg.contains("nowhere") && folderMsg.contains("does not exist"),
             qPrintable(folderMsg));
    QVERIFY(noFolder.status().fault() != nullptr);
    QCOMPARE(int(noFolder.status().fault()->kind), int(tally::Fault::Kind::NoFolder));
    QCOMPARE(QString::fromStdString(noFolder.status().fault()->file), dir_.path() + "/nowhere");
}

void TestRecordSet::bookmarkSurvivesDeletes() {
    auto rs = open(6);
    QVERIFY(rs);
    QVERIFY(rs->moveTo(4));
    // A bookmark holds the record number, not the position. R05 is at position 4 here; once R02 is
    // deleted it moves up to position 3, and the bookmark still finds it.
    const Bookmark mark = rs->bookmark();
    QVERIFY(mark.isValid());
    QVERIFY(rs->moveTo(1));
    QVERIFY(rs->deleteCurrent());
    // A delete leaves no record current, so there is nothing to mark until the next move.
    QVERIFY(!rs->bookmark().isValid());
    QVERIFY(rs->setBookmark(mark));
    QCOMPARE(name(*rs), QString("R05"));
    QCOMPARE(*rs->absolutePosition(), 3);
    // A deleted record's bookmark leads nowhere.
    const Bookmark gone = rs->bookmark();
    QVERIFY(rs->deleteCurrent());
    QCOMPARE(rs->setBookmark(gone).code(), Status::Code::NoRecord);
    QVERIFY(!rs->setBookmark(Bookmark{}));
}

void TestRecordSet::newRecordDropped_data() {
    // A null string means that nothing is typed; an empty one that is not null means that a letter
    // is typed and then erased. The test tells them apart with isNull(), so isEmpty() would not do
    // there.
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed") << QString();
    QTest::newRow("typed then erased") << QString("");
}

void TestRecordSet::newRecordDropped() {
    QFETCH(QString, typed);
    auto rs = open(3);
    QVERIFY(rs);
    QVERIFY(rs->moveTo(1));
    QVERIFY(rs->addNew());
    QVERIFY(rs->isNew());
    QVERIFY(rs->hasCurrent());
    QCOMPARE(name(*rs), QString());
    QCOMPARE(rs->absolutePosition().status().code(), Status::Code::NoRecord);
    if (!typed.isNull()) {
        rs->setPending(rs->fieldIndex("NAME"), "x");
        rs->setPending(rs->fieldIndex("NAME"), typed);
    }
    // Erasing the only entry brings the new record back to its untouched state, so it has nothing
    // to store and the move below can drop it.
    QVERIFY(!rs->isDirty());
    // A new record stands after the last; moving back from it lands on the last.
    QVERIFY(rs->movePrevious());
    QVERIFY(!rs->isNew());
    QCOMPARE(name(*rs), QString("R03"));
    QCOMPARE(rs->count(), 3);
    // Counted through a second handle, so it shows that no blank record reached the file, not
    // merely that the record set left one out.
    QCOMPARE(fixture::otherUser(dir_, "T")->recordCount(), 3u);
}

void TestRecordSet::newRecordStoredBecomesLast() {
    auto rs = open(3);
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    rs->setPending(rs->fieldIndex("NAME"), "Added");
    QVERIFY(rs->isDirty());
    QVERIFY(rs->update());
    QVERIFY(!rs->isNew());
    QCOMPARE(rs->count(), 4);
    // Storing a new record makes it the current one. No record is deleted here, so position 3 and
    // record number 4 are the same record.
    QCOMPARE(*rs->absolutePosition(), 3);
    QCOMPARE(name(*rs), QString("Added"));
    QCOMPARE(rs->lastModified().recno, 4);
    QCOMPARE(fixture::stored(dir_, "T", 4, "NAME"), QString("Added"));

    // Saving an unchanged record writes nothing but makes it the last modified.
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->update());
    QCOMPARE(rs->lastModified(), rs->bookmark());
}

void TestRecordSet::deleteLastAndOnlyRecords() {
    auto rs = open(2);
    QVERIFY(rs);
    QVERIFY(rs->moveLast());
    QVERIFY(rs->deleteCurrent());
    QVERIFY(!rs->hasCurrent());
    // Having no current record does not mean being at the end. After a delete the set stands in
    // the gap the record left, and it takes a moveNext() to reach the end, even when the deleted
    // record was the last.
    QVERIFY(!rs->isEof());
    QCOMPARE(rs->count(), 1);
    QVERIFY(rs->moveNext());
    QVERIFY(rs->isEof());
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->deleteCurrent());
    QCOMPARE(rs->count(), 0);
    // With no live record left, a move still succeeds and leaves the set at its end, while
    // deleting fails because nothing is current.
    QVERIFY(rs->moveNext());
    QVERIFY(rs->isEof());
    QCOMPARE(rs->deleteCurrent().code(), Status::Code::NoRecord);
    // Marked, never removed.
    auto other = fixture::otherUser(dir_, "T");
    // recordCount() takes in the records marked deleted, unlike count() of the record set, which
    // is 0 by now.
    QCOMPARE(other->recordCount(), 2u);
    QVERIFY(other->read(1)->deleted());
    QVERIFY(other->read(2)->deleted());
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->isEof());
}

// A refused update() writes nothing and discards nothing: the entry still shows, the file keeps
// P01, and the caller can replace the entry and call update() again.
void TestRecordSet::refusedEntryStaysPending() {
    auto rs = open(2);
    QVERIFY(rs);
    const int phone = rs->fieldIndex("PHONE");
    rs->setPending(phone, "12345678901");  // the file's PHONE holds 10
    const Status s = rs->update();
    QCOMPARE(s.code(), Status::Code::InvalidArgument);
    const QString msg = QString::fromStdString(s.message());
    QVERIFY2(msg.contains("PHONE") && msg.contains("T.dbf"), qPrintable(msg));
    QVERIFY(rs->isDirty());
    QCOMPARE(rs->value(phone), QString("12345678901"));
    QCOMPARE(fixture::stored(dir_, "T", 1, "PHONE"), QString("P01"));
    rs->setPending(phone, "555");
    QVERIFY(rs->update());
    QCOMPARE(fixture::stored(dir_, "T", 1, "PHONE"), QString("555"));
}

void TestRecordSet::valueAtForTheGrid() {
    auto rs = open(5);
    QVERIFY(rs);
    const int city = rs->fieldIndex("CITY");
    for (int p = 0; p < 5; ++p) {
        QCOMPARE(*rs->valueAt(p, city), QString("C0%1").arg(p + 1));
    }
    QVERIFY(!rs->valueAt(5, city));
    // The table has three fields, so a field index of 7 fails just as a position past the last
    // record does.
    QVERIFY(!rs->valueAt(0, 7));
    // The grid shows stored values; a pending edit shows only through value().
    rs->setPending(city, "Typed");
    QCOMPARE(*rs->valueAt(0, city), QString("C01"));
    QVERIFY(rs->update());
    QCOMPARE(*rs->valueAt(0, city), QString("Typed"));
    QVERIFY(rs->moveTo(2));
    QVERIFY(rs->deleteCurrent());
    // Deleting R03 at position 2 moves the later records up by one, so the same position now gives
    // R04 and its city.
    QCOMPARE(*rs->valueAt(2, city), QString("C04"));
}

void TestRecordSet::otherUsersAppendsAppearOnMoveAndRefresh() {
    auto rs = open(2);
    QVERIFY(rs);
    auto other = fixture::otherUser(dir_, "T");
    QVERIFY(other->append({"Theirs", "1", "X"}, tally::dbase::TextFormat::iso()));
    // The count is the record set's own and does not follow the file by itself. moveLast() looks
    // at the file again, takes in the appended record and lands on it.
    QCOMPARE(rs->count(), 2);
    QVERIFY(rs->moveLast());
    QCOMPARE(rs->count(), 3);
    QCOMPARE(name(*rs), QString("Theirs"));

    // A delete by the other user shows on refresh, which makes the first record current.
    QVERIFY(other->setDeleted(1, true));
    QVERIFY(other->append({"Later", "2", "Y"}, tally::dbase::TextFormat::iso()));
    QVERIFY(rs->refresh());
    // Of the four records in the file the first is deleted, which leaves R02, Theirs and Later at
    // positions 0 to 2.
    QCOMPARE(rs->count(), 3);
    QCOMPARE(*rs->absolutePosition(), 0);
    QCOMPARE(name(*rs), QString("R02"));
    QCOMPARE(*rs->valueAt(2, rs->fieldIndex("NAME")), QString("Later"));
}

void TestRecordSet::changeOverAnotherUsersChangeIsRefused() {
    auto rs = open(2);
    QVERIFY(rs);
    auto other = fixture::otherUser(dir_, "T");
    auto raw = other->read(1);
    QVERIFY(raw);
    // An empty optional leaves its field as it is, so only NAME changes and PHONE is still P01 in
    // the checks below.
    QVERIFY(other->update(1, *raw, {std::string("Renamed"), std::nullopt, std::nullopt},
                          tally::dbase::TextFormat::iso()));

    const int phone = rs->fieldIndex("PHONE");
    rs->setPending(phone, "999");
    const Status s = rs->update();
    // The two users changed different fields, and it is still a conflict: the check is on the
    // record as a whole, against what this set read when it opened, before the rename.
    QCOMPARE(s.code(), Status::Code::Conflict);
    const QString msg = QString::fromStdString(s.message());
    QVERIFY2(msg.contains("changed by another user") && msg.contains("Renamed"), qPrintable(msg));
    // What the box tells the user comes as data: the record and what is stored now.
    const tally::Fault* fault = s.fault();
    QVERIFY(fault != nullptr);
    QCOMPARE(int(fault->kind), int(tally::Fault::Kind::ChangedByOther));
    QCOMPARE(fault->record, 1u);
    QCOMPARE(fault->file, fixture::path(dir_, "T"));
    // Lists only the field that the other user changed, with the value stored now.
    QCOMPARE(fault->values,
             (std::vector<std::pair<std::string, std::string>>{{"NAME", "Renamed"}}));
    // Nothing the user typed is lost; the field the user left alone shows what is stored now.
    QCOMPARE(rs->value(phone), QString("999"));
    // The refusal has already taken in the record as it is stored now. That is why the second
    // update() goes through and leaves the new name alone.
    QCOMPARE(name(*rs), QString("Renamed"));
    QCOMPARE(fixture::stored(dir_, "T", 1, "PHONE"), QString("P01"));
    // Storing again, now knowing, keeps the other user's name.
    QVERIFY(rs->update());
    QCOMPARE(fixture::stored(dir_, "T", 1, "PHONE"), QString("999"));
    QCOMPARE(fixture::stored(dir_, "T", 1, "NAME"), QString("Renamed"));
}

// Moves: 0 first, 1 previous, 2 next, 3 last, 4 the grid's row `target`.
void TestRecordSet::movesSkipRecordsOtherUsersDeleted_data() {
    // The start and target columns are positions from 0, while deleted holds record numbers from
    // 1. In the first row, start 0 is R01 and the deleted 2 is R02, so next lands on R03 and 4 of
    // the 5 records are left.
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");  // "" when nothing is current
    QTest::addColumn<int>("count");
    QTest::newRow("next skips a record deleted since the index was built")
        << 0 << QList<int>{2} << 2 << 0 << "R03" << 4;
    QTest::newRow("previous skips one") << 2 << QList<int>{2} << 1 << 0 << "R01" << 4;
    QTest::newRow("first deleted: first is the one after")
        << 2 << QList<int>{1} << 0 << 0 << "R02" << 4;
    QTest::newRow("last deleted: last is the one before")
        << 0 << QList<int>{5} << 3 << 0 << "R04" << 4;
    QTest::newRow("the grid's row deleted: the row after it")
        << 0 << QList<int>{4} << 4 << 3 << "R05" << 4;
    // Position 4 was record 5 and nothing follows it, so the move turns back to R04. When a live
    // record does follow, as in the row above, that one is taken.
    QTest::newRow("the grid's last row deleted: the row before it")
        << 0 << QList<int>{5} << 4 << 4 << "R04" << 4;
    // This move succeeds although it goes nowhere, unlike movePrevious() on a record that the set
    // already knows to be the first.
    QTest::newRow("previous with every earlier record deleted stays on this one")
        << 2 << QList<int>{1, 2} << 1 << 0 << "R03" << 3;
    QTest::newRow("next with every later record deleted: none current")
        << 3 << QList<int>{5} << 2 << 0 << "" << 4;
}

void TestRecordSet::movesSkipRecordsOtherUsersDeleted() {
    QFETCH(int, start);
    QFETCH(QList<int>, deleted);
    QFETCH(int, move);
    QFETCH(int, target);
    QFETCH(QString, expected);
    QFETCH(int, count);
    auto rs = open(5);
    QVERIFY(rs);
    QVERIFY(rs->moveTo(start));
    auto other = fixture::otherUser(dir_, "T");
    // The deletes come after the set has opened and moved, so its index still takes these records
    // for live ones. The move itself has to find out that they are gone.
    for (int recno : deleted) {
        QVERIFY(other->setDeleted(static_cast<std::uint32_t>(recno), true));
    }
    Status s;
    switch (move) {
        case 0:
            s = rs->moveFirst();
            break;
        case 1:
            s = rs->movePrevious();
            break;
        case 2:
            s = rs->moveNext();
            break;
        case 3:
            s = rs->moveLast();
            break;
        default:
            s = rs->moveTo(target);
            break;
    }
    QVERIFY2(s, s.message().c_str());
    // An empty expected text stands for no current record. The move has succeeded in that row too,
    // so its status alone would not show where it ended.
    QCOMPARE(rs->hasCurrent(), !expected.isEmpty());
    QCOMPARE(name(*rs), expected);
    QCOMPARE(rs->count(), count);
}

void TestRecordSet::bookmarkToARecordAnotherUserDeletedFails() {
    auto rs = open(3);
    QVERIFY(rs);
    QVERIFY(rs->moveTo(1));
    const Bookmark mark = rs->bookmark();
    QVERIFY(rs->moveFirst());
    QVERIFY(fixture::otherUser(dir_, "T")->setDeleted(2, true));
    const Status s = rs->setBookmark(mark);
    QCOMPARE(s.code(), Status::Code::NoRecord);
    // The failed bookmark also takes the deleted record out of the live ones, so the count falls
    // from 3 to 2 without a refresh.
    QCOMPARE(rs->count(), 2);
}

// Entries typed into a record that another user deletes are never written into the deleted
// record, where no one would see them: refused at once, and again when tried again.
void TestRecordSet::changeToARecordAnotherUserDeletedIsRefused() {
    auto rs = open(2);
    QVERIFY(rs);
    QVERIFY(fixture::otherUser(dir_, "T")->setDeleted(1, true));
    const int phone = rs->fieldIndex("PHONE");
    rs->setPending(phone, "999");
    // Tried twice because a conflict over a changed record lets the second update() through. Over
    // a deleted record that would write the entry where no list shows it, so the refusal must
    // repeat.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Status s = rs->update();
        QCOMPARE(s.code(), Status::Code::Conflict);
        QVERIFY2(QString::fromStdString(s.message()).contains("deleted"), s.message().c_str());
        QCOMPARE(rs->value(phone), QString("999"));
        QCOMPARE(fixture::stored(dir_, "T", 1, "PHONE"), QString("P01"));
    }
    // Deleting it is a way on; the entries go with it, by the user's choice.
    QVERIFY(rs->deleteCurrent());
    QVERIFY(rs->moveNext());
    QCOMPARE(name(*rs), QString("R02"));
}

// Two users on one table: one deletes the record the other is editing. The editor's change
// is refused as deleted (as data, every time); Add then begins a new record holding what the
// deleted one showed with the typed entries, and storing it appends it for both users.
void TestRecordSet::addKeepsTheEntriesOfARecordAnotherUserDeleted() {
    auto mine = open(3);
    QVERIFY(mine);
    // The other user is a full RecordSet here, not a bare table handle, so the test also shows how
    // the second user's set takes in the stored copy.
    auto opened = RecordSet::open(dir_.path(), "T");
    QVERIFY(opened);
    std::unique_ptr<RecordSet> theirs = std::move(opened.value());
    QVERIFY(mine->moveTo(1));
    QVERIFY(theirs->moveTo(1));
    const int phone = mine->fieldIndex("PHONE");
    mine->setPending(phone, "555-0102");
    QVERIFY(theirs->deleteCurrent());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Status s = mine->update();
        QCOMPARE(s.code(), Status::Code::Conflict);
        QVERIFY(s.fault() != nullptr);
        QCOMPARE(int(s.fault()->kind), int(tally::Fault::Kind::DeletedByOther));
        QCOMPARE(s.fault()->record, 2u);
        QVERIFY(mine->currentWasDeleted());
    }

    // addNew() starts from the deleted record only because the set knows by now, from the refused
    // update(), that its current record is gone. NAME and CITY come from what that record showed,
    // PHONE from the pending entry.
    QVERIFY(mine->addNew());
    QVERIFY(mine->isNew());
    QVERIFY(!mine->currentWasDeleted());
    QCOMPARE(name(*mine), QString("R02"));
    QCOMPARE(mine->value(phone), QString("555-0102"));
    QCOMPARE(mine->value(mine->fieldIndex("CITY")), QString("C02"));
    QCOMPARE(mine->count(), 2);  // the deleted record has left the live records
    QVERIFY(mine->update());
    QCOMPARE(mine->count(), 3);
    // Records 1, 3 and 4 are live now, so the copy is at position 2 though its record number is 4.
    QCOMPARE(*mine->absolutePosition(), 2);

    QVERIFY(theirs->moveLast());
    QCOMPARE(name(*theirs), QString("R02"));
    QCOMPARE(theirs->value(phone), QString("555-0102"));
    QCOMPARE(theirs->count(), 3);
    QCOMPARE(fixture::stored(dir_, "T", 4, "PHONE"), QString("555-0102"));

    // A plain Add elsewhere still begins an empty record.
    QVERIFY(mine->moveFirst());
    QVERIFY(mine->addNew());
    QCOMPARE(name(*mine), QString());
}

void TestRecordSet::textFormatFromLocale_data() {
    using Order = tally::dbase::TextFormat::DateOrder;
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("order");
    QTest::addColumn<char>("separator");
    QTest::addColumn<char>("point");
    QTest::addColumn<QString>("group");
    QTest::newRow("en_US month first with slashes, grouping with commas")
        << "en_US" << int(Order::MDY) << '/' << '.' << ",";
    QTest::newRow("de_DE day first with dots, comma, grouping with dots")
        << "de_DE" << int(Order::DMY) << '.' << ',' << ".";
    QTest::newRow("nl_NL day first with dashes") << "nl_NL" << int(Order::DMY) << '-' << ',' << ".";
    // This separator takes three bytes in UTF-8, so the grouping separator is a string where the
    // date separator and the decimal point are single characters.
    QTest::newRow("fr_FR grouping with a narrow no-break space")
        << "fr_FR" << int(Order::DMY) << '/' << ',' << "\u202f";
    QTest::newRow("ja_JP year first with slashes")
        << "ja_JP" << int(Order::YMD) << '/' << '.' << ",";
    QTest::newRow("C spells the month: ISO") << "C" << int(Order::YMD) << '-' << '.' << ",";
}

void TestRecordSet::textFormatFromLocale() {
    QFETCH(QString, locale);
    QFETCH(int, order);
    QFETCH(char, separator);
    QFETCH(char, point);
    QFETCH(QString, group);
    const auto fmt = tally::data::userTextFormat(QLocale(locale));
    QCOMPARE(int(fmt.dateOrder), order);
    QCOMPARE(fmt.dateSeparator, separator);
    QCOMPARE(fmt.decimalPoint, point);
    QCOMPARE(QString::fromStdString(fmt.groupSeparator), group);
    // A locale that takes no grouping separators gives none.
    QLocale rejecting(locale);
    rejecting.setNumberOptions(QLocale::RejectGroupSeparator);
    QVERIFY(tally::data::userTextFormat(rejecting).groupSeparator.empty());
}

// After a delete no record is current; the move that follows goes on from the deleted
// record's place. Moves: 0 first, 1 previous, 2 next, 3 last.
void TestRecordSet::movesAfterADelete_data() {
    QTest::addColumn<int>("deleted");  // the position deleted of R01..R05, -1 a new record
    QTest::addColumn<int>("move");
    QTest::addColumn<QString>("expected");  // "" when nothing is current
    // Position 2 is R03. Once it is deleted, next gives R04 and previous gives R02: the gap lies
    // between the two, and neither neighbour is skipped.
    QTest::newRow("next after a middle record: the one after it") << 2 << 2 << "R04";
    QTest::newRow("previous after a middle record: the one before it") << 2 << 1 << "R02";
    QTest::newRow("first after the first: the one after it") << 0 << 0 << "R02";
    QTest::newRow("last after the last: the one before it") << 4 << 3 << "R04";
    QTest::newRow("next after the last: none current") << 4 << 2 << "";
    QTest::newRow("previous after a new record: the last") << -1 << 1 << "R05";
    QTest::newRow("next after a new record: none current") << -1 << 2 << "";
}

void TestRecordSet::movesAfterADelete() {
    QFETCH(int, deleted);
    QFETCH(int, move);
    QFETCH(QString, expected);
    auto rs = open(5);
    QVERIFY(rs);
    if (deleted < 0) {
        QVERIFY(rs->addNew());
        // The entry makes the new record one that update() would store, so the count of records in
        // the file at the end shows that deleteCurrent() dropped it unwritten.
        rs->setPending(rs->fieldIndex("NAME"), "Typed");
    } else {
        QVERIFY(rs->moveTo(deleted));
    }
    QVERIFY(rs->deleteCurrent());
    QVERIFY(!rs->hasCurrent());
    QVERIFY(!rs->isNew());
    QCOMPARE(name(*rs), QString());
    // A new record is not counted until it is stored, so dropping one leaves 5, while deleting a
    // stored record leaves 4.
    QCOMPARE(rs->count(), deleted < 0 ? 5 : 4);
    const Status s = move == 0   ? rs->moveFirst()
                     : move == 1 ? rs->movePrevious()
                     : move == 2 ? rs->moveNext()
                                 : rs->moveLast();
    QVERIFY2(s, s.message().c_str());
    QCOMPARE(rs->hasCurrent(), !expected.isEmpty());
    QCOMPARE(name(*rs), expected);
    // Five in every row: a deleted record is marked but stays in the file, and a dropped new one
    // was never appended.
    QCOMPARE(fixture::otherUser(dir_, "T")->recordCount(), 5u);
}

// Records another user appended and deleted again before this record set looked are not
// among its live records: not counted, not shown in the grid.
void TestRecordSet::otherUsersDeletedAppendsAreNotCounted() {
    auto rs = open(2);
    QVERIFY(rs);
    auto other = fixture::otherUser(dir_, "T");
    QVERIFY(other->append({"Gone", "1", "X"}, tally::dbase::TextFormat::iso()));
    QVERIFY(other->append({"Kept", "2", "Y"}, tally::dbase::TextFormat::iso()));
    // The two appends are records 3 and 4, so this marks Gone. That leaves R01, R02 and Kept, with
    // Kept at position 2 though it is record 4.
    QVERIFY(other->setDeleted(3, true));
    // A plain step from R01 to R02 is enough to take in the appends; it does not need a move to
    // the last record.
    QVERIFY(rs->moveNext());
    QCOMPARE(rs->count(), 3);
    QCOMPARE(*rs->valueAt(2, rs->fieldIndex("NAME")), QString("Kept"));
    QVERIFY(!rs->valueAt(3, rs->fieldIndex("NAME")));
    QVERIFY(rs->moveLast());
    QCOMPARE(name(*rs), QString("Kept"));
    QCOMPARE(*rs->absolutePosition(), 2);
}

// Another program writes the table anew with fewer records (a pack): the next move reads it
// again instead of looking for records that are no longer there.
void TestRecordSet::fileCutShortByAnotherProgramIsReadAgain() {
    auto rs = open(5);
    QVERIFY(rs);
    QVERIFY(rs->moveTo(3));
    // The shorter table is built under another name and its bytes are then written over T while
    // the set has T open. The set stands on record 4 at that moment, and the new file has only
    // two.
    QVERIFY(fixture::makeTable(dir_, "Packed", kColumns, {{"New1", "1", "A"}, {"New2", "2", "B"}}));
    const QString packed = QString::fromStdString(fixture::path(dir_, "Packed"));
    QVERIFY(tally::testsupport::writeAll(QString::fromStdString(fixture::path(dir_, "T")),
                                         fixture::readAll(packed)));
    QFile::remove(packed);
    const Status first = rs->moveFirst();
    QVERIFY2(first, first.message().c_str());
    // The move drops the old index of five and builds on the two records now in the file, so
    // positions and texts both come from the new contents.
    QCOMPARE(rs->count(), 2);
    QCOMPARE(name(*rs), QString("New1"));
    const Status last = rs->moveLast();
    QVERIFY2(last, last.message().c_str());
    QCOMPARE(name(*rs), QString("New2"));
    QCOMPARE(*rs->absolutePosition(), 1);
}

// Dates show with a leading zero on the day and the month when the locale's short date pads
// either of them ("5.03.2024" in Polish shows as 05.03.2024), and without when it pads neither.
void TestRecordSet::dayAndMonthPaddingFromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("padded");
    QTest::newRow("en_US M/d/yy: neither") << "en_US" << false;
    QTest::newRow("zh_CN yyyy/M/d: neither") << "zh_CN" << false;
    QTest::newRow("de_DE dd.MM.yy: both") << "de_DE" << true;
    QTest::newRow("pl_PL d.MM.yyyy: the month only, so both") << "pl_PL" << true;
}

void TestRecordSet::dayAndMonthPaddingFromLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, padded);
    // One flag serves the day and the month together, so a locale that pads only one of them has
    // to give true.
    QCOMPARE(tally::data::userTextFormat(QLocale(locale)).padDayMonth, padded);
}

// Runs the tests under QCoreApplication, so they need no display. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
