#include "records/rtf/codepage.h"

#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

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

// Mac Arabic (10004) and Mac Hebrew (10005), which neither iconv nor Qt has here: ASCII, then
// these for 0x80..0xFF, as Apple maps them. The upper half repeats ASCII punctuation and
// digits that the Mac draws right to left; they map to the same characters, as Unicode leaves
// direction to the text. Apple's few private-use characters become U+FFFD.
constexpr std::array<char16_t, 128> kMacArabicHigh = {
    0x00C4, 0x00A0, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x06BA,
    0x00AB, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x2026, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00BB, 0x00F4, 0x00F6, 0x00F7, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x066A, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x060C, 0x002D, 0x002E, 0x002F,
    0x0660, 0x0661, 0x0662, 0x0663, 0x0664, 0x0665, 0x0666, 0x0667, 0x0668, 0x0669, 0x003A, 0x061B,
    0x003C, 0x003D, 0x003E, 0x061F, 0x274A, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633,
    0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0640, 0x0641, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x0649, 0x064A, 0x064B,
    0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652, 0x067E, 0x0679, 0x0686, 0x06D5, 0x06A4,
    0x06AF, 0x0688, 0x0691, 0x007B, 0x007C, 0x007D, 0x0698, 0x06D2};
constexpr std::array<char16_t, 128> kMacHebrewHigh = {
    0x00C4, 0xFB1F, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x20AA, 0x0027, 0x0029, 0x0028, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0xFFFD, 0x201E, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x05BC, 0xFB4B,
    0xFB35, 0x2026, 0x00A0, 0x05B8, 0x05B7, 0x05B5, 0x05B6, 0x05B4, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0xFB2A, 0xFB2B, 0x05BF, 0x05B0, 0x05B2, 0x05B1, 0x05BB, 0x05B9, 0x05C7, 0x05B3,
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, 0x05D8, 0x05D9, 0x05DA, 0x05DB,
    0x05DC, 0x05DD, 0x05DE, 0x05DF, 0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
    0x05E8, 0x05E9, 0x05EA, 0x007D, 0x005D, 0x007B, 0x005B, 0x007C};

const std::array<char16_t, 128>* macTable(int codePage) {
    switch (codePage) {
        case 10004:
            return &kMacArabicHigh;
        case 10005:
            return &kMacHebrewHigh;
        default:
            return nullptr;
    }
}

QString decodeTable(QByteArrayView bytes, const std::array<char16_t, 128>& high) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *dst++ = QChar(b < 0x80 ? char16_t{b} : high[b - 0x80]);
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

// iconv's names for the code pages RTF files name; others are tried as "CPn".
const char* iconvName(int codePage) {
    switch (codePage) {
        case 437:
            return "IBM437";
        case 850:
            return "IBM850";
        case 932:
            return "CP932";  // Shift-JIS as Windows extends it
        case 936:
            return "GBK";
        case 949:
            return "CP949";  // EUC-KR as Windows extends it
        case 950:
            return "BIG5";
        case 1361:
            return "JOHAB";
        case 10000:
            return "MACINTOSH";
        case 10001:
            return "CP932";  // Mac Japanese is Shift-JIS with a few Apple additions
        case 10002:
            return "BIG5";
        case 10003:
            return "CP949";
        case 10007:
            return "MAC-CYRILLIC";
        case 10008:
            return "GBK";  // Mac simplified Chinese is GB 2312, which GBK contains
        case 10017:
            return "MACUKRAINIAN";
        case 10029:
            return "MAC-CENTRALEUROPE";
        case 10079:
            return "MAC-IS";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// Qt's (ICU's) names for Mac code pages iconv does not have.
const char* qtName(int codePage) {
    switch (codePage) {
        case 10006:
            return "x-mac-greek";
        case 10081:
            return "x-mac-turkish";
        case 10010:
            return "x-mac-romania";
        default:
            return nullptr;
    }
}

}  // namespace

struct Decoders::Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::unique_ptr<QStringDecoder> qt;
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }

    // Whether iconv refuses the bytes at `at` at once; leaves the state reset.
    bool refusedAt(char* at, size_t left) {
        char probe[16];
        char* o = probe;
        size_t oLeft = sizeof probe;
        char* p = at;
        size_t n = std::min<size_t>(left, 8);
        const size_t r = iconv(cd, &p, &n, &o, &oLeft);
        const int err = errno;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return p == at && r == static_cast<size_t>(-1) && err != E2BIG;
    }

    // The bytes as UTF-8 through iconv: an invalid byte, or a sequence cut short at the end,
    // becomes U+FFFD and decoding goes on after it.
    QString viaIconv(QByteArrayView bytes) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each run
        QByteArray out;
        out.resize(bytes.size() * 4 + 16);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = static_cast<size_t>(bytes.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        while (inLeft > 0) {
            if (dstLeft < 16) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
            }
            const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
            if (r != static_cast<size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: one byte cannot start a character here. (glibc's UHC steps
            // over some pairs it refuses, A2 E8: then nothing is skipped, nor read past the
            // end.)
            static constexpr char kReplacement[] = "\xEF\xBF\xBD";
            if (dstLeft < 3) {
                continue;
            }
            std::copy(kReplacement, kReplacement + 3, dst);
            dst += 3;
            dstLeft -= 3;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (inLeft > 0 && refusedAt(in, inLeft)) {
                ++in;
                --inLeft;
            }
        }
        out.truncate(dst - out.data());
        return QString::fromUtf8(out);
    }
};

Decoders::Decoders() = default;
Decoders::~Decoders() = default;

Decoders::Converter* Decoders::converterFor(int codePage) {
    auto it = converters_.find(codePage);
    if (it != converters_.end()) {
        return it->second.get();
    }
    auto conv = std::make_unique<Converter>();
    const char* name = iconvName(codePage);
    const QByteArray cpName = "CP" + QByteArray::number(codePage);
    conv->cd = iconv_open("UTF-8", name != nullptr ? name : cpName.constData());
    if (conv->cd == reinterpret_cast<iconv_t>(-1)) {
        if (const char* q = qtName(codePage)) {
            conv->qt = std::make_unique<QStringDecoder>(q, QStringDecoder::Flag::Stateless);
            if (!conv->qt->isValid()) {
                conv->qt.reset();
            }
        }
        if (!conv->qt) {
            conv.reset();
        }
    }
    Converter* raw = conv.get();
    converters_.emplace(codePage, std::move(conv));
    return raw;
}

int codePageForCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252;  // ANSI
        case 2:
            return kSymbolCodePage;
        case 77:
            return 10000;  // Mac Roman
        case 78:
            return 10001;  // Mac Japanese
        case 79:
            return 10003;  // Mac Korean
        case 80:
            return 10008;  // Mac simplified Chinese
        case 81:
            return 10002;  // Mac traditional Chinese
        case 83:
            return 10005;  // Mac Hebrew
        case 84:
            return 10004;  // Mac Arabic
        case 85:
            return 10006;  // Mac Greek
        case 86:
            return 10081;  // Mac Turkish
        case 88:
            return 10029;  // Mac Central European
        case 89:
            return 10007;  // Mac Cyrillic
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

QString Decoders::decode(int codePage, QByteArrayView bytes) {
    if (codePage == kSymbolCodePage) {
        return decodeSymbol(bytes);
    }
    if (const auto* high = macTable(codePage)) {
        return decodeTable(bytes, *high);
    }
    if (codePage != kDefaultCodePage) {
        if (Converter* c = converterFor(codePage)) {
            return c->qt ? c->qt->decode(bytes) : c->viaIconv(bytes);
        }
    }
    return decodeCp1252(bytes);
}

}  // namespace tally::rtf
