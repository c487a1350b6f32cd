// The record numbers of a table's live (not deleted) records, for tests that check what a
// table holds; the program itself reads deletion flags through scans and deletedRecords().
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::testsupport {

// The live records from `first` on, in order.
inline Result<std::vector<std::uint32_t>> liveRecords(const dbase::Table& t,
                                                      std::uint32_t first = 1) {
    std::vector<std::uint32_t> out;
    auto st = t.scan(first, [&out](std::uint32_t recno, std::string_view record) {
        if (record[0] != '*')
            out.push_back(recno);
        return true;
    });
    if (!st)
        return st;
    return out;
}

}  // namespace tally::testsupport
