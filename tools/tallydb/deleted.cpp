// tallydb deleted: the deleted records as CSV, record number first.
#include "commands.h"
#include "exportwriter.h"

namespace tally::tallydb {

int runDeleted(const Args& args) {
    CsvStyle style;
    if (auto e = csvStyle(args, style, true); !e.empty())
        return usage(e, "");
    auto t = openTable(args.positional[0], dbase::OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    return writeCsv(**t, true, true, style);
}

}  // namespace tally::tallydb
