// tallydb deleted: the deleted records as CSV, record number first.
#include "commands.h"
#include "exportwriter.h"

namespace tally::tallydb {

int runDeleted(const Args& args) {
    return exportTable(args, /*deletedOnly=*/true, /*recnoColumn=*/true);
}

}  // namespace tally::tallydb
