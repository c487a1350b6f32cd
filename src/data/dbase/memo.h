// The memo store's writing half: memo texts appended to a table's .dbt file. Reading a memo
// is Table::Impl::readMemo() (memo.cpp too). Not for use outside the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "data/dbase/table_impl.h"

namespace tally::dbase {

// Memo texts written after the memo file's end under the append lock, which the caller
// holds: the new blocks lie past everything the file held, so cutting the file back to its
// old size undoes them; the next-free block in the header moves last, in commit().
struct MemoAppend {
    Table::Impl* t = nullptr;
    bool begun = false;
    std::uint64_t oldSize = 0;
    char oldHead[4]{};
    std::uint64_t next = 0;      // the block the next memo starts at
    std::uint64_t bufBlock = 0;  // where buf goes
    std::string buf;
    bool wroteBlocks = false;
    bool wroteHead = false;

    explicit MemoAppend(Table::Impl* table) : t(table) {}

    // Reads the memo header and the file's size, once; add() calls it.
    Status begin();
    // The stored text (in the table's code page, without end marker); its first block.
    Result<std::uint32_t> add(std::string_view text);
    // Writes the blocks gathered so far.
    Status flush();
    // The blocks on disk, then the header that hands them out.
    Status commit();
    // The memo file as it was. Fails when that could not be done.
    Status undo();
};

}  // namespace tally::dbase
