// The program's backups, through its windows: File › Back Up Now stores what is typed and
// backs the folder up, with a progress bar on a large table and the result told; a file-size
// limit leaves no backup; File › Restore lists the backups and puts one back, the forms then
// showing what it holds, and refuses while another running copy holds the tables; the day's
// automatic backup runs once a day in the background and keeps 7 daily and 4 weekly copies.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "accounts/ledgerfixture.h"
#include "accounts/registry.h"
#include "backups/backupnow.h"
#include "backups/dailybackup.h"
#include "backups/restorewindow.h"
#include "binding/datacontrol.h"
#include "binding/listwindow.h"
#include "calculators/calculators.h"
#include "data/dbase/backup.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "records/registry.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "support/datafolder.h"
#include "support/faults.h"
#include "support/testplatform.h"

using tally::forms::Forms;
using tally::testsupport::DataFolder;
using tally::testsupport::TestPlatform;
namespace dbase = tally::dbase;

namespace {

const QList<QStringList> kVendors = {{"Ann Smith", "1 High St", "Leeds"},
                                     {"Bob Jones", "2 Low St", "York"}};

std::string s(const QString& q) {
    return q.toStdString();
}

QString box(QWidget* form, int i) {
    return form->findChild<QLineEdit*>(QStringLiteral("txtFields_%1").arg(i))->text();
}

void typeInto(QWidget* form, int i, const QString& text) {
    auto* b = form->findChild<QLineEdit*>(QStringLiteral("txtFields_%1").arg(i));
    b->selectAll();
    QTest::keyClicks(b, text);
}

// The form's own shortcut for a key, as the key runs it.
void runShortcut(QWidget* form, QKeyCombination key) {
    for (QShortcut* shortcut : form->findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(key)) {
            Q_EMIT shortcut->activated();
        }
    }
}

std::time_t daysAgo(int days) {
    return std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
}

// The value of the first field of each live record of a table file.
QStringList names(const QString& path) {
    QStringList out;
    auto t = dbase::Table::open(s(path), dbase::OpenMode::ReadOnly);
    if (!t) {
        return {"<" + QString::fromStdString(t.status().message()) + ">"};
    }
    for (std::uint32_t r = 1; r <= (*t)->recordCount(); ++r) {
        auto rec = (*t)->read(r);
        if (rec && !rec->deleted()) {
            out << QString::fromStdString(*(*t)->text(rec->view(), 0, dbase::TextFormat::iso()));
        }
    }
    return out;
}

// Counts how often a window of that name is shown, however briefly.
struct ShowWatcher : QObject {
    explicit ShowWatcher(QString watched) : name(std::move(watched)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == name) {
            ++shown;
        }
        return false;
    }
    QString name;
    int shown = 0;
};

}  // namespace

class TestBackups : public QObject {
    Q_OBJECT
    std::unique_ptr<DataFolder> folder_;
    TestPlatform* platform_ = nullptr;

    QString backupsFolder() const {
        return QString::fromStdString(dbase::backupsFolderOf(s(folder_->path())));
    }
    std::vector<dbase::Backup> backups() const {
        auto listed = dbase::listBackups(s(backupsFolder()));
        return listed ? *listed : std::vector<dbase::Backup>();
    }
    tally::shell::MainWindow* mainWindow() {
        return Forms::instance().find<tally::shell::MainWindow>(QStringLiteral("Form1"));
    }
    QAction* fileEntry(const char* name) {
        return mainWindow()->menuBar()->findChild<QAction*>(QLatin1String(name));
    }
    QWidget* showForm(const QString& name) {
        QWidget* f = Forms::instance().show(name);
        if (f != nullptr) {
            f->activateWindow();
            (void)QTest::qWaitFor([f] { return QApplication::activeWindow() == f; });
        }
        return f;
    }

private Q_SLOTS:
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        QVERIFY(folder_->isValid());
        QVERIFY(folder_->createTable(QStringLiteral("Vendors"), kVendors));
        Forms::instance().reset();
        tally::shell::registerShellForms();
        tally::records::registerRecordEditors();
        tally::calculators::registerCalculators();
        tally::accounts::registerAccountForms();
        QVERIFY(Forms::instance().show(QStringLiteral("Form1")) != nullptr);
    }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("dlgRestore")) {
                delete w;
            }
        }
        Forms::instance().reset();
        folder_.reset();
    }

    // File › Back Up Now stores the record being typed first, then copies the folder and says
    // where to; on a small folder no progress bar shows.
    void backUpNowStoresWhatIsTyped() {
        QWidget* vendors = showForm(QStringLiteral("frmVendors"));
        QVERIFY(vendors != nullptr);
        typeInto(vendors, 0, QStringLiteral("Ann Smythe"));
        vendors->hide();  // Close keeps the record pending
        ShowWatcher progress(QStringLiteral("dlgBackupProgress"));
        fileEntry("mnuFileBackup")->trigger();
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages.front().title, QString("Back Up Now"));
        const auto made = backups();
        QCOMPARE(made.size(), std::size_t{1});
        QCOMPARE(platform_->messages.front().text,
                 QString("The data folder %1 was backed up to\n\n%2\n\n2 records in 1 table, %3.")
                     .arg(folder_->path(), QString::fromStdString(made.front().path),
                          QLocale().formattedDataSize(qint64(made.front().bytes), 1,
                                                      QLocale::DataSizeSIFormat)));
        QCOMPARE(names(QString::fromStdString(made.front().path) + "/Vendors.dbf"),
                 QStringList({"Ann Smythe", "Bob Jones"}));
        QCOMPARE(progress.shown, 0);
    }

    // A table of many megabytes is copied under a progress bar; a file-size limit stops the
    // copy, and the message says why, with nothing of the backup left.
    void largeTableShowsProgressAndALimitLeavesNothing() {
        QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 1));
        {
            auto t = dbase::Table::open(s(folder_->tablePath(QStringLiteral("checking"))));
            QVERIFY(t);
            std::vector<std::vector<std::string>> rows(
                200000, {"1", "2027-01-02", "77", "Bank", "1.00", "2.00", "", ""});
            QVERIFY((*t)->appendMany(rows, dbase::TextFormat::iso()));
        }
        ShowWatcher progress(QStringLiteral("dlgBackupProgress"));
        tally::backups::backUpNow(mainWindow());
        QCOMPARE(platform_->messages.size(), 1);
        QVERIFY2(platform_->messages.front().text.contains("was backed up to"),
                 qPrintable(platform_->messages.front().text));
        QVERIFY(progress.shown > 0);

        {
            tally::testsupport::FileSizeLimit limit(1 << 20);
            QVERIFY(limit.ok());
            tally::backups::backUpNow(mainWindow());
        }
        QCOMPARE(platform_->messages.size(), 2);
        const QString told = platform_->messages.back().text;
        QVERIFY2(told.startsWith("The data folder could not be backed up. Nothing of the backup "
                                 "was kept, and the data folder is as it was.") &&
                     told.contains("File too large") && told.contains("raise the limit"),
                 qPrintable(told));
        QCOMPARE(backups().size(), std::size_t{1});
        QCOMPARE(QDir(backupsFolder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .size(),
                 1);
    }

    // File › Restore lists the backups newest first with their records; Restore (after Yes)
    // puts the chosen one back, the open forms show it at once, and the folder as it was is a
    // backup of its own in the list.
    void restorePutsABackupBackOnTheForms() {
        dbase::BackupOptions options;
        options.when = daysAgo(2);
        QVERIFY(dbase::makeBackup(s(folder_->path()), s(backupsFolder()), options));
        QVERIFY(folder_->appendAsOtherUser(QStringLiteral("Vendors"), {"NAME=Cy Brown"}));
        options.when = daysAgo(1);
        options.kind = dbase::BackupKind::Automatic;
        QVERIFY(dbase::makeBackup(s(folder_->path()), s(backupsFolder()), options));
        QVERIFY(folder_->appendAsOtherUser(QStringLiteral("Vendors"), {"NAME=Dee Lane"}));

        QWidget* vendors = showForm(QStringLiteral("frmVendors"));
        QVERIFY(vendors != nullptr);
        auto* data = vendors->findChild<tally::data::DataControl*>(QStringLiteral("Data1"));
        QVERIFY(data->userMoveLast());
        QCOMPARE(box(vendors, 0), QString("Dee Lane"));
        // Its List window (Ctrl+L), open on the table as it is now.
        runShortcut(vendors, Qt::CTRL | Qt::Key_L);
        QVERIFY(tally::data::listWindowOf(vendors) != nullptr);
        QCOMPARE(tally::data::listWindowOf(vendors)->model()->rowCount(), 4);
        vendors->hide();

        fileEntry("mnuFileRestore")->trigger();
        auto* window = qobject_cast<tally::backups::RestoreWindow*>([] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("dlgRestore") && w->isVisible()) {
                    return w;
                }
            }
            return static_cast<QWidget*>(nullptr);
        }());
        QVERIFY(window != nullptr);
        QTreeWidget* list = window->list();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), QString("automatic"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString("3"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("made by hand"));
        QCOMPARE(list->topLevelItem(1)->text(2), QString("2"));
        list->setCurrentItem(list->topLevelItem(1));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblBackupTables"))->text(),
                 QString("Records: Vendors.dbf 2."));

        platform_->questionAnswers.push_back(true);
        window->findChild<QPushButton*>(QStringLiteral("cmdRestore"))->click();
        QCOMPARE(platform_->questions.size(), 1);
        QVERIFY(platform_->questions.front().text.startsWith(
            "Put the data folder " + folder_->path() + " back as it was on "));
        QCOMPARE(platform_->messages.size(), 1);
        QVERIFY2(platform_->messages.front().text.startsWith("The data folder " + folder_->path() +
                                                             " now holds what it held on "),
                 qPrintable(platform_->messages.front().text));
        QCOMPARE(folder_->stored(QStringLiteral("Vendors"), QStringLiteral("NAME")),
                 QStringList({"Ann Smith", "Bob Jones"}));
        // The form shows the restored table: its first record, and two in all.
        QCOMPARE(box(vendors, 0), QString("Ann Smith"));
        QCOMPARE(data->recordset()->count(), 2);
        QVERIFY(data->userMoveLast());
        QCOMPARE(box(vendors, 0), QString("Bob Jones"));
        // The List window that read the old file is gone; a new one lists the restored table.
        QTRY_VERIFY(tally::data::listWindowOf(vendors) == nullptr);
        QVERIFY(showForm(QStringLiteral("frmVendors")) == vendors);
        runShortcut(vendors, Qt::CTRL | Qt::Key_L);
        QVERIFY(tally::data::listWindowOf(vendors) != nullptr);
        QCOMPARE(tally::data::listWindowOf(vendors)->model()->rowCount(), 2);
        vendors->hide();
        // The folder as it was is the newest backup now.
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(1), QString("before a restore"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString("4"));
    }

    // While another copy of Tallymoor has a table open, Restore changes nothing and says
    // so; the forms go on with their tables.
    void restoreRefusedWhileAnotherCopyRuns() {
        QVERIFY(dbase::makeBackup(s(folder_->path()), s(backupsFolder())));
        QVERIFY(folder_->appendAsOtherUser(QStringLiteral("Vendors"), {"NAME=Cy Brown"}));
        QWidget* vendors = showForm(QStringLiteral("frmVendors"));
        QVERIFY(vendors != nullptr);
        vendors->hide();
        dbase::UseLock otherCopy;
        QVERIFY(otherCopy.acquire(s(folder_->tablePath(QStringLiteral("Vendors")))));
        auto* window = tally::backups::openRestoreWindow(mainWindow());
        platform_->questionAnswers.push_back(true);
        window->restoreChosen();
        QCOMPARE(platform_->messages.size(), 1);
        const QString told = platform_->messages.front().text;
        QVERIFY2(told.startsWith("The data folder " + folder_->path() +
                                 " was not restored; nothing in it was changed.") &&
                     told.contains("another copy of Tallymoor (on this computer or another) has " +
                                   folder_->tablePath(QStringLiteral("Vendors")) + " open"),
                 qPrintable(told));
        QCOMPARE(folder_->stored(QStringLiteral("Vendors"), QStringLiteral("NAME")).size(), 3);
        auto* data = vendors->findChild<tally::data::DataControl*>(QStringLiteral("Data1"));
        QVERIFY(data->recordset() != nullptr);
        QCOMPARE(data->recordset()->count(), 3);
    }

    // The first start of a day backs up in the background, once; the automatic backups
    // beyond 7 daily and 4 weekly ones go. A failure is told once, over the main window.
    void dailyBackupOncePerDay() {
        dbase::BackupOptions options;
        options.kind = dbase::BackupKind::Automatic;
        for (int day = 40; day >= 1; --day) {
            options.when = daysAgo(day);
            QVERIFY(dbase::makeBackup(s(folder_->path()), s(backupsFolder()), options));
        }
        auto* daily = new tally::backups::DailyBackup(mainWindow());
        QSignalSpy done(daily, &tally::backups::DailyBackup::finished);
        QVERIFY(daily->running());
        QVERIFY(done.wait(60000));
        QVERIFY(done.front().front().value<tally::Status>());
        const auto kept = backups();
        QCOMPARE(kept.size(), std::size_t{7 + 4});
        QVERIFY(dbase::backedUpOn(kept, std::time(nullptr)));
        QCOMPARE(kept.front().kind, dbase::BackupKind::Automatic);
        QVERIFY(platform_->messages.isEmpty());

        // A second start the same day makes none.
        auto* again = new tally::backups::DailyBackup(mainWindow());
        QVERIFY(!again->running());
        QCOMPARE(backups().size(), std::size_t{11});
    }

    void dailyBackupFailureIsTold() {
        QVERIFY(folder_->createTable(QStringLiteral("Customer"),
                                     QList<QStringList>(200, QStringList{"A customer"})));
        tally::testsupport::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        auto* daily = new tally::backups::DailyBackup(mainWindow());
        QSignalSpy done(daily, &tally::backups::DailyBackup::finished);
        QVERIFY(done.wait(60000));
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages.front().title, QString("Automatic Backup"));
        QVERIFY2(platform_->messages.front().text.startsWith(
                     "Today's automatic backup could not be made."),
                 qPrintable(platform_->messages.front().text));
        QVERIFY(backups().empty());
    }
};

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
