// Reading records: one at a time, in large buffered runs, and the deletion flags alone.
#include <algorithm>
#include <cerrno>
#include <thread>

#include "data/dbase/io.h"
#include "data/dbase/table_impl.h"

namespace tally::dbase {

// Walks first..last in runs of as many whole records as fit in kScanBytes, handing fn the number
// of a run's first record, the count and the bytes. The range is clamped to 1..readable, so an
// empty table or an inverted range gives OK without a call. When fn returns false the walk ends
// early, still with OK. The view points into one buffer that the next read overwrites, so fn must
// copy what it wants to keep.
Status Table::Impl::scanRuns(
    std::uint32_t first, std::uint32_t last, bool backward,
    const std::function<bool(std::uint32_t, std::uint32_t, std::string_view)>& fn) const {
    last = std::min(last, readable);
    if (first < 1)
        first = 1;
    if (first > last)
        return Status::OK();
    const std::size_t rl = header.recordLength;
    // At least one, so that a record longer than kScanBytes is still read, in a run of its own.
    const auto perChunk = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBytes / rl));
    const std::uint32_t total = last - first + 1;
    // Not zeroed: every byte looked at is read first.
    std::unique_ptr<char[]> buf(new char[std::min(perChunk, total) * rl]);
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t n = std::min(perChunk, total - done);
        // Backward takes the runs from the end, but the records inside a run stay in file order.
        // With first 1, last 10 and four records to a run, forward starts runs at 1, 5 and 9;
        // backward reads 7..10, then 3..6, then 1..2.
        const std::uint32_t r = backward ? last - done - n + 1 : first + done;
        const ssize_t got = io::preadFull(*env, fd, buf.get(), n * rl, recordOffset(r));
        if (got < 0)
            return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
        const auto whole = static_cast<std::uint32_t>(static_cast<std::size_t>(got) / rl);
        // The complete records of a short read are handed over before the cut is reported below;
        // the trailing fragment is not passed on.
        if (whole > 0 && !fn(r, whole, std::string_view(buf.get(), whole * rl)))
            return Status::OK();
        if (whole < n)
            return Status::corruption(recordName(r + whole) +
                                      " is cut short by the end of the file");
        done += n;
    }
    return Status::OK();
}

// Does no range check of its own: readInto() and readFresh() make it first. A caller that loops
// with the same string reuses its memory. Asking for fresh changes the read only when fromServer
// is set too.
Status Table::Impl::readRecord(std::uint32_t recno, std::string& out, bool fresh) const {
    out.resize(header.recordLength);
    const ssize_t r =
        io::preadFresh(*env, fd, out.data(), out.size(), recordOffset(recno), fresh && fromServer);
    if (r < 0)
        return io::refused(Fault::Access::Read, path, recordName(recno), "cannot read", errno);
    if (static_cast<std::size_t>(r) != out.size())
        return Status::corruption(recordName(recno) + " is cut short by the end of the file");
    return Status::OK();
}

Result<RawRecord> Table::read(std::uint32_t recno) const {
    RawRecord r;
    if (auto st = readInto(recno, r); !st)
        return st;
    return r;
}

Status Table::readInto(std::uint32_t recno, RawRecord& out) const {
    // Checked before any read, so record 0 or a number past the end gives noRecord and not a
    // report of a damaged file.
    if (recno < 1 || recno > d_->readable)
        return Status::noRecord(d_->path + " has no record " + std::to_string(recno) +
                                " (it holds " + std::to_string(d_->readable) + ")");
    return d_->readRecord(recno, out.bytes);
}

Status Table::readFresh(std::uint32_t recno, RawRecord& out) const {
    // Out of range goes through readInto() for its noRecord answer, so both methods word it alike.
    if (recno < 1 || recno > d_->readable)
        return readInto(recno, out);
    return d_->readRecord(recno, out.bytes, true);
}

Status Table::scan(std::uint32_t first,
                   const std::function<bool(std::uint32_t, std::string_view)>& fn) const {
    return scan(first, d_->readable, fn);
}

Status Table::scan(std::uint32_t first, std::uint32_t last,
                   const std::function<bool(std::uint32_t, std::string_view)>& fn) const {
    const std::size_t rl = d_->header.recordLength;
    // Cuts each run into single records without copying: with 100-byte records, the third of a run
    // is bytes 200 to 299. A false from fn is passed on to scanRuns(), which stops reading there.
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

// Appends to out without clearing it. The count goes unused, but collectDeleted() writes through
// the pointer unconditionally, so one must be given.
Status Table::deletedRecords(std::vector<std::uint32_t>& out, std::uint32_t first) const {
    std::uint32_t n = 0;
    return d_->collectDeleted(first, d_->readable, &out, &n);
}

Result<std::uint32_t> Table::countDeleted() const {
    std::uint32_t n = 0;
    // A null list means the record numbers are not gathered, only counted.
    if (auto st = d_->collectDeleted(1, d_->readable, nullptr, &n); !st)
        return st;
    return n;
}

namespace {

// One part of collectDeleted()'s range, read by one thread: its deleted records, counted and,
// when listed, found.
struct DeletedPart {
    std::uint32_t from = 0, to = 0, n = 0;
    std::vector<std::uint32_t> found;
    Status st;
};

// Long records: one byte each is cheaper than reading them whole.
void deletedByFlagReads(const Table::Impl& t, DeletedPart& p, bool list) {
    for (std::uint32_t r = p.from; r <= p.to; ++r) {
        char flag;
        // A dBASE record begins with its deletion flag, '*' when deleted, so the record's offset
        // is also the flag's.
        if (io::preadFull(*t.env, t.fd, &flag, 1, t.recordOffset(r)) != 1) {
            p.st = io::refused(Fault::Access::Read, t.path, t.path, "cannot read", errno);
            return;
        }
        if (flag == '*') {
            ++p.n;
            if (list)
                p.found.push_back(r);
        }
    }
}

// Records read 256 KB at a time, their flags picked from the buffer.
void deletedInChunks(const Table::Impl& t, DeletedPart& p, bool list) {
    const std::size_t rl = t.header.recordLength;
    // With 100-byte records, 262144 / 100 gives 2621 records a read.
    const std::size_t perChunk = std::max<std::size_t>(1, (256u << 10) / rl);
    std::string buf(perChunk * rl, '\0');
    for (std::uint32_t r = p.from; r <= p.to;) {
        const std::size_t want = std::min<std::size_t>(perChunk, p.to - r + 1);
        const ssize_t got = io::preadFull(*t.env, t.fd, buf.data(), want * rl, t.recordOffset(r));
        if (got < 0) {
            p.st = io::refused(Fault::Access::Read, t.path, t.path, "cannot read", errno);
            return;
        }
        const std::size_t whole = static_cast<std::size_t>(got) / rl;
        const char* b = buf.data();
        for (std::size_t k = 0; k < whole; ++k) {
            if (b[k * rl] == '*') {
                ++p.n;
                if (list)
                    p.found.push_back(r + static_cast<std::uint32_t>(k));
            }
        }
        if (whole < want) {
            p.st = Status::corruption(t.recordName(r + static_cast<std::uint32_t>(whole)) +
                                      " is cut short by the end of the file");
            return;
        }
        r += static_cast<std::uint32_t>(want);
    }
}

// The limit of 8192 also appears in splitAmongThreads(), which estimates the work by the method
// chosen here; change both together.
void findDeleted(const Table::Impl& t, DeletedPart& p, bool list) {
    if (t.header.recordLength >= 8192)
        deletedByFlagReads(t, p, list);
    else
        deletedInChunks(t, p, list);
}

// first..last in one part per thread: threads only where reading is the work, 64 MB and
// more. Parts past the end are empty (from > to).
std::vector<DeletedPart> splitAmongThreads(std::uint32_t first, std::uint32_t last,
                                           std::size_t rl) {
    const std::uint64_t records = static_cast<std::uint64_t>(last) - first + 1;
    // A single flag read is charged as 4096 bytes whatever the record's length. Long records
    // therefore reach the 64 MB limit at 16384 records, 100-byte ones at 671089.
    const std::uint64_t bytes = rl >= 8192 ? records * 4096 : records * rl;
    unsigned threads = 1;
    // hardware_concurrency() may answer 0 when it cannot tell; the clamp turns that into one
    // thread.
    if (bytes >= (64u << 20))
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<DeletedPart> parts(threads);
    // Rounded up so that the parts together cover the whole range, the last taking what is left:
    // records 1..10 over four threads would give 1..3, 4..6, 7..9 and 10..10. The sums are 64-bit,
    // so they cannot wrap before std::min cuts them to the range.
    const std::uint64_t each = (records + threads - 1) / threads;
    for (unsigned i = 0; i < threads; ++i) {
        const std::uint64_t from = first + i * each;
        parts[i].from = static_cast<std::uint32_t>(std::min<std::uint64_t>(from, last + 1ull));
        parts[i].to = static_cast<std::uint32_t>(std::min<std::uint64_t>(from + each - 1, last));
    }
    return parts;
}

// Each part read by a thread of its own, the first by this one.
void readParts(const Table::Impl& t, std::vector<DeletedPart>& parts, bool list) {
    // Each thread writes only to its own DeletedPart, so no lock is needed. They hold references
    // into parts, which must not grow or move until they are joined.
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].from <= parts[i].to)
            pool.emplace_back(findDeleted, std::cref(t), std::ref(parts[i]), list);
    findDeleted(t, parts[0], list);
    // The results may be read only after the joins; besides, destroying a std::thread that is
    // still joinable ends the program.
    for (auto& th : pool)
        th.join();
}

}  // namespace

// Splits the range, has the parts read, then merges them. The count is zeroed first so that it is
// valid for an empty range too. Unlike scanRuns() this does not clamp last to readable; the
// callers pass readable themselves.
Status Table::Impl::collectDeleted(std::uint32_t first, std::uint32_t last,
                                   std::vector<std::uint32_t>* out, std::uint32_t* n) const {
    *n = 0;
    if (first < 1)
        first = 1;
    if (first > last)
        return Status::OK();
    std::vector<DeletedPart> parts = splitAmongThreads(first, last, header.recordLength);
    readParts(*this, parts, out != nullptr);
    // The parts are in record order, so out receives ascending numbers however the threads
    // finished. The failure returned is the one earliest in the file; by then out and the count
    // already hold the parts before it.
    for (auto& p : parts) {
        if (!p.st)
            return p.st;
        *n += p.n;
        if (out)
            out->insert(out->end(), p.found.begin(), p.found.end());
    }
    return Status::OK();
}

}  // namespace tally::dbase
