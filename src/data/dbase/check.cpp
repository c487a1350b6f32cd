#include "data/dbase/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/dbase/convert.h"
#include "data/dbase/header.h"
#include "data/dbase/io.h"
#include "data/dbase/table.h"

namespace tally::dbase {

namespace {

constexpr std::size_t kMaxListed = 50;

struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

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

}  // namespace

Result<CheckReport> checkTable(const std::string& path) {
    CheckReport report;
    auto opened = Table::open(path, OpenMode::ReadOnly);
    if (!opened) {
        if (opened.status().code() == Status::Code::kIOError)
            return opened.status();
        report.faults.push_back(opened.status().message());
        return report;
    }
    const Table& t = **opened;
    report.opened = true;
    report.headerCount = t.headerRecordCount();

    FdCloser f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0)
        return Status::ioError(path + ": cannot open: " + io::errnoText(errno));
    auto size = io::fileSize(f.fd, path);
    if (!size)
        return size.status();
    const std::uint64_t data = *size - t.headerLength();
    report.wholeRecords = static_cast<std::uint32_t>(data / t.recordLength());
    const std::uint64_t rest = data % t.recordLength();

    if (report.headerCount != report.wholeRecords) {
        report.countFault = true;
        report.faults.push_back(path + ": the header counts " +
                                plural(report.headerCount, "record") + "; the file holds " +
                                plural(report.wholeRecords, "whole record"));
    }
    // After the whole records there should be exactly the end marker.
    const off_t tail = static_cast<off_t>(t.headerLength()) +
                       static_cast<off_t>(report.wholeRecords) * t.recordLength();
    if (rest == 0) {
        report.endMarkerFault = true;
        report.faults.push_back(path + ": no end marker (0x1A) after the last record");
    } else {
        char b = 0;
        if (io::preadFull(f.fd, &b, 1, tail) != 1)
            return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
        if (rest > 1 || b != 0x1A) {
            report.tailFault = true;
            report.faults.push_back(
                path + ": " + std::to_string(rest) + " bytes after the last whole record" +
                (rest > 1 ? " (a torn record)" : "") + " where only the end marker belongs");
        }
    }

    std::size_t recordFaults = 0;
    auto fault = [&](std::uint32_t recno, const std::string& what) {
        if (++recordFaults <= kMaxListed)
            report.faults.push_back(path + ": record " + std::to_string(recno) + ": " + what);
    };
    const auto& fields = t.fields();
    const TextFormat iso = TextFormat::iso();
    auto st = t.scan(1, [&](std::uint32_t recno, std::string_view rec) {
        if (rec[0] == '*')
            ++report.deleted;
        else if (rec[0] == ' ')
            ++report.live;
        else
            fault(recno, "deletion flag is byte " +
                             std::to_string(static_cast<unsigned char>(rec[0])) +
                             ", not ' ' or '*'");
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const Field& fd = fields[k];
            const std::string_view v = rec.substr(fd.offset, fd.width);
            const std::string_view s = convert::trimBlank(v);
            switch (fd.type) {
                case FieldType::Numeric:
                case FieldType::Float:
                    if (!s.empty() && !plainNumber(s) &&
                        s.find_first_not_of('*') != std::string_view::npos)
                        fault(recno, fd.name + " holds '" + std::string(s) + "', not a number");
                    break;
                case FieldType::Date: {
                    std::string shown;
                    convert::appendDateText(shown, v, iso);
                    if (!shown.empty() && shown == s)
                        fault(recno, fd.name + " holds '" + std::string(s) + "', not a date");
                    break;
                }
                case FieldType::Logical:
                    if (!s.empty() &&
                        std::string_view("TtFfYyNn?").find(s[0]) == std::string_view::npos)
                        fault(recno, fd.name + " holds '" + std::string(s) + "', not T, F or ?");
                    break;
                case FieldType::Memo: {
                    auto text = t.text(rec, static_cast<int>(k), iso);
                    if (!text)
                        fault(recno, text.status().message());
                    break;
                }
                case FieldType::Character:
                    break;
            }
        }
        return true;
    });
    if (!st && st.code() != Status::Code::kCorruption)
        return st;
    if (recordFaults > kMaxListed)
        report.faults.push_back(path + ": ... and " + std::to_string(recordFaults - kMaxListed) +
                                " more faults in records");
    return report;
}

Status repairTable(const std::string& path, const std::string& backupPath) {
    FdCloser f;
    f.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (f.fd < 0)
        return Status::ioError(path + ": cannot open for writing: " + io::errnoText(errno));
    io::ByteLock lock;
    if (auto st = lock.acquire(f.fd, io::appendLockOffset(), std::chrono::milliseconds(5000), path);
        !st)
        return st;

    auto size = io::fileSize(f.fd, path);
    if (!size)
        return size.status();
    std::string bytes(*size, '\0');
    if (io::preadFull(f.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
    auto header = parseHeader(std::string_view(bytes).substr(0, kMaxHeaderBytes), *size, path);
    if (!header)
        return Status(header.status());
    if (auto st = io::createFileExclusive(backupPath, bytes); !st)
        return st;

    const std::uint64_t data = *size - header->headerLength;
    const std::uint64_t whole = data / header->recordLength;
    const std::uint64_t end = header->headerLength + whole * header->recordLength;
    const char marker = 0x1A;
    if (!io::pwriteFull(f.fd, &marker, 1, static_cast<off_t>(end)) ||
        ::ftruncate(f.fd, static_cast<off_t>(end + 1)) != 0)
        return Status::ioError(path + ": cannot write: " + io::errnoText(errno));
    if (auto st = io::sync(f.fd, path); !st)
        return st;
    char count[4];
    for (int k = 0; k < 4; ++k)
        count[k] = static_cast<char>((whole >> (8 * k)) & 0xFF);
    if (!io::pwriteFull(f.fd, count, 4, 4))
        return Status::ioError(path + ": cannot write the header: " + io::errnoText(errno));
    return io::sync(f.fd, path);
}

}  // namespace tally::dbase
