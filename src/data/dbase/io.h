// Small helpers shared by the engine over its Env (env.h): whole reads and writes, syncs,
// the open-file-description byte-range locks, reads that come from the file server, names
// and files made whole or not at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/dbase/env.h"

namespace tally::dbase::io {

// Lock offsets of the Clipper convention.
constexpr off_t kLockBase = 1000000000;
inline off_t appendLockOffset() {
    return kLockBase;
}
inline off_t recordLockOffset(std::uint32_t recno) {
    return kLockBase + static_cast<off_t>(recno);
}

std::string errnoText(int err);

// The system refused an operation on `file` with errno `err`: IOError with the message
// "<what>: <doing>: <reason>" (or "<what>: <reason>" without `doing`), where `what` names the
// file or a record of it, and a fault (System) with the file, the access and err.
Status refused(Fault::Access access, const std::string& file, const std::string& what,
               std::string_view doing, int err);

// Reads up to n bytes at offset (fewer only at the end of the file); returns the count or -1.
ssize_t preadFull(Env& env, int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes at offset; false with errno set (ENOSPC where a write made no progress).
bool pwriteFull(Env& env, int fd, const void* buf, std::size_t n, off_t offset);
// Reads that decide a write must see what the file server holds. On a local disk the page
// cache is the file, so every read does. A client of a shared file system may answer a read
// from pages it cached before another computer wrote, even after a lock that computer held
// has passed to this one: GlusterFS's FUSE client keeps its pages across opens, an SMB or NFS
// client may too. For such a file (`fromServer`, decided once when it is opened) a fresh read
// drops this computer's cached pages of its range first, so the kernel asks the server.
//
// True when fd's file system is one of those: FUSE, NFS, SMB/CIFS (fstatfs's f_type); false
// where fstatfs fails.
bool readsMayBeCached(Env& env, int fd);
// Makes the next read of `length` bytes at `offset` (0: to the end of the file) come from the
// file server when `fromServer`: drops the clean cached pages that hold any of those bytes.
// Pages this process wrote are clean too, as the engine syncs its writes before it lets go
// of a lock. Nothing when !fromServer.
void forgetCached(Env& env, int fd, off_t offset, std::uint64_t length, bool fromServer);
// preadFull() of what the file server holds (forgetCached() first).
ssize_t preadFresh(Env& env, int fd, void* buf, std::size_t n, off_t offset, bool fromServer);
// A client may also answer reads from a copy of its own that no kernel page holds, which
// forgetCached() cannot reach: GlusterFS's quick-read (on unless the volume turns it off)
// keeps whole files under 64 KB as it last looked them up and answers every read from that
// copy for up to a second, through O_DIRECT too, even when another computer has written and
// let go of its lock since. It drops the copy when this computer changes the file. Called
// after taking a lock whose reads decide a write, this makes such a change that changes no
// byte and no size (fallocate of the first byte, keeping the size), so that those reads come
// from the server. Nothing when !fromServer; no harm on a descriptor open read-only or where
// the file system has no fallocate (the call fails, and the reads are what they would be).
void dropClientCopy(Env& env, int fd, bool fromServer);
// Up to what size the file system client that holds `path` keeps such copies (GlusterFS's
// quick-read: its max-file-size, 64 KB unless the volume sets another), or 0 when it keeps
// none: read from the client's graph in the `.meta` folder at the root of a GlusterFS mount.
// 0 for a file on any other file system. Some stat calls up to the mount's root, once.
std::uint64_t clientCopiesUpTo(Env& env, const std::string& path);
// The size as the file server holds it: on such a file after a fresh read of the first page,
// which brings the client's own record of the size up to date, asked with
// statx(AT_STATX_FORCE_SYNC); else fstat's.
Result<std::uint64_t> freshFileSize(Env& env, int fd, const std::string& path, bool fromServer);

// ftruncate; false with errno set.
bool truncate(Env& env, int fd, off_t length);
// fdatasync: the file's data and size on the disk.
Status sync(Env& env, int fd, const std::string& path);
// fsync of the folder: the entries made, linked and removed in it on the disk. A file system
// that cannot sync a folder (EINVAL), or a folder this user may not read, is left as it is.
Status syncFolder(Env& env, const std::string& dir);

// A file-size limit (RLIMIT_FSIZE) kills a process that writes past it with SIGXFSZ unless
// the signal is ignored; ignored, the write fails with EFBIG and the undo runs like on a full
// disk. Sets SIGXFSZ to ignored unless the program has a handler of its own; once.
void ignoreFileSizeSignal();
Result<std::uint64_t> fileSize(Env& env, int fd, const std::string& path);

// A descriptor opened through an Env, closed when this goes.
class FileCloser {
public:
    FileCloser(Env& env, int fd) : env_(env), fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0)
            env_.close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    int fd() const { return fd_; }

private:
    Env& env_;
    int fd_;
};

// An exclusive lock on one byte, held until destroyed. Waits up to `timeout` for another
// open file description to let go.
class ByteLock {
public:
    ByteLock() = default;
    ~ByteLock() { release(); }
    ByteLock(const ByteLock&) = delete;
    ByteLock& operator=(const ByteLock&) = delete;

    // `what` names what is locked in messages (the file, or a record of it); a lock another
    // user holds past the timeout fails with a fault (Locked) naming `file` and `record`
    // (0 for the append lock).
    Status acquire(Env& env, int fd, off_t offset, std::chrono::milliseconds timeout,
                   const std::string& what, const std::string& file, std::uint32_t record);
    void release();

private:
    Env* env_ = nullptr;
    int fd_ = -1;
    off_t offset_ = 0;
};

// A regular file (or a link to one) is there.
bool fileExists(Env& env, const std::string& path);
// Anything is there under that name that stat() can follow.
bool nameTaken(Env& env, const std::string& path);
// `dir`/`name` exactly, else the first entry of dir (in name order) equal ignoring ASCII case.
std::string findIgnoringCase(Env& env, const std::string& dir, const std::string& name);
// The process's umask, read without changing it (which would race with other threads).
mode_t currentUmask();
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);

// True when `name` is the temporary file that createFileExclusive() or copyFileExclusive()
// fills on its way to the file named `target` (both names without a folder): target +
// ".tmp-" + six letters or digits. One that outlives its process (killed during the copy)
// is a leftover.
bool isExclusiveTemporary(std::string_view name, std::string_view target);

// Writes `bytes` as a new file at `path`, whole or not at all, never replacing a file that is
// there (written to a temporary file, synced, then linked into place; made in place where the
// file system has no hard links, as some file servers' shares have not), and its folder synced
// so that the name is on the disk too before this returns. A failure leaves no file behind.
Status createFileExclusive(Env& env, const std::string& path, std::string_view bytes);
// The same with the first `length` bytes of the open file `fd`, copied in 1 MB pieces.
Status copyFileExclusive(Env& env, int fd, std::uint64_t length, const std::string& path);

}  // namespace tally::dbase::io
