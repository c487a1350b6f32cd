// Records of a table as CSV lines, for export and deleted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv.h"
#include "csvstyle.h"
#include "data/dbase/table.h"

namespace tally::tallydb {

// Formats records as CSV lines: `deletedOnly` chooses which, `recnoColumn` puts the number
// first. Text is converted to the output encoding per record, so that a character it lacks is
// named by record and field. NUL bytes (which another program may leave in text) are left out
// and counted. One formatter per thread.
class CsvFormatter {
public:
    CsvFormatter(const dbase::Table& table, bool deletedOnly, bool recnoColumn,
                 const CsvStyle& style);

    // Records first..last onto out. Stops at the first fault.
    Status format(std::uint32_t first, std::uint32_t last, std::string& out);
    // The header row of field names, in the output encoding.
    std::string header() const;

    std::size_t nulBytes() const { return nulBytes_; }
    // The first few records (with the field) that held NUL bytes.
    const std::vector<std::string>& nulRecords() const { return nulRecords_; }
    // Memos that could not be read (written empty), and the first few with the reason.
    std::size_t damagedMemos() const { return damagedMemos_; }
    const std::vector<std::string>& damagedMemoRecords() const { return damagedMemoRecords_; }

private:
    // One record onto `out`; false (with `error` set) on a fault.
    bool formatRecord(std::uint32_t recno, std::string_view rec, std::string& out, Status& error);
    // Field k, which takes up line[starts_[k], end): NULs left out, quoted when it needs to be.
    void finishField(std::uint32_t recno, std::size_t k, std::size_t end, std::string& line);
    Status unconvertible(std::uint32_t recno, std::string_view rec);

    static constexpr unsigned kQuote = 1, kNul = 2;
    std::array<unsigned char, 256> special_{};
    const dbase::Table& table_;
    bool deletedOnly_;
    bool recnoColumn_;
    CsvStyle style_;
    dbase::TextFormat fmt_;
    tools::TextOutput output_;
    bool converting_ = false;
    std::vector<std::size_t> starts_;  // where each field of the line being made begins
    std::size_t separators_ = 0;       // in a line
    std::string line_;
    std::size_t nulBytes_ = 0;
    std::vector<std::string> nulRecords_;
    std::vector<std::pair<std::size_t, Status>> damaged_;  // of the record under way
    std::size_t damagedMemos_ = 0;
    std::vector<std::string> damagedMemoRecords_;
};

}  // namespace tally::tallydb
