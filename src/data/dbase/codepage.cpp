/*
 * Converts text between UTF-8 and the code pages of table files, and maps language-driver bytes
 * and code page labels to page numbers. A page is built on its first request and kept in a
 * process-wide cache under one mutex, so later requests share the same object. Single-byte pages
 * are turned into lookup tables by asking iconv about each byte once, and after that they are only
 * read, without a lock. Multi-byte pages keep two open iconv converters instead, one for each
 * direction; these carry state, so the page's own mutex guards them and each use begins with a
 * reset. UTF-8 and Mac Greek are built without iconv.
 */
#include "data/dbase/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/utf8.h"

namespace tally::dbase {

namespace {

struct DriverEntry {
    std::uint8_t driver;
    int codePage;
};

// Language-driver bytes in use by dBASE, FoxPro and the shapefile world. The first entry for
// a code page is the one this program writes: 0x03 for 1252, which GDAL and LibreOffice read
// as 1252 (0x57 they take for ISO-8859-1).
constexpr DriverEntry kDrivers[] = {
    {0x03, 1252},
    {0x57, 1252},
    {0x58, 1252},
    {0x59, 1252},
    {0x01, 437},
    {0x09, 437},
    {0x0B, 437},
    {0x0D, 437},
    {0x0F, 437},
    {0x11, 437},
    {0x15, 437},
    {0x18, 437},
    {0x19, 437},
    {0x1B, 437},
    {0x02, 850},
    {0x0A, 850},
    {0x0E, 850},
    {0x10, 850},
    {0x12, 850},
    {0x14, 850},
    {0x16, 850},
    {0x1A, 850},
    {0x1D, 850},
    {0x25, 850},
    {0x37, 850},
    {0x64, 852},
    {0x1F, 852},
    {0x22, 852},
    {0x23, 852},
    {0x40, 852},
    {0x66, 865},
    {0x08, 865},
    {0x17, 865},
    {0x65, 866},
    {0x26, 866},
    {0xC8, 1250},
    {0xC9, 1251},
    {0xCA, 1254},
    {0xCB, 1253},
    {0x7D, 1255},
    {0x7E, 1256},
    {0x6A, 737},
    {0x6B, 857},
    {0x67, 861},
    {0x24, 860},
    {0x1C, 863},
    {0x7C, 874},
    {0x7B, 932},
    {0x7A, 936},
    {0x79, 949},
    {0x78, 950},
    {0x4D, 936},
    {0x4E, 949},
    {0x4F, 950},
    {0x13, 932},
    {0x50, 874},
    // The Macintosh pages (0x04 in byte 29; dBASE 7's version byte 0x04 is byte 0).
    {0x04, CodePage::kMacRoman},
    {0x96, CodePage::kMacCyrillic},
    {0x97, CodePage::kMacCentralEurope},
    {0x98, CodePage::kMacGreek},
};

// Mac Greek, which this system's iconv lacks: the characters of bytes 0x80-0xFF (below them
// ASCII), as Apple's mapping gives them.
constexpr char16_t kMacGreekHigh[128] = {
    0x00C4, 0x00B9, 0x00B2, 0x00C9, 0x00B3, 0x00D6, 0x00DC, 0x0385, 0x00E0, 0x00E2, 0x00E4, 0x0384,
    0x00A8, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00A3, 0x2122, 0x00EE, 0x00EF, 0x2022, 0x00BD,
    0x2030, 0x00F4, 0x00F6, 0x00A6, 0x20AC, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x0393, 0x0394, 0x0398,
    0x039B, 0x039E, 0x03A0, 0x00DF, 0x00AE, 0x00A9, 0x03A3, 0x03AA, 0x00A7, 0x2260, 0x00B0, 0x00B7,
    0x0391, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x0392, 0x0395, 0x0396, 0x0397, 0x0399, 0x039A, 0x039C,
    0x03A6, 0x03AB, 0x03A8, 0x03A9, 0x03AC, 0x039D, 0x00AC, 0x039F, 0x03A1, 0x2248, 0x03A4, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x03A5, 0x03A7, 0x0386, 0x0388, 0x0153, 0x2013, 0x2015, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x0389, 0x038A, 0x038C, 0x038E, 0x03AD, 0x03AE, 0x03AF, 0x03CC, 0x038F,
    0x03CD, 0x03B1, 0x03B2, 0x03C8, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03BE, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03CE, 0x03C1, 0x03C3, 0x03C4, 0x03B8, 0x03C9, 0x03C2,
    0x03C7, 0x03C5, 0x03B6, 0x03CA, 0x03CB, 0x0390, 0x03B0, 0x00AD,
};

// iconv_open() reports failure with this value and not with a null pointer, so results must be
// compared with it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Part N of ISO 8859 has the number kLatin1 + N - 1, so parts 1 to 16 fill the range from kLatin1
// to kLatin1 + 15. fromCpgText() and isoName() count the same way and must change together with
// this.
bool isIsoNumber(int number) {
    return number > CodePage::kLatin1 - 1 && number <= CodePage::kLatin1 + 15;
}

// The reverse of the numbering above: kLatin1 + 14 gives "ISO-8859-15".
std::string isoName(int number) {
    return "ISO-8859-" + std::to_string(number - CodePage::kLatin1 + 1);
}

// The iconv names to try for a numbered page, most likely first.
std::vector<std::string> iconvNames(int number) {
    if (number == CodePage::kUtf8)
        return {"UTF-8"};
    if (isIsoNumber(number))
        return {isoName(number)};
    if (number == CodePage::kMacRoman)
        return {"MACINTOSH"};
    if (number == CodePage::kMacCyrillic)
        return {"MAC-CYRILLIC", "CP10007"};
    if (number == CodePage::kMacCentralEurope)
        return {"MAC-CENTRALEUROPE"};
    // 1252 gives "CP1252", then "IBM1252"; get() goes on to the second only when iconv does not
    // know the first. Mac Greek gets such names too, but build() makes that page from its own
    // table and opens none of them.
    return {"CP" + std::to_string(number), "IBM" + std::to_string(number)};
}

// Lead is a byte that means nothing alone because iconv waits for more after it; a single one
// makes build() treat the page as multi-byte.
enum class ByteKind { Defined, Undefined, Lead };

// One byte through iconv.
ByteKind decodeByte(iconv_t cd, std::uint8_t byte, std::string& out) {
    // A call without input resets the converter, so that a lead byte left over from the previous
    // probe does not join with this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char buf[8];
    char* inp = in;
    std::size_t inLeft = 1;
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    // EINVAL means that the input ended inside a sequence, which for one byte marks a lead byte;
    // other errors mean that the page has no such byte. `out` is written only for Defined.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1))
        return errno == EINVAL ? ByteKind::Lead : ByteKind::Undefined;
    // A lead byte of a multi-byte set may also be held back without an error.
    if (inLeft != 0 || outp == buf)
        return ByteKind::Lead;
    out.assign(buf, static_cast<std::size_t>(outp - buf));
    return ByteKind::Defined;
}

// The length of the ASCII run that s begins with, eight bytes at a time.
std::size_t asciiPrefix(std::string_view s) {
    std::size_t i = 0;
    // Non-ASCII bytes are those with the top bit set, and the mask keeps just these bits. With
    // "abc" and then 0xE9 on a little-endian machine, the lowest bit left is bit 31, and 31 / 8 =
    // 3 is the length of the run. A big-endian machine has the first byte at the top, so zeros are
    // counted from there. memcpy is used because the text need not be aligned.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (const std::uint64_t high = word & 0x8080808080808080ull; high != 0)
            return i + static_cast<std::size_t>(std::endian::native == std::endian::little
                                                    ? std::countr_zero(high) / 8
                                                    : std::countl_zero(high) / 8);
    }
    // The last bytes, fewer than eight, are looked at one by one so that nothing past the end is
    // read.
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

bool allAscii(std::string_view s) {
    return asciiPrefix(s) == s.size();
}

}  // namespace

// Moves `i` past what was read. The callers below tell a broken byte from a U+FFFD that really
// stands in the text by that step: both give 0xFFFD, but the first moves `i` by one and the second
// by three.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    return utf8::next(s, i);
}

// The first byte carries the length in its top bits, and each further byte carries six bits of the
// number. U+20AC takes the three-byte branch: 0xE2, 0x82, 0xAC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A broken byte counts as one, since it is a step of nextCodePoint() like a whole character.
std::size_t countCodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        nextCodePoint(utf8, i);
        ++n;
    }
    return n;
}

std::string describeCodePoint(char32_t cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
    // Control characters and U+FFFD would show as nothing or as a misleading sign, so they are
    // given by number alone; others look like 'A' (U+0041).
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD)
        return hex;
    std::string s = "'";
    appendUtf8(s, cp);
    return s + "' (" + hex + ")";
}

// Blanks are removed before the cut at the line break, so leading empty lines are skipped and the
// first line with text is quoted.
std::string quoteLine(std::string_view text, std::size_t max) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (const auto nl = text.find_first_of("\r\n"); nl != std::string_view::npos)
        text = text.substr(0, nl);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string out;
    std::size_t i = 0;
    // `max` counts characters shown, not bytes; an escape such as \x09 counts as one, and a
    // multi-byte character is not split.
    for (std::size_t shown = 0; i < text.size() && shown < max; ++shown) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t start = i;
        // A control byte becomes 0xFFFD without moving `i`, and a broken UTF-8 byte moves it by
        // one. Both are written as a hex escape, after which `i` is set just past that byte. A
        // real U+FFFD has moved `i` by three and is copied like other text.
        const char32_t cp = b < 0x20 || b == 0x7F ? 0xFFFD : nextCodePoint(text, i);
        if (cp == 0xFFFD && (i == start || i - start == 1)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            i = start + 1;
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    if (i < text.size())
        out += "...";
    return out;
}

// 0 means that the byte names no known page; a header byte of 0 gives the same, as no row uses it.
int CodePage::fromDriverByte(std::uint8_t driver) {
    for (const auto& e : kDrivers)
        if (e.driver == driver)
            return e.codePage;
    return 0;
}

// The order of kDrivers decides here: 1252 finds 0x03 before 0x57. 0 means that no driver byte
// stands for the page, so the header cannot name it.
std::uint8_t CodePage::driverByteFor(int number) {
    for (const auto& e : kDrivers)
        if (e.codePage == number)
            return e.driver;
    return 0;
}

// Blanks, hyphens, underscores and case are dropped first, so "utf-8" and "UTF8" are one.
// "Windows-1252" becomes "WINDOWS1252", loses its prefix and gives 1252. What does not come down
// to a number gives nullopt, which byName() takes as a sign to try the text as an iconv name.
std::optional<int> CodePage::fromCpgText(std::string_view text) {
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (s == "UTF8")
        return kUtf8;
    if (s == "LATIN1")
        return kLatin1;
    // At most one prefix is taken off; what is left must be digits alone.
    for (const char* prefix : {"WINDOWS", "ANSI", "OEM", "CP", "IBM", "DOS", "ISO"}) {
        const std::string_view p(prefix);
        if (s.rfind(p, 0) == 0) {
            s.erase(0, p.size());
            break;
        }
    }
    // ISO 8859-N, written "88591", "8859-15", "ISO 88591".
    if (s.size() > 4 && s.size() <= 6 && s.rfind("8859", 0) == 0) {
        int n = 0;
        for (char c : s.substr(4)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // ISO 8859 has no part 12.
        if (n < 1 || n > 16 || n == 12)
            return std::nullopt;
        return kLatin1 + n - 1;
    }
    // Five digits at most, so `n` stays below 100000 and cannot overflow.
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

std::string CodePage::name() const {
    if (isUtf8())
        return "UTF-8";
    if (isIsoNumber(number_))
        return isoName(number_);
    // A page that byName() built from an iconv name has number 0 and is shown by that name.
    return number_ > 0 ? std::to_string(number_) : iconvName_;
}

// build() sets the two converters together, and only for a multi-byte page.
CodePage::~CodePage() {
    if (toUtf8_)
        iconv_close(static_cast<iconv_t>(toUtf8_));
    if (fromUtf8_)
        iconv_close(static_cast<iconv_t>(fromUtf8_));
}

namespace {

// A static inside a function is made on first use, and safely so when several threads come at
// once; it also works for calls made while other globals are still being set up.
std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

// Use only while holding cacheMutex(). Entries are not removed, so a page lives at least as long
// as the cache.
std::map<std::string, std::shared_ptr<const CodePage>>& cache() {
    static std::map<std::string, std::shared_ptr<const CodePage>> c;
    return c;
}

}  // namespace

// The lock is held during the build too, so two threads that ask for the same page get one object
// and do not both build it.
Result<std::shared_ptr<const CodePage>> CodePage::get(int number) {
    std::lock_guard<std::mutex> lock(cacheMutex());
    // "#" marks keys made from numbers and "=" those made from names, so the two kinds cannot meet
    // in the one map.
    const std::string key = "#" + std::to_string(number);
    if (auto it = cache().find(key); it != cache().end())
        return it->second;
    Status last;
    for (const auto& name : iconvNames(number)) {
        auto built = build(number, name);
        if (built) {
            cache().emplace(key, *built);
            return built;
        }
        last = built.status();
        // Only an unknown name is worth another try; other failures concern the page itself. A
        // failure is not cached, so the next request tries again.
        if (last.code() != Status::Code::NotFound)
            break;
    }
    // The messages of build() begin with a space and complete the sentence: "code page 9999 is not
    // known to this system's iconv".
    return Status::notSupported("code page " + std::to_string(number) + last.message());
}

// A name that is really a number goes through get(), so "CP1252" and 1252 share one page. This
// must happen before the lock is taken, because get() locks the same mutex and it is not
// recursive. "KOI8-R" gives no number and is handed to iconv as written.
Result<std::shared_ptr<const CodePage>> CodePage::byName(const std::string& iconvName) {
    if (auto n = fromCpgText(iconvName))
        return get(*n);
    std::lock_guard<std::mutex> lock(cacheMutex());
    const std::string key = "=" + iconvName;
    if (auto it = cache().find(key); it != cache().end())
        return it->second;
    auto built = build(0, iconvName);
    if (!built)
        return Status::notSupported("code page " + iconvName + built.status().message());
    cache().emplace(key, *built);
    return built;
}

// Fails with NotFound when iconv does not know the name, else NotSupported; the message
// goes on from the page's name.
Result<std::shared_ptr<const CodePage>> CodePage::build(int number, const std::string& name) {
    auto cp = std::shared_ptr<CodePage>(new CodePage(number, name));
    // UTF-8 needs no table above ASCII, as its bytes are checked and copied. The ASCII rows are
    // filled because encodeAppend() looks at them.
    if (number == kUtf8) {
        for (int b = 0; b < 0x80; ++b) {
            cp->decode_[static_cast<std::size_t>(b)][0] = static_cast<char>(b);
            cp->decodeLen_[static_cast<std::size_t>(b)] = 1;
        }
        cp->asciiIdentity_ = true;
        return std::shared_ptr<const CodePage>(cp);
    }
    // The table gives a character for all 256 bytes: 0x9C is entry 28, U+20AC, stored as three
    // UTF-8 bytes. The reverse map is filled in the same pass.
    if (number == kMacGreek) {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t code = b < 0x80 ? byte : kMacGreekHigh[b - 0x80];
            std::string utf8;
            appendUtf8(utf8, code);
            cp->decodeLen_[byte] = static_cast<std::uint8_t>(utf8.size());
            for (std::size_t k = 0; k < utf8.size(); ++k)
                cp->decode_[byte][k] = utf8[k];
            cp->defined_[byte] = true;
            cp->encode_.emplace(code, byte);
        }
        cp->asciiIdentity_ = true;
        return std::shared_ptr<const CodePage>(cp);
    }
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNoConverter)
        return Status::notFound(" is not known to this system's iconv");
    std::string one;
    int leadBytes = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // This keeps text whole through a read and a write: where 0x81 is undefined it decodes to
        // U+0081 (bytes C2 81), and encode_ can take that back to 0x81. defined_ stays false for
        // it.
        char32_t code = byte;  // undefined bytes keep their own number
        const ByteKind kind = decodeByte(cd, byte, one);
        if (kind == ByteKind::Defined) {
            std::size_t i = 0;
            code = nextCodePoint(one, i);
            cp->defined_[byte] = true;
        } else if (kind == ByteKind::Lead) {
            ++leadBytes;
        }
        std::string utf8;
        appendUtf8(utf8, code);
        cp->decodeLen_[byte] = static_cast<std::uint8_t>(utf8.size());
        for (std::size_t k = 0; k < utf8.size(); ++k)
            cp->decode_[byte][k] = utf8[k];
        if (kind == ByteKind::Defined || kind == ByteKind::Undefined)
            cp->encode_.emplace(code, byte);  // the first byte for a code point wins
    }
    iconv_close(cd);
    // True when bytes 0x00 to 0x7F all decode to themselves. Then the conversions may copy runs of
    // ASCII without looking at each byte.
    cp->asciiIdentity_ = true;
    for (int b = 0; b < 0x80; ++b) {
        const auto i = static_cast<std::size_t>(b);
        if (!cp->defined_[i] || cp->decodeLen_[i] != 1 || cp->decode_[i][0] != static_cast<char>(b))
            cp->asciiIdentity_ = false;
    }
    if (leadBytes > 0) {
        // Text fields are padded with spaces and searched for ASCII bytes, so a multi-byte
        // page must leave ASCII as it is (Shift-JIS, GBK, Big5, UHC, EUC all do).
        if (!cp->asciiIdentity_)
            return Status::notSupported(" does not keep ASCII bytes as they are");
        cp->multiByte_ = true;
        // The map knows single bytes only, so encoding goes through iconv from here on.
        cp->encode_.clear();
        iconv_t to = iconv_open("UTF-8", name.c_str());
        iconv_t from = iconv_open(name.c_str(), "UTF-8");
        // One of the two may have opened; it is closed here because the page does not own it yet,
        // and its destructor would not do so.
        if (to == kNoConverter || from == kNoConverter) {
            if (to != kNoConverter)
                iconv_close(to);
            if (from != kNoConverter)
                iconv_close(from);
            return Status::notSupported(" cannot be converted both ways by this system's iconv");
        }
        cp->toUtf8_ = to;
        // A single-byte page may give ASCII bytes other characters, as long as 0x20 to 0x7E all
        // have one. It is then converted byte by byte through the tables.
        cp->fromUtf8_ = from;
    } else if (!cp->asciiIdentity_) {
        bool asciiDefined = true;
        for (int b = 0x20; b < 0x7F; ++b)
            asciiDefined = asciiDefined && cp->defined_[static_cast<std::size_t>(b)];
        if (!asciiDefined)
            return Status::notSupported(" leaves ASCII characters undefined");
    }
    return std::shared_ptr<const CodePage>(cp);
}

// Appends to `out` and cannot fail: what the page does not define still leaves a character in the
// result.
void CodePage::decodeAppend(std::string& out, std::string_view bytes) const {
    if (isUtf8()) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
                ++i;
                continue;
            }
            const std::size_t start = i;
            const char32_t cp = nextCodePoint(bytes, i);
            // A broken byte is replaced by U+FFFD, so `out` stays valid UTF-8: 41 FF 42 gives "A",
            // U+FFFD, "B". Whole sequences are copied unchanged.
            if (cp == 0xFFFD && i - start == 1)
                appendUtf8(out, cp);
            else
                out.append(bytes.substr(start, i - start));
        }
        return;
    }
    if (multiByte_) {
        // Plain ASCII needs neither the lock nor iconv, which is right only because build()
        // refuses multi-byte pages that change ASCII.
        if (allAscii(bytes))
            out.append(bytes);
        else
            decodeMultiByte(out, bytes);
        return;
    }
    if (asciiIdentity_) {
        // Copy runs of ASCII whole; look up only the bytes above 0x7F.
        std::size_t i = 0;
        const std::size_t n = bytes.size();
        while (i < n) {
            const std::size_t j = i + asciiPrefix(bytes.substr(i));
            out.append(bytes.data() + i, j - i);
            if (j == n)
                break;
            const auto b = static_cast<unsigned char>(bytes[j]);
            out.append(decode_[b].data(), decodeLen_[b]);
            i = j + 1;
        }
        return;
    }
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(decode_[b].data(), decodeLen_[b]);
    }
}

namespace {

// Converts through `cd`, appending to `out`, until the input is used up (0) or iconv stops
// at a sequence it cannot convert (its errno), with `in` and `inLeft` at that sequence.
int convertAppending(iconv_t cd, char*& in, std::size_t& inLeft, std::string& out) {
    char buf[512];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // errno is saved before the append, which may allocate memory and change it.
        const int err = errno;
        out.append(buf, static_cast<std::size_t>(o - buf));
        // E2BIG only says that `buf` is full: its content has been appended, and the loop goes on
        // with the rest of the input.
        if (r == static_cast<std::size_t>(-1) && err != E2BIG)
            return err;
    }
    return 0;
}

// Whether iconv refuses the bytes at `in` at once, leaving its state as it found it (reset).
bool refusedAt(iconv_t cd, char* in, std::size_t inLeft) {
    // Works on copies of the position and length, so the caller's stay where they are. A few bytes
    // are enough, since only the first sequence matters.
    char probe[16];
    char* o = probe;
    std::size_t oLeft = sizeof probe;
    char* p = in;
    std::size_t left = std::min<std::size_t>(inLeft, 8);
    const std::size_t r = iconv(cd, &p, &left, &o, &oLeft);
    const int err = errno;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return p == in && r == static_cast<std::size_t>(-1) && err != E2BIG;
}

// Appends what returns the converter to its initial shift state (nothing for most pages).
void finishAppending(iconv_t cd, std::string& out) {
    char buf[64];
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
}

}  // namespace

// Page objects are shared between threads and the converter holds state, so the whole conversion
// runs under the lock.
void CodePage::decodeMultiByte(std::string& out, std::string_view bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto cd = static_cast<iconv_t>(toUtf8_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv's signature wants a non-const pointer, though it does not write to the input.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // EILSEQ: a sequence the page does not define; EINVAL: one cut short at the end (a field
    // that another program filled to the last byte). Either shows as U+FFFD. The refused bytes
    // start where iconv stopped, except where glibc's UHC has stepped over them already
    // (A2 E8): then nothing is skipped, and nothing past the end is read.
    while (convertAppending(cd, in, inLeft, out) != 0) {
        appendUtf8(out, 0xFFFD);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Skips one byte, not the whole sequence, so that good text right after a bad byte is not
        // lost. With a lone lead byte at the end, the text before it is already in `out`; one
        // U+FFFD is added, the byte is skipped, and the loop ends with no input left.
        if (inLeft > 0 && refusedAt(cd, in, inLeft)) {
            ++in;
            --inLeft;
        }
    }
    finishAppending(cd, out);
}

bool CodePage::hasUndefined(std::string_view bytes) const {
    // A single-byte page has a character (or its own number) for every byte.
    if ((!isUtf8() && !multiByte_) || allAscii(bytes))
        return false;
    if (isUtf8()) {
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t start = i;
            // Only a broken byte counts; a U+FFFD written out in the text is three bytes long and
            // no fault.
            if (nextCodePoint(bytes, i) == 0xFFFD && i - start == 1)
                return true;
        }
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto cd = static_cast<iconv_t>(toUtf8_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string text;
    // The converted text is thrown away; only whether iconv got to the end matters. The state left
    // after a stop does no harm, as the next user resets the converter.
    return convertAppending(cd, in, inLeft, text) != 0;
}

// Stops at the first character the page cannot hold and puts it in `*bad` when `bad` is given.
// Nothing is substituted. What came before it has already been appended, so after false the caller
// must not take `out` as unchanged.
bool CodePage::encodeAppend(std::string& out, std::string_view utf8, char32_t* bad) const {
    if (multiByte_)
        return encodeMultiByte(out, utf8, bad);
    std::size_t i = 0;
    if (asciiIdentity_) {
        i = asciiPrefix(utf8);
        out.append(utf8.data(), i);
    }
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII that the page keeps as it is needs no search in the map. On a page that gives the
        // byte another meaning the test fails, and the character is looked up in encode_.
        if (b < 0x80 && decodeLen_[b] == 1 && decode_[b][0] == utf8[i]) {
            out.push_back(utf8[i]);
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp == 0xFFFD && (i - start == 1 || !isUtf8())) {
            // Invalid UTF-8, or U+FFFD itself, which no single-byte page holds.
            if (bad)
                *bad = cp;
            return false;
        }
        if (isUtf8()) {
            out.append(utf8.substr(start, i - start));
            continue;
        }
        const auto it = encode_.find(cp);
        if (it == encode_.end()) {
            if (bad)
                *bad = cp;
            return false;
        }
        out.push_back(static_cast<char>(it->second));
    }
    return true;
}

// The text is checked in full before anything is written, so broken UTF-8 leaves `out` as it was.
// A character that the page lacks is found only during the conversion, when the part before it has
// been appended.
bool CodePage::encodeMultiByte(std::string& out, std::string_view utf8, char32_t* bad) const {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        if (nextCodePoint(utf8, i) == 0xFFFD) {
            // Invalid UTF-8, or U+FFFD itself, which no byte sequence of the page stands for.
            (void)start;
            if (bad)
                *bad = 0xFFFD;
            return false;
        }
    }
    if (allAscii(utf8)) {
        out.append(utf8);
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto cd = static_cast<iconv_t>(fromUtf8_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    if (convertAppending(cd, in, inLeft, out) != 0) {
        if (bad) {
            // iconv leaves `in` at the character it refused, so the distance from the start is its
            // offset, and decoding there gives the character to report.
            std::size_t at = static_cast<std::size_t>(in - utf8.data());
            *bad = nextCodePoint(utf8, at);
        }
        return false;
    }
    // Without this, a page with shift states could end in a shifted state, and bytes written after
    // it would be misread.
    finishAppending(cd, out);
    return true;
}

}  // namespace tally::dbase
