// The header of a .dbf file, parsed and checked field by field (layout in
// docs/dbase-format.md). Used by Table::open, the checker and the fuzz target; needs only the
// header bytes and the size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::dbase {

// The family of formats a version byte names; each lays out its header and records in its
// own way (docs/dbase-format.md).
enum class TableKind {
    DBase3,        // 0x03, 0x83; FoxBASE 0xFB and FoxPro 0xF5 without memo fields
    DBase4,        // 0x8B: dBASE III's layout, dBASE IV's memo file
    DBase4Sql,     // 0x43, 0x63, 0xCB: read only
    FoxPro,        // 0xF5, 0xFB with memo fields in an .fpt file: read only
    VisualFoxPro,  // 0x30, 0x31, 0x32: read only
    DBase7,        // 0x04, 0x8C: 48-byte field descriptors, read only
};

// The memo file beside the table and how its blocks are laid out.
enum class MemoKind {
    None,
    DBase3,  // .dbt, 512-byte blocks, a memo ends at 0x1A
    DBase4,  // .dbt, blocks of the size in its header, a memo starts FF FF 08 00 and its length
    FoxPro,  // .fpt, big-endian header and block heads (type, length)
};

struct Header {
    TableKind kind = TableKind::DBase3;
    MemoKind memoKind = MemoKind::None;
    // Why this program reads the table but writes nothing into it ("a Visual FoxPro table
    // (version 0x30)"), or "" when it writes it.
    std::string readOnlyKind;
    // Visual FoxPro's hidden _NullFlags field: where it lies in the record (0: none).
    std::uint32_t nullFlagsOffset = 0;
    std::uint16_t nullFlagsWidth = 0;
    std::uint8_t version = 0;
    std::uint8_t year = 0, month = 0, day = 0;  // as stored: year - 1900
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t driver = 0;
    // Field names are decoded by Table::open, which knows the code page: parseHeader leaves
    // them empty and gives the stored bytes here (up to the first NUL, trailing spaces cut).
    std::vector<Field> fields;
    std::vector<std::string> rawNames;
    // What was read leniently, one sentence each: about the field of that index (named by
    // the caller, who has decoded the name), or about the table (index -1).
    std::vector<std::pair<int, std::string>> leniencies;
    // A field that keeps its value in the memo file (M, G, P, W, dBASE 7's B).
    bool hasMemo() const;
};

// How much of a file parseHeader() may need: the largest header there can be.
constexpr std::size_t kMaxHeaderBytes = 65536;

// `bytes` are the first bytes of the file (up to kMaxHeaderBytes), `fileSize` its size.
// Messages start with `name` (the file's path).
Result<Header> parseHeader(std::string_view bytes, std::uint64_t fileSize, const std::string& name);

// The header bytes for `fields` (validated as create() does), with count 0 and today's date.
Result<std::string> buildHeader(const std::vector<FieldSpec>& fields, std::uint8_t driver);

// Today's date as the three header bytes.
void todayBytes(std::uint8_t out[3]);

// True when `name` is a field name this program writes (1..10 of A-Z a-z 0-9 _ #).
bool isValidFieldName(std::string_view name);

// Shown names for the stored ones, decoded with `decode`: unique, a name that appears again
// gets "_2", "_3", ... (the file keeps its bytes). Adds a sentence to `leniencies` for each
// name beyond A-Z a-z 0-9 _ # or longer than `longest` (dBASE 7 names take 31 characters),
// and for each one made unique.
std::vector<std::string> shownFieldNames(const std::vector<std::string>& raw,
                                         const std::function<std::string(std::string_view)>& decode,
                                         std::vector<std::string>& leniencies,
                                         std::size_t longest = 10);

}  // namespace tally::dbase
