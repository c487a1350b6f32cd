// Two processes on one table at once, and a process killed in the middle of its appends:
// nothing acknowledged is lost, nothing counted is torn, and shapelib agrees.
#include <shapefil.h>
#include <signal.h>
#include <sys/resource.h>

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/table.h"
#include "fixtures.h"
#include "support/tracedprogram.h"

using namespace tally::dbase;
using namespace fixtures;
using tally::testsupport::SystemCall;
using tally::testsupport::TracedProgram;

namespace {

// AMT has no decimals so that it prints as a bare integer, equal to the number at the end of NAME.
const std::vector<FieldSpec> kFields = {{"NAME", FieldType::Character, 16},
                                        {"AMT", FieldType::Numeric, 10, 0}};

// recno -> name, from the worker's "ACK recno name" lines.
QMap<quint32, QString> acknowledged(const QByteArray& out) {
    // The record number is the key, so one number acknowledged twice to a worker leaves a single
    // entry and the count of 300 checked below falls short.
    QMap<quint32, QString> acks;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // The empty piece after the last newline has one part and is skipped, as is other output
        // that is no acknowledgement.
        if (parts.size() == 3 && parts[0] == "ACK")
            acks.insert(parts[1].toUInt(), QString::fromLatin1(parts[2]));
    }
    return acks;
}

// Every counted record is there, a whole one a worker wrote: NAME "TAG-i" with AMT i.
bool allCountedRecordsWhole(const Table& t, QString* why) {
    if (t.recordCount() != t.headerRecordCount()) {
        *why = QString("the header counts %1 records, the file holds %2")
                   .arg(t.headerRecordCount())
                   .arg(t.recordCount());
        return false;
    }
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
        const QString row = QString::fromStdString(rowText(t, r));
        const QStringList parts = row.split('|');
        if (parts.size() != 2 || parts[0].section('-', -1) != parts[1]) {
            *why = QString("record %1 is torn: %2").arg(r).arg(row);
            return false;
        }
    }
    return true;
}

}  // namespace

class TestSharing : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // The build defines DBASE_WORKER as the path of the worker program.
    const QString worker_ = QStringLiteral(DBASE_WORKER);

    void start(QProcess& p, const QStringList& args) {
        p.start(worker_, args);
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    }

    void finish(QProcess& p) {
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 p.readAllStandardError().constData());
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void twoAppendersLoseNothing() {
        const QString path = dir_.filePath("append.dbf");
        QVERIFY(makeTable(path, kFields));
        QProcess a, b;
        // Both workers are started before either is waited for, so that their appends overlap. The
        // tags A and B tell whose record is whose.
        start(a, {"append", path, "300", "A"});
        start(b, {"append", path, "300", "B"});
        finish(a);
        finish(b);
        const auto acksA = acknowledged(a.readAllStandardOutput());
        const auto acksB = acknowledged(b.readAllStandardOutput());
        QCOMPARE(acksA.size(), 300);
        QCOMPARE(acksB.size(), 300);

        auto t = Table::open(str(path));
        QVERIFY(t);
        // If both had once taken the same record number, fewer than 600 would be counted and one
        // name would be missing in the loop below.
        QCOMPARE((*t)->recordCount(), 600u);
        QVERIFY((*t)->warnings().empty());
        QString why;
        QVERIFY2(allCountedRecordsWhole(**t, &why), qPrintable(why));
        for (auto acks : {acksA, acksB})
            for (auto it = acks.cbegin(); it != acks.cend(); ++it)
                QCOMPARE(QString::fromStdString(rowText(**t, it.key())).section('|', 0, 0),
                         it.value());
    }

    // Each change is made on what the user read; a change over another's is refused, so
    // with retries every increment lands exactly once.
    void twoUsersChangingOneRecordLoseNoChange() {
        const QString path = dir_.filePath("bump.dbf");
        QVERIFY(makeTable(path, kFields, {{"COUNTER-0", "0"}}));
        QProcess a, b;
        // Each worker adds 200 to record 1, so a single overwritten change would leave less than
        // 400.
        start(a, {"bump", path, "1", "200"});
        start(b, {"bump", path, "1", "200"});
        finish(a);
        finish(b);
        auto t = Table::open(str(path));
        QVERIFY(t);
        QCOMPARE(rowText(**t, 1), std::string("COUNTER-0|400"));
    }

    // An appender killed anywhere in its work leaves every record it acknowledged, whole,
    // and a count that a peer reads alike. Round r lets it acknowledge r records, then holds
    // it before its (r mod 4 + 1)-th call that changes the table after that and kills it:
    // over the rounds every call of an append is a place it dies at.
    void killedAppenderLeavesASoundTable() {
        const QString path = dir_.filePath("crash.dbf");
        QVERIFY(makeTable(path, kFields));
        const QString table = QFileInfo(path).canonicalFilePath();
        const QString output = dir_.filePath("crash.out");
        QMap<quint32, QString> acks;
        for (int round = 0; round < 25; ++round) {
            int acksWritten = 0, changes = 0;
            const auto stop = [&](const SystemCall& c) {
                if (c.is(SYS_write) && c.args[0] == 1) {
                    ++acksWritten;
                    return false;
                }
                return acksWritten >= round && c.changesFile() && c.fileOf(0) == table &&
                       ++changes == round % 4 + 1;
            };
            TracedProgram p;
            QVERIFY2(p.start(worker_, {"append", path, "0", QString("R%1").arg(round)}, output),
                     qPrintable(p.error()));
            QVERIFY2(p.runUntil(stop), qPrintable(p.error()));
            p.kill();
            const auto got = acknowledged(readAll(output));
            QVERIFY2(got.size() >= round, qPrintable(QString::number(got.size())));
            for (auto it = got.cbegin(); it != got.cend(); ++it)
                acks.insert(it.key(), it.value());

            auto t = Table::open(str(path));
            QVERIFY2(t, t.status().message().c_str());
            QVERIFY((*t)->recordCount() >= quint32(acks.size()));
            QString why;
            QVERIFY2(allCountedRecordsWhole(**t, &why), qPrintable(why));
            for (auto it = acks.cbegin(); it != acks.cend(); ++it)
                QCOMPARE(QString::fromStdString(rowText(**t, it.key())).section('|', 0, 0),
                         it.value());

            DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "rb");
            QVERIFY(h);
            QCOMPARE(DBFGetRecordCount(h), int((*t)->headerRecordCount()));
            for (auto it = acks.cbegin(); it != acks.cend(); ++it)
                QCOMPARE(QString::fromLatin1(DBFReadStringAttribute(h, int(it.key()) - 1, 0)),
                         it.value());
            DBFClose(h);
        }
        QVERIFY(acks.size() >= 300);  // 0 + 1 + ... + 24
    }

    // A file-size limit (ulimit -f) fails the append that would cross it, as a full disk
    // does, instead of killing the process with SIGXFSZ part way through: the table keeps
    // every record acknowledged before, whole, and no other. The worker only opens the table,
    // as the program does; SIGXFSZ starts at its default.
    void fileSizeLimitFailsTheAppendNotTheProcess() {
        const QString path = dir_.filePath("limit.dbf");
        QVERIFY(makeTable(path, kFields));
        const QByteArray empty = readAll(path);
        QCOMPARE(empty.size(), 98);  // header 97, records of 27 bytes
        const rlim_t limit = static_cast<rlim_t>(empty.size() + 10 * 27 + 5);
        QProcess p;
        p.setChildProcessModifier([limit] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        });
        start(p, {"append", path, "1000", "L"});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("File too large"), qPrintable(err));
        QCOMPARE(acknowledged(p.readAllStandardOutput()).size(), 10);

        auto t = Table::open(str(path));
        QVERIFY(t);
        QVERIFY((*t)->warnings().empty());
        QCOMPARE((*t)->recordCount(), 10u);
        QCOMPARE(readAll(path).size(), 98 + 10 * 27);
        QString why;
        QVERIFY2(allCountedRecordsWhole(**t, &why), qPrintable(why));
    }
};

// qWait processes events, so this test gets an application object, though one without a GUI.
QTEST_GUILESS_MAIN(TestSharing)
#include "tst_sharing.moc"
