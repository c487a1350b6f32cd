// One field of CSV as RFC 4180 writes it, with the field separator a spreadsheet chooses: the
// field quoted with '"' when it holds the separator, a quote, CR or LF, quotes inside doubled.
// UTF-8 in, UTF-8 out. The one writer of CSV fields for tallydb's export and the program's
// reports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

// Appends one field, quoted when it needs to be.
void appendCsvField(std::string& out, std::string_view field, char separator = ',');
// Quotes the field that takes up out[from, end) in place, when it needs to be.
void quoteCsvTail(std::string& out, std::size_t from, char separator = ',');

}  // namespace tally
