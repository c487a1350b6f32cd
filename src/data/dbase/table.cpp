// A table's lifetime and state: creating one, what its header counts and what can be read,
// and the accessors. The other parts of Table are in the files table_impl.h names.
#include "data/dbase/table.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "data/dbase/io.h"
#include "data/dbase/table_impl.h"

namespace tally::dbase {

// A dot counts only in the last path component: "/srv/a.b/parcels" stays as it is,
// "/srv/a.b/parcels.dbf" loses ".dbf".
std::string stripExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string plural(std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Joins the outcome of a failed write with that of its undo. If the undo worked, the caller gets
// the first failure unchanged, its fault included; if not, a new IOError carries both messages.
Status undoFailed(const Status& failure, const Status& undo, const std::string& path) {
    if (undo)
        return failure;
    // No fault: what the failure was about matters less now than the state of the file.
    return Status::ioError(failure.message() + "; putting " + path +
                           " back as it was failed too (" + undo.message() +
                           "): check the table before using it again")
        .withFile(path);
}

// A descriptor of -1 or below was never opened. Closing goes through env, so the Env has to
// outlive the table.
Table::Impl::~Impl() {
    if (fd >= 0)
        env->close(fd);
    if (memoFd >= 0)
        env->close(memoFd);
}

// Gives the first reason that applies. The client copy comes last because it is the one check that
// may have to ask for a file's size.
Status Table::Impl::writable() const {
    if (readOnly)
        return Status::notSupported(path + " is open read-only");
    if (!writeRefusal.empty())
        return Status::notSupported(path + ": " + writeRefusal);
    return clientCopyRefusal();
}

Status Table::Impl::clientCopyRefusal() const {
    if (clientCopiesUpTo == 0)
        return Status::OK();
    // The table or its memo file small enough for the client's copy: the reads a change is
    // decided on could come from the copy (dropClientCopy() makes that rare, not impossible).
    std::uint64_t memoSize = 0;
    // If the size cannot be read, memoSize stays 0 and the memo file counts as small, so the write
    // is refused rather than risked.
    if (memoFd >= 0)
        if (auto size = io::fileSize(*env, memoFd, memoPath))
            memoSize = *size;
    // sizeSeen is the table's size at the last reloadCount(), so this judgement is as recent as
    // that call. One small file of the two is enough to refuse.
    const bool small =
        sizeSeen <= clientCopiesUpTo || (memoFd >= 0 && memoSize <= clientCopiesUpTo);
    if (!small)
        return Status::OK();
    // Rounded up to whole KB: 65536 gives 64, 65537 gives 65.
    const std::string kb = std::to_string((clientCopiesUpTo + 1023) / 1024) + " KB";
    return Status::notSupported(
        path + ": this computer's client of the file server keeps a copy of every file up to " +
        kb +
        " and answers reads from it for a moment even after another computer has written "
        "(GlusterFS's quick-read), so a change stored now could undo another user's; nothing "
        "was stored. On the file server: gluster volume set VOLUME performance.quick-read off, "
        "and mount with -o direct-io-mode=enable (the user guide's \"A folder on a file "
        "server\")");
}

// Reads the header count and the file size again and derives from them which records are readable.
// refresh(), reread(), checkRecno() and reloadCountUnderLock() all come through here.
Status Table::Impl::reloadCount() {
    // Records other users appended past those known here may stand in pages cached while
    // they were not there yet.
    io::forgetCached(*env, fd, recordOffset(readable + 1), 0, fromServer);
    char buf[4];
    if (io::preadFresh(*env, fd, buf, 4, 4, fromServer) != 4)
        return io::refused(Fault::Access::Read, path, path, "cannot read the header", errno);
    header.recordCount = leU32(buf);
    // The size is read after the count. An append writes its records before the header counts
    // them, so a size taken later covers the records counted; in the reverse order an append in
    // between would look like a file too short for its header.
    auto size = io::freshFileSize(*env, fd, path, fromServer);
    if (!size)
        return size.status();
    sizeSeen = *size;
    return computeReadable(*size);
}

namespace {

// GlusterFS's quick-read answers from its copy for up to a second after it fetched it (its
// cache-timeout); a little more than that.
constexpr std::chrono::milliseconds kSettle{1500};

}  // namespace

// As reloadCount(), for a caller that has just taken a lock. On a file server, a count and a size
// that disagree may come from a stale copy, so both are read again every 50 ms until they agree or
// kSettle has passed. If they still disagree then, the result is OK all the same and the
// disagreement stands in the warnings.
Status Table::Impl::reloadCountUnderLock() {
    afterLock();
    if (auto st = reloadCount(); !st)
        return st;
    if (!fromServer)
        return Status::OK();
    const auto agrees = [this] {
        const std::uint64_t data =
            sizeSeen > header.headerLength ? sizeSeen - header.headerLength : 0;
        // The division drops the end marker and any part of a record: with a header of 129 bytes,
        // records of 50 and a size of 280, 151 / 50 is 3.
        return data / header.recordLength == header.recordCount;
    };
    const auto until = std::chrono::steady_clock::now() + kSettle;
    while (!agrees() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        afterLock();
        if (auto st = reloadCount(); !st)
            return st;
    }
    return Status::OK();
}

// Sets readable and rebuilds the warnings from a file size and the header already loaded. The
// record length must not be 0, as it divides here.
Status Table::Impl::computeReadable(std::uint64_t size) {
    // Starts again from the warnings of opening, so that repeated refreshes do not pile up the
    // same count warning.
    warnings = openWarnings;
    const std::uint64_t data = size > header.headerLength ? size - header.headerLength : 0;
    const std::uint64_t whole = data / header.recordLength;
    const std::uint64_t rest = data % header.recordLength;
    const std::uint64_t count = header.recordCount;
    std::string countWarning;
    if (count > whole) {
        // With a header of 129 bytes, records of 50, a count of 5 and a size of 300, 171 bytes of
        // data hold 3 whole records and 21 bytes of a torn one, so readable is 3.
        readable = static_cast<std::uint32_t>(whole);
        countWarning = path + ": the header counts " + plural(count, "record") +
                       ", but the file holds only " + plural(whole, "whole record");
        // A single byte left over is what an end marker takes, so it is not reported as a torn
        // record.
        if (rest > 1)
            countWarning += " and " + plural(rest, "byte") + " of a torn one";
    } else {
        readable = static_cast<std::uint32_t>(count);
        // Computed in 64 bits, since count times record length can pass 32 bits. One extra byte is
        // again the room of the end marker.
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
        // Replaces the warning composed above, so at most one count warning is added.
        readable = markerCut;
    }
    if (!countWarning.empty())
        warnings.push_back(countWarning);
    return Status::OK();
}

// Finds how many of the readable slots come before the end marker and leaves that in markerCut;
// computeReadable() does the cutting. Example: of 10 slots, 7 to 10 have no flag. If slot 7 begins
// with the end marker, markerCut is 6; if it begins with another byte, markerCut stays 10 and the
// slots remain readable.
Status Table::Impl::endAtMarker(std::uint64_t size) {
    markerCut = readable;
    const auto isFlag = [](char c) { return c == ' ' || c == '*'; };
    char flag = 0;
    if (readable == 0)
        return Status::OK();
    // The last slot's flag is read every time: an append's commit changes it (from the end
    // marker to ' ') without changing the size or the count.
    if (io::preadFresh(*env, fd, &flag, 1, recordOffset(readable), fromServer) != 1)
        return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
    if (isFlag(flag))
        return Status::OK();
    if (markerFor == std::make_pair(size, header.recordCount) && markerReadable == readable) {
        markerCut = markerFound;
        return Status::OK();
    }
    markerFor = {size, header.recordCount};
    markerReadable = readable;
    markerFound = readable;
    // Back over the slots without a flag: `last` is the last slot before them with one.
    io::forgetCached(*env, fd, recordOffset(1), 0, fromServer);
    const std::size_t rl = header.recordLength;
    std::uint32_t last = 0;
    if (auto st = scanRuns(1, readable - 1, true,
                           [&](std::uint32_t r, std::uint32_t n, std::string_view run) {
                               // Goes through the run from its end, so the first flag met is that
                               // of the highest flagged slot. Slot k of the run is record r + k -
                               // 1. If no slot has a flag, last stays 0 and record 1 is tested for
                               // the marker.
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
    if (io::preadFresh(*env, fd, &flag, 1, recordOffset(last + 1), fromServer) != 1)
        return io::refused(Fault::Access::Read, path, path, "cannot read", errno);
    if (flag == kEndMarker)
        markerFound = last;
    markerCut = markerFound;
    return Status::OK();
}

// Number 0 fails without reading the file. A number past the end causes one reload, which may
// change readable and the warnings for the whole table.
Status Table::Impl::checkRecno(std::uint32_t recno) {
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

// Drops what the client keeps of both files, so that reads made after taking a lock do not come
// from before it.
void Table::Impl::afterLock() const {
    io::dropClientCopy(*env, fd, fromServer);
    if (memoFd >= 0)
        io::dropClientCopy(*env, memoFd, fromServer);
}

Table::Table(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which table.h only
// declares.
Table::~Table() = default;

Status Table::create(const std::string& path, const std::vector<FieldSpec>& fields, Env& env) {
    auto header = buildHeader(fields, CodePage::driverByteFor(1252));
    if (!header)
        return Status::invalidArgument(path + ": " + header.status().message());
    // Checked before the memo file is made, so a refusal for an existing table leaves no new .dbt
    // behind.
    if (io::nameTaken(env, path))
        return Status::invalidArgument(path + " already exists");
    // Read before the header bytes are moved from below.
    const bool memo = static_cast<unsigned char>((*header)[0]) == 0x83;
    std::string memoPath;
    if (memo) {
        memoPath = stripExtension(path) + ".dbt";
        std::string block(kMemoBlock, '\0');
        // The next free block is 1, because block 0 is this header.
        putLeU32(block.data(), 1);
        block[16] = 0x03;
        // The memo file is made first, so the table does not appear before the memo file it needs.
        if (auto st = io::createFileExclusive(env, memoPath, block); !st)
            return st;
    }
    std::string bytes = std::move(*header);
    // An empty table is its header and the end marker; computeReadable() takes that one extra byte
    // without a warning.
    bytes.push_back(kEndMarker);
    auto st = io::createFileExclusive(env, path, bytes);
    // Reached only if this call made the memo file itself, so it removes no one else's.
    if (!st && memo)
        env.unlink(memoPath);
    return st;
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
// The list is rebuilt at each reload, so references to its elements do not outlast a refresh(), a
// reread() or a checkRecno() that reloads.
const std::vector<std::string>& Table::warnings() const {
    return d_->warnings;
}
const std::vector<std::string>& Table::leniencies() const {
    return d_->leniencies;
}
const std::string& Table::writeRefusal() const {
    return d_->writeRefusal;
}
const std::string& Table::readOnlyKind() const {
    return d_->header.readOnlyKind;
}
bool Table::memoFileMissing() const {
    return d_->memoMissing;
}
const std::string& Table::codePageGuess() const {
    return d_->codePageGuess;
}
// The destructor closes the descriptors through the Env set last, not the one that opened them.
void Table::setEnv(Env& env) {
    d_->env = &env;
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

// The year is stored as an offset from 1900: 124, 3, 7 gives "2024-03-07". Month and day are shown
// as stored, without a check.
std::string Table::lastUpdate() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1900 + d_->header.year, d_->header.month,
                  d_->header.day);
    return buf;
}

Status Table::refresh() {
    return d_->reloadCount();
}

// Forgets both files from the first byte on; reloadCount() by itself forgets only what lies past
// the records known so far. This has to come first, so that the reload reads anew.
Status Table::reread() {
    io::forgetCached(*d_->env, d_->fd, 0, 0, d_->fromServer);
    if (d_->memoFd >= 0)
        io::forgetCached(*d_->env, d_->memoFd, 0, 0, d_->fromServer);
    return d_->reloadCount();
}

std::string describe(const Field& field) {
    // Prefers the letter as stored, so a dBASE 7 Long of width 4 reads "I 4", not "l 4". A field
    // without a stored letter uses the enum's own.
    std::string s(1, field.typeByte != 0 ? field.typeByte : static_cast<char>(field.type));
    s += " " + std::to_string(field.width);
    if (field.decimals > 0)
        s += "." + std::to_string(field.decimals);
    return s;
}

}  // namespace tally::dbase
