// tallydb: set-up, backup, exchange and checks for the tables of the data folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/version.h"
#include "csv.h"
#include "data/dbase/check.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"

namespace {

using namespace tally;
using namespace tally::dbase;

constexpr const char* kUsage =
    "Usage: tallydb COMMAND [ARGS]\n"
    "Keeps the dBASE III tables of the Tallymoor data folder.\n"
    "\n"
    "Commands:\n"
    "  init [DIR]              create the data folder and any of its fourteen tables that are\n"
    "                          missing (default: $HOME/Tally)\n"
    "  info FILE.dbf           version, code page, record counts and fields\n"
    "  export FILE.dbf         the live records as CSV on standard output\n"
    "  import FILE.dbf CSV     append the rows of a CSV file (- for standard input)\n"
    "  check FILE.dbf [--repair]\n"
    "                          report the faults of a table; --repair mends the safe ones\n"
    "  deleted FILE.dbf        the deleted records as CSV, record number first\n"
    "  undelete FILE.dbf N     restore deleted record N\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help; after a command, that command's usage\n"
    "  --version               show the version\n"
    "\n"
    "Run 'tallydb COMMAND --help' for one command.\n";

struct Command {
    const char* help;
    int minArgs;
    int maxArgs;
    std::function<int(const std::vector<std::string>&)> run;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "tallydb: %s\n", message.c_str());
    return 1;
}

int fail(const Status& st) {
    return fail(st.message());
}

// Progress on stderr, drawn only when stderr is a terminal.
class Progress {
public:
    Progress(const char* what, std::uint64_t total)
        : what_(what), total_(total), on_(total > 0 && ::isatty(2)) {}
    ~Progress() { done(); }
    void update(std::uint64_t n) {
        if (!on_)
            return;
        const int pct = static_cast<int>(n * 100 / total_);
        if (pct == last_)
            return;
        last_ = pct;
        char bar[41];
        const int full = pct * 40 / 100;
        for (int k = 0; k < 40; ++k)
            bar[k] = k < full ? '#' : '.';
        bar[40] = '\0';
        std::fprintf(stderr, "\r%s [%s] %3d%%", what_, bar, pct);
        std::fflush(stderr);
    }
    void done() {
        if (on_ && last_ >= 0)
            std::fprintf(stderr, "\n");
        on_ = false;
    }

private:
    const char* what_;
    std::uint64_t total_;
    bool on_;
    int last_ = -1;
};

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Result<std::unique_ptr<Table>> openTable(const std::string& path, OpenMode mode) {
    auto t = Table::open(path, mode);
    if (t)
        for (const auto& w : (*t)->warnings())
            std::fprintf(stderr, "tallydb: warning: %s\n", w.c_str());
    return t;
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

std::string versionText(std::uint8_t v) {
    switch (v) {
        case 0x03:
            return "0x03 (dBASE III, no memo)";
        case 0x83:
            return "0x83 (dBASE III with .dbt memo)";
        case 0x8B:
            return "0x8B (dBASE IV with .dbt memo)";
        case 0xF5:
            return "0xF5 (FoxPro)";
        case 0xFB:
            return "0xFB (FoxBASE)";
        default:
            return hexByte(v);
    }
}

int cmdInit(const std::vector<std::string>& args) {
    std::string dir;
    if (!args.empty()) {
        dir = args[0];
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return fail("HOME is not set; name the data folder: tallydb init DIR");
        dir = std::string(home) + "/Tally";
    }
    // Create the folder and its parents.
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return fail(part + ": cannot create the folder: " + std::strerror(errno));
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(dir + " is not a folder");
    int rc = 0;
    for (const auto& schema : dataFolderSchema()) {
        auto found = Table::findTableFile(dir, schema.table);
        if (found) {
            std::printf("%s: exists, left as it is\n", found->c_str());
            continue;
        }
        const std::string path = dir + "/" + schema.table + ".dbf";
        if (auto c = Table::create(path, schema.fields); !c) {
            rc = fail(c);
            continue;
        }
        std::printf("%s: created\n", path.c_str());
    }
    return rc;
}

int cmdInfo(const std::vector<std::string>& args) {
    auto t = openTable(args[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    const Table& table = **t;
    auto live = table.liveRecords();
    if (!live)
        return fail(live.status());
    std::string cpFrom = table.codePageFile().empty()
                             ? "language driver " + hexByte(table.languageDriver())
                             : table.codePageFile();
    if (table.codePageFile().empty() && table.languageDriver() == 0)
        cpFrom = "no language driver; the default";
    std::printf("File:        %s\n", table.path().c_str());
    if (!table.memoPath().empty())
        std::printf("Memo file:   %s\n", table.memoPath().c_str());
    std::printf("Version:     %s\n", versionText(table.version()).c_str());
    std::printf("Code page:   %s (%s)\n",
                table.codePage() == 65001 ? "UTF-8" : std::to_string(table.codePage()).c_str(),
                cpFrom.c_str());
    std::printf("Last update: %s\n", table.lastUpdate().c_str());
    std::printf("Records:     %u (%zu live, %zu deleted)\n", table.recordCount(), live->size(),
                static_cast<std::size_t>(table.recordCount()) - live->size());
    if (table.headerRecordCount() != table.recordCount())
        std::printf("             the header counts %u\n", table.headerRecordCount());
    std::printf("Record:      %u bytes; header %u bytes\n", table.recordLength(),
                table.headerLength());
    std::printf("Fields:      %zu\n", table.fields().size());
    for (const auto& f : table.fields())
        std::printf("  %-10s  %s\n", f.name.c_str(), describe(f).c_str());
    return 0;
}

// Writes records as CSV: `deletedOnly` chooses which, `recnoColumn` puts the number first.
int writeCsv(const Table& table, bool deletedOnly, bool recnoColumn) {
    const TextFormat fmt = TextFormat::iso();
    std::string out;
    out.reserve(1 << 20);
    const auto& fields = table.fields();
    if (recnoColumn)
        out += "RECNO,";
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k)
            out.push_back(',');
        tools::appendCsvField(out, fields[k].name);
    }
    out += "\r\n";
    Progress progress("export", table.recordCount());
    Status error;
    bool writeFailed = false;
    auto st = table.scan(1, [&](std::uint32_t recno, std::string_view rec) {
        if ((rec[0] == '*') != deletedOnly)
            return true;
        if (recnoColumn)
            out += std::to_string(recno) + ",";
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k)
                out.push_back(',');
            const std::size_t from = out.size();
            if (auto s = table.appendText(out, rec, static_cast<int>(k), fmt); !s) {
                error = s;
                return false;
            }
            tools::quoteCsvTail(out, from);
        }
        out += "\r\n";
        if (out.size() >= (1 << 20) - 4096) {
            if (!writeAll(1, out)) {
                writeFailed = true;
                return false;
            }
            out.clear();
            progress.update(recno);
        }
        return true;
    });
    progress.done();
    if (!st)
        return fail(st);
    if (!error)
        return fail(error);
    if (writeFailed || !writeAll(1, out))
        return fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

int cmdExport(const std::vector<std::string>& args) {
    auto t = openTable(args[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    return writeCsv(**t, false, false);
}

int cmdDeleted(const std::vector<std::string>& args) {
    auto t = openTable(args[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    return writeCsv(**t, true, true);
}

Result<std::string> readWhole(const std::string& path) {
    const int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status::notFound(path + ": " + std::strerror(errno));
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            if (fd != 0)
                ::close(fd);
            return Status::ioError(path + ": " + std::strerror(err));
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (fd != 0)
        ::close(fd);
    return text;
}

int cmdImport(const std::vector<std::string>& args) {
    auto t = openTable(args[0], OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    Table& table = **t;
    auto text = readWhole(args[1]);
    if (!text)
        return fail(text.status());
    const std::string& csvName = args[1] == "-" ? std::string("standard input") : args[1];
    tools::CsvReader reader(*text);
    std::vector<std::string> row;
    if (!reader.next(row))
        return fail(csvName + ": " + (reader.error().empty() ? "no header row" : reader.error()));
    std::vector<int> columnField;
    std::map<int, std::string> seen;
    for (const auto& name : row) {
        const int f = table.fieldIndex(name);
        if (f < 0)
            return fail(csvName + ": line 1: " + table.path() + " has no field '" + name + "'");
        if (seen.count(f))
            return fail(csvName + ": line 1: field " + name + " is named twice");
        seen[f] = name;
        columnField.push_back(f);
    }

    // Check every row before anything is appended.
    const TextFormat fmt = TextFormat::iso();
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> values(table.fields().size());
    int faults = 0;
    Progress progress("import", text->size());
    while (reader.next(row)) {
        progress.update(reader.offset());
        if (row.size() == 1 && row[0].empty())
            continue;  // a blank line
        const std::string where = csvName + ": line " + std::to_string(reader.line());
        if (row.size() != columnField.size()) {
            if (++faults <= 20)
                fail(where + ": " + std::to_string(row.size()) + " fields where the header has " +
                     std::to_string(columnField.size()));
            continue;
        }
        std::fill(values.begin(), values.end(), std::string());
        bool ok = true;
        for (std::size_t c = 0; c < row.size(); ++c) {
            auto enc = table.encode(columnField[c], row[c], fmt);
            if (!enc) {
                if (++faults <= 20)
                    fail(where + ": " + enc.status().message());
                ok = false;
            }
            values[static_cast<std::size_t>(columnField[c])] = std::move(row[c]);
        }
        if (ok)
            rows.push_back(values);
    }
    progress.done();
    if (!reader.error().empty())
        return fail(csvName + ": " + reader.error());
    if (faults > 0)
        return fail(std::to_string(faults) + (faults == 1 ? " fault" : " faults") +
                    "; nothing was appended to " + table.path());

    if (rows.empty()) {
        std::printf("0 records appended to %s\n", table.path().c_str());
        return 0;
    }
    // One append for all rows: one lock, one header update, so another user never sees half
    // an import, and a failure (a full disk) leaves the table as it was.
    if (auto r = table.appendMany(rows, fmt); !r)
        return fail(r.status().message() + "; nothing was appended to " + table.path());
    std::printf("%zu records appended to %s\n", rows.size(), table.path().c_str());
    return 0;
}

std::string backupName(const std::string& path) {
    std::string name = path + ".bak";
    for (int k = 1; ::access(name.c_str(), F_OK) == 0; ++k)
        name = path + ".bak" + std::to_string(k);
    return name;
}

int cmdCheck(const std::vector<std::string>& args) {
    bool repair = false;
    std::string path;
    for (const auto& a : args) {
        if (a == "--repair")
            repair = true;
        else if (path.empty())
            path = a;
        else
            return fail("check takes one FILE.dbf");
    }
    if (path.empty())
        return fail("check needs FILE.dbf");
    auto report = checkTable(path);
    if (!report)
        return fail(report.status());
    if (report->sound()) {
        std::printf("%s: sound (%u live, %u deleted records)\n", path.c_str(), report->live,
                    report->deleted);
        return 0;
    }
    for (const auto& f : report->faults)
        std::printf("%s\n", f.c_str());
    if (!repair)
        return 1;
    if (!report->repairable())
        return fail("none of these faults is safe to mend; nothing was changed");
    const std::string backup = backupName(path);
    if (auto st = repairTable(path, backup); !st)
        return fail(st);
    std::printf("repaired; the file as it was is in %s\n", backup.c_str());
    auto after = checkTable(path);
    if (!after)
        return fail(after.status());
    if (after->sound()) {
        std::printf("%s: sound (%u live, %u deleted records)\n", path.c_str(), after->live,
                    after->deleted);
        return 0;
    }
    std::printf("still to mend by hand:\n");
    for (const auto& f : after->faults)
        std::printf("%s\n", f.c_str());
    return 1;
}

int cmdUndelete(const std::vector<std::string>& args) {
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || errno != 0 || n == 0 || n > 0xFFFFFFFFul ||
        args[1][0] == '-')
        return fail("'" + args[1] + "' is not a record number");
    auto t = openTable(args[0], OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    const auto recno = static_cast<std::uint32_t>(n);
    auto rec = (*t)->read(recno);
    if (!rec)
        return fail(rec.status());
    if (!rec->deleted())
        return fail("record " + args[1] + " of " + args[0] + " is not deleted");
    if (auto st = (*t)->setDeleted(recno, false); !st)
        return fail(st);
    std::printf("record %u of %s restored\n", recno, args[0].c_str());
    return 0;
}

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"init",
         {"Usage: tallydb init [DIR]\n"
          "Creates the data folder DIR (default: $HOME/Tally) and every one of its fourteen\n"
          "tables that is missing. A table that exists, in any letter case, is left as it is.\n",
          0, 1, cmdInit}},
        {"info",
         {"Usage: tallydb info FILE.dbf\n"
          "Shows the version, code page, last update, record counts (live and deleted) and the\n"
          "fields with their types, widths and decimals.\n",
          1, 1, cmdInfo}},
        {"export",
         {"Usage: tallydb export FILE.dbf > FILE.csv\n"
          "Writes the live records as CSV (RFC 4180, UTF-8) with a header row of field names.\n"
          "Values are as the program shows them; dates are YYYY-MM-DD, logicals T or F.\n",
          1, 1, cmdExport}},
        {"import",
         {"Usage: tallydb import FILE.dbf CSV\n"
          "Appends the rows of CSV (- for standard input); its header row names the fields,\n"
          "fields not named are left blank. Every row is checked first: if one is refused,\n"
          "nothing is appended and the message names the line and the field.\n",
          2, 2, cmdImport}},
        {"check",
         {"Usage: tallydb check FILE.dbf [--repair]\n"
          "Exits 0 when the file is sound; else reports each fault and exits 1. --repair\n"
          "copies the file to FILE.dbf.bak, then mends only what is safe: a record count that\n"
          "disagrees with the whole records on disk, a torn record after them, a missing end\n"
          "marker.\n",
          1, 2, cmdCheck}},
        {"deleted",
         {"Usage: tallydb deleted FILE.dbf\n"
          "Writes the deleted records as CSV, each with its record number first.\n",
          1, 1, cmdDeleted}},
        {"undelete",
         {"Usage: tallydb undelete FILE.dbf N\n"
          "Restores deleted record N (as 'tallydb deleted' numbers it).\n",
          2, 2, cmdUndelete}},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args[0] == "--version") {
        std::printf("tallydb %s\n", kVersion);
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.size() > 1 && commands().count(args[1])) {
            std::fputs(commands().at(args[1]).help, stdout);
            return 0;
        }
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto it = commands().find(args[0]);
    if (it == commands().end()) {
        std::fprintf(stderr, "tallydb: unknown command '%s'\n\n%s", args[0].c_str(), kUsage);
        return 2;
    }
    const Command& cmd = it->second;
    args.erase(args.begin());
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(cmd.help, stdout);
            return 0;
        }
    }
    if (static_cast<int>(args.size()) < cmd.minArgs ||
        static_cast<int>(args.size()) > cmd.maxArgs) {
        std::fprintf(stderr, "tallydb: wrong number of arguments\n%s", cmd.help);
        return 2;
    }
    return cmd.run(args);
}
