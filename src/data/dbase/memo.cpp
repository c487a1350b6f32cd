// The memo store: memo texts in the memo file beside a table, read by block reference
// (dBASE III's .dbt; dBASE IV's .dbt and FoxPro's .fpt for reading only) and appended past
// the file's end.
#include "data/dbase/memo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "data/dbase/convert.h"
#include "data/dbase/io.h"

namespace tally::dbase {

// A reference of exactly 4 bytes is taken as binary, and other widths are trimmed and read as
// decimal digits. A blank field passes no digits through the loop and gives 0, which readMemo()
// takes as no memo. A sign, a letter or a blank between digits is corruption.
Result<std::uint32_t> Table::Impl::memoBlock(std::string_view ref,
                                             const std::string& fieldName) const {
    // Visual FoxPro keeps the block number in 4 binary bytes, little-endian.
    if (ref.size() == 4)
        return leU32(ref.data());
    const std::string_view s = convert::trimBlank(ref);
    std::uint64_t block = 0;
    for (char c : s) {
        // The bound keeps the 64-bit sum small but lets a little too much through: 4294967299
        // passes here, since 429496729 is not over the limit before its last digit, and the check
        // after the loop refuses it.
        if (c < '0' || c > '9' || block > 0xFFFFFFFFull / 10)
            return Status::corruption(path + ", " + fieldName + ": memo reference '" +
                                      std::string(s) + "' is not a block number");
        block = block * 10 + static_cast<unsigned>(c - '0');
    }
    if (block > 0xFFFFFFFFull)
        return Status::corruption(path + ", " + fieldName + ": memo reference '" + std::string(s) +
                                  "' is not a block number");
    return static_cast<std::uint32_t>(block);
}

namespace {

// Each byte goes through unsigned char, as a plain char of 0x80 or more could be negative and its
// sign bits would spoil the result. The bytes 00 00 01 02 give 258.
std::uint32_t beU32(const char* p) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

}  // namespace

// Finds the block's offset, then reads by format: FoxPro and dBASE IV blocks with a counted head
// go through readCounted, everything else is scanned for the end marker. A record without a memo,
// or a table whose memo file was missing at opening, gives an empty text and OK.
Status Table::Impl::readMemo(std::string_view ref, std::string& out, const std::string& fieldName,
                             bool* unterminated) const {
    out.clear();
    if (unterminated)
        *unterminated = false;
    auto number = memoBlock(ref, fieldName);
    if (!number)
        return number.status();
    const std::uint64_t block = *number;
    if (block == 0 || memoMissing)
        return Status::OK();
    if (memoFd < 0)
        return Status::notFound(path + ": the memo file is missing");
    // A memo another user stored lies where this computer may have cached the memo file's
    // old end: on a shared file system memos are read from the server.
    auto size = io::freshFileSize(*env, memoFd, memoPath, fromServer);
    if (!size)
        return size.status();
    // The product is taken in 64 bits, so a high block number does not wrap. With 512-byte blocks,
    // block 5 starts at byte 2560, and a file of exactly 2560 bytes does not hold it.
    std::uint64_t at = block * memoBlockSize;
    if (at >= *size)
        return Status::corruption(memoPath + ": " + fieldName + " refers to block " +
                                  std::to_string(block) + ", past the end of the memo file");
    // dBASE IV and FoxPro give the length in the block's head; the text is read whole.
    const auto readCounted = [&](std::uint64_t from, std::uint64_t length) -> Status {
        // Checked before the resize, so that a damaged length cannot ask for a huge buffer. Both
        // callers pass a length of at most 32 bits, so the sum cannot wrap.
        if (from + length > *size || length > kMaxMemo)
            return Status::corruption(memoPath + ": " + fieldName + ": the memo in block " +
                                      std::to_string(block) + " runs past the end of the file");
        out.resize(static_cast<std::size_t>(length));
        if (io::preadFresh(*env, memoFd, out.data(), out.size(), static_cast<off_t>(from),
                           fromServer) != static_cast<ssize_t>(out.size()))
            return io::refused(Fault::Access::Read, memoPath, memoPath, "cannot read", errno);
        return Status::OK();
    };
    char head[8];
    if (header.memoKind == MemoKind::FoxPro) {
        if (io::preadFresh(*env, memoFd, head, 8, static_cast<off_t>(at), fromServer) != 8)
            return Status::corruption(memoPath + ": " + fieldName + ": the memo in block " +
                                      std::to_string(block) + " is cut short");
        // FoxPro's length is big-endian and counts the text alone, without the 8 bytes of the
        // head.
        return readCounted(at + 8, beU32(head + 4));
    }
    // A dBASE IV block that does not begin with FF FF has no counted head and falls through to the
    // marker scan, which reads again from the block's first byte.
    if (header.memoKind == MemoKind::DBase4 &&
        io::preadFresh(*env, memoFd, head, 8, static_cast<off_t>(at), fromServer) == 8 &&
        static_cast<unsigned char>(head[0]) == 0xFF &&
        static_cast<unsigned char>(head[1]) == 0xFF) {
        const std::uint32_t len = leU32(head + 4);
        // Here the length includes the head: a stored 108 means 100 bytes of text. Below 8 it
        // would wrap when subtracted, so it counts as an empty memo.
        return readCounted(at + 8, len >= 8 ? len - 8 : 0);
    }
    // dBASE III: up to the first 0x1A (the pair 0x1A 0x1A ends it).
    char buf[kMemoBlock];
    while (at < *size) {
        // Tested before each piece is read, so the text can pass kMaxMemo by no more than one
        // buffer before the scan gives up.
        if (out.size() > kMaxMemo)
            return Status::corruption(memoPath + ": the memo in block " + std::to_string(block) +
                                      " has no end marker");
        const ssize_t r =
            io::preadFresh(*env, memoFd, buf, sizeof buf, static_cast<off_t>(at), fromServer);
        if (r <= 0)
            break;
        const auto n = static_cast<std::size_t>(r);
        const void* end = std::memchr(buf, kEndMarker, n);
        if (end) {
            out.append(buf, static_cast<std::size_t>(static_cast<const char*>(end) - buf));
            return Status::OK();
        }
        out.append(buf, n);
        at += n;
    }
    // With no marker found, NULs at the end are taken as block padding and not as text. The memo
    // is still returned with OK, and only the flag tells the caller that its end was missing.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    if (unterminated)
        *unterminated = true;
    return Status::OK();
}

// Writes the number right-aligned over the whole field, so no digits of an older reference stay
// behind: block 42 in a width of 10 is eight spaces and "42". Block 0 leaves the field blank,
// which memoBlock() reads back as 0. The field must be at least as wide as the number.
void Table::Impl::putMemoRef(char* record, const Field& f, std::uint32_t block) {
    const std::string ref = block == 0 ? std::string() : std::to_string(block);
    std::memset(record + f.offset, ' ', f.width - ref.size());
    std::copy(ref.begin(), ref.end(), record + f.offset + f.width - ref.size());
}

namespace {

// "tallydb check T.dbf --repair", for messages.
std::string repairCommand(const std::string& path) {
    return "tallydb check " + path + " --repair";
}

}  // namespace

// The message names the memo file, but the repair command and the file attached to the status are
// the table's, since the check is run on the table.
Status MemoAppend::refuse(const std::string& fault) const {
    return Status::corruption(t->memoPath + ": " + fault +
                              "; no memo is written until the memo file is mended (" +
                              repairCommand(t->path) + ")")
        .withFile(t->path);
}

Status MemoAppend::checkFileEnd() const {
    // Back from the end over the NULs that pad the last block: the last memo there ends
    // with 0x1A, or it would run on into the next one written.
    std::uint64_t end = oldSize;
    char tail[kMemoBlock];
    // The header block is never looked at, as its bytes are no memo text. A file with nothing but
    // NULs after the header passes, because there is no memo to run on.
    while (end > kMemoBlock) {
        const std::uint64_t from = std::max<std::uint64_t>(kMemoBlock, end - sizeof tail);
        const auto n = static_cast<std::size_t>(end - from);
        if (io::preadFresh(*t->env, t->memoFd, tail, n, static_cast<off_t>(from), t->fromServer) !=
            static_cast<ssize_t>(n))
            return io::refused(Fault::Access::Read, t->memoPath, t->memoPath, "cannot read", errno);
        std::size_t k = n;
        // Only the last byte that is not NUL decides; if the whole piece is NULs, the search moves
        // on to the piece before it.
        while (k > 0 && tail[k - 1] == '\0')
            --k;
        if (k > 0) {
            if (tail[k - 1] != kEndMarker)
                return refuse(
                    "the memo file ends inside a memo (no end marker 0x1A at its "
                    "end), so a new memo would read as part of it");
            return Status::OK();
        }
        end = from;
    }
    return Status::OK();
}

Status MemoAppend::checkReferences(std::uint64_t fileBlocks) const {
    std::vector<std::size_t> memoFields;
    for (std::size_t k = 0; k < t->header.fields.size(); ++k)
        if (t->header.fields[k].type == FieldType::Memo)
            memoFields.push_back(k);
    if (memoFields.empty() || t->readable == 0)
        return Status::OK();
    const std::size_t rl = t->header.recordLength;
    std::string fault;
    // Goes through the counted records in runs of n, record i of a run starting at i * rl.
    // Returning false ends the scan at the first bad reference, and the fault text carries it out
    // of the callback.
    auto st = t->scanRuns(
        1, t->readable, false, [&](std::uint32_t first, std::uint32_t n, std::string_view run) {
            for (std::uint32_t i = 0; i < n; ++i) {
                for (std::size_t k : memoFields) {
                    const Field& f = t->header.fields[k];
                    auto block = t->memoBlock(run.substr(i * rl + f.offset, f.width), f.name);
                    // A reference that is no number names no block a new memo could overwrite, so
                    // it does not stop the append. Block fileBlocks itself is already too far,
                    // being where the next memo may start.
                    if (!block || *block < fileBlocks)
                        continue;
                    fault = "record " + std::to_string(first + i) + "'s " + f.name +
                            " refers to block " + std::to_string(*block) +
                            ", past the end of the memo file, where a new memo would take its "
                            "place";
                    return false;
                }
            }
            return true;
        });
    if (!st)
        return st;
    return fault.empty() ? Status::OK() : refuse(fault);
}

// The flag begun is set only once every check has passed, so after a refusal the next add() checks
// again and cannot write on unverified ground.
Status MemoAppend::begin() {
    if (begun)
        return Status::OK();
    if (t->memoFd < 0)
        return Status::notFound(t->path + ": the memo file is missing");
    if (t->header.memoKind != MemoKind::DBase3)
        return Status::notSupported(t->memoPath + ": only dBASE III memo files are written");
    auto size = io::freshFileSize(*t->env, t->memoFd, t->memoPath, t->fromServer);
    if (!size)
        return size.status();
    oldSize = *size;
    // A new memo goes past every memo a record points to: the memo file must have its whole
    // header, end where its last memo ends, and hold every block the records point to. Then
    // it starts at the file's end.
    if (oldSize < kMemoBlock)
        return refuse("the memo file is cut short inside its header (" + plural(oldSize, "byte") +
                      "), so new memos would go where records' memos were");
    // These four bytes serve twice: as the stated next free block below, and as what undo() puts
    // back.
    if (io::preadFresh(*t->env, t->memoFd, oldHead, 4, 0, t->fromServer) != 4)
        return io::refused(Fault::Access::Read, t->memoPath, t->memoPath, "cannot read", errno);
    // Rounded up, so an unpadded last block counts as used: 1500 bytes in 512-byte blocks are 3
    // blocks, and a new memo starts at byte 1536 or later.
    const std::uint64_t fileBlocks = (oldSize + kMemoBlock - 1) / kMemoBlock;
    if (auto st = checkFileEnd(); !st)
        return st;
    if (auto st = checkReferences(fileBlocks); !st)
        return st;
    // No record points past the end, so the end is where new memos go; the header's next
    // free block is taken only one block past it (dBASE counts a last block it left unpadded).
    const std::uint64_t stated = leU32(oldHead);
    // With 3 blocks in the file, a stated 3 or 4 is taken; 2 would overwrite a memo and 9 would
    // leave a gap, so both become 3.
    next = stated >= fileBlocks && stated <= fileBlocks + 1 ? stated : fileBlocks;
    bufBlock = next;
    begun = true;
    return Status::OK();
}

Result<std::uint32_t> MemoAppend::add(std::string_view text) {
    if (auto st = begin(); !st)
        return st;
    // Room for the text and two end markers, rounded up: with 512-byte blocks, 510 bytes of text
    // take one block and 511 take two.
    const std::uint64_t blocks = (text.size() + 2 + kMemoBlock - 1) / kMemoBlock;
    // Keeps next within the 32 bits that the header and the references can hold.
    if (next + blocks > 0xFFFFFFFFull)
        return Status::invalidArgument(t->memoPath + " is full");
    const auto block = static_cast<std::uint32_t>(next);
    buf.append(text);
    buf.push_back(kEndMarker);
    buf.push_back(kEndMarker);
    // buf starts at bufBlock, not at this memo, so its new length is counted from there. The NULs
    // fill the last block, which keeps buf at whole blocks and the next memo on a block border.
    buf.resize((next + blocks - bufBlock) * kMemoBlock, '\0');
    next += blocks;
    if (buf.size() >= kWriteBytes)
        if (auto st = flush(); !st)
            return st;
    // The number is handed out while the text may still be only in buf; it is in the file for
    // certain only after flush() or commit().
    return block;
}

Status MemoAppend::flush() {
    if (buf.empty())
        return Status::OK();
    // Set before the write, since one that fails halfway may already have lengthened the file, and
    // undo() must then cut it back.
    wroteBlocks = true;
    if (!io::pwriteFull(*t->env, t->memoFd, buf.data(), buf.size(),
                        static_cast<off_t>(bufBlock * kMemoBlock)))
        return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
    // Exact, as add() pads buf to whole blocks. After a failed write neither bufBlock nor buf has
    // changed.
    bufBlock += buf.size() / kMemoBlock;
    buf.clear();
    return Status::OK();
}

Status MemoAppend::commit() {
    if (!begun)
        return Status::OK();
    if (auto st = flush(); !st)
        return st;
    if (!wroteBlocks)
        return Status::OK();
    // The blocks must be on the disk before the header counts them; otherwise a crash could leave
    // a header that hands out space past memos that were never stored.
    if (auto st = io::sync(*t->env, t->memoFd, t->memoPath); !st)
        return st;
    char head[4];
    putLeU32(head, static_cast<std::uint32_t>(next));
    wroteHead = true;
    if (!io::pwriteFull(*t->env, t->memoFd, head, 4, 0))
        return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
    return io::sync(*t->env, t->memoFd, t->memoPath);
}

// Each step is tried even if an earlier one failed, and the first error is the one returned. If
// nothing reached the file, dropping buf is enough.
Status MemoAppend::undo() {
    buf.clear();
    if (!wroteBlocks && !wroteHead)
        return Status::OK();
    Status st;
    if (wroteHead && !io::pwriteFull(*t->env, t->memoFd, oldHead, 4, 0))
        st = io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
    if (!io::truncate(*t->env, t->memoFd, static_cast<off_t>(oldSize)) && st)
        st = io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot cut back", errno);
    if (auto s = io::sync(*t->env, t->memoFd, t->memoPath); !s && st)
        st = s;
    // The flags are cleared only after full success, so a failed undo can be called again and
    // repeats its steps.
    if (st)
        wroteBlocks = wroteHead = false;
    return st;
}

}  // namespace tally::dbase
