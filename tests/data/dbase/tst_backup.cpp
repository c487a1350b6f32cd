// Backups of a data folder and their restore (data/dbase/backup.h): what a backup holds, that
// it is made under each table's locks, that nothing partial is left by a failure, a stop or a
// kill, which automatic backups are kept, and a restore that replaces the folder whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

#include "data/dbase/backup.h"
#include "data/dbase/io.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "support/failingenv.h"
#include "support/faults.h"
#include "support/files.h"

using namespace tally::dbase;
using tally::Result;
using tally::Status;
using tally::testsupport::readAll;
using tally::testsupport::snapshot;
using tally::testsupport::writeAll;

namespace {

const std::vector<FieldSpec> kNotes = {{"TITLE", FieldType::Character, 20},
                                       {"TEXT", FieldType::Memo}};

// 2027-01-04 10:32 local time, and days after it.
std::time_t at(int day, int hour = 10, int minute = 32) {
    std::tm tm{};
    tm.tm_year = 2027 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 4 + day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string s(const QString& q) {
    return q.toStdString();
}

QStringList names(const std::vector<Backup>& backups) {
    QStringList out;
    for (const Backup& b : backups)
        out << QString::fromStdString(b.name);
    return out;
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Holds a lock of one byte of a file on a descriptor of its own, as another user would.
struct OtherUser {
    int fd = -1;
    OtherUser(const QString& path, off_t offset, short type = F_WRLCK) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = offset;
        fl.l_len = 1;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~OtherUser() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int serial_ = 0;

    // A data folder with its fourteen tables, some records in two of them (one deleted), a
    // table with memos and a file of no table.
    QString dataFolder() {
        const QString folder = dir_.filePath(QString("shop%1/Tally").arg(++serial_));
        if (!initDataFolder(s(folder)).status())
            return {};
        auto vendors = Table::open(s(folder + "/Vendors.dbf"));
        auto checking = Table::open(s(folder + "/checking.dbf"));
        if (!vendors || !checking ||
            !(*vendors)->appendMany({{"Acme", "1 Road", "Leeds", "", "", "555"},
                                     {"Bolt", "", "York", "", "", ""},
                                     {"Cogs", "", "Hull", "", "", ""}},
                                    TextFormat::iso()) ||
            !(*vendors)->setDeleted(2, true) ||
            !(*checking)->append({"1", "2027-01-02", "77", "Bank", "100.00", "50.00", "", ""},
                                 TextFormat::iso()))
            return {};
        if (!Table::create(s(folder + "/Notes.dbf"), kNotes))
            return {};
        auto notes = Table::open(s(folder + "/Notes.dbf"));
        if (!notes || !(*notes)->append({"first", std::string(3000, 'x')}, TextFormat::iso()))
            return {};
        writeAll(folder + "/Tally.hlp", "help text");
        return folder;
    }

    QString backupsOf(const QString& folder) {
        return QString::fromStdString(backupsFolderOf(s(folder)));
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Every file of the folder, byte for byte, with the manifest's counts; named after the
    // minute, a second one in the same minute " (2)"; the kinds by their names.
    void backupHoldsTheWholeFolder() {
        const QString folder = dataFolder();
        QVERIFY(!folder.isEmpty());
        QDir(folder).mkdir("attachments");  // a folder inside: not part of the tables
        const QString backups = backupsOf(folder);
        QCOMPARE(backups, QFileInfo(folder).path() + "/Tally Backups");
        BackupOptions options;
        options.when = at(0);
        auto made = makeBackup(s(folder), s(backups), options);
        QVERIFY2(made, made.status().message().c_str());
        QCOMPARE(QString::fromStdString(made->name), QString("2027-01-04 10-32"));
        auto copy = snapshot(QString::fromStdString(made->path));
        QVERIFY(copy.remove(".tallymoor-backup"));
        auto original = snapshot(folder);
        QCOMPARE(copy.keys(), original.keys());
        QCOMPARE(copy, original);
        QVERIFY(copy.contains("Notes.dbt"));

        auto listed = listBackups(s(backups));
        QVERIFY(listed);
        QCOMPARE(listed->size(), std::size_t{1});
        const Backup& b = listed->front();
        QCOMPARE(b.kind, BackupKind::Manual);
        QCOMPARE(b.files.size(), std::size_t(original.size()));
        QCOMPARE(QString::fromStdString(b.from), folder);
        bool sawVendors = false;
        for (const BackupTable& t : b.tables) {
            if (t.file == "Vendors.dbf") {
                sawVendors = true;
                QCOMPARE(t.live, 2);
                QCOMPARE(t.deleted, 1);
            }
        }
        QVERIFY(sawVendors);
        QCOMPARE(b.tables.size(), std::size_t{15});
        QCOMPARE(b.liveRecords(), 4);

        options.kind = BackupKind::Automatic;
        auto automatic = makeBackup(s(folder), s(backups), options);
        options.kind = BackupKind::Manual;
        auto again = makeBackup(s(folder), s(backups), options);
        QVERIFY(automatic && again);
        QCOMPARE(QString::fromStdString(again->name), QString("2027-01-04 10-32 (2)"));
        listed = listBackups(s(backups));
        QVERIFY(listed);
        QCOMPARE(names(*listed), QStringList({"2027-01-04 10-32 automatic", "2027-01-04 10-32 (2)",
                                              "2027-01-04 10-32"}));
        QVERIFY(backedUpOn(*listed, at(0, 23, 59)));
        QVERIFY(!backedUpOn(*listed, at(1, 0, 1)));
    }

    // While a table is copied its whole lock region is held: another user's change waits
    // for the copy. A writer that holds a lock makes the backup wait, then give up, naming
    // the table; nothing is left of it.
    void backupIsMadeUnderTheTablesLocks() {
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        auto other = Table::open(s(folder + "/Vendors.dbf"));
        QVERIFY(other);
        (*other)->setLockTimeout(std::chrono::milliseconds(50));
        auto original = (*other)->read(1);
        QVERIFY(original);
        Status duringCopy;
        bool copying = false;
        BackupOptions options;
        options.progress = [&](const BackupProgress& p) {
            if (p.file.ends_with("/Vendors.dbf") && !copying) {
                copying = true;
                duringCopy =
                    (*other)->update(1, *original, {std::string("Zed")}, TextFormat::iso());
            }
            return true;
        };
        auto made = makeBackup(s(folder), s(backups), options);
        QVERIFY2(made, made.status().message().c_str());
        QVERIFY(copying);
        QVERIFY(!duringCopy);
        QVERIFY(duringCopy.fault() != nullptr);
        QCOMPARE(duringCopy.fault()->kind, tally::Fault::Kind::Locked);
        QVERIFY((*other)->update(1, *original, {std::string("Zed")}, TextFormat::iso()));

        // A record being written (its lock held): the backup waits, then says so.
        OtherUser writer(folder + "/checking.dbf", io::recordLockOffset(1));
        QVERIFY(writer.fd >= 0);
        options.progress = nullptr;
        options.lockTimeout = std::chrono::milliseconds(100);
        auto refused = makeBackup(s(folder), s(backups), options);
        QVERIFY(!refused);
        QVERIFY(refused.status().fault() != nullptr);
        QCOMPARE(refused.status().fault()->kind, tally::Fault::Kind::Locked);
        QVERIFY(QString::fromStdString(refused.status().message()).contains("checking.dbf"));
        QCOMPARE(
            QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            1);
    }

    // Whatever write or sync fails (a full disk part way, a sync refused), nothing of
    // the backup is left and the folder is as it was; every one of them is tried, until the
    // backup no longer reaches the failing one.
    void everyFailingWriteLeavesNothing() {
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        QDir().mkpath(backups);
        const auto before = snapshot(folder);
        tally::testsupport::FailingEnv failing;
        BackupOptions options;
        options.env = &failing;
        int n = 1;
        for (;; ++n) {
            failing.failNth(n);
            auto made = makeBackup(s(folder), s(backups), options);
            if (made)
                break;
            QCOMPARE(failing.failed(), 1);
            QCOMPARE(
                QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            QCOMPARE(snapshot(folder), before);
        }
        QVERIFY2(n > 30, qPrintable(QString::number(n)));
        auto listed = listBackups(s(backups));
        QVERIFY(listed && listed->size() == 1);
    }

    // A file-size limit (EFBIG, as the disk's quota or a full disk says it) and a stop leave
    // no backup and no hidden copy.
    void failedBackupLeavesNothing_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("a file-size limit under the memo file's size") << false;
        QTest::newRow("stopped part way") << true;
    }
    void failedBackupLeavesNothing() {
        QFETCH(bool, stop);
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        QDir().mkpath(backups);
        const auto before = snapshot(folder);
        BackupOptions options;
        int files = 0;
        if (stop)
            options.progress = [&](const BackupProgress& p) {
                return p.file.empty() || ++files < 6;
            };
        Result<Backup> made = Status::internal("not run");
        if (!stop) {
            tally::testsupport::FileSizeLimit limit(2048);
            QVERIFY(limit.ok());
            made = makeBackup(s(folder), s(backups), options);
        } else {
            made = makeBackup(s(folder), s(backups), options);
        }
        QVERIFY(!made);
        if (!stop) {
            QVERIFY(made.status().fault() != nullptr);
            QCOMPARE(made.status().fault()->sysError, EFBIG);
        }
        QCOMPARE(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(snapshot(folder), before);
        auto listed = listBackups(s(backups));
        QVERIFY(listed && listed->empty());
    }

    // A backup killed part way through a table leaves no backup; the next one removes the
    // hidden copy and is whole.
    void killedBackupLeavesNoBackup() {
        const QString folder = dataFolder();
        // A table large enough to be copied in several pieces.
        auto checking = Table::open(s(folder + "/checking.dbf"));
        QVERIFY(checking);
        std::vector<std::vector<std::string>> rows(
            30000, {"1", "2027-01-02", "77", "Bank", "1.00", "2.00", "", ""});
        QVERIFY((*checking)->appendMany(rows, TextFormat::iso()));
        const QString backups = backupsOf(folder);
        QProcess worker;
        worker.start(BACKUP_WORKER, {"backup", folder, backups, "copy", "1048576"});
        QVERIFY(worker.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += worker.readAllStandardOutput()).startsWith("at copy"),
                                 60000);
        QVERIFY(::kill(static_cast<pid_t>(worker.processId()), SIGKILL) == 0);
        QVERIFY(worker.waitForFinished());
        auto listed = listBackups(s(backups));
        QVERIFY(listed && listed->empty());
        const QStringList left =
            QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), 1);
        QVERIFY(left.front().startsWith(".partial-"));

        auto made = makeBackup(s(folder), s(backups));
        QVERIFY(made);
        QCOMPARE(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QString::fromStdString(made->name)});
    }

    // Of the automatic backups the newest seven stay, then the newest of each of four weeks
    // before them; the others go. Backups made by hand or before a restore always stay.
    void pruningKeepsSevenDailyAndFourWeekly() {
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        BackupOptions options;
        options.kind = BackupKind::Automatic;
        // A backup every day for 50 days: 2027-01-04 (a Monday) to 2027-02-22.
        for (int day = 0; day < 50; ++day) {
            options.when = at(day);
            QVERIFY(makeBackup(s(folder), s(backups), options));
        }
        options.kind = BackupKind::Manual;
        options.when = at(2);
        QVERIFY(makeBackup(s(folder), s(backups), options));
        auto removed = pruneAutomaticBackups(s(backups));
        QVERIFY(removed);
        QCOMPARE(removed->size(), std::size_t{50 - 7 - 4});
        auto listed = listBackups(s(backups));
        QVERIFY(listed);
        QCOMPARE(names(*listed),
                 QStringList({// the seven newest days, 2027-02-16 to 2027-02-22
                              "2027-02-22 10-32 automatic", "2027-02-21 10-32 automatic",
                              "2027-02-20 10-32 automatic", "2027-02-19 10-32 automatic",
                              "2027-02-18 10-32 automatic", "2027-02-17 10-32 automatic",
                              "2027-02-16 10-32 automatic",
                              // the newest of each week before (Monday 02-15 ... Sunday)
                              "2027-02-15 10-32 automatic", "2027-02-14 10-32 automatic",
                              "2027-02-07 10-32 automatic", "2027-01-31 10-32 automatic",
                              // made by hand
                              "2027-01-06 10-32"}));
        // Once more: nothing else goes.
        removed = pruneAutomaticBackups(s(backups));
        QVERIFY(removed && removed->empty());
    }

    // The folder becomes the backup: changed and added records go back, a file the backup
    // lacks goes, a folder inside stays. What it held first is a backup of its own.
    void restorePutsTheBackupInPlace() {
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        QDir(folder).mkdir("attachments");
        writeAll(folder + "/attachments/a.txt", "kept");
        BackupOptions options;
        options.when = at(0);
        auto made = makeBackup(s(folder), s(backups), options);
        QVERIFY(made);
        const auto backedUp = snapshot(folder);
        {
            auto vendors = Table::open(s(folder + "/Vendors.dbf"));
            QVERIFY(vendors && (*vendors)->append({"Dyes", "", "", "", "", ""}, TextFormat::iso()));
        }
        writeAll(folder + "/new.txt", "made after");
        const auto changed = snapshot(folder);

        RestoreOptions restore;
        restore.when = at(1);
        auto restored = restoreBackup(made->path, s(folder), restore);
        QVERIFY2(restored, restored.status().message().c_str());
        QCOMPARE(snapshot(folder), backedUp);
        QCOMPARE(QString::fromStdString(restored->before.name),
                 QString("2027-01-05 10-32 before restore"));
        auto first = snapshot(QString::fromStdString(restored->before.path));
        first.remove(".tallymoor-backup");
        auto changedFiles = changed;
        changedFiles.remove("attachments/a.txt");
        QCOMPARE(first, changedFiles);
        // Nothing of the restore's own is left beside the folder or in it.
        QCOMPARE(QDir(QFileInfo(folder).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Tally", "Tally Backups"}));
        QVERIFY(finishInterruptedRestore(s(folder)));
        QCOMPARE(snapshot(folder), backedUp);
    }

    // A program that has a table open (its use lock), or one writing a table, keeps the
    // restore off, with the tables named; the folder stays as it is.
    void restoreRefusesTablesInUse_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("words");
        QTest::newRow("a program has it open") << qint64(kUseLockOffset) << "Tallymoor";
        QTest::newRow("a program writes a record") << qint64(io::recordLockOffset(3)) << "writing";
        QTest::newRow("a program appends") << qint64(io::appendLockOffset()) << "writing";
    }
    void restoreRefusesTablesInUse() {
        QFETCH(qint64, offset);
        QFETCH(QString, words);
        const QString folder = dataFolder();
        auto made = makeBackup(s(folder), s(backupsOf(folder)));
        QVERIFY(made);
        writeAll(folder + "/new.txt", "made after");
        const auto before = snapshot(folder);
        {
            OtherUser other(folder + "/Customer.dbf", static_cast<off_t>(offset),
                            offset == kUseLockOffset ? F_RDLCK : F_WRLCK);
            QVERIFY(other.fd >= 0);
            auto uses = tablesInUse(s(folder));
            QVERIFY(uses);
            QCOMPARE(uses->size(), std::size_t{1});
            QVERIFY(uses->front().file.ends_with("/Customer.dbf"));
            QCOMPARE(uses->front().open, offset == kUseLockOffset);
            RestoreOptions options;
            options.lockTimeout = std::chrono::milliseconds(50);
            auto refused = restoreBackup(made->path, s(folder), options);
            QVERIFY(!refused);
            const QString message = QString::fromStdString(refused.status().message());
            QVERIFY2(message.contains("Customer.dbf") && message.contains(words),
                     qPrintable(message));
            QCOMPARE(snapshot(folder), before);
        }
        auto uses = tablesInUse(s(folder));
        QVERIFY(uses && uses->empty());
        QVERIFY(restoreBackup(made->path, s(folder)));
        QVERIFY(!QFile::exists(folder + "/new.txt"));
    }

    // A use lock taken while a restore holds the table waits for it, and then holds the file
    // the restore put in place.
    void useLockFollowsARestore() {
        const QString folder = dataFolder();
        auto made = makeBackup(s(folder), s(backupsOf(folder)));
        QVERIFY(made);
        const ino_t before = inodeOf(folder + "/Vendors.dbf");
        QVERIFY(before != 0);
        UseLock use;
        RestoreOptions options;
        bool tried = false;
        bool heldOff = false;
        options.progress = [&](const BackupProgress& p) {
            if (p.step == BackupProgress::Step::Swap && !tried) {
                tried = true;
                // Held off by the restore: the wait runs out.
                heldOff = !use.acquire(s(folder + "/Vendors.dbf"), std::chrono::milliseconds(20));
            }
            return true;
        };
        QVERIFY(restoreBackup(made->path, s(folder), options));
        QVERIFY(tried);
        QVERIFY(heldOff);
        QVERIFY(use.acquire(s(folder + "/Vendors.dbf")));
        auto uses = tablesInUse(s(folder));
        QVERIFY(uses && uses->size() == 1 && uses->front().open);
        const ino_t after = inodeOf(folder + "/Vendors.dbf");
        QVERIFY(after != 0 && after != before);
    }

    // A restore killed before the folders are exchanged leaves the old folder; the copy it
    // was making beside it is removed by the next restore, which then works.
    void killedRestoreLeavesTheOldFolder_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("while the folder is backed up first") << "first";
        QTest::newRow("while the backup is copied beside the folder") << "stage";
        QTest::newRow("just before the folders are exchanged") << "swap";
    }
    void killedRestoreLeavesTheOldFolder() {
        QFETCH(QString, step);
        const QString folder = dataFolder();
        const QString backups = backupsOf(folder);
        BackupOptions options;
        options.when = at(0);
        auto made = makeBackup(s(folder), s(backups), options);
        QVERIFY(made);
        const auto backedUp = snapshot(folder);
        writeAll(folder + "/new.txt", "made after");
        const auto current = snapshot(folder);
        QProcess worker;
        worker.start(BACKUP_WORKER,
                     {"restore", QString::fromStdString(made->path), folder, step, "1"});
        QVERIFY(worker.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += worker.readAllStandardOutput()).startsWith("at " + step.toUtf8()), 60000);
        QVERIFY(::kill(static_cast<pid_t>(worker.processId()), SIGKILL) == 0);
        QVERIFY(worker.waitForFinished());
        QCOMPARE(snapshot(folder), current);
        QVERIFY(finishInterruptedRestore(s(folder)));
        QCOMPARE(snapshot(folder), current);
        QCOMPARE(QDir(QFileInfo(folder).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Tally", "Tally Backups"}));
        QVERIFY(restoreBackup(made->path, s(folder)));
        QCOMPARE(snapshot(folder), backedUp);
    }

    // Whatever write or sync of a restore fails, the folder is as it was or as the backup
    // holds it, never a mix; what the failed restores left beside it is removed, and the
    // restore works once the disk does.
    void everyFailingWriteOfARestoreLeavesOneFolderOrTheOther() {
        const QString folder = dataFolder();
        BackupOptions backupOptions;
        backupOptions.when = at(0);
        auto made = makeBackup(s(folder), s(backupsOf(folder)), backupOptions);
        QVERIFY(made);
        const auto backedUp = snapshot(folder);
        writeAll(folder + "/new.txt", "made after");
        const auto current = snapshot(folder);
        tally::testsupport::FailingEnv failing;
        RestoreOptions options;
        options.env = &failing;
        int n = 1;
        for (;; ++n) {
            failing.failNth(n);
            auto restored = restoreBackup(made->path, s(folder), options);
            if (restored)
                break;
            const auto now = snapshot(folder);
            QVERIFY2(now == current || now == backedUp, qPrintable(QString::number(n)));
            if (now == backedUp)
                writeAll(folder + "/new.txt", "made after");
        }
        QVERIFY2(n > 30, qPrintable(QString::number(n)));
        QCOMPARE(snapshot(folder), backedUp);
        QCOMPARE(QDir(QFileInfo(folder).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Tally", "Tally Backups"}));
    }

    // A backup that lost a file it was made with is refused, and nothing changes.
    void restoreRefusesAnIncompleteBackup() {
        const QString folder = dataFolder();
        auto made = makeBackup(s(folder), s(backupsOf(folder)));
        QVERIFY(made);
        QVERIFY(QFile::remove(QString::fromStdString(made->path) + "/Loan.dbf"));
        writeAll(folder + "/new.txt", "made after");
        const auto before = snapshot(folder);
        auto refused = restoreBackup(made->path, s(folder));
        QVERIFY(!refused);
        QVERIFY(QString::fromStdString(refused.status().message()).contains("Loan.dbf"));
        QCOMPARE(snapshot(folder), before);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
