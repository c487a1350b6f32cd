// Changing records in place: update() (the whole record in one write, after the check that
// nobody changed it since it was read) and setDeleted().
#include <cerrno>

#include "data/dbase/io.h"
#include "data/dbase/memo.h"

namespace tally::dbase {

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

}  // namespace tally::dbase
