// The engine's private half of Table: the state of an open table and what the files that
// implement Table share (which file does what: docs/dbase-engine.md, "Where the code is").
// Not for use outside the engine.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"
#include "data/dbase/codepage.h"
#include "data/dbase/env.h"
#include "data/dbase/header.h"
#include "data/dbase/table.h"

namespace tally::dbase {

constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kScanBytes = 1 << 20;
// Appended records and memo blocks are written in pieces of about this size.
constexpr std::size_t kWriteBytes = 1 << 20;
// Longer than any memo dBASE writes; past it a memo without end marker is a fault.
constexpr std::size_t kMaxMemo = 64u << 20;
constexpr char kEndMarker = 0x1A;

inline std::uint32_t leU32(const char* p) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

inline void putLeU32(char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// "1 record", "2 records".
std::string plural(std::uint64_t n, const char* noun);
// `path` without its extension ("a/b.dbf" -> "a/b").
std::string stripExtension(const std::string& path);
// A failure whose undo failed too: the caller is told both, and what to do. `failure` as it
// is when the undo succeeded.
Status undoFailed(const Status& failure, const Status& undo, const std::string& path);

struct Table::Impl {
    Env* env = &Env::posix();  // every operation on the files goes through it
    std::string path;
    std::string memoPath;
    std::string cpgPath;
    int fd = -1;
    int memoFd = -1;
    bool readOnly = false;
    // The file lies where this computer's client may answer a read from pages it cached
    // before another computer wrote (io::readsMayBeCached(), decided at open): every read a
    // write is decided on comes from the server (io::preadFresh()).
    bool fromServer = false;
    Header header;
    std::shared_ptr<const CodePage> codePage;
    std::uint32_t readable = 0;
    std::uint64_t sizeSeen = 0;  // the file size last read (open, reloadCount())
    // Up to what size this computer's file system client keeps a copy of whole files that it
    // answers reads from, whatever was written since (io::clientCopiesUpTo()); 0: none.
    std::uint64_t clientCopiesUpTo = 0;
    // What endAtMarker() found looking back from a last slot without a flag (markerFound),
    // and for which file size, count and readable records; markerCut what it gave last.
    std::pair<std::uint64_t, std::uint32_t> markerFor{~0ull, 0};
    std::uint32_t markerReadable = 0;
    std::uint32_t markerFound = 0;
    std::uint32_t markerCut = 0;
    std::vector<std::string> openWarnings;  // found once by open()
    std::vector<std::string> warnings;      // openWarnings, then what the count says
    std::vector<std::string> leniencies;
    std::string writeRefusal;
    // The text is read as 1252 by the language driver byte 0x57, which GDAL (and the programs
    // built on it) read as ISO-8859-1: bytes 0x80-0x9F, which 1252 fills with characters
    // (€ “ ” – Œ ...) and ISO-8859-1 with control codes, are never written.
    bool peersReadOtherwise = false;
    std::string codePageGuess;
    std::chrono::milliseconds lockTimeout{5000};
    std::uint32_t memoBlockSize = kMemoBlock;
    // The table has memo fields but its memo file is missing: they read empty, nothing is
    // written.
    bool memoMissing = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    std::string recordName(std::uint32_t recno) const {
        return "record " + std::to_string(recno) + " of " + path;
    }

    off_t recordOffset(std::uint32_t recno) const {
        return static_cast<off_t>(header.headerLength) +
               static_cast<off_t>(recno - 1) * header.recordLength;
    }

    // --- State and counting (table.cpp)

    // OK when the table takes writes; else why not (read-only, a code page that is a guess,
    // clientCopyRefusal()).
    Status writable() const;
    // Why no write is taken while the table or its memo file is small enough for the file
    // system client's own copy (clientCopiesUpTo), or OK.
    Status clientCopyRefusal() const;
    // Re-reads the header count and the size as the file server holds them, forgetting what
    // this computer cached past the records it knew; recomputes what can be read and the
    // warnings.
    Status reloadCount();
    // Sets `readable` and `warnings` from the header count and the file's size.
    Status computeReadable(std::uint64_t size);
    // Sets markerCut: the readable records less a closing run of slots whose first byte is
    // no deletion flag, when that run begins with the end marker; else `readable`. One read of
    // a byte for a sound file; the look back over the run again only when the size or the
    // count has changed.
    Status endAtMarker(std::uint64_t size);
    // OK when record `recno` can be read, after looking again for other users' appends.
    Status checkRecno(std::uint32_t recno);
    // Right after taking a lock: the reads that follow, of the table and of its memo file,
    // come from the file server even where its client keeps a copy of small files of its own
    // (io::dropClientCopy()).
    void afterLock() const;
    // reloadCount() under the append lock, after afterLock(). On a file server a header count
    // that disagrees with the size (records past the count, or a count past the records) is
    // read again until it agrees or has disagreed for longer than a client keeps such a copy
    // (kSettle): for a moment a client may answer with a header older than the records it
    // has fetched. A disagreement that stands is what a crash or another program left, and
    // the append goes on as on a local disk.
    Status reloadCountUnderLock();

    // --- Reading records (read.cpp)

    // Table::scanBlocks() over records first..last (at most `readable`): the one reading of
    // records in runs, for scan(), scanBlocks() and the search for the end marker. A run cut
    // short by the end of the file gives its whole records, then fails.
    Status scanRuns(
        std::uint32_t first, std::uint32_t last, bool backward,
        const std::function<bool(std::uint32_t, std::uint32_t, std::string_view)>& fn) const;
    // The bytes of record `recno` into out (resized to the record length); `fresh`: as the
    // file server holds them (see fromServer).
    Status readRecord(std::uint32_t recno, std::string& out, bool fresh = false) const;
    // The deleted records among first..last, into out (when given) and counted into *n.
    // Large ranges are split among threads that each read their part.
    Status collectDeleted(std::uint32_t first, std::uint32_t last, std::vector<std::uint32_t>* out,
                          std::uint32_t* n) const;

    // --- Field values (values.cpp)

    // Visual FoxPro: whether the _NullFlags of `record` say f is null; whether its bit `bit`
    // is set; the bytes of a Varchar or Varbinary as long as its length byte says.
    bool isNull(std::string_view record, const Field& f) const;
    bool bitSet(std::string_view record, int bit) const;
    std::string_view varBytes(std::string_view record, const Field& f) const;

    // One entry as exactly f.width bytes at dst. `scratch` is reused between calls.
    Status encodeInto(const Field& f, std::string_view utf8, const TextFormat& fmt, char* dst,
                      std::string& scratch) const;
    // Text in the table's code page, appended to out; refuses what the page cannot hold, and
    // (peersReadOtherwise) what other programs would read as other characters.
    Status encodeText(const Field& f, std::string_view utf8, std::string& out) const;
    // Refuses `stored` when it holds a byte 0x80-0x9F (see peersReadOtherwise).
    Status refuseMisread(const Field& f, std::string_view stored) const;
    // A memo's text in the table's code page, into out; refuses the end marker.
    Status encodeMemo(const Field& f, std::string_view utf8, std::string& out) const;
    // A field's text as appendText() gives it, onto out; false only for a memo that cannot
    // be read (`fault` then says why).
    bool appendFieldText(std::string& out, std::string_view record, const Field& f,
                         const TextFormat& fmt, Status& fault) const;
    Status checkRecordLength(std::string_view record) const;

    // --- The memo store (memo.cpp)

    // The block a memo reference names: 10 digits, or 4 binary bytes (Visual FoxPro); 0 for
    // none. Fails on a reference that is no block number.
    Result<std::uint32_t> memoBlock(std::string_view ref, const std::string& fieldName) const;
    // The memo of a block reference as stored (text in the table's code page, or the bytes of
    // a binary memo); empty when the memo file is missing (memoMissing). A dBASE III memo
    // without its end marker runs to the end of the file (less the NULs that pad the last
    // block); *unterminated then says so.
    Status readMemo(std::string_view ref, std::string& out, const std::string& fieldName,
                    bool* unterminated = nullptr) const;
    // Writes the reference to memo block `block` (0: none) into field f of record.
    static void putMemoRef(char* record, const Field& f, std::uint32_t block);
};

}  // namespace tally::dbase
