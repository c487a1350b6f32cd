#include "formatter.h"

#include <algorithm>

namespace tally::tallydb {

CsvFormatter::CsvFormatter(const dbase::Table& table, bool deletedOnly, bool recnoColumn,
                           const CsvStyle& style)
    : table_(table), deletedOnly_(deletedOnly), recnoColumn_(recnoColumn), style_(style) {
    fmt_ = dbase::TextFormat::iso();
    fmt_.decimalPoint = style.decimal;
    converting_ =
        !style.encoding.empty() && output_.open(style.encoding).empty() && !output_.isUtf8();
    special_[0] = kNul;
    for (char c : {'"', '\r', '\n', style.separator})
        special_[static_cast<unsigned char>(c)] = kQuote;
}

Status CsvFormatter::format(std::uint32_t first, std::uint32_t last, std::string& out) {
    Status error;
    auto st = table_.scan(first, last, [&](std::uint32_t recno, std::string_view rec) {
        if ((rec[0] == '*') != deletedOnly_)
            return true;
        return formatRecord(recno, rec, out, error);
    });
    if (!st)
        return st;
    return error;
}

bool CsvFormatter::formatRecord(std::uint32_t recno, std::string_view rec, std::string& out,
                                Status& error) {
    std::string& line = converting_ ? line_ : out;
    if (converting_)
        line.clear();
    if (recnoColumn_) {
        line += std::to_string(recno);
        line.push_back(style_.separator);
    }
    const std::size_t fields = table_.fields().size();
    for (std::size_t k = 0; k < fields; ++k) {
        if (k)
            line.push_back(style_.separator);
        const std::size_t from = line.size();
        if (auto s = table_.appendText(line, rec, static_cast<int>(k), fmt_); !s) {
            error = s;
            return false;
        }
        finishField(recno, k, from, line);
    }
    line += "\r\n";
    if (converting_ && !output_.convert(line, out)) {
        error = unconvertible(recno, rec);
        return false;
    }
    return true;
}

void CsvFormatter::finishField(std::uint32_t recno, std::size_t k, std::size_t from,
                               std::string& line) {
    // One look at each byte: the field needs quotes, or holds NULs.
    unsigned seen = 0;
    for (std::size_t i = from; i < line.size(); ++i)
        seen |= special_[static_cast<unsigned char>(line[i])];
    if (seen & kNul) {
        const auto end =
            std::remove(line.begin() + static_cast<std::ptrdiff_t>(from), line.end(), '\0');
        nulBytes_ += static_cast<std::size_t>(line.end() - end);
        line.erase(end, line.end());
        if (nulRecords_.size() < 5)
            nulRecords_.push_back(std::to_string(recno) + " (" + table_.fields()[k].name + ")");
    }
    if (seen & kQuote)
        tools::quoteCsvTail(line, from, style_.separator);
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

Status CsvFormatter::unconvertible(std::uint32_t recno, std::string_view rec) {
    const auto& fields = table_.fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        auto text = table_.text(rec, static_cast<int>(k), fmt_);
        std::string ignored;
        if (text && !output_.convert(*text, ignored))
            return Status::invalidArgument("record " + std::to_string(recno) + ": " +
                                           fields[k].name + " '" + *text +
                                           "' holds a character that " + style_.encoding +
                                           " cannot write; export in "
                                           "UTF-8 (the default) instead");
    }
    return Status::invalidArgument("record " + std::to_string(recno) + " cannot be written in " +
                                   style_.encoding);
}

}  // namespace tally::tallydb
