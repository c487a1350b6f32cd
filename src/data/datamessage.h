// The cause of a data error in plain words, and what the user can do next: the second part of
// the one "Data Event Error" box (after the form's own message), and the whole of the data
// control's own message for a form whose handler leaves the response alone.
#pragma once

#include <QString>

#include "core/status.h"
#include "data/dbase/table.h"
#include "data/folderplace.h"

namespace tally::data {

// Two lines: the cause (naming the file, the field and the reason) and the next step, true in
// every place a data error arises (a move, Add, Delete, Update, Refresh, Exit). Built from the
// status's code and fault, never from its message text, which is shown only for causes that
// have no words of their own. `fmt` is the record set's: numbers and dates are described, and
// examples written, in the user's own separators and date order.
QString explainDataError(const Status& cause, const dbase::TextFormat& fmt);

// Why no data folder can be made at `place` (folder `folder`) and what to do, two lines
// (the cause, then the step), for a place that is NotAFolder or CannotCreate; a null string
// for any other.
QString explainFolderPlace(const FolderPlace& place, const QString& folder);

// The system's reason for the errno value `err` in plain words: "the disk is full",
// "permission denied", ...
QString systemReason(int err);

// The command that creates the data folder `folder` and its missing tables, as a user types
// it into a terminal: "tallydb init" for the default folder, else with the folder quoted for
// the shell where it needs to be.
QString initCommand(const QString& folder);

}  // namespace tally::data
