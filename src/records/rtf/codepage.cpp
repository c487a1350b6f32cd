#include "records/rtf/codepage.h"

#include <array>

namespace tally::rtf {
namespace {

// cp1252 0x80..0x9F; the five bytes cp1252 leaves undefined map to the C1 code point of the
// same value, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *dst++ = QChar((b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

QString decodeSymbol(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : bytes) {
        *dst++ = QChar(char16_t{static_cast<unsigned char>(ch)});
    }
    return out;
}

// ICU names for the code pages RTF files use; other numbers are tried as "cpN".
const char* icuName(int codePage) {
    switch (codePage) {
        case 437:
            return "IBM437";
        case 850:
            return "IBM850";
        case 874:
            return "windows-874";
        case 932:
            return "windows-31j";
        case 936:
            return "GBK";
        case 949:
            return "windows-949";
        case 950:
            return "Big5";
        case 1361:
            return "johab";
        case 10000:
            return "macintosh";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

}  // namespace

int codePageForCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252;  // ANSI
        case 2:
            return kSymbolCodePage;
        case 77:
            return 10000;  // Mac Roman
        case 128:
            return 932;  // Shift-JIS
        case 129:
            return 949;  // Hangul
        case 130:
            return 1361;  // Johab
        case 134:
            return 936;  // GB2312
        case 136:
            return 950;  // Big5
        case 161:
            return 1253;  // Greek
        case 162:
            return 1254;  // Turkish
        case 163:
            return 1258;  // Vietnamese
        case 177:
            return 1255;  // Hebrew
        case 178:
            return 1256;  // Arabic
        case 186:
            return 1257;  // Baltic
        case 204:
            return 1251;  // Cyrillic
        case 222:
            return 874;  // Thai
        case 238:
            return 1250;  // Eastern European
        case 254:
            return 437;  // PC 437
        case 255:
            return 850;  // OEM
        default:
            return 0;  // 1 (default) and unknown: the document's code page
    }
}

unsigned char cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == c && c >= 0x100) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return 0;
}

QStringDecoder* Decoders::decoderFor(int codePage) {
    auto it = decoders_.find(codePage);
    if (it != decoders_.end()) {
        return it->second.get();
    }
    std::unique_ptr<QStringDecoder> dec;
    const char* name = icuName(codePage);
    const QByteArray fallbackName = (codePage >= 1250 && codePage <= 1258)
                                        ? "windows-" + QByteArray::number(codePage)
                                        : "cp" + QByteArray::number(codePage);
    dec = std::make_unique<QStringDecoder>(name ? name : fallbackName.constData(),
                                           QStringDecoder::Flag::Stateless);
    if (!dec->isValid()) {
        dec.reset();
    }
    QStringDecoder* raw = dec.get();
    decoders_.emplace(codePage, std::move(dec));
    return raw;
}

QString Decoders::decode(int codePage, QByteArrayView bytes) {
    if (codePage == kSymbolCodePage) {
        return decodeSymbol(bytes);
    }
    if (codePage != kDefaultCodePage) {
        if (QStringDecoder* dec = decoderFor(codePage)) {
            return dec->decode(bytes);
        }
    }
    return decodeCp1252(bytes);
}

}  // namespace tally::rtf
