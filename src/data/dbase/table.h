// Table: one dBASE III table file (.dbf, with its .dbt memo file), opened shared.
//
// The byte layout, what is read leniently, what is written and what is refused are in
// docs/dbase-format.md; the engine's choices in docs/dbase-engine.md.
//
// Record numbers are 1-based, as in dBASE. Values cross this interface as UTF-8 text in both
// directions, through one pair of conversions per field type: text() and encode().
//
// Sharing (other processes may have the same file open): open-file-description byte-range
// locks in the Clipper convention: the append lock on byte 1,000,000,000, a record's lock on
// byte 1,000,000,000 + its number. Readers never lock. A lock that another user holds is
// waited for up to the lock timeout (5 s; setLockTimeout()), then the operation fails with
// IOError.
//
// Shared file systems: on a file system whose client may answer a read from pages it cached
// before another computer wrote, even after taking a lock (FUSE, NFS, SMB/CIFS, found when the
// table is opened), opening forgets the file's cached pages, and every read that a write is
// decided on comes from the server: the header and the size under the append lock, the
// record compared under its lock, the deletion flag, the memo file's next free block. Writes
// are synced before their lock is let go, so the next user reads them from the server.
//
// Crash safety: appended records (and their memos) are written and synced before the header
// counts them, the first one's deletion flag left as the end marker until then, so that no
// reader (those that count nor those that stop at the end marker) sees them before; a change
// is one write of the whole record, then a sync. So a process killed at any moment leaves
// every record whose call returned intact, and no torn record among those the header counts.
// A write or sync that fails (a full disk, a file-size limit, a short write) is undone before
// the call returns its error: the old header and end marker, the memo file's old end, the old
// bytes of a changed record, the old flag of a (un)deleted one; the call can simply be retried.
//
// Files: every operation on the table's files goes through the Env the table was opened or
// created with (env.h), the system's unless a test gives another.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"
#include "data/dbase/env.h"

namespace tally::dbase {

// The types this program writes (C N F D L M), then those it reads in tables of other
// programs' formats that it does not write (Visual FoxPro, FoxPro 2 with .fpt, dBASE 7): see
// docs/dbase-format.md. Field::typeByte holds the letter as stored.
enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',  // text in the memo file
    // Read only:
    Integer = 'I',     // Visual FoxPro: 4 bytes, little-endian, signed
    Long = 'l',        // dBASE 7 'I' and '+': 4 bytes, big-endian, sign bit flipped
    Double = 'B',      // Visual FoxPro: 8 bytes, little-endian IEEE double
    Double7 = 'O',     // dBASE 7: 8 bytes, big-endian, ordered as dBASE 7 sorts them
    Currency = 'Y',    // Visual FoxPro: 8 bytes, little-endian, ten-thousandths
    DateTime = 'T',    // Visual FoxPro: Julian day and milliseconds, 4 bytes each
    Timestamp = '@',   // dBASE 7: milliseconds since 0001-01-01, stored as Double7
    Varchar = 'V',     // Visual FoxPro: text; its length in the last byte when shorter
    Varbinary = 'Q',   // Visual FoxPro: bytes, as Varchar
    General = 'G',     // bytes in the memo file (OLE objects)
    Picture = 'P',     // bytes in the memo file
    Blob = 'W',        // Visual FoxPro: bytes in the memo file
    BinaryMemo = 'b',  // dBASE 7 'B': bytes in the memo file
};

// A field as the table file describes it.
struct Field {
    std::string name;
    FieldType type = FieldType::Character;
    std::uint16_t width = 0;  // C fields as Clipper writes them are wider than 255
    std::uint8_t decimals = 0;
    std::uint32_t offset = 0;  // of the field's first byte within the record (flag at 0)
    char typeByte = 0;         // the type letter as stored ('I' for a Long, 'B' for BinaryMemo)
    // Visual FoxPro: the bit of the record's _NullFlags that says the value is null, and the
    // one that says a Varchar or Varbinary is shorter than its width; -1 for none.
    std::int16_t nullBit = -1;
    std::int16_t lengthBit = -1;
};

// A field to create. Widths of D, L and M are fixed (8, 1, 10); give 0 or that value.
struct FieldSpec {
    std::string name;
    FieldType type = FieldType::Character;
    std::uint8_t width = 0;
    std::uint8_t decimals = 0;
};

// How the user writes numbers and dates. The Qt layer builds it from the user's locale; the
// tool uses the defaults with YMD and '-'.
struct TextFormat {
    enum class DateOrder { MDY, DMY, YMD };
    // The user's decimal separator; '.' is accepted too, unless it is groupSeparator.
    char decimalPoint = '.';
    DateOrder dateOrder = DateOrder::MDY;
    char dateSeparator = '/';
    bool padDayMonth = true;  // "03/07/2024" rather than "3/7/2024"; entry accepts both
    // The user's grouping separator (UTF-8), accepted in regular groups of three in a number
    // entry ("1.250,75" with '.'); "" takes none. Numbers are shown without grouping.
    std::string groupSeparator;

    static TextFormat iso() { return {'.', DateOrder::YMD, '-', true, {}}; }
};

// One record's bytes as stored, the deletion flag included.
struct RawRecord {
    std::string bytes;
    bool deleted() const { return !bytes.empty() && bytes[0] == '*'; }
    std::string_view view() const { return bytes; }
};

enum class OpenMode { ReadWrite, ReadOnly };

class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Opens and checks the header; reads no records. A header that is wrong in any way fails
    // with a message that names the file and the fault. A record count that disagrees with the
    // file size does not fail: it is in warnings(), and the records the header counts and the
    // file holds are readable.
    static Result<std::unique_ptr<Table>> open(const std::string& path,
                                               OpenMode mode = OpenMode::ReadWrite,
                                               Env& env = Env::posix());

    // Creates an empty table (version 0x03, or 0x83 with a .dbt when a field is a memo),
    // code page 1252 (driver byte 0x03). Refuses to replace an existing file; the file
    // appears whole or not at all.
    static Status create(const std::string& path, const std::vector<FieldSpec>& fields,
                         Env& env = Env::posix());

    // The table file of `table` in `folder`: `table` + ".dbf" exactly, else a file whose name
    // matches it ignoring case (the first in name order).
    static Result<std::string> findTableFile(const std::string& folder, const std::string& table,
                                             Env& env = Env::posix());

    // The file operations from now on go through `env`, which must know the descriptors the
    // table holds (it wraps the same system as the Env the table was opened with: see env.h).
    // For tests that make a table's writes fail after it was opened. Not while a Batch lives.
    void setEnv(Env& env);

    const std::string& path() const;
    const std::string& memoPath() const;  // "" without memo file
    std::uint8_t version() const;
    bool readOnly() const;
    // The fields; names as shown: decoded in the table's code page, and made unique with
    // "_2", "_3", ... where the file names two fields alike.
    const std::vector<Field>& fields() const;
    int fieldIndex(std::string_view name) const;  // exact match; -1 if none
    int codePage() const;                 // 437, 850, ..., 1252; 65001 UTF-8; 28591 ISO-8859-1; 0
    std::string codePageName() const;     // "1252", "UTF-8", "ISO-8859-1", "GB2312"
    std::uint8_t languageDriver() const;  // byte 29 as stored
    const std::string& codePageFile() const;  // the .cpg that chose the code page, or ""
    std::uint16_t headerLength() const;
    std::uint16_t recordLength() const;
    // The last-update date from the header, as YYYY-MM-DD.
    std::string lastUpdate() const;

    // The count in the header, as last read (open, refresh, or this process's appends).
    std::uint32_t headerRecordCount() const;
    // The records that can be read: the header count, or fewer when the file holds fewer
    // whole records.
    std::uint32_t recordCount() const;
    // What open() or refresh() found wrong but could live with: a count against the file
    // size, a code page that is a guess. Each names the file.
    const std::vector<std::string>& warnings() const;
    // What open() read leniently that this program would not write itself (a 0x0A where the
    // 0x0D belongs, field names beyond A-Z 0-9 _ #, a name given twice, wide fields), one
    // sentence each without the file's name.
    const std::vector<std::string>& leniencies() const;
    // Why this table takes no writes, or "" when it does: its code page is a guess (an unknown
    // language driver byte, a .cpg that names none), so text written now could be stored in
    // another code page than the one its other readers use. Every write fails with this
    // (NotSupported) until a .cpg beside the table names the code page.
    const std::string& writeRefusal() const;
    // What kind of table this is when this program reads it but never writes into it ("a
    // Visual FoxPro table (version 0x30)"), or "". Such a table opens only ReadOnly; ReadWrite
    // fails with NotSupported and a ReadOnlyFormat fault.
    const std::string& readOnlyKind() const;
    // The table has memo fields and its memo file is not there: they read empty, and no
    // writes are taken (see writeRefusal()).
    bool memoFileMissing() const;
    // Why the code page is a guess ("parcels.cpg names no code page this program knows"), or
    // "" when a .cpg, the language driver byte or its absence (1252) names it.
    const std::string& codePageGuess() const;

    // Re-reads the header count and file size, so that other users' appends become visible.
    // On a file server (see "Shared file systems" above) as the server holds them, and the
    // records past those known before are read from the server too.
    Status refresh();
    // As refresh(), and on a file server every record is read from the server again: what
    // this computer cached of the file is forgotten.
    Status reread();

    // The stored bytes of record `recno` (1..recordCount()).
    Result<RawRecord> read(std::uint32_t recno) const;
    // As read(), into a buffer the caller reuses.
    Status readInto(std::uint32_t recno, RawRecord& out) const;
    // As readInto(), with the bytes as the file server holds them: for the record that a
    // change will be checked against. The same as readInto() on a local disk.
    Status readFresh(std::uint32_t recno, RawRecord& out) const;

    // Calls fn for records first..recordCount() in order, with large buffered reads; stops
    // early (with ok) when fn returns false. The view is valid during the call only.
    Status scan(std::uint32_t first,
                const std::function<bool(std::uint32_t recno, std::string_view record)>& fn) const;
    // As scan(), for records first..last (at most recordCount()).
    Status scan(std::uint32_t first, std::uint32_t last,
                const std::function<bool(std::uint32_t recno, std::string_view record)>& fn) const;
    // Records first..last (at most recordCount()) in runs as read, one view per run: `count`
    // whole records from `recno` on, recordLength() bytes each, in file order within the run;
    // the runs go from the first to the last, or from the last to the first when `backward`.
    // Stops early (with ok) when fn returns false. The view is valid during the call only.
    // Records cut short by the end of the file (another program shrank it) fail as scan()
    // does, after the whole ones of their run.
    Status scanBlocks(std::uint32_t first, std::uint32_t last, bool backward,
                      const std::function<bool(std::uint32_t recno, std::uint32_t count,
                                               std::string_view records)>& fn) const;

    // The record numbers of the deleted records from `first` on, appended to out: memory in
    // proportion to the deletions, not to the table. Large tables are read by several threads
    // at once.
    Status deletedRecords(std::vector<std::uint32_t>& out, std::uint32_t first = 1) const;
    // How many of the readable records are deleted, keeping no list.
    Result<std::uint32_t> countDeleted() const;

    // Display text of a field (UTF-8): C without the right padding, N/F trimmed (the decimal
    // point as the user writes it), D in the user's short date with a four-digit year (blank:
    // ""), L "T" / "F" (unknown: ""), M the memo text whole. Bytes that are not what the type
    // says are shown as stored, so nothing is hidden.
    Result<std::string> text(std::string_view record, int field, const TextFormat& fmt) const;
    // As text(), appended to out (no allocation once out has grown).
    Status appendText(std::string& out, std::string_view record, int field,
                      const TextFormat& fmt) const;
    // The text of every field, as appendText() gives it, with `separator` between them,
    // appended to out; where each field's text begins into starts[0..fields().size()). One
    // call a record for a whole table's worth (export). A memo that cannot be read (its
    // reference points past the end of the memo file, say) stops the call with its fault; when
    // `damaged` is given, it is left empty instead and listed there (field, fault).
    Status appendRecordText(std::string& out, std::string_view record, char separator,
                            const TextFormat& fmt, std::size_t* starts,
                            std::vector<std::pair<std::size_t, Status>>* damaged = nullptr) const;

    // Checks an entry against a field and gives the bytes to store (exactly the field's
    // width), or refuses with a message that names the field and why: "PHONE holds 24
    // characters; the entry has 26", "DEPOSIT: 'abc' is not a number", a date that does not
    // exist, a character the code page cannot hold. For a memo field it gives the memo text in
    // the table's code page (the block number is assigned when append/update store it).
    Result<std::string> encode(int field, std::string_view utf8, const TextFormat& fmt) const;

    // The memo block that memo field `field` of `record` refers to (0: none); fails on a
    // reference that is no block number.
    Result<std::uint32_t> memoBlock(std::string_view record, int field) const;
    // True when the memo file is dBASE III's (512-byte blocks, memos ending at 0x1A), the one
    // kind this program writes memos into.
    bool memoFileIsDBase3() const;

    // True when the code page leaves byte sequences undefined (UTF-8, the multi-byte pages),
    // so that checkField() has something to find in a character field; a single-byte page
    // defines every byte.
    bool textCanBeUndefined() const;

    // A fault of a field's stored bytes that text() passes over: a memo without end marker
    // (or what text() would fail with), bytes that a multi-byte or UTF-8 code page does not
    // define (shown as U+FFFD). OK when there is none.
    Status checkField(std::string_view record, int field) const;

    // One row's record as encodeRecord() makes it: the bytes (deletion flag ' ', memo
    // references blank) and the memo texts as stored, by field number. `scratch` is reused.
    struct EncodedRecord {
        std::string bytes;
        std::vector<std::pair<int, std::string>> memos;
        std::string scratch;
    };
    // Checks one row (one value per field, in field order; "" is blank) as encode() does and
    // gives its record for Batch::addEncoded(). Safe to call from several threads at once,
    // so that a large import encodes its rows in parallel.
    Status encodeRecord(const std::vector<std::string>& utf8Values, const TextFormat& fmt,
                        EncodedRecord& out) const;

    class Batch;
    // Begins a batch of appended records: see Batch. Takes the append lock (waiting up to
    // the lock timeout), which the batch holds until it is committed or destroyed.
    Result<std::unique_ptr<Batch>> beginAppend();

    // Appends one live record (one value per field, in field order; "" is blank) under the
    // append lock. Returns its record number.
    Result<std::uint32_t> append(const std::vector<std::string>& utf8Values, const TextFormat& fmt);
    // Appends many records as one batch: all of them count at once, or, if one is refused
    // (the message names the row, 1-based, and the field) or a write fails, none.
    // Returns the record number of the first.
    Result<std::uint32_t> appendMany(const std::vector<std::vector<std::string>>& rows,
                                     const TextFormat& fmt);

    // Changes the fields whose entry in changedUtf8 is set (others keep their stored bytes).
    // Under the record's lock it re-reads the record; if the stored bytes differ from
    // `original` (as this user read it before editing), it refuses with Conflict naming the
    // record and the values now stored. Else it writes the record in one write and syncs.
    Status update(std::uint32_t recno, const RawRecord& original,
                  const std::vector<std::optional<std::string>>& changedUtf8,
                  const TextFormat& fmt);

    // Marks a record deleted ('*') or live (' ') under its lock. Records are never removed.
    Status setDeleted(std::uint32_t recno, bool deleted);

    // How long a lock held by another user is waited for (default 5 s).
    void setLockTimeout(std::chrono::milliseconds timeout);

    struct Impl;

private:
    explicit Table(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// Records appended as one step, in memory that does not grow with their number: each row is
// checked, encoded and written past the counted records as it comes (memo texts past the
// memo file's end), and commit() makes them all count with one update of the header. Other
// users see all of them or none. A row that add() refuses writes nothing and the batch goes
// on; a failed write undoes the batch at once, and so does destroying it uncommitted: both
// files are put back as they were. A process killed in the middle leaves the new records
// past the end marker, where no reader takes them for records (see docs/dbase-format.md).
class Table::Batch {
public:
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Checks one row (one value per field, in field order; "" is blank) as encode() does and
    // adds it. A refused entry is InvalidArgument naming the field; the batch takes no more
    // rows after any other failure, which has undone it.
    Status add(const std::vector<std::string>& utf8Values, const TextFormat& fmt);
    // Adds a record that encodeRecord() of the same table made; fails only as add() does
    // after a refused row.
    Status addEncoded(const EncodedRecord& record);
    std::uint32_t rows() const;
    // Whole records with a deletion flag that lay past the counted ones when the batch began
    // (a program that counts late, or an import by an earlier version of this one). The batch
    // writes over them.
    Result<std::uint32_t> uncountedRecords() const;
    // Makes the rows count; returns the record number of the first. Undoes the batch when a
    // write fails.
    Result<std::uint32_t> commit();
    // Undoes the batch now, with what that found (the destructor does the same, silently).
    Status abandon();

    struct Impl;
    explicit Batch(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d_;
};

// Text form of a field type and size, as "C 20", "N 12.2", "D 8".
std::string describe(const Field& field);

// True for the types whose value lies in the memo file (M, G, P, W, dBASE 7's B).
bool isMemoType(FieldType type);
// True for the memo types that hold bytes rather than text (shown as hex digits).
bool isBinaryMemoType(FieldType type);

}  // namespace tally::dbase
