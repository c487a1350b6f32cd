// How export, deleted and import write and read CSV: the options they share.
#pragma once

#include <string>

#include "common.h"

namespace tally::tallydb {

// Field separator, decimal point and encoding of the CSV.
struct CsvStyle {
    char separator = ',';
    char decimal = '.';
    std::string encoding;  // "" is UTF-8
    bool bom = false;
};

// The CSV options of a command line, for writing CSV or reading it; "" or the usage fault.
std::string csvStyle(const Args& args, CsvStyle& style, bool writing);

}  // namespace tally::tallydb
