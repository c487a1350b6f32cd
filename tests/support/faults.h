// Ways to make file operations fail that work for every user the tests run as, the superuser
// included (CI runs as root, and file permissions do not bind root).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <csignal>
#include <vector>

namespace tally::testsupport {

// Lets a write fail part way, as on a full disk, for as long as it lives: files may grow to
// `bytes` and no further.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

// For the part of a test where file permissions must bind: while it lives, a process running
// as root runs as the user "nobody" (its user and group, no supplementary groups), and
// folder() is a fresh folder that user owns. Any other user is bound already and stays as it
// is. Files the test means to lock it makes inside folder() while this lives, so that they
// belong to the user the permissions then bind.
class UnprivilegedUser {
public:
    UnprivilegedUser() {
        if (!dir_.isValid()) {
            return;
        }
        if (geteuid() != 0) {
            active_ = true;
            return;
        }
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
        const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
        groups_.resize(static_cast<std::size_t>(std::max(0, getgroups(0, nullptr))));
        if (getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0 ||
            chown(QFile::encodeName(dir_.path()).constData(), uid, gid) != 0 ||
            setgroups(0, nullptr) != 0) {
            return;
        }
        switched_ = true;
        // Real and effective ids both, since access() (and so QFileInfo::isWritable()) asks for
        // the real one; the saved ids stay root's, so that the destructor can return.
        active_ = setresgid(gid, gid, 0) == 0 && setresuid(uid, uid, 0) == 0;
    }
    ~UnprivilegedUser() {
        if (switched_ && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0 ||
                          setgroups(groups_.size(), groups_.data()) != 0)) {
            qFatal("cannot return to the superuser after an unprivileged part of a test");
        }
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // Whether the test now runs as a user that file permissions bind.
    bool isActive() const { return active_; }
    QString folder() const { return dir_.path(); }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

private:
    QTemporaryDir dir_;  // removed after the destructor's body, as the user the test began as
    std::vector<gid_t> groups_;
    bool switched_ = false;
    bool active_ = false;
};

}  // namespace tally::testsupport
