#include "data/dbase/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/dbase/convert.h"
#include "data/dbase/header.h"
#include "data/dbase/io.h"
#include "data/dbase/table.h"

namespace tally::dbase {

namespace {

constexpr std::size_t kMaxListed = 50;

bool plainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    bool digit = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        digit = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            digit = true;
        }
    }
    // Exponents as other programs write floats.
    if (digit && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        bool exp = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            exp = true;
        }
        return exp && i == s.size();
    }
    return digit && i == s.size();
}

std::string plural(std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Where the records of a file end, from the header and the deletion flags. Reads the flag of
// every whole record after the header, 1 MB at a time.
struct Layout {
    std::uint64_t size = 0;
    std::uint32_t slots = 0;        // whole record lengths after the header
    std::uint32_t dataRecords = 0;  // counted ones held, up to the first 0x1A flag
    std::uint32_t uncounted = 0;    // after the count: whole records with a ' ' or '*' flag
    std::uint32_t firstMarker = 0;  // 1-based slot that begins with 0x1A, 0 if none
};

Result<Layout> layoutOf(Env& env, int fd, const std::string& path, std::uint16_t headerLength,
                        std::uint16_t recordLength, std::uint32_t headerCount) {
    Layout l;
    // On a file server, what the server holds, not what this computer cached before.
    const bool fromServer = io::readsMayBeCached(env, fd);
    io::forgetCached(env, fd, 0, 0, fromServer);
    auto size = io::freshFileSize(env, fd, path, fromServer);
    if (!size)
        return size.status();
    l.size = *size;
    const std::uint64_t data = l.size > headerLength ? l.size - headerLength : 0;
    l.slots = static_cast<std::uint32_t>(std::min<std::uint64_t>(data / recordLength, 0xFFFFFFFFu));
    const std::size_t perChunk = std::max<std::size_t>(1, (1u << 20) / recordLength);
    std::string buf;
    bool inUncounted = true;
    for (std::uint32_t r = 1; r <= l.slots && l.firstMarker == 0;) {
        const std::size_t n = std::min<std::size_t>(perChunk, l.slots - r + 1);
        if (recordLength >= 8192) {
            buf.resize(1);
        } else {
            buf.resize(n * recordLength);
            const off_t at =
                static_cast<off_t>(headerLength) + static_cast<off_t>(r - 1) * recordLength;
            if (io::preadFull(env, fd, buf.data(), buf.size(), at) !=
                static_cast<ssize_t>(buf.size()))
                return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t recno = r + static_cast<std::uint32_t>(k);
            char flag = 0;
            if (recordLength >= 8192) {
                const off_t at =
                    static_cast<off_t>(headerLength) + static_cast<off_t>(recno - 1) * recordLength;
                if (io::preadFull(env, fd, &flag, 1, at) != 1)
                    return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
            } else {
                flag = buf[k * recordLength];
            }
            if (flag == 0x1A) {
                l.firstMarker = recno;
                break;
            }
            if (recno > headerCount && inUncounted) {
                if (flag == ' ' || flag == '*')
                    ++l.uncounted;
                else
                    inUncounted = false;
            }
        }
        if (l.slots - r + 1 <= n)
            break;
        r += static_cast<std::uint32_t>(n);
    }
    l.dataRecords = std::min(headerCount, l.slots);
    if (l.firstMarker != 0)
        l.dataRecords = std::min(l.dataRecords, l.firstMarker - 1);
    if (l.dataRecords < headerCount)
        l.uncounted = 0;  // records past the count only follow a count the file fills
    return l;
}

// What is unusual but no fault: what was read leniently, a code page that is a guess.
void noteUnusual(CheckReport& report, const Table& t, const std::string& path) {
    for (const auto& n : t.leniencies())
        report.notes.push_back(path + ": read leniently: " + n);
    if (!t.codePageGuess().empty())
        report.notes.push_back(path + ": the text is read as " + t.codePageName() +
                               ", a guess: " + t.codePageGuess());
    if (!t.writeRefusal().empty())
        report.notes.push_back(path + ": writes are refused: " + t.writeRefusal());
}

// The header's count against the records the file holds.
void checkCount(CheckReport& report, const Layout& l, const std::string& path) {
    const std::string counts = "the header counts " + plural(report.headerCount, "record");
    if (report.headerCount > l.slots && (l.firstMarker == 0 || l.firstMarker > l.slots)) {
        report.countFault = true;
        report.faults.push_back(path + ": " + counts + "; the file holds " +
                                plural(l.slots, "whole record"));
    } else if (l.dataRecords < report.headerCount) {
        report.countFault = true;
        report.faults.push_back(path + ": " + counts + "; the records end after record " +
                                std::to_string(l.dataRecords) + " (record " +
                                std::to_string(l.firstMarker) +
                                " begins with the end marker 0x1A)");
    } else if (l.uncounted > 0) {
        report.tailFault = true;
        report.faults.push_back(
            path + ": " + counts + "; the file holds " +
            plural(static_cast<std::uint64_t>(l.dataRecords) + l.uncounted, "whole record") + ": " +
            plural(l.uncounted, "record") + " past the count, as an import or append " +
            "that did not finish leaves them (repair cuts them off, or counts them with " +
            "--keep-uncounted)");
    }
}

// After the records (counted or not) comes exactly the end marker.
Status checkEnd(CheckReport& report, Env& env, int fd, const Layout& l, const Table& t,
                const std::string& path) {
    const std::uint64_t dataEnd =
        t.headerLength() +
        (static_cast<std::uint64_t>(l.dataRecords) + l.uncounted) * t.recordLength();
    const std::uint64_t after = l.size - dataEnd;
    if (after == 0) {
        report.endMarkerFault = true;
        report.faults.push_back(path + ": no end marker (0x1A) after the last record");
        return Status::OK();
    }
    char b = 0;
    if (io::preadFull(env, fd, &b, 1, static_cast<off_t>(dataEnd)) != 1)
        return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
    if (b == 0x1A && after > 1 && l.dataRecords == report.headerCount) {
        report.tailFault = true;
        report.faults.push_back(path + ": " + plural(after - 1, "byte") +
                                " after the end marker (0x1A), where the file should end");
    } else if (b != 0x1A && l.dataRecords == report.headerCount) {
        report.tailFault = true;
        report.faults.push_back(path + ": " + std::to_string(after) +
                                " bytes after the last whole record" +
                                (after > 1 && after < t.recordLength() ? " (a torn record)" : "") +
                                " where only the end marker belongs");
    }
    return Status::OK();
}

// What is wrong with field k of record `rec`, or "" when nothing is.
std::string valueFault(const Table& t, std::string_view rec, std::size_t k, const TextFormat& iso) {
    const Field& fd = t.fields()[k];
    const std::string_view v = rec.substr(fd.offset, fd.width);
    const std::string_view s = convert::trimBlank(v);
    // The stored bytes as the program shows them (in the code page where they are beyond
    // ASCII), for the message.
    const auto held = [&] {
        auto text = t.text(rec, static_cast<int>(k), iso);
        return fd.name + " holds '" + (text ? *text : std::string(s)) + "'";
    };
    switch (fd.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            if (!s.empty() && !plainNumber(s) && s.find_first_not_of('*') != std::string_view::npos)
                return held() + ", not a number";
            break;
        case FieldType::Date: {
            std::string shown;
            convert::appendDateText(shown, v, iso);
            if (!shown.empty() && shown == s)
                return held() + ", not a date";
            break;
        }
        case FieldType::Logical:
            if (!s.empty() && std::string_view("TtFfYyNn?").find(s[0]) == std::string_view::npos)
                return held() + ", not T, F or ?";
            break;
        case FieldType::Memo:
        case FieldType::Character:
            if (auto bad = t.checkField(rec, static_cast<int>(k)); !bad)
                return bad.message();
            break;
    }
    return {};
}

// Every record the file holds: its deletion flag (counted into live and deleted) and each
// field's value. Lists the first kMaxListed faults, then how many more there are.
Status checkRecords(CheckReport& report, const Table& t, const Layout& l, const std::string& path) {
    std::size_t recordFaults = 0;
    auto fault = [&](std::uint32_t recno, const std::string& what) {
        if (++recordFaults <= kMaxListed)
            report.faults.push_back(path + ": record " + std::to_string(recno) + ": " + what);
    };
    const std::size_t fields = t.fields().size();
    const TextFormat iso = TextFormat::iso();
    auto st = t.scan(1, l.dataRecords, [&](std::uint32_t recno, std::string_view rec) {
        if (rec[0] == '*')
            ++report.deleted;
        else if (rec[0] == ' ')
            ++report.live;
        else
            fault(recno, "deletion flag is byte " +
                             std::to_string(static_cast<unsigned char>(rec[0])) +
                             ", not ' ' or '*'");
        for (std::size_t k = 0; k < fields; ++k)
            if (std::string what = valueFault(t, rec, k, iso); !what.empty())
                fault(recno, what);
        return true;
    });
    if (!st && st.code() != Status::Code::Corruption)
        return st;
    if (recordFaults > kMaxListed)
        report.faults.push_back(path + ": ... and " + std::to_string(recordFaults - kMaxListed) +
                                " more faults in records");
    return Status::OK();
}

}  // namespace

Result<CheckReport> checkTable(const std::string& path, Env& env) {
    CheckReport report;
    auto opened = Table::open(path, OpenMode::ReadOnly, env);
    if (!opened) {
        if (opened.status().code() == Status::Code::IOError)
            return opened.status();
        report.faults.push_back(opened.status().message());
        return report;
    }
    const Table& t = **opened;
    report.opened = true;
    report.headerCount = t.headerRecordCount();
    noteUnusual(report, t, path);

    io::FileCloser f(env, env.open(path, O_RDONLY | O_CLOEXEC));
    if (f.fd() < 0)
        return Status::ioError(path + ": cannot open: " + io::errnoText(errno));
    auto layout =
        layoutOf(env, f.fd(), path, t.headerLength(), t.recordLength(), report.headerCount);
    if (!layout)
        return layout.status();
    const Layout& l = *layout;
    report.dataRecords = l.dataRecords;
    report.uncounted = l.uncounted;

    checkCount(report, l, path);
    if (auto st = checkEnd(report, env, f.fd(), l, t, path); !st)
        return st;
    if (auto st = checkRecords(report, t, l, path); !st)
        return st;
    return report;
}

Result<RepairResult> repairTable(const std::string& path, const std::string& backupPath,
                                 const RepairOptions& options, Env& env) {
    io::FileCloser f(env, env.open(path, O_RDWR | O_CLOEXEC));
    if (f.fd() < 0)
        return Status::ioError(path + ": cannot open for writing: " + io::errnoText(errno));
    io::ignoreFileSizeSignal();
    io::ByteLock lock;
    if (auto st =
            lock.acquire(env, f.fd(), io::appendLockOffset(), options.lockTimeout, path, path, 0);
        !st)
        return st;

    // Under the lock, as the file server holds the file (see layoutOf()).
    const bool fromServer = io::readsMayBeCached(env, f.fd());
    io::forgetCached(env, f.fd(), 0, 0, fromServer);
    auto size = io::freshFileSize(env, f.fd(), path, fromServer);
    if (!size)
        return size.status();
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kMaxHeaderBytes)),
                     '\0');
    if (io::preadFull(env, f.fd(), head.data(), head.size(), 0) !=
        static_cast<ssize_t>(head.size()))
        return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
    auto header = parseHeader(head, *size, path);
    if (!header)
        return header.status();
    auto layout = layoutOf(env, f.fd(), path, header->headerLength, header->recordLength,
                           header->recordCount);
    if (!layout)
        return layout.status();
    const Layout& l = *layout;

    RepairResult result;
    result.count = l.dataRecords;
    if (options.keepUncounted)
        result.kept = l.uncounted;
    else
        result.cut = l.uncounted;
    result.count += result.kept;
    const std::uint64_t end =
        header->headerLength + static_cast<std::uint64_t>(result.count) * header->recordLength;
    char marker = 0;
    const bool markerThere = end < l.size &&
                             io::preadFull(env, f.fd(), &marker, 1, static_cast<off_t>(end)) == 1 &&
                             marker == 0x1A;
    if (result.count == header->recordCount && markerThere && l.size == end + 1)
        return Status::invalidArgument(path + ": there is nothing to mend");

    if (auto st = io::copyFileExclusive(env, f.fd(), l.size, backupPath); !st)
        return st;

    // The tail first, then the count: a crash between leaves a fault that check finds and
    // repair mends again, never records counted that are not there.
    char oldCount[4];
    std::memcpy(oldCount, head.data() + 4, 4);
    bool countWritten = false;
    auto undo = [&]() -> Status {
        io::FileCloser b(env, env.open(backupPath, O_RDONLY | O_CLOEXEC));
        if (b.fd() < 0)
            return Status::ioError(backupPath + ": " + io::errnoText(errno));
        std::string buf;
        for (std::uint64_t at = end; at < l.size;) {
            buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(1u << 20, l.size - at)));
            if (io::preadFull(env, b.fd(), buf.data(), buf.size(), static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(buf.size()) ||
                !io::pwriteFull(env, f.fd(), buf.data(), buf.size(), static_cast<off_t>(at)))
                return Status::ioError(path + ": " + io::errnoText(errno));
            at += buf.size();
        }
        if (!io::truncate(env, f.fd(), static_cast<off_t>(l.size)))
            return Status::ioError(path + ": " + io::errnoText(errno));
        if (countWritten && !io::pwriteFull(env, f.fd(), oldCount, 4, 4))
            return Status::ioError(path + ": " + io::errnoText(errno));
        return io::sync(env, f.fd(), path);
    };
    auto fail = [&](const Status& st) -> Status {
        const Status u = undo();
        if (u)
            return Status::ioError(st.message() + "; the table is as it was");
        return Status::ioError(st.message() + "; putting it back failed too (" + u.message() +
                               "): the file as it was is in " + backupPath + ", copy it back");
    };
    const char endMarker = 0x1A;
    if (!io::pwriteFull(env, f.fd(), &endMarker, 1, static_cast<off_t>(end)))
        return fail(Status::ioError(path + ": cannot write: " + io::errnoText(errno)));
    if (!io::truncate(env, f.fd(), static_cast<off_t>(end + 1)))
        return fail(Status::ioError(path + ": cannot cut the file: " + io::errnoText(errno)));
    if (auto st = io::sync(env, f.fd(), path); !st)
        return fail(st);
    if (result.count != header->recordCount) {
        char count[4];
        for (int k = 0; k < 4; ++k)
            count[k] = static_cast<char>((result.count >> (8 * k)) & 0xFF);
        countWritten = true;
        if (!io::pwriteFull(env, f.fd(), count, 4, 4))
            return fail(
                Status::ioError(path + ": cannot write the header: " + io::errnoText(errno)));
        if (auto st = io::sync(env, f.fd(), path); !st)
            return fail(st);
    }
    return result;
}

}  // namespace tally::dbase
