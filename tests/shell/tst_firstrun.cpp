// The first run: the question about a missing data folder, asked once the main window is up,
// and what Yes, No and a failure to create do.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include "data/catalogue.h"
#include "data/datafolder.h"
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
    if (!Table::create(path.toStdString(), {{"NAME", FieldType::Character, 20}})) {
        return false;
    }
    auto t = Table::open(path.toStdString());
    return t && (*t)->appendMany({{"Acme Supply"}}, tally::dbase::TextFormat::iso());
}

}  // namespace

class FirstRunTest : public QObject {
    Q_OBJECT
    ShellFixture f;
    QTemporaryDir home_;

    // Starts as the program does: the splash screen, its timer's hand-over to the main window,
    // then the event loop, which asks the question when it is to be asked.
    MainWindow* start() {
        auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(QStringLiteral("Form2")));
        if (splash == nullptr) {
            return nullptr;
        }
        // The splash screen's own timer hands over (at once: these tests are not about its
        // time); the question waits for the event loop after that.
        if (!QTest::qWaitFor([] { return Forms::instance().isLoaded(QStringLiteral("Form1")); },
                             kWaitMs)) {
            return nullptr;
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return mainWindow();
    }

private slots:
    void init() {
        f.init(std::chrono::milliseconds(0));
        QVERIFY(home_.isValid());
    }
    void cleanup() {
        f.cleanup();
        QDir(home_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(home_.path()));
    }

    void aMissingFolderIsAskedAboutOnceOverTheMainWindow();
    void yesCreatesTheFourteenTablesTheFormsOpen();
    void aFolderThatIsThereIsNeverAskedAbout_data();
    void aFolderThatIsThereIsNeverAskedAbout();
    void tablesMadeWhileTheQuestionIsOpenAreLeftAlone();
    void aFailureToCreateIsOneMessageWithItsCause_data();
    void aFailureToCreateIsOneMessageWithItsCause();
};

void FirstRunTest::aMissingFolderIsAskedAboutOnceOverTheMainWindow() {
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    tally::data::setDataFolder(folder);
    bool mainShown = false;
    f.platform->onQuestion = [&mainShown](const auto&) {
        MainWindow* main = mainWindow();
        mainShown = main != nullptr && main->isVisible() && main->isEnabled() &&
                    !Forms::instance().isLoaded(QStringLiteral("Form2"));
    };
    f.platform->questionAnswers.push_back(false);

    MainWindow* main = start();
    QVERIFY(main != nullptr);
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
    QCOMPARE(f.platform->calls, QStringList{QStringLiteral("question Tallymoor")});
    QVERIFY(main->isVisible() && main->isEnabled());

    // Later Abouts and their "OK!" never ask again.
    for (int i = 0; i < 2; ++i) {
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
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files).size(), 14);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 14);
    for (const auto& table : tally::data::catalogue()) {
        const QString path = QDir(folder).filePath(table.table + QStringLiteral(".dbf"));
        auto opened = Table::open(path.toStdString());
        QVERIFY2(opened, opened ? "" : opened.status().message().c_str());
        QCOMPARE((*opened)->recordCount(), 0U);
        QStringList bound;
        for (const auto& field : table.fields) {
            bound << field.name;
        }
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
    const auto before = snapshot(folder);
    tally::data::setDataFolder(folder);
    f.platform->questionAnswers.push_back(true);

    QVERIFY(start() != nullptr);
    QVERIFY(f.platform->calls.isEmpty());
    QCOMPARE(snapshot(folder), before);
}

void FirstRunTest::tablesMadeWhileTheQuestionIsOpenAreLeftAlone() {
    const QString folder = QDir(home_.path()).filePath(QStringLiteral("Tally"));
    tally::data::setDataFolder(folder);
    QByteArray theirs;
    // Another program (tallydb init, a copy from a backup) makes the folder meanwhile.
    f.platform->onQuestion = [&](const auto&) {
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

void FirstRunTest::aFailureToCreateIsOneMessageWithItsCause_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("what");
    // Each holds for root too: a file in the path, a file-size limit, a user the folder's
    // permissions bind.
    QTest::newRow("a file where a folder must be") << "file in the path"
                                                   << "cannot create the folder: Not a directory"
                                                   << "could not create the data folder";
    QTest::newRow("a full disk") << "full disk"
                                 << "cannot write: File too large"
                                 << "but not all of its tables";
    QTest::newRow("no permission to write there") << "read-only parent"
                                                  << "cannot create the folder: Permission denied"
                                                  << "could not create the data folder";
}

void FirstRunTest::aFailureToCreateIsOneMessageWithItsCause() {
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    QFETCH(QString, what);
    QDir dir(home_.path());
    QString folder = dir.filePath(QStringLiteral("Tally"));
    std::unique_ptr<tally::testsupport::FileSizeLimit> limit;
    std::unique_ptr<tally::testsupport::UnprivilegedUser> user;
    if (fault == QLatin1String("file in the path")) {
        QVERIFY(tally::testsupport::writeAll(dir.filePath(QStringLiteral("home")), "a file"));
        folder = dir.filePath(QStringLiteral("home/Tally"));
    } else if (fault == QLatin1String("full disk")) {
        limit = std::make_unique<tally::testsupport::FileSizeLimit>(100);
        QVERIFY(limit->ok());
    } else {
        user = std::make_unique<tally::testsupport::UnprivilegedUser>();
        QVERIFY(user->isActive());
        const QString locked = user->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        folder = QDir(locked).filePath(QStringLiteral("Tally"));
    }
    tally::data::setDataFolder(folder);
    f.platform->questionAnswers.push_back(true);

    MainWindow* main = start();
    limit.reset();
    user.reset();
    QVERIFY(main != nullptr);
    const QStringList calls = {QStringLiteral("question Tallymoor"),
                               QStringLiteral("message Tallymoor")};
    QCOMPARE(f.platform->calls, calls);
    const auto& m = f.platform->messages.constFirst();
    QCOMPARE(m.style, tally::forms::kMbInformation);
    QCOMPARE(m.parent, QStringLiteral("Form1"));
    QVERIFY2(m.text.contains(what), qPrintable(m.text));
    QVERIFY2(m.text.contains(cause), qPrintable(m.text));
    QVERIFY2(m.text.contains(QStringLiteral("tallydb init ") + folder), qPrintable(m.text));
    // The program goes on.
    QVERIFY(main->isVisible() && main->isEnabled());
    QCOMPARE(f.platform->endProgramCalls, 0);
}

QTEST_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
