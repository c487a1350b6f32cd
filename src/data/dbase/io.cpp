#include "data/dbase/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

ssize_t preadFull(int fd, void* buf, std::size_t n, off_t offset) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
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

namespace {

int faultCountdown = 0;
bool faultPersists = false;
bool faultFired = false;

// True when the armed fault falls on this call.
bool faultNow() {
    if (faultFired)
        return true;
    if (faultCountdown > 0 && --faultCountdown == 0) {
        faultFired = faultPersists;
        return true;
    }
    return false;
}

}  // namespace

void failNthWrite(int n, bool persistent) {
    faultCountdown = n > 0 ? n : 0;
    faultPersists = persistent && n > 0;
    faultFired = false;
}

bool truncate(int fd, off_t length) {
    if (faultNow()) {
        errno = EIO;
        return false;
    }
    while (::ftruncate(fd, length) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
            !(old.sa_flags & SA_SIGINFO))
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

bool pwriteFull(int fd, const void* buf, std::size_t n, off_t offset) {
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    std::size_t stopAt = n;
    if (faultNow())
        stopAt = n / 2;
    while (done < n) {
        if (done >= stopAt) {
            errno = ENOSPC;
            return false;
        }
        const ssize_t r = ::pwrite(fd, p + done, stopAt - done, offset + static_cast<off_t>(done));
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

Status sync(int fd, const std::string& path) {
    if (faultNow())
        return refused(Fault::Access::Write, path, path, "cannot sync to disk", EIO);
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return refused(Fault::Access::Write, path, path, "cannot sync to disk", errno);
    }
    return Status::OK();
}

Result<std::uint64_t> fileSize(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refused(Fault::Access::Read, path, path, "", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

bool readsMayBeCached(int fd) {
    // f_type of the file systems whose clients may keep pages across another computer's
    // writes: FUSE, NFS, SMB (the old smbfs), CIFS and SMB2 (cifs.ko).
    constexpr unsigned long kFuse = 0x65735546;
    constexpr unsigned long kNfs = 0x6969;
    constexpr unsigned long kSmb = 0x517B;
    constexpr unsigned long kCifs = 0xFF534D42;
    constexpr unsigned long kSmb2 = 0xFE534D42;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    return type == kFuse || type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

void forgetCached(int fd, off_t offset, std::uint64_t length, bool fromServer) {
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
    (void)::posix_fadvise(fd, from, len, POSIX_FADV_DONTNEED);
}

ssize_t preadFresh(int fd, void* buf, std::size_t n, off_t offset, bool fromServer) {
    forgetCached(fd, offset, n, fromServer);
    return preadFull(fd, buf, n, offset);
}

void dropClientCopy(int fd, bool fromServer) {
    if (!fromServer)
        return;
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1) != 0 && errno == EINTR) {
    }
}

Result<std::uint64_t> freshFileSize(int fd, const std::string& path, bool fromServer) {
    if (!fromServer)
        return fileSize(fd, path);
    char first = 0;
    if (preadFresh(fd, &first, 1, 0, true) < 0)
        return refused(Fault::Access::Read, path, path, "", errno);
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &st) != 0)
        return fileSize(fd, path);
    return static_cast<std::uint64_t>(st.stx_size);
}

Status ByteLock::acquire(int fd, off_t offset, std::chrono::milliseconds timeout,
                         const std::string& what, const std::string& file, std::uint32_t record) {
    release();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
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
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    fd_ = -1;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string findIgnoringCase(const std::string& dir, const std::string& name) {
    std::string exact = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (fileExists(exact))
        return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0)
            matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const auto& m : matches) {
        std::string p = (dir.empty() ? std::string(".") : dir) + "/" + m;
        if (fileExists(p))
            return p;
    }
    return {};
}

std::string dirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The process's umask, read without changing it (which would race with other threads).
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

// Creates `path` whole or not at all, never replacing a file that is there: `fill` writes the
// content into the descriptor it is given, which is then synced and linked into place from a
// temporary file. On a file system without hard links the file is made in place (O_EXCL)
// instead, and removed again when filling it fails.
Status createExclusive(const std::string& path, const std::function<Status(int fd)>& fill) {
    if (::access(path.c_str(), F_OK) == 0)
        return Status::invalidArgument(path + " already exists");
    auto filled = [&](int fd) {
        Status st = fill(fd);
        if (st)
            st = sync(fd, path);
        ::close(fd);
        return st;
    };
    std::string tmp = path + std::string(kTemporaryTail) + std::string(kTemporaryLetters, 'X');
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return refused(Fault::Access::Write, path, path, "cannot create", errno);
    // mkstemp makes it 0600; a table takes the user's umask as any new file does, so that a
    // group folder with umask 002 gives the group the right to write it.
    ::fchmod(fd, 0666 & ~currentUmask());
    Status st = filled(fd);
    if (st && ::link(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        if (err == EEXIST)
            return Status::invalidArgument(path + " already exists");
        if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
            return refused(Fault::Access::Write, path, path, "cannot create", err);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0)
            return errno == EEXIST
                       ? Status::invalidArgument(path + " already exists")
                       : refused(Fault::Access::Write, path, path, "cannot create", errno);
        st = filled(out);
        if (!st)
            ::unlink(path.c_str());
        return st;
    }
    ::unlink(tmp.c_str());
    if (st) {
        const int dfd = ::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return st;
}

}  // namespace

Status createFileExclusive(const std::string& path, std::string_view bytes) {
    return createExclusive(path, [&](int fd) {
        if (!pwriteFull(fd, bytes.data(), bytes.size(), 0))
            return refused(Fault::Access::Write, path, path, "cannot write", errno);
        return Status::OK();
    });
}

Status copyFileExclusive(int fd, std::uint64_t length, const std::string& path) {
    return createExclusive(path, [&](int out) {
        std::string buf(std::min<std::uint64_t>(length, 1 << 20), '\0');
        for (std::uint64_t at = 0; at < length;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length - at));
            const ssize_t got = preadFull(fd, buf.data(), n, static_cast<off_t>(at));
            if (got != static_cast<ssize_t>(n))
                return refused(Fault::Access::Read, path, path, "cannot read the table to copy it",
                               got < 0 ? errno : EIO);
            if (!pwriteFull(out, buf.data(), n, static_cast<off_t>(at)))
                return refused(Fault::Access::Write, path, path, "cannot write", errno);
            at += n;
        }
        return Status::OK();
    });
}

}  // namespace tally::dbase::io
