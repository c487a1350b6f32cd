// The large checking tables the benchmarks run on: made once into a cache folder and reused.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "data/dbase/table.h"

namespace tally::bench {

// The options the table benchmarks take: --records N, --runs R, --cache DIR (where their
// tables are made once and kept; default a folder of `cacheName` in the system's temporary
// folder).
struct Options {
    int records = 1000000;
    int runs = 1;
    QString cache;
};
// Reads them from the application's arguments; `minRecords` is the fewest records the
// benchmark can work on.
Options readOptions(int defaultRuns, const QString& cacheName, int minRecords = 0);

// Where a benchmark keeps its table in the cache: a folder named by what makes the table
// what it is, the benchmark's rows (`kind`), the records and the deleted ones, so that no
// benchmark takes another's table for its own ("ledger-1000000-del1in100").
QString tableFolder(const Options& options, const QString& kind, int records, int deleteEvery);

// How many records ensureCheckingTable() deletes of `records`, one in `deleteEvery`.
int deletedRecords(int records, int deleteEvery);

// Makes folder/Tally/checking.dbf with `fields` and `records` records unless a table of that
// many records and deleted ones, with those fields, is there already. `row(r)` gives record
// r's values (0-based), in the fields' order; from record 50 on, one record in `deleteEvery`
// (0: none) is deleted, the last never. False, with a message on standard error, when the
// table cannot be made.
bool ensureCheckingTable(const QString& folder, int records,
                         const std::vector<dbase::FieldSpec>& fields,
                         const std::function<std::vector<std::string>(int r)>& row,
                         int deleteEvery = 0);

}  // namespace tally::bench
