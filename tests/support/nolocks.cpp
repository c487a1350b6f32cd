// fcntl() of this process, put before the C library's: lock requests fail with ENOLCK while
// armed; everything else goes on to the C library's own. Uses nothing of Qt, so that the
// library preloaded into a program the test starts needs none.
#include "support/nolocks.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

std::atomic<bool> armed{std::getenv(tally::testsupport::kNoLocksVariable) != nullptr};

using Fcntl = int (*)(int, int, ...);

Fcntl next(const char* name) {
    return reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, name));
}

bool refused(int cmd, void* arg) {
    if (!armed || arg == nullptr)
        return false;
    if (cmd != F_SETLK && cmd != F_SETLKW && cmd != F_OFD_SETLK && cmd != F_OFD_SETLKW)
        return false;
    return static_cast<const struct flock*>(arg)->l_type != F_UNLCK;
}

int forward(const char* name, int fd, int cmd, void* arg) {
    if (refused(cmd, arg)) {
        errno = ENOLCK;
        return -1;
    }
    static const Fcntl fcntlNext = next("fcntl");
    static const Fcntl fcntl64Next = next("fcntl64");
    const Fcntl real = name[5] == '6' && fcntl64Next != nullptr ? fcntl64Next : fcntlNext;
    return real(fd, cmd, arg);
}

}  // namespace

// The third argument is a pointer or an int; passed on as the pointer-sized value it came as.
extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return forward("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return forward("fcntl64", fd, cmd, arg);
}

namespace tally::testsupport {

NoLocks::NoLocks() {
    armed = true;
}

NoLocks::~NoLocks() {
    armed = false;
}

}  // namespace tally::testsupport
