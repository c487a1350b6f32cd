// Two users of one table on a file server: a record set on each of two GlusterFS mounts,
// two computers as an office has them. A change over another user's change is refused and
// shows what they stored; a change to a record they deleted is refused and does not revive
// it; two new records stored at once are both kept. On the volume as GlusterFS installs it
// with a table past 64 KB, and with the office settings of the user guide on a new table.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "support/glusterfs.h"

using namespace tally;
using tally::data::RecordSet;
using tally::testsupport::GlusterVolume;

class TestRecordSetGlusterfs : public QObject {
    Q_OBJECT

private:
    GlusterVolume volumes_[2];
    int folders_ = 0;
    QString folder_;

    // A data folder of its own made through computer 0; Customer holds 1000 records on the
    // defaults volume (past 64 KB: filled on this computer's disk and copied there, as the
    // program stores nothing in a table that small on that volume), 3 on the office volume.
    void prepare(int volume) {
        folder_ = QStringLiteral("office%1").arg(folders_++);
        const std::string dir =
            QDir(volumes_[volume].mountPoint(0)).filePath(folder_).toStdString();
        const auto init = dbase::initDataFolder(dir);
        QVERIFY2(init.status(), init.status().message().c_str());
        QTemporaryDir local;
        QVERIFY(local.isValid());
        const std::string filled =
            volume == 0 ? local.filePath(QStringLiteral("Customer.dbf")).toStdString()
                        : dir + "/Customer.dbf";
        if (volume == 0)
            QVERIFY(QFile::copy(QString::fromStdString(dir + "/Customer.dbf"),
                                QString::fromStdString(filled)));
        auto t = dbase::Table::open(filled);
        QVERIFY2(t, t.status().message().c_str());
        std::vector<std::vector<std::string>> rows;
        const int n = volume == 0 ? 1000 : 3;
        for (int i = 1; i <= n; ++i)
            rows.push_back({"Customer " + std::to_string(i), "", "Gloucester", "", "", "", ""});
        auto added = (*t)->appendMany(rows, dbase::TextFormat::iso());
        QVERIFY2(added, added.status().message().c_str());
        (*t).reset();
        if (volume == 0) {
            const QString there = QString::fromStdString(dir + "/Customer.dbf");
            QVERIFY(QFile::remove(there));
            QVERIFY(QFile::copy(QString::fromStdString(filled), there));
        }
    }

    std::unique_ptr<RecordSet> openOn(int volume, int computer) {
        auto rs = RecordSet::open(QDir(volumes_[volume].mountPoint(computer)).filePath(folder_),
                                  QStringLiteral("Customer"));
        if (!rs)
            qWarning("%s", rs.status().message().c_str());
        return rs ? std::move(*rs) : nullptr;
    }

    // The table as the server holds it.
    std::unique_ptr<dbase::Table> onBrick(int volume) {
        auto t = dbase::Table::open(QDir(volumes_[volume].brick())
                                        .filePath(folder_ + QStringLiteral("/Customer.dbf"))
                                        .toStdString(),
                                    dbase::OpenMode::ReadOnly);
        return t ? std::move(*t) : nullptr;
    }

    static QString field(const dbase::Table& t, std::uint32_t recno, const char* name) {
        auto rec = t.read(recno);
        if (!rec)
            return QStringLiteral("<%1>").arg(QString::fromStdString(rec.status().message()));
        return QString::fromStdString(
            t.text(rec->view(), t.fieldIndex(name), dbase::TextFormat::iso()).value());
    }

private slots:
    void initTestCase() {
        if (const QString why = GlusterVolume::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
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

    void changedByAnotherUser_data() { volumes_data(); }
    // A stores a change, then B stores another on the same record: B is told, and sees A's.
    void changedByAnotherUser() {
        QFETCH(int, volume);
        prepare(volume);
        auto a = openOn(volume, 0);
        auto b = openOn(volume, 1);
        QVERIFY(a && b);
        const int phone = a->fieldIndex(QStringLiteral("PHONE"));
        const int city = b->fieldIndex(QStringLiteral("CITY"));
        a->setPending(phone, QStringLiteral("555-0100"));
        QVERIFY2(a->update(), "A's change was refused");
        b->setPending(city, QStringLiteral("Bristol"));
        const Status refused = b->update();
        QCOMPARE(refused.code(), Status::Code::Conflict);
        QVERIFY(refused.fault());
        QCOMPARE(refused.fault()->kind, Fault::Kind::ChangedByOther);
        const std::vector<std::pair<std::string, std::string>> stored = {{"PHONE", "555-0100"}};
        QCOMPARE(refused.fault()->values, stored);
        QCOMPARE(b->value(phone), QStringLiteral("555-0100"));
        QCOMPARE(b->value(city), QStringLiteral("Bristol"));
        // Stored again, knowingly: both changes stand.
        QVERIFY2(b->update(), "B's second store was refused");
        auto t = onBrick(volume);
        QVERIFY(t);
        QCOMPARE(field(*t, 1, "PHONE"), QStringLiteral("555-0100"));
        QCOMPARE(field(*t, 1, "CITY"), QStringLiteral("Bristol"));
    }

    void deletedByAnotherUser_data() { volumes_data(); }
    // A deletes the record B has open; B's change is refused and does not bring it back.
    void deletedByAnotherUser() {
        QFETCH(int, volume);
        prepare(volume);
        auto a = openOn(volume, 0);
        auto b = openOn(volume, 1);
        QVERIFY(a && b);
        QVERIFY(a->moveNext());
        QVERIFY(b->moveNext());
        QVERIFY(a->deleteCurrent());
        b->setPending(b->fieldIndex(QStringLiteral("CITY")), QStringLiteral("Bath"));
        const Status refused = b->update();
        QCOMPARE(refused.code(), Status::Code::Conflict);
        QVERIFY(refused.fault());
        QCOMPARE(refused.fault()->kind, Fault::Kind::DeletedByOther);
        QVERIFY(b->currentWasDeleted());
        auto t = onBrick(volume);
        QVERIFY(t);
        auto rec = t->read(2);
        QVERIFY(rec);
        QVERIFY2(rec->deleted(), "record 2 came back to life");
        QCOMPARE(field(*t, 2, "CITY"), QStringLiteral("Gloucester"));
    }

    void bothAddAtOnce_data() { volumes_data(); }
    // Both begin a new record and store it: both are kept, each shown as stored.
    void bothAddAtOnce() {
        QFETCH(int, volume);
        prepare(volume);
        auto a = openOn(volume, 0);
        auto b = openOn(volume, 1);
        QVERIFY(a && b);
        const int before = a->count();
        const int name = a->fieldIndex(QStringLiteral("NAME"));
        QVERIFY(a->addNew());
        QVERIFY(b->addNew());
        a->setPending(name, QStringLiteral("Added by A"));
        b->setPending(name, QStringLiteral("Added by B"));
        QVERIFY2(a->update(), "A's new record was refused");
        QVERIFY2(b->update(), "B's new record was refused");
        QCOMPARE(a->value(name), QStringLiteral("Added by A"));
        QCOMPARE(b->value(name), QStringLiteral("Added by B"));
        QCOMPARE(b->count(), before + 2);
        auto t = onBrick(volume);
        QVERIFY(t);
        QCOMPARE(t->recordCount(), static_cast<std::uint32_t>(before + 2));
        QVERIFY(t->warnings().empty());
        QStringList added{field(*t, static_cast<std::uint32_t>(before + 1), "NAME"),
                          field(*t, static_cast<std::uint32_t>(before + 2), "NAME")};
        added.sort();
        QCOMPARE(added, (QStringList{QStringLiteral("Added by A"), QStringLiteral("Added by B")}));
        QVERIFY(a->moveLast());
        QCOMPARE(a->count(), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestRecordSetGlusterfs)
#include "tst_recordset_glusterfs.moc"
