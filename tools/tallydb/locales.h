// How a spreadsheet in a locale writes numbers and separates fields, for the CSV options.
#pragma once

#include <string>

namespace tally::tallydb {

// The decimal point and field separator a spreadsheet in `locale` ("de_DE", "de_DE.UTF-8",
// "en-US", "fr") writes and reads: ',' and ';' where numbers take a decimal comma, '.' and
// ',' elsewhere. "" on success, else why `locale` is refused: it is no locale name, or names
// a language or country this program does not know.
std::string spreadsheetConventions(const std::string& locale, char& decimal, char& separator);

}  // namespace tally::tallydb
