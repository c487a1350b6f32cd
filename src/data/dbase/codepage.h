// CodePage: a table's single-byte character set (or UTF-8), converting stored bytes to UTF-8
// and back. The byte tables are built once per code page with iconv, so converting a field
// is a table look-up per byte.
//
// A byte that the code page leaves undefined (0x81 in 1252) is shown as the code point of
// the same number (U+0081) and stored back as that byte, so such bytes survive a round trip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/status.h"

namespace tally::dbase {

class CodePage {
public:
    static constexpr int kUtf8 = 65001;

    // Shared, built on first use. Fails for code pages iconv does not know or that are not
    // single-byte (932, 936, ...).
    static Result<std::shared_ptr<const CodePage>> get(int number);

    // The code page a language-driver byte names; 0 when the byte names none (0x00) or one
    // this program does not know.
    static int fromDriverByte(std::uint8_t driver);
    // The driver byte this program writes for a code page (0 if none).
    static std::uint8_t driverByteFor(int number);
    // The code page a .cpg file names ("1252", "CP437", "ANSI 1250", "UTF-8", "OEM 866").
    static std::optional<int> fromCpgText(std::string_view text);

    int number() const { return number_; }
    bool isUtf8() const { return number_ == kUtf8; }
    std::string name() const;  // "1252", "UTF-8"

    // Stored bytes to UTF-8, appended to out. Invalid UTF-8 in a UTF-8 table shows U+FFFD.
    void decodeAppend(std::string& out, std::string_view bytes) const;
    // UTF-8 to stored bytes, appended to out. On a character the code page cannot hold (or
    // invalid UTF-8) returns false and sets *bad to the code point (0xFFFD for bad UTF-8).
    bool encodeAppend(std::string& out, std::string_view utf8, char32_t* bad) const;

private:
    explicit CodePage(int number) : number_(number) {}
    int number_;
    bool asciiIdentity_ = false;  // bytes 0x00-0x7F are themselves, as in every page we know
    std::array<std::array<char, 4>, 256> decode_{};
    std::array<std::uint8_t, 256> decodeLen_{};
    std::unordered_map<char32_t, std::uint8_t> encode_;
};

// UTF-8 helpers shared by the conversions.
// The next code point of s at i (advancing i); 0xFFFD and one byte for an invalid sequence.
char32_t nextCodePoint(std::string_view s, std::size_t& i);
void appendUtf8(std::string& out, char32_t cp);
std::size_t countCodePoints(std::string_view utf8);
// "'€' (U+20AC)" for messages.
std::string describeCodePoint(char32_t cp);

}  // namespace tally::dbase
