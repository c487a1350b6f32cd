// Code pages of RTF text: which code page a font's \fcharset names, and byte decoding.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <unordered_map>

namespace tally::rtf {

// Code page 42 is the symbol "code page": each byte is taken as the character code, so the
// glyph comes from the symbol font itself.
inline constexpr int kSymbolCodePage = 42;
inline constexpr int kDefaultCodePage = 1252;
inline constexpr int kMacRomanCodePage = 10000;

// The code page for an \fcharsetN value; 0 when the charset means "the document's code page"
// (DEFAULT_CHARSET, or a value this program does not know).
int codePageForCharset(int charset);

// The cp1252 byte for a UTF-16 code unit, or 0 when cp1252 has none.
unsigned char cp1252Byte(char16_t c);

// Decodes byte runs in any code page: Windows, DOS, Mac and the East Asian double-byte ones
// through the system's iconv, the few Mac code pages iconv lacks through Qt's codecs or, for
// Mac Arabic and Hebrew, which Qt lacks too, tables of their own. A
// converter is opened once per code page and kept, since opening one is far dearer than
// decoding a short run. A code page neither knows decodes as cp1252; a byte sequence the code
// page does not allow becomes U+FFFD.
class Decoders {
public:
    Decoders();
    ~Decoders();
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    QString decode(int codePage, QByteArrayView bytes);

    struct Converter;

private:
    Converter* converterFor(int codePage);
    std::unordered_map<int, std::unique_ptr<Converter>> converters_;
};

}  // namespace tally::rtf
