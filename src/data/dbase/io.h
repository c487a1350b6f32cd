// Small POSIX helpers shared by the engine: whole reads and writes, syncs, and the
// open-file-description byte-range locks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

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
ssize_t preadFull(int fd, void* buf, std::size_t n, off_t offset);
bool pwriteFull(int fd, const void* buf, std::size_t n, off_t offset);
// ftruncate; false with errno set.
bool truncate(int fd, off_t length);
Status sync(int fd, const std::string& path);

// Fault injection for the tests of the failure paths. Once armed with n > 0, the n-th call
// of pwriteFull(), truncate() or sync() from then on fails: a write after storing the first
// half of its bytes, with ENOSPC (a short write on a full disk); a truncate or a sync with
// EIO. Once, or with `persistent` that call and every later one (a disk that has gone away,
// so that the undo fails too). 0 disarms. Not thread-safe; the engine never arms it.
void failNthWrite(int n, bool persistent = false);

// A file-size limit (RLIMIT_FSIZE) kills a process that writes past it with SIGXFSZ unless
// the signal is ignored; ignored, the write fails with EFBIG and the undo runs like on a full
// disk. Sets SIGXFSZ to ignored unless the program has a handler of its own; once.
void ignoreFileSizeSignal();
Result<std::uint64_t> fileSize(int fd, const std::string& path);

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
    Status acquire(int fd, off_t offset, std::chrono::milliseconds timeout, const std::string& what,
                   const std::string& file, std::uint32_t record);
    void release();

private:
    int fd_ = -1;
    off_t offset_ = 0;
};

bool fileExists(const std::string& path);
// `dir`/`name` exactly, else the first entry of dir (in name order) equal ignoring ASCII case.
std::string findIgnoringCase(const std::string& dir, const std::string& name);
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);

// True when `name` is the temporary file that createFileExclusive() or copyFileExclusive()
// fills on its way to the file named `target` (both names without a folder): target +
// ".tmp-" + six letters or digits. One that outlives its process (killed during the copy)
// is a leftover.
bool isExclusiveTemporary(std::string_view name, std::string_view target);

// Writes `bytes` as a new file at `path`, whole or not at all, never replacing a file that is
// there (written to a temporary file, synced, then linked into place; made in place where the
// file system has no hard links, as some file servers' shares have not).
Status createFileExclusive(const std::string& path, std::string_view bytes);
// The same with the first `length` bytes of the open file `fd`, copied in 1 MB pieces.
Status copyFileExclusive(int fd, std::uint64_t length, const std::string& path);

}  // namespace tally::dbase::io
