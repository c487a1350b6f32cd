/*
 * Adds up a ledger's fields in one pass over the table file, through a read-only table opened for
 * this call alone. scanBlocks hands over runs of raw records; each live one has its fields turned
 * into text and given to a LedgerTotals, which reads and sums them. The stop flag is looked at
 * after each block, so a stop waits for the block in hand.
 */
#include "data/ledgerscan.h"

#include <memory>
#include <string>
#include <vector>

namespace tally::data {

Result<LedgerTotals> scanLedgerTotals(const QString& path, const QStringList& fields,
                                      const dbase::TextFormat& format,
                                      const numbers::NumberSyntax& syntax, std::uint32_t lastRecord,
                                      const std::atomic<bool>* stop) {
    auto opened = dbase::Table::open(path.toStdString(), dbase::OpenMode::ReadOnly);
    if (!opened) {
        return opened.status();
    }
    const dbase::Table& table = **opened;
    std::vector<int> indexes;
    for (const QString& f : fields) {
        // A missing field keeps its negative index, so that the texts stay in step with the
        // fields.
        indexes.push_back(table.fieldIndex(f.toStdString()));
    }
    LedgerTotals totals(fields, syntax);
    const std::uint32_t last = std::min(lastRecord, table.recordCount());
    if (last == 0) {
        return totals;
    }
    const std::size_t length = table.recordLength();
    std::string text;
    QStringList texts;
    bool stopped = false;
    Status scanned = table.scanBlocks(
        1, last, false, [&](std::uint32_t recno, std::uint32_t count, std::string_view records) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::string_view record = records.substr(k * length, length);
                // A dBASE record begins with its deletion mark, '*' when deleted.
                if (record.empty() || record[0] == '*') {
                    continue;
                }
                texts.clear();
                for (const int index : indexes) {
                    text.clear();
                    if (index >= 0) {
                        if (Status st = table.appendText(text, record, index, format); !st) {
                            // Drops what a failed conversion may have left, so the field counts as
                            // blank.
                            text.clear();
                        }
                    }
                    texts << QString::fromStdString(text);
                }
                totals.add(static_cast<int>(recno + k), texts);
            }
            if (stop != nullptr && stop->load()) {
                // Ending a scan early need not make its status an error, so the stop is remembered
                // apart.
                stopped = true;
                return false;
            }
            return true;
        });
    if (!scanned) {
        return scanned;
    }
    if (stopped) {
        return Status::noRecord(path.toStdString() + ": the totals were stopped");
    }
    return totals;
}

}  // namespace tally::data
