// Checking a table file for faults, and mending the ones that are safe to mend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"

namespace tally::dbase {

struct CheckReport {
    std::vector<std::string> faults;  // empty: the file is sound
    bool opened = false;              // the header is sound and the records could be looked at
    std::uint32_t headerCount = 0;
    std::uint32_t wholeRecords = 0;  // whole records on disk after the header
    std::uint32_t live = 0;
    std::uint32_t deleted = 0;
    // Faults that repairTable() mends: a count that disagrees with the whole records on
    // disk, bytes of a torn record after them, a missing end marker.
    bool countFault = false;
    bool tailFault = false;
    bool endMarkerFault = false;
    bool sound() const { return faults.empty(); }
    bool repairable() const { return countFault || tailFault || endMarkerFault; }
};

// Looks at the header, the count against the file size, the end marker and every record
// (deletion flag, numbers, dates, logicals, memo references). Fails only when the file
// cannot be read at all; a broken header is a fault in the report.
Result<CheckReport> checkTable(const std::string& path);

// Copies the file to `backupPath` (synced), then, under the append lock, sets the count to the
// whole records on disk, cuts off bytes of a torn record and writes the end marker.
// Touches nothing else.
Status repairTable(const std::string& path, const std::string& backupPath);

}  // namespace tally::dbase
