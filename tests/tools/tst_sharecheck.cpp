// tallydb share-check: two at once on one folder say it shares safely, on a local disk and on
// a GlusterFS volume with the office settings of the user guide; each leaves the folder as it
// found it, also when stopped with Ctrl+C.
#include <signal.h>

#include <QDir>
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

    // Two at once, one on each path: both say the folder shares safely; nothing stays behind.
    static void pairPasses(const QString& a, const QString& b, const QString& folder) {
        const auto before = tally::testsupport::snapshot(folder);
        QProcess first;
        QProcess second;
        start(first, a, 9);
        start(second, b, 9);
        for (QProcess* p : {&first, &second}) {
            QVERIFY(p->waitForFinished(120000));
            const QString out = QString::fromUtf8(p->readAll());
            QVERIFY2(p->exitCode() == 0, qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("Locks: passed between the computers")),
                     qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("Reads after a lock: fresh")), qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("this folder shares safely")), qPrintable(out));
        }
        QCOMPARE(tally::testsupport::snapshot(folder), before);
    }

private slots:
    void localPairPasses() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(tally::testsupport::writeAll(dir.filePath(QStringLiteral("keep.txt")), "mine"));
        pairPasses(dir.path(), dir.path(), dir.path());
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

    // Two computers through the two mounts of a volume set up as the user guide says.
    void officeVolumePasses() {
        if (const QString why = GlusterVolume::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        GlusterVolume volume;
        const QString why = volume.setUp(GlusterVolume::Settings::Office);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        for (int k = 0; k < 2; ++k)
            QVERIFY(QDir(volume.mountPoint(k)).mkpath(QStringLiteral("Tally")));
        pairPasses(QDir(volume.mountPoint(0)).filePath(QStringLiteral("Tally")),
                   QDir(volume.mountPoint(1)).filePath(QStringLiteral("Tally")),
                   QDir(volume.brick()).filePath(QStringLiteral("Tally")));
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "tst_sharecheck.moc"
