// Opening, checking and changing table files: malformed headers, counts against the file
// size, appends, changes, deletions, memo files, locks and finding files by name.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/check.h"
#include "data/dbase/io.h"
#include "data/dbase/table.h"
#include "fixtures.h"

using namespace tally::dbase;
using namespace fixtures;
using Code = tally::Status::Code;

Q_DECLARE_METATYPE(tally::Status::Code)

namespace {

const std::vector<FieldSpec> kTwoFields = {{"NAME", FieldType::Character, 10},
                                           {"AMT", FieldType::Numeric, 8, 2}};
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
    }
    return b;
}

// What a fault-injection test does to its table.
enum class Write {
    Append,
    AppendMany,
    AppendLarge,
    AppendMemo,
    AppendMemos,
    Update,
    UpdateMemo,
    Delete,
    Undelete
};

}  // namespace

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Write)

class TestTable : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int serial_ = 0;

    QString freshPath(const QString& stem = "t") {
        return dir_.filePath(QString("%1%2.dbf").arg(stem).arg(++serial_));
    }

    std::unique_ptr<Table> openOk(const QString& path, OpenMode mode = OpenMode::ReadWrite) {
        auto t = Table::open(str(path), mode);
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
        QTest::newRow("a Visual FoxPro table is refused by name")
            << Edit::VisualFoxPro << false << Code::NotSupported
            << "a Visual FoxPro table (version 0x30), not dBASE III" << 0;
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

    void missingMemoFileIsNamed() {
        const QString path = freshPath("Notes");
        QVERIFY(makeTable(path, {{"NOTES", FieldType::Memo}}));
        const QString dbt = path.chopped(4) + ".dbt";
        QVERIFY(QFile::exists(dbt));
        QVERIFY(QFile::remove(dbt));
        auto t = Table::open(str(path));
        QVERIFY(!t);
        QCOMPARE(t.status().code(), Code::NotFound);
        QCOMPARE(QString::fromStdString(t.status().message()),
                 path + ": its memo file " + QFileInfo(dbt).fileName() + " is missing");
    }

    void createWritesWhatItWasGiven() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields));
        const QByteArray b = readAll(path);
        QCOMPARE(b.size(), 98);  // header + end marker
        QCOMPARE(quint8(b[0]), quint8(0x03));
        QCOMPARE(quint8(b[29]), quint8(0x03));
        QCOMPARE(quint8(b[97]), quint8(0x1A));
        auto t = openOk(path);
        QVERIFY(t);
        QCOMPARE(t->codePage(), 1252);
        QCOMPARE(describe(t->fields()[1]), std::string("N 8.2"));
        QCOMPARE(t->fields()[1].offset, 11u);
    }

    void createRefuses_data() {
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
            fields[0].name = "ELEVENCHARS";
        } else if (which == 2) {
            fields[1].name = "NAME";
        } else {
            fields[1] = {"AMT", FieldType::Numeric, 4, 3};
        }
        auto st = Table::create(str(path), fields);
        QVERIFY(!st);
        QVERIFY2(QString::fromStdString(st.message()).contains(message), st.message().c_str());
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

    void updateKeepsBytesOfFieldsNotChanged() {
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        QByteArray b = readAll(path);
        b.replace(97 + 11, 8, "  ******");  // another program's overflow marker
        QVERIFY(writeAll(path, b));
        auto t = openOk(path);
        auto r = t->read(1);
        QVERIFY(t->update(1, *r, {std::string("Alicia")}, TextFormat{}));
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
        b.chop(1);
        b += " Torn rec";  // a crashed append that never counted
        QVERIFY(writeAll(path, b));
        auto t = openOk(path);
        QCOMPARE(t->recordCount(), 3u);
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
        auto r = t->appendMany({{"A", "1"}, {"B", "2"}, {"C", "x"}}, TextFormat{});
        QVERIFY(!r);
        QCOMPARE(r.status().message(), std::string("row 3: AMT: 'x' is not a number"));
        QCOMPARE(readAll(path), before);
        auto ok = t->appendMany({{"A", "1"}, {"B", "2"}}, TextFormat{});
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
        auto t = openOk(path);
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
                t = openOk(path);
                QVERIFY(t);
            }
            io::failNthWrite(n, persistent);
            const tally::Status st = attempt();
            io::failNthWrite(0);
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
        // Every operation here writes and syncs at least once; a persisting fault that comes
        // after the first write leaves something the undo cannot take back.
        QVERIFY(failures >= 2);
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
        auto other = openOk(path, OpenMode::ReadOnly);
        {
            auto b = t->beginAppend();
            QVERIFY(b);
            for (int i = 0; i < 55000; ++i)  // 1.1 MB of records, 5 MB of memos
                QVERIFY((*b)->add({"n" + std::to_string(i), i < 5000 ? std::string(700, 'x') : ""},
                                  TextFormat::iso()));
            const auto refused = (*b)->add({"way too long a name", ""}, TextFormat::iso());
            QCOMPARE(refused.message(), std::string("NAME holds 10 characters; the entry has 19"));
            QCOMPARE((*b)->rows(), 55000u);
            // Written, not yet counted.
            QVERIFY(readAll(path).size() > before.size() + (1 << 20));
            QVERIFY(readAll(dbt).size() > dbtBefore.size() + (3 << 20));
            QVERIFY(other->refresh());
            QCOMPARE(other->recordCount(), 1u);
        }
        QCOMPARE(readAll(path), before);
        QCOMPARE(readAll(dbt), dbtBefore);

        auto b = t->beginAppend();
        QVERIFY(b);
        QVERIFY((*b)->add({"one", "a"}, TextFormat::iso()));
        QVERIFY((*b)->add({"two", ""}, TextFormat::iso()));
        QCOMPARE(*(*b)->commit(), 2u);
        QVERIFY(other->refresh());
        QCOMPARE(other->recordCount(), 3u);
        QCOMPARE(rowText(*other, 2), std::string("one|a"));
        QCOMPARE(rowText(*other, 3), std::string("two|"));
    }

    // Repair under a disk that refuses the n-th write, truncate or sync: the table is put back
    // from the copy repair made first, byte for byte; when even that fails (the fault
    // persists), the message says where the copy is, and the copy is whole.
    void repairIsUndoneWhenAWriteFails_data() {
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
        int failures = 0;
        int n = 1;
        for (;; ++n) {
            QVERIFY2(n < 40, "the repair never got through");
            const std::string backup = str(path) + ".bak" + std::to_string(n);
            io::failNthWrite(n, persistent);
            auto done = repairTable(str(path), backup, options);
            io::failNthWrite(0);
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
        QVERIFY(failures >= 5);  // the copy's write and sync, the marker, the cut, the count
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

    // The locks sit where Clipper puts them, so another program's lock holds us off.
    void locksFollowTheClipperConvention_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("append");
        QTest::newRow("a record lock is 1e9 + the record number") << qint64(1000000002) << false;
        QTest::newRow("the append lock is 1e9") << qint64(1000000000) << true;
    }

    void locksFollowTheClipperConvention() {
        QFETCH(qint64, offset);
        QFETCH(bool, append);
        const QString path = freshPath();
        QVERIFY(makeTable(path, kTwoFields, kThreeRows));
        auto t = openOk(path);
        t->setLockTimeout(std::chrono::milliseconds(50));
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR);
        QVERIFY(fd >= 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = offset;
        fl.l_len = 1;
        QCOMPARE(::fcntl(fd, F_OFD_SETLK, &fl), 0);

        auto r = t->read(2);
        const tally::Status st = append ? t->append({"x", "1"}, TextFormat{}).status()
                                        : t->update(2, *r, {std::string("x")}, TextFormat{});
        QCOMPARE(st.code(), Code::IOError);
        QVERIFY2(st.message().find("is locked by another user") != std::string::npos,
                 st.message().c_str());
        // Another record is free.
        auto r1 = t->read(1);
        QVERIFY(append ? t->update(1, *r1, {std::string("y")}, TextFormat{}).ok()
                       : t->append({"y", "1"}, TextFormat{}).ok());
        ::close(fd);  // lets go of the lock
        QVERIFY(append ? t->append({"x", "1"}, TextFormat{}).ok()
                       : t->update(2, *r, {std::string("x")}, TextFormat{}).ok());
    }

    void memoRoundTrip() {
        const QString path = freshPath("Memo");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 8}, {"NOTES", FieldType::Memo}}));
        auto t = openOk(path);
        QVERIFY(t);
        const std::string longText = std::string(700, 'x') + "\r\nÄnderung: Ende";
        QCOMPARE(*t->append({"one", longText}, TextFormat{}), 1u);
        QCOMPARE(*t->append({"two", ""}, TextFormat{}), 2u);
        QCOMPARE(*t->append({"three", "short"}, TextFormat{}), 3u);
        QCOMPARE(rowText(*t, 1), "one|" + longText);
        QCOMPARE(rowText(*t, 2), std::string("two|"));
        QCOMPARE(rowText(*t, 3), std::string("three|short"));
        QCOMPARE(readAll(path).mid(97 + 9, 10), QByteArray("         1"));

        // A changed memo goes to new blocks; the next free block in the header moves last.
        const QString dbt = path.chopped(4) + ".dbt";
        const QByteArray dbtBefore = readAll(dbt);
        auto r = t->read(3);
        QVERIFY(t->update(3, *r, {std::nullopt, std::string("longer now")}, TextFormat{}));
        QCOMPARE(rowText(*t, 3), std::string("three|longer now"));
        const QByteArray dbtAfter = readAll(dbt);
        QCOMPARE(dbtAfter.left(dbtBefore.size()).mid(512), dbtBefore.mid(512));
        QCOMPARE(quint32(uchar(dbtAfter[0])), quint32(dbtAfter.size() / 512));
        QCOMPARE(rowText(*t, 1), "one|" + longText);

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

    // A memo header whose next free block points far past the end (another program's fault)
    // must not make the memo file huge: new memos go right after what is there.
    void memoHeaderPointingPastTheEndIsNotTrusted() {
        const QString path = freshPath("Far");
        QVERIFY(makeTable(path, {{"NOTES", FieldType::Memo}}, {{"first"}}));
        const QString dbt = path.chopped(4) + ".dbt";
        QByteArray b = readAll(dbt);
        QCOMPARE(b.size(), 1024);
        putU32(b, 0, 0xFFFFFFF0u);
        QVERIFY(writeAll(dbt, b));
        auto t = openOk(path);
        QCOMPARE(*t->append({"second"}, TextFormat{}), 2u);
        QCOMPARE(readAll(dbt).size(), 1536);
        QCOMPARE(rowText(*t, 1), std::string("first"));
        QCOMPARE(rowText(*t, 2), std::string("second"));
    }

    void findTableFile_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("found");  // empty: not found
        QTest::newRow("the exact name") << QStringList{"Vendors.dbf"} << "Vendors"
                                        << "Vendors.dbf";
        QTest::newRow("the exact name before one in other case")
            << QStringList{"VENDORS.DBF", "Vendors.dbf"} << "Vendors"
            << "Vendors.dbf";
        QTest::newRow("a name that differs only in case") << QStringList{"VENDORS.DBF"} << "Vendors"
                                                          << "VENDORS.DBF";
        QTest::newRow("lower-case table names are matched as written")
            << QStringList{"checking.dbf"} << "checking"
            << "checking.dbf";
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
        auto r = Table::findTableFile(str(dir_.filePath("nowhere")), "Vendors");
        QVERIFY(!r);
        QCOMPARE(QString::fromStdString(r.status().message()),
                 "the data folder " + dir_.filePath("nowhere") + " does not exist");
    }
};

QTEST_APPLESS_MAIN(TestTable)
#include "tst_table.moc"
