// The first run: the question about a missing data folder, asked once the main window is up,
// what Yes, No and a failure to create do, and the message instead of the question where Yes
// could not work.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include "data/catalogue.h"
#include "data/datafolder.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "shell/splash.h"
#include "shellfixture.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/waits.h"

using namespace shelltest;
using tally::dbase::FieldType;
using tally::dbase::Table;
using tally::shell::MainWindow;
using tally::shell::SplashForm;
using tally::testsupport::kWaitMs;
using tally::testsupport::readAll;
using tally::testsupport::snapshot;

namespace {

// A table with one record, as another program would leave it.
bool tableWithARecord(const QString& path) {
    // Any step that fails gives false, so callers can wrap the call in QVERIFY or skip what
    // depends on it. "Acme Supply" is 11 characters and fits the 20 of the only column.
    if (!Table::create(path.toStdString(), {{"NAME", FieldType::Character, 20}})) {
        return false;
    }
    // The open result is tested before it is dereferenced. It is a local, so it is gone by the
    // time a caller reads the file's bytes for comparison.
    auto t = Table::open(path.toStdString());
    return t && (*t)->appendMany({{"Acme Supply"}}, tally::dbase::TextFormat::iso());
}

}  // namespace

// Each test points the data folder somewhere under home_, queues the answer to the question, runs
// start() and then reads what the scripted platform recorded. The order matters: f.init() sets a
// folder that exists, so a test must set its own afterwards, and both folder and answer must be in
// place before start(), because the question is asked and answered inside it.
class FirstRunTest : public QObject {
    Q_OBJECT
    ShellFixture f;
    // One directory serves all tests and data rows; cleanup() empties it between them, so "Tally"
    // is missing again each time.
    QTemporaryDir home_;

    // Starts as the program does: the splash screen, its timer's hand-over to the main window,
    // then the event loop, which asks the question when it is to be asked.
    MainWindow* start() {
        // The cast gives null both when no form came back and when it is of another class.
        auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(QStringLiteral("Form2")));
        if (splash == nullptr) {
            return nullptr;
        }
        // The splash screen's own timer hands over (at once: these tests are not about its
        // time); the question waits for the event loop after that.
        if (!QTest::qWaitFor([] { return Forms::instance().isLoaded(QStringLiteral("Form1")); },
                             kWaitMs)) {
            // QVERIFY returns without a value and so cannot be used in a function that returns a
            // pointer. Failures come back as null instead, and each caller checks for it.
            return nullptr;
        }
        // Runs what is still queued. The tests look at the outcome as soon as start() returns, so
        // the question, its answer and the making of the tables must be over by then.
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions waiting, so forms unloaded from inside a
        // handler need this to be destroyed before the test looks at the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return mainWindow();
    }

private slots:
    // With a splash time of 0 ms the hand-over is due as soon as events are processed, so start()
    // does not sit through the real splash time.
    void init() {
        f.init(std::chrono::milliseconds(0));
        QVERIFY(home_.isValid());
    }
    // The fixture goes first, so the forms are gone and the data folder is reset before the files
    // disappear. removeRecursively() deletes the directory itself too, so it is made again at the
    // same path for the next test.
    void cleanup() {
        f.cleanup();
        QDir(home_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(home_.path()));
    }

    void aMissingFolderIsAskedAboutOnceOverTheMainWindow();
    void yesCreatesTheFourteenTablesTheFormsOpen();
    // Qt Test calls the _data slot first and then runs the test once per row, with init() and
    // cleanup() around each row, so no row sees another's files.
    void aFolderThatIsThereIsNeverAskedAbout_data();
    void aFolderThatIsThereIsNeverAskedAbout();
    void tablesMadeWhileTheQuestionIsOpenAreLeftAlone();
    void yesCreatesOnceTheQuestionIsGoneUnderTheBusyPointer();
    void whereYesCannotWorkNothingIsAskedAndOneMessageSaysWhy_data();
    void whereYesCannotWorkNothingIsAskedAndOneMessageSaysWhy();
    void aFailureToCreateTablesIsOneSentenceThenTheTables_data();
    void aFailureToCreateTablesIsOneSentenceThenTheTables();
};

void FirstRunTest::aMissingFolderIsAskedAboutOnceOverTheMainWindow() {
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    tally::data::setDataFolder(folder);
    bool mainShown = false;
    // Runs while the question is up, which is the only time this state can be seen. mainShown
    // stays false if no question comes or if the splash screen is still loaded.
    f.platform->onQuestion = [&mainShown](const auto&) {
        MainWindow* main = mainWindow();
        mainShown = main != nullptr && main->isVisible() && main->isEnabled() &&
                    !Forms::instance().isLoaded(QStringLiteral("Form2"));
    };
    f.platform->questionAnswers.push_back(false);

    MainWindow* main = start();
    QVERIFY(main != nullptr);
    // Also guards constFirst() below: a failed QCOMPARE leaves the test before an empty list is
    // read.
    QCOMPARE(f.platform->questions.size(), 1);
    const auto& q = f.platform->questions.constFirst();
    QCOMPARE(q.title, QStringLiteral("Tallymoor"));
    QCOMPARE(q.parent, QStringLiteral("Form1"));
    QVERIFY(q.defaultYes);
    QVERIFY2(q.text.contains(QDir::toNativeSeparators(folder)), qPrintable(q.text));
    QVERIFY2(q.text.contains(QStringLiteral("fourteen tables")), qPrintable(q.text));
    QVERIFY(mainShown);

    // No: the program goes on as it would without the question.
    QVERIFY(!QFileInfo::exists(folder));
    // The whole list is compared, so a message shown after the No would fail here as well.
    QCOMPARE(f.platform->calls, QStringList{QStringLiteral("question Tallymoor")});
    QVERIFY(main->isVisible() && main->isEnabled());

    // Later Abouts and their "OK!" never ask again.
    for (int i = 0; i < 2; ++i) {
        // about() brings up Form2 again, and its button closes it by the same form that handed
        // over at start-up. The folder is still missing in both rounds, so only having asked
        // already keeps the count at 1.
        main->about();
        QTest::mouseClick(Forms::instance().find<SplashForm>(QStringLiteral("Form2"))->okButton(),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.platform->questions.size(), 1);
}

void FirstRunTest::yesCreatesTheFourteenTablesTheFormsOpen() {
    // Its parents are missing too.
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("a/b/Tally"));
    tally::data::setDataFolder(folder);
    f.platform->questionAnswers.push_back(true);

    QVERIFY(start() != nullptr);
    QCOMPARE(f.platform->questions.size(), 1);
    QVERIFY(f.platform->messages.isEmpty());
    // Two counts: 14 tables, then 14 files of any kind, so nothing else was left beside the
    // tables.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files).size(), 14);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 14);
    // Opens each table under the exact name the catalogue gives and looks up the fields the forms
    // bind to. A table created without one of them would otherwise show only when its form is
    // used.
    for (const auto& table : tally::data::catalogue()) {
        const QString path = QDir(folder).filePath(table.table + QStringLiteral(".dbf"));
        auto opened = Table::open(path.toStdString());
        QVERIFY2(opened, opened ? "" : opened.status().message().c_str());
        QCOMPARE((*opened)->recordCount(), 0U);
        QStringList bound;
        for (const auto& field : table.fields) {
            bound << field.name;
        }
        // Grid columns may name fields that are not in the field list, so both go into bound. A
        // name in both is merely looked up twice.
        for (const auto& column : table.gridColumns) {
            bound << column.field;
        }
        for (const QString& name : bound) {
            QVERIFY2((*opened)->fieldIndex(name.toStdString()) >= 0,
                     qPrintable(table.table + QLatin1Char('.') + name));
        }
    }
}

void FirstRunTest::aFolderThatIsThereIsNeverAskedAbout_data() {
    QTest::addColumn<QStringList>("tables");  // made before the start, each with a record
    QTest::newRow("an empty folder") << QStringList{};
    // Two tables of fourteen are enough for the folder to count as there; the missing twelve are
    // not to be asked about or filled in.
    QTest::newRow("a folder with some tables, one in another case")
        << QStringList{QStringLiteral("Vendors.dbf"), QStringLiteral("ZEFT.DBF")};
}

void FirstRunTest::aFolderThatIsThereIsNeverAskedAbout() {
    QFETCH(QStringList, tables);
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : tables) {
        QVERIFY(tableWithARecord(QDir(folder).filePath(name)));
    }
    // Taken after the tables are made and before the start, so any file that start-up adds,
    // removes or changes makes the later comparison fail.
    const auto before = snapshot(folder);
    tally::data::setDataFolder(folder);
    // No question should come. If one did, this Yes would answer it and the recorded call would
    // fail the test.
    f.platform->questionAnswers.push_back(true);

    QVERIFY(start() != nullptr);
    QVERIFY(f.platform->calls.isEmpty());
    QCOMPARE(snapshot(folder), before);
}

void FirstRunTest::tablesMadeWhileTheQuestionIsOpenAreLeftAlone() {
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    tally::data::setDataFolder(folder);
    // Stays empty if the other program's table could not be made. The check after start() catches
    // that, since the handler itself reports nothing.
    QByteArray theirs;
    // Another program (tallydb init, a copy from a backup) makes the folder meanwhile.
    f.platform->onQuestion = [&](const auto&) {
        // The folder is missing when start-up decides to ask and present when Yes is carried out.
        // The lower-case name must still count as the Vendors table: 13 tables are added to this
        // one, which makes the 14 counted below, and no second "Vendors.dbf" appears beside it.
        if (QDir().mkpath(folder) && tableWithARecord(QDir(folder).filePath("vendors.dbf"))) {
            theirs = readAll(QDir(folder).filePath("vendors.dbf"));
        }
    };
    f.platform->questionAnswers.push_back(true);

    QVERIFY(start() != nullptr);
    QVERIFY(!theirs.isEmpty());
    QVERIFY(f.platform->messages.isEmpty());
    QCOMPARE(readAll(QDir(folder).filePath("vendors.dbf")), theirs);
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("Vendors.dbf")));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 14);
}

void FirstRunTest::yesCreatesOnceTheQuestionIsGoneUnderTheBusyPointer() {
    tally::data::setDataFolder(QDir(home_.path()).filePath(QStringLiteral("Tally")));
    // Writes into the same list as the form operations, so the question's place among them can be
    // compared.
    f.platform->onQuestion = [this](const auto&) { f.trace << QStringLiteral("question"); };
    f.platform->questionAnswers.push_back(true);

    QVERIFY(start() != nullptr);
    // The main window takes no input while the tables are made, and says it is busy.
    QStringList steps;
    for (const QString& line : std::as_const(f.trace)) {
        // Keeps only the question and Form1's pointer and enable lines; other form operations in
        // the trace may change without breaking this test.
        if (line == QLatin1String("question") || line.startsWith(QLatin1String("pointer Form1")) ||
            line.startsWith(QLatin1String("enable Form1"))) {
            steps << line;
        }
    }
    // "question" coming first shows that the window is neither busy nor disabled until it has been
    // answered. Afterwards the two changes are undone in reverse order: enabled again, then the
    // pointer back to 0.
    const QStringList expected = {"question", "pointer Form1 11", "enable Form1 0",
                                  "enable Form1 1", "pointer Form1 0"};
    QCOMPARE(steps, expected);
    QCOMPARE(QDir(tally::data::dataFolder()).entryList({QStringLiteral("*.dbf")}).size(), 14);
    QVERIFY(mainWindow()->isEnabled());
}

void FirstRunTest::whereYesCannotWorkNothingIsAskedAndOneMessageSaysWhy_data() {
    // Picks the set-up branch in the test; the two rows about a locked home share its last branch.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("words");  // <folder>, <blocker>, <parent> replaced
    // Each holds for root too: a file in the way, a user the folders' permissions bind.
    QTest::newRow("a file named Tally where the folder should be")
        << "file is the folder"
        << QStringList{"There is a file <folder> where the data folder should be",
                       "Rename or move that file (for example mv <folder> <folder>.old)",
                       "answer Yes when it offers to create the folder",
                       "or run \"tallydb init <folder>\""};
    // The link itself exists but its target does not, so a plain existence check says "missing"
    // although the name is taken.
    QTest::newRow("a share that is not mounted: ~/Tally a link to a missing target")
        << "share not mounted"
        << QStringList{
               "The data folder <folder>: the shared folder is not there (is the share "
               "mounted?).",
               "<blocker>", "Mount the share",
               "Do not create the folder here: the others would not see what you type."};
    QTest::newRow("a file where a folder above it should be")
        << "file above"
        << QStringList{
               "The data folder <folder> cannot be made: <blocker> is a file, not a "
               "folder.",
               "mv <blocker> <blocker>.old"};
    // The user owns this home and can restore the write permission, hence the chmod advice. In the
    // next row the directory belongs to someone else, so the message sends the user to that person
    // instead.
    QTest::newRow("a home the user may not write in, theirs")
        << "own home locked"
        << QStringList{
               "The data folder <folder> does not exist, and Tallymoor cannot create "
               "it: your user may not write in <parent>.",
               "chmod u+w <parent>"};
    QTest::newRow("a home the user may not write in, another's")
        << "other's home"
        << QStringList{"your user may not write in <parent>.",
                       "Ask whoever looks after this computer to create the folder and make it "
                       "yours",
                       "then run \"tallydb init <folder>\" in a terminal"};
}

void FirstRunTest::whereYesCannotWorkNothingIsAskedAndOneMessageSaysWhy() {
    QFETCH(QString, fault);
    QFETCH(QStringList, words);
    QDir dir(home_.path());
    QString folder = dir.filePath(QStringLiteral("Tally"));
    QString blocker;
    QString parent;
    // Held in a pointer so that it outlives the branch that makes it and can be ended right after
    // start().
    std::unique_ptr<tally::testsupport::UnprivilegedUser> user;
    if (fault == QLatin1String("file is the folder")) {
        QVERIFY(tally::testsupport::writeAll(folder, "a file"));
    } else if (fault == QLatin1String("share not mounted")) {
        blocker = dir.filePath(QStringLiteral("srv/business/Tally"));
        // QFile::link() takes the target first: the link is made at folder and points to blocker,
        // which is never created.
        QVERIFY(QFile::link(blocker, folder));
    } else if (fault == QLatin1String("file above")) {
        blocker = dir.filePath(QStringLiteral("home"));
        QVERIFY(tally::testsupport::writeAll(blocker, "a file"));
        folder = dir.filePath(QStringLiteral("home/Tally"));
    } else {
        // Root may write whatever the permission bits say, so these rows need a user bound by
        // them. It is made before the home directory, which is then created while it is active.
        user = std::make_unique<tally::testsupport::UnprivilegedUser>();
        QVERIFY(user->isActive());
        parent = fault == QLatin1String("own home locked") ? user->filePath(QStringLiteral("home"))
                                                           : home_.path();
        if (fault == QLatin1String("own home locked")) {
            QVERIFY(QDir().mkpath(parent));
            // 0555 takes the write permission from everyone, the owner included, but leaves
            // reading and searching, so the folder inside can still be looked up and found
            // missing. It must follow mkpath().
            QVERIFY(::chmod(QFile::encodeName(parent).constData(), 0555) == 0);
        }
        folder = QDir(parent).filePath(QStringLiteral("Tally"));
    }
    tally::data::setDataFolder(folder);
    f.platform->questionAnswers.push_back(true);

    MainWindow* main = start();
    // Ended before the first check, since a failing check returns from the test at once.
    user.reset();
    QVERIFY(main != nullptr);
    QCOMPARE(f.platform->calls, QStringList{QStringLiteral("message Tallymoor")});
    const auto& m = f.platform->messages.constFirst();
    QCOMPARE(m.style, tally::forms::kMbInformation);
    QCOMPARE(m.parent, QStringLiteral("Form1"));
    // w is a copy because the place markers are replaced in it, every occurrence at once: "mv
    // <folder> <folder>.old" becomes "mv /x/Tally /x/Tally.old" for a folder /x/Tally. A row uses
    // only markers whose variable its branch has set.
    for (QString w : std::as_const(words)) {
        w.replace(QStringLiteral("<folder>"), folder)
            .replace(QStringLiteral("<blocker>"), blocker)
            .replace(QStringLiteral("<parent>"), parent);
        QVERIFY2(m.text.contains(w), qPrintable(m.text + "\n--- lacks ---\n" + w));
    }
    // isDir() rather than exists(), because in the first row a file does exist at this path.
    QVERIFY(!QFileInfo(folder).isDir());
    if (fault == QLatin1String("share not mounted"))
        QVERIFY(!QFileInfo::exists(blocker));  // nothing made where the share belongs
    // The program goes on.
    QVERIFY(main->isVisible() && main->isEnabled());
    QCOMPARE(f.platform->endProgramCalls, 0);
}

void FirstRunTest::aFailureToCreateTablesIsOneSentenceThenTheTables_data() {
    QTest::addColumn<QStringList>("madeMeanwhile");  // by another program, before the disk fills
    QTest::addColumn<QString>("how");
    QTest::newRow("a full disk refuses them all")
        << QStringList{} << QStringLiteral("could not create any of its fourteen tables");
    // Three tables are there already, so 14 - 3 = 11 are refused. The names must be spelled
    // exactly as in the schema, because the test leaves them out of the expected list by a
    // case-sensitive comparison.
    QTest::newRow("tables another program made are not counted")
        << QStringList{QStringLiteral("Vendors.dbf"), QStringLiteral("Sales.dbf"),
                       QStringLiteral("invest.dbf")}
        << QStringLiteral("could not create 11 of its fourteen tables");
}

void FirstRunTest::aFailureToCreateTablesIsOneSentenceThenTheTables() {
    QFETCH(QStringList, madeMeanwhile);
    QFETCH(QString, how);
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    tally::data::setDataFolder(folder);
    // The disk fills (files may grow to 100 bytes, less than a table's header) once the
    // question is up and the other program is done.
    std::unique_ptr<tally::testsupport::FileSizeLimit> limit;
    // The order inside matters: the other program's tables are written before the limit is set,
    // which would refuse them too. A QVERIFY that fails here marks the test as failed but leaves
    // only this handler.
    f.platform->onQuestion = [&](const auto&) {
        if (!madeMeanwhile.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            for (const QString& name : std::as_const(madeMeanwhile)) {
                QVERIFY(tableWithARecord(QDir(folder).filePath(name)));
            }
        }
        limit = std::make_unique<tally::testsupport::FileSizeLimit>(100);
        QVERIFY(limit->ok());
    };
    f.platform->questionAnswers.push_back(true);

    MainWindow* main = start();
    // Lifted as soon as start-up is over, so the checks and the clean-up run without it.
    limit.reset();
    QVERIFY(main != nullptr);
    const QStringList calls = {QStringLiteral("question Tallymoor"),
                               QStringLiteral("message Tallymoor")};
    QCOMPARE(f.platform->calls, calls);
    const QString text = f.platform->messages.constFirst().text;
    const QString reason = QStringLiteral("the file has reached the largest size allowed");
    // arg() with three strings fills all the places in one go, so a "%1" inside the folder's path
    // would not be taken for a place to fill.
    QVERIFY2(text.contains(QStringLiteral("The data folder %1 is there, but Tallymoor %2: %3.")
                               .arg(folder, how, reason)),
             qPrintable(text));
    // One sentence for the cause, however many tables it refused.
    QCOMPARE(text.count(reason), 1);
    // Built in the schema's order, and the message must list the names in that order: 14 in the
    // first row, 11 in the second. The full stop after the last one shows that the list ends
    // there.
    QStringList missing;
    for (const auto& schema : tally::dbase::dataFolderSchema()) {
        const QString name = QString::fromStdString(schema.table) + QStringLiteral(".dbf");
        if (!madeMeanwhile.contains(name)) {
            missing << name;
        }
    }
    QVERIFY2(text.contains(QStringLiteral("Not created: ") + missing.join(QStringLiteral(", ")) +
                           QLatin1Char('.')),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Make room on the disk")), qPrintable(text));
    // The blank line before the command is part of the check: it has to stand in a paragraph of
    // its own.
    QVERIFY2(text.contains(QStringLiteral("\n\ntallydb init ") + folder), qPrintable(text));
    QVERIFY(main->isVisible() && main->isEnabled());
    QCOMPARE(f.platform->endProgramCalls, 0);
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
