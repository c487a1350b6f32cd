// Backups of a data folder and their restore, for the program (File › Back Up Now, the daily
// backup, File › Restore) and `tallydb backup` / `tallydb restore` alike.
//
// A backup is a folder in the backups folder beside the data folder (`~/Tally Backups` for
// `~/Tally`), named after the local time it was made: "2027-01-04 10-32", with " automatic"
// or " before restore" after it for the backups the program makes on its own, and " (2)",
// " (3)" ... where a name is taken. It holds a copy of every file of the data folder's top
// level and a manifest, `.tallymoor-backup`, with what was copied and each table's record
// counts.
//
// Consistency: each table (a .dbf, with its memo file and the other files of its name: .dbt,
// .cpg, ...) is copied under a shared lock of its whole lock region, the append lock and every
// record's lock of the Clipper convention, so that no append, memo or change of another user
// is under way while it is read: writers wait for it (as they wait for each other), and it
// waits for them. The copy is synced after the lock is let go, so writers wait only for the
// read.
//
// Safety: a backup is copied into a hidden folder of its own in the backups folder
// (".partial-NAME-XXXXXX"), every file synced, then renamed into place and the folder synced:
// a backup is there whole or not at all. A failure (a full disk, a file-size limit) removes
// the hidden folder; one that a killed process left is removed by the next backup.
//
// Restore: the data folder is first backed up itself ("before restore"); a copy of the chosen
// backup is made beside the data folder and exchanged with it in one step (renameat2 with
// RENAME_EXCHANGE), so that a crash leaves either the old folder or the restored one. Where the
// file system cannot exchange two folders, or the data folder is a mount point, the copy is
// made inside the data folder and a journal written before any file is replaced; a restore
// that a crash interrupted then is completed by finishInterruptedRestore(), which the program
// and tallydb run before they use the folder.
//
// Use: every program that keeps a table open holds a shared lock on its use byte (UseLock),
// so that a restore can tell a running program from a folder nobody uses; readers that only
// look (tallydb info, export) hold none. The use byte lies below the Clipper lock region,
// where no dBASE program locks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"
#include "data/dbase/env.h"

namespace tally::dbase {

// The byte every program that has a table open holds a shared lock on, and the Clipper lock
// region (the append lock, then record n's lock at its base + n).
constexpr off_t kUseLockOffset = 999999999;
constexpr off_t kLockRegionLength = off_t{1} << 32;

// A shared lock on a table's use byte, for as long as the program keeps the table open.
class UseLock {
public:
    UseLock() = default;
    ~UseLock() { release(); }
    UseLock(const UseLock&) = delete;
    UseLock& operator=(const UseLock&) = delete;
    UseLock(UseLock&& other) noexcept : env_(other.env_), fd_(std::exchange(other.fd_, -1)) {}
    UseLock& operator=(UseLock&& other) noexcept {
        if (this != &other) {
            release();
            env_ = other.env_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    // Opens the table file on a descriptor of its own and takes the lock, waiting up to
    // `timeout` while a restore holds the byte; then the file is the one the name now leads to
    // (a restore may have put another in its place meanwhile).
    Status acquire(const std::string& tablePath,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                   Env& env = Env::posix());
    void release();
    bool held() const { return fd_ >= 0; }

private:
    Env* env_ = nullptr;
    int fd_ = -1;
};

enum class BackupKind { Manual, Automatic, BeforeRestore };

// A table as a backup's manifest counts it; -1 where its records could not be counted.
struct BackupTable {
    std::string file;
    std::int64_t live = -1;
    std::int64_t deleted = -1;
};

struct Backup {
    std::string path;  // the backup folder
    std::string name;  // its name, "2027-01-04 10-32 automatic"
    BackupKind kind = BackupKind::Manual;
    std::tm made{};  // local time, from the name (to the minute)
    std::vector<BackupTable> tables;
    std::vector<std::string> files;  // every file copied, the tables' included
    std::uint64_t bytes = 0;
    std::string from;  // the data folder it was made of

    // The live records of all its tables (those it could count).
    std::int64_t liveRecords() const;
};

// What a backup or restore has done so far: bytes of all it copies, and what it is at.
struct BackupProgress {
    enum class Step { Copy, BackUpFirst, Stage, Swap };
    Step step = Step::Copy;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string file;  // the file being copied, or "" between files
};
// Told at each file and after each MB; returning false stops the work, which is undone (the
// call then fails with the message "stopped").
using BackupProgressFn = std::function<bool(const BackupProgress&)>;

struct BackupOptions {
    BackupKind kind = BackupKind::Manual;
    std::time_t when = 0;  // names the backup; 0: now
    // How long a table's lock region is waited for while another user writes.
    std::chrono::milliseconds lockTimeout{10000};
    BackupProgressFn progress;
    Env* env = nullptr;  // the file operations; nullptr: the system's
};

// The backups folder of a data folder: beside it, named after it with " Backups".
std::string backupsFolderOf(const std::string& dataFolder);

// Copies the data folder into a new backup in `backupsFolder` (made when missing). Refuses
// before copying anything when the disk of the backups folder has too little room, naming what
// it needs. A table whose lock region another user holds past the timeout fails the backup
// (Locked). Nothing of a backup that fails or is stopped is left behind.
Result<Backup> makeBackup(const std::string& dataFolder, const std::string& backupsFolder,
                          const BackupOptions& options = {});

// The backups in the folder, newest first; folders that are not whole backups (no manifest,
// another name) are not among them. A folder that is not there holds none.
Result<std::vector<Backup>> listBackups(const std::string& backupsFolder, Env& env = Env::posix());
// One backup by its folder.
Result<Backup> readBackup(const std::string& path, Env& env = Env::posix());

// Whether one of the backups was made on the day of `when`, in local time.
bool backedUpOn(const std::vector<Backup>& backups, std::time_t when);

// Removes the automatic backups beyond the newest `daily` and the newest of each of the
// `weekly` calendar weeks (Monday to Sunday) before those; the others are kept. Returns the
// names removed.
Result<std::vector<std::string>> pruneAutomaticBackups(const std::string& backupsFolder,
                                                       int daily = 7, int weekly = 4,
                                                       Env& env = Env::posix());

// Who uses a table of the folder now: a program that keeps it open (its use lock), or one
// writing it (a lock in its lock region).
struct TableUse {
    std::string file;
    bool open = false;
    bool writing = false;
};
// The tables of the folder that are in use; none when nobody uses it.
Result<std::vector<TableUse>> tablesInUse(const std::string& dataFolder, Env& env = Env::posix());

struct RestoreOptions {
    std::string backupsFolder;  // where the backup of the folder made first goes; "": beside it
    std::time_t when = 0;       // names that backup; 0: now
    std::chrono::milliseconds lockTimeout{2000};
    BackupProgressFn progress;
    Env* env = nullptr;  // the file operations; nullptr: the system's
};

struct RestoreResult {
    Backup before;  // the backup of the data folder made first
};

// Makes the data folder hold what `backupPath` holds: every file of its top level is replaced
// by the backup's, files the backup does not hold are removed (they are in the backup made
// first), folders inside it are kept. Refuses, with the tables named, while a program keeps
// one of them open or writes it (Locked); and when the backup lacks a file its manifest names.
Result<RestoreResult> restoreBackup(const std::string& backupPath, const std::string& dataFolder,
                                    const RestoreOptions& options = {});

// Completes a restore of the folder that was interrupted after its journal was written, or
// removes what one interrupted before left. Nothing to do: OK.
Status finishInterruptedRestore(const std::string& dataFolder, Env& env = Env::posix());

}  // namespace tally::dbase
