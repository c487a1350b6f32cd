// tallydb restore: the data folder put back as a backup holds it.
#include <cstdio>

#include "commands.h"
#include "data/dbase/backup.h"
#include "data/dbase/io.h"

namespace tally::tallydb {

int runRestore(const Args& args) {
    Args folderArgs;
    if (args.positional.size() > 1)
        folderArgs.positional.push_back(args.positional[1]);
    const std::string dir = dataFolderArg(folderArgs);
    if (dir.empty())
        return fail("HOME is not set; name the data folder: tallydb restore BACKUP DIR");
    const std::string backups = args.has("from") ? args.get("from") : dbase::backupsFolderOf(dir);
    // A backup by its folder, or by its name in the backups folder.
    std::string backup = args.positional[0];
    if (backup.find('/') == std::string::npos && !dbase::readBackup(backup))
        backup = backups + "/" + backup;
    if (auto b = dbase::readBackup(backup); !b)
        return fail(b.status().message() +
                    "; 'tallydb backup --list' lists the backups of the folder");
    dbase::RestoreOptions options;
    options.backupsFolder = backups;
    // A bar for the backup of the folder made first, then one for the copy of the backup.
    std::unique_ptr<Progress> bar;
    auto step = dbase::BackupProgress::Step::Swap;
    options.progress = [&bar, &step](const dbase::BackupProgress& p) {
        if (p.step == dbase::BackupProgress::Step::Swap || p.total == 0)
            return true;
        if (!bar || p.step != step) {
            step = p.step;
            bar.reset();
            bar = std::make_unique<Progress>(p.step == dbase::BackupProgress::Step::BackUpFirst
                                                 ? "backing up first"
                                                 : "restoring",
                                             p.total);
        }
        bar->update(p.done);
        return true;
    };
    auto restored = dbase::restoreBackup(backup, dir, options);
    if (bar)
        bar->done();
    if (!restored)
        return fail(dir + ": not restored, nothing was changed: " + restored.status().message());
    std::printf("restored %s from %s; what it held before is in %s\n", dir.c_str(), backup.c_str(),
                restored->before.path.c_str());
    return 0;
}

}  // namespace tally::tallydb
