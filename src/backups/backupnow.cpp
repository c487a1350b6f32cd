/*
 * Stores the records being edited, then has a worker thread finish any interrupted restore and
 * copy the data folder, and tells the outcome in one message. The worker leaves its outcome in a
 * local result, which is read only after runWithProgress() returns, when the thread has ended.
 */
#include "backups/backupnow.h"

#include <QDir>

#include "backups/backgroundwork.h"
#include "backups/backupwords.h"
#include "binding/events.h"
#include "data/datafolder.h"
#include "data/dbase/backup.h"
#include "forms/platform.h"

namespace tally::backups {

void backUpNow(QWidget* owner) {
    // What is typed on a form belongs in the backup: stored first, as leaving it would.
    if (!data::storeAllPendingRecords()) {
        return;
    }
    const std::string folder = data::dataFolder().toStdString();
    const std::string backups = dbase::backupsFolderOf(folder);
    Result<dbase::Backup> made = Status::internal("not made");
    const bool stopped = runWithProgress(
        owner, QStringLiteral("Backing up"), [&](const dbase::BackupProgressFn& progress) {
            // First, so that the copy is taken of a whole folder and not of one half replaced;
            // when this fails, its status becomes the result and nothing is copied.
            if (Status st = dbase::finishInterruptedRestore(folder); !st) {
                made = st;
                return;
            }
            dbase::BackupOptions options;
            options.progress = progress;
            made = dbase::makeBackup(folder, backups, options);
        });
    auto& platform = forms::Platform::instance();
    // The result decides, not the Cancel button: a press that came too late to stop the copy still
    // gets the success message.
    if (!made) {
        platform.messageBox(
            owner,
            stopped ? QStringLiteral("The backup was stopped. Nothing of it was kept.")
                    : QStringLiteral("The data folder could not be backed up. Nothing of the "
                                     "backup was kept, and the data folder is as it was.\n\n") +
                          failureText(made.status()),
            forms::kMbInformation, kBackUpTitle);
        return;
    }
    platform.messageBox(
        owner,
        QStringLiteral("The data folder %1 was backed up to\n\n%2\n\n%3.")
            .arg(QDir::toNativeSeparators(QString::fromStdString(folder)),
                 QDir::toNativeSeparators(QString::fromStdString(made->path)), sizeText(*made)),
        forms::kMbInformation, kBackUpTitle);
}

}  // namespace tally::backups
