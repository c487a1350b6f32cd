// Env: every operation the engine does on files and folders, one virtual call each, so that a
// test can put another implementation in its place (one that fails the n-th write, or one that
// records what was synced and builds the files a power cut would leave). Env::posix() is the
// system's and the default everywhere; the program uses no other.
//
// Each call is the Linux call of the same name and returns what that returns: on failure -1
// with errno set (fadvise() returns the error number instead, as posix_fadvise does). The
// descriptors are the system's: an Env may wrap another (EnvWrapper) and change or record what
// its calls do, but it hands out the descriptors the system opened, so that a table opened
// through one Env can go on through another that wraps the same system (Table::setEnv()).
//
// Cost: one virtual call per operation, never per record; reads come in runs of 1 MB.
//
// Thread safety: the engine reads one table from several threads at once (pread, fstat);
// every Env must allow that. The calls that change files come from one thread at a time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace tally::dbase {

class Env {
public:
    virtual ~Env() = default;

    // The system's file operations.
    static Env& posix();

    // --- Files
    virtual int open(const std::string& path, int flags, mode_t mode = 0) = 0;
    // mkstemp(3): a new file named after `pathTemplate` (its last six characters "XXXXXX",
    // replaced in place), opened for reading and writing, mode 0600.
    virtual int mkstemp(std::string& pathTemplate) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t pread(int fd, void* buf, std::size_t n, off_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t offset) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    // fsync syncs a folder's entries too (fd an open folder); fdatasync a file's data and size.
    virtual int fsync(int fd) = 0;
    virtual int fdatasync(int fd) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fstat(int fd, struct stat* st) = 0;
    // statx(fd, "", AT_EMPTY_PATH | flags, mask, st): AT_STATX_FORCE_SYNC asks a file server
    // for the file's attributes instead of what this computer has cached.
    virtual int fstatx(int fd, int flags, unsigned mask, struct statx* st) = 0;
    // The file system the file is on (f_type: a local disk, or a client of a file server).
    virtual int fstatfs(int fd, struct statfs* st) = 0;
    // posix_fadvise(2): POSIX_FADV_DONTNEED drops the cached pages of a range, so that the
    // next read of it comes from the file server.
    virtual int fadvise(int fd, off_t offset, off_t length, int advice) = 0;
    // fallocate(2); with FALLOC_FL_KEEP_SIZE over bytes the file holds it changes no byte
    // and no size, yet counts as a change to the file (io::dropClientCopy()).
    virtual int fallocate(int fd, int mode, off_t offset, off_t length) = 0;
    // fcntl(fd, F_OFD_SETLK, &lock): an open-file-description byte-range lock taken or let go,
    // never waited for.
    virtual int setLock(int fd, const struct flock& lock) = 0;
    // copy_file_range(2): up to n bytes copied by the kernel from `in` at *inOffset to `out` at
    // *outOffset, both moved on; the count, 0 at the end of `in`. The caller copies by pread
    // and pwrite what this does not (-1 with ENOSYS: an Env that copies nothing so).
    virtual ssize_t copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                                  std::size_t n) = 0;
    // fcntl(fd, F_OFD_GETLK, &lock): whether another open file description holds a lock that
    // `lock` would conflict with (then `lock` describes it), else its type set to F_UNLCK.
    virtual int getLock(int fd, struct flock& lock) = 0;

    // --- Names and folders
    virtual int stat(const std::string& path, struct stat* st) = 0;
    virtual int lstat(const std::string& path, struct stat* st) = 0;  // a link itself
    // readlink(2): the target of the link `path`, into `target` (replaced).
    virtual int readlink(const std::string& path, std::string& target) = 0;
    virtual int link(const std::string& from, const std::string& to) = 0;
    // renameat2(2) in the current folder: with RENAME_NOREPLACE it never replaces a file that
    // is there (EEXIST), and fails with EINVAL where the file system cannot promise that.
    virtual int rename(const std::string& from, const std::string& to, unsigned flags = 0) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int mkdir(const std::string& path, mode_t mode) = 0;
    // mkdtemp(3): a new folder named after `pathTemplate` (its last six characters "XXXXXX",
    // replaced in place), mode 0700.
    virtual int mkdtemp(std::string& pathTemplate) = 0;
    virtual int rmdir(const std::string& path) = 0;
    // statvfs(3): the room on the file system of `path`.
    virtual int statvfs(const std::string& path, struct statvfs* st) = 0;
    // The names in the folder, "." and ".." left out, in no particular order, into `names`
    // (cleared first).
    virtual int listDir(const std::string& dir, std::vector<std::string>& names) = 0;
};

// An Env that passes every call to another (the system's unless told), for implementations
// that change a few calls.
class EnvWrapper : public Env {
public:
    explicit EnvWrapper(Env& target = Env::posix()) : target_(target) {}
    Env& target() const { return target_; }

    int open(const std::string& path, int flags, mode_t mode = 0) override {
        return target_.open(path, flags, mode);
    }
    int mkstemp(std::string& pathTemplate) override { return target_.mkstemp(pathTemplate); }
    int close(int fd) override { return target_.close(fd); }
    ssize_t pread(int fd, void* buf, std::size_t n, off_t offset) override {
        return target_.pread(fd, buf, n, offset);
    }
    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t offset) override {
        return target_.pwrite(fd, buf, n, offset);
    }
    int ftruncate(int fd, off_t length) override { return target_.ftruncate(fd, length); }
    int fsync(int fd) override { return target_.fsync(fd); }
    int fdatasync(int fd) override { return target_.fdatasync(fd); }
    int fchmod(int fd, mode_t mode) override { return target_.fchmod(fd, mode); }
    int fstat(int fd, struct stat* st) override { return target_.fstat(fd, st); }
    int fstatx(int fd, int flags, unsigned mask, struct statx* st) override {
        return target_.fstatx(fd, flags, mask, st);
    }
    int fstatfs(int fd, struct statfs* st) override { return target_.fstatfs(fd, st); }
    int fadvise(int fd, off_t offset, off_t length, int advice) override {
        return target_.fadvise(fd, offset, length, advice);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        return target_.fallocate(fd, mode, offset, length);
    }
    int setLock(int fd, const struct flock& lock) override { return target_.setLock(fd, lock); }
    // A wrapper copies nothing by the kernel unless it says so: what it changes or records of
    // the writes then sees every byte of a copy, which goes by pread and pwrite.
    ssize_t copyFileRange(int, off_t*, int, off_t*, std::size_t) override {
        errno = ENOSYS;
        return -1;
    }
    int getLock(int fd, struct flock& lock) override { return target_.getLock(fd, lock); }
    int stat(const std::string& path, struct stat* st) override { return target_.stat(path, st); }
    int lstat(const std::string& path, struct stat* st) override { return target_.lstat(path, st); }
    int readlink(const std::string& path, std::string& target) override {
        return target_.readlink(path, target);
    }
    int link(const std::string& from, const std::string& to) override {
        return target_.link(from, to);
    }
    int rename(const std::string& from, const std::string& to, unsigned flags = 0) override {
        return target_.rename(from, to, flags);
    }
    int unlink(const std::string& path) override { return target_.unlink(path); }
    int mkdir(const std::string& path, mode_t mode) override { return target_.mkdir(path, mode); }
    int mkdtemp(std::string& pathTemplate) override { return target_.mkdtemp(pathTemplate); }
    int rmdir(const std::string& path) override { return target_.rmdir(path); }
    int statvfs(const std::string& path, struct statvfs* st) override {
        return target_.statvfs(path, st);
    }
    int listDir(const std::string& dir, std::vector<std::string>& names) override {
        return target_.listDir(dir, names);
    }

private:
    Env& target_;
};

}  // namespace tally::dbase
