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
// holds: the new blocks lie past everything the file held and every block a record points to,
// so cutting the file back to its old size undoes them; the next-free block in the header
// moves last, in commit().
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

    // Reads the memo header and the file's size, once; add() calls it. Refuses (Corruption,
    // naming the fault and the repair) a memo file under which a new memo would land where a
    // record's memo is: one cut short inside its header, one that ends inside a memo, one that
    // lacks a block a counted record points to. Then no record points past the file's end,
    // and new memos start there (one block further where the header's next free block says so,
    // as dBASE leaves it after a last block it did not pad).
    Status begin();
    // The stored text (in the table's code page, without end marker); its first block.
    Result<std::uint32_t> add(std::string_view text);
    // Writes the blocks gathered so far.
    Status flush();
    // The blocks on disk, then the header that hands them out.
    Status commit();
    // The memo file as it was. Fails when that could not be done.
    Status undo();

private:
    Status refuse(const std::string& fault) const;
    // The last memo in the file ends with its end marker.
    Status checkFileEnd() const;
    // No counted record points at block fileBlocks or past it.
    Status checkReferences(std::uint64_t fileBlocks) const;
};

}  // namespace tally::dbase
