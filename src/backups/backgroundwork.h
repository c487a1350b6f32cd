// A backup or restore run off the GUI thread while the windows stay painted: a progress bar
// over the owner shows on large folders (at once past 16 MB, else after half a second), and
// its Cancel stops the work where that can still be undone.
#pragma once

#include <QString>
#include <functional>

#include "data/dbase/backup.h"

class QWidget;

namespace tally::backups {

// Runs `work` on a thread of its own, handing it the progress function to pass to the engine,
// and returns when it is done: true when the user pressed Cancel on the way. `title` names the
// progress window (`dlgBackupProgress`).
bool runWithProgress(QWidget* owner, const QString& title,
                     const std::function<void(const dbase::BackupProgressFn&)>& work);

}  // namespace tally::backups
