/*
 * Runs a throwaway GlusterFS volume on the test machine: one brick in a temporary folder, mounted
 * twice through FUSE, so that the two mount points stand for two computers sharing a folder.
 * setUp() gets a daemon to answer, clears what dead tests left, then creates, starts and mounts
 * the volume. Flags record each step that tearDown() must undo, so a setup that stopped half way
 * can still be taken down. Other methods kill a client or the brick and bring them back. Steps
 * that return a QString give an empty one for success and the reason otherwise.
 */
#include "support/glusterfs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace tally::testsupport {

namespace {

// Must hold no underscore: ownerPid() splits volume names at underscores and expects exactly three
// parts.
constexpr auto kPrefix = "tallytest";

const QString kGluster = QStringLiteral("gluster");

// `gluster --mode=script ARGS`.
int gluster(const QStringList& args, QString* output = nullptr, int timeoutMs = 120000) {
    // Script mode keeps gluster from asking for confirmation, which stopping and deleting a volume
    // otherwise do; nobody is there to answer.
    return runCommand(kGluster, QStringList{QStringLiteral("--mode=script")} + args, output,
                      timeoutMs);
}

bool glusterdAnswers() {
    return gluster({QStringLiteral("volume"), QStringLiteral("list")}, nullptr, 20000) == 0;
}

// Waits up to `ms` for `ready`, looking every 100 ms.
template <typename F>
bool waitFor(F ready, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tried before the deadline is looked at, so it runs at least once. A slow
    // condition can overrun the limit, as glusterdAnswers() may itself take 20 seconds.
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The mount points in /proc/self/mountinfo (field 5), unescaped.
QStringList mountPoints() {
    QStringList out;
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The line is split before unescaping: the kernel writes a space inside a path as \040, so
        // a real space always ends a field.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 4)
            out << QString::fromUtf8(parts[4]).replace(QStringLiteral("\\040"),
                                                       QStringLiteral(" "));
    }
    return out;
}

bool isMounted(const QString& dir) {
    // Paths are compared as text and symbolic links are not resolved, so `dir` must be spelled as
    // the kernel lists it.
    return mountPoints().contains(QDir(dir).absolutePath());
}

void unmount(const QString& dir) {
    if (!isMounted(dir))
        return;
    // A plain umount fails while something still uses the mount; the lazy one then detaches it
    // from the tree at once and leaves the rest to the kernel.
    if (runCommand(QStringLiteral("umount"), {dir}, nullptr, 30000) != 0)
        runCommand(QStringLiteral("umount"), {QStringLiteral("-l"), dir}, nullptr, 30000);
}

// The pid in a volume's name ("tallytest_1234_0"), or 0.
qint64 ownerPid(const QString& volume) {
    // A name of another shape, such as "gv0", or one whose middle part is no number gives 0, and
    // the sweep leaves that volume alone.
    const QStringList parts = volume.split(u'_');
    return parts.size() == 3 && parts[0] == QLatin1String(kPrefix) ? parts[1].toLongLong() : 0;
}

// Volumes that tests killed before they could remove them: their mounts and the volumes go.
void sweepLeftovers() {
    QString list;
    if (gluster({QStringLiteral("volume"), QStringLiteral("list")}, &list) != 0)
        return;
    for (const QString& volume : list.split(u'\n', Qt::SkipEmptyParts)) {
        const qint64 pid = ownerPid(volume.trimmed());
        // Signal 0 only asks whether the process exists. While the owner lives, its volume stays,
        // be it another test running now or this very process.
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0)
            continue;
        QFile info(QStringLiteral("/proc/self/mountinfo"));
        if (info.open(QIODevice::ReadOnly))
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.contains(":/" + volume.trimmed().toUtf8() + " "))
                    unmount(QString::fromUtf8(line.split(' ').value(4)));
        // Gluster deletes only a stopped volume, hence the order. Failures are ignored, and a
        // volume that remains is tried again by the next sweep.
        gluster({QStringLiteral("volume"), QStringLiteral("stop"), volume.trimmed(),
                 QStringLiteral("force")});
        gluster({QStringLiteral("volume"), QStringLiteral("delete"), volume.trimmed()});
    }
}

}  // namespace

int runCommand(const QString& program, const QStringList& args, QString* output, int timeoutMs) {
    QProcess p;
    // Error messages arrive in the same output, so callers can append it to the reason they
    // return.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    // After a timeout the process is killed and waited for, so that it does not outlive `p`.
    // `output` stays untouched on this path, and -1 cannot be mistaken for an exit code.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString GlusterVolume::unavailable() {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("FUSE is not available here (no /dev/fuse)");
    if (::geteuid() != 0)
        return QStringLiteral("mounting a FUSE file system needs root");
    // The device node can exist and still be refused, as in a container, so only opening it
    // settles the question.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("FUSE is not available here (/dev/fuse cannot be opened)");
    ::close(fd);
    return {};
}

GlusterVolume::~GlusterVolume() {
    tearDown();
}

QString GlusterVolume::mountPoint(int computer) const {
    return root_ ? root_->filePath(QStringLiteral("computer%1").arg(computer)) : QString();
}

QString GlusterVolume::brick() const {
    return root_ ? root_->filePath(QStringLiteral("brick")) : QString();
}

QString GlusterVolume::setUp(Settings settings) {
    // Tells apart the volumes of one process: with pid 1234 they are tallytest_1234_0,
    // tallytest_1234_1 and so on. The pid lets a later sweep see whether the owner still lives.
    static int serial = 0;
    settings_ = settings;
    name_ = QStringLiteral("%1_%2_%3").arg(QLatin1String(kPrefix)).arg(::getpid()).arg(serial++);
    // A daemon that already answers is used as it is, and tearDown() leaves it running.
    if (!glusterdAnswers()) {
        QString out;
        // No systemd here: the daemon as root, the way its unit starts it. It forks into the
        // background, writes its pid, and answers once it is ready.
        glusterdPidFile_ =
            QDir::tempPath() + QStringLiteral("/tally-glusterd-%1.pid").arg(::getpid());
        if (runCommand(QStringLiteral("glusterd"), {QStringLiteral("-p"), glusterdPidFile_}, &out,
                       60000) != 0)
            return QStringLiteral("glusterd would not start: ") + out;
        // Set before the wait, so that tearDown() also stops a daemon that started but never
        // answered.
        startedGlusterd_ = true;
        if (!waitFor(glusterdAnswers, 60000))
            return QStringLiteral("glusterd started but does not answer");
    }
    sweepLeftovers();
    root_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tally-gluster-XXXXXX"));
    if (!root_->isValid())
        return QStringLiteral("no temporary folder for the brick");
    for (const QString& dir : {brick(), mountPoint(0), mountPoint(1)})
        if (!QDir().mkpath(dir))
            return QStringLiteral("cannot create ") + dir;
    QString out;
    // Zeroed and passed one byte short, so the name ends in a null even if it had to be cut.
    char hostName[256] = {};
    ::gethostname(hostName, sizeof hostName - 1);
    const QString host =
        QString::fromLocal8Bit(hostName);  // as `hostname` names the brick's server
    // Without `force`, gluster refuses a brick on the root partition, where the temporary folder
    // often lies.
    if (gluster({QStringLiteral("volume"), QStringLiteral("create"), name_, host + u':' + brick(),
                 QStringLiteral("force")},
                &out) != 0)
        return QStringLiteral("gluster volume create: ") + out;
    created_ = true;
    // Both options switch off caches on the client side. They are set before the volume starts, so
    // the first mounts already run without them.
    if (settings == Settings::Office) {
        for (const QString& option :
             {QStringLiteral("performance.quick-read"), QStringLiteral("performance.io-cache")}) {
            if (gluster({QStringLiteral("volume"), QStringLiteral("set"), name_, option,
                         QStringLiteral("off")},
                        &out) != 0)
                return QStringLiteral("gluster volume set: ") + out;
        }
    }
    if (gluster({QStringLiteral("volume"), QStringLiteral("start"), name_}, &out) != 0)
        return QStringLiteral("gluster volume start: ") + out;
    for (int k = 0; k < 2; ++k)
        if (QString why = mount(k); !why.isEmpty())
            return why;
    return {};
}

QString GlusterVolume::mount(int computer) {
    QStringList args{QStringLiteral("-t"), QStringLiteral("glusterfs")};
    // Makes reads and writes pass by the kernel's page cache and reach the FUSE client. settings_
    // is kept from setUp() so that remount() uses the same option.
    if (settings_ == Settings::Office)
        args << QStringLiteral("-o") << QStringLiteral("direct-io-mode=enable");
    args << QStringLiteral("localhost:/") + name_ << mountPoint(computer);
    QString out;
    if (runCommand(QStringLiteral("mount"), args, &out) != 0)
        return QStringLiteral("mount: ") + out;
    // Set before the wait, so that a mount which never answers is still unmounted by tearDown().
    mounted_[computer] = true;
    // The client answers once it has the volume's layout.
    if (!waitFor(
            [&] {
                return QDir(mountPoint(computer)).exists(QStringLiteral(".")) &&
                       QFileInfo(mountPoint(computer)).isWritable();
            },
            30000))
        return QStringLiteral("the mount ") + mountPoint(computer) +
               QStringLiteral(" does not answer");
    return {};
}

QString GlusterVolume::remount(int computer) {
    // Unmounting ends the old client, so the new one starts with empty caches. This also serves
    // after killClient(), whose dead mount is still listed until it is unmounted.
    unmount(mountPoint(computer));
    mounted_[computer] = false;
    return mount(computer);
}

void GlusterVolume::tearDown() {
    // The order matters: the clients go before the volume they use, the volume before the folder
    // holding its brick, and the daemon last, since the gluster commands need it. Each flag is
    // cleared, so the destructor can follow an explicit call.
    for (int k = 0; k < 2; ++k) {
        if (mounted_[k])
            unmount(mountPoint(k));
        mounted_[k] = false;
    }
    if (created_) {
        gluster({QStringLiteral("volume"), QStringLiteral("stop"), name_, QStringLiteral("force")});
        gluster({QStringLiteral("volume"), QStringLiteral("delete"), name_});
        created_ = false;
    }
    root_.reset();
    if (startedGlusterd_) {
        QFile pidFile(glusterdPidFile_);
        const pid_t pid =
            pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toInt() : 0;
        // An unreadable pid file gives 0, which must not reach kill(), where it means the caller's
        // whole process group. The daemon put itself in the background and is no child of the
        // test, so its end is awaited by asking for the pid.
        if (pid > 0 && ::kill(pid, SIGTERM) == 0)
            waitFor([&] { return ::kill(pid, 0) != 0; }, 30000);
        QFile::remove(glusterdPidFile_);
        startedGlusterd_ = false;
    }
}

int GlusterVolume::clientPid(int computer) const {
    // The FUSE client is `glusterfs ... --volfile-id=/NAME MOUNTPOINT`.
    const QByteArray point = QDir(mountPoint(computer)).absolutePath().toUtf8();
    const QByteArray id = "--volfile-id=/" + name_.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        // Arguments in cmdline are separated by null bytes and compared whole. The volume's id
        // alone would fit both clients; the mount point tells them apart.
        const QList<QByteArray> argv = cmd.readAll().split('\0');
        if (argv.contains(id) && argv.contains(point))
            return pid;
    }
    return 0;
}

bool GlusterVolume::killClient(int computer) {
    const int pid = clientPid(computer);
    // SIGKILL leaves the client no chance to unmount, so the mount point stays but fails until
    // remount(). mounted_ stays true, and tearDown() still cleans up.
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return false;
    return waitFor([&] { return ::kill(pid, 0) != 0; }, 30000);
}

bool GlusterVolume::stopBrick() {
    QString xml;
    if (gluster(
            {QStringLiteral("volume"), QStringLiteral("status"), name_, QStringLiteral("--xml")},
            &xml) != 0)
        return false;
    // The volume has a single brick, so the first node's pid is taken: "<pid>4321</pid>" gives
    // 4321. The dot must match line breaks too, as the XML may spread a node over several lines.
    const auto m = QRegularExpression(QStringLiteral("<node>.*?<pid>(\\d+)</pid>"),
                                      QRegularExpression::DotMatchesEverythingOption)
                       .match(xml);
    const int pid = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return false;
    return waitFor([&] { return ::kill(pid, 0) != 0; }, 30000);
}

QString GlusterVolume::startBrick() {
    QString out;
    // Gluster still counts the volume as started after its brick was killed and would refuse a
    // plain start; `force` starts the missing brick process.
    if (gluster({QStringLiteral("volume"), QStringLiteral("start"), name_, QStringLiteral("force")},
                &out) != 0)
        return QStringLiteral("gluster volume start force: ") + out;
    // Each client reconnects on its own within a few seconds: a file made through it shows.
    for (int k = 0; k < 2; ++k) {
        const QString probe = QDir(mountPoint(k)).filePath(QStringLiteral(".reconnected"));
        if (!waitFor(
                [&] {
                    // Creating a file needs the brick, unlike a look at something the client may
                    // have cached. The probe is removed after each try, so it does not stay in the
                    // shared folder.
                    QFile f(probe);
                    const bool ok = f.open(QIODevice::WriteOnly);
                    f.close();
                    QFile::remove(probe);
                    return ok;
                },
                60000))
            return QStringLiteral("the mount ") + mountPoint(k) +
                   QStringLiteral(" did not reach the brick again");
    }
    return {};
}

QByteArray GlusterVolume::readFromServer(int computer, const QString& relativePath) const {
    const QByteArray path = QDir(mountPoint(computer)).filePath(relativePath).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The pages go, then a read of the first one brings the client's record of the size up to
    // date, which the kernel then fetches: reads end at the size it knows.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // pread() leaves the file position at 0, so the loop below still reads from the start.
    char first = 0;
    (void)::pread(fd, &first, 1, 0);
    // Only the refresh matters here and `sx` is not used: the flag asks for the size from the file
    // system even if the kernel has one cached.
    struct statx sx {};
    (void)::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    QByteArray bytes;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An error ends the loop just as the end of the file does, and what was read so far is
        // returned.
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    ::close(fd);
    return bytes;
}

QString setUpDefaultsAndOffice(GlusterVolume (&volumes)[2]) {
    // If this volume had to start glusterd, it alone stops it. Array elements are destroyed in
    // reverse order, so the second volume is taken down while the daemon still runs.
    if (QString why = volumes[0].setUp(GlusterVolume::Settings::Defaults); !why.isEmpty())
        return why;
    return volumes[1].setUp(GlusterVolume::Settings::Office);
}

}  // namespace tally::testsupport
