/*
 * Turns table records into CSV lines: the table supplies the text of the fields, and quoting, NUL
 * removal and encoding are added here. format() scans a range and hands each wanted record to
 * formatRecord(), which builds the whole line first and touches single fields only when the line
 * is not plain. The line is built straight in the caller's buffer, or in line_ when it has to be
 * converted. Scratch buffers and counters are members changed without a lock, so threads cannot
 * share a formatter.
 */
#include "formatter.h"

#include <algorithm>

#include "data/dbase/convert.h"

namespace tally::tallydb {

CsvFormatter::CsvFormatter(const dbase::Table& table, bool deletedOnly, bool recnoColumn,
                           const CsvStyle& style)
    : table_(table), deletedOnly_(deletedOnly), recnoColumn_(recnoColumn), style_(style) {
    fmt_ = dbase::TextFormat::iso();
    fmt_.decimalPoint = style.decimal;
    // Stays false for UTF-8, whose lines need no second buffer. An encoding that cannot be opened
    // also leaves it false, so the caller has to check that beforehand, as writeCsv() does.
    converting_ =
        !style.encoding.empty() && output_.open(style.encoding).empty() && !output_.isUtf8();
    starts_.resize(table.fields().size());
    // Three fields make 2 separators, or 3 with the record number in front.
    separators_ = starts_.size() - 1 + (recnoColumn ? 1 : 0);
    special_[0] = kNul;
    for (char c : {'"', '\r', '\n', style.separator})
        special_[static_cast<unsigned char>(c)] = kQuote;
}

Status CsvFormatter::format(std::uint32_t first, std::uint32_t last, std::string& out) {
    Status error;
    auto st = table_.scan(first, last, [&](std::uint32_t recno, std::string_view rec) {
        // The first byte of a dBASE record is '*' when it is deleted. Returning true passes over
        // the record and lets the scan go on.
        if ((rec[0] == '*') != deletedOnly_)
            return true;
        return formatRecord(recno, rec, out, error);
    });
    // The scan's own fault goes first; one from formatRecord(), which stops the scan by returning
    // false, is in `error`.
    if (!st)
        return st;
    return error;
}

bool CsvFormatter::formatRecord(std::uint32_t recno, std::string_view rec, std::string& out,
                                Status& error) {
    std::string& line = converting_ ? line_ : out;
    if (converting_)
        line.clear();
    // When nothing is converted `out` already holds earlier lines, so the checks below look only
    // from here on.
    const std::size_t start = line.size();
    if (recnoColumn_) {
        line += std::to_string(recno);
        line.push_back(style_.separator);
    }
    const std::size_t fields = starts_.size();
    damaged_.clear();
    if (auto s =
            table_.appendRecordText(line, rec, style_.separator, fmt_, starts_.data(), &damaged_);
        !s) {
        error = s;
        return false;
    }
    // A damaged memo (a reference past the end, say) costs only its own value.
    for (const auto& [k, why] : damaged_) {
        ++damagedMemos_;
        if (damagedMemoRecords_.size() < 5)
            damagedMemoRecords_.push_back("record " + std::to_string(recno) + ", " +
                                          table_.fields()[k].name + ": " + why.message());
    }
    // One look at the whole line: most have nothing to quote. In one that has, each field is
    // looked at, from the last, so that quoting one leaves the places of those before it.
    if (!tools::plainCsvLine(std::string_view(line).substr(start), style_.separator, separators_))
        for (std::size_t k = fields; k-- > 0;)
            finishField(recno, k, k + 1 < fields ? starts_[k + 1] - 1 : line.size(), line);
    // One empty value: "" rather than a blank line, which readers skip.
    if (line.size() == start)
        line += "\"\"";
    line += "\r\n";
    // Converted a line at a time, so that a failure is tied to its record; only then is the field
    // searched for.
    if (converting_ && !output_.convert(line, out)) {
        error = unconvertible(recno, rec);
        return false;
    }
    return true;
}

// Changes only bytes from starts_[k] on. In a,b"c quoting the second field leaves its start at 2,
// so the first still ends at 2 - 1 = 1.
void CsvFormatter::finishField(std::uint32_t recno, std::size_t k, std::size_t end,
                               std::string& line) {
    const std::size_t from = starts_[k];
    unsigned seen = 0;
    for (std::size_t i = from; i < end; ++i)
        seen |= special_[static_cast<unsigned char>(line[i])];
    // NULs go before quoting, and `end` moves back by as many; otherwise the part quoted below
    // would reach past the field.
    if (seen & kNul) {
        const auto first = line.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = line.begin() + static_cast<std::ptrdiff_t>(end);
        const auto kept = std::remove(first, last, '\0');
        const auto removed = static_cast<std::size_t>(last - kept);
        line.erase(kept, last);
        end -= removed;
        nulBytes_ += removed;
        if (nulRecords_.size() < 5)
            nulRecords_.push_back(std::to_string(recno) + " (" + table_.fields()[k].name + ")");
    }
    if (seen & kQuote) {
        std::string quoted;
        tools::appendCsvField(quoted, std::string_view(line).substr(from, end - from),
                              style_.separator);
        line.replace(from, end - from, quoted);
    }
}

std::string CsvFormatter::header() const {
    std::string out;
    if (recnoColumn_) {
        out += "RECNO";
        out.push_back(style_.separator);
    }
    const auto& fields = table_.fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k)
            out.push_back(style_.separator);
        tools::appendCsvField(out, fields[k].name, style_.separator);
    }
    out += "\r\n";
    if (converting_) {
        std::string converted;
        tools::TextOutput o;
        (void)o.open(style_.encoding);
        if (o.convert(out, converted))
            return converted;
    }
    return out;
}

// A failed conversion does not say where in the line it failed, so each field is made and
// converted again by itself until one fails.
Status CsvFormatter::unconvertible(std::uint32_t recno, std::string_view rec) {
    const auto& fields = table_.fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        auto text = table_.text(rec, static_cast<int>(k), fmt_);
        std::string ignored;
        if (text && !output_.convert(*text, ignored))
            return Status::invalidArgument("record " + std::to_string(recno) + ": " +
                                           fields[k].name + " " + dbase::convert::quoted(*text) +
                                           " holds a character that " + style_.encoding +
                                           " cannot write; export in "
                                           "UTF-8 (the default) instead");
    }
    // Reached when no field fails alone, or the one at fault gives no text.
    return Status::invalidArgument("record " + std::to_string(recno) + " cannot be written in " +
                                   style_.encoding);
}

}  // namespace tally::tallydb
