#include "data/dbase/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "data/dbase/io.h"
#include "data/dbase/table.h"

namespace tally::dbase {

namespace {

constexpr const char* kManifest = ".tallymoor-backup";
constexpr const char* kManifestHead = "Tallymoor backup 1";
constexpr const char* kPartialPrefix = ".partial-";
constexpr const char* kJournalStage = ".tallymoor-restore";
constexpr const char* kJournal = "journal";
constexpr std::size_t kPiece = 1 << 20;
// Room left on the disk beyond the copy itself, for the manifest and the file system's own.
constexpr std::uint64_t kSpareBytes = 1 << 20;

// --- Files and folders. The engine's whole reads, writes and syncs are io's; what lists,
// makes, renames and removes names is here, one call each.

std::string join(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

bool isDirectory(Env& env, const std::string& path) {
    struct stat st {};
    return env.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(Env& env, const std::string& path) {
    struct stat st {};
    return env.lstat(path, &st) == 0;
}

// The names in a folder ("." and ".." left out), sorted.
Result<std::vector<std::string>> listNames(Env& env, const std::string& dir) {
    std::vector<std::string> names;
    if (env.listDir(dir, names) != 0)
        return io::refused(Fault::Access::Read, dir, dir, "cannot list the folder", errno);
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of a small file (a manifest, a journal).
Result<std::string> readWhole(Env& env, const std::string& path) {
    const int fd = env.open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return io::refused(Fault::Access::Open, path, path, "cannot open", errno);
    io::FileCloser closer(env, fd);
    auto size = io::fileSize(env, fd, path);
    if (!size)
        return size.status();
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    const ssize_t got = io::preadFull(env, fd, bytes.data(), bytes.size(), 0);
    if (got < 0)
        return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// Makes `dir` and the folders above it that are missing (0777 less the umask).
Status makeFolders(Env& env, const std::string& dir) {
    if (isDirectory(env, dir))
        return Status::OK();
    const std::string parent = io::dirName(dir);
    if (parent != dir)
        if (Status st = makeFolders(env, parent); !st)
            return st;
    if (env.mkdir(dir, 0777) != 0 && errno != EEXIST)
        return io::refused(Fault::Access::Write, dir, dir, "cannot create the folder", errno);
    return Status::OK();
}

// Removes a folder this module made: its files, then the folder. Subfolders are not this
// module's: a folder holding one stays, with them.
void removeOwnFolder(Env& env, const std::string& dir) {
    auto names = listNames(env, dir);
    if (names)
        for (const std::string& name : *names)
            if (!isDirectory(env, join(dir, name)))
                env.unlink(join(dir, name));
    env.rmdir(dir);
}

// --- Locks (open-file-description locks, as the engine's).

// Takes a lock of `type` (F_RDLCK, F_WRLCK) on [start, start + length) of fd, trying for up
// to `timeout`; 0, or the errno of the last try (EAGAIN: held by another user).
int lockRange(Env& env, int fd, short type, off_t start, off_t length,
              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (env.setLock(fd, fl) == 0)
            return 0;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EACCES)
            return err;
        if (std::chrono::steady_clock::now() >= deadline)
            return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether another open file description holds a lock on the range that one of `type` would
// conflict with.
bool lockedByOther(Env& env, int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return env.getLock(fd, fl) == 0 && fl.l_type != F_UNLCK;
}

bool hasSuffixIgnoringCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char a = static_cast<char>(
            std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])));
        if (a != suffix[i])
            return false;
    }
    return true;
}

bool isTableFile(const std::string& name) {
    return hasSuffixIgnoringCase(name, ".dbf");
}

std::string stemLower(const std::string& name) {
    const auto dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

// A file the engine is writing on its way to another name ("Sales.dbf.tmp-a1B2c3"), or one a
// killed process left: not part of the folder.
bool isTemporary(const std::string& name) {
    const auto at = name.rfind(".tmp-");
    return at != std::string::npos && at > 0 &&
           io::isExclusiveTemporary(name, std::string_view(name).substr(0, at));
}

// --- What a folder holds.

struct FolderFile {
    std::string name;
    std::uint64_t size = 0;
    mode_t mode = 0644;
};

// One table with the files of its name, or one other file alone.
struct CopyUnit {
    std::vector<FolderFile> files;  // a table's .dbf first
    bool table = false;
};

// The regular files of the folder's top level, grouped: each table with the files of its name
// (memo, code page, indexes), then the files of no table. Temporaries, the manifest and the
// restore's staging are left out.
Result<std::vector<CopyUnit>> folderUnits(Env& env, const std::string& dir) {
    auto names = listNames(env, dir);
    if (!names)
        return names.status();
    std::vector<FolderFile> files;
    for (const std::string& name : *names) {
        if (name == kManifest || name == kJournalStage || isTemporary(name))
            continue;
        struct stat st {};
        if (env.stat(join(dir, name), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({name, static_cast<std::uint64_t>(st.st_size), st.st_mode & 07777});
    }
    std::vector<CopyUnit> units;
    std::set<std::string> taken;
    for (const FolderFile& f : files) {
        if (!isTableFile(f.name))
            continue;
        CopyUnit unit;
        unit.table = true;
        unit.files.push_back(f);
        taken.insert(f.name);
        for (const FolderFile& other : files)
            if (!isTableFile(other.name) && !taken.count(other.name) &&
                stemLower(other.name) == stemLower(f.name)) {
                unit.files.push_back(other);
                taken.insert(other.name);
            }
        units.push_back(std::move(unit));
    }
    for (const FolderFile& f : files)
        if (!taken.count(f.name))
            units.push_back({{f}, false});
    return units;
}

// --- Copying.

struct Copier {
    Env& env;
    BackupProgress::Step step = BackupProgress::Step::Copy;
    const BackupProgressFn* progress = nullptr;
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    bool tell(const std::string& file) const {
        return progress == nullptr || !*progress || (*progress)({step, done, total, file});
    }
};

Status stopped() {
    return Status::ioError("stopped");
}

// Copies the open file `in` (its first `size` bytes: what is there now) to a new file at
// `to`, with `mode`; the copy is not yet synced (`out` is its descriptor, left open).
Status copyBytes(int in, const std::string& from, std::uint64_t size, const std::string& to,
                 mode_t mode, int& out, Copier& copier) {
    Env& env = copier.env;
    out = env.open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return io::refused(Fault::Access::Write, to, to, "cannot create", errno);
    env.fchmod(out, mode);
    std::string buf(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)), '\0');
    for (std::uint64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
        const ssize_t got = io::preadFull(env, in, buf.data(), n, static_cast<off_t>(at));
        if (got < 0)
            return io::refused(Fault::Access::Read, from, from, "cannot read", errno);
        if (got == 0)
            break;  // shorter than it was: what is there is copied
        if (!io::pwriteFull(env, out, buf.data(), static_cast<std::size_t>(got),
                            static_cast<off_t>(at)))
            return io::refused(Fault::Access::Write, to, to, "cannot write", errno);
        at += static_cast<std::uint64_t>(got);
        copier.done += static_cast<std::uint64_t>(got);
        if (!copier.tell(from))
            return stopped();
    }
    return Status::OK();
}

// Copies one unit from `fromDir` into `toDir`. A table is read under a shared lock of its
// lock region when `lockTables` (the caller holds no lock of its own on it), which is let go
// before the copies are synced.
Status copyUnit(const CopyUnit& unit, const std::string& fromDir, const std::string& toDir,
                bool lockTables, std::chrono::milliseconds lockTimeout, Copier& copier,
                std::vector<FolderFile>& copied) {
    struct Open {
        int in = -1;
        int out = -1;
    };
    Env& env = copier.env;
    std::vector<Open> open(unit.files.size());
    auto closeAll = [&open, &env] {
        for (Open& o : open) {
            if (o.in >= 0)
                env.close(o.in);
            if (o.out >= 0)
                env.close(o.out);
            o = {};
        }
    };
    Status st;
    for (std::size_t i = 0; i < unit.files.size() && st; ++i) {
        const std::string from = join(fromDir, unit.files[i].name);
        open[i].in = env.open(from, O_RDONLY | O_CLOEXEC);
        if (open[i].in < 0)
            st = io::refused(Fault::Access::Open, from, from, "cannot open", errno);
    }
    if (st && unit.table && lockTables) {
        const std::string table = join(fromDir, unit.files[0].name);
        const int err = lockRange(env, open[0].in, F_RDLCK, io::appendLockOffset(),
                                  kLockRegionLength, lockTimeout);
        if (err == EAGAIN) {
            Fault fault;
            fault.kind = Fault::Kind::Locked;
            fault.file = table;
            st = Status::ioError(table + " is being written by another user; try the backup again")
                     .withFault(std::move(fault));
        } else if (err != 0) {
            st = io::refused(Fault::Access::Lock, table, table, "cannot lock", err);
        }
    }
    for (std::size_t i = 0; i < unit.files.size() && st; ++i) {
        const FolderFile& f = unit.files[i];
        const std::string from = join(fromDir, f.name);
        // Under the lock the size is what the table's writers left.
        auto size = io::fileSize(env, open[i].in, from);
        if (!size) {
            st = size.status();
            break;
        }
        if (!copier.tell(from)) {
            st = stopped();
            break;
        }
        st = copyBytes(open[i].in, from, *size, join(toDir, f.name), f.mode, open[i].out, copier);
        if (st)
            copied.push_back(FolderFile{f.name, *size, f.mode});
    }
    // The lock goes with the table's descriptor; the copies are synced after.
    for (Open& o : open) {
        if (o.in >= 0)
            env.close(o.in);
        o.in = -1;
    }
    for (std::size_t i = 0; i < open.size() && st; ++i)
        st = io::sync(env, open[i].out, join(toDir, unit.files[i].name));
    closeAll();
    return st;
}

// Copies the folder's units into `toDir` (which exists and is empty).
Status copyFolder(const std::vector<CopyUnit>& units, const std::string& fromDir,
                  const std::string& toDir, bool lockTables, std::chrono::milliseconds lockTimeout,
                  Copier& copier, std::vector<FolderFile>& copied) {
    for (const CopyUnit& unit : units)
        if (Status st = copyUnit(unit, fromDir, toDir, lockTables, lockTimeout, copier, copied);
            !st)
            return st;
    return Status::OK();
}

std::uint64_t unitsBytes(const std::vector<CopyUnit>& units) {
    std::uint64_t total = 0;
    for (const CopyUnit& u : units)
        for (const FolderFile& f : u.files)
            total += f.size;
    return total;
}

// Refuses a copy of `bytes` into `dir` (or the nearest folder above it that is there) when
// its disk has less room.
Status checkRoom(Env& env, const std::string& dir, std::uint64_t bytes) {
    std::string at = dir;
    while (!isDirectory(env, at) && io::dirName(at) != at)
        at = io::dirName(at);
    struct statvfs fs {};
    if (env.statvfs(at, &fs) != 0)
        return Status::OK();
    const std::uint64_t room = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (room >= bytes + kSpareBytes)
        return Status::OK();
    auto mb = [](std::uint64_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / 1e6);
        return std::string(text);
    };
    Fault fault;
    fault.kind = Fault::Kind::System;
    fault.file = dir;
    fault.access = Fault::Access::Write;
    fault.sysError = ENOSPC;
    return Status::ioError(dir + ": the backup needs " + mb(bytes + kSpareBytes) +
                           " on the disk, which has " + mb(room) + " free")
        .withFault(std::move(fault));
}

// --- Names.

const char* kindSuffix(BackupKind kind) {
    switch (kind) {
        case BackupKind::Manual:
            return "";
        case BackupKind::Automatic:
            return " automatic";
        case BackupKind::BeforeRestore:
            return " before restore";
    }
    return "";
}

std::tm localTime(std::time_t when) {
    std::tm tm{};
    if (when == 0)
        when = std::time(nullptr);
    ::localtime_r(&when, &tm);
    return tm;
}

std::string baseNameFor(const std::tm& tm, BackupKind kind) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M", &tm);
    return std::string(text) + kindSuffix(kind);
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD HH-MM", a kind, and " (N)": the backup's time and kind; false for another name.
bool parseName(std::string_view name, std::tm& made, BackupKind& kind) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (name.size() < 16 || !digits(name, 0, 4, y) || name[4] != '-' || !digits(name, 5, 2, mo) ||
        name[7] != '-' || !digits(name, 8, 2, d) || name[10] != ' ' || !digits(name, 11, 2, h) ||
        name[13] != '-' || !digits(name, 14, 2, mi))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59)
        return false;
    std::string_view rest = name.substr(16);
    kind = BackupKind::Manual;
    for (BackupKind k : {BackupKind::Automatic, BackupKind::BeforeRestore}) {
        const std::string_view suffix = kindSuffix(k);
        if (rest.starts_with(suffix)) {
            kind = k;
            rest.remove_prefix(suffix.size());
            break;
        }
    }
    if (!rest.empty()) {
        int n = 0;
        if (rest.size() < 4 || !rest.starts_with(" (") || rest.back() != ')' ||
            !digits(rest, 2, rest.size() - 3, n))
            return false;
    }
    made = {};
    made.tm_year = y - 1900;
    made.tm_mon = mo - 1;
    made.tm_mday = d;
    made.tm_hour = h;
    made.tm_min = mi;
    made.tm_isdst = -1;
    return true;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's days_from_civil).
long daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long>(era) * 146097 + doe - 719468;
}

long dayOf(const std::tm& tm) {
    return daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The Monday-to-Sunday week of a day (1970-01-01 was a Thursday).
long weekOf(const std::tm& tm) {
    const long days = dayOf(tm) + 3;
    return days >= 0 ? days / 7 : (days - 6) / 7;
}

// Newest first: by time, then by name (a later " (2)" after the first).
bool newerFirst(const Backup& a, const Backup& b) {
    const auto key = [](const Backup& x) {
        return std::make_tuple(x.made.tm_year, x.made.tm_mon, x.made.tm_mday, x.made.tm_hour,
                               x.made.tm_min);
    };
    if (key(a) != key(b))
        return key(a) > key(b);
    return a.name > b.name;
}

// --- The manifest.

std::string kindWord(BackupKind kind) {
    switch (kind) {
        case BackupKind::Manual:
            return "manual";
        case BackupKind::Automatic:
            return "automatic";
        case BackupKind::BeforeRestore:
            return "before-restore";
    }
    return "manual";
}

std::string manifestText(const Backup& b, const std::vector<FolderFile>& files) {
    std::ostringstream out;
    char made[32];
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M", &b.made);
    out << kManifestHead << "\n"
        << "kind\t" << kindWord(b.kind) << "\n"
        << "made\t" << made << "\n"
        << "from\t" << b.from << "\n";
    for (const FolderFile& f : files)
        out << "file\t" << f.name << "\t" << f.size << "\n";
    for (const BackupTable& t : b.tables)
        out << "table\t" << t.file << "\t" << t.live << "\t" << t.deleted << "\n";
    return out.str();
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const auto tab = line.find('\t', at);
        parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            break;
        at = tab + 1;
    }
    return parts;
}

std::int64_t number(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return (errno != 0 || end == text.c_str() || *end != '\0') ? -1 : v;
}

// Counts the records of a table copy; -1 for what cannot be counted.
BackupTable countRecords(Env& env, const std::string& path) {
    BackupTable t{io::baseName(path), -1, -1};
    auto table = Table::open(path, OpenMode::ReadOnly, env);
    if (!table)
        return t;
    auto deleted = (*table)->countDeleted();
    if (!deleted)
        return t;
    t.deleted = *deleted;
    t.live = static_cast<std::int64_t>((*table)->recordCount()) - *deleted;
    return t;
}

// Renames `from` to a free name in `dir` made of `base` (then " (2)", " (3)", ...); the
// name taken.
Result<std::string> renameToFreeName(Env& env, const std::string& from, const std::string& dir,
                                     const std::string& base) {
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        const std::string to = join(dir, name);
        if (env.rename(from, to, RENAME_NOREPLACE) == 0)
            return name;
        if (errno == EEXIST || errno == ENOTEMPTY)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return io::refused(Fault::Access::Write, to, to, "cannot rename the backup into place",
                               errno);
        // No RENAME_NOREPLACE here: a name nothing holds, then a plain rename.
        if (exists(env, to))
            continue;
        if (env.rename(from, to) == 0)
            return name;
        return io::refused(Fault::Access::Write, to, to, "cannot rename the backup into place",
                           errno);
    }
    return Status::ioError(dir + ": no free name for the backup " + base);
}

// Removes the hidden folders that backups killed in the middle left: those whose manifest
// nobody holds locked.
void removeLeftovers(Env& env, const std::string& backupsFolder) {
    auto names = listNames(env, backupsFolder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        if (!name.starts_with(kPartialPrefix))
            continue;
        const std::string dir = join(backupsFolder, name);
        const int fd = env.open(join(dir, kManifest), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            const bool busy = lockRange(env, fd, F_WRLCK, 0, 1, std::chrono::milliseconds(0)) != 0;
            env.close(fd);
            if (busy)
                continue;
        }
        removeOwnFolder(env, dir);
    }
}

Status namedFolder(Env& env, const std::string& folder) {
    if (!isDirectory(env, folder)) {
        Fault fault;
        fault.kind = Fault::Kind::NoFolder;
        fault.file = folder;
        return Status::notFound("the data folder " + folder + " does not exist")
            .withFault(std::move(fault));
    }
    return Status::OK();
}

// Makes a backup of `dataFolder` into `backupsFolder`; `lockTables` as copyUnit's.
Result<Backup> backUp(const std::string& dataFolder, const std::string& backupsFolder,
                      const BackupOptions& options, bool lockTables, BackupProgress::Step step) {
    Env& env = options.env != nullptr ? *options.env : Env::posix();
    if (Status st = namedFolder(env, dataFolder); !st)
        return st;
    auto units = folderUnits(env, dataFolder);
    if (!units)
        return units.status();
    const std::uint64_t total = unitsBytes(*units);
    if (Status st = checkRoom(env, backupsFolder, total); !st)
        return st;
    if (Status st = makeFolders(env, backupsFolder); !st)
        return st;
    removeLeftovers(env, backupsFolder);

    Backup backup;
    backup.kind = options.kind;
    backup.made = localTime(options.when);
    backup.from = dataFolder;
    const std::string base = baseNameFor(backup.made, options.kind);

    std::string partial = join(backupsFolder, kPartialPrefix + base + "-XXXXXX");
    if (env.mkdtemp(partial) != 0)
        return io::refused(Fault::Access::Write, backupsFolder, backupsFolder,
                           "cannot create a folder for the backup", errno);
    // mkdtemp makes it 0700; a backup takes the user's umask as any new folder does, so that a
    // group that shares the data folder shares its backups too.
    if (const int dir = env.open(partial, O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        env.fchmod(dir, 0777 & ~io::currentUmask());
        env.close(dir);
    }
    // The manifest, locked for as long as the copy is being made, tells a later backup that
    // this folder is no leftover.
    const std::string manifestPath = join(partial, kManifest);
    const int manifest = env.open(manifestPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (manifest < 0) {
        const int err = errno;
        removeOwnFolder(env, partial);
        return io::refused(Fault::Access::Write, manifestPath, manifestPath, "cannot create", err);
    }
    (void)lockRange(env, manifest, F_WRLCK, 0, 1, std::chrono::milliseconds(0));
    auto fail = [&](const Status& st) -> Result<Backup> {
        env.close(manifest);
        removeOwnFolder(env, partial);
        return st;
    };

    Copier copier{env};
    copier.step = step;
    copier.progress = &options.progress;
    copier.total = total;
    std::vector<FolderFile> copied;
    if (Status st = copyFolder(*units, dataFolder, partial, lockTables, options.lockTimeout, copier,
                               copied);
        !st)
        return fail(st);
    for (const CopyUnit& unit : *units)
        if (unit.table)
            backup.tables.push_back(countRecords(env, join(partial, unit.files[0].name)));
    for (const FolderFile& f : copied) {
        backup.files.push_back(f.name);
        backup.bytes += f.size;
    }
    const std::string text = manifestText(backup, copied);
    if (!io::pwriteFull(env, manifest, text.data(), text.size(), 0))
        return fail(
            io::refused(Fault::Access::Write, manifestPath, manifestPath, "cannot write", errno));
    if (Status st = io::sync(env, manifest, manifestPath); !st)
        return fail(st);
    if (Status st = io::syncFolder(env, partial); !st)
        return fail(st);
    auto name = renameToFreeName(env, partial, backupsFolder, base);
    env.close(manifest);
    if (!name) {
        removeOwnFolder(env, partial);
        return name.status();
    }
    backup.name = *name;
    backup.path = join(backupsFolder, *name);
    // A backup whose name may not be on the disk is no backup to rely on: it goes.
    if (Status st = io::syncFolder(env, backupsFolder); !st) {
        removeOwnFolder(env, backup.path);
        return st;
    }
    return backup;
}

// --- Restoring.

// A table of the data folder held by the restore: its use byte and its lock region, so that
// no program opens or writes it until the folder has been replaced.
struct HeldTable {
    std::string file;
    int fd = -1;
};

struct HeldTables {
    Env& env;
    std::vector<HeldTable> tables;
    explicit HeldTables(Env& e) : env(e) {}
    HeldTables(const HeldTables&) = delete;
    HeldTables& operator=(const HeldTables&) = delete;
    ~HeldTables() {
        for (HeldTable& t : tables)
            if (t.fd >= 0)
                env.close(t.fd);
    }
};

Status inUseRefusal(const std::vector<TableUse>& uses) {
    std::string open;
    std::string writing;
    for (const TableUse& u : uses) {
        std::string& list = u.open ? open : writing;
        list += (list.empty() ? "" : ", ") + u.file;
    }
    std::string msg;
    if (!open.empty())
        msg = "another copy of Tallymoor (on this computer or another) has " + open +
              " open; end it there, then restore";
    if (!writing.empty())
        msg += (msg.empty() ? "" : "; and ") + std::string("another program is writing ") +
               writing + " right now; wait until it is done, then restore";
    Fault fault;
    fault.kind = Fault::Kind::Locked;
    fault.file = uses.front().file;
    return Status::ioError(msg).withFault(std::move(fault));
}

// Takes every table of the folder for the restore; refuses, naming them, those in use.
Status holdTables(const std::string& dataFolder, const std::vector<CopyUnit>& units,
                  std::chrono::milliseconds lockTimeout, HeldTables& held) {
    Env& env = held.env;
    std::vector<TableUse> busy;
    for (const CopyUnit& unit : units) {
        if (!unit.table)
            continue;
        const std::string path = join(dataFolder, unit.files[0].name);
        int fd = env.open(path, O_RDWR | O_CLOEXEC);
        const bool writable = fd >= 0;
        if (fd < 0)
            fd = env.open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return io::refused(Fault::Access::Open, path, path, "cannot open", errno);
        held.tables.push_back({unit.files[0].name, fd});
        TableUse use{path, false, false};
        if (writable) {
            use.open =
                lockRange(env, fd, F_WRLCK, kUseLockOffset, 1, std::chrono::milliseconds(0)) != 0;
            use.writing = !use.open && lockRange(env, fd, F_WRLCK, io::appendLockOffset(),
                                                 kLockRegionLength, lockTimeout) != 0;
        } else {
            use.open = lockedByOther(env, fd, F_WRLCK, kUseLockOffset, 1);
            use.writing =
                lockedByOther(env, fd, F_WRLCK, io::appendLockOffset(), kLockRegionLength);
        }
        if (use.open || use.writing)
            busy.push_back(use);
    }
    return busy.empty() ? Status::OK() : inUseRefusal(busy);
}

// The journal's staging folder inside the data folder, and its journal.
std::string stageOf(const std::string& dataFolder) {
    return join(dataFolder, kJournalStage);
}

// Applies a written journal: each staged file over the folder's, then the removals.
Status applyJournal(Env& env, const std::string& dataFolder, const BackupProgressFn* progress) {
    const std::string stage = stageOf(dataFolder);
    auto journal = readWhole(env, join(stage, kJournal));
    if (!journal)
        return journal.status();
    std::istringstream in(*journal);
    std::vector<std::pair<std::string, std::string>> steps;
    for (std::string line; std::getline(in, line);) {
        const auto parts = splitTabs(line);
        if (parts.size() == 2 && (parts[0] == "install" || parts[0] == "remove"))
            steps.emplace_back(parts[0], parts[1]);
    }
    std::uint64_t done = 0;
    for (const auto& [what, name] : steps) {
        const std::string target = join(dataFolder, name);
        if (what == "install") {
            const std::string staged = join(stage, name);
            if (exists(env, staged) && env.rename(staged, target) != 0)
                return io::refused(Fault::Access::Write, target, target, "cannot replace", errno);
        } else if (env.unlink(target) != 0 && errno != ENOENT) {
            return io::refused(Fault::Access::Write, target, target, "cannot remove", errno);
        }
        ++done;
        // Past the journal a restore is no longer undone: it goes on to its end, whatever
        // the answer.
        if (progress != nullptr && *progress)
            (void)(*progress)({BackupProgress::Step::Swap, done, steps.size(), name});
    }
    if (Status st = io::syncFolder(env, dataFolder); !st)
        return st;
    env.unlink(join(stage, kJournal));
    removeOwnFolder(env, stage);
    return io::syncFolder(env, dataFolder);
}

// Refuses a backup that lacks a file it was made with.
Status checkBackupFiles(const Backup& backup, const std::vector<CopyUnit>& units) {
    std::set<std::string> present;
    for (const CopyUnit& u : units)
        for (const FolderFile& f : u.files)
            present.insert(f.name);
    for (const std::string& name : backup.files)
        if (!present.count(name))
            return Status::notFound(backup.path + ": the backup lacks " + name +
                                    ", which it was made with; choose another");
    return Status::OK();
}

// Copies the backup's files (the manifest left out) into `toDir`, checking them against it.
Status stageBackup(const Backup& backup, const std::string& toDir, Copier& copier) {
    Env& env = copier.env;
    auto units = folderUnits(env, backup.path);
    if (!units)
        return units.status();
    if (Status st = checkBackupFiles(backup, *units); !st)
        return st;
    copier.total = unitsBytes(*units);
    std::vector<FolderFile> copied;
    if (Status st = copyFolder(*units, backup.path, toDir, false, std::chrono::milliseconds(0),
                               copier, copied);
        !st)
        return st;
    return io::syncFolder(env, toDir);
}

std::string realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

bool isMountPoint(Env& env, const std::string& dir) {
    struct stat self {};
    struct stat parent {};
    return env.stat(dir, &self) == 0 && env.stat(io::dirName(dir), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// The hidden folders a restore by exchange makes beside the data folder.
std::string exchangePrefix(const std::string& realFolder) {
    return "." + io::baseName(realFolder) + ".restore-";
}

// A folder a restore by exchange left beside the data folder: a copy not yet exchanged, or
// the old folder not yet removed. Its folders (the data folder's own, moved across after the
// exchange) go back into the data folder; its files are removed.
void removeExchangeLeftover(Env& env, const std::string& leftover, const std::string& realFolder) {
    auto names = listNames(env, leftover);
    if (names)
        for (const std::string& name : *names) {
            const std::string path = join(leftover, name);
            if (isDirectory(env, path) && !exists(env, join(realFolder, name)))
                env.rename(path, join(realFolder, name));
        }
    removeOwnFolder(env, leftover);
}

// Restores by exchanging the data folder with a full copy of the backup beside it. False in
// `exchanged` when the file system cannot exchange them: then the copy has been moved into
// the journal's staging folder.
Status restoreByExchange(const Backup& backup, const std::string& realFolder, Copier& copier,
                         bool& exchanged) {
    Env& env = copier.env;
    exchanged = false;
    const std::string parent = io::dirName(realFolder);
    std::string copy = join(parent, exchangePrefix(realFolder) + "XXXXXX");
    if (env.mkdtemp(copy) != 0)
        return io::refused(Fault::Access::Write, parent, parent,
                           "cannot create a folder for the restore", errno);
    // The restored folder takes the old one's permissions (mkdtemp made it 0700).
    struct stat old {};
    if (env.stat(realFolder, &old) == 0) {
        const int dir = env.open(copy, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            env.fchmod(dir, old.st_mode & 07777);
            env.close(dir);
        }
    }
    if (Status st = stageBackup(backup, copy, copier); !st) {
        removeOwnFolder(env, copy);
        return st;
    }
    copier.step = BackupProgress::Step::Swap;
    if (!copier.tell("")) {
        removeOwnFolder(env, copy);
        return stopped();
    }
    if (env.rename(copy, realFolder, RENAME_EXCHANGE) != 0) {
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != EXDEV && err != EBUSY && err != ENOTSUP &&
            err != EPERM) {
            removeOwnFolder(env, copy);
            return io::refused(Fault::Access::Write, realFolder, realFolder,
                               "cannot put the restored folder in place", err);
        }
        // Files go into the folder one by one, after a journal.
        const std::string stage = stageOf(realFolder);
        if (env.rename(copy, stage) != 0) {
            const int renameErr = errno;
            removeOwnFolder(env, copy);
            return io::refused(Fault::Access::Write, stage, stage,
                               "cannot move the restored files into the folder", renameErr);
        }
        return Status::OK();
    }
    exchanged = true;
    (void)io::syncFolder(env, parent);
    // `copy` now holds the old folder: its folders go back, its files (in the backup made
    // first) go.
    removeExchangeLeftover(env, copy, realFolder);
    return io::syncFolder(env, parent);
}

// Writes the journal of the staged folder: every staged file replaces the folder's, and the
// folder's files that the backup lacks go.
Status writeJournal(Env& env, const std::string& realFolder, const std::vector<CopyUnit>& current) {
    const std::string stage = stageOf(realFolder);
    auto staged = listNames(env, stage);
    if (!staged)
        return staged.status();
    std::set<std::string> installs(staged->begin(), staged->end());
    std::string text;
    for (const std::string& name : installs)
        text += "install\t" + name + "\n";
    for (const CopyUnit& u : current)
        for (const FolderFile& f : u.files)
            if (!installs.count(f.name))
                text += "remove\t" + f.name + "\n";
    const std::string tmp = join(stage, std::string(kJournal) + ".new");
    const int fd = env.open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return io::refused(Fault::Access::Write, tmp, tmp, "cannot create", errno);
    Status st = io::pwriteFull(env, fd, text.data(), text.size(), 0)
                    ? io::sync(env, fd, tmp)
                    : io::refused(Fault::Access::Write, tmp, tmp, "cannot write", errno);
    env.close(fd);
    if (st && env.rename(tmp, join(stage, kJournal)) != 0)
        st = io::refused(Fault::Access::Write, tmp, tmp, "cannot write the journal", errno);
    if (st)
        st = io::syncFolder(env, stage);
    return st;
}

}  // namespace

// --- UseLock

Status UseLock::acquire(const std::string& tablePath, std::chrono::milliseconds timeout, Env& env) {
    release();
    env_ = &env;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = env.open(tablePath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return io::refused(Fault::Access::Open, tablePath, tablePath, "cannot open", errno);
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        const int err = lockRange(env, fd, F_RDLCK, kUseLockOffset, 1, left);
        if (err != 0) {
            env.close(fd);
            if (err == EAGAIN) {
                Fault fault;
                fault.kind = Fault::Kind::Locked;
                fault.file = tablePath;
                return Status::ioError(tablePath + " is being restored from a backup; try again")
                    .withFault(std::move(fault));
            }
            return io::refused(Fault::Access::Lock, tablePath, tablePath, "cannot lock", err);
        }
        // A restore that held the byte may have put another file under the name.
        struct stat held {};
        struct stat named {};
        if (env.fstat(fd, &held) == 0 && env.stat(tablePath, &named) == 0 &&
            (held.st_dev != named.st_dev || held.st_ino != named.st_ino) &&
            std::chrono::steady_clock::now() < deadline) {
            env.close(fd);
            continue;
        }
        fd_ = fd;
        return Status::OK();
    }
}

void UseLock::release() {
    if (fd_ >= 0 && env_ != nullptr)
        env_->close(fd_);
    fd_ = -1;
}

// --- Backups

std::int64_t Backup::liveRecords() const {
    std::int64_t n = 0;
    for (const BackupTable& t : tables)
        if (t.live > 0)
            n += t.live;
    return n;
}

std::string backupsFolderOf(const std::string& dataFolder) {
    std::string folder = dataFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return join(io::dirName(folder), io::baseName(folder) + " Backups");
}

Result<Backup> makeBackup(const std::string& dataFolder, const std::string& backupsFolder,
                          const BackupOptions& options) {
    return backUp(dataFolder, backupsFolder, options, true, BackupProgress::Step::Copy);
}

Result<Backup> readBackup(const std::string& path, Env& env) {
    Backup b;
    b.path = path;
    b.name = io::baseName(path);
    if (!parseName(b.name, b.made, b.kind))
        return Status::notFound(path + " is not a Tallymoor backup (its name is no date)");
    auto manifest = readWhole(env, join(path, kManifest));
    std::istringstream in(manifest ? *manifest : std::string());
    std::string line;
    if (!manifest || !std::getline(in, line) || line != kManifestHead)
        return Status::notFound(path + " is not a whole Tallymoor backup (it has no manifest)");
    while (std::getline(in, line)) {
        const auto parts = splitTabs(line);
        if (parts.size() == 2 && parts[0] == "from") {
            b.from = parts[1];
        } else if (parts.size() == 3 && parts[0] == "file") {
            b.files.push_back(parts[1]);
            const std::int64_t size = number(parts[2]);
            b.bytes += size > 0 ? static_cast<std::uint64_t>(size) : 0;
        } else if (parts.size() == 4 && parts[0] == "table") {
            b.tables.push_back({parts[1], number(parts[2]), number(parts[3])});
        }
    }
    return b;
}

Result<std::vector<Backup>> listBackups(const std::string& backupsFolder, Env& env) {
    std::vector<Backup> all;
    if (!isDirectory(env, backupsFolder))
        return all;
    auto names = listNames(env, backupsFolder);
    if (!names)
        return names.status();
    for (const std::string& name : *names) {
        if (!isDirectory(env, join(backupsFolder, name)))
            continue;
        if (auto b = readBackup(join(backupsFolder, name), env))
            all.push_back(std::move(*b));
    }
    std::sort(all.begin(), all.end(), newerFirst);
    return all;
}

bool backedUpOn(const std::vector<Backup>& backups, std::time_t when) {
    const long today = dayOf(localTime(when));
    return std::any_of(backups.begin(), backups.end(),
                       [today](const Backup& b) { return dayOf(b.made) == today; });
}

Result<std::vector<std::string>> pruneAutomaticBackups(const std::string& backupsFolder, int daily,
                                                       int weekly, Env& env) {
    auto all = listBackups(backupsFolder, env);
    if (!all)
        return all.status();
    std::vector<std::string> removed;
    int kept = 0;
    std::set<long> weeks;
    for (const Backup& b : *all) {
        if (b.kind != BackupKind::Automatic)
            continue;
        if (kept < daily) {
            ++kept;
            continue;
        }
        // The newest of each week kept, for as many weeks as are kept.
        const long week = weekOf(b.made);
        if (!weeks.count(week) && static_cast<int>(weeks.size()) < weekly) {
            weeks.insert(week);
            continue;
        }
        removeOwnFolder(env, b.path);
        if (!exists(env, b.path))
            removed.push_back(b.name);
    }
    if (!removed.empty())
        (void)io::syncFolder(env, backupsFolder);
    return removed;
}

Result<std::vector<TableUse>> tablesInUse(const std::string& dataFolder, Env& env) {
    if (Status st = namedFolder(env, dataFolder); !st)
        return st;
    auto units = folderUnits(env, dataFolder);
    if (!units)
        return units.status();
    std::vector<TableUse> uses;
    for (const CopyUnit& unit : *units) {
        if (!unit.table)
            continue;
        const std::string path = join(dataFolder, unit.files[0].name);
        const int fd = env.open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        TableUse use{path, lockedByOther(env, fd, F_WRLCK, kUseLockOffset, 1),
                     lockedByOther(env, fd, F_WRLCK, io::appendLockOffset(), kLockRegionLength)};
        env.close(fd);
        if (use.open || use.writing)
            uses.push_back(use);
    }
    return uses;
}

Result<RestoreResult> restoreBackup(const std::string& backupPath, const std::string& dataFolder,
                                    const RestoreOptions& options) {
    Env& env = options.env != nullptr ? *options.env : Env::posix();
    if (Status st = namedFolder(env, dataFolder); !st)
        return st;
    auto backup = readBackup(backupPath, env);
    if (!backup)
        return backup.status();
    if (auto held = folderUnits(env, backupPath); !held)
        return held.status();
    else if (Status st = checkBackupFiles(*backup, *held); !st)
        return st;
    const std::string realFolder = realPath(dataFolder);
    if (Status st = finishInterruptedRestore(realFolder, env); !st)
        return st;
    auto units = folderUnits(env, realFolder);
    if (!units)
        return units.status();
    HeldTables held(env);
    if (Status st = holdTables(realFolder, *units, options.lockTimeout, held); !st)
        return st;

    // The folder as it is, first; its tables are held, so it is copied as it stands.
    BackupOptions first;
    first.kind = BackupKind::BeforeRestore;
    first.when = options.when;
    first.progress = options.progress;
    first.env = &env;
    const std::string backups =
        options.backupsFolder.empty() ? backupsFolderOf(dataFolder) : options.backupsFolder;
    auto before = backUp(realFolder, backups, first, false, BackupProgress::Step::BackUpFirst);
    if (!before)
        return before.status();

    Copier copier{env};
    copier.step = BackupProgress::Step::Stage;
    copier.progress = &options.progress;
    bool exchanged = false;
    if (!isMountPoint(env, realFolder)) {
        if (Status st = restoreByExchange(*backup, realFolder, copier, exchanged); !st)
            return st;
    } else {
        const std::string stage = stageOf(realFolder);
        if (env.mkdir(stage, 0700) != 0)
            return io::refused(Fault::Access::Write, stage, stage, "cannot create", errno);
        if (Status st = stageBackup(*backup, stage, copier); !st) {
            removeOwnFolder(env, stage);
            return st;
        }
    }
    if (!exchanged) {
        if (Status st = writeJournal(env, realFolder, *units); !st) {
            removeOwnFolder(env, stageOf(realFolder));
            return st;
        }
        if (Status st = applyJournal(env, realFolder, &options.progress); !st)
            return st;
    }
    return RestoreResult{std::move(*before)};
}

Status finishInterruptedRestore(const std::string& dataFolder, Env& env) {
    const std::string realFolder = realPath(dataFolder);
    const std::string stage = stageOf(realFolder);
    const std::string parent = io::dirName(realFolder);
    const std::string prefix = exchangePrefix(realFolder);
    std::vector<std::string> leftovers;
    if (auto names = listNames(env, parent))
        for (const std::string& name : *names)
            if (name.starts_with(prefix) && isDirectory(env, join(parent, name)))
                leftovers.push_back(join(parent, name));
    if (!isDirectory(env, stage) && leftovers.empty())
        return Status::OK();
    // A restore running now holds the tables: what it has made is its own.
    if (auto uses = tablesInUse(realFolder, env); !uses || !uses->empty())
        return Status::OK();
    for (const std::string& leftover : leftovers)
        removeExchangeLeftover(env, leftover, realFolder);
    if (isDirectory(env, stage)) {
        if (exists(env, join(stage, kJournal)))
            return applyJournal(env, realFolder, nullptr);
        removeOwnFolder(env, stage);
    }
    return io::syncFolder(env, realFolder);
}

}  // namespace tally::dbase
