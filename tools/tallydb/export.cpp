// tallydb export: the live records as CSV.
#include "commands.h"
#include "exportwriter.h"

namespace tally::tallydb {

int runExport(const Args& args) {
    CsvStyle style;
    if (auto e = csvStyle(args, style, true); !e.empty())
        return usage(e, "");
    auto t = openTable(args.positional[0], dbase::OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    return writeCsv(**t, false, false, style);
}

}  // namespace tally::tallydb
