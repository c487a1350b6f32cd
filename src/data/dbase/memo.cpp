// The memo store: memo texts in the .dbt file beside a table, read by block reference
// (dBASE III's, and dBASE IV's for reading only) and appended past the file's end.
#include "data/dbase/memo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/dbase/convert.h"
#include "data/dbase/io.h"

namespace tally::dbase {

Status Table::Impl::readMemo(std::string_view ref, std::string& out, const std::string& fieldName,
                             bool* unterminated) const {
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
    // A memo another user stored lies where this computer may have cached the memo file's
    // old end: on a shared file system memos are read from the server.
    auto size = io::freshFileSize(*env, memoFd, memoPath, fromServer);
    if (!size)
        return size.status();
    std::uint64_t at = block * memoBlockSize;
    if (at >= *size)
        return Status::corruption(memoPath + ": " + fieldName + " refers to block " +
                                  std::to_string(block) + ", past the end of the memo file");
    if (dbase4Memo) {
        char head[8];
        if (io::preadFresh(*env, memoFd, head, 8, static_cast<off_t>(at), fromServer) == 8 &&
            static_cast<unsigned char>(head[0]) == 0xFF &&
            static_cast<unsigned char>(head[1]) == 0xFF) {
            const std::uint32_t len = leU32(head + 4);
            const std::uint64_t textLen = len >= 8 ? len - 8 : 0;
            if (at + 8 + textLen > *size || textLen > kMaxMemo)
                return Status::corruption(memoPath + ": the memo in block " +
                                          std::to_string(block) + " runs past the end");
            out.resize(textLen);
            if (io::preadFresh(*env, memoFd, out.data(), textLen, static_cast<off_t>(at + 8),
                               fromServer) != static_cast<ssize_t>(textLen))
                return io::refused(Fault::Access::Read, memoPath, memoPath, "", errno);
            return Status::OK();
        }
    }
    // dBASE III: up to the first 0x1A (the pair 0x1A 0x1A ends it).
    char buf[kMemoBlock];
    while (at < *size) {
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
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    if (unterminated)
        *unterminated = true;
    return Status::OK();
}

void Table::Impl::putMemoRef(char* record, const Field& f, std::uint32_t block) {
    const std::string ref = block == 0 ? std::string() : std::to_string(block);
    std::memset(record + f.offset, ' ', f.width - ref.size());
    std::copy(ref.begin(), ref.end(), record + f.offset + f.width - ref.size());
}

Status MemoAppend::begin() {
    if (begun)
        return Status::OK();
    if (t->memoFd < 0)
        return Status::notFound(t->path + ": the memo file is missing");
    if (t->dbase4Memo)
        return Status::notSupported(t->memoPath + ": dBASE IV memo files are read only");
    if (io::preadFresh(*t->env, t->memoFd, oldHead, 4, 0, t->fromServer) != 4)
        return Status::corruption(t->memoPath + ": the memo header is cut short");
    auto size = io::freshFileSize(*t->env, t->memoFd, t->memoPath, t->fromServer);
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

Result<std::uint32_t> MemoAppend::add(std::string_view text) {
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

Status MemoAppend::flush() {
    if (buf.empty())
        return Status::OK();
    wroteBlocks = true;
    if (!io::pwriteFull(*t->env, t->memoFd, buf.data(), buf.size(),
                        static_cast<off_t>(bufBlock * kMemoBlock)))
        return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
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
    if (auto st = io::sync(*t->env, t->memoFd, t->memoPath); !st)
        return st;
    char head[4];
    putLeU32(head, static_cast<std::uint32_t>(next));
    wroteHead = true;
    if (!io::pwriteFull(*t->env, t->memoFd, head, 4, 0))
        return io::refused(Fault::Access::Write, t->memoPath, t->memoPath, "cannot write", errno);
    return io::sync(*t->env, t->memoFd, t->memoPath);
}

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
    if (st)
        wroteBlocks = wroteHead = false;
    return st;
}

}  // namespace tally::dbase
