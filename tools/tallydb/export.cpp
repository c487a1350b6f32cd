// tallydb export: the live records as CSV.
#include "commands.h"
#include "exportwriter.h"

namespace tally::tallydb {

int runExport(const Args& args) {
    return exportTable(args, /*deletedOnly=*/false, /*recnoColumn=*/false);
}

}  // namespace tally::tallydb
