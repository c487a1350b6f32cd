// A GlusterFS volume of the test's own on a throw-away brick, mounted twice through FUSE: two
// computers sharing one folder, on one machine. The test starts glusterd when it is not
// running (as root, without systemd) and stops it again when it started it; the volume, its
// brick and both mounts go when the object does. Volumes are named after the process, so that
// tests running at once never meet, and one a killed test left behind is removed by the next.
//
// Settings: as GlusterFS installs a volume, or as the user guide tells an office to set it
// (quick-read and io-cache off, the clients mounted with direct-io-mode=enable).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace tally::testsupport {

class GlusterVolume {
public:
    enum class Settings { Defaults, Office };

    // Why no volume can be had on this machine, or "" when one can: FUSE is not there (no
    // /dev/fuse, or not root, who alone may mount). A missing GlusterFS is no such reason:
    // scripts/deps.sh --test installs it, so its absence fails the test.
    static QString unavailable();

    GlusterVolume() = default;
    ~GlusterVolume();
    GlusterVolume(const GlusterVolume&) = delete;
    GlusterVolume& operator=(const GlusterVolume&) = delete;

    // Creates, starts and mounts the volume; "" when done, else what failed (the test fails).
    QString setUp(Settings settings);
    // Unmounts, stops and deletes the volume, and stops glusterd if setUp() started it.
    void tearDown();

    QString name() const { return name_; }
    // Where computer 0 or 1 sees the volume, and the brick: the server's own copy of the files.
    QString mountPoint(int computer) const;
    QString brick() const;

    // Kills computer's FUSE client (SIGKILL), as a computer that drops off the network; true
    // when it is gone. remount() mounts it again.
    bool killClient(int computer);
    QString remount(int computer);
    // Stops the brick process (SIGKILL), as a file server that goes down, and starts it again;
    // startBrick() waits until both mounts reach it again.
    bool stopBrick();
    QString startBrick();

    // The whole file as computer's client gives it to a reader that asks the server (its
    // cached pages dropped first): the same bytes as the brick's once every write has reached
    // the server.
    QByteArray readFromServer(int computer, const QString& relativePath) const;

private:
    QString mount(int computer);
    int clientPid(int computer) const;

    QString name_;
    Settings settings_ = Settings::Defaults;
    std::unique_ptr<QTemporaryDir> root_;
    bool startedGlusterd_ = false;
    QString glusterdPidFile_;
    bool created_ = false;
    bool mounted_[2] = {false, false};
};

// The two volumes the engine is tried on: volumes[0] as GlusterFS installs one, volumes[1] as
// the office settings say. "" when both are set up, else what failed (the test fails).
QString setUpDefaultsAndOffice(GlusterVolume (&volumes)[2]);

// The data rows of a test run on each of those: the column "volume", 0 for a table past 64 KB
// on the defaults volume, 1 for a new table under the office settings.
inline void addVolumeRows() {
    QTest::addColumn<int>("volume");
    QTest::newRow("defaults volume, table past 64 KB") << 0;
    QTest::newRow("office settings, new table") << 1;
}

// Runs a command (no shell); its exit code, or -1 when it could not be started or did not end
// within `timeoutMs`. Output goes into *output when given.
int runCommand(const QString& program, const QStringList& args, QString* output = nullptr,
               int timeoutMs = 60000);

}  // namespace tally::testsupport
