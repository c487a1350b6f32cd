#include "backups/dailybackup.h"

#include <QDir>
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
    // left removed), so the folder is whole. One that cannot be is told, and the folder, part
    // of it restored, is not backed up.
    if (Status st = dbase::finishInterruptedRestore(path); !st) {
        QMetaObject::invokeMethod(
            this, [this, st] { reportUnfinishedRestore(st); }, Qt::QueuedConnection);
        return;
    }
    const std::string backups = dbase::backupsFolderOf(path);
    const std::time_t now = std::time(nullptr);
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
        stop_ = true;
        worker_->wait();
    }
}

bool DailyBackup::running() const {
    return worker_ && worker_->isRunning();
}

void DailyBackup::report(const Status& status) {
    if (worker_) {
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

void DailyBackup::reportUnfinishedRestore(const Status& status) {
    forms::Platform::instance().messageBox(
        owner_,
        QStringLiteral("A restore of the data folder %1 was interrupted, and Tallymoor could not "
                       "finish it.\n\n")
                .arg(QDir::toNativeSeparators(data::dataFolder())) +
            failureText(status) +
            QStringLiteral("\n\nPart of the backup is in place, so the forms show no table "
                           "until the restore is finished (what is stored now would be "
                           "overwritten then). Mend the cause, then end Tallymoor and start it "
                           "again."),
        forms::kMbInformation, kDailyBackupTitle);
    Q_EMIT finished(status);
}

void startDailyBackup(QWidget* mainWindow) {
    new DailyBackup(mainWindow);
}

}  // namespace tally::backups
