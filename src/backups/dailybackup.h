// The automatic backup at the first start of each day.
//
// At start, once the main window is up: a restore that a crash interrupted is completed
// first, then, unless the backups folder holds a backup made today (its names say when each
// was made: nothing else records it), a backup named "... automatic" is made in the
// background, so that a start never waits for it, and the automatic backups beyond the last 7
// and the newest of each of 4 weeks before them are removed. Too little room on the disk
// skips it; that, or a backup that fails, is told in one message over the main window, with
// File › Back Up Now as the way to try again. Ending the program meanwhile stops the copy,
// which leaves nothing behind.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "core/status.h"

class QThread;
class QWidget;

namespace tally::backups {

inline const QString kDailyBackupTitle = QStringLiteral("Automatic Backup");

class DailyBackup : public QObject {
    Q_OBJECT
public:
    // Starts the day's backup of data::dataFolder() when none was made today; reports over
    // `owner`, whose child it is.
    explicit DailyBackup(QWidget* owner);
    ~DailyBackup() override;

    // Whether a backup is being made now.
    bool running() const;

Q_SIGNALS:
    // The day's backup ended: made (status OK), skipped, failed or stopped.
    void finished(const tally::Status& status);

private:
    void report(const Status& status);

    QWidget* owner_ = nullptr;
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> stop_{false};
};

// Starts the day's backup over the main window (the program's start-up hook).
void startDailyBackup(QWidget* mainWindow);

}  // namespace tally::backups
