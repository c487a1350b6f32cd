// A backup or restore run as its own process, for the tests that kill one part way: at the
// step named on its command line it says "at STEP DONE" on standard output and waits to be
// killed there.
//
//   backup_worker backup DATA BACKUPS STEP MIN-DONE
//   backup_worker restore BACKUP DATA STEP MIN-DONE
// STEP is copy, first, stage or swap; the stop comes at the first report of that step with at
// least MIN-DONE done. Exits 0 when the work ended without reaching the stop, 1 on a failure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/dbase/backup.h"

using namespace tally::dbase;

namespace {

BackupProgress::Step stepNamed(const char* name) {
    if (std::strcmp(name, "first") == 0)
        return BackupProgress::Step::BackUpFirst;
    if (std::strcmp(name, "stage") == 0)
        return BackupProgress::Step::Stage;
    if (std::strcmp(name, "swap") == 0)
        return BackupProgress::Step::Swap;
    return BackupProgress::Step::Copy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: backup_worker backup|restore FROM TO STEP MIN-DONE\n", stderr);
        return 2;
    }
    const std::string what = argv[1];
    const BackupProgress::Step stop = stepNamed(argv[4]);
    const auto minDone = std::strtoull(argv[5], nullptr, 10);
    auto progress = [&](const BackupProgress& p) {
        if (p.step == stop && p.done >= minDone) {
            std::printf("at %s %llu\n", argv[4], static_cast<unsigned long long>(p.done));
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return true;
    };
    if (what == "backup") {
        BackupOptions options;
        options.progress = progress;
        auto made = makeBackup(argv[2], argv[3], options);
        if (!made) {
            std::fprintf(stderr, "%s\n", made.status().message().c_str());
            return 1;
        }
        return 0;
    }
    RestoreOptions options;
    options.progress = progress;
    auto restored = restoreBackup(argv[2], argv[3], options);
    if (!restored) {
        std::fprintf(stderr, "%s\n", restored.status().message().c_str());
        return 1;
    }
    return 0;
}
