// A data folder on a real distributed file system: a GlusterFS volume mounted by two FUSE
// clients, two computers as an office has them. Imports through both at once lose nothing;
// a writer killed, a client killed and the server stopped in the middle of an import leave a
// table that check names, repair mends and the next import fills whole. Once on the volume as
// GlusterFS installs it, with a table past 64 KB (quick-read, which answers small files from
// a cache of its own, leaves it alone); once with the settings the user guide gives an office,
// with a new table.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "data/dbase/table.h"
#include "support/files.h"
#include "support/glusterfs.h"
#include "support/tracedprogram.h"

using namespace tally::dbase;
using tally::testsupport::GlusterVolume;
using tally::testsupport::SystemCall;
using tally::testsupport::TracedProgram;

namespace {

const QString kTable = QStringLiteral("Customer.dbf");

struct Run {
    int code = -1;
    QString out;
};

}  // namespace

class TestGlusterfs : public QObject {
    Q_OBJECT

private:
    GlusterVolume volumes_[2];
    QTemporaryDir work_;
    int folders_ = 0;
    int turns_ = 0;

    static Run tallydb(const QStringList& args, int timeoutMs = 180000) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TALLYDB), args);
        Run r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs))
            return r;
        r.out = QString::fromUtf8(p.readAll());
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    // A CSV of `rows` customers TAG-first.. with PHONE holding the number: a record whose two
    // do not agree is torn.
    QString csv(const QString& tag, int rows, int first = 1) {
        const QString path = work_.filePath(tag + QStringLiteral(".csv"));
        QByteArray text = "NAME,CITY,PHONE\n";
        for (int i = first; i < first + rows; ++i)
            text += QStringLiteral("%1-%2,Gloucester,%2\n").arg(tag).arg(i).toUtf8();
        return tally::testsupport::writeAll(path, text) ? path : QString();
    }

    static QStringList names(const QString& tag, int rows, int first = 1) {
        QStringList out;
        for (int i = first; i < first + rows; ++i)
            out << QStringLiteral("%1-%2").arg(tag).arg(i);
        return out;
    }

    // A data folder of its own on the volume, made through computer 0 as `tallydb init` makes
    // it; on the defaults volume the table is grown past 64 KB first (on this computer's disk,
    // then copied there: the program stores nothing in a table that small on that volume).
    // Its acknowledged rows.
    QStringList prepare(int volume, QString* folder) {
        *folder = QStringLiteral("office%1").arg(folders_++);
        const QString dir = QDir(volumes_[volume].mountPoint(0)).filePath(*folder);
        if (tallydb({QStringLiteral("init"), dir}).code != 0)
            return {QStringLiteral("init failed")};
        if (volume != 0)
            return {};
        const QString local = work_.filePath(*folder);
        if (tallydb({QStringLiteral("init"), local}).code != 0)
            return {QStringLiteral("init failed")};
        const QString seeded = local + u'/' + kTable;
        const Run seed = tallydb(
            {QStringLiteral("import"), seeded, csv(QStringLiteral("SEED%1").arg(folders_), 1000)});
        if (seed.code != 0)
            return {QStringLiteral("seed failed: ") + seed.out};
        const QString there = table(volume, 0, *folder);
        if (!QFile::remove(there) || !QFile::copy(seeded, there))
            return {QStringLiteral("copying the seeded table failed")};
        return names(QStringLiteral("SEED%1").arg(folders_), 1000);
    }

    QString table(int volume, int computer, const QString& folder) const {
        return QDir(volumes_[volume].mountPoint(computer)).filePath(folder + u'/' + kTable);
    }

    // An import as a user runs it: again while another user's import holds the table.
    static Run import(const QString& path, const QString& csvPath) {
        Run r;
        for (int attempt = 0; attempt < 20; ++attempt) {
            r = tallydb({QStringLiteral("import"), path, csvPath});
            if (r.code == 0 || !r.out.contains(QStringLiteral("locked by another user")))
                break;
        }
        return r;
    }

    // The table holds exactly `expected`, each once and whole, the count is exact, check
    // finds it sound, and both computers read from the server the brick's very bytes.
    void verifyWhole(int volume, const QString& folder, const QStringList& expected) {
        const QString brickPath = QDir(volumes_[volume].brick()).filePath(folder + u'/' + kTable);
        auto opened = Table::open(brickPath.toStdString(), OpenMode::ReadOnly);
        QVERIFY2(opened, opened.status().message().c_str());
        const Table& t = **opened;
        QVERIFY2(t.warnings().empty(), t.warnings().empty() ? "" : t.warnings().front().c_str());
        QSet<QString> left(expected.cbegin(), expected.cend());
        QCOMPARE(left.size(), expected.size());
        const int name = t.fieldIndex("NAME");
        const int phone = t.fieldIndex("PHONE");
        QStringList faults;
        auto st = t.scan(1, [&](std::uint32_t recno, std::string_view rec) {
            const QString n = QString::fromStdString(t.text(rec, name, TextFormat::iso()).value());
            const QString p = QString::fromStdString(t.text(rec, phone, TextFormat::iso()).value());
            if (rec[0] != ' ' || n.section(u'-', -1) != p)
                faults << QStringLiteral("record %1 is torn: '%2' '%3'").arg(recno).arg(n, p);
            else if (!left.remove(n))
                faults << QStringLiteral("record %1 (%2) is no acknowledged row, or one seen twice")
                              .arg(recno)
                              .arg(n);
            return faults.size() < 5;
        });
        QVERIFY2(st, st.message().c_str());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        if (!left.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 acknowledged rows are missing, %2 among them")
                                 .arg(left.size())
                                 .arg(*left.cbegin())));
        QCOMPARE(t.headerRecordCount(), static_cast<std::uint32_t>(expected.size()));
        const Run check = tallydb({QStringLiteral("check"), brickPath});
        QVERIFY2(check.code == 0, qPrintable(check.out));
        const QByteArray onBrick = tally::testsupport::readAll(brickPath);
        for (int k = 0; k < 2; ++k)
            QVERIFY2(
                volumes_[volume].readFromServer(k, folder + u'/' + kTable) == onBrick,
                qPrintable(
                    QStringLiteral("computer %1 reads other bytes than the brick holds").arg(k)));
    }

    // `writers` imports of `rows` rows each at once, taking turns between the computers; the
    // rows they acknowledge join `expected`.
    void importAtOnce(int volume, const QString& folder, int writers, int rows,
                      QStringList& expected) {
        QStringList tags;
        QStringList csvs;
        for (int w = 0; w < writers; ++w) {
            tags << QStringLiteral("W%1F%2T%3").arg(w).arg(folders_).arg(turns_);
            csvs << csv(tags.back(), rows);
        }
        ++turns_;
        QList<Run> runs(writers);
        QList<QThread*> threads;
        for (int w = 0; w < writers; ++w) {
            const QString path = table(volume, w % 2, folder);
            threads << QThread::create(
                [&runs, w, path, c = csvs[w]] { runs[w] = import(path, c); });
            threads.back()->start();
        }
        for (QThread* th : threads) {
            QVERIFY(th->wait(600000));
            delete th;
        }
        for (int w = 0; w < writers; ++w) {
            QVERIFY2(runs[w].code == 0, qPrintable(runs[w].out));
            QVERIFY2(runs[w].out.contains(QStringLiteral("%1 records appended").arg(rows)),
                     qPrintable(runs[w].out));
            expected += names(tags[w], rows);
        }
    }

    enum class Interruption { KillWriter, KillClient, StopBrick };

    void interruptedImport(Interruption how);

private slots:
    void initTestCase() {
        if (const QString why = GlusterVolume::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(work_.isValid());
        QString why = volumes_[0].setUp(GlusterVolume::Settings::Defaults);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        why = volumes_[1].setUp(GlusterVolume::Settings::Office);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() {
        for (auto& v : volumes_)
            v.tearDown();
    }

    void volumes_data() {
        QTest::addColumn<int>("volume");
        QTest::newRow("defaults volume, table past 64 KB") << 0;
        QTest::newRow("office settings, new table") << 1;
    }

    void concurrentImportsLoseNothing_data() { volumes_data(); }
    // Eight imports at once, four through each computer.
    void concurrentImportsLoseNothing() {
        QFETCH(int, volume);
        QString folder;
        QStringList expected = prepare(volume, &folder);
        QVERIFY2(expected.isEmpty() || !expected[0].contains(u' '), qPrintable(expected.value(0)));
        // A new table stays under 64 KB: 8 x 50 records of 141 bytes.
        const int rows = volume == 0 ? 20000 : 50;
        importAtOnce(volume, folder, 8, rows, expected);
        if (QTest::currentTestFailed())
            return;
        verifyWhole(volume, folder, expected);
    }

    void killedWriter_data() { volumes_data(); }
    void killedWriter() { interruptedImport(Interruption::KillWriter); }
    void killedClient_data() { volumes_data(); }
    void killedClient() { interruptedImport(Interruption::KillClient); }
    void stoppedBrick_data() { volumes_data(); }
    void stoppedBrick() { interruptedImport(Interruption::StopBrick); }

    void aSmallTableJustOpened_data();
    void aSmallTableJustOpened();
};

void TestGlusterfs::aSmallTableJustOpened_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("change");
    QTest::newRow("defaults volume: refused, with what to change") << 0 << false;
    QTest::newRow("office settings, both append: both kept") << 1 << false;
    QTest::newRow("office settings, both change a record: the second is told") << 1 << true;
}

// A table under 64 KB that computer 0 has just opened, as a user opens a window: a volume's
// quick-read keeps a copy of it as it was then, and would answer computer 0's reads from that
// copy for up to a second, even after computer 1 has stored a record and let go of its lock.
// With the office settings computer 0 then stores too: its record goes after computer 1's, or
// its change is refused as another user's. On the volume as GlusterFS installs it nothing is
// stored, and the refusal says what to change. A new table each time, as the copy is made when
// a client first looks a file up.
void TestGlusterfs::aSmallTableJustOpened() {
    QFETCH(int, volume);
    QFETCH(bool, change);
    const GlusterVolume& v = volumes_[volume];
    const QString folder = QStringLiteral("small%1").arg(folders_++);
    QVERIFY(QDir(v.mountPoint(1)).mkpath(folder));
    const TextFormat fmt = TextFormat::iso();
    for (int round = 0; round < 8; ++round) {
        const QString name = folder + QStringLiteral("/t%1.dbf").arg(round);
        const std::string at[2] = {QDir(v.mountPoint(0)).filePath(name).toStdString(),
                                   QDir(v.mountPoint(1)).filePath(name).toStdString()};
        const tally::Status made = Table::create(at[1], {{"NAME", FieldType::Character, 20, 0}});
        QVERIFY2(made, made.message().c_str());
        if (volume == 0) {
            auto first = Table::open(at[1]);
            QVERIFY(first);
            auto refused = (*first)->append({"first"}, fmt);
            QVERIFY(!refused);
            QCOMPARE(refused.status().code(), tally::Status::Code::NotSupported);
            const std::string said = refused.status().message();
            QVERIFY2(said.find("keeps a copy of every file up to 64 KB") != std::string::npos &&
                         said.find("gluster volume set VOLUME performance.quick-read off") !=
                             std::string::npos &&
                         said.find("direct-io-mode=enable") != std::string::npos,
                     said.c_str());
            auto server =
                Table::open(QDir(v.brick()).filePath(name).toStdString(), OpenMode::ReadOnly);
            QVERIFY(server);
            QCOMPARE((*server)->recordCount(), 0u);
            break;
        }
        {
            auto first = Table::open(at[1]);
            QVERIFY(first && (*first)->append({"first"}, fmt));
        }
        auto mine = Table::open(at[0]);
        QVERIFY2(mine, mine.status().message().c_str());
        auto theirs = Table::open(at[1]);
        QVERIFY2(theirs, theirs.status().message().c_str());
        Table& a = **mine;
        Table& b = **theirs;
        if (change) {
            auto seen = a.read(1);
            QVERIFY(seen);
            auto was = b.read(1);
            QVERIFY(was);
            QVERIFY(b.update(1, *was, {std::string("theirs")}, fmt));
            const tally::Status st = a.update(1, *seen, {std::string("mine")}, fmt);
            QVERIFY2(st.code() == tally::Status::Code::Conflict,
                     qPrintable(QStringLiteral("round %1: %2")
                                    .arg(round)
                                    .arg(QString::fromStdString(
                                        st ? std::string("stored over theirs") : st.message()))));
        } else {
            auto rb = b.append({"theirs"}, fmt);
            QVERIFY(rb);
            auto ra = a.append({"mine"}, fmt);
            QVERIFY(ra);
            QVERIFY2(*ra > *rb, qPrintable(QStringLiteral("round %1: computer 0 stored at record "
                                                          "%2, over computer 1's")
                                               .arg(round)
                                               .arg(*ra)));
        }
        auto server = Table::open(QDir(v.brick()).filePath(name).toStdString(), OpenMode::ReadOnly);
        QVERIFY(server);
        QStringList names;
        QVERIFY((*server)->scan(1, [&](std::uint32_t, std::string_view rec) {
            names << QString::fromStdString((*server)->text(rec, 0, fmt).value());
            return true;
        }));
        const QStringList expected =
            change ? QStringList{QStringLiteral("theirs")}
                   : QStringList{QStringLiteral("first"), QStringLiteral("theirs"),
                                 QStringLiteral("mine")};
        QCOMPARE(names, expected);
    }
}

// An import through computer 0 is cut off once the brick shows it writing past the counted
// records; then check through computer 1, which had read the table before, names the
// unfinished records, repair mends, and the imports that follow through both computers are
// whole, with every row acknowledged before.
void TestGlusterfs::interruptedImport(Interruption how) {
    QFETCH(int, volume);
    GlusterVolume& v = volumes_[volume];
    QString folder;
    QStringList expected = prepare(volume, &folder);
    QVERIFY2(expected.isEmpty() || !expected[0].contains(u' '), qPrintable(expected.value(0)));
    const QString before = QStringLiteral("B%1").arg(folders_);
    const Run first = import(table(volume, 0, folder), csv(before, 20));
    QVERIFY2(first.code == 0, qPrintable(first.out));
    expected += names(before, 20);
    // Computer 1 has the table open too, as another user's would: it has read all of it.
    const Run looked = tallydb({QStringLiteral("check"), table(volume, 1, folder)});
    QVERIFY2(looked.code == 0, qPrintable(looked.out));

    const QString brickPath = QDir(v.brick()).filePath(folder + u'/' + kTable);
    const qint64 counted = QFileInfo(brickPath).size();
    const QString target = QFileInfo(table(volume, 0, folder)).canonicalFilePath();
    const QString output = QDir(work_.path()).filePath(QStringLiteral("writer.out"));
    TracedProgram writer;
    QVERIFY2(writer.start(QStringLiteral(TALLYDB),
                          {QStringLiteral("import"), table(volume, 0, folder),
                           csv(QStringLiteral("CUT"), 400000)},
                          output, TracedProgram::Errors::ToOutput),
             qPrintable(writer.error()));
    // The moment: the server holds a megabyte of records past the counted ones, and the
    // import is held before its next write to the table, so it cannot have finished.
    QVERIFY2(writer.runUntil([&](const SystemCall& c) {
        return c.is(SYS_pwrite64) && c.fileOf(0) == target &&
               QFileInfo(brickPath).size() >= counted + (1 << 20);
    }),
             qPrintable(writer.error()));
    int status = -1;
    switch (how) {
        case Interruption::KillWriter:
            writer.kill();
            break;
        case Interruption::KillClient:
            QVERIFY(v.killClient(0));
            QVERIFY2(writer.resume(), qPrintable(writer.error()));
            status = writer.finish();
            break;
        case Interruption::StopBrick:
            QVERIFY(v.stopBrick());
            QVERIFY2(writer.resume(), qPrintable(writer.error()));
            status = writer.finish();
            break;
    }
    const QString said = QString::fromUtf8(tally::testsupport::readAll(output));
    QVERIFY2(status != 0, qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("records appended")), qPrintable(said));
    if (how == Interruption::KillClient) {
        const QString why = v.remount(0);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    } else if (how == Interruption::StopBrick) {
        const QString why = v.startBrick();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    const Run check = tallydb({QStringLiteral("check"), table(volume, 1, folder)});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.out.contains(QStringLiteral(
                 "after the end marker (0x1A), where the file should end (an append that was "
                 "stopped before it counted its records leaves them; repair cuts them off)")),
             qPrintable(check.out));
    const Run repair =
        tallydb({QStringLiteral("check"), table(volume, 1, folder), QStringLiteral("--repair")});
    QVERIFY2(repair.code == 0, qPrintable(repair.out));
    // Then both computers go on importing, two imports through each at once.
    importAtOnce(volume, folder, 4, 30, expected);
    if (QTest::currentTestFailed())
        return;
    verifyWhole(volume, folder, expected);
}

QTEST_GUILESS_MAIN(TestGlusterfs)
#include "tst_glusterfs.moc"
