// What the program says about backups: when one was made, how much it holds, and why one
// could not be made or restored, in plain words with what to do next.
#pragma once

#include <QString>

#include "core/status.h"
#include "data/dbase/backup.h"

namespace tally::backups {

// "Monday, January 4, 2027 at 10:32 AM", in the user's locale.
QString madeText(const dbase::Backup& backup);
// "made by hand", "automatic", "before a restore".
QString kindText(dbase::BackupKind kind);
// "412 records in 14 tables, 0.1 MB".
QString sizeText(const dbase::Backup& backup);
// Why a backup or restore failed: the cause in a sentence, then what to do.
QString failureText(const Status& status);

}  // namespace tally::backups
