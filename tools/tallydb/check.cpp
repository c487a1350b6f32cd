// tallydb check: the faults of a table, and --repair for the safe ones.
#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "data/dbase/check.h"

namespace tally::tallydb {

namespace {

using namespace tally::dbase;

// FILE.bak, or the first of FILE.bak1, FILE.bak2, ... that is free.
std::string backupName(const std::string& path) {
    std::string name = path + ".bak";
    for (int k = 1; ::access(name.c_str(), F_OK) == 0; ++k)
        name = path + ".bak" + std::to_string(k);
    return name;
}

void saySound(const std::string& path, const CheckReport& report) {
    std::printf("%s: sound (%u live, %u deleted records)\n", path.c_str(), report.live,
                report.deleted);
}

// Mends what is safe, then checks the table again: the exit status.
int repair(const std::string& path, bool keepUncounted) {
    const std::string backup = backupName(path);
    RepairOptions options;
    options.keepUncounted = keepUncounted;
    auto done = repairTable(path, backup, options);
    if (!done)
        return fail(done.status());
    std::printf("repaired; the file as it was is in %s\n", backup.c_str());
    if (done->cut > 0)
        std::printf("%u uncounted record%s cut off (--keep-uncounted counts %s instead)\n",
                    done->cut, done->cut == 1 ? "" : "s", done->cut == 1 ? "it" : "them");
    if (done->kept > 0)
        std::printf("%u uncounted record%s kept and counted\n", done->kept,
                    done->kept == 1 ? "" : "s");
    auto after = checkTable(path);
    if (!after)
        return fail(after.status());
    if (after->sound()) {
        saySound(path, *after);
        return 0;
    }
    std::printf("still to mend by hand:\n");
    for (const auto& f : after->faults)
        std::printf("%s\n", f.c_str());
    return kFailure;
}

}  // namespace

int runCheck(const Args& args) {
    const std::string& path = args.positional[0];
    const bool mend = args.has("repair");
    if (args.has("keep-uncounted") && !mend)
        return usage("--keep-uncounted goes with --repair", "");
    auto report = checkTable(path);
    if (!report)
        return fail(report.status());
    for (const auto& n : report->notes)
        std::printf("note: %s\n", n.c_str());
    if (report->sound()) {
        saySound(path, *report);
        return 0;
    }
    for (const auto& f : report->faults)
        std::printf("%s\n", f.c_str());
    if (!mend)
        return kFailure;
    if (!report->repairable())
        return fail("none of these faults is safe to mend; nothing was changed");
    return repair(path, args.has("keep-uncounted"));
}

}  // namespace tally::tallydb
