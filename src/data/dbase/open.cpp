// Opening a table: the file, its header, the code page (a .cpg beside it, else the language
// driver byte), the field names as shown, what was read leniently, and the memo file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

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

// Without a .cpg that names one: the code page the language driver byte names, else 1252.
// One that is a guess (an unknown driver byte, a .cpg naming nothing known) is read with a
// warning, and writes are refused until a .cpg says which it is.
Status codePageFromDriver(Table::Impl& d, const std::string& cpg, const std::string& cpgFault) {
    const std::string& path = d.path;
    const std::uint8_t driver = d.header.driver;
    const int fromDriver = CodePage::fromDriverByte(driver);
    std::string source;
    if (fromDriver != 0) {
        auto page = CodePage::get(fromDriver);
        if (!page)
            return Status::notSupported(path + ": language driver " + hexByte(driver) + " names " +
                                        page.status().message());
        d.codePage = *page;
        source = "the language driver " + hexByte(driver);
    } else {
        auto page = CodePage::get(1252);
        if (!page)
            return Status::notSupported(path + ": " + page.status().message());
        d.codePage = *page;
        source = driver == 0 ? "the default" : "a guess";
        if (driver != 0 && cpgFault.empty()) {
            d.codePageGuess = "the language driver byte " + hexByte(driver) +
                              " names no code page this program knows";
            d.openWarnings.push_back(path + ": " + d.codePageGuess +
                                     "; the text is read as 1252 (Windows ANSI)");
            d.writeRefusal = "its code page is not known (language driver " + hexByte(driver) +
                             "), so no text is written into it until a .cpg file beside it "
                             "names the code page (" +
                             stripExtension(io::baseName(path)) + ".cpg holding 1252, say)";
        }
    }
    if (!cpgFault.empty()) {
        d.codePageGuess = io::baseName(cpg) + " names no code page this program knows";
        d.openWarnings.push_back(cpgFault + "; the text is read as " + d.codePage->name() + " (" +
                                 source + ")");
        d.writeRefusal = "its code page is not known (" + io::baseName(cpg) +
                         " names none this program knows), so no text is written into it "
                         "until the .cpg names the code page (1252, say) or is removed";
    }
    return Status::OK();
}

// A .cpg beside the table wins over the driver byte; 1252 when neither says.
Status chooseCodePage(Table::Impl& d) {
    std::string cpgFault;
    const std::string cpg = sibling(*d.env, d.path, ".cpg");
    if (auto st = codePageFromCpg(d, cpg, &cpgFault); !st)
        return st;
    if (d.codePage)
        return Status::OK();
    return codePageFromDriver(d, cpg, cpgFault);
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
        nameNotes);
    for (std::size_t k = 0; k < names.size(); ++k)
        d.header.fields[k].name = names[k];
    for (const auto& [field, text] : d.header.leniencies)
        d.leniencies.push_back(
            field < 0
                ? text
                : "field " + d.header.fields[static_cast<std::size_t>(field)].name + ": " + text);
    d.leniencies.insert(d.leniencies.end(), nameNotes.begin(), nameNotes.end());
}

// dBASE IV keeps its block size in the memo header; one that is no multiple of 64 is not
// taken.
void readDbase4BlockSize(Table::Impl& d) {
    char bs[2];
    if (io::preadFull(*d.env, d.memoFd, bs, 2, 20) == 2) {
        const unsigned v =
            static_cast<unsigned char>(bs[0]) | (static_cast<unsigned char>(bs[1]) << 8);
        if (v >= 64 && v % 64 == 0)
            d.memoBlockSize = v;
    }
}

// The .dbt beside a table with memo fields, or of a version that has one; missing, only a
// table with memo fields fails.
Status openMemoFile(Table::Impl& d, int flags) {
    const std::string& path = d.path;
    if (!d.header.hasMemo() && d.header.version != 0x83 && d.header.version != 0x8B)
        return Status::OK();
    d.memoPath = sibling(*d.env, path, ".dbt");
    if (d.memoPath.empty()) {
        if (d.header.hasMemo())
            return Status::notFound(path + ": its memo file " + stripExtension(io::baseName(path)) +
                                    ".dbt is missing");
        return Status::OK();
    }
    d.memoFd = d.env->open(d.memoPath, flags);
    if (d.memoFd < 0)
        return io::refused(Fault::Access::Open, d.memoPath, d.memoPath, "cannot open", errno);
    io::forgetCached(*d.env, d.memoFd, 0, 0, d.fromServer);
    d.dbase4Memo = d.header.version == 0x8B;
    if (d.dbase4Memo)
        readDbase4BlockSize(d);
    return Status::OK();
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
    if (auto st = readHeader(*d, *size); !st)
        return st;
    if (auto st = chooseCodePage(*d); !st)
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
