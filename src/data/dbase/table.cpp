#include "data/dbase/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/dbase/codepage.h"
#include "data/dbase/convert.h"
#include "data/dbase/header.h"
#include "data/dbase/io.h"

namespace tally::dbase {

namespace {

constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kScanBytes = 1 << 20;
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
    std::vector<std::string> warnings;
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

    Status writable() const {
        if (readOnly)
            return Status::notSupported(path + " is open read-only");
        return Status::OK();
    }

    // Re-reads the header count and the size; recomputes what can be read and the warnings.
    Status reloadCount() {
        char buf[4];
        if (io::preadFull(fd, buf, 4, 4) != 4)
            return Status::ioError(path + ": cannot read the header: " + io::errnoText(errno));
        header.recordCount = leU32(buf);
        auto size = io::fileSize(fd, path);
        if (!size)
            return size.status();
        return computeReadable(*size);
    }

    Status computeReadable(std::uint64_t size) {
        warnings.clear();
        const std::uint64_t data = size > header.headerLength ? size - header.headerLength : 0;
        const std::uint64_t whole = data / header.recordLength;
        const std::uint64_t rest = data % header.recordLength;
        const std::uint64_t count = header.recordCount;
        if (count > whole) {
            readable = static_cast<std::uint32_t>(whole);
            std::string w = path + ": the header counts " + plural(count, "record") +
                            ", but the file holds only " + plural(whole, "whole record");
            if (rest > 1)
                w += " and " + plural(rest, "byte") + " of a torn one";
            warnings.push_back(w);
        } else {
            readable = static_cast<std::uint32_t>(count);
            const std::uint64_t extra = data - count * header.recordLength;
            if (extra > 1) {
                std::string w = path + ": the header counts " + plural(count, "record") +
                                ", but the file holds " + plural(whole, "whole record");
                if (whole == count)
                    w += " and " + plural(extra, "byte") + " after them";
                warnings.push_back(w);
            }
        }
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
            return Status::ioError(recordName(recno) + ": cannot read: " + io::errnoText(errno));
        if (static_cast<std::size_t>(r) != out.size())
            return Status::corruption(recordName(recno) + " is cut short by the end of the file");
        return Status::OK();
    }

    // The memo text of a block reference, in the table's code page.
    Status readMemo(std::string_view ref, std::string& out, const std::string& fieldName) const {
        out.clear();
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
                    return Status::ioError(memoPath + ": " + io::errnoText(errno));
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
        return Status::OK();
    }

    // Writes memo texts (stored bytes) to new blocks; the caller holds the append lock.
    // Returns the first block of each (0 for an empty text).
    Status writeMemos(const std::vector<std::string*>& texts, std::vector<std::uint32_t>& blocks) {
        blocks.assign(texts.size(), 0);
        if (texts.empty())
            return Status::OK();
        if (memoFd < 0)
            return Status::notFound(path + ": the memo file is missing");
        if (dbase4Memo)
            return Status::notSupported(memoPath + ": dBASE IV memo files are read only");
        char head[4];
        if (io::preadFull(memoFd, head, 4, 0) != 4)
            return Status::corruption(memoPath + ": the memo header is cut short");
        auto size = io::fileSize(memoFd, memoPath);
        if (!size)
            return size.status();
        // Never write over anything in the file, nor far past its end, whatever the header
        // says: the header may be one block ahead of an unpadded last block, no more.
        const std::uint64_t fileBlocks =
            std::max<std::uint64_t>(1, (*size + kMemoBlock - 1) / kMemoBlock);
        const std::uint64_t stated = leU32(head);
        std::uint64_t next = stated >= fileBlocks && stated <= fileBlocks + 1 ? stated : fileBlocks;
        std::string out;
        const std::uint64_t first = next;
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (texts[k]->empty())
                continue;
            blocks[k] = static_cast<std::uint32_t>(next);
            out += *texts[k];
            out.push_back(kEndMarker);
            out.push_back(kEndMarker);
            out.resize((out.size() + kMemoBlock - 1) / kMemoBlock * kMemoBlock, '\0');
            next = first + out.size() / kMemoBlock;
        }
        if (out.empty())
            return Status::OK();
        if (next > 0xFFFFFFFFu || next > 9999999999ull)
            return Status::invalidArgument(memoPath + " is full");
        // The new blocks all lie past the old end, so a failed write is undone by cutting
        // the file back to its old size.
        Status st;
        if (!io::pwriteFull(memoFd, out.data(), out.size(), static_cast<off_t>(first * kMemoBlock)))
            st = Status::ioError(memoPath + ": cannot write: " + io::errnoText(errno));
        if (st)
            st = io::sync(memoFd, memoPath);
        if (!st) {
            (void)::ftruncate(memoFd, static_cast<off_t>(*size));
            return st;
        }
        const std::string oldHead(head, 4);
        putLeU32(head, static_cast<std::uint32_t>(next));
        if (!io::pwriteFull(memoFd, head, 4, 0))
            st = Status::ioError(memoPath + ": cannot write: " + io::errnoText(errno));
        if (st)
            st = io::sync(memoFd, memoPath);
        if (!st) {
            (void)io::pwriteFull(memoFd, oldHead.data(), 4, 0);
            (void)::ftruncate(memoFd, static_cast<off_t>(*size));
            (void)io::sync(memoFd, memoPath);
        }
        return st;
    }

    // Encodes one row into `record` (flag included). Memo texts are collected, not written.
    Status encodeRow(const Table& table, const std::vector<std::string>& values,
                     const TextFormat& fmt, std::string& record,
                     std::vector<std::pair<int, std::string>>& memos) const {
        if (values.size() != header.fields.size())
            return Status::invalidArgument(path + ": " + std::to_string(values.size()) +
                                           " values given for " +
                                           std::to_string(header.fields.size()) + " fields");
        record.assign(header.recordLength, ' ');
        for (std::size_t k = 0; k < values.size(); ++k) {
            auto bytes = table.encode(static_cast<int>(k), values[k], fmt);
            if (!bytes)
                return bytes.status();
            const Field& f = header.fields[k];
            if (f.type == FieldType::Memo) {
                if (!bytes->empty())
                    memos.emplace_back(static_cast<int>(k), std::move(*bytes));
                continue;
            }
            record.replace(f.offset, f.width, *bytes);
        }
        return Status::OK();
    }

    static void putMemoRef(std::string& record, const Field& f, std::uint32_t block) {
        std::string ref = block == 0 ? std::string() : std::to_string(block);
        record.replace(f.offset, f.width, std::string(f.width - ref.size(), ' ') + ref);
    }

    // Appends `count` encoded records; the caller holds the append lock. A failure at any
    // step puts the file back as it was (see undoAppend), so the caller may simply retry.
    Result<std::uint32_t> appendLocked(const std::string& records, std::uint32_t count) {
        if (auto st = reloadCount(); !st)
            return st;
        const std::uint32_t at = readable;  // overwrites a torn record left by a crash
        if (static_cast<std::uint64_t>(at) + count > 0xFFFFFFFFull)
            return Status::invalidArgument(path + " cannot hold more records");
        char oldHead[7];
        if (io::preadFull(fd, oldHead, sizeof oldHead, 1) != static_cast<ssize_t>(sizeof oldHead))
            return Status::ioError(path + ": cannot read the header: " + io::errnoText(errno));
        const off_t offset = recordOffset(at + 1);
        std::string out = records;
        out.push_back(kEndMarker);
        const auto end = static_cast<std::uint64_t>(offset) + out.size();
        auto fail = [&](Status st, bool headerWritten) -> Result<std::uint32_t> {
            undoAppend(offset, headerWritten ? oldHead : nullptr);
            return st;
        };
        if (!io::pwriteFull(fd, out.data(), out.size(), offset))
            return fail(Status::ioError(path + ": cannot write: " + io::errnoText(errno)), false);
        auto size = io::fileSize(fd, path);
        if (!size)
            return fail(size.status(), false);
        if (*size > end && ::ftruncate(fd, static_cast<off_t>(end)) != 0)
            return fail(Status::ioError(path + ": cannot truncate: " + io::errnoText(errno)),
                        false);
        if (auto st = io::sync(fd, path); !st)
            return fail(st, false);
        // Only now do the new records count.
        char head[7];
        std::uint8_t today[3];
        todayBytes(today);
        for (int k = 0; k < 3; ++k)
            head[k] = static_cast<char>(today[k]);
        putLeU32(head + 3, at + count);
        if (!io::pwriteFull(fd, head, sizeof head, 1))
            return fail(
                Status::ioError(path + ": cannot write the header: " + io::errnoText(errno)), true);
        // A header that may not have reached the disk is taken back too: the caller is told
        // the records were not stored, so they must not turn up later.
        if (auto st = io::sync(fd, path); !st)
            return fail(st, true);
        header.year = today[0];
        header.month = today[1];
        header.day = today[2];
        header.recordCount = at + count;
        if (auto st = computeReadable(end); !st)
            return st;
        return at + 1;
    }

    // Undoes a failed append: the header's date and count as they were (when the new ones may
    // have been written), then the file cut back to the counted records and their end marker.
    // The header goes first so that no moment counts records the file lacks. Best effort:
    // the caller reports the failure that led here.
    void undoAppend(off_t offset, const char* oldHead) {
        if (oldHead != nullptr)
            (void)io::pwriteFull(fd, oldHead, 7, 1);
        if (::ftruncate(fd, offset) == 0)
            (void)io::pwriteFull(fd, &kEndMarker, 1, offset);
        (void)io::sync(fd, path);
        (void)reloadCount();
    }
};

Table::Table(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Table::~Table() = default;

Result<std::unique_ptr<Table>> Table::open(const std::string& path, OpenMode mode) {
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->readOnly = mode == OpenMode::ReadOnly;
    const int flags = (d->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    d->fd = ::open(path.c_str(), flags);
    if (d->fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return Status::notFound(path + " does not exist");
        return Status::ioError(path + ": cannot open" +
                               std::string(d->readOnly ? "" : " for reading and writing") + ": " +
                               io::errnoText(err));
    }
    struct stat st {};
    if (::fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::ioError(path + " is not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string head(std::min<std::uint64_t>(size, kMaxHeaderBytes), '\0');
    if (io::preadFull(d->fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
    auto header = parseHeader(head, size, path);
    if (!header)
        return header.status();
    d->header = std::move(*header);

    // Code page: a .cpg beside the table wins over the driver byte; 1252 when neither says.
    int cp = 0;
    const std::string cpg = sibling(path, ".cpg");
    if (!cpg.empty()) {
        std::string text(64, '\0');
        const int cfd = ::open(cpg.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = cfd >= 0 ? io::preadFull(cfd, text.data(), text.size(), 0) : -1;
        if (cfd >= 0)
            ::close(cfd);
        if (n < 0)
            return Status::ioError(cpg + ": cannot read: " + io::errnoText(errno));
        text.resize(static_cast<std::size_t>(n));
        auto named = CodePage::fromCpgText(text);
        if (!named)
            return Status::notSupported(cpg + ": '" + std::string(convert::trimBlank(text)) +
                                        "' names no code page this program knows");
        cp = *named;
        d->cpgPath = cpg;
    }
    if (cp == 0)
        cp = CodePage::fromDriverByte(d->header.driver);
    if (cp == 0)
        cp = 1252;
    auto page = CodePage::get(cp);
    if (!page)
        return Status::notSupported(path + ": " + page.status().message());
    d->codePage = *page;

    if (d->header.hasMemo() || d->header.version == 0x83 || d->header.version == 0x8B) {
        d->memoPath = sibling(path, ".dbt");
        if (d->memoPath.empty()) {
            if (d->header.hasMemo())
                return Status::notFound(path + ": its memo file " +
                                        stripExtension(io::baseName(path)) + ".dbt is missing");
        } else {
            d->memoFd = ::open(d->memoPath.c_str(), flags);
            if (d->memoFd < 0)
                return Status::ioError(d->memoPath + ": cannot open: " + io::errnoText(errno));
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
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Status::notFound("the data folder " + folder + " does not exist");
    const std::string found = io::findIgnoringCase(folder, table + ".dbf");
    if (found.empty())
        return Status::notFound("there is no table file " + table + ".dbf in " + folder);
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
    const std::uint32_t last = d_->readable;
    if (first < 1)
        first = 1;
    const std::size_t rl = d_->header.recordLength;
    const std::size_t perChunk = std::max<std::size_t>(1, kScanBytes / rl);
    std::string buf;
    for (std::uint32_t r = first; r <= last;) {
        const std::size_t n = std::min<std::size_t>(perChunk, last - r + 1);
        buf.resize(n * rl);
        const ssize_t got = io::preadFull(d_->fd, buf.data(), buf.size(), d_->recordOffset(r));
        if (got < 0)
            return Status::ioError(d_->path + ": cannot read: " + io::errnoText(errno));
        const std::size_t whole = static_cast<std::size_t>(got) / rl;
        for (std::size_t k = 0; k < whole; ++k)
            if (!fn(r + static_cast<std::uint32_t>(k), std::string_view(buf.data() + k * rl, rl)))
                return Status::OK();
        if (whole < n)
            return Status::corruption(d_->recordName(r + static_cast<std::uint32_t>(whole)) +
                                      " is cut short by the end of the file");
        r += static_cast<std::uint32_t>(n);
    }
    return Status::OK();
}

Status Table::liveRecords(std::vector<std::uint32_t>& out, std::uint32_t first) const {
    const std::size_t rl = d_->header.recordLength;
    if (rl >= 8192) {
        // Long records: one byte each is cheaper than reading them whole.
        for (std::uint32_t r = std::max<std::uint32_t>(first, 1); r <= d_->readable; ++r) {
            char flag;
            if (io::preadFull(d_->fd, &flag, 1, d_->recordOffset(r)) != 1)
                return Status::ioError(d_->path + ": cannot read: " + io::errnoText(errno));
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

Status Table::appendText(std::string& out, std::string_view record, int field,
                         const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    if (record.size() != d_->header.recordLength)
        return Status::invalidArgument(d_->path + ": a record of " + std::to_string(record.size()) +
                                       " bytes, not " + std::to_string(d_->header.recordLength));
    const Field& f = fs[static_cast<std::size_t>(field)];
    const std::string_view bytes = record.substr(f.offset, f.width);
    switch (f.type) {
        case FieldType::Character: {
            std::string_view s = bytes;
            while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
                s.remove_suffix(1);
            d_->codePage->decodeAppend(out, s);
            return Status::OK();
        }
        case FieldType::Numeric:
        case FieldType::Float:
            convert::appendNumberText(out, bytes, fmt.decimalPoint);
            return Status::OK();
        case FieldType::Date:
            convert::appendDateText(out, bytes, fmt);
            return Status::OK();
        case FieldType::Logical:
            convert::appendLogicalText(out, bytes);
            return Status::OK();
        case FieldType::Memo: {
            std::string memo;
            if (auto st = d_->readMemo(bytes, memo, f.name); !st)
                return st;
            d_->codePage->decodeAppend(out, memo);
            return Status::OK();
        }
    }
    return Status::OK();
}

Result<std::string> Table::text(std::string_view record, int field, const TextFormat& fmt) const {
    std::string out;
    if (auto st = appendText(out, record, field, fmt); !st)
        return st;
    return out;
}

Result<std::string> Table::encode(int field, std::string_view utf8, const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    const Field& f = fs[static_cast<std::size_t>(field)];
    switch (f.type) {
        case FieldType::Character:
        case FieldType::Memo: {
            std::string_view s = utf8;
            if (f.type == FieldType::Character)
                while (!s.empty() && s.back() == ' ')
                    s.remove_suffix(1);  // the padding holds them anyway
            std::string bytes;
            char32_t bad = 0;
            if (!d_->codePage->encodeAppend(bytes, s, &bad)) {
                if (bad == 0xFFFD)
                    return Status::invalidArgument(f.name +
                                                   ": the entry is not valid text (UTF-8)");
                return Status::invalidArgument(
                    f.name + ": the character " + describeCodePoint(bad) +
                    " cannot be stored in code page " + d_->codePage->name());
            }
            if (f.type == FieldType::Memo) {
                if (bytes.find(kEndMarker) != std::string::npos)
                    return Status::invalidArgument(f.name +
                                                   ": a memo cannot hold the character U+001A");
                return bytes;
            }
            if (bytes.size() > f.width) {
                if (d_->codePage->isUtf8())
                    return Status::invalidArgument(f.name + " holds " + std::to_string(f.width) +
                                                   " bytes; the entry needs " +
                                                   std::to_string(bytes.size()));
                return Status::invalidArgument(f.name + " holds " + std::to_string(f.width) +
                                               " characters; the entry has " +
                                               std::to_string(bytes.size()));
            }
            bytes.append(f.width - bytes.size(), ' ');
            return bytes;
        }
        case FieldType::Numeric:
        case FieldType::Float:
            return convert::encodeNumber(f, utf8, fmt.decimalPoint);
        case FieldType::Date:
            return convert::encodeDate(f, utf8, fmt);
        case FieldType::Logical:
            return convert::encodeLogical(f, utf8);
    }
    return Status::invalidArgument(f.name + ": unknown type");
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
    const std::size_t rl = d_->header.recordLength;
    std::string records;
    records.reserve(rows.size() * rl);
    std::string record;
    // (row, field, text) of every non-empty memo.
    std::vector<std::pair<int, std::string>> rowMemos;
    std::vector<std::tuple<std::size_t, int, std::string>> memos;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rowMemos.clear();
        if (auto st = d_->encodeRow(*this, rows[r], fmt, record, rowMemos); !st) {
            if (rows.size() == 1 || st.code() != Status::Code::kInvalidArgument)
                return st;
            return Status::invalidArgument("row " + std::to_string(r + 1) + ": " + st.message());
        }
        for (auto& m : rowMemos)
            memos.emplace_back(r, m.first, std::move(m.second));
        records += record;
    }

    io::ByteLock lock;
    if (auto st = lock.acquire(d_->fd, io::appendLockOffset(), d_->lockTimeout, d_->path); !st)
        return st;
    if (!memos.empty()) {
        std::vector<std::string*> texts;
        texts.reserve(memos.size());
        for (auto& m : memos)
            texts.push_back(&std::get<2>(m));
        std::vector<std::uint32_t> blocks;
        if (auto st = d_->writeMemos(texts, blocks); !st)
            return st;
        for (std::size_t k = 0; k < memos.size(); ++k) {
            const Field& f = d_->header.fields[static_cast<std::size_t>(std::get<1>(memos[k]))];
            std::string rec = records.substr(std::get<0>(memos[k]) * rl, rl);
            Impl::putMemoRef(rec, f, blocks[k]);
            records.replace(std::get<0>(memos[k]) * rl, rl, rec);
        }
    }
    return d_->appendLocked(records, static_cast<std::uint32_t>(rows.size()));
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
                               d_->recordName(recno));
        !st)
        return st;
    std::string current;
    if (auto st = d_->readRecord(recno, current); !st)
        return st;
    if (current != original.bytes) {
        std::string now;
        if (current[0] != original.bytes[0]) {
            now = current[0] == '*' ? " and deleted it" : " and restored it";
        } else {
            for (std::size_t k = 0; k < fs.size(); ++k) {
                const Field& f = fs[k];
                if (current.compare(f.offset, f.width, original.bytes, f.offset, f.width) == 0)
                    continue;
                auto t = text(current, static_cast<int>(k), fmt);
                now += (now.empty() ? "; it now holds " : ", ") + f.name + " '" +
                       (t ? *t : std::string("?")) + "'";
            }
        }
        return Status::conflict(d_->recordName(recno) +
                                " was changed by another user since you began editing it" + now +
                                ". Nothing was written.");
    }

    std::string updated = current;
    std::vector<std::string*> memoTexts;
    std::vector<int> memoFields;
    for (auto& [k, bytes] : encoded) {
        const Field& f = fs[static_cast<std::size_t>(k)];
        if (f.type == FieldType::Memo) {
            // Unchanged text keeps its blocks.
            std::string old;
            if (d_->readMemo(std::string_view(current).substr(f.offset, f.width), old, f.name) &&
                old == bytes)
                continue;
            memoTexts.push_back(&bytes);
            memoFields.push_back(k);
            continue;
        }
        updated.replace(f.offset, f.width, bytes);
    }
    if (!memoTexts.empty()) {
        io::ByteLock memoLock;
        if (auto st = memoLock.acquire(d_->fd, io::appendLockOffset(), d_->lockTimeout, d_->path);
            !st)
            return st;
        std::vector<std::uint32_t> blocks;
        if (auto st = d_->writeMemos(memoTexts, blocks); !st)
            return st;
        for (std::size_t k = 0; k < memoFields.size(); ++k)
            Impl::putMemoRef(updated, fs[static_cast<std::size_t>(memoFields[k])], blocks[k]);
    }
    if (updated == current)
        return Status::OK();
    const off_t at = d_->recordOffset(recno);
    Status st;
    if (!io::pwriteFull(d_->fd, updated.data(), updated.size(), at))
        st = Status::ioError(d_->recordName(recno) + ": cannot write: " + io::errnoText(errno));
    if (st)
        st = io::sync(d_->fd, d_->path);
    if (!st) {
        // A short write would leave the record half old, half new: put the old bytes back,
        // so the record is as it was and the caller's values are still only pending.
        (void)io::pwriteFull(d_->fd, current.data(), current.size(), at);
        (void)io::sync(d_->fd, d_->path);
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
                               d_->recordName(recno));
        !st)
        return st;
    const off_t at = d_->recordOffset(recno);
    char was = 0;
    if (io::preadFull(d_->fd, &was, 1, at) != 1)
        return Status::ioError(d_->recordName(recno) + ": cannot read: " + io::errnoText(errno));
    const char flag = deleted ? '*' : ' ';
    if (was == flag)
        return Status::OK();
    Status st;
    if (!io::pwriteFull(d_->fd, &flag, 1, at))
        st = Status::ioError(d_->recordName(recno) + ": cannot write: " + io::errnoText(errno));
    if (st)
        st = io::sync(d_->fd, d_->path);
    if (!st) {
        (void)io::pwriteFull(d_->fd, &was, 1, at);
        (void)io::sync(d_->fd, d_->path);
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
