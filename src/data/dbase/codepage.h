// CodePage: a table's character set, converting stored bytes to UTF-8 and back.
//
// Single-byte pages (437, 850, 1252, ISO-8859-1, ...) are built once with iconv into byte
// tables, so converting a field is a table look-up per byte. A byte that such a page leaves
// undefined (0x81 in 1252) is shown as the code point of the same number (U+0081) and stored
// back as that byte, so such bytes survive a round trip.
//
// Multi-byte pages (932, 936, 949, 950, or any other iconv knows) convert through iconv;
// runs of ASCII are copied as they are. A byte sequence the page does not define shows as
// U+FFFD. UTF-8 is checked and copied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/status.h"

namespace tally::dbase {

class CodePage {
public:
    static constexpr int kUtf8 = 65001;
    static constexpr int kLatin1 = 28591;  // ISO-8859-1; 28592..28599, 28603, 28605 likewise
    static constexpr int kMacRoman = 10000;
    static constexpr int kMacGreek = 10006;  // a table of this program's own: iconv lacks it
    static constexpr int kMacCyrillic = 10007;
    static constexpr int kMacCentralEurope = 10029;

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Shared, built on first use. Fails for a page this system's iconv does not know.
    static Result<std::shared_ptr<const CodePage>> get(int number);
    // A page by its iconv name ("GB2312", "KOI8-R"); its number() is 0 unless the name is
    // one of the numbered pages.
    static Result<std::shared_ptr<const CodePage>> byName(const std::string& iconvName);

    // The code page a language-driver byte names; 0 when the byte names none (0x00) or one
    // this program does not know.
    static int fromDriverByte(std::uint8_t driver);
    // The driver byte this program writes for a code page (0 if none).
    static std::uint8_t driverByteFor(int number);
    // The numbered code page a .cpg file names ("1252", "CP437", "ANSI 1250", "UTF-8",
    // "OEM 866", "ISO 88591", "8859-15"); nullopt for anything else (an iconv name, say).
    static std::optional<int> fromCpgText(std::string_view text);

    int number() const { return number_; }
    bool isUtf8() const { return number_ == kUtf8; }
    bool isMultiByte() const { return multiByte_; }
    // "1252", "UTF-8", "ISO-8859-1", or the iconv name of an unnumbered page.
    std::string name() const;

    // Stored bytes to UTF-8, appended to out.
    void decodeAppend(std::string& out, std::string_view bytes) const;
    // UTF-8 to stored bytes, appended to out. On a character the code page cannot hold (or
    // invalid UTF-8) returns false and sets *bad to the code point (0xFFFD for bad UTF-8).
    bool encodeAppend(std::string& out, std::string_view utf8, char32_t* bad) const;
    // True when the bytes hold a sequence the page does not define (shown as U+FFFD).
    bool hasUndefined(std::string_view bytes) const;

private:
    CodePage(int number, std::string iconvName)
        : number_(number), iconvName_(std::move(iconvName)) {}
    static Result<std::shared_ptr<const CodePage>> build(int number, const std::string& name);
    void decodeMultiByte(std::string& out, std::string_view bytes) const;
    bool encodeMultiByte(std::string& out, std::string_view utf8, char32_t* bad) const;

    int number_;
    std::string iconvName_;
    bool multiByte_ = false;
    bool asciiIdentity_ = false;  // bytes 0x00-0x7F are themselves
    std::array<std::array<char, 4>, 256> decode_{};
    std::array<std::uint8_t, 256> decodeLen_{};
    std::array<bool, 256> defined_{};
    std::unordered_map<char32_t, std::uint8_t> encode_;
    // Multi-byte pages: one converter each way, used under the mutex.
    mutable std::mutex mutex_;
    void* toUtf8_ = nullptr;
    void* fromUtf8_ = nullptr;
};

// UTF-8 helpers shared by the conversions.
// The next code point of s at i (advancing i); 0xFFFD and one byte for an invalid sequence.
char32_t nextCodePoint(std::string_view s, std::size_t& i);
void appendUtf8(std::string& out, char32_t cp);
std::size_t countCodePoints(std::string_view utf8);
// "'€' (U+20AC)" for messages.
std::string describeCodePoint(char32_t cp);
// At most `max` characters of the first line of `text`, other control bytes as \xNN, for
// quoting another program's file in a message.
std::string quoteLine(std::string_view text, std::size_t max = 40);

}  // namespace tally::dbase
