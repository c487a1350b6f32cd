// The CSV of export and deleted, formatted by several threads and written in order.
#pragma once

#include "csvstyle.h"
#include "data/dbase/table.h"

namespace tally::tallydb {

// Writes the records as CSV on standard output (`deletedOnly` chooses which, `recnoColumn`
// puts the record number first); the exit status of the command.
int writeCsv(const dbase::Table& table, bool deletedOnly, bool recnoColumn, const CsvStyle& style);

// export and deleted: the CSV options and the table named on the command line, opened for
// reading and written so; the exit status of the command.
int exportTable(const Args& args, bool deletedOnly, bool recnoColumn);

}  // namespace tally::tallydb
