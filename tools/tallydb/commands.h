// The commands of tallydb, each in its own file; main.cpp maps their names to them.
#pragma once

#include "common.h"

namespace tally::tallydb {

int runInit(const Args& args);
int runInfo(const Args& args);
int runExport(const Args& args);
int runImport(const Args& args);
int runCheck(const Args& args);
int runDeleted(const Args& args);
int runUndelete(const Args& args);
int runShareCheck(const Args& args);
int runBackup(const Args& args);
int runRestore(const Args& args);

}  // namespace tally::tallydb
