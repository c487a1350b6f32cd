// Files written by shapelib (its library and its command-line tools) read here, and files
// written here read by shapelib with the same values.
#include <shapefil.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "fixtures.h"

using namespace tally::dbase;
using namespace fixtures;

// Passes table files between the engine and shapelib in both directions and compares the values
// each side reads. The engine counts records from 1 and shapelib from 0, so record 3 here is
// record 2 there; both count fields from 0 in these tests. The slots share one temporary
// directory, where each has its own file or folder. A file that shapelib's library writes is
// closed before the engine opens it, whereas shapelib opens the engine's files while the engine
// still has them open.
class TestInterop : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // The result is a temporary, so a constData() taken from it holds only until the end of the
    // call it is passed to.
    static QByteArray local(const QString& s) { return s.toLocal8Bit(); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void shapelibFileReadsHere() {
        const QString path = dir_.filePath("fromshp.dbf");
        DBFHandle h = DBFCreate(local(path).constData());
        QVERIFY(h);
        // DBFAddField returns the index of the new field, or -1 on failure, so these checks also
        // fix the column order used below.
        QCOMPARE(DBFAddField(h, "NAME", FTString, 20, 0), 0);
        QCOMPARE(DBFAddField(h, "QTY", FTInteger, 6, 0), 1);
        QCOMPARE(DBFAddField(h, "PRICE", FTDouble, 10, 2), 2);
        QCOMPARE(DBFAddField(h, "OK", FTLogical, 1, 0), 3);
        // The dBASE type letter is given directly, which makes this a true date field.
        QCOMPARE(DBFAddNativeFieldType(h, "DAY", 'D', 8, 0), 4);
        QVERIFY(DBFWriteStringAttribute(h, 0, 0, "Caf\xE9 Noir"));  // 1252 bytes
        QVERIFY(DBFWriteIntegerAttribute(h, 0, 1, 42));
        QVERIFY(DBFWriteDoubleAttribute(h, 0, 2, 3.5));
        QVERIFY(DBFWriteLogicalAttribute(h, 0, 3, 'T'));
        char day[] = "20240307";
        QVERIFY(DBFWriteAttributeDirectly(h, 0, 4, day));
        // Writing to the index just past the last record adds a record, so the records have to be
        // filled in order.
        QVERIFY(DBFWriteStringAttribute(h, 1, 0, "Gone"));
        for (int f = 1; f < 5; ++f)
            QVERIFY(DBFWriteNULLAttribute(h, 1, f));
        QVERIFY(DBFWriteStringAttribute(h, 2, 0, "Last"));
        for (int f = 1; f < 5; ++f)
            QVERIFY(DBFWriteNULLAttribute(h, 2, f));
        QVERIFY(DBFMarkRecordDeleted(h, 1, 1));
        // shapelib keeps the current record in memory and writes it out on closing, so the engine
        // must not open the file before this.
        DBFClose(h);

        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QVERIFY((*t)->warnings().empty());
        QCOMPARE((*t)->codePage(), 1252);
        QCOMPARE((*t)->recordCount(), 3u);
        // Index 1 was marked deleted, which is record 2 here.
        QCOMPARE(*liveRecords(**t), (std::vector<std::uint32_t>{1, 3}));
        // The byte E9 comes out as UTF-8, and 3.5 takes the two decimals of its field.
        QCOMPARE(rowText(**t, 1), std::string("Café Noir|42|3.50|T|2024-03-07"));
        // shapelib's NULLs (stars in numbers, zeros in dates, '?' in logicals) are blank.
        QCOMPARE(rowText(**t, 3), std::string("Last||||"));
        // And the file takes our changes.
        auto r = (*t)->read(3);
        // nullopt leaves NAME as it is; only QTY is changed.
        QVERIFY((*t)->update(3, *r, {std::nullopt, std::string("7")}, TextFormat::iso()));
        QCOMPARE(*(*t)->append({"New", "1", "2.25", "F", "2023-12-31"}, TextFormat::iso()), 4u);
        // The engine's table is still open here, so its changes must be in the file by now without
        // a close.
        h = DBFOpen(local(path).constData(), "rb");
        QVERIFY(h);
        QCOMPARE(DBFGetRecordCount(h), 4);
        QCOMPARE(DBFReadIntegerAttribute(h, 2, 1), 7);
        QCOMPARE(QString(DBFReadStringAttribute(h, 3, 4)), QString("20231231"));
        DBFClose(h);
    }

    void shapelibToolsFileReadsHere() {
        const QString path = dir_.filePath("tools.dbf");
        // Text fields take a name and a width, numeric ones the decimals as well. execute() waits
        // for the tool and gives a negative number if it cannot be started, so a missing tool
        // fails the test too.
        QCOMPARE(QProcess::execute("dbfcreate", {path, "-s", "NAME", "12", "-n", "AMT", "9", "2"}),
                 0);
        QCOMPARE(QProcess::execute("dbfadd", {path, "Ann", "12.5"}), 0);
        QCOMPARE(QProcess::execute("dbfadd", {path, "Ben", "-0.75"}), 0);
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE((*t)->recordCount(), 2u);
        QCOMPARE(rowText(**t, 1), std::string("Ann|12.50"));
        QCOMPARE(rowText(**t, 2), std::string("Ben|-0.75"));
    }

    void fileWrittenHereReadsInShapelib() {
        const QString path = dir_.filePath("ours.dbf");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 20},
                                 {"AMT", FieldType::Numeric, 12, 2},
                                 {"DAY", FieldType::Date},
                                 {"OK", FieldType::Logical}}));
        auto t = Table::open(str(path));
        QVERIFY(t);
        const TextFormat fmt = TextFormat::iso();
        QVERIFY((*t)->appendMany({{"Zoë", "1234.5", "2024-02-29", "y"},
                                  {"Deleted", "1", "", ""},
                                  {"Changed", "-7", "1999-12-31", "n"}},
                                 fmt));
        // Deleting only marks the record: shapelib still counts three below.
        QVERIFY((*t)->setDeleted(2, true));
        auto r = (*t)->read(3);
        // Fewer values than fields are given; the others keep theirs, as the -7 and the F read
        // back below show.
        QVERIFY((*t)->update(3, *r, {std::string("Changed again")}, fmt));

        DBFHandle h = DBFOpen(local(path).constData(), "rb");
        QVERIFY(h);
        // With no .cpg file beside the table, shapelib names the code page by the language driver
        // byte, here 3.
        QCOMPARE(QString(DBFGetCodePage(h)), QString("LDID/3"));
        QCOMPARE(DBFGetRecordCount(h), 3);
        QCOMPARE(DBFGetFieldCount(h), 4);
        // A field name takes at most 11 bytes, and the twelfth is for the closing zero.
        char name[12];
        int width = 0, decimals = 0;
        // shapelib calls a numeric field with decimals a double; without them it could be an
        // integer.
        QCOMPARE(DBFGetFieldInfo(h, 1, name, &width, &decimals), FTDouble);
        QCOMPARE(QString(name), QString("AMT"));
        QCOMPARE(width, 12);
        QCOMPARE(decimals, 2);
        // shapelib hands back the stored bytes unconverted, so ë is the single byte EB. Its buffer
        // is used again by later reads, hence the copy.
        QCOMPARE(QByteArray(DBFReadStringAttribute(h, 0, 0)), QByteArray("Zo\xEB"));
        QCOMPARE(DBFReadDoubleAttribute(h, 0, 1), 1234.5);
        QCOMPARE(QString(DBFReadStringAttribute(h, 0, 2)), QString("20240229"));
        QCOMPARE(DBFReadLogicalAttribute(h, 0, 3)[0], 'T');
        QVERIFY(!DBFIsRecordDeleted(h, 0));
        QVERIFY(DBFIsRecordDeleted(h, 1));
        QCOMPARE(QString(DBFReadStringAttribute(h, 2, 0)), QString("Changed again"));
        QCOMPARE(DBFReadDoubleAttribute(h, 2, 1), -7.0);
        QCOMPARE(DBFReadLogicalAttribute(h, 2, 3)[0], 'F');
        // The logical left empty in the deleted record counts as null for shapelib.
        QVERIFY(DBFIsAttributeNULL(h, 1, 3));
        DBFClose(h);

        // And shapelib's own dump tool reads it.
        QProcess dump;
        dump.start("dbfdump", {path});
        QVERIFY(dump.waitForFinished(120000));
        QCOMPARE(dump.exitCode(), 0);
        const QList<QByteArray> lines = dump.readAllStandardOutput().split('\n');
        // The header and three records, the deleted one among them, make at least four lines;
        // without this check the indexes below could run past the end.
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines[0].simplified().startsWith("NAME AMT DAY OK"));
        QVERIFY2(lines[3].simplified().startsWith("Changed again -7.00"), lines[3].constData());
    }

    void everyDataFolderTableReadsInShapelib() {
        // Made as `tallydb init` and the program's first run make them.
        const QString folder = dir_.filePath("datafolder");
        QVERIFY(initDataFolder(str(folder)).status());
        for (const auto& schema : dataFolderSchema()) {
            const QString path = folder + "/" + QString::fromStdString(schema.table) + ".dbf";
            auto t = Table::open(str(path));
            QVERIFY(t);
            // Each field that is not numeric gets its own name as its value, so a value that lands
            // in the wrong column is noticed.
            std::vector<std::string> values;
            for (const auto& f : schema.fields)
                values.push_back(f.type == FieldType::Numeric ? "12.34" : f.name);
            QVERIFY((*t)->append(values, TextFormat::iso()));
            DBFHandle h = DBFOpen(local(path).constData(), "rb");
            QVERIFY2(h, schema.table.c_str());
            QCOMPARE(DBFGetFieldCount(h), int(schema.fields.size()));
            for (int k = 0; k < DBFGetFieldCount(h); ++k) {
                char name[12];
                DBFGetFieldInfo(h, k, name, nullptr, nullptr);
                QCOMPARE(std::string(name), schema.fields[std::size_t(k)].name);
                // shapelib trims the padding blanks, so a number set to the right of its field
                // still compares equal to "12.34".
                QCOMPARE(std::string(DBFReadStringAttribute(h, 0, k)), values[std::size_t(k)]);
            }
            DBFClose(h);
        }
    }
};

QTEST_APPLESS_MAIN(TestInterop)
#include "tst_interop.moc"
