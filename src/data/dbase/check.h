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
    // Where the records end: the counted records the file holds, as every command reads
    // them (Table::recordCount()); a closing run of slots that begins with the end marker
    // 0x1A is padding, not records.
    std::uint32_t dataRecords = 0;
    // Whole records with a deletion flag right after the counted ones (a program that counts
    // late, or an append of this program stopped in the instant between showing its records
    // and counting them). Before that instant its appends keep the end marker in front of
    // theirs, so what a killed one wrote is bytes after the end marker.
    std::uint32_t uncounted = 0;
    // Faults that repairTable() mends: the count, the bytes after the records, the marker,
    // counted records whose deletion flag is the end marker, the memo file.
    bool countFault = false;
    bool tailFault = false;
    bool endMarkerFault = false;
    bool flagFault = false;
    bool memoFault = false;
    bool sound() const { return faults.empty(); }
    bool repairable() const {
        return countFault || tailFault || endMarkerFault || flagFault || memoFault;
    }
};

// Looks at the header, the count against the file size, the end marker and every record
// (deletion flag, numbers, dates, logicals, text the code page does not define, memo
// references and their end markers), and at the memo file (its header, whether it ends inside
// a memo, references past its end: faults under which a new memo would land where a record's
// memo is). Large tables are checked by several threads at once. Fails only when the file
// cannot be read at all; a broken header is a fault in the report.
Result<CheckReport> checkTable(const std::string& path, Env& env = Env::posix());

struct RepairOptions {
    // Count the uncounted whole records (see CheckReport::uncounted) instead of cutting them
    // off: for a file written by a program that updates the count late.
    bool keepUncounted = false;
    // How long another user's append lock is waited for.
    std::chrono::milliseconds lockTimeout{5000};
};

struct RepairResult {
    std::uint32_t count = 0;  // the records the header counts now
    std::uint32_t kept = 0;   // uncounted records now counted
    std::uint32_t cut = 0;    // uncounted records cut off
    // What else was mended, one sentence each (a deletion flag, the memo file).
    std::vector<std::string> mended;
    // The copy of the memo file, when it was mended; "" else.
    std::string memoBackup;
};

// Copies the file to `backupPath` (synced), and the memo file beside it to the memo file's
// name with the same suffix when it is mended too; then, under the append lock, makes the
// header count the records there are (dataRecords, plus the uncounted ones when asked), cuts
// off everything after them and writes the end marker, makes a counted record's deletion flag
// that is the end marker a space (the record is whole and counted: kept, and shown to
// readers that stop at the end marker too), and mends the memo file
// so that new memos go after every memo a record points to: a header cut short is filled
// out, a memo open at the file's end is ended there, a memo that a record points to past the
// end is written as an empty one, and the header's next free block set past them all.
// Touches nothing else. A write that fails is undone from the copies; if even that fails,
// the message says where the copy is. Tables of formats this program does not write are not
// repaired.
Result<RepairResult> repairTable(const std::string& path, const std::string& backupPath,
                                 const RepairOptions& options = {}, Env& env = Env::posix());

}  // namespace tally::dbase
