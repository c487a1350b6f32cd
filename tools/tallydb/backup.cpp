// tallydb backup: a copy of the data folder in its backups folder, or the list of them.
#include <cstdio>

#include "commands.h"
#include "data/dbase/backup.h"

namespace tally::tallydb {

namespace {

// Counts in units of 1,000,000 bytes, not 1,048,576: 2,340,000 bytes gives "2.3 MB", and anything
// under about 50,000 gives "0.0 MB".
std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string when(const dbase::Backup& b) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &b.made);
    return text;
}

// "2 records in 14 tables", "1 record in 1 table".
std::string contents(const dbase::Backup& b) {
    const long long records = b.liveRecords();
    const std::size_t tables = b.tables.size();
    return std::to_string(records) + (records == 1 ? " record in " : " records in ") +
           std::to_string(tables) + (tables == 1 ? " table" : " tables");
}

const char* kindText(dbase::BackupKind kind) {
    switch (kind) {
        case dbase::BackupKind::Manual:
            return "made by hand";
        case dbase::BackupKind::Automatic:
            return "automatic";
        case dbase::BackupKind::BeforeRestore:
            return "before a restore";
    }
    // Reached only by a value outside the three kinds above; with no default case, the compiler
    // can warn when a new kind is left out.
    return "";
}

int list(const std::string& backupsFolder) {
    auto backups = dbase::listBackups(backupsFolder);
    if (!backups)
        return fail(backups.status());
    // A folder without backups is a normal answer, so it exits with 0; only a listing that failed
    // goes through fail().
    if (backups->empty()) {
        std::printf("%s holds no backups\n", backupsFolder.c_str());
        return 0;
    }
    for (const dbase::Backup& b : *backups)
        std::printf("%s\t%s\t%s, %s, %s\n", b.name.c_str(), when(b).c_str(), kindText(b.kind),
                    contents(b).c_str(), megabytes(b.bytes).c_str());
    return 0;
}

}  // namespace

int runBackup(const Args& args) {
    const std::string dir = dataFolderArg(args);
    if (dir.empty())
        return fail("HOME is not set; name the data folder: tallydb backup DIR");
    // Settled before --list is looked at, so --to also chooses which folder is listed.
    const std::string backups = args.has("to") ? args.get("to") : dbase::backupsFolderOf(dir);
    // Listing returns before the restore step below, so it never completes an interrupted restore.
    if (args.has("list"))
        return list(backups);
    // A restore that a crash interrupted is completed first: the copy is of the folder whole.
    if (Status st = dbase::finishInterruptedRestore(dir); !st)
        return fail(st);
    dbase::BackupOptions options;
    std::unique_ptr<Progress> bar;
    // The total is first known when progress is reported, so the bar is made on the first call.
    // The lambda holds bar by reference, so bar has to outlive makeBackup.
    options.progress = [&bar](const dbase::BackupProgress& p) {
        if (!bar)
            bar = std::make_unique<Progress>("backing up", p.total);
        bar->update(p.done);
        return true;
    };
    auto made = dbase::makeBackup(dir, backups, options);
    // bar is still null if no progress was reported. It is closed before the result is tested, so
    // that an error message starts on its own line instead of after the bar.
    if (bar)
        bar->done();
    if (!made)
        return fail(made.status());
    std::printf("backed up %s to %s: %zu files, %s, %s\n", dir.c_str(), made->path.c_str(),
                made->files.size(), contents(*made).c_str(), megabytes(made->bytes).c_str());
    return 0;
}

}  // namespace tally::tallydb
