// A file system that passes no locks, for the tests of what a user is told then: while armed,
// every byte-range lock this process asks for (fcntl F_SETLK, F_SETLKW, F_OFD_SETLK,
// F_OFD_SETLKW; letting go passes) fails with ENOLCK, as on an NFS mount with nolock's
// counterpart missing or a server without a lock manager. Holds for root too.
//
// In a test's own process: link tally_testsupport_nolocks and keep a NoLocks alive. For a
// program the test starts: put nolocksLibrary() into its LD_PRELOAD with the variable
// kNoLocksVariable set (noLocksEnvironment() does both).
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tally::testsupport {

inline constexpr const char* kNoLocksVariable = "TALLY_TEST_NO_LOCKS";

class NoLocks {
public:
    NoLocks();
    ~NoLocks();
    NoLocks(const NoLocks&) = delete;
    NoLocks& operator=(const NoLocks&) = delete;
};

#ifdef TALLY_NOLOCKS_LIBRARY
// `env` with the shared library that refuses locks preloaded and armed.
inline QProcessEnvironment noLocksEnvironment(QProcessEnvironment env) {
    QString preload = QStringLiteral(TALLY_NOLOCKS_LIBRARY);
    if (const QString more = env.value(QStringLiteral("LD_PRELOAD")); !more.isEmpty())
        preload += u':' + more;
    env.insert(QStringLiteral("LD_PRELOAD"), preload);
    env.insert(QString::fromLatin1(kNoLocksVariable), QStringLiteral("1"));
    // Under AddressSanitizer the preloaded library comes before its runtime: allowed here.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                   QStringLiteral("verify_asan_link_order=0"));
    return env;
}
#endif

}  // namespace tally::testsupport
