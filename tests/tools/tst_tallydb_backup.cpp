// tallydb backup and tallydb restore, run as users run them: what they print, what they
// refuse, a full disk and a file-size limit, a folder that is a mount point (restored through
// its journal, also after a kill in the middle), and peers reading a backup's tables.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/backup.h"
#include "data/dbase/table.h"
#include "support/files.h"
#include "support/program.h"

using namespace tally::dbase;
using tally::testsupport::snapshot;
using tally::testsupport::writeAll;

namespace {

using Run = tally::testsupport::TextRun;

Run tallydb(const QStringList& args) {
    return tally::testsupport::runProgramText(QStringLiteral(TALLYDB), args);
}

// Runs a shell script in a user and mount namespace of its own, where it may mount a tmpfs.
Run inNamespace(const QString& script) {
    return tally::testsupport::runInOwnNamespace(script);
}

QString quoted(const QString& path) {
    return "'" + path + "'";
}

}  // namespace

class TestTallydbBackup : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int serial_ = 0;

    // A data folder made by tallydb init, with two vendors.
    QString folder() {
        const QString folder = dir_.filePath(QString("office%1/Tally").arg(++serial_));
        if (tallydb({"init", folder}).code != 0)
            return {};
        auto t = Table::open((folder + "/Vendors.dbf").toStdString());
        if (!t || !(*t)->appendMany({{"Acme", "", "", "", "", ""}, {"Bolt", "", "", "", "", ""}},
                                    TextFormat::iso()))
            return {};
        return folder;
    }

    // The one backup `tallydb backup` made of the data folder, beside it.
    static QString onlyBackup(const QString& data) {
        const QFileInfoList made = QDir(QFileInfo(data).path() + "/Tally Backups")
                                       .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        return made.size() == 1 ? made.front().filePath() : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(tally::testsupport::ownNamespaceAvailable(), "unshare -rm (util-linux) is needed");
    }

    // A backup beside the folder, listed with its counts; a restore by its name puts the
    // folder back and says where the folder as it was went.
    void backupAndRestoreByName() {
        const QString data = folder();
        QVERIFY(!data.isEmpty());
        const QString backups = QFileInfo(data).path() + "/Tally Backups";
        Run r = tallydb({"backup", data});
        QCOMPARE(r.code, 0);
        const QRegularExpression made("^backed up " + QRegularExpression::escape(data) + " to " +
                                      QRegularExpression::escape(backups) +
                                      "/([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}): 14 files, "
                                      "2 records in 14 tables, [0-9.]+ MB\n$");
        const auto match = made.match(r.out);
        QVERIFY2(match.hasMatch(), qPrintable(r.out + r.err));
        const QString name = match.captured(1);
        const auto backedUp = snapshot(data);

        r = tallydb({"backup", "--list", data});
        QCOMPARE(r.code, 0);
        QVERIFY2(
            r.out.startsWith(name + "\t") && r.out.contains("made by hand, 2 records in 14 tables"),
            qPrintable(r.out));

        writeAll(data + "/new.txt", "made after");
        r = tallydb({"restore", name, data});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("restored " + data + " from " + backups + "/" + name +
                                  "; what it held before is in " + backups + "/"),
                 qPrintable(r.out));
        QVERIFY(r.out.trimmed().endsWith(" before restore"));
        QCOMPARE(snapshot(data), backedUp);

        // Python's dbf module reads the backup's tables as the program wrote them.
        const auto peer = tally::testsupport::runProgram(
            "/usr/bin/python3", {"-c",
                                 "import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                                 "print(len(t), t[0]['name'].strip())",
                                 backups + "/" + name + "/Vendors.dbf"});
        QVERIFY2(peer.code == 0, peer.err.constData());
        QCOMPARE(QString::fromUtf8(peer.out), QString("2 Acme\n"));
    }

    // Wrong usage exits 2; a backup that is not there, or a folder that is not, exits 1 and
    // changes nothing.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("words");
        QTest::newRow("restore without a backup")
            << QStringList{"restore"} << 2 << "wrong number of arguments";
        QTest::newRow("backup with two folders")
            << QStringList{"backup", "a", "b"} << 2 << "wrong number of arguments";
        QTest::newRow("an option backup does not have")
            << QStringList{"backup", "--from", "x"} << 2 << "unknown option '--from'";
        QTest::newRow("a backup that is not there")
            << QStringList{"restore", "1999-01-01 00-00", "DATA"} << 1
            << "is not a whole Tallymoor backup";
        QTest::newRow("a folder of another name")
            << QStringList{"restore", "DATA", "DATA"} << 1 << "its name is no date";
        QTest::newRow("no data folder")
            << QStringList{"backup", "NOWHERE"} << 1 << "does not exist";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, words);
        const QString data = folder();
        const auto before = snapshot(QFileInfo(data).path());
        args.replaceInStrings("DATA", data);
        args.replaceInStrings("NOWHERE", dir_.filePath("nowhere"));
        const Run r = tallydb(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(words), qPrintable(r.err));
        QCOMPARE(snapshot(QFileInfo(data).path()), before);
    }

    // While a program has a table of the folder open, restore says so in plain words and
    // changes nothing.
    void restoreRefusedWhileTheProgramRuns() {
        const QString data = folder();
        QCOMPARE(tallydb({"backup", data}).code, 0);
        const QString backup = onlyBackup(data);
        QVERIFY(!backup.isEmpty());
        writeAll(data + "/new.txt", "made after");
        const auto before = snapshot(data);
        UseLock running;
        QVERIFY(running.acquire((data + "/Vendors.dbf").toStdString()));
        const Run r = tallydb({"restore", backup, data});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("not restored, nothing was changed: another copy of Tallymoor (on "
                                "this computer or another) has " +
                                data + "/Vendors.dbf open; end it there, then restore"),
                 qPrintable(r.err));
        QCOMPARE(snapshot(data), before);
        running.release();
        QCOMPARE(tallydb({"restore", backup, data}).code, 0);
        QVERIFY(!QFile::exists(data + "/new.txt"));
    }

    // A restore that cannot be finished (a journal of an earlier one that stands, which this
    // one must finish first) never says that nothing was changed.
    void unfinishedRestoreIsSaid() {
        const QString data = folder();
        QCOMPARE(tallydb({"backup", data}).code, 0);
        const QString backup = onlyBackup(data);
        QVERIFY(!backup.isEmpty());
        QVERIFY(QDir(data).mkpath(".tallymoor-restore"));
        QVERIFY(QDir(data).mkpath("Notes.txt/inside"));
        QVERIFY(writeAll(data + "/.tallymoor-restore/Notes.txt", "staged"));
        QVERIFY(writeAll(data + "/.tallymoor-restore/journal", "install\tNotes.txt\n"));
        const Run r = tallydb({"restore", backup, data});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(data + ": the restore could not be finished: ") &&
                     r.err.contains("part of the backup is in place") &&
                     !r.err.contains("nothing was changed"),
                 qPrintable(r.err));
    }

    // A backups folder on a disk too small says what it needs before copying; a file-size
    // limit that stops the copy part way leaves no backup behind either.
    void fullDiskAndFileSizeLimit() {
        const QString data = folder();
        // A file larger than the limit below.
        writeAll(data + "/Tally.hlp", QByteArray(10000, 'h'));
        QTemporaryDir disk;
        const QString script =
            QString(
                "mount -t tmpfs -o size=512k tmpfs %1 && %2 backup %3 --to %1/b; echo \"rc=$?\"; "
                "ls -A %1/b | wc -l; "
                "prlimit --fsize=4096 %2 backup %3 --to %4; echo \"rc=$?\"; ls -A %4 | wc -l")
                .arg(quoted(disk.path()), quoted(QStringLiteral(TALLYDB)), quoted(data),
                     quoted(dir_.filePath("limited")));
        const Run r = inNamespace(script);
        QVERIFY2(r.out == "rc=1\n0\nrc=1\n0\n", qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QRegularExpression("the backup needs [0-9.]+ MB on the disk, which "
                                                   "has 0.5 MB free")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("File too large"), qPrintable(r.err));
    }

    // A data folder that is a mount point cannot be exchanged with a copy: the restore goes
    // through its journal. Killed while it replaces the files, the next backup completes it
    // first, so the folder is the backup's whole.
    void mountPointRestoresThroughItsJournal() {
        const QString data = folder();
        QCOMPARE(tallydb({"backup", data}).code, 0);
        const QString backup = onlyBackup(data);
        QVERIFY(!backup.isEmpty());
        const QString backups = QFileInfo(backup).path();
        const QString mounted = dir_.filePath(QString("mounted%1/Tally").arg(++serial_));
        QVERIFY(QDir().mkpath(mounted));
        // diff -r of the folder and the backup (less its manifest) says "same" when equal.
        const QString same =
            QString("diff -r -x .tallymoor-backup %1 %2 >/dev/null && echo same || echo differs")
                .arg(quoted(mounted), quoted(backup));
        const QString script =
            QString(
                "set -e; mount -t tmpfs tmpfs %1; cp -a %2/. %1/; echo x > %1/new.txt; "
                "%3 restore %4 %1 --from %5 >/dev/null; %6; "
                "echo y > %1/new.txt; "
                // A restore killed while it replaces the files (the first one replaced).
                "%7 restore %4 %1 swap 1 > %8 & worker=$!; "
                "while ! grep -q '^at swap' %8; do sleep 0.05; done; kill -9 $worker; "
                "wait $worker || true; "
                "test -d %1/.tallymoor-restore && echo journal-left; "
                "%3 backup %1 --to %5 >/dev/null; %6; "
                "test -e %1/.tallymoor-restore || echo journal-gone")
                .arg(quoted(mounted), quoted(data), quoted(QStringLiteral(TALLYDB)), quoted(backup),
                     quoted(backups), same, quoted(BACKUP_WORKER),
                     quoted(dir_.filePath("worker.out")));
        const Run r = inNamespace(script);
        QVERIFY2(r.out == "same\njournal-left\nsame\njournal-gone\n", qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestTallydbBackup)
#include "tst_tallydb_backup.moc"
