// The structure `tallydb init` gives the fourteen tables of the data folder when it creates
// them: every field a character field as wide as its entry limit, the money fields of the
// checking and loan ledgers numbers with two decimals, and the few fields without an entry
// limit given a width that holds what they are for.
#pragma once

#include <string>
#include <vector>

#include "data/dbase/table.h"

namespace tally::dbase {

struct TableSchema {
    std::string table;  // the file is table + ".dbf"
    std::vector<FieldSpec> fields;
};

// All fourteen: the ten record editors' tables, then the four ledgers'.
const std::vector<TableSchema>& dataFolderSchema();
const TableSchema* schemaFor(const std::string& table);

}  // namespace tally::dbase
