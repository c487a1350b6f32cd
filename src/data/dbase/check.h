// Checking a table file for faults, and mending the ones that are safe to mend.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/dbase/env.h"

namespace tally::dbase {

struct CheckReport {
    std::vector<std::string> faults;  // empty: the file is sound
    // What is unusual but no fault: what was read leniently, a code page that is a guess.
    std::vector<std::string> notes;
    bool opened = false;  // the header is sound and the records could be looked at
    std::uint32_t headerCount = 0;
    std::uint32_t live = 0;
    std::uint32_t deleted = 0;
    // Where the records end: the counted records the file holds, up to the first one that
    // begins with the end marker 0x1A.
    std::uint32_t dataRecords = 0;
    // Whole records with a deletion flag right after the counted ones (an import or append
    // that never finished, or a program that counts late).
    std::uint32_t uncounted = 0;
    // Faults that repairTable() mends: the count, the bytes after the records, the marker.
    bool countFault = false;
    bool tailFault = false;
    bool endMarkerFault = false;
    bool sound() const { return faults.empty(); }
    bool repairable() const { return countFault || tailFault || endMarkerFault; }
};

// Looks at the header, the count against the file size, the end marker and every record
// (deletion flag, numbers, dates, logicals, text the code page does not define, memo
// references and their end markers). Fails only when the file cannot be read at all; a
// broken header is a fault in the report.
Result<CheckReport> checkTable(const std::string& path, Env& env = Env::posix());

struct RepairOptions {
    // Count the uncounted whole records (see CheckReport::uncounted) instead of cutting them
    // off: for a file written by a program that updates the count late. An import that was
    // killed leaves such records too, and those must go for the import to be all or nothing.
    bool keepUncounted = false;
    // How long another user's append lock is waited for.
    std::chrono::milliseconds lockTimeout{5000};
};

struct RepairResult {
    std::uint32_t count = 0;  // the records the header counts now
    std::uint32_t kept = 0;   // uncounted records now counted
    std::uint32_t cut = 0;    // uncounted records cut off
};

// Copies the file to `backupPath` (synced), then, under the append lock, makes the header
// count the records there are (dataRecords, plus the uncounted ones when asked), cuts off
// everything after them and writes the end marker. Touches nothing else. A write that fails
// is undone from the copy; if even that fails, the message says where the copy is.
Result<RepairResult> repairTable(const std::string& path, const std::string& backupPath,
                                 const RepairOptions& options = {}, Env& env = Env::posix());

}  // namespace tally::dbase
