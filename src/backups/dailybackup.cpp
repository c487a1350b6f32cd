/*
 * Decides at construction whether today still needs a backup, makes it on a low-priority thread
 * and reports on the GUI thread. The worker queues report(), which shows a failure and emits
 * finished(); when no worker is started, neither happens. The destructor stops a running copy
 * through stop_, which the copy's progress function reads.
 */
#include "backups/dailybackup.h"

#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include "backups/backupwords.h"
#include "data/datafolder.h"
#include "data/dbase/backup.h"
#include "forms/platform.h"

namespace tally::backups {

DailyBackup::DailyBackup(QWidget* owner) : QObject(owner), owner_(owner) {
    setObjectName(QStringLiteral("dailyBackup"));
    const QString folder = data::dataFolder();
    if (!QFileInfo(folder).isDir()) {
        return;
    }
    const std::string path = folder.toStdString();
    // Before any form opens a table: a restore a crash interrupted is completed (or what it
    // left removed), so the folder is whole.
    (void)dbase::finishInterruptedRestore(path);
    const std::string backups = dbase::backupsFolderOf(path);
    // Read once and used for both the check and the backup's own time, so a start just before
    // midnight stamps the day that was checked.
    const std::time_t now = std::time(nullptr);
    // A backups folder that cannot be listed does not count as backed up: the backup is still
    // tried.
    if (auto listed = dbase::listBackups(backups); listed && dbase::backedUpOn(*listed, now)) {
        return;
    }
    worker_.reset(QThread::create([this, path, backups, now] {
        dbase::BackupOptions options;
        options.kind = dbase::BackupKind::Automatic;
        options.when = now;
        options.progress = [this](const dbase::BackupProgress&) { return !stop_.load(); };
        auto made = dbase::makeBackup(path, backups, options);
        Status status = made ? Status::OK() : made.status();
        // Old backups are pruned only after a new one exists, so a run of failures does not thin
        // them out.
        if (made) {
            (void)dbase::pruneAutomaticBackups(backups);
        }
        QMetaObject::invokeMethod(
            this, [this, status] { report(status); }, Qt::QueuedConnection);
    }));
    worker_->start(QThread::LowPriority);
}

DailyBackup::~DailyBackup() {
    if (worker_) {
        // Set before the wait, or closing would last as long as the rest of the copy. The wait is
        // needed because the worker uses this object.
        stop_ = true;
        worker_->wait();
    }
}

bool DailyBackup::running() const {
    return worker_ && worker_->isRunning();
}

void DailyBackup::report(const Status& status) {
    if (worker_) {
        // The worker queues this call from its last statement and may still be ending; after the
        // wait, running() is false for whoever receives finished().
        worker_->wait();
    }
    if (!status && !stop_.load()) {
        const Fault* fault = status.fault();
        const bool noRoom =
            fault != nullptr && fault->kind == Fault::Kind::System && fault->sysError == ENOSPC;
        forms::Platform::instance().messageBox(
            owner_,
            (noRoom ? QStringLiteral("Today's automatic backup was skipped: there is not enough "
                                     "room on the disk.\n\n")
                    : QStringLiteral("Today's automatic backup could not be made.\n\n")) +
                failureText(status) +
                QStringLiteral("\n\nYour data is as it was. File \u203A Back Up Now tries again."),
            forms::kMbInformation, kDailyBackupTitle);
    }
    Q_EMIT finished(status);
}

void startDailyBackup(QWidget* mainWindow) {
    new DailyBackup(mainWindow);
}

}  // namespace tally::backups
