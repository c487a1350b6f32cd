// Changing records in place: update() (the whole record in one write, after the check that
// nobody changed it since it was read) and setDeleted().
#include <cerrno>

#include "data/dbase/io.h"
#include "data/dbase/memo.h"

namespace tally::dbase {

namespace {

// Changed fields by field number: the bytes to store, or a memo's text as stored.
using Changes = std::vector<std::pair<int, std::string>>;
// Memo fields whose text changed, by field number, with the text to store.
using MemoChanges = std::vector<std::pair<int, const std::string*>>;

Status checkUpdate(Table::Impl& d, std::uint32_t recno, const RawRecord& original,
                   std::size_t values) {
    if (auto st = d.writable(); !st)
        return st;
    const auto& fs = d.header.fields;
    if (values > fs.size())
        return Status::invalidArgument(d.path + ": " + std::to_string(values) +
                                       " values given for " + std::to_string(fs.size()) +
                                       " fields");
    if (original.bytes.size() != d.header.recordLength)
        return Status::invalidArgument(d.recordName(recno) +
                                       ": the record as read before editing is missing");
    return d.checkRecno(recno);
}

// Every entry given, checked and encoded as encode() does.
Result<Changes> encodeChanges(const Table& table,
                              const std::vector<std::optional<std::string>>& changedUtf8,
                              const TextFormat& fmt) {
    Changes encoded;
    for (std::size_t k = 0; k < changedUtf8.size(); ++k) {
        if (!changedUtf8[k])
            continue;
        auto bytes = table.encode(static_cast<int>(k), *changedUtf8[k], fmt);
        if (!bytes)
            return bytes.status();
        encoded.emplace_back(static_cast<int>(k), std::move(*bytes));
    }
    return encoded;
}

// The Conflict for a record that differs from what the user read: deleted or restored, or the
// fields that differ with the values now stored.
Status changedByOther(const Table& table, const Table::Impl& d, std::uint32_t recno,
                      const std::string& current, const std::string& original,
                      const TextFormat& fmt) {
    const auto& fs = d.header.fields;
    Fault fault;
    fault.kind = Fault::Kind::ChangedByOther;
    fault.file = d.path;
    fault.record = recno;
    std::string now;
    if (current[0] != original[0]) {
        now = current[0] == '*' ? " and deleted it" : " and restored it";
        if (current[0] == '*')
            fault.kind = Fault::Kind::DeletedByOther;
    } else {
        for (std::size_t k = 0; k < fs.size(); ++k) {
            const Field& f = fs[k];
            if (current.compare(f.offset, f.width, original, f.offset, f.width) == 0)
                continue;
            auto t = table.text(current, static_cast<int>(k), fmt);
            const std::string value = t ? *t : std::string("?");
            now += (now.empty() ? "; it now holds " : ", ") + f.name + " '" + value + "'";
            fault.values.emplace_back(f.name, value);
        }
    }
    return Status::conflict(d.recordName(recno) +
                            " was changed by another user since you began editing it" + now +
                            ". Nothing was written.")
        .withFault(std::move(fault));
}

// The changed fields other than memos, into `updated`; the memos whose text changed (an
// unchanged text keeps its blocks).
MemoChanges placeChanges(const Table::Impl& d, const std::string& current, const Changes& encoded,
                         std::string& updated) {
    MemoChanges memos;
    for (const auto& [k, bytes] : encoded) {
        const Field& f = d.header.fields[static_cast<std::size_t>(k)];
        if (f.type == FieldType::Memo) {
            std::string old;
            if (d.readMemo(std::string_view(current).substr(f.offset, f.width), old, f.name) &&
                old == bytes)
                continue;
            memos.emplace_back(k, &bytes);
            continue;
        }
        updated.replace(f.offset, f.width, bytes);
    }
    return memos;
}

// The changed memos' texts in new blocks after the memo file's end, under the append lock
// (taken into memoLock), and their references into `updated`. A failure cuts them off again.
Status storeMemos(Table::Impl& d, const MemoChanges& memos, io::ByteLock& memoLock,
                  MemoAppend& memo, std::string& updated) {
    if (memos.empty())
        return Status::OK();
    if (auto st = memoLock.acquire(*d.env, d.fd, io::appendLockOffset(), d.lockTimeout, d.path,
                                   d.path, 0);
        !st)
        return st;
    d.afterLock();
    for (const auto& [k, bytes] : memos) {
        std::uint32_t block = 0;
        if (!bytes->empty()) {
            auto b = memo.add(*bytes);
            if (!b)
                return undoFailed(b.status(), memo.undo(), d.memoPath);
            block = *b;
        }
        Table::Impl::putMemoRef(updated.data(), d.header.fields[static_cast<std::size_t>(k)],
                                block);
    }
    if (auto st = memo.commit(); !st)
        return undoFailed(st, memo.undo(), d.memoPath);
    return Status::OK();
}

// Writes `now` at `at` in record `recno` and syncs. On a failure it puts `was` back (and
// undoes `memo`, when given): a short write would leave the record half old, half new, and
// this way it is as it was and the caller's values are still only pending.
Status writeOrRestore(Table::Impl& d, std::uint32_t recno, off_t at, std::string_view now,
                      std::string_view was, MemoAppend* memo) {
    Status st;
    if (!io::pwriteFull(*d.env, d.fd, now.data(), now.size(), at))
        st = io::refused(Fault::Access::Write, d.path, d.recordName(recno), "cannot write", errno);
    if (st)
        st = io::sync(*d.env, d.fd, d.path);
    if (st)
        return st;
    Status undo;
    if (!io::pwriteFull(*d.env, d.fd, was.data(), was.size(), at))
        undo =
            io::refused(Fault::Access::Write, d.path, d.recordName(recno), "cannot write", errno);
    if (auto s = io::sync(*d.env, d.fd, d.path); !s && undo)
        undo = s;
    if (memo)
        if (auto s = memo->undo(); !s && undo)
            undo = s;
    return undoFailed(st, undo, d.path);
}

}  // namespace

Status Table::update(std::uint32_t recno, const RawRecord& original,
                     const std::vector<std::optional<std::string>>& changedUtf8,
                     const TextFormat& fmt) {
    if (auto st = checkUpdate(*d_, recno, original, changedUtf8.size()); !st)
        return st;
    // Everything is checked before anything is locked or written.
    auto encoded = encodeChanges(*this, changedUtf8, fmt);
    if (!encoded)
        return encoded.status();

    io::ByteLock lock;
    if (auto st = lock.acquire(*d_->env, d_->fd, io::recordLockOffset(recno), d_->lockTimeout,
                               d_->recordName(recno), d_->path, recno);
        !st)
        return st;
    d_->afterLock();
    std::string current;
    if (auto st = d_->readRecord(recno, current, true); !st)
        return st;
    if (current != original.bytes)
        return changedByOther(*this, *d_, recno, current, original.bytes, fmt);

    std::string updated = current;
    const MemoChanges memos = placeChanges(*d_, current, *encoded, updated);
    // The append lock, held until the record is written: a failed write cuts the new memo
    // blocks off again, which must not take another user's appends with them.
    io::ByteLock memoLock;
    MemoAppend memo(d_.get());
    if (auto st = storeMemos(*d_, memos, memoLock, memo, updated); !st)
        return st;
    if (updated == current)
        return Status::OK();
    return writeOrRestore(*d_, recno, d_->recordOffset(recno), updated, current, &memo);
}

Status Table::setDeleted(std::uint32_t recno, bool deleted) {
    if (auto st = d_->writable(); !st)
        return st;
    if (auto st = d_->checkRecno(recno); !st)
        return st;
    io::ByteLock lock;
    if (auto st = lock.acquire(*d_->env, d_->fd, io::recordLockOffset(recno), d_->lockTimeout,
                               d_->recordName(recno), d_->path, recno);
        !st)
        return st;
    d_->afterLock();
    const off_t at = d_->recordOffset(recno);
    char was = 0;
    if (io::preadFresh(*d_->env, d_->fd, &was, 1, at, d_->fromServer) != 1)
        return io::refused(Fault::Access::Read, d_->path, d_->recordName(recno), "cannot read",
                           errno);
    const char flag = deleted ? '*' : ' ';
    if (was == flag)
        return Status::OK();
    return writeOrRestore(*d_, recno, at, std::string_view(&flag, 1), std::string_view(&was, 1),
                          nullptr);
}

}  // namespace tally::dbase
