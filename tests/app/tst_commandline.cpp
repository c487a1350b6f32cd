// The command line of the real executable: --help and --version print and end before any
// window system is touched, Qt's standard options are left to QApplication, and anything else
// the program does not take ends it with status 2. (That QApplication takes Qt's options and
// the program then starts is seen end to end, tests/app/e2e/desktop_ending.sh.)
#include <QProcess>
#include <QtTest>

#include "core/version.h"
#include "support/program.h"

namespace {

// The default exit code of -1 matches neither the 0 nor the 2 the tests expect, so a run that
// hung, crashed or never started fails them.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built tallymoor with no display to reach: a start-up that got as far as the window
// system would fail, so only what ends before it passes.
Run runTallymoor(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const auto r =
        tally::testsupport::runProgram(QStringLiteral(TALLYMOOR), arguments, {}, env, 120000);
    return {r.code, QString::fromLocal8Bit(r.out), QString::fromLocal8Bit(r.err)};
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void printsAndEnds_data();
    void printsAndEnds();
    void refusesWhatItDoesNotTake_data();
    void refusesWhatItDoesNotTake();
};

void CommandLineTest::printsAndEnds_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QString version = QStringLiteral("tallymoor %1\n").arg(QLatin1String(tally::kVersion));
    QTest::newRow("--version prints the version") << QStringList{"--version"} << version;
    QTest::newRow("-v is --version") << QStringList{"-v"} << version;
    QTest::newRow("--help names both options")
        << QStringList{"--help"}
        << QStringLiteral(
               "Usage: tallymoor [options]\n"
               "Keeps the records of a small business in the dBASE III tables of the data "
               "folder ~/Tally.\n"
               "Run without options to start the program; see also tallydb(1).\n"
               "Qt's standard options (-session, -style, -platform, -display, ...) are taken "
               "too.\n"
               "\n"
               "Options:\n"
               "  -h, --help     Show this help and exit.\n"
               "  -v, --version  Show the version and exit.\n");
    QTest::newRow("-h is --help") << QStringList{"-h"} << QString();
    QTest::newRow("--help wins over --version") << QStringList{"--version", "--help"} << QString();
    // A desktop restoring its session starts "tallymoor -session ID"; users add styles and
    // displays. Here they stand beside --version, which ends the program before Qt starts.
    QTest::newRow("Qt's options with their values are passed over")
        << QStringList{"-session", "1f2e3d_4c5b", "-style", "fusion",  "-platform", "xcb",
                       "-display", ":7",          "-name",  "ledgers", "-reverse",  "--version"}
        << version;
    QTest::newRow("with two dashes, or a style joined by =")
        << QStringList{"--session", "1f2e3d", "-style=fusion", "--stylesheet=a.qss", "--version"}
        << version;
    QTest::newRow("an option's value is never read as the program's own")
        << QStringList{"-name", "--help", "--version"} << version;
}

void CommandLineTest::printsAndEnds() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const Run run = runTallymoor(arguments);
    // Checked before the exit code, so that a failing run shows its error text first.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    if (expected.isEmpty())
        QVERIFY2(run.out.startsWith(QStringLiteral("Usage: tallymoor [options]\n")),
                 qPrintable(run.out));
    else
        QCOMPARE(run.out, expected);
}

void CommandLineTest::refusesWhatItDoesNotTake_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("an unknown long option")
        << QStringList{"--bogus"} << QStringLiteral("tallymoor: Unknown option 'bogus'.\n");
    QTest::newRow("an unknown short option")
        << QStringList{"-x"} << QStringLiteral("tallymoor: Unknown option 'x'.\n");
    QTest::newRow("a value for an option that takes none")
        << QStringList{"--version=2"}
        << QStringLiteral("tallymoor: Unexpected value after '--version'.\n");
    QTest::newRow("a Qt option without its value")
        << QStringList{"-session"}
        << QStringLiteral("tallymoor: Missing value after '-session'.\n");
    QTest::newRow("an unknown option among Qt's")
        << QStringList{"-style", "fusion", "-platformx", "offscreen"}
        << QStringLiteral("tallymoor: Unknown option 'platformx'.\n");
    QTest::newRow("after --, Qt's options are arguments")
        << QStringList{"--", "-session", "1f2e3d"}
        << QStringLiteral("tallymoor: unexpected argument '-session'\n");
    QTest::newRow("an argument") << QStringList{"notes.rtf"}
                                 << QStringLiteral("tallymoor: unexpected argument 'notes.rtf'\n");
    QTest::newRow("an argument after --")
        << QStringList{"--", "--help"}
        << QStringLiteral("tallymoor: unexpected argument '--help'\n");
}

// Each refusal must leave standard output empty and put two lines on standard error: the row's
// message and the hint that all rows share.
void CommandLineTest::refusesWhatItDoesNotTake() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = runTallymoor(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, message + QStringLiteral("Try 'tallymoor --help'.\n"));
}

// The test itself needs no window system; only the program it starts could ask for one.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
