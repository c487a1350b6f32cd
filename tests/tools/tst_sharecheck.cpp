// tallydb share-check: two at once on one folder say it shares safely, on a local disk and on
// a GlusterFS volume with the office settings of the user guide, and refuse the volume as
// GlusterFS installs it, saying what to change; each leaves the folder as it found it, also
// when stopped with Ctrl+C.
#include <signal.h>

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/files.h"
#include "support/glusterfs.h"

using tally::testsupport::GlusterVolume;

class TestShareCheck : public QObject {
    Q_OBJECT

private:
    static void start(QProcess& p, const QString& dir, int seconds) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TALLYDB), {QStringLiteral("share-check"), dir,
                                          QStringLiteral("--seconds"), QString::number(seconds)});
        QVERIFY(p.waitForStarted(10000));
    }

    // Two at once, one on each path, for `seconds`.
    struct Pair {
        QProcess first;
        QProcess second;
        QString folder;
        QMap<QString, QByteArray> before;
    };
    static void startPair(Pair& pair, const QString& a, const QString& b, const QString& folder,
                          int seconds) {
        pair.folder = folder;
        pair.before = tally::testsupport::snapshot(folder);
        start(pair.first, a, seconds);
        start(pair.second, b, seconds);
    }

    // Both say `words`, and exit with `code`; nothing stays behind.
    static void verifyPair(Pair& pair, int code, const QStringList& words) {
        for (QProcess* p : {&pair.first, &pair.second}) {
            QVERIFY(p->waitForFinished(180000));
            const QString out = QString::fromUtf8(p->readAll());
            QVERIFY2(p->exitCode() == code, qPrintable(out));
            for (const QString& w : words)
                QVERIFY2(out.contains(w), qPrintable(out + "\n--- lacks ---\n" + w));
        }
        QCOMPARE(tally::testsupport::snapshot(pair.folder), pair.before);
    }

    static QStringList passes() {
        return {QStringLiteral("Locks: passed between the computers"),
                QStringLiteral("Records: all kept"), QStringLiteral("Reads after a lock: fresh"),
                QStringLiteral("this folder shares safely")};
    }

private slots:
    void localPairPasses() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(tally::testsupport::writeAll(dir.filePath(QStringLiteral("keep.txt")), "mine"));
        Pair pair;
        startPair(pair, dir.path(), dir.path(), dir.path(), 24);
        verifyPair(pair, 0, passes());
    }

    // Ctrl+C while it waits for the others: it stops and takes its scratch table with it.
    void interruptedLeavesNothing() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess p;
        start(p, dir.path(), 60);
        QByteArray out;
        while (!out.contains("waiting for the other computers") && p.waitForReadyRead(20000))
            out += p.readAll();
        QVERIFY2(out.contains("waiting for the other computers"), out.constData());
        QVERIFY(!QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void usage() {
        QProcess p;
        p.start(QStringLiteral(TALLYDB), {QStringLiteral("share-check"), QStringLiteral("."),
                                          QStringLiteral("--seconds"), QStringLiteral("1")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }

    // Two computers through the two mounts of a volume set up as the user guide says, and two
    // through a volume as GlusterFS installs it, at the same time: the first pass; the
    // others are refused, with what to change, as their client keeps copies of small files.
    void officeVolumePassesDefaultsAreRefused() {
        if (const QString why = GlusterVolume::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        GlusterVolume office;
        QString why = office.setUp(GlusterVolume::Settings::Office);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        GlusterVolume defaults;
        why = defaults.setUp(GlusterVolume::Settings::Defaults);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        Pair pairs[2];
        GlusterVolume* volumes[2] = {&office, &defaults};
        for (int k = 0; k < 2; ++k) {
            const GlusterVolume& v = *volumes[k];
            QVERIFY(QDir(v.mountPoint(0)).mkpath(QStringLiteral("Tally")));
            startPair(pairs[k], QDir(v.mountPoint(0)).filePath(QStringLiteral("Tally")),
                      QDir(v.mountPoint(1)).filePath(QStringLiteral("Tally")),
                      QDir(v.brick()).filePath(QStringLiteral("Tally")), 30);
        }
        verifyPair(pairs[0], 0, passes());
        verifyPair(pairs[1], 1,
                   {QStringLiteral("Reads after a lock: NOT fresh"),
                    QStringLiteral("keeps a\n  copy of every file up to 64 KB"),
                    QStringLiteral("this folder does NOT share safely"),
                    QStringLiteral("gluster volume set VOLUME performance.quick-read off"),
                    QStringLiteral("mount with -o direct-io-mode=enable")});
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "tst_sharecheck.moc"
