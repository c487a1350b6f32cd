#include "data/dbase/codepage.h"

#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace tally::dbase {

namespace {

struct DriverEntry {
    std::uint8_t driver;
    int codePage;
};

// Language-driver bytes in use by dBASE, FoxPro and the shapefile world. The first entry for
// a code page is the one this program writes.
constexpr DriverEntry kDrivers[] = {
    {0x57, 1252}, {0x03, 1252}, {0x58, 1252}, {0x59, 1252}, {0x01, 437},  {0x09, 437},  {0x0B, 437},
    {0x0D, 437},  {0x0F, 437},  {0x11, 437},  {0x15, 437},  {0x18, 437},  {0x19, 437},  {0x1B, 437},
    {0x02, 850},  {0x0A, 850},  {0x0E, 850},  {0x10, 850},  {0x12, 850},  {0x14, 850},  {0x16, 850},
    {0x1A, 850},  {0x1D, 850},  {0x25, 850},  {0x37, 850},  {0x64, 852},  {0x1F, 852},  {0x22, 852},
    {0x23, 852},  {0x40, 852},  {0x66, 865},  {0x08, 865},  {0x17, 865},  {0x65, 866},  {0x26, 866},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0x7D, 1255}, {0x7E, 1256}, {0x6A, 737},
    {0x6B, 857},  {0x67, 861},  {0x24, 860},  {0x1C, 863},  {0x7C, 874},  {0x7B, 932},  {0x7A, 936},
    {0x79, 949},  {0x78, 950},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},  {0x13, 932},  {0x50, 874},
};

std::string iconvName(int number, bool ibm) {
    return (ibm ? "IBM" : "CP") + std::to_string(number);
}

iconv_t openDecoder(int number) {
    iconv_t cd = iconv_open("UTF-8", iconvName(number, false).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-8", iconvName(number, true).c_str());
    return cd;
}

// One byte through iconv; false when the code page leaves it undefined or is multi-byte.
bool decodeByte(iconv_t cd, std::uint8_t byte, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char buf[8];
    char* inp = in;
    std::size_t inLeft = 1;
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    // A lead byte of a multi-byte set is held back, not converted.
    if (inLeft != 0 || outp == buf)
        return false;
    out.assign(buf, static_cast<std::size_t>(outp - buf));
    return true;
}

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong =
        (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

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
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD)
        return hex;
    std::string s = "'";
    appendUtf8(s, cp);
    return s + "' (" + hex + ")";
}

int CodePage::fromDriverByte(std::uint8_t driver) {
    for (const auto& e : kDrivers)
        if (e.driver == driver)
            return e.codePage;
    return 0;
}

std::uint8_t CodePage::driverByteFor(int number) {
    for (const auto& e : kDrivers)
        if (e.codePage == number)
            return e.driver;
    return 0;
}

std::optional<int> CodePage::fromCpgText(std::string_view text) {
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (s == "UTF8")
        return kUtf8;
    if (s == "88591" || s == "ISO88591" || s == "LATIN1")
        return 1252;  // 1252 is a superset of Latin-1 for every printable character
    for (const char* prefix : {"WINDOWS", "ANSI", "OEM", "CP", "IBM", "DOS"}) {
        const std::string_view p(prefix);
        if (s.rfind(p, 0) == 0) {
            s.erase(0, p.size());
            break;
        }
    }
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n == kUtf8)
        return kUtf8;
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

std::string CodePage::name() const {
    return isUtf8() ? std::string("UTF-8") : std::to_string(number_);
}

Result<std::shared_ptr<const CodePage>> CodePage::get(int number) {
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const CodePage>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(number); it != cache.end())
        return it->second;

    auto cp = std::shared_ptr<CodePage>(new CodePage(number));
    if (number == kUtf8) {
        for (int b = 0; b < 0x80; ++b) {
            cp->decode_[static_cast<std::size_t>(b)][0] = static_cast<char>(b);
            cp->decodeLen_[static_cast<std::size_t>(b)] = 1;
        }
    } else {
        iconv_t cd = openDecoder(number);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return Status::notSupported("code page " + std::to_string(number) +
                                        " is not known to this system's iconv");
        std::string one;
        int undefinedAscii = 0;
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            char32_t code = byte;  // undefined bytes keep their own number
            if (decodeByte(cd, byte, one)) {
                std::size_t i = 0;
                code = nextCodePoint(one, i);
            } else if (b < 0x80) {
                ++undefinedAscii;
            }
            std::string utf8;
            appendUtf8(utf8, code);
            cp->decodeLen_[byte] = static_cast<std::uint8_t>(utf8.size());
            for (std::size_t k = 0; k < utf8.size(); ++k)
                cp->decode_[byte][k] = utf8[k];
            cp->encode_.emplace(code, byte);  // the first byte for a code point wins
        }
        iconv_close(cd);
        cp->asciiIdentity_ = true;
        for (int b = 0; b < 0x80; ++b) {
            const auto i = static_cast<std::size_t>(b);
            if (cp->decodeLen_[i] != 1 || cp->decode_[i][0] != static_cast<char>(b))
                cp->asciiIdentity_ = false;
        }
        if (undefinedAscii > 0)
            return Status::notSupported("code page " + std::to_string(number) +
                                        " is not a single-byte code page");
    }
    cache.emplace(number, cp);
    return std::shared_ptr<const CodePage>(cp);
}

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
            if (cp == 0xFFFD && i - start == 1)
                appendUtf8(out, cp);
            else
                out.append(bytes.substr(start, i - start));
        }
        return;
    }
    if (asciiIdentity_) {
        // Copy runs of ASCII whole; look up only the bytes above 0x7F.
        std::size_t i = 0;
        const std::size_t n = bytes.size();
        while (i < n) {
            std::size_t j = i;
            while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80)
                ++j;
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

bool CodePage::encodeAppend(std::string& out, std::string_view utf8, char32_t* bad) const {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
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

}  // namespace tally::dbase
