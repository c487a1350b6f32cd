// tallydb: set-up, exchange and checks for the tables of the data folder.
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/version.h"
#include "csv.h"
#include "data/dbase/check.h"
#include "data/dbase/codepage.h"
#include "data/dbase/io.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"

namespace {

using namespace tally;
using namespace tally::dbase;

// Turns a command line into one action on dBASE tables and its result into an exit status. main
// looks the first argument up in the table built by commands(), sorts the rest into Args by that
// command's own option sets, checks the number of positionals, then calls the handler. A handler
// gives back 0, or the value of fail() or usage(), which print to stderr as they return it. Export
// and deleted share writeCsv, where worker threads format runs of records that the calling thread
// writes in order. Import goes the other way: the calling thread reads CSV rows in rounds, workers
// encode them, and the records join one batch that is committed at the end.
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// Printed on stdout when help is asked for and on stderr when the command is absent or unknown, so
// a redirected stdout never receives it by mistake.
constexpr const char* kUsage =
    "Usage: tallydb COMMAND [ARGS] [OPTIONS]\n"
    "Keeps the dBASE III tables of the Tallymoor data folder.\n"
    "\n"
    "Commands:\n"
    "  init [DIR]              create the data folder and any of its fourteen tables that are\n"
    "                          missing (default: $HOME/Tally)\n"
    "  info FILE.dbf           version, code page, record counts, fields, and what was read\n"
    "                          leniently\n"
    "  export FILE.dbf         the live records as CSV on standard output\n"
    "  import FILE.dbf CSV     append the rows of a CSV file (- for standard input), all or\n"
    "                          none\n"
    "  check FILE.dbf          report the faults of a table; --repair mends the safe ones\n"
    "  deleted FILE.dbf        the deleted records as CSV, record number first\n"
    "  undelete FILE.dbf N     restore deleted record N\n"
    "\n"
    "Options of export, deleted and import (for spreadsheets in other locales):\n"
    "  --delimiter C           field separator: one character, or 'tab' (default ',')\n"
    "  --encoding NAME         text encoding of the CSV: UTF-8 (default), cp1252, ISO-8859-15\n"
    "                          or any other name iconv knows\n"
    "  --decimal-comma         numbers with a decimal comma (12,50)\n"
    "  --locale LL_CC          separator and decimal point as a spreadsheet in that locale\n"
    "                          writes them: de_DE gives ';' and ',', en_US ',' and '.'\n"
    "  --bom                   (export, deleted) begin with a UTF-8 byte-order mark\n"
    "\n"
    "  tallydb -h | --help, tallydb COMMAND --help   this text, or one command's\n"
    "  tallydb --version                             the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 wrong usage.\n";

// Parsed command line of one command: positional arguments and the options given.
struct Args {
    std::vector<std::string> positional;
    // One entry per name: an option given twice keeps its last value, because main assigns by
    // name.
    std::map<std::string, std::string> options;  // name without "--"; "" for a flag
    bool has(const std::string& name) const { return options.count(name) > 0; }
    // Gives "" both for an option that is absent and for a flag, so has() is the test where the
    // difference matters. An absent --encoding thus reads as "", which CsvStyle takes as UTF-8.
    std::string get(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

// What main needs to parse and run one command. The two option sets must not share a name: main
// looks in flags first, so a name in both would never take a value.
struct Command {
    const char* help;
    int minArgs;
    int maxArgs;
    std::set<std::string> flags;   // options without a value
    std::set<std::string> valued;  // options with one
    // Called after main has checked the count of positionals, so a handler may index positional up
    // to minArgs - 1 without a test; anything beyond that it must test for, as cmdInit does.
    std::function<int(const Args&)> run;
};

// Returns the exit status as well as printing, so that a handler can report and leave in one
// statement: return fail(...).
int fail(const std::string& message) {
    std::fprintf(stderr, "tallydb: %s\n", message.c_str());
    return kFailure;
}

// For a Status that holds a failure; its message is printed as it stands.
int fail(const Status& st) {
    return fail(st.message());
}

// Wrong usage: the message, then the command's help when given.
int usage(const std::string& message, const char* help) {
    std::fprintf(stderr, "tallydb: %s\n", message.c_str());
    // An empty string means no help text. The pointer itself must not be null, since its first
    // character is read here.
    if (*help)
        std::fprintf(stderr, "\n%s", help);
    return kUsageError;
}

// Progress on stderr, drawn only when stderr is a terminal.
class Progress {
public:
    // A total of 0 turns the bar off for good. That covers a CSV from a pipe, whose size is not
    // known, and an empty table, and it keeps update() from dividing by zero.
    Progress(const char* what, std::uint64_t total)
        : what_(what), total_(total), on_(total > 0 && ::isatty(2)) {}
    ~Progress() { done(); }
    void update(std::uint64_t n) {
        if (!on_)
            return;
        // n may pass the total, since writeCsv counts whole runs of records, so it is capped
        // first. The product is taken in 64 bits: 3 of 8 gives 300 / 8 = 37.
        const int pct = static_cast<int>(std::min<std::uint64_t>(n, total_) * 100 / total_);
        // Redraws only when the whole percentage changes, so frequent calls cost little terminal
        // output.
        if (pct == last_)
            return;
        last_ = pct;
        char bar[41];
        // The bar has 40 cells, so 37 percent fills 1480 / 100 = 14 of them.
        const int full = pct * 40 / 100;
        for (int k = 0; k < 40; ++k)
            bar[k] = k < full ? '#' : '.';
        bar[40] = '\0';
        // The carriage return puts the cursor back at the start of the line, so each drawing
        // overwrites the one before; no newline is sent until done().
        std::fprintf(stderr, "\r%s [%s] %3d%%", what_, bar, pct);
        std::fflush(stderr);
    }
    // Ends the bar's line, if one was drawn, so that what is printed next starts on a line of its
    // own. It switches the bar off, which makes a second call, such as the destructor's after an
    // explicit done(), do nothing.
    void done() {
        if (on_ && last_ >= 0)
            std::fprintf(stderr, "\n");
        on_ = false;
    }

private:
    const char* what_;
    std::uint64_t total_;
    bool on_;
    // The percentage last drawn. -1 differs from any real one, so the first update draws even at
    // 0, and done() can tell that nothing was drawn.
    int last_ = -1;
};

// Writes the whole of s straight to the descriptor, without stdio's buffer. On false, errno still
// holds the reason, and part of s may already have been written.
bool writeAll(int fd, std::string_view s) {
    std::size_t done = 0;
    while (done < s.size()) {
        // write may take fewer bytes than asked, as pipes often do, so the loop goes on from the
        // first byte not yet taken.
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            // A signal interrupted the call before any byte was written; the same bytes are simply
            // tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a table for a handler and prints its warnings. They go to stderr because export and
// deleted send CSV to stdout, where a warning would end up among the rows. A failed open is passed
// back unprinted for the caller to report.
Result<std::unique_ptr<Table>> openTable(const std::string& path, OpenMode mode) {
    auto t = Table::open(path, mode);
    if (t)
        for (const auto& w : (*t)->warnings())
            std::fprintf(stderr, "tallydb: warning: %s\n", w.c_str());
    return t;
}

// Pads to two digits, so 3 becomes 0x03. The buffer has room for a byte's value; a wider number
// would be cut short by snprintf.
std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// Names the version bytes listed here; another value is shown as its number alone, so info still
// has something to print for it.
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

// How CSV is written and read: separator, decimal point, encoding.
struct CsvStyle {
    char separator = ',';
    char decimal = '.';
    std::string encoding;  // "" is UTF-8
    bool bom = false;
};

// The CSV options of a command line, for writing CSV or reading it; "" or the usage fault.
std::string csvStyle(const Args& args, CsvStyle& style, bool writing) {
    // The locale is applied before the two single options, so they override it whatever their
    // order on the command line: --locale de_DE --delimiter tab gives a tab with a decimal comma.
    if (args.has("locale") &&
        !tools::spreadsheetConventions(args.get("locale"), style.decimal, style.separator))
        return "'" + args.get("locale") + "' is no locale name (write it as de_DE or en_US)";
    if (args.has("decimal-comma"))
        style.decimal = ',';
    if (args.has("delimiter")) {
        const std::string d = args.get("delimiter");
        // Accepts the word, the two characters \t as a shell passes them unexpanded, and a real
        // tab.
        if (d == "tab" || d == "\\t" || d == "\t")
            style.separator = '\t';
        else if (d.size() == 1 && static_cast<unsigned char>(d[0]) < 0x80 && d[0] != '"' &&
                 d[0] != '\r' && d[0] != '\n' && d[0] != '\0')
            style.separator = d[0];
        else
            return "--delimiter takes one ASCII character other than a quote, or 'tab'; not '" + d +
                   "'";
    }
    // With one character for both, 12,50 could not be told from two fields. It is tested after all
    // options are applied because the clash can come from a default: --decimal-comma alone meets
    // the default ',' separator and is refused, while adding --delimiter ';' passes.
    if (style.separator == style.decimal)
        return std::string("the field separator and the decimal point are both '") +
               style.separator + "'";
    style.encoding = args.get("encoding");
    style.bom = args.has("bom");
    // No named encoding means UTF-8, so the mark is fine then. A given name is compared without
    // case, hyphens and underscores: utf-8, UTF8 and utf_8 all become UTF8.
    if (style.bom && !style.encoding.empty()) {
        std::string e;
        for (char c : style.encoding)
            if (c != '-' && c != '_')
                e.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (e != "UTF8")
            return "--bom is for UTF-8 text, not " + style.encoding;
    }
    // The encoding is tested last, and its fault is reported as wrong usage like the others, since
    // the callers do this before they open a file.
    return tools::encodingFault(style.encoding, writing);
}

int cmdInit(const Args& args) {
    std::string dir;
    if (!args.positional.empty()) {
        dir = args.positional[0];
    } else {
        const char* home = std::getenv("HOME");
        // An empty HOME is refused like an unset one; otherwise the folder would become /Tally at
        // the root of the file system.
        if (!home || !*home)
            return fail("HOME is not set; name the data folder: tallydb init DIR");
        dir = std::string(home) + "/Tally";
    }
    const DataFolderInit init = initDataFolder(dir);
    if (!init.folder)
        return fail(init.folder);
    // A failed table does not end the loop: the outcome of the rest is still printed. rc is set on
    // failure and never set back, so one failed table makes the exit status 1 even if later ones
    // were created.
    int rc = 0;
    for (const auto& t : init.tables) {
        switch (t.outcome) {
            case TableInit::Outcome::Existed:
                std::printf("%s: exists, left as it is\n", t.path.c_str());
                break;
            case TableInit::Outcome::Created:
                std::printf("%s: created\n", t.path.c_str());
                break;
            case TableInit::Outcome::Failed:
                rc = fail(t.failure);
                break;
        }
    }
    return rc;
}

// Prints what the open table reports about itself. Lines that apply only sometimes, such as the
// memo file, a differing header count or a refusal to write, are left out when there is nothing to
// say.
int cmdInfo(const Args& args) {
    auto t = openTable(args.positional[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    const Table& table = **t;
    // Counted without a list of records: memory stays flat however large the table.
    auto deleted = table.countDeleted();
    if (!deleted)
        return fail(deleted.status());
    // Says where the code page came from, in order of precedence: a code page file, then the
    // header's language driver byte, where 0 means none was given and a byte without a known code
    // page is called a guess.
    std::string cpFrom;
    if (!table.codePageFile().empty())
        cpFrom = table.codePageFile();
    else if (table.languageDriver() == 0)
        cpFrom = "no language driver; the default";
    else if (CodePage::fromDriverByte(table.languageDriver()) == 0)
        cpFrom = "language driver " + hexByte(table.languageDriver()) + ", unknown: a guess";
    else
        cpFrom = "language driver " + hexByte(table.languageDriver());
    // Adds the table's own account of a guess, unless the text already says it is one, so that the
    // line does not say it twice.
    if (!table.codePageGuess().empty() && cpFrom.find("a guess") == std::string::npos)
        cpFrom += "; a guess: " + table.codePageGuess();
    std::printf("File:        %s\n", table.path().c_str());
    if (!table.memoPath().empty())
        std::printf("Memo file:   %s\n", table.memoPath().c_str());
    std::printf("Version:     %s\n", versionText(table.version()).c_str());
    std::printf("Code page:   %s (%s)\n", table.codePageName().c_str(), cpFrom.c_str());
    std::printf("Last update: %s\n", table.lastUpdate().c_str());
    std::printf("Records:     %u (%u live, %u deleted)\n", table.recordCount(),
                table.recordCount() - *deleted, *deleted);
    // The counts above use recordCount(); the header's own number is shown only when it disagrees,
    // which is a sign that check has something to look at.
    if (table.headerRecordCount() != table.recordCount())
        std::printf("             the header counts %u\n", table.headerRecordCount());
    std::printf("Record:      %u bytes; header %u bytes\n", table.recordLength(),
                table.headerLength());
    std::printf("Fields:      %zu\n", table.fields().size());
    for (const auto& f : table.fields()) {
        // Padded by characters, not bytes: names may be Cyrillic or Chinese.
        const std::size_t shown = countCodePoints(f.name);
        // Pads to ten characters so that the descriptions line up. The test comes before the
        // subtraction because the count is unsigned: a name of 12 would otherwise wrap round to a
        // huge padding.
        std::printf("  %s%s  %s\n", f.name.c_str(),
                    std::string(shown < 10 ? 10 - shown : 0, ' ').c_str(), describe(f).c_str());
    }
    if (!table.leniencies().empty()) {
        std::printf("Read leniently (the file is left as it is):\n");
        for (const auto& n : table.leniencies())
            std::printf("  %s\n", n.c_str());
    }
    if (!table.writeRefusal().empty())
        std::printf("Writes:      refused: %s\n", table.writeRefusal().c_str());
    return 0;
}

// Formats records as CSV lines: `deletedOnly` chooses which, `recnoColumn` puts the number
// first. Text is converted to the output encoding per record, so that a character it lacks is
// named by record and field. NUL bytes (which another program may leave in text) are left out
// and counted.
class CsvFormatter {
public:
    // Keeps a reference to the table, which must outlive the formatter, and its own copy of the
    // style. A formatter has working state (line buffer, converter, counts), so each thread needs
    // its own.
    CsvFormatter(const Table& table, bool deletedOnly, bool recnoColumn, const CsvStyle& style)
        : table_(table), deletedOnly_(deletedOnly), recnoColumn_(recnoColumn), style_(style) {
        fmt_ = TextFormat::iso();
        fmt_.decimalPoint = style.decimal;
        // A failed open is not reported here; it would only leave converting_ false. writeCsv
        // therefore tries the encoding once before it makes any formatter. For UTF-8 the flag is
        // false too, and text goes straight to the output.
        converting_ =
            !style.encoding.empty() && output_.open(style.encoding).empty() && !output_.isUtf8();
        // One table lookup per byte answers two questions at once. The bits are separate, so a
        // field that holds both a quote and a NUL collects 1 | 2 = 3 and gets both treatments.
        special_[0] = kNul;
        for (char c : {'"', '\r', '\n', style.separator})
            special_[static_cast<unsigned char>(c)] = kQuote;
    }

    // Records first..last onto out. Stops at the first fault.
    Status format(std::uint32_t first, std::uint32_t last, std::string& out) {
        Status error;
        const auto& fields = table_.fields();
        auto st = table_.scan(first, last, [&](std::uint32_t recno, std::string_view rec) {
            // The first byte of a dBASE record is its deletion mark, '*' when deleted. Returning
            // true skips the record and goes on with the scan; false would end it.
            if ((rec[0] == '*') != deletedOnly_)
                return true;
            // Without conversion the line is built directly at the end of out, which saves a copy.
            // With conversion it is built in line_ first, because convert() needs the finished
            // UTF-8 line.
            std::string& line = converting_ ? line_ : out;
            if (converting_)
                line.clear();
            if (recnoColumn_) {
                line += std::to_string(recno);
                line.push_back(style_.separator);
            }
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (k)
                    line.push_back(style_.separator);
                // The line already holds earlier fields, and perhaps earlier records, so the steps
                // below must touch only the part from here on.
                const std::size_t from = line.size();
                if (auto s = table_.appendText(line, rec, static_cast<int>(k), fmt_); !s) {
                    // The callback can only say stop, so the reason is kept in error, which is
                    // returned once the scan has ended.
                    error = s;
                    return false;
                }
                // One look at each byte: the field needs quotes, or holds NULs.
                unsigned seen = 0;
                for (std::size_t i = from; i < line.size(); ++i)
                    seen |= special_[static_cast<unsigned char>(line[i])];
                if (seen & kNul) {
                    // Moves the bytes to be kept forward and then cuts the tail. This comes before
                    // the quoting, which may add bytes to the field. For a, NUL, b the field
                    // becomes ab and the count grows by one.
                    const auto end = std::remove(line.begin() + static_cast<std::ptrdiff_t>(from),
                                                 line.end(), '\0');
                    nulBytes_ += static_cast<std::size_t>(line.end() - end);
                    line.erase(end, line.end());
                    // Keeps five places as examples for the warning, while nulBytes_ counts on. A
                    // record with NULs in two fields is entered once for each.
                    if (nulRecords_.size() < 5)
                        nulRecords_.push_back(std::to_string(recno) + " (" + fields[k].name + ")");
                }
                if (seen & kQuote)
                    tools::quoteCsvTail(line, from, style_.separator);
            }
            line += "\r\n";
            // Converts the line with its separators and quotes already in place, which works
            // because TextOutput accepts only encodings that keep ASCII as it is. On failure out
            // is left as it was, so it never ends in half a line.
            if (converting_ && !output_.convert(line, out)) {
                error = unconvertible(recno, rec);
                return false;
            }
            return true;
        });
        // A failure of the scan itself comes before one noted by the callback; if neither
        // occurred, error is still in its initial state, which means success.
        if (!st)
            return st;
        return error;
    }

    // Builds the line of field names, with the same columns, separator and line end as format()
    // gives the records. A name goes through the same quoting rule as a value.
    std::string header() const {
        std::string out;
        if (recnoColumn_) {
            out += "RECNO";
            out.push_back(style_.separator);
        }
        const auto& fields = table_.fields();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k)
                out.push_back(style_.separator);
            tools::appendCsvField(out, fields[k].name, style_.separator);
        }
        out += "\r\n";
        if (converting_) {
            std::string converted;
            // This method is const and convert() is not, so the header gets a converter of its own
            // rather than output_.
            TextOutput o;
            (void)o.open(style_.encoding);
            if (o.convert(out, converted))
                return converted;
        }
        return out;
    }

    std::size_t nulBytes() const { return nulBytes_; }
    const std::vector<std::string>& nulRecords() const { return nulRecords_; }

private:
    using TextOutput = tools::TextOutput;

    // Runs after a whole line has failed to convert: tries its fields one by one to find the first
    // that fails alone, so that the message can name field and value. The slower second pass costs
    // nothing in an export that succeeds.
    Status unconvertible(std::uint32_t recno, std::string_view rec) {
        const auto& fields = table_.fields();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            auto text = table_.text(rec, static_cast<int>(k), fmt_);
            std::string ignored;
            if (text && !output_.convert(*text, ignored))
                return Status::invalidArgument("record " + std::to_string(recno) + ": " +
                                               fields[k].name + " '" + *text +
                                               "' holds a character that " + style_.encoding +
                                               " cannot write; export in "
                                               "UTF-8 (the default) instead");
        }
        // Reached when no single field fails by itself; the message then names the record alone.
        return Status::invalidArgument("record " + std::to_string(recno) +
                                       " cannot be written in " + style_.encoding);
    }

    static constexpr unsigned kQuote = 1, kNul = 2;
    std::array<unsigned char, 256> special_{};
    const Table& table_;
    bool deletedOnly_;
    bool recnoColumn_;
    CsvStyle style_;
    TextFormat fmt_;
    tools::TextOutput output_;
    bool converting_ = false;
    std::string line_;
    std::size_t nulBytes_ = 0;
    std::vector<std::string> nulRecords_;
};

// The processors this process may run on (taskset and cgroups included).
unsigned usableCpus() {
    cpu_set_t set;
    // Asks for the calling thread's affinity mask, so a process bound to two processors starts two
    // workers, not one for each in the machine.
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    // hardware_concurrency() may return 0 when it cannot tell; callers use the result as a thread
    // count, so it is raised to 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Writes the records as CSV on standard output. Large tables are formatted by several
// threads, each a run of records at a time, and written in order.
int writeCsv(const Table& table, bool deletedOnly, bool recnoColumn, const CsvStyle& style) {
    {
        // Finds a bad encoding before the first byte is written, so that a failure leaves no
        // partial output; the formatters below do not report it.
        tools::TextOutput probe;
        if (auto e = probe.open(style.encoding); !e.empty())
            return fail(e);
    }
    CsvFormatter head(table, deletedOnly, recnoColumn, style);
    std::string out;
    // The mark must be the first bytes of the output, ahead of the header line.
    if (style.bom)
        out += "\xEF\xBB\xBF";
    out += head.header();
    const std::uint32_t total = table.recordCount();
    constexpr std::uint32_t kRun = 8192;
    // Rounds up, so that a last partial run counts: 20000 records give 28191 / 8192 = 3 runs.
    const std::uint32_t runs = (total + kRun - 1) / kRun;
    // Below four runs, that is up to 24576 records, this thread formats and writes by itself.
    // Above that there is one worker per usable processor, at most eight.
    const unsigned threads = runs < 4 ? 1u : std::min(usableCpus(), 8u);
    Progress progress("export", total);

    // Where a worker hands one run to the writer. While ready is false the slot belongs to the
    // worker, while it is true to the writer; that is why the writer may use text without the
    // lock.
    struct Slot {
        std::string text;
        Status status;
        bool ready = false;
    };
    // Two slots per worker let each get one run ahead. The number must stay a multiple of threads:
    // then a slot is always filled by the same worker. With 4 threads and 8 slots, worker 1 takes
    // runs 1, 5, 9, 13 into slots 1, 5, 1, 5.
    const std::uint32_t slots = threads * 2;
    std::vector<Slot> ring(slots);
    std::vector<std::unique_ptr<CsvFormatter>> formatters;
    for (unsigned w = 0; w < threads; ++w)
        formatters.push_back(
            std::make_unique<CsvFormatter>(table, deletedOnly, recnoColumn, style));
    std::mutex m;
    std::condition_variable changed;
    // Changed by the writing thread under the lock, and read by the workers to learn which slots
    // are free again.
    std::uint32_t written = 0;  // runs written so far
    bool stop = false;

    // Buffers go round between the workers and the writer and keep their capacity.
    auto worker = [&](unsigned w) {
        std::string text;
        for (std::uint32_t run = w; run < runs; run += threads) {
            Slot& slot = ring[run % slots];
            {
                std::unique_lock<std::mutex> lock(m);
                // A slot is free once the run that used it before has been written. With 16 slots,
                // run 16 waits until written is 1, when run 0 has left slot 0. This also bounds
                // memory: a slow reader of stdout holds the workers back.
                changed.wait(lock, [&] { return stop || run < written + slots; });
                if (stop)
                    return;
            }
            text.clear();
            // Record numbers start at 1. With 20000 records, run 2 covers 16385 to 20000, as the
            // full end, 24576, is cut to the total.
            const std::uint32_t first = run * kRun + 1;
            const std::uint32_t last = std::min(total, first + kRun - 1);
            // Done without the lock, so the runs are formatted side by side; formatter w is used
            // by this worker alone.
            Status st = formatters[w]->format(first, last, text);
            {
                std::lock_guard<std::mutex> lock(m);
                // Swapped rather than copied: the slot gets the finished text, and the worker
                // takes back the buffer the writer has emptied.
                slot.text.swap(text);
                slot.status = st;
                slot.ready = true;
            }
            // Writer and workers wait on the same condition variable for different things, so all
            // are woken; a single wake-up could reach a thread that cannot go on.
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    if (threads > 1)
        for (unsigned w = 0; w < threads; ++w)
            pool.emplace_back(worker, w);

    Status error;
    bool writeFailed = false;
    if (!writeAll(1, out))
        writeFailed = true;
    std::string text;
    // Writes the runs strictly in order and stops at the first failed write or record. A converted
    // Status is true on success, so error here means no error so far.
    for (std::uint32_t run = 0; run < runs && !writeFailed && error; ++run) {
        Slot& slot = ring[run % slots];
        if (threads == 1) {
            const std::uint32_t first = run * kRun + 1;
            text.clear();
            error = formatters[0]->format(first, std::min(total, first + kRun - 1), text);
        } else {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return slot.ready; });
            error = slot.status;
        }
        std::string& done = threads == 1 ? text : slot.text;
        // A run that failed is not written at all, not even its good records; the runs before it
        // are already out.
        if (error && !writeAll(1, done))
            writeFailed = true;
        if (threads > 1) {
            std::lock_guard<std::mutex> lock(m);
            slot.text.clear();
            // Must happen before written goes up. The other way round, a worker let in by the new
            // count could set ready and have it cleared here, and the writer would wait for that
            // run for ever.
            slot.ready = false;
        }
        {
            std::lock_guard<std::mutex> lock(m);
            ++written;
            if (!error || writeFailed)
                stop = true;
        }
        changed.notify_all();
        progress.update(std::min<std::uint64_t>(total, static_cast<std::uint64_t>(written) * kRun));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        // Set on the normal path too. After a failure, workers may still be waiting for a free
        // slot that will not come; this releases them so that the joins below return.
        stop = true;
    }
    changed.notify_all();
    for (auto& t : pool)
        t.join();
    progress.done();
    if (writeFailed)
        return fail(std::string("cannot write the output: ") + std::strerror(errno));
    if (!error)
        return fail(error);
    std::size_t nuls = 0;
    std::vector<std::string> where;
    // The workers are joined, so their counts are read without the lock. The places are gathered
    // worker by worker and so need not be in record order; five are kept over all.
    for (const auto& f : formatters) {
        nuls += f->nulBytes();
        for (const auto& r : f->nulRecords())
            if (where.size() < 5)
                where.push_back(r);
    }
    if (nuls > 0) {
        std::string list;
        for (const auto& r : where)
            list += (list.empty() ? "" : ", ") + r;
        std::fprintf(stderr,
                     "tallydb: warning: %zu NUL bytes left out of the text, in record %s%s\n", nuls,
                     list.c_str(), where.size() >= 5 ? " and others" : "");
    }
    return 0;
}

int cmdExport(const Args& args) {
    CsvStyle style;
    // Options are judged before the table is opened, so a wrong one gives exit status 2 whatever
    // the state of the file.
    if (auto e = csvStyle(args, style, true); !e.empty())
        return usage(e, "");
    auto t = openTable(args.positional[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    return writeCsv(**t, false, false, style);
}

int cmdDeleted(const Args& args) {
    CsvStyle style;
    if (auto e = csvStyle(args, style, true); !e.empty())
        return usage(e, "");
    auto t = openTable(args.positional[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    // Differs from export in two switches: deleted records instead of live ones, and a RECNO
    // column first, whose numbers are what undelete takes.
    return writeCsv(**t, true, true, style);
}

int cmdImport(const Args& args) {
    CsvStyle style;
    if (auto e = csvStyle(args, style, false); !e.empty())
        return usage(e, "");
    const std::string& path = args.positional[0];
    const std::string& csvPath = args.positional[1];
    const std::string csvName = csvPath == "-" ? std::string("standard input") : csvPath;
    tools::TextInput input;
    // Opened before the table, so a CSV that cannot be opened ends the command with the table not
    // yet opened for writing.
    if (auto e = input.open(csvPath, style.encoding); !e.empty())
        return fail(e);
    auto t = openTable(path, OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    Table& table = **t;
    // The reader pulls text through a reference to input, which must therefore outlive it. An
    // input that fails gives empty pieces, which look like the end of the text, so input.error()
    // must be checked wherever next() returns false.
    tools::CsvReader reader([&input] { return input.next(); }, style.separator);
    auto readerFault = [&]() {
        // The input's error goes first: it is the cause, and the reader may have seen no more than
        // an early end. It has no line number of its own, so the reader's current line is added.
        const std::string& e =
            !input.error().empty()
                ? "line " + std::to_string(reader.currentLine()) + ": " + input.error()
                : reader.error();
        return csvName + ": " + e;
    };
    std::vector<std::string> row;
    if (!reader.next(row)) {
        if (!reader.error().empty() || !input.error().empty())
            return fail(readerFault());
        return fail(csvName + ": no header row");
    }
    // Maps CSV columns to table fields: entry k is the field of column k. For fields A, B, C and a
    // header of C,A it is {2, 0}, and a row x,y becomes the values y, blank, x.
    std::vector<int> columnField;
    std::set<int> seen;
    for (const auto& name : row) {
        const int f = table.fieldIndex(name);
        if (f < 0)
            return fail(csvName + ": line 1: " + table.path() + " has no field '" + name + "'");
        // insert() reports false for a field already present. Two columns for one field would
        // overwrite each other in a row's values.
        if (!seen.insert(f).second)
            return fail(csvName + ": line 1: field " + name + " is named twice");
        columnField.push_back(f);
    }

    // Rows are checked and written as they come, past the counted records, and count all at
    // once at the end: all or nothing, in memory that does not grow with the file. Rows are
    // read here in rounds; the workers encode one round while the next is read, and the
    // records of a round go into the batch in file order.
    TextFormat fmt = TextFormat::iso();
    fmt.decimalPoint = style.decimal;
    auto batch = table.beginAppend();
    if (!batch)
        return fail(batch.status().message() + "; nothing was appended to " + table.path());
    auto uncounted = (*batch)->uncountedRecords();
    if (!uncounted)
        return fail(uncounted.status());
    // New rows go right after the counted records, where these leftovers lie. Refusing leaves them
    // for check to cut off or count, instead of mixing them with the new rows.
    if (*uncounted > 0)
        return fail(table.path() + ": the header counts " +
                    std::to_string(table.headerRecordCount()) + " records, but " +
                    std::to_string(*uncounted) +
                    " more whole records follow them (an import or append that did not "
                    "finish); nothing was appended. Check the table first: tallydb check " +
                    table.path() + " --repair");

    // One CSV row, its values reordered into the table's field order and still text.
    struct Row {
        std::size_t line = 0;
        // 0 marks a row of the right width. With a header of three columns, a row of four is kept
        // as columns = 4, with its values left blank, and is reported later in file order.
        std::size_t columns = 0;  // as read, when the header has another number
        std::vector<std::string> values;
    };
    // One worker's share of a round. Entries past used are left from an earlier round and are
    // stale: they stay allocated for reuse, so loops must go by used, not by rows.size().
    struct Chunk {
        std::vector<Row> rows;
        std::size_t used = 0;
        std::vector<Table::EncodedRecord> encoded;
        std::vector<Status> status;
    };
    constexpr std::size_t kChunkRows = 2048;
    const unsigned workers = std::min(usableCpus(), 8u);
    const std::size_t fieldCount = table.fields().size();
    auto encodeChunk = [&](Chunk& c) {
        c.encoded.resize(c.used);
        // Kept at the same length as encoded, so that index i means the same row in rows, encoded
        // and status.
        c.status.resize(c.used);
        // A row of the wrong width is not encoded. Its OK status means nothing, which is why the
        // consumer must test columns before status.
        for (std::size_t i = 0; i < c.used; ++i)
            c.status[i] = c.rows[i].columns != 0
                              ? Status::OK()
                              : table.encodeRecord(c.rows[i].values, fmt, c.encoded[i]);
    };

    // Two rounds that take turns: one is encoded while the other is read, then consumed.
    // They outlive the workers, which are joined before anything here goes.
    std::vector<Chunk> rounds[2] = {std::vector<Chunk>(std::max(1u, workers)),
                                    std::vector<Chunk>(std::max(1u, workers))};
    std::mutex m;
    std::condition_variable go, finished;
    std::vector<Chunk>* work = nullptr;
    // generation numbers the rounds started, busy counts the workers that have not finished the
    // current one. Both, like work and quit, are shared under m.
    unsigned generation = 0, busy = 0;
    bool quit = false;
    std::vector<std::thread> pool;
    auto worker = [&](unsigned w) {
        unsigned done = 0;
        for (;;) {
            std::vector<Chunk>* mine = nullptr;
            {
                std::unique_lock<std::mutex> lock(m);
                // Comparing the number with the last one done keeps a worker from encoding a round
                // twice, and lets one that was not yet waiting when go was signalled still find
                // its work.
                go.wait(lock, [&] { return quit || generation != done; });
                if (quit)
                    return;
                done = generation;
                mine = work;
            }
            // Worker w always takes chunk w, so no two share one and no lock is needed. An empty
            // chunk is passed through as well, because busy counts each worker.
            encodeChunk((*mine)[w]);
            {
                std::lock_guard<std::mutex> lock(m);
                --busy;
            }
            // One wake-up is enough: the reading thread is the only one that waits on finished.
            finished.notify_one();
        }
    };
    if (workers > 1)
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back(worker, w);
    // Hands a round to the workers, or encodes it on the spot when there are none. The round
    // before must be finished, since busy is set anew here; the loop below calls waitRound()
    // first.
    auto startRound = [&](std::vector<Chunk>& round) {
        if (workers <= 1) {
            encodeChunk(round[0]);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m);
            work = &round;
            busy = workers;
            ++generation;
        }
        go.notify_all();
    };
    auto waitRound = [&]() {
        std::unique_lock<std::mutex> lock(m);
        finished.wait(lock, [&] { return busy == 0; });
    };
    // Runs the shutdown on every way out of the function, including the early returns below.
    // Destroying a thread that is still joinable would end the program. Declared after what the
    // workers use, it is destroyed before it.
    struct Stop {
        std::function<void()> fn;
        ~Stop() { fn(); }
    } stopPool{[&] {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        go.notify_all();
        for (auto& thread : pool)
            thread.join();
    }};

    // Reads the next round of rows; false when there were none.
    bool readerDone = false;
    // Fills the chunks one after another, so going through them in order gives the rows in file
    // order. It runs while the workers encode the other round and must never be given the one in
    // their hands.
    auto readRound = [&](std::vector<Chunk>& round) {
        bool any = false;
        for (auto& c : round) {
            c.used = 0;
            while (!readerDone && c.used < kChunkRows) {
                if (!reader.next(row)) {
                    // Remembered across rounds, so the reader is not asked again after its end or
                    // fault. Rows read before a fault are still checked; the fault itself is
                    // looked at after the loop.
                    readerDone = true;
                    break;
                }
                if (reader.blankLine())
                    continue;
                // Adds an entry only when the chunk has none left over from an earlier round.
                if (c.rows.size() <= c.used)
                    c.rows.emplace_back();
                Row& r = c.rows[c.used++];
                r.line = reader.line();
                r.columns = row.size() == columnField.size() ? 0 : row.size();
                // Resets a reused row to blanks, so that fields the header does not name stay
                // blank and nothing is left of the row held here before.
                r.values.assign(fieldCount, std::string());
                if (r.columns == 0)
                    for (std::size_t k = 0; k < row.size(); ++k)
                        r.values[static_cast<std::size_t>(columnField[k])] = std::move(row[k]);
            }
            any = any || c.used > 0;
        }
        return any;
    };

    int faults = 0;
    // Counts a fault and prints the first 20, so a file in the wrong format does not flood the
    // terminal; with 50 faults the closing message still says 50.
    auto report = [&](const std::string& what) {
        if (++faults <= 20)
            std::fprintf(stderr, "tallydb: %s\n", what.c_str());
        if (faults == 1)
            (void)(*batch)->abandon();  // frees the lock at once; the rest is only checked
    };
    Progress progress("import", input.size());
    int turn = 0;
    bool more = readRound(rounds[0]);
    if (more)
        startRound(rounds[0]);
    // Each turn reads the next round while the current one is encoded, waits for that, starts the
    // next, then consumes the current one here. Waiting must come before starting and before
    // consuming, since the workers may be writing the current round's results until then.
    while (more) {
        std::vector<Chunk>& current = rounds[turn];
        std::vector<Chunk>& next = rounds[1 - turn];
        const bool nextMore = readRound(next);
        progress.update(input.bytesRead());
        if (workers > 1)
            waitRound();
        if (nextMore)
            startRound(next);
        for (const Chunk& c : current) {
            for (std::size_t i = 0; i < c.used; ++i) {
                const Row& r = c.rows[i];
                const std::string where = csvName + ": line " + std::to_string(r.line);
                if (r.columns != 0) {
                    report(where + ": " + std::to_string(r.columns) +
                           " fields where the header has " + std::to_string(columnField.size()));
                    continue;
                }
                // The record was encoded without fault. After a first fault the batch has been
                // abandoned, so good rows are passed over and the loop goes on only to find more
                // faults.
                if (c.status[i]) {
                    if (faults > 0)
                        continue;
                    // Done by this thread alone, chunk by chunk and row by row, which keeps the
                    // records in file order whichever worker finished first.
                    if (Status st = (*batch)->addEncoded(c.encoded[i]); !st)
                        return fail(st.message() + "; nothing was appended to " + table.path());
                    continue;
                }
                // InvalidArgument means that a value was refused, which the user can correct, so
                // checking goes on. Any other code is a failure of another kind and ends the
                // import at once.
                if (c.status[i].code() != Status::Code::InvalidArgument)
                    return fail(c.status[i].message() + "; nothing was appended to " +
                                table.path());
                // Name every refused value of the row.
                for (int f : columnField) {
                    // encodeRecord gives one status for the whole row, so the fields named in the
                    // header are encoded again one by one; a row with two bad values gives two
                    // messages.
                    auto enc = table.encode(f, r.values[static_cast<std::size_t>(f)], fmt);
                    if (enc)
                        continue;
                    std::string msg = enc.status().message();
                    // The hint depends on this wording in the message of encode(); if the wording
                    // changes there, the hint silently disappears.
                    if (msg.find("not valid text (UTF-8)") != std::string::npos)
                        msg += "; if the file is in another encoding, name it: --encoding cp1252";
                    report(where + ": " + msg);
                }
            }
        }
        turn = 1 - turn;
        more = nextMore;
    }
    progress.done();
    // The loop ends the same way at the end of the CSV and at a fault in it, so both errors are
    // checked before the commit; without this a damaged file would be imported up to the damage.
    if (!reader.error().empty() || !input.error().empty()) {
        (void)(*batch)->abandon();
        return fail(readerFault() + "; nothing was appended to " + table.path());
    }
    if (faults > 0)
        return fail(std::to_string(faults) + (faults == 1 ? " fault" : " faults") +
                    "; nothing was appended to " + table.path());
    const std::uint32_t n = (*batch)->rows();
    // The point at which the rows begin to count; the returns above leave the batch uncommitted.
    if (auto r = (*batch)->commit(); !r)
        return fail(r.status().message() + "; nothing was appended to " + table.path());
    std::printf("%u records appended to %s\n", n, table.path().c_str());
    return 0;
}

// Takes the first name that does not exist yet: T.dbf.bak, then T.dbf.bak1, T.dbf.bak2 and so on,
// so an earlier backup is not chosen again.
std::string backupName(const std::string& path) {
    std::string name = path + ".bak";
    for (int k = 1; ::access(name.c_str(), F_OK) == 0; ++k)
        name = path + ".bak" + std::to_string(k);
    return name;
}

// Exit status 0 means that the table is sound at the end, whether it was so from the start or
// after the repair; a fault that remains gives 1.
int cmdCheck(const Args& args) {
    const std::string& path = args.positional[0];
    const bool repair = args.has("repair");
    if (args.has("keep-uncounted") && !repair)
        return usage("--keep-uncounted goes with --repair", "");
    auto report = checkTable(path);
    if (!report)
        return fail(report.status());
    for (const auto& n : report->notes)
        std::printf("note: %s\n", n.c_str());
    // A sound table returns here even with --repair, so no backup is made when there is nothing to
    // mend.
    if (report->sound()) {
        std::printf("%s: sound (%u live, %u deleted records)\n", path.c_str(), report->live,
                    report->deleted);
        return 0;
    }
    for (const auto& f : report->faults)
        std::printf("%s\n", f.c_str());
    if (!repair)
        return kFailure;
    if (!report->repairable())
        return fail("none of these faults is safe to mend; nothing was changed");
    const std::string backup = backupName(path);
    RepairOptions options;
    options.keepUncounted = args.has("keep-uncounted");
    // Takes both paths, and its result tells how many uncounted records were cut off or kept,
    // which is reported below.
    auto done = repairTable(path, backup, options);
    if (!done)
        return fail(done.status());
    std::printf("repaired; the file as it was is in %s\n", backup.c_str());
    if (done->cut > 0)
        std::printf("%u uncounted record%s cut off (--keep-uncounted counts %s instead)\n",
                    done->cut, done->cut == 1 ? "" : "s", done->cut == 1 ? "it" : "them");
    if (done->kept > 0)
        std::printf("%u uncounted record%s kept and counted\n", done->kept,
                    done->kept == 1 ? "" : "s");
    // Checks the file afresh instead of relying on the repair's own result, as some faults may not
    // be mendable; those are listed and the exit status is 1.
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
    return kFailure;
}

int cmdUndelete(const Args& args) {
    const std::string& number = args.positional[1];
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an older value would
    // look like a fault.
    errno = 0;
    const unsigned long n = std::strtoul(number.c_str(), &end, 10);
    // strtoul by itself would skip a leading space, take a sign and turn -1 into a huge number, so
    // these are refused by first character. 7x stops at the x, and 4294967296 is refused before
    // the cast to 32 bits below could make it 0.
    if (number.empty() || *end != '\0' || errno != 0 || n == 0 || n > 0xFFFFFFFFul ||
        number[0] == '-' || number[0] == '+' || number[0] == ' ')
        return usage("'" + number + "' is not a record number (1, 2, ...)", "");
    auto t = openTable(args.positional[0], OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    const auto recno = static_cast<std::uint32_t>(n);
    // Read first, so that a number the table does not have or a record that is not deleted gives
    // an error, and nothing is written.
    auto rec = (*t)->read(recno);
    if (!rec)
        return fail(rec.status());
    if (!rec->deleted())
        return fail("record " + number + " of " + args.positional[0] + " is not deleted");
    if (auto st = (*t)->setDeleted(recno, false); !st)
        return fail(st);
    std::printf("record %u of %s restored\n", recno, args.positional[0].c_str());
    return 0;
}

// The options with a value that export, deleted and import have in common. A name added here is
// accepted by all three, so csvStyle must handle it.
const std::set<std::string> kCsvValued = {"delimiter", "encoding", "locale"};

const std::map<std::string, Command>& commands() {
    // Built on the first call and kept until the program ends, so the iterators and references
    // main takes from it stay valid. The key is the word typed as the command.
    static const std::map<std::string, Command> table = {
        {"init",
         {"Usage: tallydb init [DIR]\n"
          "Creates the data folder DIR (default: $HOME/Tally) and every one of its fourteen\n"
          "tables that is missing. A table that exists, in any letter case, is left as it is.\n",
          0,
          1,
          {},
          {},
          cmdInit}},
        {"info",
         {"Usage: tallydb info FILE.dbf\n"
          "Shows the version, code page, last update, record counts (live and deleted), the\n"
          "fields with their types, widths and decimals, what was read leniently (a file\n"
          "another program wrote in its own way), and why writes are refused if they are.\n",
          1,
          1,
          {},
          {},
          cmdInfo}},
        {"export",
         {"Usage: tallydb export FILE.dbf [OPTIONS] > FILE.csv\n"
          "Writes the live records as CSV (RFC 4180, CRLF line ends) with a header row of\n"
          "field names. Values are as the program shows them; dates are YYYY-MM-DD, logicals\n"
          "T or F, memo text whole.\n"
          "  --delimiter C      field separator: one character, or 'tab' (default ',')\n"
          "  --encoding NAME    text encoding: UTF-8 (default), cp1252, or any iconv name; a\n"
          "                     character the encoding lacks fails the export, naming it\n"
          "  --decimal-comma    numbers with a decimal comma\n"
          "  --locale LL_CC     separator and decimal point of that locale (de_DE: ';' ',')\n"
          "  --bom              begin with a UTF-8 byte-order mark\n",
          1,
          1,
          {"decimal-comma", "bom"},
          kCsvValued,
          cmdExport}},
        {"import",
         {"Usage: tallydb import FILE.dbf CSV [OPTIONS]\n"
          "Appends the rows of CSV (- for standard input); its header row names the fields,\n"
          "fields not named are left blank. Every row is checked as typing it into the program\n"
          "would be (dates as YYYY-MM-DD): if one is refused, nothing is appended and the\n"
          "message names the line and the field. The rows count all at once, or none do.\n"
          "  --delimiter C      field separator: one character, or 'tab' (default ',')\n"
          "  --encoding NAME    text encoding: UTF-8 (default), cp1252, or any iconv name\n"
          "  --decimal-comma    numbers with a decimal comma ('.' is taken too)\n"
          "  --locale LL_CC     separator and decimal point of that locale (de_DE: ';' ',')\n",
          2,
          2,
          {"decimal-comma"},
          kCsvValued,
          cmdImport}},
        {"check",
         {"Usage: tallydb check FILE.dbf [--repair [--keep-uncounted]]\n"
          "Exits 0 when the file is sound; else reports each fault and exits 1. Notes say\n"
          "what is unusual but sound.\n"
          "  --repair           copy the file to FILE.dbf.bak (or .bak1, ...), then mend only\n"
          "                     what is safe: a record count that disagrees with the records\n"
          "                     on disk, bytes after them, a missing end marker. Whole records\n"
          "                     past the count (an import that did not finish) are cut off.\n"
          "  --keep-uncounted   with --repair: count those records instead, for a file that\n"
          "                     another program counts late\n",
          1,
          1,
          {"repair", "keep-uncounted"},
          {},
          cmdCheck}},
        {"deleted",
         {"Usage: tallydb deleted FILE.dbf [OPTIONS]\n"
          "Writes the deleted records as CSV, each with its record number first; the options\n"
          "are those of export.\n",
          1,
          1,
          {"decimal-comma", "bom"},
          kCsvValued,
          cmdDeleted}},
        {"undelete",
         {"Usage: tallydb undelete FILE.dbf N\n"
          "Restores deleted record N (as 'tallydb deleted' numbers it).\n",
          2,
          2,
          {},
          {},
          cmdUndelete}},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit fails the write (and the undo runs) instead of killing the tool.
    tally::dbase::io::ignoreFileSizeSignal();
    // Export and import go through buffers of a megabyte, freed and taken again all the time:
    // kept in the heap rather than mapped and unmapped each time, which costs page faults.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<std::string> argList(argv + 1, argv + argc);
    // No command is wrong usage: the text goes to stderr with status 2, whereas help that was
    // asked for goes to stdout with status 0.
    if (argList.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (argList[0] == "--version") {
        if (argList.size() > 1)
            return usage("--version takes no arguments", "");
        std::printf("tallydb %s\n", kVersion);
        return 0;
    }
    if (argList[0] == "--help" || argList[0] == "-h" || argList[0] == "help") {
        if (argList.size() > 2)
            return usage(argList[0] + ": wrong number of arguments", kUsage);
        // help info and --help info print one command's text, like info --help.
        if (argList.size() == 2) {
            const auto named = commands().find(argList[1]);
            if (named == commands().end())
                return usage("unknown command '" + argList[1] + "'", kUsage);
            std::fputs(named->second.help, stdout);
            return 0;
        }
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto it = commands().find(argList[0]);
    if (it == commands().end()) {
        std::fprintf(stderr, "tallydb: unknown command '%s'\n\n%s", argList[0].c_str(), kUsage);
        return kUsageError;
    }
    const Command& cmd = it->second;
    Args args;
    bool optionsEnd = false;
    for (std::size_t i = 1; i < argList.size(); ++i) {
        const std::string& a = argList[i];
        // "-" is standard input, "-3" a (wrong) number, not an option.
        if (optionsEnd || a.size() < 2 || a[0] != '-' ||
            std::isdigit(static_cast<unsigned char>(a[1]))) {
            // Also reached by -3, so undelete gets to see it and can say that it is not a record
            // number, instead of main calling it an unknown option.
            args.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            // Words after -- are taken as positionals, which allows a file name that begins with a
            // hyphen.
            optionsEnd = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(cmd.help, stdout);
            return 0;
        }
        std::string name = a.substr(a[1] == '-' ? 2 : 1);
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so --encoding=cp1252 gives name and value, and --delimiter==
        // gives the value '='. hasValue tells an empty value, as in --delimiter=, from none at
        // all.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        // Single-hyphen options other than -h are refused. The sets are the command's own, so
        // --bom is unknown to import although export takes it.
        if (a[1] != '-' || (!cmd.flags.count(name) && !cmd.valued.count(name)))
            return usage(it->first + ": unknown option '" + a + "'", cmd.help);
        if (cmd.flags.count(name)) {
            if (hasValue)
                return usage(it->first + ": --" + name + " takes no value", cmd.help);
        } else if (!hasValue) {
            if (i + 1 >= argList.size())
                return usage(it->first + ": --" + name + " needs a value", cmd.help);
            // Takes the next word whatever it looks like, even one with a hyphen, and steps past
            // it so that it is not read again as an argument.
            value = argList[++i];
        }
        args.options[name] = value;
    }
    // The handlers index positional without checking, so the count must be settled before run is
    // called.
    if (static_cast<int>(args.positional.size()) < cmd.minArgs ||
        static_cast<int>(args.positional.size()) > cmd.maxArgs)
        return usage(it->first + ": wrong number of arguments", cmd.help);
    return cmd.run(args);
}
