// Checking a table (checkTable) and mending what is safe to mend (repairTable).
#include "data/dbase/check.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "data/dbase/convert.h"
#include "data/dbase/header.h"
#include "data/dbase/io.h"
#include "data/dbase/table.h"

namespace tally::dbase {

namespace {

constexpr std::size_t kMaxListed = 50;
constexpr std::size_t kMemoBlock = 512;
constexpr char kEndMarker = 0x1A;
// A reference that far past the memo file's end is taken for garbage, not for a memo that
// was cut off: repair writes no empty memo there.
constexpr std::uint64_t kMendableBlocksPastEnd = 2048;

// Accepts an optional sign, digits with at most one point, and an optional exponent, and must use
// up the whole text. "5.", ".5" and "-1.2E+05" pass; "", ".", "1e" and "1 2" do not.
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

// Eight stored bytes that are a date, blank, or dBASE's 00000000; no allocation.
bool storedDateIsSound(std::string_view s) {
    if (s.empty() || s == "00000000")
        return true;
    if (s.size() != 8)
        return false;
    int v[8];
    for (std::size_t k = 0; k < 8; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return false;
        v[k] = s[k] - '0';
    }
    return convert::isValidDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5],
                                v[6] * 10 + v[7]);
}

std::string plural(std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

Status cannotRead(const std::string& path) {
    return Status::ioError(path + ": cannot read: " + io::errnoText(errno));
}

off_t slotOffset(const Table& t, std::uint64_t slot) {
    return static_cast<off_t>(t.headerLength() + (slot - 1) * t.recordLength());
}

// Where the records of a file end: the records every command reads (Table::recordCount()),
// then the whole records with a deletion flag that follow them, read 1 MB at a time.
struct Layout {
    std::uint64_t size = 0;
    std::uint32_t slots = 0;        // whole record lengths after the header
    std::uint32_t dataRecords = 0;  // Table::recordCount()
    std::uint32_t uncounted = 0;    // after the count: whole records with a ' ' or '*' flag
};

Result<Layout> layoutOf(Env& env, int fd, const std::string& path, const Table& t) {
    Layout l;
    // On a file server, what the server holds, not what this computer cached before.
    const bool fromServer = io::readsMayBeCached(env, fd);
    io::forgetCached(env, fd, 0, 0, fromServer);
    auto size = io::freshFileSize(env, fd, path, fromServer);
    if (!size)
        return size.status();
    l.size = *size;
    const std::uint64_t rl = t.recordLength();
    const std::uint64_t data = l.size > t.headerLength() ? l.size - t.headerLength() : 0;
    l.slots = static_cast<std::uint32_t>(std::min<std::uint64_t>(data / rl, 0xFFFFFFFFu));
    l.dataRecords = std::min(t.recordCount(), l.slots);
    // Records past the count only follow a count the file fills.
    if (l.dataRecords < t.headerRecordCount())
        return l;
    const std::size_t perChunk = std::max<std::size_t>(1, (1u << 20) / rl);
    std::string buf;
    for (std::uint64_t r = l.dataRecords + 1ull; r <= l.slots;) {
        const std::size_t n = std::min<std::uint64_t>(perChunk, l.slots - r + 1);
        const bool oneByte = rl >= 8192;
        buf.resize(oneByte ? 1 : n * rl);
        if (!oneByte && io::preadFull(env, fd, buf.data(), buf.size(), slotOffset(t, r)) !=
                            static_cast<ssize_t>(buf.size()))
            return cannotRead(path);
        for (std::size_t k = 0; k < n; ++k) {
            char flag = 0;
            if (oneByte) {
                if (io::preadFull(env, fd, &flag, 1, slotOffset(t, r + k)) != 1)
                    return cannotRead(path);
            } else {
                flag = buf[k * rl];
            }
            if (flag != ' ' && flag != '*')
                return l;
            ++l.uncounted;
        }
        r += n;
    }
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
    if (report.headerCount > l.slots && l.dataRecords == l.slots) {
        report.countFault = true;
        report.faults.push_back(path + ": " + counts + "; the file holds " +
                                plural(l.slots, "whole record"));
    } else if (l.dataRecords < std::min(report.headerCount, l.slots)) {
        report.countFault = true;
        report.faults.push_back(path + ": " + counts + "; the records end after record " +
                                std::to_string(l.dataRecords) + " (record " +
                                std::to_string(l.dataRecords + 1) +
                                " begins with the end marker 0x1A)");
    } else if (l.uncounted > 0) {
        report.tailFault = true;
        report.faults.push_back(
            path + ": " + counts + "; the file holds " +
            plural(static_cast<std::uint64_t>(l.dataRecords) + l.uncounted, "whole record") + ": " +
            plural(l.uncounted, "record") + " past the count, as an import stopped while it " +
            "counted them, or a program that counts late, leaves them (repair cuts them off, " +
            "or counts them with --keep-uncounted)");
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
        return cannotRead(path);
    if (b == kEndMarker && after > 1 && l.dataRecords == report.headerCount) {
        report.tailFault = true;
        report.faults.push_back(path + ": " + plural(after - 1, "byte") +
                                " after the end marker (0x1A), where the file should end" +
                                (after - 1 >= t.recordLength()
                                     ? " (an append that was stopped before it counted its "
                                       "records leaves them; repair cuts them off)"
                                     : ""));
    } else if (b != kEndMarker && l.dataRecords == report.headerCount) {
        report.tailFault = true;
        report.faults.push_back(path + ": " + std::to_string(after) +
                                " bytes after the last whole record" +
                                (after > 1 && after < t.recordLength() ? " (a torn record)" : "") +
                                " where only the end marker belongs");
    }
    return Status::OK();
}

// What each field's check is, decided once for the table.
enum class FieldCheck { None, Number, Date, Logical, Memo, Other };

std::vector<FieldCheck> fieldChecks(const Table& t) {
    std::vector<FieldCheck> checks;
    for (const auto& f : t.fields()) {
        switch (f.type) {
            case FieldType::Numeric:
            case FieldType::Float:
                checks.push_back(FieldCheck::Number);
                break;
            case FieldType::Date:
                checks.push_back(FieldCheck::Date);
                break;
            case FieldType::Logical:
                checks.push_back(FieldCheck::Logical);
                break;
            case FieldType::Memo:
                checks.push_back(t.memoFileIsDBase3() ? FieldCheck::Memo : FieldCheck::Other);
                break;
            case FieldType::Character:
                // In a single-byte code page every byte is a character.
                checks.push_back(f.nullBit < 0 && !t.textCanBeUndefined() ? FieldCheck::None
                                                                          : FieldCheck::Other);
                break;
            default:
                checks.push_back(FieldCheck::Other);
                break;
        }
    }
    return checks;
}

// The memo file of a dBASE III table as it lies: its size, the next free block its header
// gives, and whether it ends inside a memo.
struct MemoFile {
    bool present = false;
    std::uint64_t size = 0;
    std::uint64_t blocks = 0;  // the blocks the file holds, the last one perhaps in part
    std::uint32_t stated = 0;  // the header's next free block (0: the header is cut short)
    bool headerShort = false;
    bool endsOpen = false;      // the last byte that is no NUL (past the header) is no 0x1A
    std::uint64_t openEnd = 0;  // where the bytes of that memo end
};

Result<MemoFile> inspectMemoFile(Env& env, const std::string& memoPath, int memoFd) {
    MemoFile m;
    if (memoPath.empty())
        return m;
    const bool fromServer = io::readsMayBeCached(env, memoFd);
    io::forgetCached(env, memoFd, 0, 0, fromServer);
    auto size = io::freshFileSize(env, memoFd, memoPath, fromServer);
    if (!size)
        return size.status();
    m.present = true;
    m.size = *size;
    m.blocks = std::max<std::uint64_t>(1, (m.size + kMemoBlock - 1) / kMemoBlock);
    m.headerShort = m.size < kMemoBlock;
    char head[4] = {};
    if (m.size >= 4) {
        if (io::preadFull(env, memoFd, head, 4, 0) != 4)
            return cannotRead(memoPath);
        m.stated = static_cast<std::uint32_t>(
            static_cast<unsigned char>(head[0]) | (static_cast<unsigned char>(head[1]) << 8) |
            (static_cast<unsigned char>(head[2]) << 16) |
            (static_cast<unsigned>(static_cast<unsigned char>(head[3])) << 24));
    }
    // Back from the end over the NULs that pad the last block.
    std::uint64_t end = m.size;
    std::string buf(kMemoBlock, '\0');
    while (end > kMemoBlock) {
        const std::uint64_t from = std::max<std::uint64_t>(kMemoBlock, end - buf.size());
        const auto n = static_cast<std::size_t>(end - from);
        if (io::preadFull(env, memoFd, buf.data(), n, static_cast<off_t>(from)) !=
            static_cast<ssize_t>(n))
            return cannotRead(memoPath);
        std::size_t k = n;
        while (k > 0 && buf[k - 1] == '\0')
            --k;
        if (k > 0) {
            m.endsOpen = buf[k - 1] != kEndMarker;
            m.openEnd = from + k;
            break;
        }
        end = from;
    }
    return m;
}

// A memo field of a counted record that points at or past the end of the memo file.
struct MemoPastEnd {
    std::uint32_t recno = 0;
    std::size_t field = 0;
    std::uint32_t block = 0;
};

// One part of the records, checked by one thread: its counts, its first faults in record
// order, and how many there are.
struct RecordPart {
    std::uint32_t from = 0, to = 0;
    std::uint32_t live = 0, deleted = 0;
    std::vector<std::string> faults;
    std::size_t nFaults = 0;
    std::uint32_t markerFlags = 0;     // records whose deletion flag is 0x1A
    std::vector<MemoPastEnd> pastEnd;  // the first kMaxListed
    std::size_t nPastEnd = 0;
    Status st;
};

// What is wrong with field k of record `rec`, or "" when nothing is.
std::string valueFault(const Table& t, std::string_view rec, std::size_t k, FieldCheck check,
                       const MemoFile& memo, RecordPart& part, std::uint32_t recno) {
    const Field& fd = t.fields()[k];
    const std::string_view v = rec.substr(fd.offset, fd.width);
    // The stored bytes as the program shows them (in the code page where they are beyond
    // ASCII), for the message.
    const auto held = [&] {
        auto text = t.text(rec, static_cast<int>(k), TextFormat::iso());
        return fd.name + " holds '" + (text ? *text : std::string(convert::trimBlank(v))) + "'";
    };
    switch (check) {
        case FieldCheck::None:
            return {};
        case FieldCheck::Number: {
            const std::string_view s = convert::trimBlank(v);
            if (!s.empty() && !plainNumber(s) && s.find_first_not_of('*') != std::string_view::npos)
                return held() + ", not a number";
            return {};
        }
        case FieldCheck::Date:
            if (!storedDateIsSound(convert::trimBlank(v)))
                return held() + ", not a date";
            return {};
        case FieldCheck::Logical: {
            const std::string_view s = convert::trimBlank(v);
            if (!s.empty() && std::string_view("TtFfYyNn?").find(s[0]) == std::string_view::npos)
                return held() + ", not T, F or ?";
            return {};
        }
        case FieldCheck::Memo: {
            auto block = t.memoBlock(rec, static_cast<int>(k));
            if (block && *block != 0 && memo.present &&
                static_cast<std::uint64_t>(*block) * kMemoBlock >= memo.size) {
                if (++part.nPastEnd <= kMaxListed)
                    part.pastEnd.push_back({recno, k, *block});
                return {};
            }
            break;
        }
        case FieldCheck::Other:
            break;
    }
    if (auto bad = t.checkField(rec, static_cast<int>(k)); !bad)
        return bad.message();
    return {};
}

void checkPart(const Table& t, const std::vector<FieldCheck>& checks, const MemoFile& memo,
               RecordPart& p) {
    const std::size_t rl = t.recordLength();
    const std::size_t fields = checks.size();
    auto fault = [&](std::uint32_t recno, const std::string& what) {
        if (++p.nFaults <= kMaxListed)
            p.faults.push_back("record " + std::to_string(recno) + ": " + what);
    };
    p.st = t.scanBlocks(
        p.from, p.to, false, [&](std::uint32_t first, std::uint32_t n, std::string_view run) {
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::string_view rec = run.substr(static_cast<std::size_t>(i) * rl, rl);
                const std::uint32_t recno = first + i;
                if (rec[0] == '*') {
                    ++p.deleted;
                } else if (rec[0] == ' ') {
                    ++p.live;
                } else if (rec[0] == kEndMarker) {
                    // Whole and counted, so kept (another program may leave it so), but
                    // hidden from readers that stop at the end marker.
                    ++p.live;
                    ++p.markerFlags;
                    fault(recno,
                          "deletion flag is the end marker 0x1A, not ' ' or '*': programs "
                          "that stop at the end marker read no further (repair makes it ' ')");
                } else {
                    fault(recno, "deletion flag is byte " +
                                     std::to_string(static_cast<unsigned char>(rec[0])) +
                                     ", not ' ' or '*'");
                }
                for (std::size_t k = 0; k < fields; ++k)
                    if (checks[k] != FieldCheck::None)
                        if (std::string what = valueFault(t, rec, k, checks[k], memo, p, recno);
                            !what.empty())
                            fault(recno, what);
            }
            return true;
        });
}

// Records 1..last in one part per thread: threads where the table is large (64 MB and more).
std::vector<RecordPart> splitRecords(const Table& t, std::uint32_t last) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(last) * t.recordLength();
    unsigned threads = 1;
    if (bytes >= (64u << 20))
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<RecordPart> parts(threads);
    const std::uint64_t each = (static_cast<std::uint64_t>(last) + threads - 1) / threads;
    for (unsigned i = 0; i < threads; ++i) {
        parts[i].from =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(1 + i * each, last + 1ull));
        parts[i].to = static_cast<std::uint32_t>(std::min<std::uint64_t>((i + 1) * each, last));
    }
    return parts;
}

std::string memoPastEndFault(const Table& t, const MemoFile& memo, const MemoPastEnd& m) {
    const std::uint64_t bound = std::max<std::uint64_t>(memo.stated, memo.blocks);
    std::string what = t.fields()[m.field].name + " refers to memo block " +
                       std::to_string(m.block) + ", past the end of the memo file (" +
                       plural(memo.blocks, "block") +
                       "): its memo was cut off, and a new memo "
                       "would take its place";
    if (m.block < bound + kMendableBlocksPastEnd)
        what += " (repair writes an empty memo there)";
    return what;
}

// Every record the file holds: its deletion flag (counted into live and deleted) and each
// field's value. Lists the first kMaxListed faults, then how many more there are.
Status checkRecords(CheckReport& report, const Table& t, const Layout& l, const MemoFile& memo,
                    const std::string& path) {
    const std::vector<FieldCheck> checks = fieldChecks(t);
    std::vector<RecordPart> parts = splitRecords(t, l.dataRecords);
    {
        std::vector<std::thread> pool;
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i].from <= parts[i].to)
                pool.emplace_back(checkPart, std::cref(t), std::cref(checks), std::cref(memo),
                                  std::ref(parts[i]));
        if (parts[0].from <= parts[0].to)
            checkPart(t, checks, memo, parts[0]);
        for (auto& th : pool)
            th.join();
    }
    std::size_t recordFaults = 0;
    for (auto& p : parts) {
        if (!p.st && p.st.code() != Status::Code::Corruption)
            return p.st;
        report.live += p.live;
        report.deleted += p.deleted;
        report.flagFault = report.flagFault || p.markerFlags > 0;
        report.memoFault = report.memoFault || p.nPastEnd > 0;
        for (const auto& m : p.pastEnd)
            if (++recordFaults <= kMaxListed)
                report.faults.push_back(path + ": record " + std::to_string(m.recno) + ": " +
                                        memoPastEndFault(t, memo, m));
        recordFaults += p.nPastEnd - p.pastEnd.size();
        for (const auto& f : p.faults)
            if (++recordFaults <= kMaxListed)
                report.faults.push_back(path + ": " + f);
        recordFaults += p.nFaults - p.faults.size();
    }
    if (recordFaults > kMaxListed)
        report.faults.push_back(path + ": ... and " + std::to_string(recordFaults - kMaxListed) +
                                " more faults in records");
    return Status::OK();
}

// The memo file as a whole: a header cut short, a memo open at the end, a header that hands
// out blocks the file does not hold. Under each, a new memo would land where a record's
// memo is, or run on from one; appends are refused until repair mends it.
void checkMemoFile(CheckReport& report, const Table& t, const MemoFile& memo) {
    if (t.memoFileMissing())
        for (const auto& w : t.warnings())
            if (w.find("its memo file") != std::string::npos)
                report.faults.push_back(w);
    if (!memo.present)
        return;
    const std::string& path = t.memoPath();
    if (memo.headerShort) {
        report.memoFault = true;
        report.faults.push_back(path + ": the memo file is cut short inside its header (" +
                                plural(memo.size, "byte") +
                                "; it begins with a 512-byte header): repair fills the header out");
    }
    if (memo.endsOpen) {
        report.memoFault = true;
        report.faults.push_back(path +
                                ": the memo file ends inside a memo (no end marker 0x1A at "
                                "its end), so a new memo would read as part of it: "
                                "repair ends the memo there");
    }
    if (!memo.headerShort && memo.stated > memo.blocks + 1) {
        report.memoFault = true;
        report.faults.push_back(path + ": its header says the next free block is " +
                                std::to_string(memo.stated) + ", but the file ends in block " +
                                std::to_string(memo.blocks - 1) +
                                ": the file was cut short; repair sets the next free block past "
                                "its end");
    }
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
    auto layout = layoutOf(env, f.fd(), path, t);
    if (!layout)
        return layout.status();
    const Layout& l = *layout;
    report.dataRecords = l.dataRecords;
    report.uncounted = l.uncounted;

    io::FileCloser m(env, t.memoFileIsDBase3() ? env.open(t.memoPath(), O_RDONLY | O_CLOEXEC) : -1);
    MemoFile memo;
    if (t.memoFileIsDBase3()) {
        if (m.fd() < 0)
            return Status::ioError(t.memoPath() + ": cannot open: " + io::errnoText(errno));
        auto inspected = inspectMemoFile(env, t.memoPath(), m.fd());
        if (!inspected)
            return inspected.status();
        memo = *inspected;
    }

    checkCount(report, l, path);
    if (auto st = checkEnd(report, env, f.fd(), l, t, path); !st)
        return st;
    checkMemoFile(report, t, memo);
    if (auto st = checkRecords(report, t, l, memo, path); !st)
        return st;
    return report;
}

namespace {

// The copy of the memo file goes beside the table's copy: T.dbt.bak1 beside T.dbf.bak1,
// COPY.dbt beside COPY.dbf, NAME.dbt beside a copy of another NAME; never the memo file's own
// name.
std::string memoBackupName(const std::string& path, const std::string& backupPath,
                           const std::string& memoPath) {
    const std::string table = io::baseName(path);
    const std::string backup = io::baseName(backupPath);
    const std::string memo = io::baseName(memoPath);
    const auto dot = memo.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string(".dbt") : memo.substr(dot);
    std::string name;
    if (backup.rfind(table, 0) == 0)
        name = memo + backup.substr(table.size());
    else if (backup.size() > 4 && strcasecmp(backup.c_str() + backup.size() - 4, ".dbf") == 0)
        name = backup.substr(0, backup.size() - 4) + ext;
    else
        name = backup + ext;
    std::string full = io::dirName(backupPath) + "/" + name;
    if (full == memoPath || (io::dirName(backupPath) == io::dirName(memoPath) && name == memo))
        full += ".bak";
    return full;
}

// The blocks at or past the end of the memo file that the memo fields of counted records
// refer to, each with the first record that does, as many as repair mends (so that a file of
// garbage references holds no more than that in memory); *more when there were others.
Status memoRefsPastEnd(const Table& t, const MemoFile& memo,
                       std::map<std::uint32_t, MemoPastEnd>& out, bool* more) {
    std::vector<std::size_t> memoFields;
    for (std::size_t k = 0; k < t.fields().size(); ++k)
        if (t.fields()[k].type == FieldType::Memo)
            memoFields.push_back(k);
    if (memoFields.empty())
        return Status::OK();
    const std::uint64_t bound = std::max<std::uint64_t>(memo.stated, memo.blocks);
    return t.scan(1, [&](std::uint32_t recno, std::string_view rec) {
        for (std::size_t k : memoFields) {
            auto block = t.memoBlock(rec, static_cast<int>(k));
            if (!block || *block == 0 ||
                static_cast<std::uint64_t>(*block) * kMemoBlock < memo.size)
                continue;
            if (*block >= bound + kMendableBlocksPastEnd)
                *more = true;
            else
                out.emplace(*block, MemoPastEnd{recno, k, *block});
        }
        return true;
    });
}

// The memo file mended so that new memos go past every memo a record points to (see
// repairTable()); the sentences for what it did into `mended`. `written` is set once the file
// has been touched.
Status mendMemoFile(Env& env, const Table& t, int memoFd, const MemoFile& memo,
                    const std::map<std::uint32_t, MemoPastEnd>& pastEnd,
                    std::vector<std::string>& mended, bool& written) {
    const std::string& path = t.memoPath();
    const auto write = [&](const void* bytes, std::size_t n, std::uint64_t at) -> Status {
        written = true;
        if (!io::pwriteFull(env, memoFd, bytes, n, static_cast<off_t>(at)))
            return Status::ioError(path + ": cannot write: " + io::errnoText(errno));
        return Status::OK();
    };
    std::uint64_t size = memo.size;
    if (memo.headerShort) {
        // The next free block is set below; the version byte as dBASE III writes it.
        std::string head(kMemoBlock - memo.size, '\0');
        if (memo.size <= 16)
            head[16 - memo.size] = 0x03;
        if (auto st = write(head.data(), head.size(), memo.size); !st)
            return st;
        size = kMemoBlock;
        mended.push_back(path + ": its header, cut short at " + plural(memo.size, "byte") +
                         ", filled out to 512 bytes");
    }
    if (memo.endsOpen) {
        const char ends[2] = {kEndMarker, kEndMarker};
        if (auto st = write(ends, 2, memo.openEnd); !st)
            return st;
        size = std::max<std::uint64_t>(size, memo.openEnd + 2);
        mended.push_back(path + ": the memo open at the end of the file ended there");
    }
    std::size_t listed = 0;
    for (const auto& [block, m] : pastEnd) {
        const std::string empty = {kEndMarker, kEndMarker};
        if (auto st =
                write(empty.data(), empty.size(), static_cast<std::uint64_t>(m.block) * kMemoBlock);
            !st)
            return st;
        size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(m.block) * kMemoBlock + 2);
        if (++listed <= kMaxListed)
            mended.push_back("record " + std::to_string(m.recno) + ": " + t.fields()[m.field].name +
                             ": its memo (block " + std::to_string(m.block) +
                             ") was cut off with the memo file; an empty memo written there");
    }
    if (listed > kMaxListed)
        mended.push_back("... and " + std::to_string(listed - kMaxListed) +
                         " more memos cut off, written empty");
    // New memos go after everything.
    const std::uint64_t next = std::max<std::uint64_t>(1, (size + kMemoBlock - 1) / kMemoBlock);
    if (next != memo.stated) {
        char head[4];
        for (int k = 0; k < 4; ++k)
            head[k] = static_cast<char>((next >> (8 * k)) & 0xFF);
        if (auto st = write(head, 4, 0); !st)
            return st;
        mended.push_back(path + ": the next free block set to " + std::to_string(next) +
                         " (it was " + std::to_string(memo.stated) + ")");
    }
    if (!written)
        return Status::OK();
    return io::sync(env, memoFd, path);
}

// Puts the first `length` bytes of the backup at `backup` back into `fd` and cuts it there.
Status restoreFrom(Env& env, const std::string& backup, int fd, std::uint64_t from,
                   std::uint64_t length, const std::string& path) {
    io::FileCloser b(env, env.open(backup, O_RDONLY | O_CLOEXEC));
    if (b.fd() < 0)
        return Status::ioError(backup + ": " + io::errnoText(errno));
    std::string buf;
    for (std::uint64_t at = from; at < length;) {
        buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(1u << 20, length - at)));
        if (io::preadFull(env, b.fd(), buf.data(), buf.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(buf.size()) ||
            !io::pwriteFull(env, fd, buf.data(), buf.size(), static_cast<off_t>(at)))
            return Status::ioError(path + ": " + io::errnoText(errno));
        at += buf.size();
    }
    if (!io::truncate(env, fd, static_cast<off_t>(length)))
        return Status::ioError(path + ": " + io::errnoText(errno));
    return io::sync(env, fd, path);
}

// Counted records whose deletion flag is the end marker: how many, and the first. With
// `fd`, each is made ' ' as it is found.
struct MarkerFlags {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
};

Result<MarkerFlags> markerFlagsIn(const Table& t, std::uint32_t from, std::uint32_t to, Env* env,
                                  int fd) {
    MarkerFlags found;
    const std::size_t rl = t.recordLength();
    Status written;
    auto st = t.scanBlocks(
        from, to, false, [&](std::uint32_t first, std::uint32_t n, std::string_view run) {
            for (std::uint32_t i = 0; i < n; ++i) {
                if (run[static_cast<std::size_t>(i) * rl] != kEndMarker)
                    continue;
                if (found.count++ == 0)
                    found.first = first + i;
                const char live = ' ';
                if (fd >= 0 && !io::pwriteFull(*env, fd, &live, 1, slotOffset(t, first + i))) {
                    written = Status::ioError(t.path() + ": cannot write: " + io::errnoText(errno));
                    return false;
                }
            }
            return true;
        });
    if (!st)
        return st;
    if (!written)
        return written;
    return found;
}

// Counted records 1..count whose deletion flag is the end marker; a large table is read by
// several threads at once, as check reads it. With `fd`, each is made ' ' (by this thread).
Result<MarkerFlags> markerFlags(const Table& t, std::uint32_t count, Env* env = nullptr,
                                int fd = -1) {
    if (fd >= 0)
        return markerFlagsIn(t, 1, count, env, fd);
    std::vector<RecordPart> parts = splitRecords(t, count);
    std::vector<Result<MarkerFlags>> found(parts.size(), Status::internal("not read"));
    {
        std::vector<std::thread> pool;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].from <= parts[i].to)
                pool.emplace_back([&, i] {
                    found[i] = markerFlagsIn(t, parts[i].from, parts[i].to, nullptr, -1);
                });
        for (auto& th : pool)
            th.join();
    }
    MarkerFlags all;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].from > parts[i].to)
            continue;
        if (!found[i])
            return found[i].status();
        if (all.count == 0)
            all.first = found[i]->first;
        all.count += found[i]->count;
    }
    return all;
}

}  // namespace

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

    // Opened under the lock, as the file server holds the file: what it reads is what the
    // others have written (see layoutOf()). A table of a format this program does not write is
    // refused here.
    io::dropClientCopy(env, f.fd(), io::readsMayBeCached(env, f.fd()));
    auto opened = Table::open(path, OpenMode::ReadWrite, env);
    if (!opened)
        return opened.status();
    const Table& t = **opened;
    const std::uint16_t hl = t.headerLength();
    const std::uint16_t rl = t.recordLength();
    auto layout = layoutOf(env, f.fd(), path, t);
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
    const std::uint64_t end = hl + static_cast<std::uint64_t>(result.count) * rl;
    char marker = 0;
    const bool markerThere = end < l.size &&
                             io::preadFull(env, f.fd(), &marker, 1, static_cast<off_t>(end)) == 1 &&
                             marker == kEndMarker;
    auto flags = markerFlags(t, std::min(l.dataRecords, t.recordCount()));
    if (!flags)
        return flags.status();

    io::FileCloser m(env, t.memoFileIsDBase3() ? env.open(t.memoPath(), O_RDWR | O_CLOEXEC) : -1);
    MemoFile memo;
    std::map<std::uint32_t, MemoPastEnd> pastEnd;
    bool garbageRefs = false;
    if (t.memoFileIsDBase3()) {
        if (m.fd() < 0)
            return Status::ioError(t.memoPath() +
                                   ": cannot open for writing: " + io::errnoText(errno));
        auto inspected = inspectMemoFile(env, t.memoPath(), m.fd());
        if (!inspected)
            return inspected.status();
        memo = *inspected;
        if (auto st = memoRefsPastEnd(t, memo, pastEnd, &garbageRefs); !st)
            return st;
    }
    const bool memoFaults = memo.present && (memo.headerShort || memo.endsOpen ||
                                             memo.stated > memo.blocks + 1 || !pastEnd.empty());
    const bool tableFaults = result.count != t.headerRecordCount() || !markerThere ||
                             l.size != end + 1 || flags->count > 0;
    if (!tableFaults && !memoFaults)
        return Status::invalidArgument(path + ": there is nothing to mend");

    if (auto st = io::copyFileExclusive(env, f.fd(), l.size, backupPath); !st)
        return st;
    const std::string memoBackup = memoBackupName(path, backupPath, t.memoPath());
    if (memoFaults) {
        if (auto st = io::copyFileExclusive(env, m.fd(), memo.size, memoBackup); !st)
            return st;
        result.memoBackup = memoBackup;
    }

    // The tail first, then the count: a crash between leaves a fault that check finds and
    // repair mends again, never records counted that are not there.
    char oldCount[4];
    if (io::preadFull(env, f.fd(), oldCount, 4, 4) != 4)
        return cannotRead(path);
    bool countWritten = false;
    bool memoWritten = false;
    const std::uint64_t restoreFrom0 =
        flags->count == 0 ? end : static_cast<std::uint64_t>(slotOffset(t, flags->first));
    auto undo = [&]() -> Status {
        Status st = restoreFrom(env, backupPath, f.fd(), std::min(restoreFrom0, end), l.size, path);
        if (st && countWritten && !io::pwriteFull(env, f.fd(), oldCount, 4, 4))
            st = Status::ioError(path + ": " + io::errnoText(errno));
        if (st && countWritten)
            st = io::sync(env, f.fd(), path);
        if (st && memoWritten)
            st = restoreFrom(env, memoBackup, m.fd(), 0, memo.size, t.memoPath());
        return st;
    };
    auto fail = [&](const Status& st) -> Status {
        const Status u = undo();
        if (u)
            return Status::ioError(st.message() + "; the table is as it was");
        return Status::ioError(st.message() + "; putting it back failed too (" + u.message() +
                               "): the file as it was is in " + backupPath + ", copy it back");
    };
    if (memoFaults)
        if (auto st = mendMemoFile(env, t, m.fd(), memo, pastEnd, result.mended, memoWritten); !st)
            return fail(st);
    if (flags->count > 0) {
        auto made = markerFlags(t, std::min(l.dataRecords, t.recordCount()), &env, f.fd());
        if (!made)
            return fail(made.status());
        result.mended.push_back(
            flags->count == 1
                ? "record " + std::to_string(flags->first) +
                      ": its deletion flag, the end marker 0x1A, made ' '"
                : std::to_string(flags->count) +
                      " records' deletion flags, the end marker 0x1A, made ' ' (the first: "
                      "record " +
                      std::to_string(flags->first) + ")");
    }
    if (garbageRefs)
        result.mended.push_back(t.memoPath() +
                                ": references far past the end of the memo file are left for a "
                                "person to look at");
    if (!io::pwriteFull(env, f.fd(), &kEndMarker, 1, static_cast<off_t>(end)))
        return fail(Status::ioError(path + ": cannot write: " + io::errnoText(errno)));
    if (!io::truncate(env, f.fd(), static_cast<off_t>(end + 1)))
        return fail(Status::ioError(path + ": cannot cut the file: " + io::errnoText(errno)));
    if (auto st = io::sync(env, f.fd(), path); !st)
        return fail(st);
    if (result.count != t.headerRecordCount()) {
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
