// Opening a table: the file, its header, the code page (a .cpg beside it, else the language
// driver byte), the field names as shown, what was read leniently, and the memo file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "core/utf8.h"
#include "data/dbase/io.h"
#include "data/dbase/table_impl.h"

namespace tally::dbase {

namespace {

// The file beside `path` with extension `ext` (".dbt"), in any case; "" if none.
std::string sibling(Env& env, const std::string& path, const std::string& ext) {
    const std::string stem = stripExtension(path);
    if (io::fileExists(env, stem + ext))
        return stem + ext;
    std::string upper = ext;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (io::fileExists(env, stem + upper))
        return stem + upper;
    return io::findIgnoringCase(env, io::dirName(stem), io::baseName(stem) + ext);
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// A .cpg line that could be an iconv name ("GB2312", "KOI8-R", "Shift_JIS").
bool looksLikeCharsetName(std::string_view s) {
    if (s.size() < 2 || s.size() > 40)
        return false;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Opens the table file; its size.
Result<std::uint64_t> openTableFile(Table::Impl& d, int flags) {
    const std::string& path = d.path;
    d.fd = d.env->open(path, flags);
    if (d.fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            Fault fault;
            fault.kind = Fault::Kind::NoTable;
            fault.file = path;
            return Status::notFound(path + " does not exist").withFault(std::move(fault));
        }
        return io::refused(Fault::Access::Open, path, path,
                           d.readOnly ? "cannot open" : "cannot open for reading and writing", err);
    }
    struct stat st {};
    if (d.env->fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::ioError(path + " is not a regular file");
    // A client of a file server may keep the pages of an earlier opening across this one
    // (GlusterFS's does): they go, so that what is opened is what the server holds.
    d.fromServer = io::readsMayBeCached(*d.env, d.fd);
    if (!d.fromServer)
        return static_cast<std::uint64_t>(st.st_size);
    io::forgetCached(*d.env, d.fd, 0, 0, true);
    d.clientCopiesUpTo = io::clientCopiesUpTo(*d.env, path);
    return io::freshFileSize(*d.env, d.fd, path, true);
}

Status readHeader(Table::Impl& d, std::uint64_t size) {
    std::string head(std::min<std::uint64_t>(size, kMaxHeaderBytes), '\0');
    if (io::preadFull(*d.env, d.fd, head.data(), head.size(), 0) !=
        static_cast<ssize_t>(head.size()))
        return io::refused(Fault::Access::Read, d.path, d.path, "cannot read", errno);
    auto header = parseHeader(head, size, d.path);
    if (!header)
        return header.status();
    d.header = std::move(*header);
    return Status::OK();
}

// The first line of the .cpg file `cpg`, unquoted.
Result<std::string> readCpgLine(Env& env, const std::string& cpg) {
    std::string text(512, '\0');
    const int cfd = env.open(cpg, O_RDONLY | O_CLOEXEC);
    ssize_t n = cfd >= 0 ? io::preadFull(env, cfd, text.data(), text.size(), 0) : -1;
    if (cfd >= 0)
        env.close(cfd);
    if (n < 0)
        return io::refused(Fault::Access::Read, cpg, cpg, "cannot read", errno);
    text.resize(static_cast<std::size_t>(n));
    return quoteLine(text);
}

// The code page a .cpg beside the table names: set into d; else *cpgFault says what the .cpg
// holds that names none. Nothing without a .cpg.
Status codePageFromCpg(Table::Impl& d, const std::string& cpg, std::string* cpgFault) {
    if (cpg.empty())
        return Status::OK();
    auto line = readCpgLine(*d.env, cpg);
    if (!line)
        return line.status();
    Result<std::shared_ptr<const CodePage>> named = Status::notFound("");
    if (auto number = CodePage::fromCpgText(*line))
        named = CodePage::get(*number);
    else if (looksLikeCharsetName(*line))
        named = CodePage::byName(*line);
    if (named) {
        d.codePage = *named;
        d.cpgPath = cpg;
    } else {
        *cpgFault = cpg + ": '" + *line + "' names no code page this program knows";
    }
    return Status::OK();
}

// Whether the text of a table that names no code page is UTF-8: the field names and the
// character fields of the first megabyte of records hold bytes beyond ASCII, and every one of
// them is part of a valid UTF-8 sequence. Text in 1252 (or any single-byte page) almost never
// is: "Müller" in 1252 is no UTF-8, and the UTF-8 of "Müller" reads in 1252 as "MÃ¼ller".
bool textIsUtf8(const Table::Impl& d, std::uint64_t size) {
    bool beyondAscii = false;
    const auto valid = [&](std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                ++i;
                continue;
            }
            beyondAscii = true;
            const std::size_t start = i;
            if (utf8::next(bytes, i) == utf8::kReplacement && i - start == 1)
                return false;
        }
        return true;
    };
    for (const auto& raw : d.header.rawNames)
        if (!valid(raw))
            return false;
    const std::uint64_t rl = d.header.recordLength;
    const std::uint64_t data = size > d.header.headerLength ? size - d.header.headerLength : 0;
    const std::uint64_t records = std::min<std::uint64_t>(data, kScanBytes) / rl;
    std::string buf(static_cast<std::size_t>(records * rl), '\0');
    if (records == 0 || io::preadFull(*d.env, d.fd, buf.data(), buf.size(),
                                      d.header.headerLength) != static_cast<ssize_t>(buf.size()))
        return beyondAscii;
    for (std::uint64_t r = 0; r < records; ++r) {
        const std::string_view rec(buf.data() + r * rl, static_cast<std::size_t>(rl));
        for (const auto& f : d.header.fields)
            if ((f.type == FieldType::Character || f.type == FieldType::Varchar) &&
                !valid(rec.substr(f.offset, f.width)))
                return false;
    }
    return beyondAscii;
}

// Without a .cpg that names one: the code page the language driver byte names; without one
// of those either, UTF-8 where the text is UTF-8, else 1252. One that is a guess (an unknown
// driver byte, a .cpg naming nothing known, UTF-8 that nothing names) is read with a warning,
// and writes are refused until a .cpg says which it is.
Status codePageFromDriver(Table::Impl& d, const std::string& cpg, const std::string& cpgFault,
                          std::uint64_t size) {
    const std::string& path = d.path;
    const std::uint8_t driver = d.header.driver;
    const int fromDriver = CodePage::fromDriverByte(driver);
    const std::string cpgName = stripExtension(io::baseName(path)) + ".cpg";
    std::string source;
    if (fromDriver != 0) {
        auto page = CodePage::get(fromDriver);
        if (!page)
            return Status::notSupported(path + ": language driver " + hexByte(driver) + " names " +
                                        page.status().message());
        d.codePage = *page;
        source = "the language driver " + hexByte(driver);
        d.peersReadOtherwise = driver == 0x57 && fromDriver == 1252;
    } else {
        const bool utf8 = textIsUtf8(d, size);
        auto page = CodePage::get(utf8 ? CodePage::kUtf8 : 1252);
        if (!page)
            return Status::notSupported(path + ": " + page.status().message());
        d.codePage = *page;
        source = utf8          ? "its text is valid UTF-8, which reads as no sensible 1252"
                 : driver == 0 ? "the default"
                               : "a guess";
        const std::string readAs =
            utf8 ? "; its text is valid UTF-8, which reads as no sensible 1252, so it is read as "
                   "UTF-8"
                 : "; the text is read as 1252 (Windows ANSI)";
        if (cpgFault.empty() && (driver != 0 || utf8)) {
            const std::string unnamed = driver != 0
                                            ? "the language driver byte " + hexByte(driver) +
                                                  " names no code page this program knows"
                                            : "no language driver byte or .cpg file "
                                              "names its code page";
            d.codePageGuess = unnamed + (utf8 ? "; its text is valid UTF-8" : "");
            d.openWarnings.push_back(path + ": " + unnamed + readAs);
            if (d.writeRefusal.empty())
                d.writeRefusal = "its code page is not known (" +
                                 (driver != 0 ? "language driver " + hexByte(driver)
                                              : std::string("no language driver byte")) +
                                 "), so no text is written into it until a .cpg file beside it "
                                 "names the code page (" +
                                 cpgName + " holding " + (utf8 ? "UTF-8" : "1252") + ", say)";
        }
    }
    if (!cpgFault.empty()) {
        const bool utf8 = d.codePage->isUtf8();
        d.codePageGuess = io::baseName(cpg) + " names no code page this program knows" +
                          (utf8 ? "; its text is valid UTF-8" : "");
        d.openWarnings.push_back(cpgFault + "; the text is read as " + d.codePage->name() + " (" +
                                 source + ")");
        if (d.writeRefusal.empty())
            d.writeRefusal = "its code page is not known (" + io::baseName(cpg) +
                             " names none this program knows), so no text is written into it "
                             "until the .cpg names the code page (" +
                             (utf8 ? "UTF-8" : "1252") + ", say) or is removed";
    }
    return Status::OK();
}

// A .cpg beside the table wins over the driver byte; 1252 when neither says.
Status chooseCodePage(Table::Impl& d, std::uint64_t size) {
    std::string cpgFault;
    const std::string cpg = sibling(*d.env, d.path, ".cpg");
    if (auto st = codePageFromCpg(d, cpg, &cpgFault); !st)
        return st;
    if (d.codePage)
        return Status::OK();
    return codePageFromDriver(d, cpg, cpgFault, size);
}

// Field names decoded in the code page, each one unique; what was read leniently, the fields
// named.
void nameFieldsAndLeniencies(Table::Impl& d) {
    std::vector<std::string> nameNotes;
    const auto names = shownFieldNames(
        d.header.rawNames,
        [&](std::string_view raw) {
            std::string out;
            d.codePage->decodeAppend(out, raw);
            return out;
        },
        nameNotes, d.header.kind == TableKind::DBase7 ? 31 : 10);
    for (std::size_t k = 0; k < names.size(); ++k)
        d.header.fields[k].name = names[k];
    for (const auto& [field, text] : d.header.leniencies)
        d.leniencies.push_back(
            field < 0
                ? text
                : "field " + d.header.fields[static_cast<std::size_t>(field)].name + ": " + text);
    d.leniencies.insert(d.leniencies.end(), nameNotes.begin(), nameNotes.end());
}

// The block size a memo header gives (dBASE IV: bytes 20-21, little-endian; FoxPro: bytes
// 6-7, big-endian); one that makes no sense is not taken.
void readMemoBlockSize(Table::Impl& d) {
    unsigned char bs[2];
    if (d.header.memoKind == MemoKind::DBase4) {
        if (io::preadFull(*d.env, d.memoFd, bs, 2, 20) != 2)
            return;
        const unsigned v = bs[0] | (bs[1] << 8);
        if (v >= 64 && v % 64 == 0)
            d.memoBlockSize = v;
    } else if (d.header.memoKind == MemoKind::FoxPro) {
        d.memoBlockSize = 64;  // FoxPro's default
        if (io::preadFull(*d.env, d.memoFd, bs, 2, 6) != 2)
            return;
        const unsigned v = (bs[0] << 8) | bs[1];
        if (v >= 1)
            d.memoBlockSize = v;
    }
}

// The names of the memo fields, for messages: "NOTES, PHOTO".
std::string memoFieldNames(const Header& h) {
    std::string names;
    for (const auto& f : h.fields)
        if (isMemoType(f.type))
            names += (names.empty() ? "" : ", ") + f.name;
    return names;
}

// The memo file beside a table that has one (.dbt, FoxPro's .fpt). A missing one is said, and
// the memo fields read empty; nothing is written into the table then, as its new memos would
// have nowhere to go and its old ones would be lost for good.
Status openMemoFile(Table::Impl& d, int flags) {
    const std::string& path = d.path;
    if (d.header.memoKind == MemoKind::None)
        return Status::OK();
    const char* ext = d.header.memoKind == MemoKind::FoxPro ? ".fpt" : ".dbt";
    d.memoPath = sibling(*d.env, path, ext);
    if (d.memoPath.empty()) {
        if (!d.header.hasMemo())
            return Status::OK();
        const std::string file = stripExtension(io::baseName(path)) + ext;
        d.memoMissing = true;
        d.openWarnings.push_back(path + ": its memo file " + file + " is missing; the memo " +
                                 "fields (" + memoFieldNames(d.header) + ") read empty");
        if (d.writeRefusal.empty())
            d.writeRefusal = "its memo file " + file + " is missing, so its memos are not there " +
                             "to keep: put the memo file back beside it";
        return Status::OK();
    }
    d.memoFd = d.env->open(d.memoPath, flags);
    if (d.memoFd < 0)
        return io::refused(Fault::Access::Open, d.memoPath, d.memoPath, "cannot open", errno);
    io::forgetCached(*d.env, d.memoFd, 0, 0, d.fromServer);
    readMemoBlockSize(d);
    return Status::OK();
}

// A table of a format this program reads but does not write: refused for writing (the forms
// and tallydb's writing commands open tables so), else opened with every write refused.
Status checkAccess(Table::Impl& d) {
    const std::string& kind = d.header.readOnlyKind;
    if (kind.empty())
        return Status::OK();
    const std::string why = kind + ", which this program reads but does not write";
    if (d.readOnly) {
        d.writeRefusal = why + " (tallydb export copies its records out)";
        return Status::OK();
    }
    Fault fault;
    fault.kind = Fault::Kind::ReadOnlyFormat;
    fault.file = d.path;
    fault.entry = kind;
    return Status::notSupported(d.path + ": " + why +
                                "; tallydb info, check, export and deleted read it")
        .withFault(std::move(fault));
}

}  // namespace

Result<std::unique_ptr<Table>> Table::open(const std::string& path, OpenMode mode, Env& env) {
    auto d = std::make_unique<Impl>();
    d->env = &env;
    d->path = path;
    d->readOnly = mode == OpenMode::ReadOnly;
    if (!d->readOnly)
        io::ignoreFileSizeSignal();
    const int flags = (d->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    auto size = openTableFile(*d, flags);
    if (!size)
        return size.status();
    d->sizeSeen = *size;
    if (auto st = readHeader(*d, *size); !st)
        return st;
    if (auto st = checkAccess(*d); !st)
        return st;
    if (auto st = chooseCodePage(*d, *size); !st)
        return st;
    nameFieldsAndLeniencies(*d);
    if (auto st = openMemoFile(*d, flags); !st)
        return st;
    if (auto st = d->computeReadable(*size); !st)
        return st;
    return std::unique_ptr<Table>(new Table(std::move(d)));
}

Result<std::string> Table::findTableFile(const std::string& folder, const std::string& table,
                                         Env& env) {
    struct stat st {};
    Fault fault;
    if (env.stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fault.kind = Fault::Kind::NoFolder;
        fault.file = folder;
        return Status::notFound("the data folder " + folder + " does not exist")
            .withFault(std::move(fault));
    }
    const std::string found = io::findIgnoringCase(env, folder, table + ".dbf");
    if (found.empty()) {
        fault.kind = Fault::Kind::NoTable;
        fault.file = (folder.ends_with('/') ? folder : folder + "/") + table + ".dbf";
        return Status::notFound("there is no table file " + table + ".dbf in " + folder)
            .withFault(std::move(fault));
    }
    return found;
}

}  // namespace tally::dbase
