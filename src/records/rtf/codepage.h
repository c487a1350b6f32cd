// Code pages of RTF text: which code page a font's \fcharset names, and byte decoding.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <unordered_map>

namespace tally::rtf {

// Code page 42 is the symbol "code page": each byte is taken as the character code, so the
// glyph comes from the symbol font itself.
inline constexpr int kSymbolCodePage = 42;
inline constexpr int kDefaultCodePage = 1252;

// The code page for an \fcharsetN value; 0 when the charset means "the document's code page"
// (DEFAULT_CHARSET, or a value this program does not know).
int codePageForCharset(int charset);

// The cp1252 byte for a UTF-16 code unit, or 0 when cp1252 has none.
unsigned char cp1252Byte(char16_t c);

// Decodes byte runs in any code page. Decoders are opened once per code page and kept, since
// opening one is far dearer than decoding a short run. Unknown code pages decode as cp1252.
class Decoders {
public:
    QString decode(int codePage, QByteArrayView bytes);

private:
    QStringDecoder* decoderFor(int codePage);
    std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

}  // namespace tally::rtf
