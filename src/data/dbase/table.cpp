#include "data/dbase/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "data/dbase/codepage.h"
#include "data/dbase/convert.h"
#include "data/dbase/header.h"
#include "data/dbase/io.h"

namespace tally::dbase {

namespace {

constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kScanBytes = 1 << 20;
// Appended records and memo blocks are written in pieces of about this size.
constexpr std::size_t kWriteBytes = 1 << 20;
// Longer than any memo dBASE writes; past it a memo without end marker is a fault.
constexpr std::size_t kMaxMemo = 64u << 20;
constexpr char kEndMarker = 0x1A;

std::string stripExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// The file beside `path` with extension `ext` (".dbt"), in any case; "" if none.
std::string sibling(const std::string& path, const std::string& ext) {
    const std::string stem = stripExtension(path);
    if (io::fileExists(stem + ext))
        return stem + ext;
    std::string upper = ext;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (io::fileExists(stem + upper))
        return stem + upper;
    return io::findIgnoringCase(io::dirName(stem), io::baseName(stem) + ext);
}

std::uint32_t leU32(const char* p) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

void putLeU32(char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::string plural(std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// A character field's bytes without the spaces and NULs that pad it on the right, eight
// bytes at a time: most of a field is padding.
std::string_view withoutPadding(std::string_view s) {
    std::size_t n = s.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + n - 8, 8);
        if (const std::uint64_t other = word & ~0x2020202020202020ull; other != 0) {
            // The last byte other than space or NUL among these eight ends the text.
            const auto last = std::endian::native == std::endian::little
                                  ? 7 - std::countl_zero(other) / 8
                                  : 7 - std::countr_zero(other) / 8;
            return s.substr(0, n - 8 + static_cast<std::size_t>(last) + 1);
        }
        n -= 8;
    }
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0'))
        --n;
    return s.substr(0, n);
}

// True when every byte is below 0x80, eight at a time.
bool isAscii(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// A .cpg line that could be an iconv name ("GB2312", "KOI8-R", "Shift_JIS").
bool looksLikeCharsetName(std::string_view s) {
    if (s.size() < 2 || s.size() > 40)
        return false;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

struct Table::Impl {
    std::string path;
    std::string memoPath;
    std::string cpgPath;
    int fd = -1;
    int memoFd = -1;
    bool readOnly = false;
    Header header;
    std::shared_ptr<const CodePage> codePage;
    std::uint32_t readable = 0;
    // What endAtMarker() found, and for which file size, count and readable records.
    std::pair<std::uint64_t, std::uint32_t> markerFor{~0ull, 0};
    std::uint32_t markerReadable = 0;
    std::uint32_t markerCut = 0;
    std::vector<std::string> openWarnings;  // found once by open()
    std::vector<std::string> warnings;      // openWarnings, then what the count says
    std::vector<std::string> leniencies;
    std::string writeRefusal;
    std::string codePageGuess;
    std::chrono::milliseconds lockTimeout{5000};
    std::uint32_t memoBlockSize = kMemoBlock;
    bool dbase4Memo = false;

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
        if (memoFd >= 0)
            ::close(memoFd);
    }

    std::string recordName(std::uint32_t recno) const {
        return "record " + std::to_string(recno) + " of " + path;
    }

    off_t recordOffset(std::uint32_t recno) const {
        return static_cast<off_t>(header.headerLength) +
               static_cast<off_t>(recno - 1) * header.recordLength;
    }

    // Table::scanBlocks() over records first..last (at most `readable`): the one reading of
    // records in runs, for scan(), scanBlocks() and the search for the end marker. A run cut
    // short by the end of the file gives its whole records, then fails.
    Status scanRuns(
        std::uint32_t first, std::uint32_t last, bool backward,
        const std::function<bool(std::uint32_t, std::uint32_t, std::string_view)>& fn) const {
        last = std::min(last, readable);
        if (first < 1)
            first = 1;
        if (first > last)
            return Status::OK();
        const std::size_t rl = header.recordLength;
        const auto perChunk = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBytes / rl));
        const std::uint32_t total = last - first + 1;
        // Not zeroed: every byte looked at is read first.
        std::unique_ptr<char[]> buf(new char[std::min(perChunk, total) * rl]);
        for (std::uint32_t done = 0; done < total;) {
            const std::uint32_t n = std::min(perChunk, total - done);
            const std::uint32_t r = backward ? last - done - n + 1 : first + done;
            const ssize_t got = io::preadFull(fd, buf.get(), n * rl, recordOffset(r));
            if (got < 0)
                return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
            const auto whole = static_cast<std::uint32_t>(static_cast<std::size_t>(got) / rl);
            if (whole > 0 && !fn(r, whole, std::string_view(buf.get(), whole * rl)))
                return Status::OK();
            if (whole < n)
                return Status::corruption(recordName(r + whole) +
                                          " is cut short by the end of the file");
            done += n;
        }
        return Status::OK();
    }

    Status writable() const {
        if (readOnly)
            return Status::notSupported(path + " is open read-only");
        if (!writeRefusal.empty())
            return Status::notSupported(path + ": " + writeRefusal);
        return Status::OK();
    }

    // Re-reads the header count and the size; recomputes what can be read and the warnings.
    Status reloadCount() {
        char buf[4];
        if (io::preadFull(fd, buf, 4, 4) != 4)
            return io::refused(Fault::Access::Read, path, path, "cannot read the header", errno);
        header.recordCount = leU32(buf);
        auto size = io::fileSize(fd, path);
        if (!size)
            return size.status();
        return computeReadable(*size);
    }

    Status computeReadable(std::uint64_t size) {
        warnings = openWarnings;
        const std::uint64_t data = size > header.headerLength ? size - header.headerLength : 0;
        const std::uint64_t whole = data / header.recordLength;
        const std::uint64_t rest = data % header.recordLength;
        const std::uint64_t count = header.recordCount;
        std::string countWarning;
        if (count > whole) {
            readable = static_cast<std::uint32_t>(whole);
            countWarning = path + ": the header counts " + plural(count, "record") +
                           ", but the file holds only " + plural(whole, "whole record");
            if (rest > 1)
                countWarning += " and " + plural(rest, "byte") + " of a torn one";
        } else {
            readable = static_cast<std::uint32_t>(count);
            const std::uint64_t extra = data - count * header.recordLength;
            if (extra > 1) {
                countWarning = path + ": the header counts " + plural(count, "record") +
                               ", but the file holds " + plural(whole, "whole record");
                if (whole == count)
                    countWarning += " and " + plural(extra, "byte") + " after them";
            }
        }
        // A count that takes in the end marker and the padding after it (NULs or more 0x1A
        // bytes) would show made-up records: the records end where the run of slots without a
        // deletion flag that closes the readable ones begins with the end marker, as check and
        // repair have it.
        if (auto st = endAtMarker(size); !st)
            return st;
        if (markerCut < readable) {
            countWarning = path + ": the header counts " + plural(count, "record") +
                           ", but the records end after record " + std::to_string(markerCut) +
                           " (record " + std::to_string(markerCut + 1) +
                           " begins with the end marker 0x1A)";
            readable = markerCut;
        }
        if (!countWarning.empty())
            warnings.push_back(countWarning);
        return Status::OK();
    }

    // Sets markerCut: the readable records less a closing run of slots whose first byte is
    // no deletion flag, when that run begins with the end marker; else `readable`. One read of
    // a byte for a sound file; again only when the size or the count has changed.
    Status endAtMarker(std::uint64_t size) {
        if (markerFor == std::make_pair(size, header.recordCount) && markerReadable == readable)
            return Status::OK();
        markerFor = {size, header.recordCount};
        markerReadable = readable;
        markerCut = readable;
        const auto isFlag = [](char c) { return c == ' ' || c == '*'; };
        char flag = 0;
        if (readable == 0)
            return Status::OK();
        if (io::preadFull(fd, &flag, 1, recordOffset(readable)) != 1)
            return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
        if (isFlag(flag))
            return Status::OK();
        // Back over the slots without a flag: `last` is the last slot before them with one.
        const std::size_t rl = header.recordLength;
        std::uint32_t last = 0;
        if (auto st = scanRuns(1, readable - 1, true,
                               [&](std::uint32_t r, std::uint32_t n, std::string_view run) {
                                   for (std::uint32_t k = n; k > 0; --k) {
                                       if (isFlag(run[static_cast<std::size_t>(k - 1) * rl])) {
                                           last = r + k - 1;
                                           return false;
                                       }
                                   }
                                   return true;
                               });
            !st)
            return st;
        if (io::preadFull(fd, &flag, 1, recordOffset(last + 1)) != 1)
            return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
        if (flag == kEndMarker)
            markerCut = last;
        return Status::OK();
    }

    Status checkRecno(std::uint32_t recno) {
        if (recno >= 1 && recno <= readable)
            return Status::OK();
        if (recno >= 1) {
            // Another user may have appended it since we last looked.
            if (auto st = reloadCount(); !st)
                return st;
            if (recno <= readable)
                return Status::OK();
        }
        return Status::noRecord(path + " has no record " + std::to_string(recno) + " (it holds " +
                                std::to_string(readable) + ")");
    }

    Status readRecord(std::uint32_t recno, std::string& out) const {
        out.resize(header.recordLength);
        const ssize_t r = io::preadFull(fd, out.data(), out.size(), recordOffset(recno));
        if (r < 0)
            return io::refused(Fault::Access::Read, path, recordName(recno), "cannot read", errno);
        if (static_cast<std::size_t>(r) != out.size())
            return Status::corruption(recordName(recno) + " is cut short by the end of the file");
        return Status::OK();
    }

    // A field's text as appendText() gives it, onto out; false only for a memo that cannot
    // be read (`fault` then says why).
    bool appendFieldText(std::string& out, std::string_view record, const Field& f,
                         const TextFormat& fmt, Status& fault) const;
    Status checkRecordLength(std::string_view record) const;
    // The memo text of a block reference, in the table's code page. A dBASE III memo without
    // its end marker runs to the end of the file (less the NULs that pad the last block);
    // *unterminated then says so.
    Status readMemo(std::string_view ref, std::string& out, const std::string& fieldName,
                    bool* unterminated = nullptr) const {
        out.clear();
        if (unterminated)
            *unterminated = false;
        const std::string_view s = convert::trimBlank(ref);
        if (s.empty())
            return Status::OK();
        std::uint64_t block = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return Status::corruption(path + ", " + fieldName + ": memo reference '" +
                                          std::string(s) + "' is not a block number");
            block = block * 10 + static_cast<unsigned>(c - '0');
        }
        if (block == 0)
            return Status::OK();
        if (memoFd < 0)
            return Status::notFound(path + ": the memo file is missing");
        auto size = io::fileSize(memoFd, memoPath);
        if (!size)
            return size.status();
        std::uint64_t at = block * memoBlockSize;
        if (at >= *size)
            return Status::corruption(memoPath + ": " + fieldName + " refers to block " +
                                      std::to_string(block) + ", past the end of the memo file");
        if (dbase4Memo) {
            char head[8];
            if (io::preadFull(memoFd, head, 8, static_cast<off_t>(at)) == 8 &&
                static_cast<unsigned char>(head[0]) == 0xFF &&
                static_cast<unsigned char>(head[1]) == 0xFF) {
                const std::uint32_t len = leU32(head + 4);
                const std::uint64_t textLen = len >= 8 ? len - 8 : 0;
                if (at + 8 + textLen > *size || textLen > kMaxMemo)
                    return Status::corruption(memoPath + ": the memo in block " +
                                              std::to_string(block) + " runs past the end");
                out.resize(textLen);
                if (io::preadFull(memoFd, out.data(), textLen, static_cast<off_t>(at + 8)) !=
                    static_cast<ssize_t>(textLen))
                    return io::refused(Fault::Access::Read, memoPath, memoPath, "", errno);
                return Status::OK();
            }
        }
        // dBASE III: up to the first 0x1A (the pair 0x1A 0x1A ends it).
        char buf[kMemoBlock];
        while (at < *size) {
            if (out.size() > kMaxMemo)
                return Status::corruption(memoPath + ": the memo in block " +
                                          std::to_string(block) + " has no end marker");
            const ssize_t r = io::preadFull(memoFd, buf, sizeof buf, static_cast<off_t>(at));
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
        while (!out.empty() && out.back() == '\0')
            out.pop_back();
        if (unterminated)
            *unterminated = true;
        return Status::OK();
    }

    // One entry as exactly f.width bytes at dst. `scratch` is reused between calls.
    Status encodeInto(const Field& f, std::string_view utf8, const TextFormat& fmt, char* dst,
                      std::string& scratch) const {
        switch (f.type) {
            case FieldType::Character: {
                std::string_view s = utf8;
                while (!s.empty() && s.back() == ' ')
                    s.remove_suffix(1);  // the padding holds them anyway
                scratch.clear();
                if (auto st = encodeText(f, s, scratch); !st)
                    return st;
                if (scratch.size() > f.width) {
                    Fault fault;
                    fault.kind = Fault::Kind::TooLong;
                    fault.field = f.name;
                    fault.entry = std::string(s);
                    fault.limit = f.width;
                    fault.actual = static_cast<int>(scratch.size());
                    fault.inBytes = codePage->isUtf8() || codePage->isMultiByte();
                    if (fault.inBytes)
                        return Status::invalidArgument(
                                   f.name + " holds " + std::to_string(f.width) +
                                   " bytes; the entry needs " + std::to_string(scratch.size()))
                            .withFault(std::move(fault));
                    return Status::invalidArgument(f.name + " holds " + std::to_string(f.width) +
                                                   " characters; the entry has " +
                                                   std::to_string(scratch.size()))
                        .withFault(std::move(fault));
                }
                std::copy(scratch.begin(), scratch.end(), dst);
                std::memset(dst + scratch.size(), ' ', f.width - scratch.size());
                return Status::OK();
            }
            case FieldType::Numeric:
            case FieldType::Float:
            case FieldType::Date:
            case FieldType::Logical: {
                auto bytes = f.type == FieldType::Date      ? convert::encodeDate(f, utf8, fmt)
                             : f.type == FieldType::Logical ? convert::encodeLogical(f, utf8)
                                                            : convert::encodeNumber(f, utf8, fmt);
                if (!bytes)
                    return bytes.status();
                std::memcpy(dst, bytes->data(), f.width);
                return Status::OK();
            }
            case FieldType::Memo:
                break;
        }
        return Status::invalidArgument(f.name + ": a memo is not stored in the record");
    }

    // Text in the table's code page, appended to out; refuses what the page cannot hold.
    Status encodeText(const Field& f, std::string_view utf8, std::string& out) const {
        char32_t bad = 0;
        if (codePage->encodeAppend(out, utf8, &bad))
            return Status::OK();
        if (bad == 0xFFFD)
            return Status::invalidArgument(f.name + ": the entry is not valid text (UTF-8)");
        Fault fault;
        fault.kind = Fault::Kind::UnstorableText;
        fault.field = f.name;
        fault.entry = describeCodePoint(bad);
        fault.codePage = codePage->name();
        return Status::invalidArgument(f.name + ": the character " + describeCodePoint(bad) +
                                       " cannot be stored in code page " + codePage->name())
            .withFault(std::move(fault));
    }

    Status encodeMemo(const Field& f, std::string_view utf8, std::string& out) const {
        out.clear();
        if (auto st = encodeText(f, utf8, out); !st)
            return st;
        if (out.find(kEndMarker) != std::string::npos)
            return Status::invalidArgument(f.name + ": a memo cannot hold the character U+001A");
        return Status::OK();
    }

    static void putMemoRef(char* record, const Field& f, std::uint32_t block) {
        const std::string ref = block == 0 ? std::string() : std::to_string(block);
        std::memset(record + f.offset, ' ', f.width - ref.size());
        std::copy(ref.begin(), ref.end(), record + f.offset + f.width - ref.size());
    }

    // The deleted records among first..last, into out (when given) and counted into *n.
    // Large ranges are split among threads that each read their part.
    Status collectDeleted(std::uint32_t first, std::uint32_t last, std::vector<std::uint32_t>* out,
                          std::uint32_t* n) const;
};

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

    Status begin() {
        if (begun)
            return Status::OK();
        if (t->memoFd < 0)
            return Status::notFound(t->path + ": the memo file is missing");
        if (t->dbase4Memo)
            return Status::notSupported(t->memoPath + ": dBASE IV memo files are read only");
        if (io::preadFull(t->memoFd, oldHead, 4, 0) != 4)
            return Status::corruption(t->memoPath + ": the memo header is cut short");
        auto size = io::fileSize(t->memoFd, t->memoPath);
        if (!size)
            return size.status();
        oldSize = *size;
        // Never write over anything in the file, nor far past its end, whatever the header
        // says: the header may be one block ahead of an unpadded last block, no more.
        const std::uint64_t fileBlocks =
            std::max<std::uint64_t>(1, (oldSize + kMemoBlock - 1) / kMemoBlock);
        const std::uint64_t stated = leU32(oldHead);
        next = stated >= fileBlocks && stated <= fileBlocks + 1 ? stated : fileBlocks;
        bufBlock = next;
        begun = true;
        return Status::OK();
    }

    // The stored text (in the table's code page, without end marker); its first block.
    Result<std::uint32_t> add(std::string_view text) {
        if (auto st = begin(); !st)
            return st;
        const std::uint64_t blocks = (text.size() + 2 + kMemoBlock - 1) / kMemoBlock;
        if (next + blocks > 0xFFFFFFFFull)
            return Status::invalidArgument(t->memoPath + " is full");
        const auto block = static_cast<std::uint32_t>(next);
        buf.append(text);
        buf.push_back(kEndMarker);
        buf.push_back(kEndMarker);
        buf.resize((next + blocks - bufBlock) * kMemoBlock, '\0');
        next += blocks;
        if (buf.size() >= kWriteBytes)
            if (auto st = flush(); !st)
                return st;
        return block;
    }

    Status flush() {
        if (buf.empty())
            return Status::OK();
        wroteBlocks = true;
        if (!io::pwriteFull(t->memoFd, buf.data(), buf.size(),
                            static_cast<off_t>(bufBlock * kMemoBlock)))
            return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write",
                               errno);
        bufBlock += buf.size() / kMemoBlock;
        buf.clear();
        return Status::OK();
    }

    // The blocks on disk, then the header that hands them out.
    Status commit() {
        if (!begun)
            return Status::OK();
        if (auto st = flush(); !st)
            return st;
        if (!wroteBlocks)
            return Status::OK();
        if (auto st = io::sync(t->memoFd, t->memoPath); !st)
            return st;
        char head[4];
        putLeU32(head, static_cast<std::uint32_t>(next));
        wroteHead = true;
        if (!io::pwriteFull(t->memoFd, head, 4, 0))
            return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write",
                               errno);
        return io::sync(t->memoFd, t->memoPath);
    }

    // The memo file as it was. Fails when that could not be done.
    Status undo() {
        buf.clear();
        if (!wroteBlocks && !wroteHead)
            return Status::OK();
        Status st;
        if (wroteHead && !io::pwriteFull(t->memoFd, oldHead, 4, 0))
            st = io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
        if (!io::truncate(t->memoFd, static_cast<off_t>(oldSize)) && st)
            st = io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot cut back",
                             errno);
        if (auto s = io::sync(t->memoFd, t->memoPath); !s && st)
            st = s;
        if (st)
            wroteBlocks = wroteHead = false;
        return st;
    }
};

namespace {

// A failure whose undo failed too: the caller is told both, and what to do.
Status undoFailed(const Status& failure, const Status& undo, const std::string& path) {
    if (undo)
        return failure;
    // No fault: what the failure was about matters less now than the state of the file.
    return Status::ioError(failure.message() + "; putting " + path +
                           " back as it was failed too (" + undo.message() +
                           "): check the table before using it again")
        .withFile(path);
}

}  // namespace

struct Table::Batch::Impl {
    const Table* table = nullptr;
    Table::Impl* t = nullptr;
    io::ByteLock lock;
    std::uint32_t at = 0;  // the counted records when the batch began; new ones follow
    char oldHead[7]{};     // date and count as they were
    std::uint32_t count = 0;
    std::uint32_t flushed = 0;  // records written
    std::string buf;            // records not yet written
    EncodedRecord encoded;
    MemoAppend memo;
    bool wrote = false;
    bool headerWritten = false;
    bool done = false;
    Status failure;

    explicit Impl(Table::Impl* owner) : t(owner), memo(owner) {}

    // The files as they were; what that found.
    Status undo() {
        buf.clear();
        Status st;
        if (headerWritten && !io::pwriteFull(t->fd, oldHead, sizeof oldHead, 1))
            st = io::refused(Fault::Access::Write, t->path, t->path, "cannot write the header",
                             errno);
        if (wrote) {
            const off_t end = t->recordOffset(at + 1);
            if (!io::truncate(t->fd, end)) {
                if (st)
                    st = io::refused(Fault::Access::Write, t->path, t->path, "cannot cut back",
                                     errno);
            } else if (!io::pwriteFull(t->fd, &kEndMarker, 1, end) && st) {
                st = io::refused(Fault::Access::Write, t->path, t->path, "cannot write", errno);
            }
        }
        if (headerWritten || wrote)
            if (auto s = io::sync(t->fd, t->path); !s && st)
                st = s;
        if (auto s = memo.undo(); !s && st)
            st = s;
        (void)t->reloadCount();
        done = true;
        lock.release();
        return st;
    }

    // Undoes the batch after `st`; the batch takes nothing more.
    Status fail(const Status& st) {
        failure = undoFailed(st, undo(), t->path);
        return failure;
    }

    Status flush(bool last) {
        if (last)
            buf.push_back(kEndMarker);
        if (buf.empty())
            return Status::OK();
        wrote = true;
        const std::size_t rl = t->header.recordLength;
        if (!io::pwriteFull(t->fd, buf.data(), buf.size(), t->recordOffset(at + flushed + 1)))
            return io::refused(Fault::Access::Write, t->path, t->path, "cannot write", errno);
        flushed += static_cast<std::uint32_t>(buf.size() / rl);
        buf.clear();
        return Status::OK();
    }
};

Table::Batch::Batch(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

Table::Batch::~Batch() {
    if (!d_->done)
        (void)d_->undo();
}

std::uint32_t Table::Batch::rows() const {
    return d_->count;
}

Status Table::encodeRecord(const std::vector<std::string>& utf8Values, const TextFormat& fmt,
                           EncodedRecord& out) const {
    const auto& fields = d_->header.fields;
    if (utf8Values.size() != fields.size())
        return Status::invalidArgument(d_->path + ": " + std::to_string(utf8Values.size()) +
                                       " values given for " + std::to_string(fields.size()) +
                                       " fields");
    out.bytes.resize(d_->header.recordLength);
    char* record = out.bytes.data();
    record[0] = ' ';
    out.memos.clear();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Field& f = fields[k];
        Status st;
        if (f.type == FieldType::Memo) {
            std::memset(record + f.offset, ' ', f.width);
            if (!utf8Values[k].empty()) {
                out.memos.emplace_back(static_cast<int>(k), std::string());
                st = d_->encodeMemo(f, utf8Values[k], out.memos.back().second);
                if (st && out.memos.back().second.empty())
                    out.memos.pop_back();
            }
        } else {
            st = d_->encodeInto(f, utf8Values[k], fmt, record + f.offset, out.scratch);
        }
        if (!st)
            return st;
    }
    return Status::OK();
}

Status Table::Batch::add(const std::vector<std::string>& utf8Values, const TextFormat& fmt) {
    Impl& b = *d_;
    if (b.done)
        return b.failure ? Status::invalidArgument(b.t->path + ": the batch is already committed")
                         : b.failure;
    if (auto st = b.table->encodeRecord(utf8Values, fmt, b.encoded); !st)
        return st;
    return addEncoded(b.encoded);
}

Status Table::Batch::addEncoded(const EncodedRecord& record) {
    Impl& b = *d_;
    if (b.done)
        return b.failure ? Status::invalidArgument(b.t->path + ": the batch is already committed")
                         : b.failure;
    if (record.bytes.size() != b.t->header.recordLength)
        return Status::invalidArgument(b.t->path + ": a record of " +
                                       std::to_string(record.bytes.size()) + " bytes, not " +
                                       std::to_string(b.t->header.recordLength));
    if (static_cast<std::uint64_t>(b.at) + b.count + 1 > 0xFFFFFFFFull)
        return Status::invalidArgument(b.t->path + " cannot hold more records");
    const std::size_t start = b.buf.size();
    b.buf.append(record.bytes);
    for (const auto& [k, text] : record.memos) {
        auto block = b.memo.add(text);
        if (!block)
            return b.fail(block.status());
        Table::Impl::putMemoRef(b.buf.data() + start,
                                b.t->header.fields[static_cast<std::size_t>(k)], *block);
    }
    ++b.count;
    if (b.buf.size() >= kWriteBytes)
        if (auto st = b.flush(false); !st)
            return b.fail(st);
    return Status::OK();
}

Result<std::uint32_t> Table::Batch::uncountedRecords() const {
    const Impl& b = *d_;
    const Table::Impl& t = *b.t;
    auto size = io::fileSize(t.fd, t.path);
    if (!size)
        return size.status();
    const std::uint64_t rl = t.header.recordLength;
    std::uint32_t n = 0;
    char flag = 0;
    for (std::uint64_t r = static_cast<std::uint64_t>(t.header.recordCount) + 1;
         r <= 0xFFFFFFFFull && t.header.headerLength + r * rl <= *size; ++r) {
        if (io::preadFull(t.fd, &flag, 1, t.recordOffset(static_cast<std::uint32_t>(r))) != 1)
            return io::refused(Fault::Access::Read, t.path, t.path, "cannot read", errno);
        if (flag != ' ' && flag != '*')
            break;
        ++n;
    }
    return n;
}

Result<std::uint32_t> Table::Batch::commit() {
    Impl& b = *d_;
    if (b.done)
        return b.failure ? Status::invalidArgument(b.t->path + ": the batch is already committed")
                         : b.failure;
    Table::Impl& t = *b.t;
    if (b.count == 0) {
        b.done = true;
        b.lock.release();
        return b.at + 1;
    }
    if (auto st = b.memo.commit(); !st)
        return b.fail(st);
    if (auto st = b.flush(true); !st)
        return b.fail(st);
    const std::uint32_t total = b.at + b.count;
    const auto end = static_cast<std::uint64_t>(t.recordOffset(total + 1)) + 1;
    auto size = io::fileSize(t.fd, t.path);
    if (!size)
        return b.fail(size.status());
    // A longer file held a torn record (or uncounted ones) past ours: they go.
    if (*size > end && !io::truncate(t.fd, static_cast<off_t>(end)))
        return b.fail(io::refused(Fault::Access::Write, t.path, t.path, "cannot truncate", errno));
    if (auto st = io::sync(t.fd, t.path); !st)
        return b.fail(st);
    // Only now do the new records count.
    char head[7];
    std::uint8_t today[3];
    todayBytes(today);
    for (int k = 0; k < 3; ++k)
        head[k] = static_cast<char>(today[k]);
    putLeU32(head + 3, total);
    b.headerWritten = true;
    if (!io::pwriteFull(t.fd, head, sizeof head, 1))
        return b.fail(
            io::refused(Fault::Access::Write, t.path, t.path, "cannot write the header", errno));
    // A header that may not have reached the disk is taken back too: the caller is told
    // the records were not stored, so they must not turn up later.
    if (auto st = io::sync(t.fd, t.path); !st)
        return b.fail(st);
    t.header.year = today[0];
    t.header.month = today[1];
    t.header.day = today[2];
    t.header.recordCount = total;
    (void)t.computeReadable(end);
    b.done = true;
    b.lock.release();
    return b.at + 1;
}

Status Table::Batch::abandon() {
    if (d_->done)
        return Status::OK();
    return d_->undo();
}

Result<std::unique_ptr<Table::Batch>> Table::beginAppend() {
    if (auto st = d_->writable(); !st)
        return st;
    auto b = std::make_unique<Batch::Impl>(d_.get());
    b->table = this;
    if (auto st =
            b->lock.acquire(d_->fd, io::appendLockOffset(), d_->lockTimeout, d_->path, d_->path, 0);
        !st)
        return st;
    if (auto st = d_->reloadCount(); !st)
        return st;
    b->at = d_->readable;  // overwrites a torn record left by a crash
    if (io::preadFull(d_->fd, b->oldHead, sizeof b->oldHead, 1) !=
        static_cast<ssize_t>(sizeof b->oldHead))
        return io::refused(Fault::Access::Read, d_->path, d_->path, "cannot read the header",
                           errno);
    b->buf.reserve(kWriteBytes + d_->header.recordLength + 1);
    return std::make_unique<Batch>(std::move(b));
}

Status Table::Impl::collectDeleted(std::uint32_t first, std::uint32_t last,
                                   std::vector<std::uint32_t>* out, std::uint32_t* n) const {
    *n = 0;
    if (first < 1)
        first = 1;
    if (first > last)
        return Status::OK();
    const std::size_t rl = header.recordLength;
    struct Part {
        std::uint32_t from = 0, to = 0, n = 0;
        std::vector<std::uint32_t> found;
        Status st;
    };
    auto work = [&](Part& p) {
        if (rl >= 8192) {
            // Long records: one byte each is cheaper than reading them whole.
            for (std::uint32_t r = p.from; r <= p.to; ++r) {
                char flag;
                if (io::preadFull(fd, &flag, 1, recordOffset(r)) != 1) {
                    p.st = io::refused(Fault::Access::Read, path, path, "cannot read", errno);
                    return;
                }
                if (flag == '*') {
                    ++p.n;
                    if (out)
                        p.found.push_back(r);
                }
            }
            return;
        }
        const std::size_t perChunk = std::max<std::size_t>(1, (256u << 10) / rl);
        std::string buf(perChunk * rl, '\0');
        for (std::uint32_t r = p.from; r <= p.to;) {
            const std::size_t want = std::min<std::size_t>(perChunk, p.to - r + 1);
            const ssize_t got = io::preadFull(fd, buf.data(), want * rl, recordOffset(r));
            if (got < 0) {
                p.st = io::refused(Fault::Access::Read, path, path, "cannot read", errno);
                return;
            }
            const std::size_t whole = static_cast<std::size_t>(got) / rl;
            const char* b = buf.data();
            for (std::size_t k = 0; k < whole; ++k) {
                if (b[k * rl] == '*') {
                    ++p.n;
                    if (out)
                        p.found.push_back(r + static_cast<std::uint32_t>(k));
                }
            }
            if (whole < want) {
                p.st = Status::corruption(recordName(r + static_cast<std::uint32_t>(whole)) +
                                          " is cut short by the end of the file");
                return;
            }
            r += static_cast<std::uint32_t>(want);
        }
    };
    // Threads only where reading is the work: 64 MB and more.
    const std::uint64_t records = static_cast<std::uint64_t>(last) - first + 1;
    const std::uint64_t bytes = rl >= 8192 ? records * 4096 : records * rl;
    unsigned threads = 1;
    if (bytes >= (64u << 20))
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<Part> parts(threads);
    const std::uint64_t each = (records + threads - 1) / threads;
    for (unsigned i = 0; i < threads; ++i) {
        const std::uint64_t from = first + i * each;
        parts[i].from = static_cast<std::uint32_t>(std::min<std::uint64_t>(from, last + 1ull));
        parts[i].to = static_cast<std::uint32_t>(std::min<std::uint64_t>(from + each - 1, last));
    }
    if (threads == 1) {
        work(parts[0]);
    } else {
        std::vector<std::thread> pool;
        for (unsigned i = 1; i < threads; ++i)
            if (parts[i].from <= parts[i].to)
                pool.emplace_back(work, std::ref(parts[i]));
        work(parts[0]);
        for (auto& th : pool)
            th.join();
    }
    for (auto& p : parts) {
        if (!p.st)
            return p.st;
        *n += p.n;
        if (out)
            out->insert(out->end(), p.found.begin(), p.found.end());
    }
    return Status::OK();
}

Table::Table(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Table::~Table() = default;

Result<std::unique_ptr<Table>> Table::open(const std::string& path, OpenMode mode) {
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->readOnly = mode == OpenMode::ReadOnly;
    if (!d->readOnly)
        io::ignoreFileSizeSignal();
    const int flags = (d->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    d->fd = ::open(path.c_str(), flags);
    if (d->fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            Fault fault;
            fault.kind = Fault::Kind::NoTable;
            fault.file = path;
            return Status::notFound(path + " does not exist").withFault(std::move(fault));
        }
        return io::refused(Fault::Access::Open, path, path,
                           d->readOnly ? "cannot open" : "cannot open for reading and writing",
                           err);
    }
    struct stat st {};
    if (::fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::ioError(path + " is not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string head(std::min<std::uint64_t>(size, kMaxHeaderBytes), '\0');
    if (io::preadFull(d->fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
    auto header = parseHeader(head, size, path);
    if (!header)
        return header.status();
    d->header = std::move(*header);

    // Code page: a .cpg beside the table wins over the driver byte; 1252 when neither says.
    // One that is a guess (a .cpg naming nothing known, an unknown driver byte) is read with
    // a warning, and writes wait until a .cpg says which it is.
    std::string cpgFault;
    const std::string cpg = sibling(path, ".cpg");
    if (!cpg.empty()) {
        std::string text(512, '\0');
        const int cfd = ::open(cpg.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = cfd >= 0 ? io::preadFull(cfd, text.data(), text.size(), 0) : -1;
        if (cfd >= 0)
            ::close(cfd);
        if (n < 0)
            return io::refused(Fault::Access::Read, cpg, cpg, "cannot read", errno);
        text.resize(static_cast<std::size_t>(n));
        const std::string line = quoteLine(text);
        Result<std::shared_ptr<const CodePage>> named = Status::notFound("");
        if (auto number = CodePage::fromCpgText(line))
            named = CodePage::get(*number);
        else if (looksLikeCharsetName(line))
            named = CodePage::byName(line);
        if (named) {
            d->codePage = *named;
            d->cpgPath = cpg;
        } else {
            cpgFault = cpg + ": '" + line + "' names no code page this program knows";
        }
    }
    if (!d->codePage) {
        const std::uint8_t driver = d->header.driver;
        const int fromDriver = CodePage::fromDriverByte(driver);
        std::string source;
        if (fromDriver != 0) {
            auto page = CodePage::get(fromDriver);
            if (!page)
                return Status::notSupported(path + ": language driver " + hexByte(driver) +
                                            " names " + page.status().message());
            d->codePage = *page;
            source = "the language driver " + hexByte(driver);
        } else {
            auto page = CodePage::get(1252);
            if (!page)
                return Status::notSupported(path + ": " + page.status().message());
            d->codePage = *page;
            source = driver == 0 ? "the default" : "a guess";
            if (driver != 0 && cpgFault.empty()) {
                d->codePageGuess = "the language driver byte " + hexByte(driver) +
                                   " names no code page this program knows";
                d->openWarnings.push_back(path + ": " + d->codePageGuess +
                                          "; the text is read as 1252 (Windows ANSI)");
                d->writeRefusal = "its code page is not known (language driver " + hexByte(driver) +
                                  "), so no text is written into it until a .cpg file beside it "
                                  "names the code page (" +
                                  stripExtension(io::baseName(path)) + ".cpg holding 1252, say)";
            }
        }
        if (!cpgFault.empty()) {
            d->codePageGuess = io::baseName(cpg) + " names no code page this program knows";
            d->openWarnings.push_back(cpgFault + "; the text is read as " + d->codePage->name() +
                                      " (" + source + ")");
            d->writeRefusal = "its code page is not known (" + io::baseName(cpg) +
                              " names none this program knows), so no text is written into it "
                              "until the .cpg names the code page (1252, say) or is removed";
        }
    }

    // Field names decoded in the code page, each one unique.
    std::vector<std::string> nameNotes;
    const auto names = shownFieldNames(
        d->header.rawNames,
        [&](std::string_view raw) {
            std::string out;
            d->codePage->decodeAppend(out, raw);
            return out;
        },
        nameNotes);
    for (std::size_t k = 0; k < names.size(); ++k)
        d->header.fields[k].name = names[k];
    for (const auto& [field, text] : d->header.leniencies)
        d->leniencies.push_back(
            field < 0
                ? text
                : "field " + d->header.fields[static_cast<std::size_t>(field)].name + ": " + text);
    d->leniencies.insert(d->leniencies.end(), nameNotes.begin(), nameNotes.end());

    if (d->header.hasMemo() || d->header.version == 0x83 || d->header.version == 0x8B) {
        d->memoPath = sibling(path, ".dbt");
        if (d->memoPath.empty()) {
            if (d->header.hasMemo())
                return Status::notFound(path + ": its memo file " +
                                        stripExtension(io::baseName(path)) + ".dbt is missing");
        } else {
            d->memoFd = ::open(d->memoPath.c_str(), flags);
            if (d->memoFd < 0)
                return io::refused(Fault::Access::Open, d->memoPath, d->memoPath, "cannot open",
                                   errno);
            d->dbase4Memo = d->header.version == 0x8B;
            if (d->dbase4Memo) {
                char bs[2];
                if (io::preadFull(d->memoFd, bs, 2, 20) == 2) {
                    const unsigned v = static_cast<unsigned char>(bs[0]) |
                                       (static_cast<unsigned char>(bs[1]) << 8);
                    if (v >= 64 && v % 64 == 0)
                        d->memoBlockSize = v;
                }
            }
        }
    }
    if (auto s = d->computeReadable(size); !s)
        return s;
    return std::unique_ptr<Table>(new Table(std::move(d)));
}

Status Table::create(const std::string& path, const std::vector<FieldSpec>& fields) {
    auto header = buildHeader(fields, CodePage::driverByteFor(1252));
    if (!header)
        return Status::invalidArgument(path + ": " + header.status().message());
    if (::access(path.c_str(), F_OK) == 0)
        return Status::invalidArgument(path + " already exists");
    const bool memo = static_cast<unsigned char>((*header)[0]) == 0x83;
    std::string memoPath;
    if (memo) {
        memoPath = stripExtension(path) + ".dbt";
        std::string block(kMemoBlock, '\0');
        putLeU32(block.data(), 1);
        block[16] = 0x03;
        if (auto st = io::createFileExclusive(memoPath, block); !st)
            return st;
    }
    std::string bytes = std::move(*header);
    bytes.push_back(kEndMarker);
    auto st = io::createFileExclusive(path, bytes);
    if (!st && memo)
        ::unlink(memoPath.c_str());
    return st;
}

Result<std::string> Table::findTableFile(const std::string& folder, const std::string& table) {
    struct stat st {};
    Fault fault;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fault.kind = Fault::Kind::NoFolder;
        fault.file = folder;
        return Status::notFound("the data folder " + folder + " does not exist")
            .withFault(std::move(fault));
    }
    const std::string found = io::findIgnoringCase(folder, table + ".dbf");
    if (found.empty()) {
        fault.kind = Fault::Kind::NoTable;
        fault.file = (folder.ends_with('/') ? folder : folder + "/") + table + ".dbf";
        return Status::notFound("there is no table file " + table + ".dbf in " + folder)
            .withFault(std::move(fault));
    }
    return found;
}

const std::string& Table::path() const {
    return d_->path;
}
const std::string& Table::memoPath() const {
    return d_->memoPath;
}
std::uint8_t Table::version() const {
    return d_->header.version;
}
bool Table::readOnly() const {
    return d_->readOnly;
}
const std::vector<Field>& Table::fields() const {
    return d_->header.fields;
}
int Table::codePage() const {
    return d_->codePage->number();
}
std::string Table::codePageName() const {
    return d_->codePage->name();
}
std::uint8_t Table::languageDriver() const {
    return d_->header.driver;
}
const std::string& Table::codePageFile() const {
    return d_->cpgPath;
}
std::uint16_t Table::headerLength() const {
    return d_->header.headerLength;
}
std::uint16_t Table::recordLength() const {
    return d_->header.recordLength;
}
std::uint32_t Table::headerRecordCount() const {
    return d_->header.recordCount;
}
std::uint32_t Table::recordCount() const {
    return d_->readable;
}
const std::vector<std::string>& Table::warnings() const {
    return d_->warnings;
}
const std::vector<std::string>& Table::leniencies() const {
    return d_->leniencies;
}
const std::string& Table::writeRefusal() const {
    return d_->writeRefusal;
}
const std::string& Table::codePageGuess() const {
    return d_->codePageGuess;
}
std::chrono::milliseconds Table::lockTimeout() const {
    return d_->lockTimeout;
}
void Table::setLockTimeout(std::chrono::milliseconds timeout) {
    d_->lockTimeout = timeout;
}

int Table::fieldIndex(std::string_view name) const {
    const auto& fs = d_->header.fields;
    for (std::size_t k = 0; k < fs.size(); ++k)
        if (fs[k].name == name)
            return static_cast<int>(k);
    return -1;
}

std::string Table::lastUpdate() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1900 + d_->header.year, d_->header.month,
                  d_->header.day);
    return buf;
}

Status Table::refresh() {
    return d_->reloadCount();
}

Result<RawRecord> Table::read(std::uint32_t recno) const {
    RawRecord r;
    if (auto st = readInto(recno, r); !st)
        return st;
    return r;
}

Status Table::readInto(std::uint32_t recno, RawRecord& out) const {
    if (recno < 1 || recno > d_->readable)
        return Status::noRecord(d_->path + " has no record " + std::to_string(recno) +
                                " (it holds " + std::to_string(d_->readable) + ")");
    return d_->readRecord(recno, out.bytes);
}

Status Table::scan(std::uint32_t first,
                   const std::function<bool(std::uint32_t, std::string_view)>& fn) const {
    return scan(first, d_->readable, fn);
}

Status Table::scan(std::uint32_t first, std::uint32_t last,
                   const std::function<bool(std::uint32_t, std::string_view)>& fn) const {
    const std::size_t rl = d_->header.recordLength;
    return d_->scanRuns(first, last, false,
                        [&](std::uint32_t recno, std::uint32_t n, std::string_view run) {
                            for (std::uint32_t k = 0; k < n; ++k)
                                if (!fn(recno + k, run.substr(k * rl, rl)))
                                    return false;
                            return true;
                        });
}

Status Table::scanBlocks(
    std::uint32_t first, std::uint32_t last, bool backward,
    const std::function<bool(std::uint32_t, std::uint32_t, std::string_view)>& fn) const {
    return d_->scanRuns(first, last, backward, fn);
}

Status Table::liveRecords(std::vector<std::uint32_t>& out, std::uint32_t first) const {
    const std::size_t rl = d_->header.recordLength;
    if (rl >= 8192) {
        // Long records: one byte each is cheaper than reading them whole.
        for (std::uint32_t r = std::max<std::uint32_t>(first, 1); r <= d_->readable; ++r) {
            char flag;
            if (io::preadFull(d_->fd, &flag, 1, d_->recordOffset(r)) != 1)
                return io::refused(Fault::Access::Read, d_->path, d_->path, "cannot read", errno);
            if (flag != '*')
                out.push_back(r);
        }
        return Status::OK();
    }
    return scan(first, [&out](std::uint32_t recno, std::string_view rec) {
        if (rec[0] != '*')
            out.push_back(recno);
        return true;
    });
}

Result<std::vector<std::uint32_t>> Table::liveRecords() const {
    std::vector<std::uint32_t> out;
    out.reserve(d_->readable);
    if (auto st = liveRecords(out, 1); !st)
        return st;
    return out;
}

Status Table::deletedRecords(std::vector<std::uint32_t>& out, std::uint32_t first) const {
    std::uint32_t n = 0;
    return d_->collectDeleted(first, d_->readable, &out, &n);
}

Result<std::uint32_t> Table::countDeleted() const {
    std::uint32_t n = 0;
    if (auto st = d_->collectDeleted(1, d_->readable, nullptr, &n); !st)
        return st;
    return n;
}

// One field's text onto out. False only for a memo that cannot be read, with `fault` set: no
// Status is made on the way of every other field.
bool Table::Impl::appendFieldText(std::string& out, std::string_view record, const Field& f,
                                  const TextFormat& fmt, Status& fault) const {
    const std::string_view bytes = record.substr(f.offset, f.width);
    // Bytes beyond ASCII in N, F, D or L are no number, date or logical but text another
    // program stored there: shown in the table's code page as text is, never as bytes that
    // are no UTF-8.
    if (f.type != FieldType::Character && f.type != FieldType::Memo && !isAscii(bytes)) {
        codePage->decodeAppend(out, convert::trimBlank(bytes));
        return true;
    }
    switch (f.type) {
        case FieldType::Character:
            codePage->decodeAppend(out, withoutPadding(bytes));
            return true;
        case FieldType::Numeric:
        case FieldType::Float:
            convert::appendNumberText(out, bytes, fmt.decimalPoint);
            return true;
        case FieldType::Date:
            convert::appendDateText(out, bytes, fmt);
            return true;
        case FieldType::Logical:
            convert::appendLogicalText(out, bytes);
            return true;
        case FieldType::Memo: {
            std::string memo;
            fault = readMemo(bytes, memo, f.name);
            if (!fault)
                return false;
            codePage->decodeAppend(out, memo);
            return true;
        }
    }
    return true;
}

Status Table::Impl::checkRecordLength(std::string_view record) const {
    if (record.size() == header.recordLength)
        return Status::OK();
    return Status::invalidArgument(path + ": a record of " + std::to_string(record.size()) +
                                   " bytes, not " + std::to_string(header.recordLength));
}

Status Table::appendText(std::string& out, std::string_view record, int field,
                         const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    Status st = d_->checkRecordLength(record);
    if (st)
        (void)d_->appendFieldText(out, record, fs[static_cast<std::size_t>(field)], fmt, st);
    return st;
}

Status Table::appendRecordText(std::string& out, std::string_view record, char separator,
                               const TextFormat& fmt, std::size_t* starts) const {
    Status st = d_->checkRecordLength(record);
    if (!st)
        return st;
    const Field* f = d_->header.fields.data();
    const std::size_t n = d_->header.fields.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k)
            out.push_back(separator);
        starts[k] = out.size();
        if (!d_->appendFieldText(out, record, f[k], fmt, st))
            break;
    }
    return st;
}

Result<std::string> Table::text(std::string_view record, int field, const TextFormat& fmt) const {
    std::string out;
    if (auto st = appendText(out, record, field, fmt); !st)
        return st;
    return out;
}

Status Table::checkField(std::string_view record, int field) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size() ||
        record.size() != d_->header.recordLength)
        return Status::invalidArgument(d_->path + ": no such field or record");
    const Field& f = fs[static_cast<std::size_t>(field)];
    if (f.type == FieldType::Character) {
        if (d_->codePage->hasUndefined(record.substr(f.offset, f.width)))
            return Status::corruption(f.name + " holds bytes that code page " +
                                      d_->codePage->name() + " does not define");
        return Status::OK();
    }
    if (f.type != FieldType::Memo)
        return Status::OK();
    std::string memo;
    bool unterminated = false;
    if (auto st = d_->readMemo(record.substr(f.offset, f.width), memo, f.name, &unterminated); !st)
        return st;
    if (unterminated)
        return Status::corruption(
            d_->memoPath + ": " + f.name + ": the memo in block " +
            std::string(convert::trimBlank(record.substr(f.offset, f.width))) +
            " has no end marker (0x1A); it runs to the end of the file");
    if (d_->codePage->hasUndefined(memo))
        return Status::corruption(d_->memoPath + ": " + f.name +
                                  ": the memo holds bytes that code page " + d_->codePage->name() +
                                  " does not define");
    return Status::OK();
}

Result<std::string> Table::encode(int field, std::string_view utf8, const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    const Field& f = fs[static_cast<std::size_t>(field)];
    std::string bytes;
    if (f.type == FieldType::Memo) {
        if (auto st = d_->encodeMemo(f, utf8, bytes); !st)
            return st;
        return bytes;
    }
    bytes.resize(f.width);
    std::string scratch;
    if (auto st = d_->encodeInto(f, utf8, fmt, bytes.data(), scratch); !st)
        return st;
    return bytes;
}

Result<std::uint32_t> Table::append(const std::vector<std::string>& utf8Values,
                                    const TextFormat& fmt) {
    return appendMany({utf8Values}, fmt);
}

Result<std::uint32_t> Table::appendMany(const std::vector<std::vector<std::string>>& rows,
                                        const TextFormat& fmt) {
    if (auto st = d_->writable(); !st)
        return st;
    if (rows.empty())
        return Status::invalidArgument(d_->path + ": nothing to append");
    // Every row is checked before the lock is taken, so a refused one costs no writes.
    std::string scratch;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != d_->header.fields.size())
            return Status::invalidArgument(d_->path + ": " + std::to_string(rows[r].size()) +
                                           " values given for " +
                                           std::to_string(d_->header.fields.size()) + " fields");
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            const Field& f = d_->header.fields[k];
            Status st;
            if (f.type == FieldType::Memo) {
                st = d_->encodeMemo(f, rows[r][k], scratch);
            } else {
                std::string bytes(f.width, ' ');
                st = d_->encodeInto(f, rows[r][k], fmt, bytes.data(), scratch);
            }
            if (!st)
                return rows.size() == 1 ? st
                                        : Status::invalidArgument("row " + std::to_string(r + 1) +
                                                                  ": " + st.message());
        }
    }
    auto batch = beginAppend();
    if (!batch)
        return batch.status();
    for (const auto& row : rows)
        if (auto st = (*batch)->add(row, fmt); !st)
            return st;
    return (*batch)->commit();
}

Status Table::update(std::uint32_t recno, const RawRecord& original,
                     const std::vector<std::optional<std::string>>& changedUtf8,
                     const TextFormat& fmt) {
    if (auto st = d_->writable(); !st)
        return st;
    const auto& fs = d_->header.fields;
    if (changedUtf8.size() > fs.size())
        return Status::invalidArgument(d_->path + ": " + std::to_string(changedUtf8.size()) +
                                       " values given for " + std::to_string(fs.size()) +
                                       " fields");
    if (original.bytes.size() != d_->header.recordLength)
        return Status::invalidArgument(d_->recordName(recno) +
                                       ": the record as read before editing is missing");
    if (auto st = d_->checkRecno(recno); !st)
        return st;
    // Everything is checked before anything is locked or written.
    std::vector<std::pair<int, std::string>> encoded;
    for (std::size_t k = 0; k < changedUtf8.size(); ++k) {
        if (!changedUtf8[k])
            continue;
        auto bytes = encode(static_cast<int>(k), *changedUtf8[k], fmt);
        if (!bytes)
            return bytes.status();
        encoded.emplace_back(static_cast<int>(k), std::move(*bytes));
    }

    io::ByteLock lock;
    if (auto st = lock.acquire(d_->fd, io::recordLockOffset(recno), d_->lockTimeout,
                               d_->recordName(recno), d_->path, recno);
        !st)
        return st;
    std::string current;
    if (auto st = d_->readRecord(recno, current); !st)
        return st;
    if (current != original.bytes) {
        Fault fault;
        fault.kind = Fault::Kind::ChangedByOther;
        fault.file = d_->path;
        fault.record = recno;
        std::string now;
        if (current[0] != original.bytes[0]) {
            now = current[0] == '*' ? " and deleted it" : " and restored it";
            if (current[0] == '*')
                fault.kind = Fault::Kind::DeletedByOther;
        } else {
            for (std::size_t k = 0; k < fs.size(); ++k) {
                const Field& f = fs[k];
                if (current.compare(f.offset, f.width, original.bytes, f.offset, f.width) == 0)
                    continue;
                auto t = text(current, static_cast<int>(k), fmt);
                const std::string value = t ? *t : std::string("?");
                now += (now.empty() ? "; it now holds " : ", ") + f.name + " '" + value + "'";
                fault.values.emplace_back(f.name, value);
            }
        }
        return Status::conflict(d_->recordName(recno) +
                                " was changed by another user since you began editing it" + now +
                                ". Nothing was written.")
            .withFault(std::move(fault));
    }

    std::string updated = current;
    std::vector<std::pair<int, const std::string*>> memos;
    for (auto& [k, bytes] : encoded) {
        const Field& f = fs[static_cast<std::size_t>(k)];
        if (f.type == FieldType::Memo) {
            // Unchanged text keeps its blocks.
            std::string old;
            if (d_->readMemo(std::string_view(current).substr(f.offset, f.width), old, f.name) &&
                old == bytes)
                continue;
            memos.emplace_back(k, &bytes);
            continue;
        }
        updated.replace(f.offset, f.width, bytes);
    }
    // New memo blocks go after the memo file's end, under the append lock; a failure later
    // on cuts them off again.
    io::ByteLock memoLock;
    MemoAppend memo(d_.get());
    if (!memos.empty()) {
        if (auto st = memoLock.acquire(d_->fd, io::appendLockOffset(), d_->lockTimeout, d_->path,
                                       d_->path, 0);
            !st)
            return st;
        for (const auto& [k, bytes] : memos) {
            std::uint32_t block = 0;
            if (!bytes->empty()) {
                auto b = memo.add(*bytes);
                if (!b)
                    return undoFailed(b.status(), memo.undo(), d_->memoPath);
                block = *b;
            }
            Impl::putMemoRef(updated.data(), fs[static_cast<std::size_t>(k)], block);
        }
        if (auto st = memo.commit(); !st)
            return undoFailed(st, memo.undo(), d_->memoPath);
    }
    if (updated == current)
        return Status::OK();
    const off_t at = d_->recordOffset(recno);
    Status st;
    if (!io::pwriteFull(d_->fd, updated.data(), updated.size(), at))
        st = io::refused(Fault::Access::Write, d_->path, d_->recordName(recno), "cannot write",
                         errno);
    if (st)
        st = io::sync(d_->fd, d_->path);
    if (!st) {
        // A short write would leave the record half old, half new: put the old bytes back,
        // so the record is as it was and the caller's values are still only pending.
        Status undo;
        if (!io::pwriteFull(d_->fd, current.data(), current.size(), at))
            undo = io::refused(Fault::Access::Write, d_->path, d_->recordName(recno),
                               "cannot write", errno);
        if (auto s = io::sync(d_->fd, d_->path); !s && undo)
            undo = s;
        if (auto s = memo.undo(); !s && undo)
            undo = s;
        return undoFailed(st, undo, d_->path);
    }
    return st;
}

Status Table::setDeleted(std::uint32_t recno, bool deleted) {
    if (auto st = d_->writable(); !st)
        return st;
    if (auto st = d_->checkRecno(recno); !st)
        return st;
    io::ByteLock lock;
    if (auto st = lock.acquire(d_->fd, io::recordLockOffset(recno), d_->lockTimeout,
                               d_->recordName(recno), d_->path, recno);
        !st)
        return st;
    const off_t at = d_->recordOffset(recno);
    char was = 0;
    if (io::preadFull(d_->fd, &was, 1, at) != 1)
        return io::refused(Fault::Access::Read, d_->path, d_->recordName(recno), "cannot read",
                           errno);
    const char flag = deleted ? '*' : ' ';
    if (was == flag)
        return Status::OK();
    Status st;
    if (!io::pwriteFull(d_->fd, &flag, 1, at))
        st = io::refused(Fault::Access::Write, d_->path, d_->recordName(recno), "cannot write",
                         errno);
    if (st)
        st = io::sync(d_->fd, d_->path);
    if (!st) {
        Status undo;
        if (!io::pwriteFull(d_->fd, &was, 1, at))
            undo = io::refused(Fault::Access::Write, d_->path, d_->recordName(recno),
                               "cannot write", errno);
        if (auto s = io::sync(d_->fd, d_->path); !s && undo)
            undo = s;
        return undoFailed(st, undo, d_->path);
    }
    return st;
}

std::string describe(const Field& field) {
    std::string s(1, static_cast<char>(field.type));
    s += " " + std::to_string(field.width);
    if (field.decimals > 0)
        s += "." + std::to_string(field.decimals);
    return s;
}

}  // namespace tally::dbase
