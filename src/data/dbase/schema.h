// The structure the fourteen tables of the data folder get when they are created: every field
// a character field as wide as its entry limit, the money fields of the checking and loan
// ledgers numbers with two decimals, and the few fields without an entry limit given a width
// that holds what they are for. initDataFolder() creates them, for `tallydb init` and for the
// program's first run alike.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::dbase {

struct TableSchema {
    std::string table;  // the file is table + ".dbf"
    std::vector<FieldSpec> fields;
};

// All fourteen: the ten record editors' tables, then the four ledgers'.
const std::vector<TableSchema>& dataFolderSchema();
const TableSchema* schemaFor(const std::string& table);

// What initDataFolder() did with one of the fourteen tables.
struct TableInit {
    enum class Outcome { Existed, Created, Failed };
    std::string table;  // as in dataFolderSchema()
    std::string path;   // the file found (any letter case), created, or not created
    Outcome outcome = Outcome::Created;
    Status failure;  // why it was not created (Failed only)
};

// What initDataFolder() did: the folder, then each table in the order of dataFolderSchema().
struct DataFolderInit {
    Status folder;  // why the folder could not be made; then no table was tried
    std::vector<TableInit> tables;

    // OK when the folder holds all fourteen tables now; else the first failure's code with
    // every failure's message, one a line.
    Status status() const;
    std::vector<std::string> created() const;  // the files made, in order
};

// Creates `folder` with its parents (mode 0777 less the umask, tables 0666 less it, as any new
// file) and every one of the fourteen tables missing from it. A table that is there in any letter
// case is never opened, changed or replaced, so running it again is safe; each table is created
// whole or not at all. A table that cannot be created does not stop the others. The folders
// made are synced into their parents, so that they outlast a power cut too.
DataFolderInit initDataFolder(const std::string& folder, Env& env = Env::posix());

}  // namespace tally::dbase
