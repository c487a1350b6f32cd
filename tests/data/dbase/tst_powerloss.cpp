// Power cuts at every point of the engine's writes: an append (one record, a batch written in
// pieces, one with a memo), a change (of a field, of a memo), a delete, a table's creation
// (with hard links and without), the data folder's creation and a repair. For each change the
// operation makes to its files (a write, a cut, a sync, a name made or removed), the power goes
// out right after it, and the files are rebuilt as a disk holds them then: what was synced,
// plus none, all, or any one of the changes not yet synced. Every such disk must hold the
// tables as they were or as the operation leaves them, whole: what an acknowledged call wrote
// is there, nothing counted is missing or torn, and where an unfinished write left records
// past the count, check names it and repair mends it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "data/dbase/check.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "fixtures.h"
#include "support/powerlossenv.h"

using namespace tally::dbase;
using namespace fixtures;
using tally::testsupport::PowerLossEnv;

namespace {

enum class Op {
    Append,
    AppendBatch,
    AppendMemo,
    Update,
    UpdateMemo,
    Delete,
    Create,
    CreateWithoutLinks,
    InitFolder,
    Repair,
    RepairKeepingUncounted,
};

const std::vector<FieldSpec> kTwoFields = {{"NAME", FieldType::Character, 10},
                                           {"AMT", FieldType::Numeric, 8, 2}};
const std::vector<std::vector<std::string>> kThreeRows = {
    {"Alice", "1.50"}, {"Bob", "-2"}, {"Carol", ""}};
const std::vector<FieldSpec> kMemoFields = {{"NAME", FieldType::Character, 10},
                                            {"NOTES", FieldType::Memo}};
const std::vector<std::vector<std::string>> kMemoRows = {{"Alice", "first note"},
                                                         {"Bob", "second note"}};
constexpr int kBatchRows = 60000;  // 1.1 MB of records: written in two pieces

bool appends(Op op) {
    return op == Op::Append || op == Op::AppendBatch || op == Op::AppendMemo;
}
bool memo(Op op) {
    return op == Op::AppendMemo || op == Op::UpdateMemo;
}
bool repairs(Op op) {
    return op == Op::Repair || op == Op::RepairKeepingUncounted;
}

// A file system without hard links, as some file servers' shares are: a new file is made in
// place.
class NoLinksEnv : public PowerLossEnv {
public:
    using PowerLossEnv::PowerLossEnv;
    int link(const std::string&, const std::string&) override {
        errno = EPERM;
        return -1;
    }
};

// Every record of a table as text: its deletion flag, then each field (ISO), '|' between.
std::vector<std::string> tableRows(const Table& t) {
    std::vector<std::string> rows;
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
        auto raw = t.read(r);
        rows.push_back(std::string(raw && raw->deleted() ? "*" : " ") + rowText(t, r));
    }
    return rows;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += "\n    " + l;
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Op)

class TestPowerLoss : public QObject {
    Q_OBJECT

    // The table as it was, and as the operation leaves it (rows as tableRows() gives them).
    std::vector<std::string> before_;
    std::vector<std::string> after_;
    QByteArray brokenTable_;  // what repair begins from

    // The folder the operation begins from, made with the system's Env.
    bool setUp(Op op, const QString& root) {
        const QString path = root + "/t.dbf";
        switch (op) {
            case Op::Create:
            case Op::CreateWithoutLinks:
            case Op::InitFolder:
                return true;
            case Op::AppendMemo:
            case Op::UpdateMemo:
                return makeTable(path, kMemoFields, kMemoRows);
            case Op::Repair:
            case Op::RepairKeepingUncounted: {
                if (!makeTable(path, kTwoFields, kThreeRows))
                    return false;
                // Two records past the count, as a killed import leaves them, and a torn one
                // after the end marker.
                QByteArray b = readAll(path);
                putU32(b, 4, 1);
                brokenTable_ = b + "1234567";
                return writeAll(path, brokenTable_);
            }
            default:
                return makeTable(path, kTwoFields, kThreeRows);
        }
    }

    static std::vector<std::vector<std::string>> batchRows() {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < kBatchRows; ++i)
            rows.push_back({"R" + std::to_string(i), std::to_string(i % 1000)});
        return rows;
    }

    // What the table holds before and after the operation.
    void expect(Op op) {
        before_.clear();
        after_.clear();
        if (op == Op::Create || op == Op::CreateWithoutLinks || op == Op::InitFolder)
            return;
        if (memo(op)) {
            before_ = {" Alice|first note", " Bob|second note"};
        } else if (repairs(op)) {
            before_ = {" Alice|1.50"};
        } else {
            before_ = {" Alice|1.50", " Bob|-2.00", " Carol|"};
        }
        after_ = before_;
        switch (op) {
            case Op::Append:
                after_.push_back(" Dave|4.00");
                break;
            case Op::AppendBatch:
                for (int i = 0; i < kBatchRows; ++i)
                    after_.push_back(" R" + std::to_string(i) + "|" + std::to_string(i % 1000) +
                                     ".00");
                break;
            case Op::AppendMemo:
                after_.push_back(" Carol|" + std::string(600, 'n'));
                break;
            case Op::Update:
                after_[1] = " Robert|7.00";
                break;
            case Op::UpdateMemo:
                after_[1] = " Robert|a new note";
                break;
            case Op::Delete:
                after_[1] = "*Bob|-2.00";
                break;
            case Op::RepairKeepingUncounted:
                after_ = {" Alice|1.50", " Bob|-2.00", " Carol|"};
                break;
            default:
                break;
        }
    }

    // The operation, through `env`.
    static tally::Status run(Op op, const std::string& root, Env& env) {
        const std::string path = root + "/t.dbf";
        const TextFormat iso = TextFormat::iso();
        switch (op) {
            case Op::Create:
            case Op::CreateWithoutLinks:
                return Table::create(root + "/new.dbf", kMemoFields, env);
            case Op::InitFolder:
                return initDataFolder(root + "/office/Tally", env).status();
            case Op::Repair:
            case Op::RepairKeepingUncounted: {
                RepairOptions options;
                options.keepUncounted = op == Op::RepairKeepingUncounted;
                return repairTable(path, path + ".bak", options, env).status();
            }
            default:
                break;
        }
        auto t = Table::open(path, OpenMode::ReadWrite, env);
        if (!t)
            return t.status();
        Table& table = **t;
        switch (op) {
            case Op::Append:
                return table.append({"Dave", "4"}, iso).status();
            case Op::AppendBatch:
                return table.appendMany(batchRows(), iso).status();
            case Op::AppendMemo:
                return table.append({"Carol", std::string(600, 'n')}, iso).status();
            case Op::Update:
            case Op::UpdateMemo: {
                auto r = table.read(2);
                if (!r)
                    return r.status();
                return table.update(
                    2, *r, {std::string("Robert"), std::string(memo(op) ? "a new note" : "7")},
                    iso);
            }
            case Op::Delete:
                return table.setDeleted(2, true);
            default:
                return tally::Status::OK();
        }
    }

    // The table of an operation on a table, on the disk after the cut: as before or as after,
    // after when the call was acknowledged; sound, but where an unfinished append or repair
    // left records past the count or bytes after them: then check says so and repair mends it.
    void checkTable(Op op, const QString& image, bool acknowledged, const QString& where) {
        const std::string path = str(image + "/t.dbf");
        auto t = Table::open(path, OpenMode::ReadOnly);
        QVERIFY2(t, qPrintable(where + ": " + QString::fromStdString(t.status().message())));
        QVERIFY2(
            (*t)->headerRecordCount() == (*t)->recordCount(),
            qPrintable(where + ": the header counts " + QString::number((*t)->headerRecordCount()) +
                       " records, the file holds " + QString::number((*t)->recordCount())));
        const std::vector<std::string> rows = tableRows(**t);
        const bool asBefore = rows == before_;
        const bool asAfter = rows == after_;
        QVERIFY2(asBefore || asAfter,
                 qPrintable(where + ": the table holds" + QString::fromStdString(joined(rows))));
        QVERIFY2(asAfter || !acknowledged,
                 qPrintable(where + ": the acknowledged change is not on the disk"));
        auto report = tally::dbase::checkTable(path);
        QVERIFY(report);
        if (report->sound())
            return;
        const QString faults = QString::fromStdString(joined(report->faults));
        QVERIFY2(!acknowledged && (appends(op) || repairs(op)) && !report->countFault &&
                     report->repairable() && (asBefore || repairs(op)),
                 qPrintable(where + ": check finds" + faults));
        auto mended = repairTable(path, path + ".mended");
        QVERIFY2(mended, qPrintable(where + ": " + faults + "\n  repair: " +
                                    QString::fromStdString(mended.status().message())));
        auto again = tally::dbase::checkTable(path);
        QVERIFY2(again && again->sound(), qPrintable(where + ": repair left" + faults));
    }

    // A table created: not there unless acknowledged, else whole, its memo file too.
    static void checkCreated(const QString& file, bool acknowledged, const QString& where) {
        if (!QFile::exists(file)) {
            QVERIFY2(!acknowledged, qPrintable(where + ": the new table " + file + " is gone"));
            return;
        }
        auto report = tally::dbase::checkTable(str(file));
        QVERIFY2(report && report->sound() && report->headerCount == 0,
                 qPrintable(where + ": " + file + " is not a sound empty table"));
        auto t = Table::open(str(file));
        QVERIFY2(t, qPrintable(where + ": " + QString::fromStdString(t.status().message())));
        if ((*t)->memoPath().empty())
            return;
        QVERIFY2((*t)->append({"one", "a note"}, TextFormat::iso()),
                 qPrintable(where + ": the memo file takes no memo"));
        QCOMPARE(rowText(**t, 1), std::string("one|a note"));
    }

    void checkImage(Op op, const QString& image, bool acknowledged, const QString& where) {
        switch (op) {
            case Op::Create:
            case Op::CreateWithoutLinks:
                checkCreated(image + "/new.dbf", acknowledged, where);
                return;
            case Op::InitFolder:
                for (const auto& schema : dataFolderSchema()) {
                    checkCreated(
                        image + "/office/Tally/" + QString::fromStdString(schema.table) + ".dbf",
                        acknowledged, where);
                    if (QTest::currentTestFailed())
                        return;
                }
                return;
            default:
                break;
        }
        if (repairs(op)) {
            // The copy repair makes first is whole wherever its name is on the disk.
            const QString backup = image + "/t.dbf.bak";
            QVERIFY2(!QFile::exists(backup) || readAll(backup) == brokenTable_,
                     qPrintable(where + ": the backup copy is not the table as it was"));
        }
        checkTable(op, image, acknowledged, where);
    }

private slots:
    void cutAtEveryPoint_data() {
        QTest::addColumn<Op>("op");
        QTest::newRow("an append") << Op::Append;
        QTest::newRow("a batch written in two pieces") << Op::AppendBatch;
        QTest::newRow("an append with a memo") << Op::AppendMemo;
        QTest::newRow("a change") << Op::Update;
        QTest::newRow("a change of a memo") << Op::UpdateMemo;
        QTest::newRow("a delete") << Op::Delete;
        QTest::newRow("a table with a memo file created") << Op::Create;
        QTest::newRow("a table created without hard links") << Op::CreateWithoutLinks;
        QTest::newRow("the data folder created") << Op::InitFolder;
        QTest::newRow("a repair cutting uncounted records") << Op::Repair;
        QTest::newRow("a repair counting them") << Op::RepairKeepingUncounted;
    }

    void cutAtEveryPoint() {
        QFETCH(Op, op);
        expect(op);
        int changes = -1;  // how many the operation makes without a cut
        for (int k = 0;; ++k) {
            QVERIFY2(k < 400, "the operation never ran to its end");
            QTemporaryDir work;
            QVERIFY(work.isValid());
            const QString root = work.filePath("data");
            QVERIFY(QDir().mkpath(root));
            QVERIFY(setUp(op, root));
            std::unique_ptr<PowerLossEnv> env = op == Op::CreateWithoutLinks
                                                    ? std::make_unique<NoLinksEnv>(str(root))
                                                    : std::make_unique<PowerLossEnv>(str(root));
            env->start();
            env->cutAfter(k);
            const tally::Status st = run(op, str(root), *env);
            const bool ranToItsEnd = !env->powerWentOut();
            if (ranToItsEnd) {
                QVERIFY2(st, st.message().c_str());
                changes = env->changes();
            }
            int n = 0;
            for (int landing : env->landings()) {
                const QString image = work.filePath("image" + QString::number(++n));
                QVERIFY(env->writeImage(str(image), landing));
                const QString where =
                    QString("power cut after change %1 (%2), %3; not synced:%4")
                        .arg(k)
                        .arg(ranToItsEnd ? "the call returned" : "the call failed")
                        .arg(QString::fromStdString(env->describeLanding(landing)),
                             QString::fromStdString(joined(env->unsynced())));
                checkImage(op, image, ranToItsEnd && st.ok(), where);
                if (QTest::currentTestFailed())
                    return;
            }
            if (ranToItsEnd)
                break;
        }
        QVERIFY(changes > 0);
    }
};

QTEST_APPLESS_MAIN(TestPowerLoss)
#include "tst_powerloss.moc"
