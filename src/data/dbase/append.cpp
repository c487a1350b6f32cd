// The batched append (Table::Batch): records written past the counted ones, memo texts past
// the memo file's end, and one update of the header that makes them all count.
#include <cerrno>

#include "data/dbase/io.h"
#include "data/dbase/memo.h"

namespace tally::dbase {

namespace {

// Up to this much of what lay past the counted records when a batch began is kept, so that an
// undo puts it back byte for byte (usually it is the end marker alone).
constexpr std::size_t kKeptTail = 1 << 20;

}  // namespace

// A batch keeps what readers see unchanged until it commits. Readers that count (this
// program, GDAL, shapelib) read as many records as the header counts; readers that stop at the
// end marker (dbfread) read up to the first record that begins with it. So the new records go
// past the counted ones with the first one's deletion flag left as the end marker that stood
// there, and the commit makes them count: the records and the end marker after them are
// synced first, then the first one's flag, then the header's count, each synced.
struct Table::Batch::Impl {
    const Table* table = nullptr;
    Table::Impl* t = nullptr;
    io::ByteLock lock;
    std::uint32_t at = 0;  // the counted records when the batch began; new ones follow
    char oldHead[7]{};     // date and count as they were
    std::uint64_t oldSize = 0;
    std::string oldTail;    // the bytes past the counted records as they were
    bool tailKept = false;  // oldTail holds all of them (up to kKeptTail)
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

    // The bytes past the counted records as they were. Only those that differ are written
    // back, so that where nothing landed (a file-size limit below the table's size refuses
    // every write past it) nothing is written; then the file is cut to its old size.
    Status restoreTail() {
        const off_t from = t->recordOffset(at + 1);
        const auto cannot = [&](const char* doing) {
            return io::refused(Fault::Access::Write, t->path, t->path, doing, errno);
        };
        if (!tailKept) {
            // More lay there than is kept (another program's uncounted records, written over):
            // the counted records and the end marker, as repair leaves them.
            if (!io::truncate(*t->env, t->fd, from))
                return cannot("cannot cut back");
            if (!io::pwriteFull(*t->env, t->fd, &kEndMarker, 1, from))
                return cannot("cannot write");
            return Status::OK();
        }
        std::string now(oldTail.size(), '\0');
        const ssize_t got = io::preadFull(*t->env, t->fd, now.data(), now.size(), from);
        if (got < 0)
            return io::refused(Fault::Access::Read, t->path, t->path, "cannot read", errno);
        std::size_t first = 0;
        std::size_t last = oldTail.size();
        const auto same = [&](std::size_t k) {
            return k < static_cast<std::size_t>(got) && now[k] == oldTail[k];
        };
        while (first < last && same(first))
            ++first;
        while (last > first && same(last - 1))
            --last;
        if (first < last && !io::pwriteFull(*t->env, t->fd, oldTail.data() + first, last - first,
                                            from + static_cast<off_t>(first)))
            return cannot("cannot write");
        if (!io::truncate(*t->env, t->fd, static_cast<off_t>(oldSize)))
            return cannot("cannot cut back");
        return Status::OK();
    }

    // The files as they were; what that found.
    Status undo() {
        buf.clear();
        Status st;
        if (headerWritten && !io::pwriteFull(*t->env, t->fd, oldHead, sizeof oldHead, 1))
            st = io::refused(Fault::Access::Write, t->path, t->path, "cannot write the header",
                             errno);
        if (wrote)
            if (auto s = restoreTail(); !s && st)
                st = s;
        if (headerWritten || wrote)
            if (auto s = io::sync(*t->env, t->fd, t->path); !s && st)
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
        // Until the commit the first new record begins with the end marker that stood there.
        if (flushed == 0)
            buf[0] = kEndMarker;
        wrote = true;
        const std::size_t rl = t->header.recordLength;
        if (!io::pwriteFull(*t->env, t->fd, buf.data(), buf.size(),
                            t->recordOffset(at + flushed + 1)))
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
    auto size = io::freshFileSize(*t.env, t.fd, t.path, t.fromServer);
    if (!size)
        return size.status();
    const std::uint64_t rl = t.header.recordLength;
    std::uint32_t n = 0;
    char flag = 0;
    for (std::uint64_t r = static_cast<std::uint64_t>(t.header.recordCount) + 1;
         r <= 0xFFFFFFFFull && t.header.headerLength + r * rl <= *size; ++r) {
        if (io::preadFresh(*t.env, t.fd, &flag, 1, t.recordOffset(static_cast<std::uint32_t>(r)),
                           t.fromServer) != 1)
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
    auto size = io::freshFileSize(*t.env, t.fd, t.path, t.fromServer);
    if (!size)
        return b.fail(size.status());
    // A longer file held a torn record (or uncounted ones) past ours: they go.
    if (*size > end && !io::truncate(*t.env, t.fd, static_cast<off_t>(end)))
        return b.fail(io::refused(Fault::Access::Write, t.path, t.path, "cannot truncate", errno));
    if (auto st = io::sync(*t.env, t.fd, t.path); !st)
        return b.fail(st);
    // Only now do the new records count: first for readers that stop at the end marker, then,
    // once that is on the disk, for those that count. A power cut can then leave the records
    // shown to the first only, as whole records past the count, which check names and repair
    // cuts off; never counted with their first flag still the end marker.
    const char live = ' ';
    if (!io::pwriteFull(*t.env, t.fd, &live, 1, t.recordOffset(b.at + 1)))
        return b.fail(io::refused(Fault::Access::Write, t.path, t.path, "cannot write", errno));
    if (auto st = io::sync(*t.env, t.fd, t.path); !st)
        return b.fail(st);
    char head[7];
    std::uint8_t today[3];
    todayBytes(today);
    for (int k = 0; k < 3; ++k)
        head[k] = static_cast<char>(today[k]);
    putLeU32(head + 3, total);
    b.headerWritten = true;
    if (!io::pwriteFull(*t.env, t.fd, head, sizeof head, 1))
        return b.fail(
            io::refused(Fault::Access::Write, t.path, t.path, "cannot write the header", errno));
    // A header that may not have reached the disk is taken back too: the caller is told
    // the records were not stored, so they must not turn up later.
    if (auto st = io::sync(*t.env, t.fd, t.path); !st)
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
    if (auto st = b->lock.acquire(*d_->env, d_->fd, io::appendLockOffset(), d_->lockTimeout,
                                  d_->path, d_->path, 0);
        !st)
        return st;
    if (auto st = d_->reloadCountUnderLock(); !st)
        return st;
    b->at = d_->readable;  // overwrites a torn record left by a crash
    if (io::preadFresh(*d_->env, d_->fd, b->oldHead, sizeof b->oldHead, 1, d_->fromServer) !=
        static_cast<ssize_t>(sizeof b->oldHead))
        return io::refused(Fault::Access::Read, d_->path, d_->path, "cannot read the header",
                           errno);
    auto size = io::freshFileSize(*d_->env, d_->fd, d_->path, d_->fromServer);
    if (!size)
        return size.status();
    b->oldSize = *size;
    const auto from = static_cast<std::uint64_t>(d_->recordOffset(b->at + 1));
    const std::uint64_t tail = b->oldSize > from ? b->oldSize - from : 0;
    b->tailKept = tail <= kKeptTail;
    if (b->tailKept) {
        b->oldTail.resize(static_cast<std::size_t>(tail));
        if (io::preadFresh(*d_->env, d_->fd, b->oldTail.data(), b->oldTail.size(),
                           static_cast<off_t>(from),
                           d_->fromServer) != static_cast<ssize_t>(b->oldTail.size()))
            return io::refused(Fault::Access::Read, d_->path, d_->path, "cannot read", errno);
    }
    b->buf.reserve(kWriteBytes + d_->header.recordLength + 1);
    return std::make_unique<Batch>(std::move(b));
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

}  // namespace tally::dbase
