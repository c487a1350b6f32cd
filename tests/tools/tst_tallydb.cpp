// tallydb, run as users run it: exit codes, what it prints, and what it does to the files.
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/table.h"

using namespace tally::dbase;

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const std::vector<FieldSpec> kPeople = {
    {"NAME", FieldType::Character, 12}, {"PHONE", FieldType::Character, 24},
    {"AMT", FieldType::Numeric, 9, 2},  {"DAY", FieldType::Date},
    {"PAID", FieldType::Logical},       {"NOTES", FieldType::Memo}};

}  // namespace

class TestTallydb : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int serial_ = 0;

    Run run(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TALLYDB), args);
        if (!p.waitForStarted())
            return {};
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString people(const std::vector<std::vector<std::string>>& rows = {}) {
        const QString path = dir_.filePath(QString("people%1.dbf").arg(++serial_));
        if (!Table::create(path.toStdString(), kPeople))
            return {};
        if (!rows.empty()) {
            auto t = Table::open(path.toStdString());
            if (!t || !(*t)->appendMany(rows, TextFormat::iso()))
                return {};
        }
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void everyCommandHasHelp_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"init", "info", "export", "import", "check", "deleted", "undelete"})
            QTest::newRow(c) << c;
    }

    void everyCommandHasHelp() {
        QFETCH(QString, command);
        const Run r = run({command, "--help"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("Usage: tallydb " + command), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }

    void misuseFailsOnStderr_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: tallydb COMMAND";
        QTest::newRow("an unknown command")
            << QStringList{"frobnicate"} << 2 << "tallydb: unknown command 'frobnicate'";
        QTest::newRow("too many arguments")
            << QStringList{"info", "a", "b"} << 2 << "tallydb: info: wrong number of arguments";
        QTest::newRow("an option a command does not take")
            << QStringList{"check", "x.dbf", "--repiar"} << 2
            << "tallydb: check: unknown option '--repiar'";
        QTest::newRow("an option without its value")
            << QStringList{"export", "x.dbf", "--delimiter"} << 2
            << "tallydb: export: --delimiter needs a value";
        QTest::newRow("a separator that is no one character")
            << QStringList{"export", "x.dbf", "--delimiter", ";;"} << 2
            << "tallydb: --delimiter takes one ASCII character";
        QTest::newRow("a locale that is none")
            << QStringList{"import", "x.dbf", "y.csv", "--locale", "Deutsch!"} << 2
            << "tallydb: 'Deutsch!' is no locale name";
        QTest::newRow("keep-uncounted without repair")
            << QStringList{"check", "x.dbf", "--keep-uncounted"} << 2
            << "tallydb: --keep-uncounted goes with --repair";
        QTest::newRow("a missing file is named")
            << QStringList{"info", "/nonexistent/Vendors.dbf"} << 1
            << "tallydb: /nonexistent/Vendors.dbf does not exist";
        QTest::newRow("a record number that is none") << QStringList{"undelete", "x.dbf", "-3"} << 2
                                                      << "tallydb: '-3' is not a record number";
    }

    void misuseFailsOnStderr() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void initCreatesTheMissingTablesOnly() {
        const QString folder = dir_.filePath("a/b/Tally");
        QVERIFY(QDir().mkpath(folder));
        // One table there already, in another case, with a record in it.
        const QString mine = folder + "/VENDORS.DBF";
        QVERIFY(Table::create(mine.toStdString(), {{"NAME", FieldType::Character, 5}}));
        const QByteArray before = readAll(mine);

        Run r = run({"init", folder});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(mine + ": exists, left as it is"));
        QCOMPARE(r.out.count(": created"), 13);
        QCOMPARE(readAll(mine), before);
        QVERIFY(!QFile::exists(folder + "/Vendors.dbf"));
        for (const char* t : {"Invent", "Employee", "Customer", "contacts", "Prospect", "Appoint",
                              "Sales", "Income", "Zeft", "checking", "payroll", "Loan", "invest"})
            QVERIFY2(QFile::exists(folder + "/" + t + ".dbf"), t);

        // A second run touches nothing.
        const QByteArray zeft = readAll(folder + "/Zeft.dbf");
        r = run({"init", folder});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(": exists, left as it is"), 14);
        QCOMPARE(readAll(folder + "/Zeft.dbf"), zeft);
    }

    void initGivesTheSchema_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("line");
        QTest::newRow("entry limits are widths") << "Vendors"
                                                 << "  PHONE       C 24";
        QTest::newRow("money fields of checking are N 12.2") << "checking"
                                                             << "  WITHDRAWL   N 12.2";
        QTest::newRow("money fields of Loan are N 12.2") << "Loan"
                                                         << "  BEGINNIG_B  N 12.2";
        QTest::newRow("ACCT_# of Loan is C 20") << "Loan"
                                                << "  ACCT_#      C 20";
        QTest::newRow("ZIP of contacts is C 10") << "contacts"
                                                 << "  ZIP         C 10";
        QTest::newRow("grid-only NUMBER is C 20") << "payroll"
                                                  << "  NUMBER      C 20";
        QTest::newRow("NOTES of Zeft is C 77") << "Zeft"
                                               << "  NOTES       C 77";
    }

    void initGivesTheSchema() {
        QFETCH(QString, table);
        QFETCH(QString, line);
        const QString folder = dir_.filePath("schema");
        if (!QFile::exists(folder + "/Zeft.dbf"))
            QCOMPARE(run({"init", folder}).code, 0);
        const Run r = run({"info", folder + "/" + table + ".dbf"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.split('\n').contains(line), qPrintable(r.out));
        QVERIFY(r.out.contains("Code page:   1252 (language driver 0x03)"));
    }

    void initDefaultsToTheDataFolderInHome() {
        QTemporaryDir home;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        const Run r = run({"init"}, {}, env);
        QCOMPARE(r.code, 0);
        QVERIFY(QFile::exists(home.filePath("Tally/checking.dbf")));
    }

    void infoCountsLiveAndDeleted() {
        const QString path = people({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}});
        QVERIFY(!path.isEmpty());
        QVERIFY((*Table::open(path.toStdString()))->setDeleted(1, true));
        const Run r = run({"info", path});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Records:     2 (1 live, 1 deleted)"), qPrintable(r.out));
        QVERIFY(r.out.contains("Version:     0x83 (dBASE III with .dbt memo)"));
        QVERIFY(r.out.contains("  AMT         N 9.2"));
    }

    void exportWritesRfc4180() {
        const QString path =
            people({{"Ann, Jr.", "555 \"home\"", "12.5", "2024-03-07", "y", "two\nlines"},
                    {"Zoë", "", "", "", "", ""},
                    {"Gone", "", "1", "", "n", ""}});
        QVERIFY((*Table::open(path.toStdString()))->setDeleted(3, true));
        const Run r = run({"export", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QString("NAME,PHONE,AMT,DAY,PAID,NOTES\r\n"
                         "\"Ann, Jr.\",\"555 \"\"home\"\"\",12.50,2024-03-07,T,\"two\nlines\"\r\n"
                         "Zoë,,,,,\r\n"));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));  // no progress bar off a terminal
    }

    void importThenExportRoundTrips() {
        const QString path = people();
        const QByteArray csv =
            "\xEF\xBB\xBFNAME,AMT,NOTES,DAY\r\n"
            "\"Smith, J\",-0.5,\"a \"\"b\"\"\",1999-12-31\r\n"
            "Ünal,3,,\n";
        const QString csvPath = dir_.filePath("in.csv");
        QVERIFY(writeAll(csvPath, csv));
        Run r = run({"import", path, csvPath});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("2 records appended"));
        r = run({"export", path});
        QCOMPARE(r.out, QString("NAME,PHONE,AMT,DAY,PAID,NOTES\r\n"
                                "\"Smith, J\",,-0.50,1999-12-31,,\"a \"\"b\"\"\"\r\n"
                                "Ünal,,3.00,,,\r\n"));
        // Standard input works too.
        r = run({"import", path, "-"}, "NAME\nfrom stdin\n");
        QCOMPARE(r.code, 0);
        QCOMPARE((*Table::open(path.toStdString()))->recordCount(), 3u);
    }

    void importRefusesEverythingWhenOneRowIsBad_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("an entry too long names line and field")
            << QByteArray("NAME,PHONE\nok,1\nok,123456789012345678901234567\n")
            << "line 3: PHONE holds 24 characters; the entry has 27";
        QTest::newRow("a bad number")
            << QByteArray("NAME,AMT\nx,1\ny,abc\n") << "line 3: AMT: 'abc' is not a number";
        QTest::newRow("a date that does not exist")
            << QByteArray("DAY\n2023-02-29\n")
            << "line 2: DAY: '2023-02-29' is a date that does not exist";
        QTest::newRow("a row with too few fields")
            << QByteArray("NAME,AMT\nx\n") << "line 2: 1 fields where the header has 2";
        QTest::newRow("an unknown field") << QByteArray("NAME,FAX\nx,y\n") << "has no field 'FAX'";
        QTest::newRow("a quote left open")
            << QByteArray("NAME\n\"open\n") << "line 2: a quoted field is not closed";
    }

    void importRefusesEverythingWhenOneRowIsBad() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        const QString path = people({{"kept", "", "", "", "", ""}});
        const QByteArray before = readAll(path);
        const QString csvPath = dir_.filePath("bad.csv");
        QVERIFY(writeAll(csvPath, csv));
        const Run r = run({"import", path, csvPath});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(readAll(path), before);
    }

    // The disk fills up part way through a large import (the file size limit stands in for
    // it): the table is left byte for byte as it was, and the tool says nothing was appended.
    void importTheDiskCannotHoldAppendsNothing() {
        const QString path = people({{"kept", "", "", "", "", ""}});
        const QByteArray before = readAll(path);
        QByteArray csv = "NAME,PHONE\n";
        for (int i = 1; i <= 15000; ++i)
            csv += "name" + QByteArray::number(i) + ",555-" + QByteArray::number(i) + "\n";
        const QString csvPath = dir_.filePath("large.csv");
        QVERIFY(writeAll(csvPath, csv));
        // Room for about twelve thousand of the records, not for all of them.
        const rlim_t limit = static_cast<rlim_t>(before.size()) + 12000 * 65;
        QProcess p;
        p.setChildProcessModifier([limit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        });
        p.start(QStringLiteral(TALLYDB), {"import", path, csvPath});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("nothing was appended"), qPrintable(err));
        QCOMPARE(readAll(path), before);
        // With room again the same import goes through whole.
        const Run r = run({"import", path, csvPath});
        QCOMPARE(r.code, 0);
        QCOMPARE((*Table::open(path.toStdString()))->recordCount(), 15001u);
    }

    // Each fault that repair mends, on a sound two-record table (records of 65 bytes): what
    // check says, and what the repair leaves. Repair never adopts records past the count
    // unless asked, and never takes padding for records.
    void checkReportsAndRepairs_data() {
        QTest::addColumn<QByteArray>("tail");  // replaces the end marker
        QTest::addColumn<int>("count");        // written into the header
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("live");
        const QByteArray marker("\x1A");
        const QByteArray third = " C" + QByteArray(63, ' ');
        QTest::newRow("a count larger than the records")
            << marker << 5 << false << "the header counts 5 records; the file holds 2 whole records"
            << "" << 2;
        QTest::newRow("a record past the count is cut off")
            << third + marker << 2 << false
            << "the header counts 2 records; the file holds 3 whole records: 1 record past the "
               "count, as an import or append that did not finish leaves them"
            << "1 uncounted record cut off (--keep-uncounted counts it instead)" << 2;
        QTest::newRow("a record past the count is counted when asked")
            << third + marker << 2 << true
            << "the header counts 2 records; the file holds 3 whole records: 1 record past the "
               "count"
            << "1 uncounted record kept and counted" << 3;
        QTest::newRow("a missing end marker")
            << QByteArray() << 2 << false << "no end marker (0x1A) after the last record"
            << "" << 2;
        QTest::newRow("a torn record after the last")
            << "half a rec" + marker << 2 << false
            << "11 bytes after the last whole record (a torn record)"
            << "" << 2;
        QTest::newRow("NUL padding after the marker makes no records")
            << marker + QByteArray(130, '\0') << 2 << true
            << "130 bytes after the end marker (0x1A), where the file should end"
            << "" << 2;
        QTest::newRow("0x1A padding after the marker makes no records")
            << marker + QByteArray(140, '\x1A') << 2 << true
            << "140 bytes after the end marker (0x1A)"
            << "" << 2;
        QTest::newRow("a count that takes in padding after the marker")
            << marker + QByteArray(130, '\0') << 4 << false
            << "the header counts 4 records; the records end after record 2 (record 3 begins "
               "with the end marker 0x1A)"
            << "" << 2;
    }

    void checkReportsAndRepairs() {
        QFETCH(QByteArray, tail);
        QFETCH(int, count);
        QFETCH(bool, keep);
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(int, live);
        const QString path = people({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}});
        Run r = run({"check", path});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("sound (2 live, 0 deleted records)"));

        QByteArray b = readAll(path);
        QCOMPARE(b.size(), 225 + 2 * 65 + 1);
        b.chop(1);
        b += tail;
        b[4] = static_cast<char>(count);
        QVERIFY(writeAll(path, b));
        r = run({"check", path});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(path + ": " + fault), qPrintable(r.out));

        QStringList args{"check", path, "--repair"};
        if (keep)
            args << "--keep-uncounted";
        r = run(args);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QString("sound (%1 live, 0 deleted records)").arg(live)),
                 qPrintable(r.out + r.err));
        QVERIFY2(said.isEmpty() || r.out.contains(said), qPrintable(r.out));
        QCOMPARE(readAll(path + ".bak"), b);
        auto t = Table::open(path.toStdString());
        QVERIFY(t);
        QCOMPARE((*t)->headerRecordCount(), quint32(live));
        QCOMPARE(readAll(path).size(), 225 + live * 65 + 1);
        QVERIFY((*t)->warnings().empty());
        QVERIFY(QFile::remove(path + ".bak"));
    }

    void checkFindsBadRecordsItWillNotMend() {
        const QString path = people({{"A", "", "1", "", "", ""}});
        QByteArray b = readAll(path);
        const int rec = int((*Table::open(path.toStdString()))->headerLength());
        b.replace(rec + 1 + 12 + 24, 9, "  one.50 ");
        QVERIFY(writeAll(path, b));
        Run r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("record 1: AMT holds 'one.50', not a number"));
        QVERIFY(r.err.contains("none of these faults is safe to mend"));
        QCOMPARE(readAll(path), b);
    }

    void deletedAndUndelete() {
        const QString path = people({{"A", "", "", "", "", ""},
                                     {"B", "", "", "", "", "memo of B"},
                                     {"C", "", "", "", "", ""}});
        QVERIFY((*Table::open(path.toStdString()))->setDeleted(2, true));
        Run r = run({"deleted", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("RECNO,NAME,PHONE,AMT,DAY,PAID,NOTES\r\n2,B,,,,,memo of B\r\n"));
        r = run({"undelete", path, "3"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("record 3 of " + path + " is not deleted"));
        r = run({"undelete", path, "2"});
        QCOMPARE(r.code, 0);
        r = run({"deleted", path});
        QCOMPARE(r.out, QString("RECNO,NAME,PHONE,AMT,DAY,PAID,NOTES\r\n"));
        r = run({"undelete", path, "9"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("has no record 9"));
    }
};

QTEST_GUILESS_MAIN(TestTallydb)
#include "tst_tallydb.moc"
