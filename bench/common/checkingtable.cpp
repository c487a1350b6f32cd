/*
 * Reads the benchmarks' options and keeps generated tables for reuse. ensureCheckingTable() first
 * asks isTheTable() whether the file already there will do; only on a mismatch does it remove the
 * file, create it anew, append the rows in chunks and then mark the deletions. deletedRecords()
 * repeats the deletion loop's arithmetic, so a reused table's deleted count can be checked with
 * nothing stored beside it.
 */
#include "common/checkingtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace tally::bench {

Options readOptions(int defaultRuns, const QString& cacheName, int minRecords) {
    Options o;
    o.runs = defaultRuns;
    o.cache = QDir::tempPath() + QLatin1Char('/') + cacheName;
    const QStringList args = QCoreApplication::arguments();
    // Arguments are taken as name and value pairs: an unknown name is skipped with its value, and
    // a last name without one is ignored. toInt() gives 0 for text that is no number, so "--runs
    // abc" ends as 1 and "--records abc" as minRecords.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records")) {
            o.records = std::max(minRecords, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--runs")) {
            o.runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--cache")) {
            o.cache = args[i + 1];
        }
    }
    return o;
}

QString tableFolder(const Options& options, const QString& kind, int records, int deleteEvery) {
    return options.cache + QLatin1Char('/') + kind + QLatin1Char('-') + QString::number(records) +
           (deleteEvery > 0 ? QStringLiteral("-del1in") + QString::number(deleteEvery)
                            : QStringLiteral("-del0"));
}

int deletedRecords(int records, int deleteEvery) {
    int n = 0;
    // Must step exactly as the deletion loop in ensureCheckingTable(), or isTheTable() can refuse
    // a good table and have it generated again. With 1000 records and one in 100, r runs 50, 150
    // up to 950, which gives 10; with 51 records, 50 < 50 fails at once and the count is 0.
    for (int r = 50; deleteEvery > 0 && r < records - 1; r += deleteEvery) {
        ++n;
    }
    return n;
}

namespace {

// The table at `path` is one ensureCheckingTable() would make.
bool isTheTable(const std::string& path, int records, const std::vector<dbase::FieldSpec>& fields,
                int deleteEvery) {
    auto existing = dbase::Table::open(path, dbase::OpenMode::ReadOnly);
    if (!existing || existing.value()->recordCount() != static_cast<std::uint32_t>(records) ||
        existing.value()->fields().size() != fields.size()) {
        return false;
    }
    // Only the names are compared, so a change to types, widths or row values alone still reuses
    // the old table.
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (existing.value()->fields()[k].name != fields[k].name) {
            return false;
        }
    }
    auto deleted = existing.value()->countDeleted();
    return deleted && *deleted == static_cast<std::uint32_t>(deletedRecords(records, deleteEvery));
}

}  // namespace

bool ensureCheckingTable(const QString& folder, int records,
                         const std::vector<dbase::FieldSpec>& fields,
                         const std::function<std::vector<std::string>(int r)>& row,
                         int deleteEvery) {
    const QString data = QDir(folder).filePath(QStringLiteral("Tally"));
    const std::string path = QDir(data).filePath(QStringLiteral("checking.dbf")).toStdString();
    if (isTheTable(path, records, fields, deleteEvery)) {
        return true;
    }
    QFile::remove(QString::fromStdString(path));
    QDir().mkpath(data);
    const auto fail = [&](const Status& s) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), s.message().c_str());
        return false;
    };
    if (Status s = dbase::Table::create(path, fields); !s) {
        return fail(s);
    }
    auto table = dbase::Table::open(path);
    if (!table) {
        return fail(table.status());
    }
    std::fprintf(stderr, "generating %d records in %s\n", records, path.c_str());
    const int chunk = 50000;
    for (int first = 0; first < records; first += chunk) {
        std::vector<std::vector<std::string>> rows;
        for (int r = first; r < std::min(records, first + chunk); ++r) {
            rows.push_back(row(r));
        }
        if (auto appended = table.value()->appendMany(rows, dbase::TextFormat::iso()); !appended) {
            return fail(appended.status());
        }
    }
    // Marking comes after all the rows, so a run stopped partway leaves too few records or too few
    // deletions, which the next run's check rejects.
    for (int r = 50; deleteEvery > 0 && r < records - 1; r += deleteEvery) {
        if (Status s = table.value()->setDeleted(static_cast<std::uint32_t>(r), true); !s) {
            return fail(s);
        }
    }
    return true;
}

}  // namespace tally::bench
