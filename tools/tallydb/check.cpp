// tallydb check: the faults of a table, and --repair for the safe ones.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "data/dbase/check.h"
#include "data/dbase/io.h"

namespace tally::tallydb {

namespace {

using namespace tally::dbase;

// The table's files, the copy and its folder go through the engine's file operations.
Env& files() {
    return Env::posix();
}

// Where the copy a repair makes goes: DIR/STEM, or the first of DIR/STEM1, DIR/STEM2, ... that
// is free. Beside the table as FILE.dbf.bak, unless --backup names a folder (the same name in
// it) or a file.
struct BackupPlace {
    std::string dir;
    std::string stem;
    std::string name() const { return dir + "/" + stem; }
};

BackupPlace backupPlace(const std::string& path, const std::string& option) {
    const std::string own = io::baseName(path) + ".bak";
    if (option.empty())
        return {io::dirName(path), own};
    struct stat st {};
    if ((files().stat(option, &st) == 0 && S_ISDIR(st.st_mode)) || option.back() == '/') {
        std::string dir = option;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return {dir, own};
    }
    return {io::dirName(option), io::baseName(option)};
}

std::string freeName(const BackupPlace& place) {
    std::string name = place.name();
    for (int k = 1; io::nameTaken(files(), name); ++k)
        name = place.name() + std::to_string(k);
    return name;
}

// The pieces of copies that earlier repairs did not finish (killed while they copied): files
// in the copy's folder named as a copy (STEM, STEM1, ...) with the temporary tail of a copy
// being made. Nothing else in the folder is taken for one.
std::vector<std::string> leftovers(const BackupPlace& place) {
    std::vector<std::string> found;
    std::vector<std::string> names;
    if (files().listDir(place.dir, names) != 0)
        return found;
    for (const std::string& entry : names) {
        const std::string_view name = entry;
        const auto tail = name.rfind(".tmp-");
        if (!name.starts_with(place.stem) || tail == std::string_view::npos ||
            tail < place.stem.size())
            continue;
        const std::string_view target = name.substr(0, tail);
        const std::string_view number = target.substr(place.stem.size());
        if (number.find_first_not_of("0123456789") != std::string_view::npos ||
            !io::isExclusiveTemporary(name, target))
            continue;
        const std::string full = place.dir + "/" + std::string(name);
        struct stat st {};
        if (files().lstat(full, &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(full);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Removes the leftovers while this process holds the table's append lock, which a repair
// holds all through its copy: a copy that another repair is making now is never touched.
Status removeLeftovers(const std::string& path, const BackupPlace& place) {
    const io::FileCloser table(files(), files().open(path, O_RDWR | O_CLOEXEC));
    const int fd = table.fd();
    if (fd < 0)
        return io::refused(Fault::Access::Open, path, path, "cannot open for writing", errno);
    Status st;
    {
        io::ByteLock lock;
        st = lock.acquire(files(), fd, io::appendLockOffset(), std::chrono::milliseconds(5000),
                          path, path, 0);
        if (st)
            for (const auto& piece : leftovers(place)) {
                if (files().unlink(piece) == 0)
                    std::printf(
                        "removed %s, a piece of a copy that an earlier repair did not "
                        "finish\n",
                        piece.c_str());
            }
    }
    return st;
}

std::string sizeText(std::uint64_t bytes) {
    char buf[32];
    if (bytes < (1u << 20))
        std::snprintf(buf, sizeof buf, "%llu KB",
                      static_cast<unsigned long long>((bytes + 1023) / 1024));
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    return buf;
}

// What to do when the copy could not be written: what to free, or where to write it. "" when
// `st` is no failure to write the copy.
std::string copyAdvice(const Status& st, const std::string& path, const std::string& backup,
                       bool keepUncounted) {
    const Fault* f = st.fault();
    if (!f || f->kind != Fault::Kind::System || f->file != backup ||
        f->access != Fault::Access::Write)
        return {};
    struct stat table {};
    const std::uint64_t size = files().stat(path, &table) == 0 ? table.st_size : 0;
    const std::string dir = io::dirName(backup);
    const std::string elsewhere = "write the copy elsewhere: tallydb check " + path + " --repair" +
                                  (keepUncounted ? " --keep-uncounted" : "") + " --backup FOLDER";
    const std::string unchanged = "; nothing was changed. ";
    switch (f->sysError) {
        case ENOSPC:
        case EDQUOT: {
            struct statvfs fs {};
            const std::uint64_t room =
                ::statvfs(dir.c_str(), &fs) == 0 ? std::uint64_t{fs.f_bavail} * fs.f_frsize : 0;
            return unchanged + "The copy needs " + sizeText(size) +
                   " (the table's size) on the disk of " + dir + ", which has " + sizeText(room) +
                   " free: free " + (size > room ? sizeText(size - room) : std::string("room")) +
                   " there, or " + elsewhere;
        }
        case EFBIG: {
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
                return unchanged + "The copy needs " + sizeText(size) +
                       ", more than this session's file-size limit (ulimit -f) of " +
                       sizeText(limit.rlim_cur) +
                       ": raise it (ulimit -f unlimited) and repair again";
            return unchanged + "The file system of " + dir + " takes no file of " + sizeText(size) +
                   ": " + elsewhere;
        }
        case EACCES:
        case EPERM:
        case EROFS:
            return unchanged + dir + " takes no new file from this user: " + elsewhere +
                   " (a folder you may write to)";
        default:
            return {};
    }
}

void saySound(const std::string& path, const CheckReport& report) {
    std::printf("%s: sound (%u live, %u deleted records)\n", path.c_str(), report.live,
                report.deleted);
}

// Mends what is safe, then checks the table again: the exit status.
int repair(const std::string& path, const BackupPlace& place, bool keepUncounted) {
    const std::string backup = freeName(place);
    RepairOptions options;
    options.keepUncounted = keepUncounted;
    auto done = repairTable(path, backup, options);
    if (!done)
        return fail(done.status().message() +
                    copyAdvice(done.status(), path, backup, keepUncounted));
    std::printf("repaired; the file as it was is in %s\n", backup.c_str());
    if (!done->memoBackup.empty())
        std::printf("the memo file as it was is in %s\n", done->memoBackup.c_str());
    for (const auto& m : done->mended)
        std::printf("%s\n", m.c_str());
    if (done->cut > 0)
        std::printf("%u uncounted record%s cut off (--keep-uncounted counts %s instead)\n",
                    done->cut, done->cut == 1 ? "" : "s", done->cut == 1 ? "it" : "them");
    if (done->kept > 0)
        std::printf("%u uncounted record%s kept and counted\n", done->kept,
                    done->kept == 1 ? "" : "s");
    // Said sound only as the table now is.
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
    if (args.has("backup") && !mend)
        return usage("--backup goes with --repair", "");
    auto report = checkTable(path);
    if (!report)
        return fail(report.status());
    const BackupPlace place = backupPlace(path, args.get("backup"));
    for (const auto& n : report->notes)
        std::printf("note: %s\n", n.c_str());
    if (!mend)
        for (const auto& piece : leftovers(place))
            std::printf(
                "note: %s is a piece of a copy that an earlier repair did not finish; "
                "--repair removes it\n",
                piece.c_str());
    if (!report->sound())
        for (const auto& f : report->faults)
            std::printf("%s\n", f.c_str());
    if (!mend && !report->sound())
        return kFailure;
    if (mend)
        if (auto st = removeLeftovers(path, place); !st)
            return fail(st);
    if (report->sound()) {
        saySound(path, *report);
        return 0;
    }
    if (!report->repairable())
        return fail("none of these faults is safe to mend; nothing was changed");
    return repair(path, place, args.has("keep-uncounted"));
}

}  // namespace tally::tallydb
