// Opening, checking and changing table files: malformed headers, counts against the file
// size, appends, changes, deletions, memo files, locks and finding files by name.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "data/dbase/check.h"
#include "data/dbase/table.h"
#include "fixtures.h"
#include "support/failingenv.h"
#include "support/faults.h"

using namespace tally::dbase;
using namespace fixtures;
using Code = tally::Status::Code;

// QTest keeps column values in a QVariant, which needs the type declared, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(tally::Status::Code)

namespace {

// A record is the deletion flag at 0, NAME at 1 to 10 and AMT at 11 to 18, 19 bytes in all. The
// sizes and offsets in the tests below rest on this, so a changed width means changing them too.
const std::vector<FieldSpec> kTwoFields = {{"NAME", FieldType::Character, 10},
                                           {"AMT", FieldType::Numeric, 8, 2}};
// The second amount is stored with the field's two decimals and reads back as -2.00; the empty one
// is stored blank and reads back empty.
const std::vector<std::vector<std::string>> kThreeRows = {
    {"Alice", "1.50"}, {"Bob", "-2"}, {"Carol", ""}};

// The ways a file gets broken, each applied to a sound 3-record file of kTwoFields
// (header 97 bytes, records 19 bytes, end marker at 154).
enum class Edit {
    ShortHeader,
    HeaderLength,
    RecordLength,
    NoTerminator,
    CountLarger,
    CountSmaller,
    TruncatedLast,
    NotDbase,
    VisualFoxPro,
    FieldType,
    FieldName,
    DateWidth,
    Decimals,
    NulAfterTerminator,
    CountTakesInNulPadding,
    CountTakesInMarkerPadding,
    CountTakesInLongPadding,
    UncountedAndTorn,
};

QByteArray apply(Edit e, QByteArray b) {
    switch (e) {
        case Edit::ShortHeader:
            return b.left(20);
        case Edit::HeaderLength:
            putU16(b, 8, 129);
            return b;
        case Edit::RecordLength:
            putU16(b, 10, 20);
            return b;
        case Edit::NoTerminator:
            b[96] = 'X';
            return b;
        case Edit::CountLarger:
            putU32(b, 4, 5);
            return b;
        case Edit::CountSmaller:
            putU32(b, 4, 1);
            return b;
        case Edit::TruncatedLast:
            b.chop(5);
            return b;
        case Edit::NotDbase:
            return "Hello, this is a letter, not a table.\n";
        case Edit::VisualFoxPro:
            b[0] = 0x30;
            return b;
        case Edit::FieldType:
            b[32 + 11] = 'I';
            return b;
        case Edit::FieldName:
            b[32 + 2] = '\x01';
            return b;
        case Edit::DateWidth:
            b[32 + 11] = 'D';
            return b;
        case Edit::Decimals:
            b[64 + 17] = 7;
            return b;
        case Edit::NulAfterTerminator: {
            // Header length 98 with a 0x00 after the 0x0D, as some writers leave it.
            b.insert(97, '\0');
            putU16(b, 8, 98);
            return b;
        }
        case Edit::CountTakesInNulPadding:
            // Two records' worth of NULs after the end marker, and a count that takes them in.
            putU32(b, 4, 5);
            return b + QByteArray(38, '\0');
        case Edit::CountTakesInMarkerPadding:
            putU32(b, 4, 6);
            return b + QByteArray(50, '\x1A');
        case Edit::CountTakesInLongPadding:
            // 1.3 MB of it, read back in more than one piece.
            putU32(b, 4, 70003);
            return b + QByteArray(70000 * 19, '\0');
        case Edit::UncountedAndTorn:
            // A killed import's record past the count, two bytes of a torn one after it, and no
            // end marker: the next append writes over them and cuts the file after its own.
            b.chop(1);
            return b + " Extra         0.00" + "xy";
    }
    return b;
}

// A disk that fails the n-th write, on a file system that may lack hard links (some file
// servers' shares) and an exclusive rename too.
class NoLinksEnv : public tally::testsupport::FailingEnv {
public:
    bool links = true;
    bool renames = true;
    int link(const std::string& from, const std::string& to) override {
        if (links)
            return FailingEnv::link(from, to);
        errno = EPERM;
        return -1;
    }
    int rename(const std::string& from, const std::string& to, unsigned flags) override {
        if (renames)
            return FailingEnv::rename(from, to, flags);
        errno = EINVAL;
        return -1;
    }
};

// What a fault-injection test does to its table.
enum class Write {
    Append,
    AppendMany,
    // This and AppendMemos have enough rows to be written in several pieces, so that a fault can
    // also fall between two pieces.
    AppendLarge,
    AppendMemo,
    AppendMemos,
    Update,
    UpdateMemo,
    Delete,
    Undelete
};

}  // namespace

// The writes that take a lock.
enum class Lock { Update, MemoUpdate, Delete, Append, Batch, Repair };

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Lock)

class TestTable : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Counts the paths handed out. It is raised before use, so the first is 1, and it is not reset
    // between the rows of a data-driven test.
    int serial_ = 0;

    // A new name for each call matters because creating a table refuses a path that exists.
    QString freshPath(const QString& stem = "t") {
        return dir_.filePath(QString("%1%2.dbf").arg(stem).arg(++serial_));
    }

    std::unique_ptr<Table> openOk(const QString& path, OpenMode mode = OpenMode::ReadWrite,
                                  Env& env = Env::posix()) {
        auto t = Table::open(str(path), mode, env);
        if (!t) {
            qWarning("%s", t.status().message().c_str());
            return nullptr;
        }
        return std::move(*t);
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void malformedFiles_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<Code>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("readable");
        QTest::newRow("a short header is refused")
            << Edit::ShortHeader << false << Code::Corruption
            << "the file is 20 bytes long, shorter than a dBASE header (32 bytes)" << 0;
        QTest::newRow("a header length that disagrees with the fields is refused")
            << Edit::HeaderLength << false << Code::Corruption
            << "header length is 129; 2 fields need 97" << 0;
        QTest::newRow("a record length that is not 1 + the widths is refused")
            << Edit::RecordLength << false << Code::Corruption
            << "record length is 20; the fields need 19 (1 + their widths)" << 0;
        QTest::newRow("no 0x0D after the descriptors is refused")
            << Edit::NoTerminator << false << Code::Corruption
            << "no 0x0D ends the field descriptors (the header length 97 puts it at byte 96)" << 0;
        QTest::newRow("a count larger than the file: the records it holds are readable")
            << Edit::CountLarger << true << Code::Ok
            << "the header counts 5 records, but the file holds only 3 whole records" << 3;
        QTest::newRow("a count smaller than the file: the counted records are readable")
            << Edit::CountSmaller << true << Code::Ok
            << "the header counts 1 record, but the file holds 3 whole records" << 1;
        QTest::newRow("a truncated last record is not readable, the others are")
            << Edit::TruncatedLast << true << Code::Ok
            << "the header counts 3 records, but the file holds only 2 whole records and 15 "
               "bytes of a torn one"
            << 2;
        QTest::newRow("a file that is no table is refused")
            << Edit::NotDbase << false << Code::Corruption
            << "not a dBASE table (version byte 0x48)" << 0;
        QTest::newRow("a Visual FoxPro table is read, never written")
            << Edit::VisualFoxPro << false << Code::NotSupported
            << "a Visual FoxPro table (version 0x30), which this program reads but does not "
               "write; tallydb info, check, export and deleted read it"
            << 0;
        QTest::newRow("a field type outside C N F D L M is refused")
            << Edit::FieldType << false << Code::NotSupported
            << "field 1 (NAME) has type 'I', which is not one of C, N, F, D, L, M" << 0;
        QTest::newRow("a field name with a control byte is refused")
            << Edit::FieldName << false << Code::Corruption
            << "field 1 (NA\\x01E): a field name holds the control byte 0x01" << 0;
        QTest::newRow("a date field that is not 8 wide is refused")
            << Edit::DateWidth << false << Code::Corruption
            << "field 1 (NAME): a date field has width 10, not 8" << 0;
        QTest::newRow("decimals that do not fit the width are refused")
            << Edit::Decimals << false << Code::Corruption
            << "field 2 (AMT): 7 decimals do not fit width 8" << 0;
        QTest::newRow("a 0x00 after the 0x0D is tolerated")
            << Edit::NulAfterTerminator << true << Code::Ok << "" << 3;
        QTest::newRow("a count over NUL padding after the end marker: no made-up records")
            << Edit::CountTakesInNulPadding << true << Code::Ok
            << "the header counts 5 records, but the records end after record 3 (record 4 begins "
               "with the end marker 0x1A)"
            << 3;
        QTest::newRow("a count over 0x1A padding after the end marker: no made-up records")
            << Edit::CountTakesInMarkerPadding << true << Code::Ok
            << "the header counts 6 records, but the records end after record 3 (record 4 begins "
               "with the end marker 0x1A)"
            << 3;
        QTest::newRow("an uncounted record and a torn one: the counted ones are readable")
            << Edit::UncountedAndTorn << true << Code::Ok
            << "the header counts 3 records, but the file holds 4 whole records" << 3;
        QTest::newRow("a count over a megabyte of padding: no made-up records")
            << Edit::CountTakesInLongPadding << true << Code::Ok
            << "the header counts 70003 records, but the records end after record 3 (record 4 "
               "begins with the end marker 0x1A)"
            << 3;
    }

    void malformedFiles() {
        QFETCH(Edit, edit);
        QFETCH(bool, opens);
        QFETCH(Code, code);
        QFETCH(QString, message);
        QFETCH(int, readable);
        const QString path = freshPath("Vendors");
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        const QByteArray sound = readAll(path);
        QCOMPARE(sound.size(), 155);
        QVERIFY(writeAll(path, apply(edit, sound)));

        auto t = Table::open(str(path));
        if (!opens) {
            QVERIFY(!t);
            QCOMPARE(t.status().code(), code);
            const QString got = QString::fromStdString(t.status().message());
            QVERIFY2(got.startsWith(path + ": "), qPrintable(got));
            QCOMPARE(got.mid(path.size() + 2), message);
            return;
        }
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(int((*t)->recordCount()), readable);
        if (message.isEmpty()) {
            QVERIFY((*t)->warnings().empty());
        } else {
            QCOMPARE(int((*t)->warnings().size()), 1);
            QCOMPARE(QString::fromStdString((*t)->warnings()[0]), path + ": " + message);
        }
        for (std::uint32_t r = 1; r <= (*t)->recordCount(); ++r)
            QCOMPARE(rowText(**t, r),
                     str(QString("%1|%2").arg(QString::fromStdString(kThreeRows[r - 1][0]),
                                              QStringList{"1.50", "-2.00", ""}[int(r) - 1])));
        QVERIFY(!(*t)->read((*t)->recordCount() + 1));

        // The next append follows the records read, and leaves a table without a fault.
        QCOMPARE(*(*t)->append({"Next", "4"}, TextFormat::iso()), std::uint32_t(readable + 1));
        auto again = Table::open(str(path));
        QVERIFY(again);
        QVERIFY((*again)->warnings().empty());
        QCOMPARE(int((*again)->recordCount()), readable + 1);
        QCOMPARE(rowText(**again, readable + 1), std::string("Next|4.00"));
    }

    // Without its memo file a table shows every other field, the memo fields empty, says
    // which file is missing, takes no writes (its memos would be lost for good), and check
    // calls it unsound.
    void missingMemoFileIsNamed() {
        const QString path = freshPath("Notes");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 8}, {"NOTES", FieldType::Memo}},
                          {{"Ann", "a memo"}, {"Bob", ""}}));
        const QString dbt = path.chopped(4) + ".dbt";
        QVERIFY(QFile::remove(dbt));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        const QString said = path + ": its memo file " + QFileInfo(dbt).fileName() +
                             " is missing; the memo fields (NOTES) read empty";
        QCOMPARE((*t)->warnings(), std::vector<std::string>{str(said)});
        QCOMPARE(rowText(**t, 1), std::string("Ann|"));
        QCOMPARE(rowText(**t, 2), std::string("Bob|"));
        auto added = (*t)->append({"Cy", ""}, TextFormat::iso());
        QVERIFY(!added);
        QCOMPARE(added.status().code(), Code::NotSupported);
        auto report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY(!report->sound());
        QCOMPARE(QString::fromStdString(report->faults.front()), said);
    }

    void createWritesWhatItWasGiven() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields));
        const QByteArray b = readAll(path);
        QCOMPARE(b.size(), 98);  // header + end marker
        QCOMPARE(quint8(b[0]), quint8(0x03));
        // Byte 29 is the language driver; its value 3 is what codePage() turns into 1252 below.
        QCOMPARE(quint8(b[29]), quint8(0x03));
        QCOMPARE(quint8(b[97]), quint8(0x1A));
        auto t = openOk(path);
        QVERIFY(t);
        QCOMPARE(t->codePage(), 1252);
        QCOMPARE(describe(t->fields()[1]), std::string("N 8.2"));
        // Offsets count from the start of the record, so the deletion flag comes first: 1 + 10.
        QCOMPARE(t->fields()[1].offset, 11u);
    }

    void createRefuses_data() {
        // Picks the fault that the test builds into the field list; 0 leaves the fields sound and
        // puts a file in the way.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("an existing file is never replaced") << 0 << "already exists";
        QTest::newRow("a name longer than 10") << 1 << "is no field name";
        QTest::newRow("a name given twice") << 2 << "is given twice";
        QTest::newRow("decimals wider than the field") << 3 << "decimals do not fit width";
    }

    void createRefuses() {
        QFETCH(int, which);
        QFETCH(QString, message);
        const QString path = freshPath();
        std::vector<FieldSpec> fields = kTwoFields;
        if (which == 0) {
            QVERIFY(writeAll(path, "precious"));
        } else if (which == 1) {
            // Eleven letters, one more than a field name may have.
            fields[0].name = "ELEVENCHARS";
        } else if (which == 2) {
            fields[1].name = "NAME";
        } else {
            // Three decimals and the point fill all 4 places, so no digit fits before the point.
            fields[1] = {"AMT", FieldType::Numeric, 4, 3};
        }
        auto st = Table::create(str(path), fields);
        QVERIFY(!st);
        QVERIFY2(QString::fromStdString(st.message()).contains(message), st.message().c_str());
        // A refusal must have no effect on the folder: a file already there keeps its bytes, and
        // otherwise none appears, not even an empty one.
        if (which == 0)
            QCOMPARE(readAll(path), QByteArray("precious"));
        else
            QVERIFY(!QFile::exists(path));
    }

    void appendUpdateDelete() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto t = openOk(path);
        QVERIFY(t);
        auto n = t->append({"Dave", "4"}, TextFormat{});
        QVERIFY(n);
        QCOMPARE(*n, 4u);
        QCOMPARE(t->headerRecordCount(), 4u);
        QCOMPARE(readAll(path).size(), 97 + 4 * 19 + 1);
        QCOMPARE(readAll(path).back(), '\x1A');

        auto before = t->read(2);
        QVERIFY(before);
        QVERIFY(t->update(2, *before, {std::nullopt, std::string("9.99")}, TextFormat{}));
        QCOMPARE(rowText(*t, 2), std::string("Bob|9.99"));

        // A refused entry writes nothing.
        auto now = t->read(2);
        auto bad = t->update(2, *now, {std::string("x"), std::string("abc")}, TextFormat{});
        QVERIFY(!bad);
        QCOMPARE(bad.message(), std::string("AMT: 'abc' is not a number"));
        QCOMPARE(rowText(*t, 2), std::string("Bob|9.99"));

        QVERIFY(t->setDeleted(1, true));
        QVERIFY(t->setDeleted(3, true));
        QVERIFY(t->read(1)->deleted());
        auto live = liveRecords(*t);
        QVERIFY(live);
        QCOMPARE(*live, (std::vector<std::uint32_t>{2, 4}));
        QVERIFY(t->setDeleted(3, false));
        QCOMPARE(*liveRecords(*t), (std::vector<std::uint32_t>{2, 3, 4}));
        // Deleting keeps the record's bytes.
        QCOMPARE(rowText(*t, 1), std::string("Alice|1.50"));
        QVERIFY(!t->setDeleted(9, true));
    }

    // A delete of a record another user deleted already, or an undelete of a live one, looks
    // at the flag under the lock and writes nothing: so not even a disk that refuses every
    // write can make it fail or change the file.
    void deleteOfADeletedRecordWritesNothing() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        tally::testsupport::FailingEnv disk;
        auto mine = openOk(path, OpenMode::ReadWrite, disk);
        auto other = openOk(path);
        QVERIFY(other->setDeleted(1, true));
        const QByteArray before = readAll(path);
        disk.failNth(1, true);
        QVERIFY(mine->setDeleted(1, true));
        QVERIFY(mine->setDeleted(2, false));
        QCOMPARE(disk.failed(), 0);
        QCOMPARE(readAll(path), before);
    }

    void updateKeepsBytesOfFieldsNotChanged() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        QByteArray b = readAll(path);
        // Record 1 starts at 97 and its AMT 11 bytes further on. The stars are not a number, so
        // writing the field anew from its parsed value could not give them back.
        b.replace(97 + 11, 8, "  ******");  // another program's overflow marker
        QVERIFY(writeAll(path, b));
        auto t = openOk(path);
        auto r = t->read(1);
        QVERIFY(t->update(1, *r, {std::string("Alicia")}, TextFormat{}));
        // The flag, NAME padded to 10, then the 8 bytes of AMT as the other program left them.
        QCOMPARE(readAll(path).mid(97, 19), QByteArray(" Alicia      ******"));
    }

    void changedByAnotherUserIsRefused() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto me = openOk(path);
        auto other = openOk(path);
        auto mine = me->read(2);
        auto theirs = other->read(2);
        QVERIFY(other->update(2, *theirs, {std::string("Robert")}, TextFormat{}));

        auto st = me->update(2, *mine, {std::nullopt, std::string("5")}, TextFormat{});
        QVERIFY(!st);
        QCOMPARE(st.code(), Code::Conflict);
        QCOMPARE(QString::fromStdString(st.message()),
                 "record 2 of " + path +
                     " was changed by another user since you began editing it; it now holds "
                     "NAME 'Robert'. Nothing was written.");
        QCOMPARE(rowText(*me, 2), std::string("Robert|-2.00"));

        // Deleted by the other user: refused as well.
        auto again = me->read(3);
        QVERIFY(other->setDeleted(3, true));
        auto del = me->update(3, *again, {std::string("Caroline")}, TextFormat{});
        QCOMPARE(del.code(), Code::Conflict);
        QVERIFY(del.message().find("and deleted it") != std::string::npos);
    }

    void othersAppendsAppearOnRefresh() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto me = openOk(path);
        auto other = openOk(path);
        QVERIFY(other->append({"Eve", "1"}, TextFormat{}));
        QCOMPARE(me->recordCount(), 3u);
        QVERIFY(!me->read(4));
        QVERIFY(me->refresh());
        QCOMPARE(me->recordCount(), 4u);
        QCOMPARE(rowText(*me, 4), std::string("Eve|1.00"));
        QCOMPARE(*liveRecords(*me, 4), (std::vector<std::uint32_t>{4}));
        // My own append lands after theirs, never over it.
        auto mine = me->append({"Fay", "2"}, TextFormat{});
        QCOMPARE(*mine, 5u);
    }

    void appendOverwritesATornRecordAndFixesTheSize() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        QByteArray b = readAll(path);
        // The end marker goes first, so that the torn bytes start at 154, just where record 4
        // belongs.
        b.chop(1);
        b += " Torn rec";  // a crashed append that never counted
        QVERIFY(writeAll(path, b));
        auto t = openOk(path);
        QCOMPARE(t->recordCount(), 3u);
        // The torn bytes were never counted, so the number 4 is still free and the new record is
        // written over them. Nine bytes of the tail lie within its 19, and the size comes out as
        // 174.
        QCOMPARE(*t->append({"Gus", "3"}, TextFormat{}), 4u);
        const QByteArray after = readAll(path);
        QCOMPARE(after.size(), 97 + 4 * 19 + 1);
        QCOMPARE(rowText(*t, 4), std::string("Gus|3.00"));
        QVERIFY(t->warnings().empty());
    }

    // A table large enough that its deletion flags are read by several threads (77 MB, a
    // sparse file): the deleted records come out in order, none twice, none missed at the
    // edges of the threads' parts, and are counted alike.
    void deletedRecordsOfALargeTable() {
        const QString path = freshPath("Large");
        QVERIFY(makeTable(path, {{"TEXT", FieldType::Character, 128}}));
        const std::uint32_t n = 600000;
        const qint64 headerLength = readAll(path).size() - 1;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(headerLength + qint64(n) * 129 + 1));
            QByteArray count(4, '\0');
            putU32(count, 0, n);
            QVERIFY(f.seek(4) && f.write(count) == 4);
            QVERIFY(f.seek(headerLength + qint64(n) * 129) && f.putChar('\x1A'));
            for (std::uint32_t r = 1; r <= n; r += 4999) {  // live records here and there
                QVERIFY(f.seek(headerLength + qint64(r - 1) * 129) && f.putChar(' '));
            }
            for (std::uint32_t r : {1u, 2u, 74999u, 75000u, 75001u, 149999u, 150000u, 150001u,
                                    299999u, 300000u, 300001u, 524999u, 525000u, 599999u, n}) {
                QVERIFY(f.seek(headerLength + qint64(r - 1) * 129) && f.putChar('*'));
            }
        }
        const std::vector<std::uint32_t> expected = {1,      2,      74999,  75000,  75001,
                                                     149999, 150000, 150001, 299999, 300000,
                                                     300001, 524999, 525000, 599999, n};
        auto t = openOk(path, OpenMode::ReadOnly);
        QVERIFY(t);
        QCOMPARE(t->recordCount(), n);
        std::vector<std::uint32_t> got;
        QVERIFY(t->deletedRecords(got));
        QCOMPARE(got, expected);
        QCOMPARE(*t->countDeleted(), std::uint32_t(expected.size()));
        // From a record on, after what the list holds already.
        std::vector<std::uint32_t> from{7};
        QVERIFY(t->deletedRecords(from, 150000));
        QCOMPARE(from, (std::vector<std::uint32_t>{7, 150000, 150001, 299999, 300000, 300001,
                                                   524999, 525000, 599999, n}));
        t.reset();
        QVERIFY(QFile::remove(path));
    }

    void appendManyIsAllOrNothing() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto t = openOk(path);
        const QByteArray before = readAll(path);
        // Two good rows come before the bad one. Had they been written as they were reached, the
        // file would differ from the copy taken above. The row number in the message counts from 1
        // within the call.
        auto r = t->appendMany({{"A", "1"}, {"B", "2"}, {"C", "x"}}, TextFormat{});
        QVERIFY(!r);
        QCOMPARE(r.status().message(), std::string("row 3: AMT: 'x' is not a number"));
        QCOMPARE(readAll(path), before);
        auto ok = t->appendMany({{"A", "1"}, {"B", "2"}}, TextFormat{});
        // The value returned is the number of the first new record; the rest follow it without
        // gaps, here 4 and 5.
        QCOMPARE(*ok, 4u);
        QCOMPARE(t->recordCount(), 5u);
    }

    // The disk refuses the n-th write, truncate or sync of an operation, for every n the
    // operation reaches: each time the table and its memo file are left byte for byte as they
    // were and read so here and in a fresh open; the retry that meets no fault works. With a
    // fault that persists (a disk gone away) the undo fails too: then the call says so, and
    // still no counted record is torn and none of the old ones is lost.
    void failedWriteLeavesTheFileAsItWas_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<bool>("persistent");
        const std::pair<const char*, Write> writes[] = {
            {"an append", Write::Append},
            {"an append of many records", Write::AppendMany},
            {"an append written in several pieces", Write::AppendLarge},
            {"an append with a memo", Write::AppendMemo},
            {"an append of memos in several pieces", Write::AppendMemos},
            {"a change of a record", Write::Update},
            {"a change of a memo", Write::UpdateMemo},
            {"a delete", Write::Delete},
            {"an undelete", Write::Undelete}};
        for (const auto& [name, w] : writes) {
            // Each operation is run twice: with a fault that strikes once, which the undo must
            // survive, and with one that stays, which hits the undo as well.
            QTest::newRow(name) << w << false;
            QTest::newRow((std::string(name) + ", the undo failing too").c_str()) << w << true;
        }
    }

    void failedWriteLeavesTheFileAsItWas() {
        QFETCH(Write, write);
        QFETCH(bool, persistent);
        const bool memo =
            write == Write::AppendMemo || write == Write::AppendMemos || write == Write::UpdateMemo;
        const bool appends = write == Write::Append || write == Write::AppendMany ||
                             write == Write::AppendLarge || write == Write::AppendMemo ||
                             write == Write::AppendMemos;
        const QString path = freshPath("Fault");
        const QString dbt = path.chopped(4) + ".dbt";
        if (memo)
            QVERIFY(makeTable(path,
                              {{"NAME", FieldType::Character, 10}, {"NOTES", FieldType::Memo}},
                              {{"Alice", "first note"}, {"Bob", "second note"}}));
        else
            QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        tally::testsupport::FailingEnv disk;
        auto t = openOk(path, OpenMode::ReadWrite, disk);
        QVERIFY(t);
        if (write == Write::Undelete)
            QVERIFY(t->setDeleted(2, true));
        const QByteArray before = readAll(path);
        const QByteArray dbtBefore = memo ? readAll(dbt) : QByteArray();
        const std::uint32_t count = t->recordCount();
        std::vector<std::string> rowsBefore;
        for (std::uint32_t r = 1; r <= count; ++r)
            rowsBefore.push_back(rowText(*t, r));

        std::vector<std::vector<std::string>> rows;
        switch (write) {
            case Write::Append:
                rows = {{"Dave", "4"}};
                break;
            case Write::AppendMany:
                rows = {{"Dave", "4"}, {"Eve", "5"}, {"Fay", "6"}};
                break;
            case Write::AppendLarge:
                for (int i = 0; i < 70000; ++i)  // 1.3 MB of records
                    rows.push_back({"R" + std::to_string(i), std::to_string(i % 1000)});
                break;
            case Write::AppendMemo:
                rows = {{"Carol", std::string(600, 'n')}};
                break;
            case Write::AppendMemos:
                for (int i = 0; i < 2500; ++i)  // 2.5 MB of memo blocks
                    rows.push_back(
                        {"M" + std::to_string(i), std::to_string(i) + std::string(600, 'm')});
                break;
            default:
                break;
        }
        const std::string newName = "Robert";
        auto attempt = [&]() -> tally::Status {
            const TextFormat iso = TextFormat::iso();
            switch (write) {
                case Write::Append:
                case Write::AppendMemo:
                    return t->append(rows[0], iso).status();
                case Write::AppendMany:
                case Write::AppendLarge:
                case Write::AppendMemos:
                    return t->appendMany(rows, iso).status();
                case Write::Update:
                case Write::UpdateMemo: {
                    auto r = t->read(2);
                    if (!r)
                        return r.status();
                    return t->update(2, *r, {newName, std::string(memo ? "new" : "7")}, iso);
                }
                case Write::Delete:
                    return t->setDeleted(2, true);
                case Write::Undelete:
                    return t->setDeleted(2, false);
            }
            return tally::Status::OK();
        };
        auto expectedRow = [&](std::size_t k) {
            if (write == Write::AppendLarge || write == Write::AppendMany || write == Write::Append)
                return rows[k][0] + "|" + std::to_string(std::stoi(rows[k][1])) + ".00";
            return rows[k][0] + "|" + rows[k][1];
        };

        int failures = 0;
        int undoFailures = 0;
        for (int n = 1;; ++n) {
            QVERIFY2(n < 60, "the operation never got through");
            if (persistent) {
                // The table as it was, for each n: the last round may have left it changed.
                QVERIFY(writeAll(path, before));
                if (memo)
                    QVERIFY(writeAll(dbt, dbtBefore));
                t = openOk(path, OpenMode::ReadWrite, disk);
                QVERIFY(t);
            }
            disk.failNth(n, persistent);
            const tally::Status st = attempt();
            disk.failNth(0);
            if (st)
                break;
            ++failures;
            if (st.message().find("back as it was failed too") != std::string::npos)
                ++undoFailures;
            QCOMPARE(st.code(), Code::IOError);
            QVERIFY2(QString::fromStdString(st.message()).contains("Fault"), st.message().c_str());
            const bool same = readAll(path) == before && (!memo || readAll(dbt) == dbtBefore);
            if (!persistent) {
                QVERIFY2(same, st.message().c_str());
                QCOMPARE(t->recordCount(), count);
            } else if (!same) {
                QVERIFY2(st.message().find("back as it was failed too") != std::string::npos,
                         st.message().c_str());
            }
            auto fresh = openOk(path);
            QVERIFY(fresh);
            if (!persistent)
                QVERIFY(fresh->warnings().empty());
            // Nothing counted is torn, nothing old is lost: the old records as they were (but
            // the one a change or delete was writing when the disk went), then either none
            // of the new ones or all of them, whole.
            QVERIFY(fresh->recordCount() == count ||
                    (appends && fresh->recordCount() == count + rows.size()));
            for (std::uint32_t r = 1; r <= count; ++r)
                if (r != 2 || appends)
                    QCOMPARE(rowText(*fresh, r), rowsBefore[r - 1]);
            for (std::uint32_t r = count + 1; r <= fresh->recordCount(); ++r)
                QCOMPARE(rowText(*fresh, r), expectedRow(r - count - 1));
            if (persistent) {
                // The retry begins from the table as it was.
                QVERIFY(writeAll(path, before));
                if (memo)
                    QVERIFY(writeAll(dbt, dbtBefore));
            }
        }
        // Which writes and syncs there are, and in which order, is tst_dbase_powerloss's to
        // hold; here each one that fails is undone. A persisting fault that comes after the
        // first write leaves something the undo cannot take back.
        QVERIFY(failures > 0);
        QCOMPARE(undoFailures > 0, persistent);

        auto after = openOk(path);
        QVERIFY(after);
        QVERIFY(after->warnings().empty());
        switch (write) {
            case Write::Append:
            case Write::AppendMany:
            case Write::AppendLarge:
            case Write::AppendMemo:
            case Write::AppendMemos:
                QCOMPARE(after->recordCount(), count + rows.size());
                QCOMPARE(rowText(*after, count + 1), expectedRow(0));
                QCOMPARE(rowText(*after, after->recordCount()), expectedRow(rows.size() - 1));
                break;
            case Write::Update:
                QCOMPARE(rowText(*after, 2), std::string("Robert|7.00"));
                break;
            case Write::UpdateMemo:
                QCOMPARE(rowText(*after, 2), std::string("Robert|new"));
                break;
            case Write::Delete:
                QVERIFY(after->read(2)->deleted());
                break;
            case Write::Undelete:
                QVERIFY(!after->read(2)->deleted());
                break;
        }
        for (std::uint32_t r = 1; r <= count; ++r)
            if (r != 2 || appends)
                QCOMPARE(rowText(*after, r), rowsBefore[r - 1]);
    }

    // A table created on a disk that refuses the n-th write or sync, for every n: the table
    // (and its memo file) is there whole or not at all, no temporary file is left, and the
    // retry works; with hard links, with an exclusive rename where there are none, and made in
    // place where there is neither.
    void createIsWholeOrNothingWhenAWriteFails_data() {
        QTest::addColumn<bool>("links");
        QTest::addColumn<bool>("renames");
        QTest::newRow("linked into place") << true << true;
        QTest::newRow("renamed into place") << false << true;
        QTest::newRow("made in place") << false << false;
    }

    void createIsWholeOrNothingWhenAWriteFails() {
        QFETCH(bool, links);
        QFETCH(bool, renames);
        QTemporaryDir folder;
        const QString path = folder.filePath("Notes.dbf");
        NoLinksEnv disk;
        disk.links = links;
        disk.renames = renames;
        int failures = 0;
        for (int n = 1;; ++n) {
            QVERIFY2(n < 40, "the creation never got through");
            disk.failNth(n);
            const tally::Status st = Table::create(
                str(path), {{"NAME", FieldType::Character, 8}, {"NOTES", FieldType::Memo}}, disk);
            disk.failNth(0);
            const QStringList left = QDir(folder.path()).entryList(QDir::Files);
            if (st) {
                QCOMPARE(left, (QStringList{"Notes.dbf", "Notes.dbt"}));
                break;
            }
            ++failures;
            QCOMPARE(st.code(), Code::IOError);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ") + " left after: " +
                                                QString::fromStdString(st.message())));
        }
        QVERIFY(failures > 0);
        auto t = openOk(path);
        QVERIFY(t);
        QCOMPARE(*t->append({"one", "a note"}, TextFormat::iso()), 1u);
        QCOMPARE(rowText(*t, 1), std::string("one|a note"));
    }

    // A write the system refuses carries its cause as it was: a full disk, the file-size limit
    // (told apart, as the remedies differ), an I/O error at the sync.
    void refusedWriteCarriesItsCause_data() {
        QTest::addColumn<int>("cause");
        QTest::newRow("a full disk") << ENOSPC;
        QTest::newRow("the file-size limit") << EFBIG;
        QTest::newRow("an I/O error") << EIO;
    }

    void refusedWriteCarriesItsCause() {
        QFETCH(int, cause);
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        tally::testsupport::FailingEnv disk;
        auto t = openOk(path, OpenMode::ReadWrite, disk);
        std::unique_ptr<tally::testsupport::FileSizeLimit> limit;
        if (cause == EFBIG) {
            limit = std::make_unique<tally::testsupport::FileSizeLimit>(160);
            QVERIFY(limit->ok());
        } else {
            disk.failNth(1, false,
                         cause == EIO ? tally::testsupport::FailingEnv::Calls::Syncs
                                      : tally::testsupport::FailingEnv::Calls::Changes);
        }
        const tally::Status st = t->append({"Dave", "4"}, TextFormat::iso()).status();
        limit.reset();
        QVERIFY(!st);
        QVERIFY(st.fault());
        QVERIFY(st.fault()->kind == tally::Fault::Kind::System);
        QVERIFY(st.fault()->access == tally::Fault::Access::Write);
        QCOMPARE(st.fault()->sysError, cause);
        QCOMPARE(st.fault()->file, str(path));
        QVERIFY2(st.message().find(std::strerror(cause)) != std::string::npos,
                 st.message().c_str());
    }

    // The records past the count that a batch finds are the whole ones with a deletion flag,
    // live or deleted, up to the first slot without one; check counts them alike.
    void uncountedRecordsAreThoseWithAFlag() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields,
                          {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}));
        QByteArray b = readAll(path);
        putU32(b, 4, 1);
        b[97 + 2 * 19] = '*';  // record 3, deleted
        b[97 + 3 * 19] = 'X';  // record 4: no flag; record 5 after it is no part of the run
        QVERIFY(writeAll(path, b));
        auto t = openOk(path);
        auto batch = t->beginAppend();
        QVERIFY(batch);
        QCOMPARE(*(*batch)->uncountedRecords(), 2u);
        QVERIFY((*batch)->abandon());
        QCOMPARE(checkTable(str(path))->uncounted, 2u);
    }

    // A batch dropped before it counts leaves both files as they were, however much of it
    // was already written; committed, its records count at once.
    void batchCountsAllAtOnceOrNotAtAll() {
        const QString path = freshPath("Batch");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 10}, {"NOTES", FieldType::Memo}},
                          {{"kept", "kept note"}}));
        const QString dbt = path.chopped(4) + ".dbt";
        const QByteArray before = readAll(path);
        const QByteArray dbtBefore = readAll(dbt);
        auto t = openOk(path);
        // Opened before the batch begins, this one plays another user who sees only what the
        // header counts.
        auto other = openOk(path, OpenMode::ReadOnly);
        {
            // The batch belongs to the inner scope. Leaving it without commit() destroys the
            // batch, and that is what takes the written records and memos back.
            auto b = t->beginAppend();
            QVERIFY(b);
            for (int i = 0; i < 55000; ++i)  // 1.1 MB of records, 5 MB of memos
                QVERIFY((*b)->add({"n" + std::to_string(i), i < 5000 ? std::string(700, 'x') : ""},
                                  TextFormat::iso()));
            // A refused row costs only itself: the count of rows below is unchanged, so the batch
            // goes on as if the row had not been offered.
            const auto refused = (*b)->add({"way too long a name", ""}, TextFormat::iso());
            QCOMPARE(refused.message(), std::string("NAME holds 10 characters; the entry has 19"));
            QCOMPARE((*b)->rows(), 55000u);
            // Written, not yet counted.
            QVERIFY(readAll(path).size() > before.size() + (1 << 20));
            // The limits lie below the full amounts, since the last piece may still wait in
            // memory. Records come to 55000 * 21 = 1,155,000 bytes against 1,048,576; memos to
            // 5000 * 1024 = 5,120,000 against 3,145,728.
            QVERIFY(readAll(dbt).size() > dbtBefore.size() + (3 << 20));
            QVERIFY(other->refresh());
            // The header still counts one record, so a megabyte of records behind it stays unseen.
            QCOMPARE(other->recordCount(), 1u);
        }
        QCOMPARE(readAll(path), before);
        QCOMPARE(readAll(dbt), dbtBefore);

        // The same table takes a new batch, which shows that the dropped one left no lock or wrong
        // count behind.
        auto b = t->beginAppend();
        QVERIFY(b);
        QVERIFY((*b)->add({"one", "a"}, TextFormat::iso()));
        QVERIFY((*b)->add({"two", ""}, TextFormat::iso()));
        // commit() gives the number of the first record of the batch; record 1 was there before.
        QCOMPARE(*(*b)->commit(), 2u);
        QVERIFY(other->refresh());
        QCOMPARE(other->recordCount(), 3u);
        QCOMPARE(rowText(*other, 2), std::string("one|a"));
        QCOMPARE(rowText(*other, 3), std::string("two|"));
    }

    // Records of 8 KB and more (a Clipper field 9,000 wide) are looked at one deletion flag at
    // a time: check counts them and finds the uncounted one after them, repair counts it, and
    // the deleted ones are listed.
    void longRecordsAreCheckedFlagByFlag() {
        const QString path = freshPath("Long");
        const QByteArray text(9000, 'x');
        QByteArray b = dbf({{"TEXT", 'C', 9000 & 0xFF, 9000 >> 8}}, {text, text, text, text});
        const int headerLength = 32 + 32 + 1;
        b[headerLength + 9001] = '*';  // record 2 deleted
        putU32(b, 4, 3);               // record 4 uncounted
        QVERIFY(writeAll(path, b));
        auto report = checkTable(str(path));
        QVERIFY(report);
        QCOMPARE(report->headerCount, 3u);
        QCOMPARE(report->live, 2u);
        QCOMPARE(report->deleted, 1u);
        QCOMPARE(report->dataRecords, 3u);
        QCOMPARE(report->uncounted, 1u);
        QVERIFY(report->tailFault);
        RepairOptions keep;
        keep.keepUncounted = true;
        auto done = repairTable(str(path), str(path) + ".bak", keep);
        QVERIFY2(done, done.status().message().c_str());
        QCOMPARE(done->count, 4u);
        auto t = openOk(path, OpenMode::ReadOnly);
        QVERIFY(t);
        QCOMPARE(t->recordCount(), 4u);
        std::vector<std::uint32_t> deleted;
        QVERIFY(t->deletedRecords(deleted));
        QCOMPARE(deleted, std::vector<std::uint32_t>{2});
        QVERIFY(checkTable(str(path))->sound());
    }

    // Repair under a disk that refuses the n-th write, truncate or sync: the table is put back
    // from the copy repair made first, byte for byte; when even that fails (the fault
    // persists), the message says where the copy is, and the copy is whole.
    void repairIsUndoneWhenAWriteFails_data() {
        // Chooses what happens to whole records past the header's count: true adds them to the
        // count, false cuts them off.
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("persistent");
        QTest::newRow("cutting uncounted records") << false << false;
        QTest::newRow("counting them") << true << false;
        QTest::newRow("cutting them, the undo failing too") << false << true;
        QTest::newRow("counting them, the undo failing too") << true << true;
    }

    void repairIsUndoneWhenAWriteFails() {
        QFETCH(bool, keep);
        QFETCH(bool, persistent);
        const QString path = freshPath("Repair");
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        QByteArray broken = readAll(path);
        putU32(broken, 4, 1);  // two records past the count, as a killed import leaves them
        broken += "1234567";   // and a torn one after the end marker
        QVERIFY(writeAll(path, broken));
        RepairOptions options;
        options.keepUncounted = keep;
        tally::testsupport::FailingEnv disk;
        int failures = 0;
        int n = 1;
        for (;; ++n) {
            QVERIFY2(n < 40, "the repair never got through");
            const std::string backup = str(path) + ".bak" + std::to_string(n);
            disk.failNth(n, persistent);
            auto done = repairTable(str(path), backup, options, disk);
            disk.failNth(0);
            if (done)
                break;
            ++failures;
            const QString why = QString::fromStdString(done.status().message());
            const bool copied = QFile::exists(QString::fromStdString(backup));
            if (copied)
                QCOMPARE(readAll(QString::fromStdString(backup)), broken);
            if (readAll(path) == broken) {
                QVERIFY2(!copied || persistent || why.endsWith("; the table is as it was"),
                         qPrintable(why));
            } else {
                QVERIFY2(persistent, qPrintable(why));
                QVERIFY2(why.endsWith("the file as it was is in " + QString::fromStdString(backup) +
                                      ", copy it back"),
                         qPrintable(why));
                QVERIFY(writeAll(path, broken));
            }
        }
        QVERIFY(failures > 0);  // which there are is tst_dbase_powerloss's to hold
        auto t = openOk(path);
        QVERIFY(t);
        QVERIFY(t->warnings().empty());
        QCOMPARE(t->recordCount(), keep ? 3u : 1u);
        QCOMPARE(readAll(path).size(), 97 + int(t->recordCount()) * 19 + 1);
        QCOMPARE(readAll(path + ".bak" + QString::number(n)), broken);
    }

    void readOnlyRefusesWrites() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto t = openOk(path, OpenMode::ReadOnly);
        QVERIFY(t);
        QCOMPARE(t->append({"x", "1"}, TextFormat{}).status().code(), Code::NotSupported);
        QCOMPARE(t->setDeleted(1, true).code(), Code::NotSupported);
    }

    // The locks sit where Clipper puts them, so another program's lock holds us off: each
    // write waits for its byte and is refused when another user keeps it, and a lock on the
    // byte next to it (another record's) does not hold it up.
    void locksFollowTheClipperConvention_data() {
        QTest::addColumn<Lock>("write");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("a change locks 1e9 + the record number")
            << Lock::Update << qint64(1000000002);
        QTest::newRow("a delete locks 1e9 + the record number")
            << Lock::Delete << qint64(1000000002);
        QTest::newRow("an append locks 1e9") << Lock::Append << qint64(1000000000);
        QTest::newRow("a batch locks 1e9") << Lock::Batch << qint64(1000000000);
        QTest::newRow("a memo's new blocks are placed under 1e9")
            << Lock::MemoUpdate << qint64(1000000000);
        QTest::newRow("a memo change locks its record too")
            << Lock::MemoUpdate << qint64(1000000002);
        QTest::newRow("a repair locks 1e9") << Lock::Repair << qint64(1000000000);
    }

    void locksFollowTheClipperConvention() {
        QFETCH(Lock, write);
        QFETCH(qint64, offset);
        const bool memo = write == Lock::MemoUpdate;
        const QString path = freshPath();
        if (memo)
            QVERIFY(makeTable(path,
                              {{"NAME", FieldType::Character, 10}, {"NOTES", FieldType::Memo}},
                              {{"Alice", "a"}, {"Bob", "b"}}));
        else
            QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto t = openOk(path);
        t->setLockTimeout(std::chrono::milliseconds(50));
        auto attempt = [&]() -> tally::Status {
            const TextFormat iso = TextFormat::iso();
            auto r = t->read(2);
            switch (write) {
                case Lock::Update:
                    return t->update(2, *r, {std::string("x")}, iso);
                case Lock::MemoUpdate:
                    return t->update(2, *r, {std::nullopt, std::string("a longer note")}, iso);
                case Lock::Delete:
                    return t->setDeleted(2, !r->deleted());
                case Lock::Append:
                    return t->append({"x", "1"}, iso).status();
                case Lock::Batch:
                    return t->beginAppend().status();
                case Lock::Repair: {
                    // Something to mend: a torn record after the end.
                    QFile f(path);
                    if (!f.open(QIODevice::Append) || f.write("torn") != 4)
                        return tally::Status::ioError("cannot tear " + str(path));
                    f.close();
                    RepairOptions options;
                    options.lockTimeout = std::chrono::milliseconds(50);
                    return repairTable(str(path), str(path) + ".bak" + std::to_string(++serial_),
                                       options)
                        .status();
                }
            }
            return tally::Status::OK();
        };
        // Another program's lock: an open file description of its own.
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR);
        QVERIFY(fd >= 0);
        auto hold = [fd](qint64 at, short type) {
            struct flock fl {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            fl.l_start = at;
            fl.l_len = 1;
            return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        };
        QVERIFY(hold(offset, F_WRLCK));
        const tally::Status st = attempt();
        QCOMPARE(st.code(), Code::IOError);
        QVERIFY2(st.message().find("is locked by another user") != std::string::npos,
                 st.message().c_str());
        QVERIFY(hold(offset, F_UNLCK));
        // The byte after it is another record's (or, after the append lock, record 1's).
        QVERIFY(hold(offset + 1, F_WRLCK));
        const tally::Status next = attempt();
        QVERIFY2(next, next.message().c_str());
        ::close(fd);
    }

    void memoRoundTrip() {
        const QString path = freshPath("Memo");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 8}, {"NOTES", FieldType::Memo}}));
        auto t = openOk(path);
        QVERIFY(t);
        // In 1252 this is 700 + 2 + 14 = 716 bytes, so it crosses from one block into the next,
        // and it carries a line break and a letter outside ASCII.
        const std::string longText = std::string(700, 'x') + "\r\nÄnderung: Ende";
        QCOMPARE(*t->append({"one", longText}, TextFormat{}), 1u);
        QCOMPARE(*t->append({"two", ""}, TextFormat{}), 2u);
        QCOMPARE(*t->append({"three", "short"}, TextFormat{}), 3u);
        QCOMPARE(rowText(*t, 1), "one|" + longText);
        QCOMPARE(rowText(*t, 2), std::string("two|"));
        QCOMPARE(rowText(*t, 3), std::string("three|short"));
        // The record holds only the block number, right-aligned in 10 places after the flag and
        // the 8 of NAME. Block 0 is the header of the memo file, so the first memo is in block 1.
        QCOMPARE(readAll(path).mid(97 + 9, 10), QByteArray("         1"));

        // A changed memo goes to new blocks; the next free block in the header moves last.
        const QString dbt = path.chopped(4) + ".dbt";
        const QByteArray dbtBefore = readAll(dbt);
        auto r = t->read(3);
        QVERIFY(t->update(3, *r, {std::nullopt, std::string("longer now")}, TextFormat{}));
        QCOMPARE(rowText(*t, 3), std::string("three|longer now"));
        const QByteArray dbtAfter = readAll(dbt);
        // Past the 512 bytes of the header the old blocks are untouched, so the previous text
        // stays whole until the record points to the new one.
        QCOMPARE(dbtAfter.left(dbtBefore.size()).mid(512), dbtBefore.mid(512));
        // Blocks in use are the header, two for the long text, one for "short" and one for the new
        // text: 5, which is the next free number. The low byte is enough to compare at this size.
        QCOMPARE(quint32(uchar(dbtAfter[0])), quint32(dbtAfter.size() / 512));
        QCOMPARE(rowText(*t, 1), "one|" + longText);

        // The string is in two pieces because b is a hex digit and would be taken into the escape.
        // U+001A marks the end of a memo, so a text holding it would come back cut short.
        auto refuse = t->encode(1,
                                "a\x1A"
                                "b",
                                TextFormat{});
        QVERIFY(!refuse);
        QCOMPARE(refuse.status().message(),
                 std::string("NOTES: a memo cannot hold the character U+001A"));
        // Another process sees the memo too.
        auto other = openOk(path, OpenMode::ReadOnly);
        QCOMPARE(rowText(*other, 1), "one|" + longText);
    }

    // Memos around a block's size, with the two end markers after each: one on the last byte
    // of a block, one past it, one filling a block whole. Each reads back as written, and so
    // does the memo after it.
    void memosAroundABlockSize() {
        const QString path = freshPath("Blocks");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 8}, {"NOTES", FieldType::Memo}}));
        auto t = openOk(path);
        const std::vector<std::size_t> lengths = {1, 509, 510, 511, 512, 1022, 1024, 3};
        for (std::size_t k = 0; k < lengths.size(); ++k)
            QVERIFY(t->append({std::to_string(k), std::string(lengths[k], char('a' + k))},
                              TextFormat::iso()));
        auto again = openOk(path, OpenMode::ReadOnly);
        for (std::size_t k = 0; k < lengths.size(); ++k)
            QCOMPARE(rowText(*again, std::uint32_t(k + 1)),
                     std::to_string(k) + "|" + std::string(lengths[k], char('a' + k)));
        const QByteArray dbt = readAll(path.chopped(4) + ".dbt");
        QCOMPARE(quint32(uchar(dbt[0]) | uchar(dbt[1]) << 8), quint32(dbt.size() / 512));
        QVERIFY(checkTable(str(path))->sound());
    }

    // A memo header whose next free block disagrees with the file's size (another program's
    // fault) is not trusted: new memos go right after what is there, never over it, nor past
    // a gap (one block ahead of the end is taken, as an unpadded last block leaves it).
    void memoHeaderThatDisagreesWithTheFileIsNotTrusted_data() {
        QTest::addColumn<quint32>("stated");
        QTest::addColumn<int>("block");  // where the next memo goes
        QTest::newRow("far past the end") << quint32(0xFFFFFFF0u) << 2;
        QTest::newRow("two blocks past the end") << quint32(4) << 2;
        QTest::newRow("behind the end, over the last memo") << quint32(1) << 2;
        QTest::newRow("at the end") << quint32(2) << 2;
        QTest::newRow("one block ahead") << quint32(3) << 3;
    }

    void memoHeaderThatDisagreesWithTheFileIsNotTrusted() {
        QFETCH(quint32, stated);
        QFETCH(int, block);
        const QString path = freshPath("Far");
        QVERIFY(makeTable(path, {{"NOTES", FieldType::Memo}}, {{"first"}}));
        const QString dbt = path.chopped(4) + ".dbt";
        QByteArray b = readAll(dbt);
        QCOMPARE(b.size(), 1024);
        putU32(b, 0, stated);
        QVERIFY(writeAll(dbt, b));
        auto t = openOk(path);
        QCOMPARE(*t->append({"second"}, TextFormat{}), 2u);
        QCOMPARE(QByteArray::fromStdString(t->read(2)->bytes.substr(1)),
                 QByteArray::number(block).rightJustified(10));
        QCOMPARE(readAll(dbt).size(), (block + 1) * 512);
        QCOMPARE(rowText(*t, 1), std::string("first"));
        QCOMPARE(rowText(*t, 2), std::string("second"));
    }

    void findTableFile_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("found");  // empty: not found
        QTest::newRow("the exact name") << QStringList{"Vendors.dbf"} << "Vendors"
                                        << "Vendors.dbf";
        // Both files can exist side by side only where the file system tells upper from lower
        // case, so this row needs such a folder.
        QTest::newRow("the exact name before one in other case")
            << QStringList{"VENDORS.DBF", "Vendors.dbf"} << "Vendors"
            << "Vendors.dbf";
        QTest::newRow("a name that differs only in case") << QStringList{"VENDORS.DBF"} << "Vendors"
                                                          << "VENDORS.DBF";
        QTest::newRow("lower-case table names are matched as written")
            << QStringList{"checking.dbf"} << "checking"
            << "checking.dbf";
        // The whole name has to agree; otherwise a table could be read in place of another whose
        // name merely begins alike.
        QTest::newRow("a longer name is not a match") << QStringList{"Vendors2.dbf"} << "Vendors"
                                                      << "";
    }

    void findTableFile() {
        QFETCH(QStringList, present);
        QFETCH(QString, table);
        QFETCH(QString, found);
        QTemporaryDir folder;
        for (const auto& name : present)
            QVERIFY(writeAll(folder.filePath(name), "x"));
        auto r = Table::findTableFile(str(folder.path()), str(table));
        if (found.isEmpty()) {
            QVERIFY(!r);
            QCOMPARE(r.status().code(), Code::NotFound);
            QCOMPARE(QString::fromStdString(r.status().message()),
                     "there is no table file " + table + ".dbf in " + folder.path());
            return;
        }
        QVERIFY2(r, r.status().message().c_str());
        QCOMPARE(QString::fromStdString(*r), folder.filePath(found));
    }

    void findTableFileInAMissingFolder() {
        // A missing folder gets its own message, so that a wrong data folder is not mistaken for
        // one lacking a single table.
        auto r = Table::findTableFile(str(dir_.filePath("nowhere")), "Vendors");
        QVERIFY(!r);
        QCOMPARE(QString::fromStdString(r.status().message()),
                 "the data folder " + dir_.filePath("nowhere") + " does not exist");
    }
};

QTEST_APPLESS_MAIN(TestTable)
#include "tst_table.moc"
