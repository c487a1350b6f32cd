#include "data/dbase/io.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace tally::dbase::io {

std::string errnoText(int err) {
    return std::strerror(err);
}

Status refused(Fault::Access access, const std::string& file, const std::string& what,
               std::string_view doing, int err) {
    std::string msg = what + ": ";
    if (!doing.empty())
        msg.append(doing).append(": ");
    msg += errnoText(err);
    Fault fault;
    fault.kind = Fault::Kind::System;
    fault.file = file;
    fault.access = access;
    fault.sysError = err;
    return Status::ioError(std::move(msg)).withFault(std::move(fault));
}

ssize_t preadFull(Env& env, int fd, void* buf, std::size_t n, off_t offset) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        const ssize_t r = env.pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

bool truncate(Env& env, int fd, off_t length) {
    while (env.ftruncate(fd, length) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void ignoreFileSizeSignal() {
    static std::once_flag once;
    // By default SIGXFSZ ends the process when a write passes the file size limit; ignored, the
    // write fails with an error that can be reported.
    std::call_once(once, [] {
        struct sigaction old {};
        // Replaced only while it has the default action, so a handler set elsewhere stays.
        // SA_SIGINFO is tested because such a handler is kept in sa_sigaction, which may share
        // storage with sa_handler.
        if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
            !(old.sa_flags & SA_SIGINFO))
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

bool pwriteFull(Env& env, int fd, const void* buf, std::size_t n, off_t offset) {
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        const ssize_t r = env.pwrite(fd, p + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            // No progress on a regular file means no room; never spin on it.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

Status sync(Env& env, int fd, const std::string& path) {
    while (env.fdatasync(fd) != 0) {
        if (errno != EINTR)
            return refused(Fault::Access::Write, path, path, "cannot sync to disk", errno);
    }
    return Status::OK();
}

Status syncFolder(Env& env, const std::string& dir) {
    const int dfd = env.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this user may not read cannot be synced: its entries are the file system's.
    if (dfd < 0 && (errno == EACCES || errno == EPERM))
        return Status::OK();
    if (dfd < 0)
        return refused(Fault::Access::Write, dir, dir, "cannot open the folder to sync it", errno);
    FileCloser closer(env, dfd);
    while (env.fsync(dfd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EINVAL)
            break;
        return refused(Fault::Access::Write, dir, dir, "cannot sync the folder to disk", errno);
    }
    return Status::OK();
}

Result<std::uint64_t> fileSize(Env& env, int fd, const std::string& path) {
    struct stat st {};
    if (env.fstat(fd, &st) != 0)
        return refused(Fault::Access::Read, path, path, "", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

bool readsMayBeCached(Env& env, int fd) {
    // f_type of the file systems whose clients may keep pages across another computer's
    // writes: FUSE, NFS, SMB (the old smbfs), CIFS and SMB2 (cifs.ko).
    constexpr unsigned long kFuse = 0x65735546;
    constexpr unsigned long kNfs = 0x6969;
    constexpr unsigned long kSmb = 0x517B;
    constexpr unsigned long kCifs = 0xFF534D42;
    constexpr unsigned long kSmb2 = 0xFE534D42;
    struct statfs fs {};
    if (env.fstatfs(fd, &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    return type == kFuse || type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

void forgetCached(Env& env, int fd, off_t offset, std::uint64_t length, bool fromServer) {
    if (!fromServer)
        return;
    // The kernel drops only whole pages inside the range: widen it to the pages around it.
    static const off_t page = std::max<long>(4096, ::sysconf(_SC_PAGESIZE));
    const off_t from = offset / page * page;
    off_t len = 0;
    if (length > 0) {
        const auto end = static_cast<std::uint64_t>(offset) + length;
        len = static_cast<off_t>((end + static_cast<std::uint64_t>(page) - 1) /
                                 static_cast<std::uint64_t>(page) *
                                 static_cast<std::uint64_t>(page)) -
              from;
    }
    (void)env.fadvise(fd, from, len, POSIX_FADV_DONTNEED);
}

ssize_t preadFresh(Env& env, int fd, void* buf, std::size_t n, off_t offset, bool fromServer) {
    forgetCached(env, fd, offset, n, fromServer);
    return preadFull(env, fd, buf, n, offset);
}

void dropClientCopy(Env& env, int fd, bool fromServer) {
    if (!fromServer)
        return;
    while (env.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1) != 0 && errno == EINTR) {
    }
}

std::uint64_t clientCopiesUpTo(Env& env, const std::string& path) {
    // The mount's root: the last folder going up from the file on the file's device.
    struct stat st {};
    if (env.stat(path, &st) != 0)
        return 0;
    std::string root = dirName(path);
    for (int up = 0; up < 64; ++up) {
        struct stat here {};
        struct stat above {};
        const std::string parent = root + "/..";
        if (env.stat(root, &here) != 0 || env.stat(parent, &above) != 0)
            return 0;
        if (above.st_dev != st.st_dev || (above.st_ino == here.st_ino))
            break;
        root = parent;
    }
    const std::string graph = root + "/.meta/graphs/active";
    std::vector<std::string> names;
    if (env.listDir(graph, names) != 0)
        return 0;
    constexpr std::string_view kQuickRead = "-quick-read";
    constexpr std::uint64_t kQuickReadDefault = std::uint64_t{64} * 1024;  // unless set
    for (const std::string& name : names) {
        if (name.size() <= kQuickRead.size() ||
            name.compare(name.size() - kQuickRead.size(), kQuickRead.size(), kQuickRead) != 0)
            continue;
        // Its private state names the size: "max_file_size = 65536".
        const int fd = env.open(graph + "/" + name + "/private", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return kQuickReadDefault;
        char text[4096] = {};
        const ssize_t n = preadFull(env, fd, text, sizeof text - 1, 0);
        env.close(fd);
        const char* at = n > 0 ? std::strstr(text, "max_file_size") : nullptr;
        const char* digits = at ? std::strpbrk(at, "0123456789") : nullptr;
        const auto limit = digits ? std::strtoull(digits, nullptr, 10) : 0;
        return limit > 0 ? limit : kQuickReadDefault;
    }
    return 0;
}

Result<std::uint64_t> freshFileSize(Env& env, int fd, const std::string& path, bool fromServer) {
    if (!fromServer)
        return fileSize(env, fd, path);
    char first = 0;
    if (preadFresh(env, fd, &first, 1, 0, true) < 0)
        return refused(Fault::Access::Read, path, path, "", errno);
    struct statx st {};
    if (env.fstatx(fd, AT_STATX_FORCE_SYNC, STATX_SIZE, &st) != 0)
        return fileSize(env, fd, path);
    return static_cast<std::uint64_t>(st.stx_size);
}

Status ByteLock::acquire(Env& env, int fd, off_t offset, std::chrono::milliseconds timeout,
                         const std::string& what, const std::string& file, std::uint32_t record) {
    release();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    for (;;) {
        if (env.setLock(fd, fl) == 0)
            break;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == ENOLCK)
            return refused(Fault::Access::Lock, file, what,
                           "cannot lock: the folder's file system passes no locks, so users on "
                           "two computers could write over each other (the user guide's \"A "
                           "folder on a file server\" tells which servers do)",
                           err);
        if (err != EAGAIN && err != EACCES)
            return refused(Fault::Access::Lock, file, what, "cannot lock", err);
        if (std::chrono::steady_clock::now() >= deadline) {
            Fault fault;
            fault.kind = Fault::Kind::Locked;
            fault.file = file;
            fault.record = record;
            return Status::ioError(what + " is locked by another user; try again")
                .withFault(std::move(fault));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    env_ = &env;
    fd_ = fd;
    offset_ = offset;
    return Status::OK();
}

void ByteLock::release() {
    if (fd_ < 0)
        return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset_;
    fl.l_len = 1;
    env_->setLock(fd_, fl);
    fd_ = -1;
}

bool fileExists(Env& env, const std::string& path) {
    struct stat st {};
    return env.stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool nameTaken(Env& env, const std::string& path) {
    struct stat st {};
    return env.stat(path, &st) == 0;
}

std::string findIgnoringCase(Env& env, const std::string& dir, const std::string& name) {
    const std::string folder = dir.empty() ? std::string(".") : dir;
    std::string exact = folder + "/" + name;
    if (fileExists(env, exact))
        return exact;
    std::vector<std::string> names;
    if (env.listDir(folder, names) != 0)
        return {};
    std::vector<std::string> matches;
    for (auto& n : names)
        if (::strcasecmp(n.c_str(), name.c_str()) == 0)
            matches.push_back(std::move(n));
    std::sort(matches.begin(), matches.end());
    for (const auto& m : matches) {
        std::string p = folder + "/" + m;
        if (fileExists(env, p))
            return p;
    }
    return {};
}

std::string dirName(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a.dbf" gives ".", "/a.dbf" gives "/" and "x/a.dbf" gives "x".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t currentUmask() {
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(f);
    }
    return 022;
}

namespace {

constexpr std::string_view kTemporaryTail = ".tmp-";
constexpr std::size_t kTemporaryLetters = 6;  // mkstemp's XXXXXX

}  // namespace

bool isExclusiveTemporary(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + kTemporaryTail.size() + kTemporaryLetters ||
        !name.starts_with(target) ||
        name.substr(target.size(), kTemporaryTail.size()) != kTemporaryTail)
        return false;
    return std::all_of(name.end() - kTemporaryLetters, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

namespace {

// Fills a new file through `fd` and syncs it; closes fd either way.
Status fillAndSync(Env& env, int fd, const std::string& path,
                   const std::function<Status(int fd)>& fill) {
    FileCloser closer(env, fd);
    Status st = fill(fd);
    if (st)
        st = sync(env, fd, path);
    return st;
}

// Where the file system has no hard links: `path` made in place (O_EXCL), and removed again
// when filling or syncing it fails. A crash on the way may leave it cut short; the callers
// come here only where neither a link nor an exclusive rename can be made.
Status createInPlace(Env& env, const std::string& path, const std::function<Status(int fd)>& fill) {
    const int out = env.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return errno == EEXIST ? Status::invalidArgument(path + " already exists")
                               : refused(Fault::Access::Write, path, path, "cannot create", errno);
    Status st = fillAndSync(env, out, path, fill);
    if (st)
        st = syncFolder(env, dirName(path));
    if (!st)
        env.unlink(path);
    return st;
}

// The synced temporary file `tmp` into place at `path`, never over a file that is there: a
// hard link, else (a file system without them) a rename that refuses to replace, else made
// in place. Then the folder is synced.
Status linkIntoPlace(Env& env, const std::string& tmp, const std::string& path,
                     const std::function<Status(int fd)>& fill) {
    const bool linked = env.link(tmp, path) == 0;
    int err = linked ? 0 : errno;
    bool renamed = false;
    if (!linked && (err == EPERM || err == EOPNOTSUPP || err == ENOSYS)) {
        renamed = env.rename(tmp, path, RENAME_NOREPLACE) == 0;
        err = renamed ? 0 : errno;
    }
    if (!renamed)
        env.unlink(tmp);
    if (err == EEXIST)
        return Status::invalidArgument(path + " already exists");
    if (err == EINVAL || err == EPERM || err == EOPNOTSUPP || err == ENOSYS)
        return createInPlace(env, path, fill);
    if (err != 0)
        return refused(Fault::Access::Write, path, path, "cannot create", err);
    Status st = syncFolder(env, dirName(path));
    if (!st)
        env.unlink(path);
    return st;
}

// Creates `path` whole or not at all, never replacing a file that is there: `fill` writes the
// content into the descriptor it is given, which is then synced and linked into place from a
// temporary file; the folder is synced after, so that the name is on the disk as well.
Status createExclusive(Env& env, const std::string& path,
                       const std::function<Status(int fd)>& fill) {
    if (nameTaken(env, path))
        return Status::invalidArgument(path + " already exists");
    std::string tmp = path + std::string(kTemporaryTail) + std::string(kTemporaryLetters, 'X');
    const int fd = env.mkstemp(tmp);
    if (fd < 0)
        return refused(Fault::Access::Write, path, path, "cannot create", errno);
    // mkstemp makes it 0600; a table takes the user's umask as any new file does, so that a
    // group folder with umask 002 gives the group the right to write it.
    env.fchmod(fd, 0666 & ~currentUmask());
    if (Status st = fillAndSync(env, fd, path, fill); !st) {
        env.unlink(tmp);
        return st;
    }
    return linkIntoPlace(env, tmp, path, fill);
}

}  // namespace

Status createFileExclusive(Env& env, const std::string& path, std::string_view bytes) {
    return createExclusive(env, path, [&](int fd) {
        if (!pwriteFull(env, fd, bytes.data(), bytes.size(), 0))
            return refused(Fault::Access::Write, path, path, "cannot write", errno);
        return Status::OK();
    });
}

namespace {

// Copies as much of fd's first `length` bytes into `out` as the kernel copies by itself
// (Env::copyFileRange: no trip through this process, and a clone where the file system shares
// blocks); how far it got. Whatever stops it (an Env or a file system that cannot, a full
// disk), the copy goes on from there with reads and writes, which say what went wrong.
std::uint64_t copyInKernel(Env& env, int fd, int out, std::uint64_t length) {
    std::uint64_t at = 0;
    while (at < length) {
        off_t in = static_cast<off_t>(at);
        off_t to = static_cast<off_t>(at);
        const ssize_t n = env.copyFileRange(
            fd, &in, out, &to,
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, 1u << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += static_cast<std::uint64_t>(n);
    }
    return at;
}

}  // namespace

Status copyFileExclusive(Env& env, int fd, std::uint64_t length, const std::string& path) {
    return createExclusive(env, path, [&](int out) {
        std::string buf(std::min<std::uint64_t>(length, 1 << 20), '\0');
        for (std::uint64_t at = copyInKernel(env, fd, out, length); at < length;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length - at));
            const ssize_t got = preadFull(env, fd, buf.data(), n, static_cast<off_t>(at));
            if (got != static_cast<ssize_t>(n))
                return refused(Fault::Access::Read, path, path, "cannot read the table to copy it",
                               got < 0 ? errno : EIO);
            if (!pwriteFull(env, out, buf.data(), n, static_cast<off_t>(at)))
                return refused(Fault::Access::Write, path, path, "cannot write", errno);
            at += n;
        }
        return Status::OK();
    });
}

}  // namespace tally::dbase::io
