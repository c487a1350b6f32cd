// tallydb, run as users run it: exit codes, what it prints, and what it does to the files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/check.h"
#include "data/dbase/io.h"
#include "data/dbase/table.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/nolocks.h"
#include "support/program.h"
#include "support/tracedprogram.h"

using namespace tally::dbase;
using tally::testsupport::readAll;
using tally::testsupport::SystemCall;
using tally::testsupport::TracedProgram;
using tally::testsupport::writeAll;

namespace {

// What one run of tallydb left: its exit code and both streams. The code stays -1 until a run
// fills it in. The streams are held as text decoded from UTF-8, so a test that has to compare
// bytes of another encoding, such as cp1252, starts its own QProcess and reads the raw output.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Renders one record as its field values in ISO form, joined with '|', so that a test can compare
// a row as one string. An unreadable record or field does not stop it: the status message goes in
// between angle brackets, and a failed comparison then shows the cause.
std::string rowText(const Table& t, std::uint32_t recno) {
    auto r = t.read(recno);
    if (!r)
        return "<" + r.status().message() + ">";
    std::string out;
    for (std::size_t k = 0; k < t.fields().size(); ++k) {
        auto v = t.text(r->view(), static_cast<int>(k), TextFormat::iso());
        // The separator goes before a field unless it is the first, so a record with NAME "r1" and
        // PHONE "1" and nothing else gives "r1|1||||". Callers cut out the columns they want with
        // section('|', ...).
        out += (k ? "|" : "") + (v ? *v : "<" + v.status().message() + ">");
    }
    return out;
}

// The byte offsets in the tests below follow from this layout. The header is 32 + 6 x 32 + 1 = 225
// bytes, and a record is one flag byte + 12 + 24 + 9 + 8 + 1 + 10 = 65. Within a record NAME
// begins at 1, PHONE at 13, AMT at 37, DAY at 46, PAID at 54 and NOTES at 55. Whoever adds,
// resizes or reorders a field has to change those offsets too.
const std::vector<FieldSpec> kPeople = {
    {"NAME", FieldType::Character, 12}, {"PHONE", FieldType::Character, 24},
    {"AMT", FieldType::Numeric, 9, 2},  {"DAY", FieldType::Date},
    {"PAID", FieldType::Logical},       {"NOTES", FieldType::Memo}};

}  // namespace

// Runs the built tallydb as a child process and judges it by its exit code, its output and the
// bytes it leaves on disk. Tables are made through the engine, then often damaged by patching
// bytes of the file, before tallydb sees them. A slot with a _data partner runs once per row on
// the same object, so files in dir_ and function statics made for one row are still there for the
// next.
class TestTallydb : public QObject {
    Q_OBJECT

private:
    // The moments at which the killed import and repair tests hold tallydb.
    enum Moment {
        // The first five are for the import, in the order an append reaches them: the records, the
        // first new record's flag, then the count and its sync. The values travel through an int
        // test column, and CountSync falls to the default branch of the import's stop function, so
        // a further moment needs a case of its own there.
        FirstRecords,
        MoreRecords,
        Flag,
        Count,
        CountSync,
        // These five are for the repair, again in the order it reaches them: the copy is written,
        // linked in under the backup's name, and then the table gets its end marker, is cut and is
        // synced. CutSync is the default branch of the repair's stop function.
        Copying,
        CopyLinked,
        Marker,
        Cut,
        CutSync
    };
    // At 65 bytes a record this is 2.6 MB, which the import writes in three pieces. The moment
    // MoreRecords waits for a second write of records, so a number small enough to fit in one
    // piece would leave that row without its moment.
    static constexpr int kImportRows = 40000;

    // Shared by the tests of this class and removed with the object. Files stay from one test to
    // the next, so a test that needs a fresh file has to pick a name no other one uses.
    QTemporaryDir dir_;
    // Numbers the tables that people() makes, and the read-only one, so that two calls do not land
    // on the same file name. It goes up before the name is built: the first table is people1.dbf.
    int serial_ = 0;

    // Runs tallydb to its end, with `input` on its standard input, and returns what it printed.
    // The environment is that of the test unless a test passes its own, as those for HOME and for
    // a folder without locks do.
    Run run(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        const auto r = tally::testsupport::runProgram(QStringLiteral(TALLYDB), args, input, env);
        return {r.code, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
    }

    // Makes a new table with the kPeople fields, fills it with `rows` and returns its path, or an
    // empty string when a step fails. A row gives six values in field order, written in ISO form:
    // a date as 2024-03-07, a number with a point, an empty string for an empty field.
    QString people(const std::vector<std::vector<std::string>>& rows = {}) {
        const QString path = dir_.filePath(QString("people%1.dbf").arg(++serial_));
        if (!Table::create(path.toStdString(), kPeople))
            return {};
        if (!rows.empty()) {
            // The table is open only within this block, so it is closed again before the caller
            // patches the file's bytes or starts tallydb on it.
            auto t = Table::open(path.toStdString());
            if (!t || !(*t)->appendMany(rows, TextFormat::iso()))
                return {};
        }
        return path;
    }

    // A table of one 64-wide text field (records of 65 bytes, no memo file) at `path`.
    static bool names(const QString& path, int rows) {
        // The header is 32 + 32 + 1 = 65 bytes as well, so 3000 rows make a file of 65 + 3000 x 65
        // + 1 = 195,066 bytes. The tests that fill a disk or run into a file-size limit count on
        // this size.
        if (!Table::create(path.toStdString(), {{"NAME", FieldType::Character, 64}}))
            return false;
        auto t = Table::open(path.toStdString());
        // The rows go in with one append, and a failure to open or to append comes back as false
        // for the caller's QVERIFY.
        return t && (*t)->appendMany(std::vector<std::vector<std::string>>(
                                         static_cast<std::size_t>(rows), {"n"}),
                                     TextFormat::iso());
    }

private slots:
    // Qt Test calls this before the other slots and runs none of them when it fails, so the tests
    // below can use dir_ without checking it.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void everyCommandHasHelp_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"init", "info", "export", "import", "check", "deleted", "undelete"})
            QTest::newRow(c) << c;
    }

    // Help that was asked for is a result: it goes to standard output with exit code 0 and leaves
    // standard error empty. Usage printed because of a mistake goes the other way, as
    // misuseFailsOnStderr checks.
    void everyCommandHasHelp() {
        QFETCH(QString, command);
        const Run r = run({command, "--help"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("Usage: tallydb " + command), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }

    // Wrong usage exits 2, for the program and for each of its commands; a failure exits 1.
    void misuseFailsOnStderr_data() {
        // The rows that expect 2 name files such as x.dbf that nobody has made. The arguments
        // therefore have to be judged before a file is opened; otherwise the run would end with 1
        // and a message that the file does not exist, as the row for /nonexistent/Vendors.dbf
        // does.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: tallydb COMMAND";
        QTest::newRow("an unknown command")
            << QStringList{"frobnicate"} << 2 << "tallydb: unknown command 'frobnicate'";
        QTest::newRow("the help of an unknown command")
            << QStringList{"--help", "frobnicate"} << 2 << "tallydb: unknown command 'frobnicate'";
        QTest::newRow("the version with an argument")
            << QStringList{"--version", "x.dbf"} << 2 << "tallydb: --version takes no arguments";
        QTest::newRow("init of two folders")
            << QStringList{"init", "a", "b"} << 2 << "tallydb: init: wrong number of arguments";
        QTest::newRow("init with an option it does not take")
            << QStringList{"init", "--repair"} << 2 << "tallydb: init: unknown option '--repair'";
        QTest::newRow("info without a table")
            << QStringList{"info"} << 2 << "tallydb: info: wrong number of arguments";
        QTest::newRow("too many arguments")
            << QStringList{"info", "a", "b"} << 2 << "tallydb: info: wrong number of arguments";
        QTest::newRow("export of two tables") << QStringList{"export", "a.dbf", "b.dbf"} << 2
                                              << "tallydb: export: wrong number of arguments";
        QTest::newRow("import without its CSV")
            << QStringList{"import", "x.dbf"} << 2 << "tallydb: import: wrong number of arguments";
        QTest::newRow("import with an option of export only")
            << QStringList{"import", "x.dbf", "y.csv", "--bom"} << 2
            << "tallydb: import: unknown option '--bom'";
        QTest::newRow("check of two tables") << QStringList{"check", "a.dbf", "b.dbf"} << 2
                                             << "tallydb: check: wrong number of arguments";
        QTest::newRow("deleted with a record number")
            << QStringList{"deleted", "x.dbf", "7"} << 2
            << "tallydb: deleted: wrong number of arguments";
        QTest::newRow("undelete without a record number")
            << QStringList{"undelete", "x.dbf"} << 2
            << "tallydb: undelete: wrong number of arguments";
        QTest::newRow("undelete of two records") << QStringList{"undelete", "x.dbf", "7", "8"} << 2
                                                 << "tallydb: undelete: wrong number of arguments";
        QTest::newRow("an encoding iconv does not know, exporting")
            << QStringList{"export", "x.dbf", "--encoding", "klingon"} << 2
            << "tallydb: 'klingon' is no encoding this system's iconv knows";
        QTest::newRow("an encoding iconv does not know, importing")
            << QStringList{"import", "x.dbf", "y.csv", "--encoding", "klingon"} << 2
            << "tallydb: 'klingon' is no encoding this system's iconv knows";
        // UTF-16 writes even 'A' as two bytes, so separators, quotes and line ends could not go
        // out as the single bytes a CSV reader looks for. Import does take this encoding, because
        // there the text is only decoded; importReadsUtf16 covers that side.
        QTest::newRow("an export in an encoding that is not ASCII's")
            << QStringList{"deleted", "x.dbf", "--encoding", "UTF-16"} << 2
            << "tallydb: 'UTF-16' does not write ASCII characters as ASCII";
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
        // Neither part of xx_YY is known, and the message speaks of the language: it is judged
        // before the country. The next row has a known language, so there the country is what gets
        // named.
        QTest::newRow("a locale of a language this program does not know")
            << QStringList{"export", "x.dbf", "--locale", "xx_YY"} << 2
            << "tallydb: 'xx_YY' names a language this program does not know ('xx')";
        QTest::newRow("a locale of a country that is none")
            << QStringList{"import", "x.dbf", "y.csv", "--locale", "de_XX"} << 2
            << "tallydb: 'de_XX' names a country this program does not know ('XX')";
        QTest::newRow("backup without repair") << QStringList{"check", "x.dbf", "--backup", "/tmp"}
                                               << 2 << "tallydb: --backup goes with --repair";
        QTest::newRow("keep-uncounted without repair")
            << QStringList{"check", "x.dbf", "--keep-uncounted"} << 2
            << "tallydb: --keep-uncounted goes with --repair";
        QTest::newRow("a missing file is named")
            << QStringList{"info", "/nonexistent/Vendors.dbf"} << 1
            << "tallydb: /nonexistent/Vendors.dbf does not exist";
        // The argument begins with a dash, yet it has to be taken as a bad record number and not
        // as an unknown option.
        QTest::newRow("a record number that is none") << QStringList{"undelete", "x.dbf", "-3"} << 2
                                                      << "tallydb: '-3' is not a record number";
    }

    // Only the start of the message is compared, which leaves room for usage text or a hint after
    // it. Standard output has to stay empty, so that a script which pipes it on does not take an
    // error for data.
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
        // The name is in upper case and the table has a single field, so it is plainly not one
        // that init made. Init has to match names without regard to case: otherwise it would put
        // Vendors.dbf beside this one and report 14 tables created where 13 are expected.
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
        // Now 14 tables are found: the 13 that the first run made and VENDORS.DBF. One table's
        // bytes are compared before and after, since the message alone would not show a file
        // written again.
        r = run({"init", folder});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(": exists, left as it is"), 14);
        QCOMPARE(readAll(folder + "/Zeft.dbf"), zeft);
    }

    void initReportsEachTableAndEachFailure() {
        // A new folder: one line per table, in the order of the program's menus.
        const QString fresh = dir_.filePath("report/Tally");
        // Neither report nor report/Tally is there yet, so this also covers init making the
        // missing folders above the one it is given.
        Run r = run({"init", fresh});
        QCOMPARE(r.code, 0);
        QString expected;
        for (const char* t :
             {"Vendors", "Invent", "Employee", "Customer", "contacts", "Prospect", "Appoint",
              "Sales", "Income", "Zeft", "checking", "payroll", "Loan", "invest"})
            expected += fresh + "/" + t + ".dbf: created\n";
        QCOMPARE(r.out, expected);
        QVERIFY(r.err.isEmpty());

        // A folder that cannot be made: one message, no table tried.
        QVERIFY(writeAll(dir_.filePath("report/file"), "x"));
        // Two ways to go wrong with a plain file in the path. Here it stands where a parent folder
        // should be, so making the folder fails with the system's own "Not a directory"; in the
        // next run the file is the path itself, and init says that it is not a folder.
        r = run({"init", dir_.filePath("report/file/Tally")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err, "tallydb: " + dir_.filePath("report/file/Tally") +
                            ": cannot create the folder: Not a directory\n");
        r = run({"init", dir_.filePath("report/file")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "tallydb: " + dir_.filePath("report/file") + " is not a folder\n");

        // Tables that cannot be written (a full disk, here a file-size limit the run
        // inherits): each named on stderr, the others still made or left alone.
        const QString full = dir_.filePath("report/full");
        QVERIFY(QDir().mkpath(full));
        QVERIFY(Table::create((full + "/Vendors.dbf").toStdString(),
                              {{"NAME", FieldType::Character, 5}}));
        {
            // Vendors.dbf has 32 + 32 + 1 bytes of header and an end marker, 66 in all, and was
            // made before the limit. The tables init makes have more fields and do not fit in 100
            // bytes, so the 13 missing ones fail while they are written.
            tally::testsupport::FileSizeLimit limit(100);
            QVERIFY(limit.ok());
            r = run({"init", full});
        }
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, full + "/Vendors.dbf: exists, left as it is\n");
        // Init goes on after a failure: 13 lines on standard error, from Invent to invest in the
        // usual order, while the one table that was there is still reported on standard output.
        const QStringList failures = r.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(failures.size(), 13);
        QCOMPARE(failures.first(),
                 "tallydb: " + full + "/Invent.dbf: cannot write: File too large");
        QCOMPARE(failures.last(), "tallydb: " + full + "/invest.dbf: cannot write: File too large");
        // A table that could not be written whole must not stay behind as a stump, since a later
        // init would find the name taken and leave it as it is.
        QCOMPARE(QDir(full).entryList(QDir::Files), QStringList{"Vendors.dbf"});
    }

    void initGivesTheSchema_data() {
        // The lines are those that info prints for a field: two spaces, the name padded to 12
        // columns, the type and the width, with the decimals after a point for a number. They are
        // compared as whole lines, so a width of 2 would not pass for 24.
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
        // The rows share one folder, and the first of them to run fills it. The later ones find
        // Zeft.dbf there and go straight to info, which changes nothing.
        if (!QFile::exists(folder + "/Zeft.dbf"))
            QCOMPARE(run({"init", folder}).code, 0);
        const Run r = run({"info", folder + "/" + table + ".dbf"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.split('\n').contains(line), qPrintable(r.out));
        QVERIFY(r.out.contains("Code page:   1252 (language driver 0x03)"));
    }

    // A share that is not mounted (~/Tally a link whose target is missing, as when the share
    // it points into is not mounted) is not filled with tables of this computer's own: init
    // says so and what to do, and makes nothing; with --force it makes the folder and tables.
    void initLeavesAShareThatIsNotMountedAloneUnlessForced() {
        const QString root = dir_.filePath("unmounted");
        QVERIFY(QDir().mkpath(root));
        const QString target = root + "/srv/business/Tally";
        const QString folder = root + "/Tally";
        // QFile::link takes the target first and the link's name second. The target does not
        // exist, nor do the folders above it, so ~/Tally dangles as it would with the share
        // unmounted.
        QVERIFY(QFile::link(target, folder));
        Run r = run({"init", folder});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("tallydb: " + folder +
                                  ": the shared folder is not there (is the share mounted?)"),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(target), qPrintable(r.err));
        QVERIFY2(r.err.contains("Mount it first; --force creates the folder here all the same"),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(target));
        // QDir leaves out a link whose target is missing unless QDir::System is given. With it the
        // list shows the link, and shows that no srv folder was made beside it.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"Tally"});

        // Forced, init makes the target with its missing parents and writes the tables through the
        // link. The link itself has to survive, so that a share mounted later is found under the
        // same path.
        r = run({"init", folder, "--force"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(": created"), 14);
        QVERIFY(QFileInfo(target + "/Customer.dbf").isFile());
        QVERIFY(QFileInfo(folder).isSymLink());
    }

    // A folder whose file system passes no locks (here fcntl refuses them with ENOLCK, as a
    // server without a lock manager does): an import and a repair say so, name the user
    // guide's section, never "try again", and change nothing.
    void aFileSystemWithoutLocksIsTold_data() {
        // The table and the CSV are made in the test body, after the rows, so the rows hold
        // placeholders that the body replaces with the real paths.
        QTest::addColumn<QStringList>("args");  // <path>, <csv> replaced
        QTest::newRow("import") << QStringList{"import", "<path>", "<csv>"};
        QTest::newRow("check --repair") << QStringList{"check", "<path>", "--repair"};
    }
    void aFileSystemWithoutLocksIsTold() {
        QFETCH(QStringList, args);
        const QString path = people({{"A", "", "", "", "", ""}});
        QVERIFY(!path.isEmpty());
        const QString csv = dir_.filePath("nolocks.csv");
        QVERIFY(writeAll(csv, "NAME\nB\n"));
        for (QString& a : args)
            a.replace("<path>", path).replace("<csv>", csv);
        const QByteArray before = readAll(path);
        // Only the child gets the environment in which locks are refused. The table was made
        // before by this process with locks that work, and its bytes are compared afterwards.
        const Run r =
            run(args, {},
                tally::testsupport::noLocksEnvironment(QProcessEnvironment::systemEnvironment()));
        QCOMPARE(r.code, 1);
        // A lock that somebody else holds ends in "is locked by another user; try again". Here
        // waiting would not help, as no lock can be had on this file system, so that advice has to
        // be absent.
        QVERIFY2(r.err.contains("the folder's file system passes no locks"), qPrintable(r.err));
        QVERIFY2(r.err.contains("\"A folder on a file server\""), qPrintable(r.err));
        QVERIFY2(!r.err.contains("try again"), qPrintable(r.err));
        QCOMPARE(readAll(path), before);
    }

    void initDefaultsToTheDataFolderInHome() {
        // HOME points into a temporary folder, because init without a folder writes to Tally in
        // the home folder and would otherwise create tables among the real data of whoever runs
        // the tests.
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
        // The table opened here is a temporary that is destroyed at the end of the statement, so
        // the file is closed again before tallydb opens it. Several tests below change a table in
        // this way.
        QVERIFY((*Table::open(path.toStdString()))->setDeleted(1, true));
        const Run r = run({"info", path});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Records:     2 (1 live, 1 deleted)"), qPrintable(r.out));
        QVERIFY(r.out.contains("Version:     0x83 (dBASE III with .dbt memo)"));
        QVERIFY(r.out.contains("  AMT         N 9.2"));
    }

    // Tables other programs wrote in their own way (the fuzz corpus's): info lists what was
    // read leniently and where the code page is a guess, check says the same in notes and
    // finds the file sound, and neither touches it.
    void infoAndCheckSayWhatWasReadLeniently_data() {
        // A row names a table of the corpus, the content of a .cpg file to put beside it (empty
        // for none), lines that info must print among others, and the complete list of notes that
        // check prints, in order.
        QTest::addColumn<QString>("file");  // of the corpus
        QTest::addColumn<QByteArray>("cpg");
        QTest::addColumn<QStringList>("info");   // lines info prints
        QTest::addColumn<QStringList>("notes");  // what check's notes say, after "note: PATH: "
        const QString lenient = "Read leniently (the file is left as it is):";
        QTest::newRow("a 0x0A in place of the 0x0D")
            << "lf-terminator" << QByteArray()
            << QStringList{lenient, "  a 0x0A, not 0x0D, ends the field descriptors"}
            << QStringList{"read leniently: a 0x0A, not 0x0D, ends the field descriptors"};
        QTest::newRow("nothing after the descriptors")
            << "no-terminator" << QByteArray()
            << QStringList{lenient,
                           "  no 0x0D ends the field descriptors; the records start right after "
                           "the last one, where the header length puts them"}
            << QStringList{
                   "read leniently: no 0x0D ends the field descriptors; the records "
                   "start right after the last one, where the header length puts them"};
        QTest::newRow("a name given twice, one beyond A-Z")
            << "duplicate-names" << QByteArray()
            << QStringList{"  NAME_2      C 5", "  my-field    C 4", lenient,
                           "  field 2's name 'NAME' is the name of an earlier field; shown as "
                           "NAME_2",
                           "  field 3's name 'my-field' holds characters beyond A-Z, a-z, 0-9, _ "
                           "and #"}
            << QStringList{
                   "read leniently: field 2's name 'NAME' is the name of an earlier "
                   "field; shown as NAME_2",
                   "read leniently: field 3's name 'my-field' holds characters beyond "
                   "A-Z, a-z, 0-9, _ and #"};
        // The width byte of a field descriptor holds 255 at most. Clipper uses the decimals byte
        // for the rest, so 44 and 1 stand for 44 + 256 x 1 = 300, and info shows the field as C
        // 300 without decimals.
        QTest::newRow("a character field as Clipper writes it")
            << "clipper-wide" << QByteArray()
            << QStringList{"  LONGTEXT    C 300", lenient,
                           "  field LONGTEXT: a character field 300 wide (width byte 44 + 256 x "
                           "decimals byte 1, as Clipper writes wide fields)"}
            << QStringList{
                   "read leniently: field LONGTEXT: a character field 300 wide (width "
                   "byte 44 + 256 x decimals byte 1, as Clipper writes wide fields)"};
        // A guessed code page will do for reading but not for writing: text encoded for the wrong
        // page would stay wrong in the file. Info and check therefore both say that writes are
        // refused and how a .cpg file settles the question.
        QTest::newRow("an unknown language driver byte")
            << "unknown-driver" << QByteArray()
            << QStringList{"Code page:   1252 (language driver 0xF0, unknown: a guess)",
                           "Writes:      refused: its code page is not known (language driver "
                           "0xF0), so no text is written into it until a .cpg file beside it "
                           "names the code page (unknown-driver.cpg holding 1252, say)"}
            << QStringList{
                   "the text is read as 1252, a guess: the language driver byte 0xF0 "
                   "names no code page this program knows",
                   "writes are refused: its code page is not known (language driver "
                   "0xF0), so no text is written into it until a .cpg file beside it "
                   "names the code page (unknown-driver.cpg holding 1252, say)"};
        // The same table as in the next row, with a web server's error page saved as its .cpg. The
        // text is still read as 936 by the language driver byte, but with a .cpg that contradicts
        // or says nothing usable the page counts as a guess, and writes stop until the .cpg is
        // mended or removed.
        QTest::newRow("a .cpg that names no code page")
            << "gbk" << QByteArray("<html><head><title>Not Found</title></head>\n<body>")
            << QStringList{"Code page:   936 (language driver 0x4D; a guess: gbk.cpg names no "
                           "code page this program knows)",
                           "Writes:      refused: its code page is not known (gbk.cpg names none "
                           "this program knows), so no text is written into it until the .cpg "
                           "names the code page (1252, say) or is removed"}
            << QStringList{"the text is read as 936, a guess: gbk.cpg names no code page this "
                           "program knows",
                           "writes are refused: its code page is not known (gbk.cpg names none "
                           "this program knows), so no text is written into it until the .cpg "
                           "names the code page (1252, say) or is removed"};
        QTest::newRow("GBK by its language driver byte: nothing to say")
            << "gbk" << QByteArray() << QStringList{"Code page:   936 (language driver 0x4D)"}
            << QStringList{};
    }

    void infoAndCheckSayWhatWasReadLeniently() {
        QFETCH(QString, file);
        QFETCH(QByteArray, cpg);
        QFETCH(QStringList, info);
        QFETCH(QStringList, notes);
        QTemporaryDir folder;
        const QString path = folder.filePath(file + ".dbf");
        // The table is copied out of the corpus into a folder of its own, so the original cannot
        // be changed, and a .cpg with the same base name belongs to this row alone.
        QVERIFY(QFile::copy(QStringLiteral(DBASE_CORPUS "/") + file + ".dbf", path));
        if (!cpg.isEmpty())
            QVERIFY(writeAll(folder.filePath(file + ".cpg"), cpg));
        const QByteArray before = readAll(path);
        Run r = run({"info", path});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n');
        for (const QString& line : info)
            QVERIFY2(lines.contains(line), qPrintable(r.out));
        // A table without notes has to be quiet in info as well. Without this check a row with an
        // empty list would pass whatever else info printed.
        if (notes.isEmpty())
            QVERIFY2(!r.out.contains(QString("Read leniently")) && !r.out.contains("Writes:"),
                     qPrintable(r.out));
        r = run({"check", path});
        QCOMPARE(r.code, 0);
        QStringList said;
        // Only the lines with the "note: PATH: " prefix are gathered, and the prefix is cut off.
        // The list is then compared whole, so an extra note, a missing one or another order fails
        // the row.
        for (const QString& line : r.out.split('\n'))
            if (line.startsWith("note: " + path + ": "))
                said << line.mid(QString("note: " + path + ": ").size());
        QCOMPARE(said, notes);
        // Notes are not faults: check still exits with 0 and calls the file sound.
        QVERIFY2(r.out.contains(path + ": sound ("), qPrintable(r.out));
        QCOMPARE(readAll(path), before);
    }

    void exportWritesRfc4180() {
        // The first record needs the quoting rules: a comma, doubled quotes, and a line feed that
        // stays bare inside its quotes while rows end in CRLF. Its values also change form: 12.5
        // comes out as 12.50 and 'y' as T. The second has text outside ASCII and empty fields, and
        // the third is deleted below and must not appear.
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
        // The CSV starts with a byte-order mark, names four of the six fields in an order that is
        // not the table's, and mixes CRLF with LF. The columns are matched by name; PHONE and PAID
        // are not named and come out empty, and -0.5 comes back as -0.50.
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
        QTest::newRow("text after a closing quote names line and field")
            << QByteArray("NAME,PHONE\nok,1\n\"ab\"cd,2\n")
            << "line 3, field 1: text after the closing quote";
        // The length is given because a QByteArray made from a plain literal would stop at the
        // NUL. It is 11 bytes of header, 5 of the first row and 6 of the second, NUL included: 22.
        QTest::newRow("a NUL byte in a value") << QByteArray("NAME,PHONE\nok,1\nx,a\0b\n", 22)
                                               << "line 3, field 2: the value holds a NUL byte";
        QTest::newRow("lines that end in CR alone")
            << QByteArray("NAME\rA\rB\r") << "line 1: a line ends with CR alone";
        QTest::newRow("text that is not UTF-8 suggests the encoding option")
            << QByteArray("NAME\ncaf\xE9\n")
            << "line 2: NAME: the entry is not valid text (UTF-8); if the file is in another "
               "encoding, name it: --encoding cp1252";
        QTest::newRow("lines are counted through a value of several lines")
            << QByteArray("NAME,NOTES\nx,\"two\nlines\"\ny,\"ab\"cd\n")
            << "line 4, field 2: text after the closing quote";
        QTest::newRow("a field named twice")
            << QByteArray("NAME,PHONE,NAME\na,1,b\n") << "line 1: field NAME is named twice";
        // A thousand sevens and an x are 1001 characters. The message quotes the first 60 and adds
        // an ellipsis and the length, so a damaged file cannot flood the terminal.
        QTest::newRow("a long value is quoted by its first 60 characters and its length")
            << QByteArray("NAME,AMT\nx," + QByteArray(1000, '7') + "x\n")
            << "line 2: AMT: '" + QString(60, '7') + "\u2026' (1001 characters) is not a number";
        QTest::newRow("a long field name likewise")
            << QByteArray("NAME," + QByteArray(200, 'F') + "\nx,y\n")
            << "has no field '" + QString(60, 'F') + "\u2026' (200 characters)";
        // 2045 commas separate 2046 fields, the most that are still counted, so the usual message
        // with both numbers appears. The next row has one comma more, hence 2047 fields, and is
        // refused for passing the limit itself.
        QTest::newRow("a row with as many fields as a table can have is counted")
            << QByteArray("NAME\n" + QByteArray(2045, ',') + "\n")
            << "line 2: 2046 fields where the header has 1";
        QTest::newRow("a row with more fields than any table can have")
            << QByteArray("NAME\n" + QByteArray(2046, ',') + "\n")
            << "line 2: more than 2046 fields, more than a dBASE table can have";
        QTest::newRow("a header row with more fields than any table can have")
            << QByteArray(QByteArray(3000, ',') + "\nx\n")
            << "line 1: more than 2046 fields, more than a dBASE table can have";
        QTest::newRow("bytes that are not of the encoding named")
            << QByteArray("NAME\nok\n\x81\n")  // 0x81 is in no character of cp1252
            << "line 3: byte 0x81 is no character of cp1252";
    }

    void importRefusesEverythingWhenOneRowIsBad() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        // The table holds a record already, so the comparison of its bytes at the end covers the
        // count, the old record and the end marker.
        const QString path = people({{"kept", "", "", "", "", ""}});
        const QByteArray before = readAll(path);
        const QString csvPath = dir_.filePath("bad.csv");
        QVERIFY(writeAll(csvPath, csv));
        QStringList args{"import", path, csvPath};
        // The row's message decides the options. One that mentions cp1252 is run with that
        // encoding. The row about text that is not UTF-8 mentions both names, as its message
        // suggests cp1252, so the two arguments are added here and taken off again below. A
        // message with "UTF-8" but without "cp1252" would lose the table and the CSV from the
        // arguments instead.
        if (message.contains("cp1252"))
            args << "--encoding"
                 << "cp1252";
        if (message.contains("UTF-8"))
            args.removeLast(), args.removeLast();
        const Run r = run(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(readAll(path), before);
    }

    // What spreadsheets in other locales write and read: the rows go in and come out again
    // in the same form.
    void csvForOtherSpreadsheets_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("exported");  // with the same options
        QTest::newRow("semicolons and a decimal comma")
            << QStringList{"--delimiter", ";", "--decimal-comma"}
            << QByteArray("NAME;AMT;NOTES\nM\xC3\xBCller;1200,5;\"a; b\"\n")
            << QByteArray("NAME;PHONE;AMT;DAY;PAID;NOTES\r\nM\xC3\xBCller;;1200,50;;;\"a; b\"\r\n");
        QTest::newRow("a German spreadsheet's locale")
            << QStringList{"--locale", "de_DE"} << QByteArray("NAME;AMT\r\nA;-0,75\r\n")
            << QByteArray("NAME;PHONE;AMT;DAY;PAID;NOTES\r\nA;;-0,75;;;\r\n");
        QTest::newRow("an English spreadsheet's locale")
            << QStringList{"--locale=en_US.UTF-8"} << QByteArray("NAME,AMT\nA,3.5\n")
            << QByteArray("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,3.50,,,\r\n");
        // 0xFC and 0x80 are a u with two dots and the euro sign in cp1252, one byte each, and not
        // valid UTF-8 where they stand. They have to come back as the same bytes, which shows that
        // --encoding works in both directions.
        QTest::newRow("Windows ANSI text")
            << QStringList{"--encoding", "cp1252", "--locale", "de_DE"}
            << QByteArray("NAME;AMT\nM\xFCller \x80;1,5\n")
            << QByteArray("NAME;PHONE;AMT;DAY;PAID;NOTES\r\nM\xFCller \x80;;1,50;;;\r\n");
        QTest::newRow("tabs") << QStringList{"--delimiter", "tab"}
                              << QByteArray("NAME\tPHONE\nA\t1,2\n")
                              << QByteArray(
                                     "NAME\tPHONE\tAMT\tDAY\tPAID\tNOTES\r\nA\t1,2\t\t\t\t\r\n");
        QTest::newRow("a byte-order mark for spreadsheets that look for one")
            << QStringList{"--bom"} << QByteArray("\xEF\xBB\xBFNAME\nZo\xC3\xAB\n")
            << QByteArray("\xEF\xBB\xBFNAME,PHONE,AMT,DAY,PAID,NOTES\r\nZo\xC3\xAB,,,,,\r\n");
        // The last row is "B,2," without a line end. Its third field is empty but present, so it
        // has the three fields the header asks for and is not refused as too short.
        QTest::newRow("the last line without its line end, ending in an empty field")
            << QStringList{} << QByteArray("NAME,PHONE,AMT\nA,,1\nB,2,")
            << QByteArray("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,1.00,,,\r\nB,2,,,,\r\n");
        QTest::newRow("spaces after a closing quote, as some programs pad")
            << QStringList{} << QByteArray("NAME,PHONE\n\"A\"  ,\"1\"\t\n")
            << QByteArray("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,1,,,,\r\n");
        // Four lines follow the header but only three records come of them: A, an empty one from
        // the pair of quotes, and B. The blank line between them is passed over.
        QTest::newRow("a one-column row \"\" is an empty record; a blank line is none")
            << QStringList{} << QByteArray("NAME\nA\n\"\"\n\nB\n")
            << QByteArray("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,,,,\r\n,,,,,\r\nB,,,,,\r\n");
    }

    void csvForOtherSpreadsheets() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, exported);
        const QString path = people();
        const QString csvPath = dir_.filePath("locale.csv");
        QVERIFY(writeAll(csvPath, csv));
        // --bom is an option of export alone, and import would refuse it as unknown. It needs no
        // counterpart there: the row with the mark shows that import takes it off the first field
        // name by itself.
        QStringList importOptions = options;
        importOptions.removeAll("--bom");
        Run r = run(QStringList{"import", path, csvPath} + importOptions);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Started directly and not through run(), which decodes the output as UTF-8 and would
        // spoil the bytes of the cp1252 row before they are compared.
        QProcess p;
        p.start(QStringLiteral(TALLYDB), QStringList{"export", path} + options);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), exported);
    }

    // Excel's "Unicode Text" is UTF-16 with tabs: import reads any encoding iconv knows,
    // though export writes only those that keep ASCII as it is.
    void importReadsUtf16() {
        const QString path = people();
        const QString csvPath = dir_.filePath("unicode.txt");
        // A byte-order mark (2 bytes), ten characters of header and seven of data at two bytes
        // each: 2 + 20 + 14 = 36. The length is needed as the text is full of NULs. The digit 1 is
        // written \x31 because a plain 1 after \0 would be read as part of the octal escape.
        QVERIFY(writeAll(csvPath, QByteArray("\xFF\xFEN\0A\0M\0E\0\t\0A\0M\0T\0\r\0\n\0"
                                             "Z\0o\0\xEB\0\t\0\x31\0\r\0\n\0",
                                             36)));
        Run r = run({"import", path, csvPath, "--encoding", "UTF-16", "--delimiter", "tab"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = run({"export", path});
        QCOMPARE(r.out,
                 QString::fromUtf8("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nZo\u00EB,,1.00,,,\r\n"));
        // A file cut inside its last character is refused, not read short.
        const QByteArray before = readAll(path);
        QVERIFY(writeAll(csvPath, QByteArray("\xFF\xFEN\0A\0M\0E\0\n\0X\0Y", 15)));
        r = run({"import", path, csvPath, "--encoding", "UTF-16"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "tallydb: " + csvPath +
                            ": line 2: the file ends inside a character of UTF-16; nothing was "
                            "appended to " +
                            path + "\n");
        QCOMPARE(readAll(path), before);
    }

    // Output that cannot be written fails the export (exit 1, saying why), whether the first
    // write fails (a full disk) or one after many (a file-size limit, with the records
    // formatted by several threads).
    void exportThatCannotBeWrittenFails_data() {
        QTest::addColumn<QString>("output");
        // The limit is in bytes. /dev/full needs none, since each write to it fails for want of
        // space.
        QTest::addColumn<int>("limit");  // RLIMIT_FSIZE, 0: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("a full disk") << "/dev/full" << 0 << "No space left on device";
        QTest::newRow("a file-size limit after many records")
            << "limited.csv" << 100000 << "File too large";
    }

    void exportThatCannotBeWrittenFails() {
        QFETCH(QString, output);
        QFETCH(int, limit);
        QFETCH(QString, reason);
        // The large table is made once and used by both rows, as export and deleted only read it.
        // dir_ outlives the rows, so the path stays good.
        static QString path;
        if (path.isEmpty()) {
            path = dir_.filePath("manynames.dbf");
            // A row is exported as "n" and a CRLF, 3 bytes, so the whole is about 300 KB. The
            // limit of 100,000 bytes is passed well after the first write, while records are still
            // being formatted.
            QVERIFY(names(path, 100000));  // 13 runs of records: several threads
        }
        const QString file = output.startsWith('/') ? output : dir_.filePath(output);
        for (const char* command : {"export", "deleted"}) {
            if (QByteArray(command) == "deleted" && limit)
                continue;  // no deleted records: nothing past the header row
            QProcess p;
            p.setStandardOutputFile(file);
            // The modifier runs in the child between fork and exec, so the limit binds tallydb and
            // not this test. Both the soft and the hard limit are set, and tallydb cannot raise it
            // again without privileges.
            p.setChildProcessModifier([limit] {
                if (limit) {
                    const rlimit rl{rlim_t(limit), rlim_t(limit)};
                    ::setrlimit(RLIMIT_FSIZE, &rl);
                }
            });
            p.start(QStringLiteral(TALLYDB), {command, path});
            QVERIFY(p.waitForFinished(60000));
            // A write past the limit also raises SIGXFSZ, whose default action ends the process. A
            // normal exit with code 1 shows that tallydb met the failure as an error and could
            // report it.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 1);
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                     "tallydb: cannot write the output: " + reason + "\n");
        }
    }

    void exportRefusesWhatTheEncodingCannotWrite() {
        // ISO-8859-1 has no euro sign, so the second record cannot be written in it, though the
        // first could. The export fails and names the record, the field and the value, and does
        // not put a question mark in its place.
        const QString path = people({{"ok", "", "", "", "", ""}, {"5 \u20AC", "", "", "", "", ""}});
        const Run r = run({"export", path, "--encoding", "ISO-8859-1"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(),
                 "tallydb: record 2: NAME '5 \u20AC' holds a character that ISO-8859-1 cannot "
                 "write; export in UTF-8 (the default) instead");
    }

    // Another program's NUL bytes in text never reach the CSV; a memo without its end marker
    // is a fault for check, and its text still exports.
    void nulBytesAndMemosWithoutEndMarker() {
        const QString path = people({{"A", "", "", "", "", "one"}, {"B", "", "", "", "", ""}});
        const QString dbt = path.chopped(4) + ".dbt";
        QByteArray b = readAll(path);
        // Record 2 begins at 225 + 65 = 290 with its flag, so NAME starts at 291 with the B. Byte
        // 292 becomes the NUL and byte 293 an X.
        b[225 + 65 + 1 + 1] = '\0';  // record 2's NAME: "B\0"... becomes "B" + NUL + "X"
        b[225 + 65 + 1 + 2] = 'X';
        QVERIFY(writeAll(path, b));
        QByteArray m = readAll(dbt);
        // Block 1 of the memo file begins at 512, after the header block, and holds the text and
        // two 0x1A bytes. Five bytes are replaced by five, so the file keeps its length and only
        // the marker is lost.
        QCOMPARE(m.mid(512, 5), QByteArray("one\x1A\x1A"));
        m.replace(512, 5, QByteArray("o\0ne\0", 5));  // no end marker: runs to the end
        QVERIFY(writeAll(dbt, m));
        Run r = run({"export", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,,,,one\r\nBX,,,,,\r\n"));
        // Two NULs are reported, one per record, although two were put into the memo: the one
        // inside "one" counts, the one after it does not. Export drops them and still exits with
        // 0, as no text is lost.
        QVERIFY2(r.err.contains("warning: 2 NUL bytes left out of the text, in record 1 (NOTES), "
                                "2 (NAME)"),
                 qPrintable(r.err));
        r = run({"check", path});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("record 1: " + dbt +
                                ": NOTES: the memo in block 1 has no end "
                                "marker (0x1A); it runs to the end of the file"),
                 qPrintable(r.out));
    }

    void versionIsTheProjects() {
        const Run r = run({"--version"});
        QCOMPARE(r.code, 0);
        // The version is written out here, so it has to be changed together with the program's
        // own.
        QCOMPARE(r.out, QString("tallydb 3.12\n"));
    }

    // The disk fills up part way through a large import (a file-size limit stands in for
    // it, with SIGXFSZ at its default, which would kill a tool that does not ignore it): the
    // limit falls in the first piece of records written, in the last, in the memo file, or in
    // the records after the memos have all been written. Each time both files are left byte
    // for byte as they were and the tool says nothing was appended.
    void importTheDiskCannotHoldAppendsNothing_data() {
        // The limit is the size of the table before the import plus `room`. A table of one record
        // has 225 + 65 + 1 = 291 bytes, so a room of 500000 gives a limit of 500,291 bytes, and
        // -10 gives 281, less than the table has already.
        QTest::addColumn<int>("room");      // bytes past the table's size
        QTest::addColumn<int>("memoRows");  // rows with a memo, from the first
        QTest::addColumn<int>("memoLength");
        // The end marker stays where it is until the commit: nothing is written, nothing
        // needs putting back.
        QTest::newRow("a limit below the table's size") << -10 << 0 << 0;
        QTest::newRow("in the first piece of records") << 500000 << 0 << 0;
        QTest::newRow("in the last piece of records") << 1500000 << 0 << 0;
        // A memo of 600 bytes and its end marker takes two blocks of 512, so 30,000 of them need
        // some 30 MB, far past a limit of 1.5 MB. The memos fail before the records can be
        // written.
        QTest::newRow("in the memo file") << 1500000 << 30000 << 600;
        // 2500 memos of a block each (1.3 MB) fit; the records (1.95 MB) do not.
        QTest::newRow("in the records, the memos written") << 1400000 << 2500 << 1;
    }

    void importTheDiskCannotHoldAppendsNothing() {
        QFETCH(int, room);
        QFETCH(int, memoRows);
        QFETCH(int, memoLength);
        const QString path = people({{"kept", "", "", "", "", "a note"}});
        const QString dbt = path.chopped(4) + ".dbt";
        const QByteArray before = readAll(path);
        const QByteArray dbtBefore = readAll(dbt);
        QByteArray csv = "NAME,PHONE,NOTES\n";
        for (int i = 1; i <= 30000; ++i)  // 1.95 MB of records
            csv += "name" + QByteArray::number(i) + ",555-" + QByteArray::number(i) + "," +
                   QByteArray(i <= memoRows ? memoLength : 0, 'm') + "\n";
        const QString csvPath = dir_.filePath("large.csv");
        QVERIFY(writeAll(csvPath, csv));
        // The limit holds for the size of each file by itself, not for the sum. That is why 1.3 MB
        // of memos can fit under it while the 1.95 MB of records in the other file do not.
        const rlim_t limit = static_cast<rlim_t>(before.size() + room);
        QProcess p;
        // Ignored signals are inherited through exec. Setting SIGXFSZ back to its default makes
        // sure that tallydb has to deal with it itself and is not spared by the way the tests were
        // started.
        p.setChildProcessModifier([limit] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        });
        p.start(QStringLiteral(TALLYDB), {"import", path, csvPath});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("File too large") && err.contains("nothing was appended") &&
                     !err.contains("failed too"),
                 qPrintable(err));
        QCOMPARE(readAll(path), before);
        QCOMPARE(readAll(dbt), dbtBefore);
        // With room again the same import goes through whole.
        const Run r = run({"import", path, csvPath});
        // This run has no limit, as the one above was set in the child alone. 30,000 new records
        // and the one that was there make 30,001, and a leftover of the failed import would show
        // here as a refusal.
        QCOMPARE(r.code, 0);
        QCOMPARE((*Table::open(path.toStdString()))->recordCount(), 30001u);
    }

    // A repair that cannot write its copy (a file-size limit below the table's size, SIGXFSZ
    // at its default) changes nothing and leaves no copy nor a piece of one.
    void repairTheDiskCannotHoldChangesNothing() {
        std::vector<std::vector<std::string>> rows(3000, {"n", "", "", "", "", ""});
        const QString path = people(rows);
        QByteArray broken = readAll(path);
        // Bytes 4 to 7 of the header hold the record count, lowest byte first. 3000 is B8 0B 00
        // 00, so setting the first two bytes to 100 and 0 is enough to make it 100.
        broken[4] = 100;  // 100 counted, 2900 past the count
        broken[5] = 0;
        QVERIFY(writeAll(path, broken));
        QProcess p;
        p.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_DFL);
            // The table has 225 + 3000 x 65 + 1 = 195,226 bytes, so a copy of it runs into this
            // limit about half way.
            const rlimit rl{100000, 100000};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        });
        p.start(QStringLiteral(TALLYDB), {"check", path, "--repair"});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // The sizes in the message count 1024 bytes to the KB and are rounded up: 195,226 bytes
        // are 190.7, shown as 191, and the limit of 100,000 bytes is 97.7, shown as 98.
        QVERIFY2(err.contains(path + ".bak: cannot write: File too large"), qPrintable(err));
        // A file-size limit, not a full disk: raising the limit is what helps.
        QVERIFY2(err.contains("; nothing was changed. The copy needs 191 KB, more than this "
                              "session's file-size limit (ulimit -f) of 98 KB: raise it (ulimit "
                              "-f unlimited) and repair again"),
                 qPrintable(err));
        QCOMPARE(readAll(path), broken);
        // The pattern takes in whatever name begins with this table's stem and a dot, so a .bak or
        // a .bak.tmp- piece would show up. The dot keeps people12.dbf out of the list for people1.
        const QString stem = QFileInfo(path).completeBaseName();
        QCOMPARE(QDir(dir_.path()).entryList({stem + ".*"}, QDir::Files),
                 QStringList({stem + ".dbf", stem + ".dbt"}));
    }

    // An import killed anywhere appends all of its rows or none, for every reader: this
    // program and GDAL, which read as many records as the header counts, and dbfread, which
    // reads up to the end marker, find the same records after the kill. What a killed one
    // wrote lies past the end marker, no obstacle to the next import, which writes over it.
    // Each import is held just before the system call a row names and killed there, so every
    // moment is one it reached.
    void killedImportAppendsAllOrNothing_data() {
        // No row sets both `wrote` and `uncounted`, and the row that sets `appended` sets neither.
        // The test body counts on that: it reuses one result variable and returns early when the
        // rows were appended.
        QTest::addColumn<int>("moment");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<bool>("wrote");      // records lie past the end marker
        QTest::addColumn<bool>("uncounted");  // records lie past the count, shown to dbfread
        QTest::newRow("before the first record is written")
            << int(FirstRecords) << false << false << false;
        QTest::newRow("with a megabyte of records written")
            << int(MoreRecords) << false << true << false;
        // The old end marker stands at byte 290, exactly where the first new record's flag
        // belongs. The records are written behind it first, and putting the flag over the marker
        // is a write of one byte, so a reader that stops at the marker sees none of the rows or
        // the whole lot.
        QTest::newRow("with every record written, before the first one's flag")
            << int(Flag) << false << true << false;
        QTest::newRow("with the first flag synced, before the count")
            << int(Count) << false << false << true;
        // The count is in the file as soon as the write returns. Killing the process does not take
        // it back, since the kernel still holds the written pages; the sync matters only for a
        // failure of the machine. The rows therefore count as appended.
        QTest::newRow("with the count written, before its sync")
            << int(CountSync) << true << false << false;
    }

    void killedImportAppendsAllOrNothing() {
        QFETCH(int, moment);
        QFETCH(bool, appended);
        QFETCH(bool, wrote);
        QFETCH(bool, uncounted);
        const QString path = people({{"first", "", "", "", "", ""}});
        QByteArray csv = "NAME,PHONE\n";
        for (int i = 1; i <= kImportRows; ++i)  // 2.6 MB of records: three writes of them
            csv += "r" + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
        const QString csvPath = dir_.filePath("kill.csv");
        QVERIFY(writeAll(csvPath, csv));
        // The records each reader finds.
        const auto counts = [&] {
            // Three numbers in a fixed order: the engine's, GDAL's and dbfread's. A reader that
            // fails gives -1, which no row expects, so a table that one of them cannot open does
            // not pass by accident.
            QList<int> n;
            auto t = Table::open(path.toStdString());
            n << (t ? int((*t)->recordCount()) : -1);
            const QString gdal = QString::fromUtf8(
                tally::testsupport::runProgram("ogrinfo", {"-so", "-al", path}).out);
            // The number begins 15 characters on, the length of "Feature Count: ", and runs to the
            // end of its line.
            const auto at = gdal.indexOf("Feature Count: ");
            n << (at < 0 ? -1 : gdal.mid(at + 15).section('\n', 0, 0).toInt());
            const auto dbfread = tally::testsupport::runProgram(
                "/usr/bin/python3",
                {"-c",
                 "import dbfread, sys; t = dbfread.DBF(sys.argv[1], "
                 "ignore_missing_memofile=True); print(len(t.records) + len(t.deleted))",
                 path});
            n << (dbfread.code == 0 ? dbfread.out.trimmed().toInt() : -1);
            return n;
        };
        const QByteArray before = readAll(path);
        // The stop function compares file names, and the temporary folder may be reached through a
        // link. The canonical path has such links resolved.
        const QString table = QFileInfo(path).canonicalFilePath();
        int recordWrites = 0;
        bool countWritten = false;
        // Asked about the system calls of the traced import, and holds the program at the first
        // one it answers true for. Writes and syncs on other files are passed over. It keeps count
        // between calls in recordWrites and countWritten, so it serves for one run only.
        const auto stop = [&](const SystemCall& c) {
            if (!(c.is(SYS_pwrite64) || c.isSync()) || c.fileOf(0) != table)
                return false;
            // The third argument of pwrite64 is the number of bytes and the fourth the offset in
            // the file. An offset below 225 is in the header, where the count stands; the records
            // begin at 225.
            const bool header = c.is(SYS_pwrite64) && c.args[3] < 225;  // into the header
            // The first new record's flag alone, where record 2 begins.
            const bool flag = c.is(SYS_pwrite64) && c.args[2] == 1 && c.args[3] == 225 + 65;
            switch (moment) {
                case FirstRecords:
                    return !header && ++recordWrites == 1;
                case MoreRecords:
                    return !header && ++recordWrites == 2;
                case Flag:
                    return flag;
                case Count:
                    return header;
                default:
                    // A sync also follows the flag, before the count is written. Remembering the
                    // header write lets that sync go by and stops at the first one after it.
                    countWritten = countWritten || header;
                    return countWritten && c.isSync();
            }
        };
        {
            TracedProgram p;
            QVERIFY2(p.start(TALLYDB, {"import", path, csvPath}), qPrintable(p.error()));
            QVERIFY2(p.runUntil(stop), qPrintable(p.error()));
            p.kill();
        }
        // The one record from before, and the 40,000 of the import if the count had been written
        // when the program was killed.
        const int expected = appended ? 1 + kImportRows : 1;
        // Those that count agree; dbfread too, but in the one moment between showing the
        // rows and counting them.
        QCOMPARE(counts(),
                 QList<int>({expected, expected, uncounted ? 1 + kImportRows : expected}));
        auto t = Table::open(path.toStdString());
        QVERIFY2(t, t.status().message().c_str());
        const std::uint32_t count = (*t)->headerRecordCount();
        QCOMPARE(count, std::uint32_t(expected));
        // The first 32 bytes are left out because the count in them may differ, and so is the end
        // marker, which an append overwrites. What is compared, bytes 32 to 289, is the field
        // descriptors and the first record.
        QCOMPARE(readAll(path).left(before.size() - 1).mid(32), before.chopped(1).mid(32));
        if (appended) {
            // Record 40,001 has to be the last row of the CSV, "r40000|40000". This shows that the
            // records are there in full and in order, not merely counted.
            QCOMPARE(QString::fromStdString(rowText(**t, count)).section('|', 0, 1),
                     QString("r%1|%1").arg(kImportRows));
            return;
        }
        // Lets go of the table, so that the checks and the runs of tallydb that follow find it
        // closed.
        t->reset();
        auto report = checkTable(path.toStdString());
        QVERIFY(report);
        QCOMPARE(int(report->uncounted), uncounted ? kImportRows : 0);
        Run r = run({"check", path});
        // Check finds something to say when bytes lie past the end marker or past the count. In
        // the row where the import was killed before its first write the file is as it was, and
        // check exits with 0.
        QCOMPARE(r.code, wrote || uncounted ? 1 : 0);
        if (uncounted) {
            // Records past the count: the next import is refused until repair cuts them off.
            r = run({"import", path, csvPath});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("Check the table first: tallydb check " + path + " --repair"),
                     qPrintable(r.err));
            r = run({"check", path, "--repair"});
            QCOMPARE(r.code, 0);
            // The backup is removed because it is a file of this round only; what counts is that
            // the three readers agree on one record again after the repair.
            QVERIFY(QFile::remove(path + ".bak"));
            QCOMPARE(counts(), QList<int>({1, 1, 1}));
        }
        // The output looked at here is still that of check, as the block above, which runs other
        // commands, is not entered in a row that sets `wrote`.
        if (wrote) {
            QVERIFY2(r.out.contains("after the end marker (0x1A), where the file should end (an "
                                    "append that was stopped before it counted its records "
                                    "leaves them; repair cuts them off)"),
                     qPrintable(r.out));
        }
        // The table takes the import again, whole, and every reader reads it so.
        QCOMPARE(run({"import", path, csvPath}).code, 0);
        // The second import wrote over what the first had left, so there are 40,001 records and
        // not twice the rows. Check then finds no bytes beyond the end marker.
        QCOMPARE(counts(), QList<int>({1 + kImportRows, 1 + kImportRows, 1 + kImportRows}));
        QVERIFY2(run({"check", path}).code == 0, "the import left bytes to check");
    }

    // A repair killed anywhere leaves the counted records as they were, never counts what it
    // was cutting off, and leaves either no copy or a whole one; a repair run again mends the
    // table. Each repair is held just before the system call a row names and killed there.
    void killedRepairLosesNothing_data() {
        QTest::addColumn<int>("moment");
        QTest::newRow("while it copies the table") << int(Copying);
        QTest::newRow("with the copy whole, before it is linked in") << int(CopyLinked);
        QTest::newRow("with the copy in place, before the table is changed") << int(Marker);
        QTest::newRow("with the end marker written, before the cut") << int(Cut);
        QTest::newRow("with the table cut, before its sync") << int(CutSync);
    }

    void killedRepairLosesNothing() {
        QFETCH(int, moment);
        const QString path = people();
        {
            auto t = Table::open(path.toStdString());
            std::vector<std::vector<std::string>> rows;
            for (int i = 1; i <= 50000; ++i)
                rows.push_back({"n" + std::to_string(i), "", "", "", "", ""});
            QVERIFY((*t)->appendMany(rows, TextFormat::iso()));
        }
        // 50,000 is 50 C3 00 00 in the header, and the four bytes are set to make it 100. The
        // other records stay in the file, whole but past the count.
        QByteArray broken = readAll(path);
        broken[4] = 100;  // 100 counted, 49,900 past the count (3.2 MB, copied in four writes)
        broken[5] = 0;
        broken[6] = 0;
        broken[7] = 0;
        QVERIFY(writeAll(path, broken));
        // The header and the 100 counted records, 225 + 6500 = 6725 bytes. Whatever moment the
        // repair is killed at, the file has to begin with exactly these.
        const QByteArray counted = broken.left(225 + 100 * 65);
        const QString table = QFileInfo(path).canonicalFilePath();
        const QString backup = path + ".bak";
        QDir folder = QFileInfo(path).dir();
        // A copy in the making has the backup's name with ".tmp-" and an ending that changes from
        // run to run, so it is found by pattern.
        const QString copyPattern = QFileInfo(backup).fileName() + ".tmp-*";
        const auto copies = [&] { return folder.entryList({copyPattern}, QDir::Files); };
        int copyWrites = 0;
        // Holds the repair at the moment of the row. While copying it stops at the second write,
        // so that one megabyte of the copy is there and the rest is not; the counter moves only
        // for calls that write to the copy.
        const auto stop = [&](const SystemCall& c) {
            switch (moment) {
                case Copying:
                    // The copy goes by copy_file_range (its output the third argument), a
                    // megabyte at a time, or by pwrite where the kernel cannot copy.
                    return ((c.is(SYS_pwrite64) && c.fileOf(0).startsWith(table + ".bak")) ||
                            (c.is(SYS_copy_file_range) &&
                             c.fileOf(2).startsWith(table + ".bak"))) &&
                           ++copyWrites == 2;
                // The finished copy gets its real name by a link, in one step. A file called .bak
                // is therefore a whole copy, whenever the program is stopped.
                case CopyLinked:
                    return c.is(SYS_link) || c.is(SYS_linkat);
                // The first write to the table itself puts the end marker behind the last counted
                // record. Being held before it means that the table is still untouched.
                case Marker:
                    return c.is(SYS_pwrite64) && c.fileOf(0) == table;
                case Cut:
                    return c.is(SYS_ftruncate) && c.fileOf(0) == table;
                default:
                    return c.isSync() && c.fileOf(0) == table;
            }
        };
        {
            TracedProgram p;
            QVERIFY2(p.start(TALLYDB, {"check", path, "--repair"}), qPrintable(p.error()));
            QVERIFY2(p.runUntil(stop), qPrintable(p.error()));
            // Where it is held, as the row says.
            if (moment == Copying || moment == CopyLinked) {
                // Until the link is made there is one temporary file and no backup. Its content
                // tells the two moments apart: a part of the table while copying, the whole of it
                // just before the link.
                QVERIFY2(!QFile::exists(backup), "a copy not yet whole has the backup's name");
                QCOMPARE(copies().size(), 1);
                const QByteArray copy = readAll(folder.filePath(copies()[0]));
                if (moment == Copying)
                    QVERIFY(!copy.isEmpty() && copy.size() < broken.size());
                else
                    QCOMPARE(copy, broken);
                QCOMPARE(readAll(path), broken);  // untouched until the copy is in place
            } else {
                // From here on the temporary name is gone and the backup equals the table as it
                // was before the repair, before a byte of the table changes.
                QVERIFY(copies().isEmpty());
                QCOMPARE(readAll(backup), broken);
                const QByteArray now = readAll(path);
                // Three states in turn: the table untouched, then byte 6725 replaced by the marker
                // with the rest still behind it, then the file cut right after the marker at 6726
                // bytes. In the middle state readers that go by the marker or by the count already
                // stop at the same record.
                if (moment == Marker)
                    QCOMPARE(now, broken);
                else if (moment == Cut)
                    QCOMPARE(now, counted + '\x1A' + broken.mid(counted.size() + 1));
                else
                    QCOMPARE(now, counted + '\x1A');
            }
            p.kill();
        }
        auto t = Table::open(path.toStdString());
        QVERIFY2(t, t.status().message().c_str());
        // The count is 100 after a kill at any of the five moments: the repair does not raise it
        // to take in records that it was about to cut off.
        QCOMPARE((*t)->headerRecordCount(), 100u);
        t->reset();
        QCOMPARE(readAll(path).left(counted.size()), counted);
        if (QFile::exists(backup))
            QCOMPARE(readAll(backup), broken);
        for (const QString& copy : copies())  // what a killed program cannot take back
            QVERIFY(folder.remove(copy));
        // The result is not checked, because in the rows killed before the link there is no backup
        // to remove. The repair below then starts without one in either case.
        QFile::remove(backup);
        const Run r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("sound (100 live"), qPrintable(r.out));
        // The second repair ends at the same bytes whichever moment the first was killed at, also
        // where the first had already cut the table and left nothing to mend.
        QCOMPARE(readAll(path), counted + '\x1A');
    }

    void importIntoATableWithUncountedRecordsIsRefused() {
        const QString path = people({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}});
        QByteArray b = readAll(path);
        // Lowers the count from 2 to 1 and leaves the record in place, which is what an append
        // looks like when it stops between showing its rows and counting them.
        b[4] = 1;
        QVERIFY(writeAll(path, b));
        const QString csvPath = dir_.filePath("one.csv");
        QVERIFY(writeAll(csvPath, "NAME\nC\n"));
        const Run r = run({"import", path, csvPath});
        QCOMPARE(r.code, 1);
        // The text ends in a line feed, so the part after the last '\n' is empty and the one
        // before it, at -2, is the last line. Earlier lines on standard error do not matter.
        QCOMPARE(r.err.section('\n', -2, -2),
                 "tallydb: " + path +
                     ": the header counts 1 records, but 1 more whole records follow them (as an "
                     "import stopped while it counted them, or a program that counts late, "
                     "leaves them); nothing was appended. Check the table first: tallydb check " +
                     path + " --repair");
        QCOMPARE(readAll(path), b);
    }

    // Each fault that repair mends, on a sound two-record table (records of 65 bytes): what
    // check says, and what the repair leaves. Repair never adopts records past the count
    // unless asked, and never takes padding for records.
    void checkReportsAndRepairs_data() {
        // The tail is put in place of the end marker of a table of two records, and the count goes
        // into the header. `fault` is what check must print, `said` what the repair adds (empty
        // for no demand), and `live` the number of records that remain.
        QTest::addColumn<QByteArray>("tail");  // replaces the end marker
        QTest::addColumn<int>("count");        // written into the header
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("live");
        const QByteArray marker("\x1A");
        // A whole record of 65 bytes: a blank as the flag, a NAME that begins with C, and blanks
        // to the end.
        const QByteArray third = " C" + QByteArray(63, ' ');
        QTest::newRow("a count larger than the records")
            << marker << 5 << false << "the header counts 5 records; the file holds 2 whole records"
            << "" << 2;
        QTest::newRow("a record past the count is cut off")
            << third + marker << 2 << false
            << "the header counts 2 records; the file holds 3 whole records: 1 record past the "
               "count, as an import stopped while it counted them, or a program that counts late, "
               "leaves them"
            << "1 uncounted record cut off (--keep-uncounted counts it instead)" << 2;
        QTest::newRow("a record past the count is counted when asked")
            << third + marker << 2 << true
            << "the header counts 2 records; the file holds 3 whole records: 1 record past the "
               "count"
            << "1 uncounted record kept and counted" << 3;
        QTest::newRow("a missing end marker")
            << QByteArray() << 2 << false << "no end marker (0x1A) after the last record"
            << "" << 2;
        // Ten letters and the marker behind them are 11 bytes, less than a record of 65, so there
        // is nothing to count and the repair drops them.
        QTest::newRow("a torn record after the last")
            << "half a rec" + marker << 2 << false
            << "11 bytes after the last whole record (a torn record)"
            << "" << 2;
        // 130 bytes are exactly two records of 65, so a reader that went by the file's size would
        // find two more. They lie behind the marker, and even with --keep-uncounted the repair
        // must leave the number at 2.
        QTest::newRow("NUL padding after the marker makes no records")
            << marker + QByteArray(130, '\0') << 2 << true
            << "130 bytes after the end marker (0x1A), where the file should end"
            << "" << 2;
        QTest::newRow("0x1A padding after the marker makes no records")
            << marker + QByteArray(140, '\x1A') << 2 << true
            << "140 bytes after the end marker (0x1A)"
            << "" << 2;
        // By its size this file is in order: 225 + 4 x 65 + 1 = 486 bytes, just what a count of 4
        // asks for. Only the end marker where record 3 should have its flag shows that the records
        // end after the second.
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
        // The table is checked as it comes from the engine first, so a fault reported later is due
        // to the tail and the count put in below.
        const QString path = people({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}});
        Run r = run({"check", path});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("sound (2 live, 0 deleted records)"));

        QByteArray b = readAll(path);
        QCOMPARE(b.size(), 225 + 2 * 65 + 1);
        b.chop(1);
        b += tail;
        // Only the lowest byte of the count is set. The others are zero already in a table of two
        // records, and the counts in the rows are small.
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
        // The backup holds the damaged file byte for byte, so a record that the repair cut off can
        // still be had from it.
        QCOMPARE(readAll(path + ".bak"), b);
        auto t = Table::open(path.toStdString());
        QVERIFY(t);
        QCOMPARE((*t)->headerRecordCount(), quint32(live));
        // The file ends with its last record and one marker byte: 225 + 2 x 65 + 1 = 356 bytes for
        // two records, 421 for three. Padding and torn pieces are gone.
        QCOMPARE(readAll(path).size(), 225 + live * 65 + 1);
        QVERIFY((*t)->warnings().empty());
        QVERIFY(QFile::remove(path + ".bak"));
    }

    void checkFindsBadRecordsItWillNotMend() {
        const QString path = people({{"A", "", "1", "", "", ""}});
        QByteArray b = readAll(path);
        const int rec = int((*Table::open(path.toStdString()))->headerLength());
        // AMT begins after the flag, NAME and PHONE, 1 + 12 + 24 = 37 bytes into the record. The
        // text put in is 9 bytes, the width of the field, so nothing behind it shifts.
        b.replace(rec + 1 + 12 + 24, 9, "  one.50 ");
        QVERIFY(writeAll(path, b));
        Run r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("record 1: AMT holds 'one.50', not a number"));
        // What the number should have been cannot be known, so the repair leaves the file alone
        // and fails. There is no other fault here; repairSaysWhatIsLeftToMend has the same one
        // beside a fault that can be mended.
        QVERIFY(r.err.contains("none of these faults is safe to mend"));
        QCOMPARE(readAll(path), b);
    }

    // A table of a format this program reads but does not write (here Visual FoxPro): info
    // says so, export, deleted and check read it, and import, undelete and repair refuse it,
    // leaving the file as it was.
    void readOnlyFormatsAreReadNeverWritten() {
        const QString path = dir_.filePath(QString("fox%1.dbf").arg(++serial_));
        QVERIFY(Table::create(path.toStdString(), {{"NAME", FieldType::Character, 8},
                                                   {"AMT", FieldType::Numeric, 6, 2}}));
        {
            auto t = Table::open(path.toStdString());
            QVERIFY((*t)->appendMany({{"Ann", "1.5"}, {"Bob", "-2"}}, TextFormat::iso()));
            QVERIFY((*t)->setDeleted(2, true));
        }
        QByteArray b = readAll(path);
        // The first byte is the version. Changing it alone turns the engine's table into one that
        // is taken for Visual FoxPro, while fields and records stay readable.
        b[0] = 0x30;
        b[4] = 3;  // and a count one too high, for repair to refuse to mend
        QVERIFY(writeAll(path, b));
        Run r = run({"info", path});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Version:     0x30 (Visual FoxPro); read only"), qPrintable(r.out));
        QVERIFY(
            r.out.contains("Writes:      refused: a Visual FoxPro table (version 0x30), which "
                           "this program reads but does not write"));
        r = run({"export", path});
        QCOMPARE(r.code, 0);
        // The count of 3 does not keep export from writing what is there. Bob is deleted and
        // therefore appears in the output of deleted, with his record number, and not here.
        QCOMPARE(r.out, QString("NAME,AMT\r\nAnn,1.50\r\n"));
        r = run({"deleted", path});
        QCOMPARE(r.out, QString("RECNO,NAME,AMT\r\n2,Bob,-2.00\r\n"));
        r = run({"check", path});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("the header counts 3 records; the file holds 2 whole records"),
                 qPrintable(r.out));
        const QString refused = path +
                                ": a Visual FoxPro table (version 0x30), which this "
                                "program reads but does not write";
        const QString csv = dir_.filePath("fox.csv");
        QVERIFY(writeAll(csv, "NAME\nCy\n"));
        // Each of the three would have work to do on a table it may write: a row to add, record 2
        // to bring back, a count to mend. The refusal is thus due to the format and not to a lack
        // of anything to change.
        for (const QStringList& args :
             {QStringList{"import", path, csv}, QStringList{"undelete", path, "2"},
              QStringList{"check", path, "--repair"}}) {
            r = run(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(refused), qPrintable(args.join(' ') + ": " + r.err));
        }
        // Compared after the three attempts together. That no backup exists shows that the repair
        // was turned down before it began to copy.
        QCOMPARE(readAll(path), b);
        QVERIFY(!QFile::exists(path + ".bak"));
    }

    // A deletion flag that is the end marker inside the count (an append stopped between
    // counting its records and showing them leaves one): export, check and repair follow one
    // rule, the one that loses nothing. The records after it are whole and counted, so export
    // writes them and repair keeps them, making the flag ' ', after which dbfread, which stops
    // at the end marker, reads them too.
    void aMarkerFlagInsideTheCountLosesNothing() {
        const QString path = people(
            {{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}, {"C", "", "", "", "", ""}});
        QByteArray b = readAll(path);
        // Record 2 begins at 225 + 65 = 290, and its first byte is the flag. The count stays at 3
        // and the rest of the record is left as it was.
        b[225 + 65] = '\x1A';  // record 2's flag
        QVERIFY(writeAll(path, b));
        const auto dbfread = [&] {
            return tally::testsupport::runProgram(
                       "/usr/bin/python3",
                       {"-c", "import dbfread, sys; print(len(dbfread.DBF(sys.argv[1]).records))",
                        path})
                .out.trimmed();
        };
        // dbfread stops at the marker and finds A alone, while export, which goes by the count,
        // writes all three. After the repair below dbfread finds three as well.
        QCOMPARE(dbfread(), QByteArray("1"));
        const QString all = "NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,,,,\r\nB,,,,,\r\nC,,,,,\r\n";
        Run r = run({"export", path});
        QCOMPARE(r.out, all);
        r = run({"check", path});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("record 2: deletion flag is the end marker 0x1A, not ' ' or '*'"),
                 qPrintable(r.out));
        r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("record 2: its deletion flag, the end marker 0x1A, made ' '") &&
                     r.out.contains("sound (3 live, 0 deleted records)"),
                 qPrintable(r.out));
        QCOMPARE(run({"export", path}).out, all);
        QCOMPARE(dbfread(), QByteArray("3"));
        // The repair may change this one byte and nothing else, so the patched copy with a blank
        // for the flag has to equal the file.
        b[225 + 65] = ' ';
        QCOMPARE(readAll(path), b);
    }

    // A memo reference that points nowhere costs only that value: export writes everything
    // else, and says which record and field it wrote empty.
    void exportGoesOnPastADamagedMemo() {
        const QString path = people({{"A", "", "", "", "", "one"}, {"B", "", "", "", "", "two"}});
        QByteArray b = readAll(path);
        // NOTES is the last field, 55 bytes into the record, and holds the number of the memo's
        // first block as ten characters, right-aligned. Block 999 is far beyond the end of a memo
        // file with two short memos.
        b.replace(225 + 55, 10, "       999");  // record 1's NOTES
        QVERIFY(writeAll(path, b));
        Run r = run({"export", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("NAME,PHONE,AMT,DAY,PAID,NOTES\r\nA,,,,,\r\nB,,,,,two\r\n"));
        QVERIFY2(r.err.contains("warning: record 1, NOTES: " + path.chopped(4) +
                                ".dbt: NOTES refers to block 999, past the end of the memo file; "
                                "written empty"),
                 qPrintable(r.err));
    }

    // Export's CSV read back by python's csv module, value for value, with each separator: a
    // value that holds the separator, a quote, a CR alone, an LF or a CRLF is quoted, and a
    // row of one empty value is "" (python reads a blank line as no row at all).
    void pythonReadsWhatExportWrites_data() {
        QTest::addColumn<QString>("delimiter");  // as --delimiter takes it
        QTest::addColumn<QString>("python");     // as python's csv takes it
        QTest::newRow("comma") << ","
                               << ",";
        QTest::newRow("semicolon") << ";"
                                   << ";";
        QTest::newRow("tab") << "tab"
                             << "\t";
        QTest::newRow("pipe") << "|"
                              << "|";
    }

    void pythonReadsWhatExportWrites() {
        QFETCH(QString, delimiter);
        QFETCH(QString, python);
        // Short and long ones: a line is looked at 16 bytes a step, and its tail a byte at a
        // time.
        const QStringList values = {"comma, inside",
                                    "semi; colon",
                                    "pipe | bar",
                                    "tab\there",
                                    "lone\rCR",
                                    "lone\nLF",
                                    "CR LF\r\nend",
                                    "end CR\r",
                                    "\"quoted\"",
                                    "  lead",
                                    "",
                                    "a lone\rCR in a value longer than 16 bytes",
                                    "a lone\nLF, then more than 16 bytes",
                                    "\"a quote\" and more than 16 bytes",
                                    "more than 16 bytes; a semicolon",
                                    "more than 16 bytes | a pipe",
                                    "more than 16 bytes\ta tab"};
        const QString two = dir_.filePath("python-two.dbf");
        const QString one = dir_.filePath("python-one.dbf");
        // The first row makes both tables and the other separators use them again, as export does
        // not change them. One table has two columns; the other has a single one, for the rule
        // about a row of one empty value.
        if (!QFile::exists(two)) {
            QVERIFY(Table::create(two.toStdString(), {{"NAME", FieldType::Character, 60},
                                                      {"NOTES", FieldType::Memo}}));
            QVERIFY(Table::create(one.toStdString(), {{"NOTES", FieldType::Memo}}));
            std::vector<std::vector<std::string>> rows, column;
            for (const QString& v : values) {
                const std::string memo = v.toStdString();
                // The memo takes each value as it is. NAME, a character field, gets "x" in place
                // of a value with a CR, LF or tab. The list of expected rows below applies the
                // same rule, and the two have to be changed together.
                rows.push_back({v.contains(QRegularExpression("[\r\n\t]")) ? "x" : memo, memo});
                column.push_back({memo});
            }
            QVERIFY((*Table::open(two.toStdString()))->appendMany(rows, TextFormat::iso()));
            QVERIFY((*Table::open(one.toStdString()))->appendMany(column, TextFormat::iso()));
        }
        // newline='' keeps python from translating line ends as it opens the file, so a lone CR or
        // a CRLF inside quotes reaches the csv module as it was written. The rows come back as
        // JSON, which carries such characters without loss.
        const char* const reader =
            "import csv, json, sys\n"
            "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'),"
            " delimiter=sys.argv[2]))\n"
            "print(json.dumps(rows))\n";
        for (const QString& table : {two, one}) {
            const QString csv = table.chopped(4) + ".csv";
            QProcess p;
            // The output goes straight into the file that python reads, with no decoding or change
            // of line ends in between.
            p.setStandardOutputFile(csv);
            p.start(QStringLiteral(TALLYDB), {"export", table, "--delimiter", delimiter});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
            const auto r =
                tally::testsupport::runProgram("/usr/bin/python3", {"-c", reader, csv, python});
            QVERIFY2(r.code == 0, r.err.constData());
            QJsonArray expected;
            if (table == two) {
                expected.append(QJsonArray{"NAME", "NOTES"});
                for (const QString& v : values)
                    expected.append(
                        QJsonArray{v.contains(QRegularExpression("[\r\n\t]")) ? "x" : v, v});
            } else {
                expected.append(QJsonArray{"NOTES"});
                for (const QString& v : values)
                    expected.append(QJsonArray{v});
            }
            QCOMPARE(QJsonDocument::fromJson(r.out).array(), expected);
        }
    }

    // Every row of a one-column table comes back, the empty one too.
    void oneColumnExportImportsBackWhole() {
        const QString path = dir_.filePath("column.dbf");
        QVERIFY(Table::create(path.toStdString(), {{"NAME", FieldType::Character, 5}}));
        QVERIFY((*Table::open(path.toStdString()))
                    ->appendMany({{"A"}, {""}, {"B"}}, TextFormat::iso()));
        Run r = run({"export", path});
        QCOMPARE(r.code, 0);
        // The empty record is written as a pair of quotes. As an empty line it would be passed
        // over on the way back, and the copy would have two records.
        QCOMPARE(r.out, QString("NAME\r\nA\r\n\"\"\r\nB\r\n"));
        const QString copy = dir_.filePath("column-copy.dbf");
        QVERIFY(Table::create(copy.toStdString(), {{"NAME", FieldType::Character, 5}}));
        // The exported text is fed to import unchanged, so the two commands have to agree on it
        // without a file or an option in between.
        r = run({"import", copy, "-"}, r.out.toUtf8());
        QCOMPARE(r.code, 0);
        QCOMPARE(run({"export", copy}).out, QString("NAME\r\nA\r\n\"\"\r\nB\r\n"));
    }

    // --locale gives the separator and decimal point a spreadsheet there uses, whether or not
    // the system has that locale installed: the countries whose numbers differ from their
    // language's go by the country.
    void localesGiveTheirSeparators_data() {
        // The rows hold the one exported record as it should look: with a decimal comma the
        // separator becomes a semicolon, since a comma cannot serve as both. The names come in
        // several spellings, with '_' or '-', with an encoding behind a dot, or without a country.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("row");  // exported
        const QString comma = "A;;3,50;;;";
        const QString point = "A,,3.50,,,";
        QTest::newRow("German in Germany") << "de_DE" << comma;
        QTest::newRow("German in Austria") << "de_AT.UTF-8" << comma;
        QTest::newRow("German in Switzerland") << "de_CH" << point;
        QTest::newRow("French in Switzerland") << "fr_CH" << point;
        QTest::newRow("Italian in Switzerland") << "it-CH" << point;
        QTest::newRow("French, no country") << "fr" << comma;
        QTest::newRow("Spanish in Spain") << "es_ES" << comma;
        QTest::newRow("Spanish in Mexico") << "es_MX" << point;
        QTest::newRow("English in Denmark") << "en_DK" << comma;
        QTest::newRow("English in Germany") << "en_DE" << point;
        QTest::newRow("Portuguese in Brazil") << "pt_BR" << comma;
        QTest::newRow("Norwegian by its old code") << "no_NO" << comma;
        QTest::newRow("Japanese") << "ja_JP" << point;
        QTest::newRow("the C locale") << "C" << point;
    }

    void localesGiveTheirSeparators() {
        QFETCH(QString, locale);
        QFETCH(QString, row);
        // One table serves all the rows, because export only reads it. It is made on the first
        // call.
        static QString path;
        if (path.isEmpty())
            path = people({{"A", "", "3.5", "", "", ""}});
        const Run r = run({"export", path, "--locale", locale});
        QCOMPARE(r.code, 0);
        // The line after the header. value(1) gives an empty string when there is no such line, so
        // a missing row fails the comparison and does not crash the test.
        QCOMPARE(r.out.split("\r\n").value(1), row);
    }

    // A row longer than the limit is refused by its line, plain or quoted, before it is held
    // whole, and the message stays short.
    void importRefusesARowLongerThanTheLimit_data() {
        QTest::addColumn<bool>("quoted");
        QTest::newRow("a plain value") << false;
        QTest::newRow("a quoted value") << true;
    }

    void importRefusesARowLongerThanTheLimit() {
        QFETCH(bool, quoted);
        const QString path = people({{"kept", "", "", "", "", ""}});
        const QByteArray before = readAll(path);
        const QString csvPath = dir_.filePath("long.csv");
        {
            QFile f(csvPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("NAME,NOTES\nshort,note\nlong,");
            if (quoted)
                f.write("\"");
            // Written in 64 blocks of a megabyte, so that the test itself need not hold the whole
            // row. With "long," before them and one more letter after, the row is a few bytes
            // longer than 64 MB.
            const QByteArray block(1 << 20, 'n');
            for (int i = 0; i < 64; ++i)
                f.write(block);
            // The quoted value is closed properly, so the length is the only thing wrong with the
            // row and the message cannot be about an open quote.
            f.write(quoted ? "n\"\n" : "n\n");
        }
        Run r = run({"import", path, csvPath});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "tallydb: " + csvPath +
                            ": line 3: the row is longer than 64 MB, the most a row may hold (is "
                            "this a CSV file?); nothing was appended to " +
                            path + "\n");
        QCOMPARE(readAll(path), before);
        // What follows does not depend on the quoting, so it is done once, in the plain row, and
        // the other is spared another 65 MB of import.
        if (quoted)
            return;
        // The same bytes in rows of a megabyte each go in: the limit is a row's, not the
        // file's.
        {
            QFile f(csvPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("NAME,NOTES\n");
            // 65 rows of a megabyte make the file larger than 64 MB, though none of its rows comes
            // near the limit. With the record that was kept, the table then has 66.
            const QByteArray row = "r," + QByteArray(1 << 20, 'n') + "\n";
            for (int i = 0; i < 65; ++i)
                f.write(row);
        }
        r = run({"import", path, csvPath});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE((*Table::open(path.toStdString()))->recordCount(), 66u);
    }

    // After mending, the table is checked again: what the repair could not mend is named and
    // the table is not called sound.
    void repairSaysWhatIsLeftToMend() {
        const QString path = people({{"A", "", "1", "", "", ""}});
        QByteArray b = readAll(path);
        const int rec = int((*Table::open(path.toStdString()))->headerLength());
        b.replace(rec + 1 + 12 + 24, 9, "  one.50 ");
        // Together with the bad number this gives one fault of each kind: the count of 3 over a
        // single record can be worked out from the file, the number cannot.
        b[4] = 3;  // the count, which repair mends
        QVERIFY(writeAll(path, b));
        const Run r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split('\n');
        const int mended = lines.indexOf("repaired; the file as it was is in " + path + ".bak");
        // The line must be there and must not be the first, as the faults that were found and
        // mended are reported before it.
        QVERIFY2(mended > 0, qPrintable(r.out));
        // The two lines right after the repair's message: the heading, then the fault that
        // remains. The count is no longer among them, since the second check reads the mended
        // table.
        QCOMPARE(lines.mid(mended + 1, 2),
                 QStringList({"still to mend by hand:",
                              path + ": record 1: AMT holds 'one.50', not a number"}));
        QVERIFY2(!r.out.contains("sound"), qPrintable(r.out));
        QCOMPARE((*Table::open(path.toStdString()))->headerRecordCount(), 1u);
        QVERIFY(QFile::remove(path + ".bak"));
    }

    // A repair killed while it copied the table leaves its piece of a copy (the copy's name,
    // ".tmp-" and six letters or digits); check names it and the next repair removes it, and
    // nothing else: not another table's, not a file named alike by hand, not a folder.
    void repairRemovesTheCopiesEarlierRepairsLeft() {
        QTemporaryDir folder;
        const QString path = folder.filePath("t.dbf");
        QVERIFY(names(path, 1));
        // Both have the table's name, a backup's name and six letters or digits after ".tmp-". The
        // second shows that a numbered backup, .bak2, is covered too.
        const QStringList pieces = {"t.dbf.bak.tmp-Ab12Cd", "t.dbf.bak2.tmp-ZZZZZZ"};
        // Each of these misses the pattern in one place: five characters instead of six, another
        // table, a letter after .bak, or six characters with a dot and a dash among them. The last
        // one is no copy of a backup at all.
        const QStringList others = {"t.dbf.bak.tmp-notes",   "u.dbf.bak.tmp-Ab12Cd",
                                    "t.dbf.bakx.tmp-Ab12Cd", "t.dbf.bak.tmp-Ab12C",
                                    "t.dbf.bak.tmp-a.b-cd",  "t.dbf.tmp-Ab12Cd"};
        for (const QString& name : pieces + others)
            QVERIFY(writeAll(folder.filePath(name), "piece"));
        // "Folder" has six letters, so the name fits the pattern. It is left out because it is a
        // folder.
        QVERIFY(QDir(folder.path()).mkdir("t.dbf.bak.tmp-Folder"));
        Run r = run({"check", path});
        QCOMPARE(r.code, 0);
        for (const QString& name : pieces)
            QVERIFY2(r.out.contains("note: " + folder.filePath(name) +
                                    " is a piece of a copy that an earlier repair did not "
                                    "finish; --repair removes it"),
                     qPrintable(r.out));
        QCOMPARE(r.out.count("is a piece of a copy"), 2);
        r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 0);
        // The whole output is compared: the pieces in order, then the verdict. The table itself
        // has no fault, so no backup is made and no repair is reported.
        QCOMPARE(r.out, "removed " + folder.filePath(pieces[0]) +
                            ", a piece of a copy that an earlier repair did not finish\n"
                            "removed " +
                            folder.filePath(pieces[1]) +
                            ", a piece of a copy that an earlier repair did not finish\n" + path +
                            ": sound (1 live, 0 deleted records)\n");
        // Listed now, before a piece is put back for the part with the lock, and compared at the
        // very end.
        QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // While another user holds the lock a repair holds through its copy (an append, or
        // a repair copying now), a piece of a copy is left alone.
        QVERIFY(writeAll(folder.filePath(pieces[0]), "piece"));
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            QVERIFY(fd >= 0);
            tally::dbase::io::ByteLock lock;
            // The lock is taken at the offset that appends and repairs use, without waiting.
            // tallydb runs as another process, so to it this is a lock held by somebody else. It
            // has to be held until the run is over, hence the release and the close after it.
            QVERIFY(lock.acquire(tally::dbase::Env::posix(), fd,
                                 tally::dbase::io::appendLockOffset(), std::chrono::milliseconds(0),
                                 "t", "t", 0));
            r = run({"check", path, "--repair"});
            lock.release();
            ::close(fd);
        }
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "tallydb: " + path + " is locked by another user; try again\n");
        // Another repair may be writing to that very file, so tallydb has to have the lock before
        // it takes a piece of a copy for abandoned.
        QVERIFY(QFile::exists(folder.filePath(pieces[0])));
        QVERIFY(QFile::remove(folder.filePath(pieces[0])));
        // What the first --repair had to leave: the six names that only look alike, the folder and
        // the table. The table has no memo field, so there is no .dbt.
        QStringList expected = others + QStringList{"t.dbf", "t.dbf.bak.tmp-Folder"};
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A repair whose copy does not fit on the disk says how much to free there, or where else
    // to write it; --backup writes it there. The disk is a small tmpfs of its own (a user and
    // mount namespace: no privileges needed).
    void repairOnAFullDiskSaysWhatToFree() {
        // A new user namespace lets an ordinary user mount a tmpfs. Where the system does not
        // allow that, the test fails with this message and is not skipped.
        QVERIFY2(QProcess::execute("unshare", {"-rm", "true"}) == 0,
                 "unshare -rm (util-linux) is needed");
        const QString path = dir_.filePath("names3000.dbf");
        QVERIFY(names(path, 3000));
        QByteArray broken = readAll(path);
        broken[4] = 100;  // 2900 records past the count: 191 KB to copy
        broken[5] = 0;
        QVERIFY(writeAll(path, broken));
        // `disk` is only the mount point, and what is written there vanishes with the namespace.
        // The second copy goes to `elsewhere`, on the real disk, so that the test can read it
        // afterwards.
        QTemporaryDir disk, elsewhere;
        const QString table = disk.filePath("t.dbf");
        // The table takes 191 of the 256 KB, so a second file of that size cannot fit. The &&
        // chain makes the first "rc=" the code of the repair, provided the mount and the copy went
        // well; the semicolons let the second repair run although the first has failed. The five
        // paths are put in by one call of arg, so a '%' in one of them is not taken for a
        // placeholder.
        const QString script =
            QString(
                "mount -t tmpfs -o size=256k tmpfs '%1' && cp '%2' '%3' && "
                "'%4' check '%3' --repair; echo \"rc=$?\"; "
                "'%4' check '%3' --repair --backup '%5'; echo \"rc=$?\"")
                .arg(disk.path(), path, table, QStringLiteral(TALLYDB), elsewhere.path());
        const auto r = tally::testsupport::runProgram("unshare", {"-rm", "sh", "-c", script});
        const QString out = QString::fromUtf8(r.out), err = QString::fromUtf8(r.err);
        QVERIFY2(out.contains("rc=1\n") && out.endsWith("rc=0\n"), qPrintable(out + err));
        // The free space and the amount still to be freed depend on how tmpfs counts its own
        // pages, so they are matched as numbers. The rest of the message is compared word for
        // word, with the paths escaped.
        const QRegularExpression advice(
            "tallydb: " + QRegularExpression::escape(table) +
            ".bak: cannot write: No space left on device; nothing was changed. The copy needs "
            "191 KB \\(the table's size\\) on the disk of " +
            QRegularExpression::escape(disk.path()) +
            ", which has [0-9]+ KB free: free [0-9]+ KB there, or write the copy elsewhere: "
            "tallydb check " +
            QRegularExpression::escape(table) + " --repair --backup FOLDER\n");
        QVERIFY2(advice.match(err).hasMatch(), qPrintable(err));
        // Given a folder, --backup keeps the usual name for the copy, t.dbf.bak, and puts it
        // there. The repair writes to the table on the full disk too, but only over bytes it has
        // and then makes the file shorter.
        QVERIFY2(
            out.contains("repaired; the file as it was is in " + elsewhere.path() + "/t.dbf.bak"),
            qPrintable(out));
        QCOMPARE(readAll(elsewhere.filePath("t.dbf.bak")), broken);
    }

    // A repair in a folder that takes no new file from the user says where else to write the
    // copy; --backup writes it there and the repair goes through.
    void repairInAFolderItCannotWriteSaysWhereToWrite() {
        // Permission bits do not hold back root, so the test needs to act as an ordinary user for
        // the folder below to refuse a new file.
        tally::testsupport::UnprivilegedUser user;
        QVERIFY(user.isActive());
        const QString folder = user.filePath("shared");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/t.dbf";
        QVERIFY(names(path, 1));
        QByteArray b = readAll(path);
        // The count says 2 where the file has one record, a fault that the repair can mend and
        // therefore wants to make a copy for.
        b[4] = 2;
        QVERIFY(writeAll(path, b));
        // Without the write bit the folder takes no new file, but the table in it can still be
        // written. So the copy is the only thing that stands in the way of the repair.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        Run r = run({"check", path, "--repair"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.section('\n', -2, -2),
                 "tallydb: " + path +
                     ".bak: cannot create: Permission denied; nothing was "
                     "changed. " +
                     folder +
                     " takes no new file from this user: write the copy "
                     "elsewhere: tallydb check " +
                     path +
                     " --repair --backup FOLDER (a folder you "
                     "may write to)");
        QCOMPARE(readAll(path), b);
        // This time --backup is given a file name and not a folder, and the copy gets exactly that
        // name.
        r = run({"check", path, "--repair", "--backup", user.filePath("copy.dbf")});
        // The write bit comes back before the results are compared: a failed QCOMPARE leaves the
        // function at once, and the temporary folder could then not be emptied.
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("the file as it was is in " + user.filePath("copy.dbf")),
                 qPrintable(r.out));
        QCOMPARE(readAll(user.filePath("copy.dbf")), b);
    }

    void deletedAndUndelete() {
        // B is the only one deleted below and has a memo, which shows that a deleted record keeps
        // its memo and that the command deleted prints it.
        const QString path = people({{"A", "", "", "", "", ""},
                                     {"B", "", "", "", "", "memo of B"},
                                     {"C", "", "", "", "", ""}});
        QVERIFY((*Table::open(path.toStdString()))->setDeleted(2, true));
        Run r = run({"deleted", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("RECNO,NAME,PHONE,AMT,DAY,PAID,NOTES\r\n2,B,,,,,memo of B\r\n"));
        // C is there but not deleted. That is an error with exit code 1 and not a quiet success,
        // so a mistyped number is noticed. Record 9 further down does not exist and gets a message
        // of its own.
        r = run({"undelete", path, "3"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("record 3 of " + path + " is not deleted"));
        r = run({"undelete", path, "2"});
        QCOMPARE(r.code, 0);
        r = run({"deleted", path});
        // With nothing deleted any more the header row is still written, so the output stays a CSV
        // that a reader can take.
        QCOMPARE(r.out, QString("RECNO,NAME,PHONE,AMT,DAY,PAID,NOTES\r\n"));
        r = run({"undelete", path, "9"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("has no record 9"));
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The generated file
// included after it is needed because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestTallydb)
#include "tst_tallydb.moc"
