// A ledger table's totals read off the table file in large blocks, on a handle of its own,
// so that it can run off the GUI thread while the form goes on with its record set: every live
// record up to a record number, each added to a LedgerTotals (data/ledgertotals.h) under its
// record number in the file.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "core/numbertext.h"
#include "core/status.h"
#include "data/dbase/table.h"
#include "data/ledgertotals.h"

namespace tally::data {

// The totals of `fields` over the live records 1..`lastRecord` of the table file at `path`
// (fewer when the file holds fewer), texts as `format` shows them and read under `syntax`. A
// field the table lacks counts as blank. Stops early with an error when `stop` turns true.
Result<LedgerTotals> scanLedgerTotals(const QString& path, const QStringList& fields,
                                      const dbase::TextFormat& format,
                                      const numbers::NumberSyntax& syntax, std::uint32_t lastRecord,
                                      const std::atomic<bool>* stop = nullptr);

}  // namespace tally::data
