// The system's Env: each call the Linux call of its name.
#include "data/dbase/env.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tally::dbase {

namespace {

// Holds no state. Results pass through as the system gives them, mostly -1 with the reason in
// errno, so callers must read errno before making another call.
class PosixEnv final : public Env {
public:
    int open(const std::string& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    // The system writes the chosen name over the trailing X characters, so the caller's string
    // holds the real path afterwards.
    int mkstemp(std::string& pathTemplate) override { return ::mkstemp(pathTemplate.data()); }
    int close(int fd) override { return ::close(fd); }
    // May return fewer bytes than asked for, and leaves the descriptor's file position alone;
    // pwrite does the same.
    ssize_t pread(int fd, void* buf, std::size_t n, off_t offset) override {
        return ::pread(fd, buf, n, offset);
    }
    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t offset) override {
        return ::pwrite(fd, buf, n, offset);
    }
    int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int fsync(int fd) override { return ::fsync(fd); }
    int fdatasync(int fd) override { return ::fdatasync(fd); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    int fstatx(int fd, int flags, unsigned mask, struct statx* st) override {
        // AT_EMPTY_PATH makes the call describe the open descriptor itself.
        return ::statx(fd, "", AT_EMPTY_PATH | flags, mask, st);
    }
    int fstatfs(int fd, struct statfs* st) override { return ::fstatfs(fd, st); }
    int fadvise(int fd, off_t offset, off_t length, int advice) override {
        // Unlike its neighbours this returns the error number itself and does not set errno.
        return ::posix_fadvise(fd, offset, length, advice);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        return ::fallocate(fd, mode, offset, length);
    }
    int setLock(int fd, const struct flock& lock) override {
        struct flock l = lock;
        // These locks belong to the open file description, not the process, so closing another
        // descriptor of the same file does not drop them. The call does not wait: a conflicting
        // lock makes it fail at once.
        return ::fcntl(fd, F_OFD_SETLK, &l);
    }
    ssize_t copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                          std::size_t n) override {
        return ::copy_file_range(in, inOffset, out, outOffset, n, 0);
    }
    // Overwrites lock with a conflicting one, or sets its type to F_UNLCK when there is none.
    int getLock(int fd, struct flock& lock) override { return ::fcntl(fd, F_OFD_GETLK, &lock); }
    int stat(const std::string& path, struct stat* st) override { return ::stat(path.c_str(), st); }
    int lstat(const std::string& path, struct stat* st) override {
        return ::lstat(path.c_str(), st);
    }
    int readlink(const std::string& path, std::string& target) override {
        char buf[4096];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0)
            return -1;
        // The system cuts a long target without an error, so a completely full buffer may be
        // incomplete and is reported as too long.
        if (static_cast<std::size_t>(n) == sizeof buf) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // The length is passed because readlink adds no terminating NUL.
        target.assign(buf, static_cast<std::size_t>(n));
        return 0;
    }
    int link(const std::string& from, const std::string& to) override {
        return ::link(from.c_str(), to.c_str());
    }
    int rename(const std::string& from, const std::string& to, unsigned flags) override {
        // The flags, such as RENAME_NOREPLACE, are why plain rename is not used.
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
    }
    int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
    int mkdir(const std::string& path, mode_t mode) override { return ::mkdir(path.c_str(), mode); }
    int mkdtemp(std::string& pathTemplate) override {
        return ::mkdtemp(pathTemplate.data()) != nullptr ? 0 : -1;
    }
    int rmdir(const std::string& path) override { return ::rmdir(path.c_str()); }
    int statvfs(const std::string& path, struct statvfs* st) override {
        return ::statvfs(path.c_str(), st);
    }
    int listDir(const std::string& dir, std::vector<std::string>& names) override {
        names.clear();
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr)
            return -1;
        // A null from readdir means either the end or an error, and only errno tells them apart,
        // so it is cleared before each read.
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
            errno = 0;
        }
        // Saved first because closedir may change errno. On a read error names keeps the entries
        // found so far.
        const int err = errno;
        ::closedir(d);
        if (err != 0) {
            errno = err;
            return -1;
        }
        return 0;
    }
};

}  // namespace

Env& Env::posix() {
    // Built on first use, once even with several threads, and shared by all callers.
    static PosixEnv env;
    return env;
}

}  // namespace tally::dbase
