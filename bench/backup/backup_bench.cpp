// Backs up a data folder whose checking table holds many records (the other thirteen tables
// empty) and reports: the backup's time and how much of it is syncing the copy to the disk;
// `cp -a` of the same folder beside it; how long another user's store into the table waits
// while the table is copied; and a restore of the backup (which backs the folder up first).
//
//   backup_bench [--records N] [--runs R] [--cache DIR]
//
// The table is generated once into DIR/<N>/Tally/checking.dbf (default DIR: the system's
// temporary folder) and reused; the backups go to DIR/<N>/Tally Backups and are removed after
// each run. Files are in the page cache after the first run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/checkingtable.h"
#include "data/dbase/backup.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"

using namespace tally;

namespace {

// The system's file operations, with the time spent in syncs added up.
class TimingEnv : public dbase::EnvWrapper {
public:
    int fsync(int fd) override {
        return timed([&] { return EnvWrapper::fsync(fd); });
    }
    int fdatasync(int fd) override {
        return timed([&] { return EnvWrapper::fdatasync(fd); });
    }
    double syncMs = 0;

private:
    template <typename F>
    int timed(F f) {
        QElapsedTimer t;
        t.start();
        const int r = f();
        syncMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
        return r;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

std::vector<dbase::FieldSpec> checkingFields() {
    return dbase::schemaFor("checking")->fields;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::Options options = bench::readOptions(5, QStringLiteral("tally-backup-bench"));
    const QString folder = options.cache + QLatin1Char('/') + QString::number(options.records);
    if (!bench::ensureCheckingTable(
            folder, options.records, checkingFields(),
            [](int r) {
                const std::string n = std::to_string(r + 1);
                const std::string amount = std::to_string(r % 100000) + ".25";
                return std::vector<std::string>{n,      "2024-05-17", "ACCT-" + n, "Bank",
                                                amount, "12.50",      "3.75",      amount};
            },
            100)) {
        return 1;
    }
    const QString data = folder + QStringLiteral("/Tally");
    if (!dbase::initDataFolder(data.toStdString()).status()) {
        std::fprintf(stderr, "cannot make the other tables in %s\n", qPrintable(data));
        return 1;
    }
    const std::string dataPath = data.toStdString();
    const QString backups = QString::fromStdString(dbase::backupsFolderOf(dataPath));
    const QString copies = folder + QStringLiteral("/cp");
    const std::string table = (data + QStringLiteral("/checking.dbf")).toStdString();

    std::vector<double> backup, syncs, cp, waited, restore;
    std::uint64_t bytes = 0;
    for (int run = 0; run < options.runs; ++run) {
        QDir(backups).removeRecursively();
        QDir(copies).removeRecursively();

        // Another user stores a change into the table while it is being copied.
        auto other = dbase::Table::open(table);
        if (!other) {
            std::fprintf(stderr, "%s\n", other.status().message().c_str());
            return 1;
        }
        (*other)->setLockTimeout(std::chrono::milliseconds(60000));
        auto original = (*other)->read(2);
        std::atomic<bool> copying{false};
        double waitMs = 0;
        std::thread writer([&] {
            while (!copying.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            QElapsedTimer w;
            w.start();
            const Status st =
                (*other)->update(2, *original, {std::string("2")}, dbase::TextFormat::iso());
            waitMs = ms(w);
            if (!st) {
                std::fprintf(stderr, "the other user's store failed: %s\n", st.message().c_str());
            }
        });
        TimingEnv env;
        dbase::BackupOptions backupOptions;
        backupOptions.env = &env;
        backupOptions.progress = [&](const dbase::BackupProgress& p) {
            if (p.file == table && p.done > 0) {
                copying = true;
            }
            return true;
        };
        QElapsedTimer t;
        t.start();
        auto made = dbase::makeBackup(dataPath, backups.toStdString(), backupOptions);
        backup.push_back(ms(t));
        copying = true;
        writer.join();
        if (!made) {
            std::fprintf(stderr, "%s\n", made.status().message().c_str());
            return 1;
        }
        syncs.push_back(env.syncMs);
        waited.push_back(waitMs);
        bytes = made->bytes;

        t.restart();
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), data, copies}) != 0) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
        cp.push_back(ms(t));

        t.restart();
        auto restored = dbase::restoreBackup(made->path, dataPath);
        restore.push_back(ms(t));
        if (!restored) {
            std::fprintf(stderr, "%s\n", restored.status().message().c_str());
            return 1;
        }
    }
    QDir(backups).removeRecursively();
    QDir(copies).removeRecursively();

    std::printf("records: %d (%.0f MB in the folder), runs: %d (medians)\n", options.records,
                static_cast<double>(bytes) / 1e6, options.runs);
    std::printf("backup of the data folder: %.0f ms (%.0f MB/s)\n", median(backup),
                static_cast<double>(bytes) / 1e3 / median(backup));
    std::printf("  of which syncing the copy to the disk: %.0f ms\n", median(syncs));
    std::printf("cp -a of the same folder (no sync): %.0f ms\n", median(cp));
    std::printf("another user's store into the table while it is copied waits: %.0f ms\n",
                median(waited));
    std::printf("restore of that backup (the folder backed up first, then exchanged): %.0f ms\n",
                median(restore));
    return 0;
}
