// CSV as RFC 4180 has it: fields separated by commas, rows by CRLF (LF accepted on input),
// a field quoted with '"' when it holds a comma, quote, CR or LF, quotes inside doubled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tally::tools {

// Appends one field, quoted when it needs to be.
void appendCsvField(std::string& out, std::string_view field);
// Quotes the field that takes up out[from, end) in place, when it needs to be.
void quoteCsvTail(std::string& out, std::size_t from);

// Reads rows from text that is all in memory. A UTF-8 byte-order mark at the start is skipped.
class CsvReader {
public:
    explicit CsvReader(std::string_view text);
    // The next row; false at the end, or on a quote left open (then error() says so).
    bool next(std::vector<std::string>& row);
    std::size_t line() const { return rowLine_; }  // 1-based line where the last row began
    std::size_t offset() const { return pos_; }    // bytes of the text read so far
    const std::string& error() const { return error_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t rowLine_ = 0;
    std::string error_;
};

}  // namespace tally::tools
