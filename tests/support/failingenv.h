// An Env whose n-th change to a file fails, for the tests of the undo after a failed write.
#pragma once

#include <cerrno>
#include <cstddef>

#include "data/dbase/env.h"

namespace tally::testsupport {

// Passes every call to the system, but once armed with failNth(n), the n-th call from then on
// of pwrite, ftruncate, fsync or fdatasync (or of the syncs alone) fails: a write after storing
// the first half of its bytes, with ENOSPC (a full disk); a truncate or a sync with EIO. Once,
// or with `persistent` that call and every later one (a disk that has gone away, so that the
// undo fails too). Linking, removing and reading never fail, so an undo that removes a file
// still can. Counting is not thread-safe; the engine changes files from one thread.
class FailingEnv : public dbase::EnvWrapper {
public:
    enum class Calls { Changes, Syncs };

    // 0 disarms. `calls`: which calls are counted (Syncs: fsync and fdatasync alone).
    void failNth(int n, bool persistent = false, Calls calls = Calls::Changes) {
        countdown_ = n > 0 ? n : 0;
        persistent_ = persistent && n > 0;
        syncsOnly_ = calls == Calls::Syncs;
        fired_ = false;
        failed_ = 0;
    }
    // The calls that failed since failNth().
    int failed() const { return failed_; }

    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t offset) override {
        if (!now(false))
            return EnvWrapper::pwrite(fd, buf, n, offset);
        if (n / 2 > 0 && EnvWrapper::pwrite(fd, buf, n / 2, offset) < 0)
            return -1;
        errno = ENOSPC;
        return -1;
    }
    int ftruncate(int fd, off_t length) override {
        return now(false) ? fail() : EnvWrapper::ftruncate(fd, length);
    }
    int fsync(int fd) override { return now(true) ? fail() : EnvWrapper::fsync(fd); }
    int fdatasync(int fd) override { return now(true) ? fail() : EnvWrapper::fdatasync(fd); }

private:
    // True when the armed fault falls on this call (a sync or not).
    bool now(bool sync) {
        if (fired_ || ((sync || !syncsOnly_) && countdown_ > 0 && --countdown_ == 0)) {
            fired_ = persistent_;
            ++failed_;
            return true;
        }
        return false;
    }
    static int fail() {
        errno = EIO;
        return -1;
    }

    int countdown_ = 0;
    bool persistent_ = false;
    bool syncsOnly_ = false;
    bool fired_ = false;
    int failed_ = 0;
};

}  // namespace tally::testsupport
