#include "data/dbase/header.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>

namespace tally::dbase {

namespace {

// Low byte first. The casts to unsigned char keep a byte of 0x80 or more from being sign-extended:
// 0x81 0x01 gives 129 + 256 = 385. The caller must know that at + 1 lies inside `b`, as the index
// is not checked.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    // Starting from the highest byte and shifting leaves the byte at `at` lowest: E8 03 00 00
    // gives 1000.
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

std::string hex(unsigned v) {
    // Room for "0x", five digits and the NUL; the callers here pass single bytes, which take two
    // digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// A printable rendering of a raw name for messages.
std::string printable(std::string_view raw) {
    // Bytes outside printable ASCII become escapes, 0xE9 for instance \xE9, because the code page
    // is not known yet when parseHeader writes its messages.
    std::string s;
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            s.push_back(c);
        } else {
            s += "\\x";
            s += hex(b).substr(2);
        }
    }
    return s;
}

// Version bytes this program does not read at all, by name.
const char* refusedVersionName(std::uint8_t v) {
    return v == 0x02 ? "dBASE II" : nullptr;
}

// What the version byte says: the family of formats, and the memo file its memo fields use.
bool readVersion(std::uint8_t v, Header& h) {
    switch (v) {
        case 0x03:
        case 0x83:
        case 0xF5:
        case 0xFB:
            h.kind = TableKind::DBase3;
            return true;
        case 0x8B:
            h.kind = TableKind::DBase4;
            return true;
        case 0x43:
        case 0x63:
        case 0xCB:
            h.kind = TableKind::DBase4Sql;
            return true;
        case 0x30:
        case 0x31:
        case 0x32:
            h.kind = TableKind::VisualFoxPro;
            return true;
        case 0x04:
        case 0x8C:
            h.kind = TableKind::DBase7;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isMemoType(FieldType type) {
    switch (type) {
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Picture:
        case FieldType::Blob:
        case FieldType::BinaryMemo:
            return true;
        default:
            return false;
    }
}

bool isBinaryMemoType(FieldType type) {
    return isMemoType(type) && type != FieldType::Memo;
}

bool Header::hasMemo() const {
    for (const auto& f : fields)
        if (isMemoType(f.type))
            return true;
    return false;
}

namespace {

bool isFieldNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '#';
}

}  // namespace

bool isValidFieldName(std::string_view name) {
    return !name.empty() && name.size() <= 10 &&
           std::all_of(name.begin(), name.end(), isFieldNameChar);
}

std::vector<std::string> shownFieldNames(const std::vector<std::string>& raw,
                                         const std::function<std::string(std::string_view)>& decode,
                                         std::vector<std::string>& leniencies,
                                         std::size_t longest) {
    std::vector<std::string> shown;
    shown.reserve(raw.size());
    std::set<std::string> all;
    for (const auto& r : raw)
        shown.push_back(decode(r));
    for (const auto& n : shown)
        all.insert(n);
    std::set<std::string> used;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const std::string number = "field " + std::to_string(k + 1);
        const bool tooLong = raw[k].size() > longest;
        const bool charsOk = std::all_of(raw[k].begin(), raw[k].end(), isFieldNameChar);
        if (tooLong || !charsOk) {
            leniencies.push_back(number + "'s name '" + shown[k] + "'" +
                                 (tooLong
                                      ? " is longer than " + std::to_string(longest) + " characters"
                                      : " holds characters beyond A-Z, a-z, 0-9, _ and #"));
        }
        if (used.insert(shown[k]).second)
            continue;
        std::string unique;
        for (int n = 2;; ++n) {
            unique = shown[k] + "_" + std::to_string(n);
            if (!all.count(unique) && !used.count(unique))
                break;
        }
        leniencies.push_back(number + "'s name '" + shown[k] +
                             "' is the name of an earlier field; shown as " + unique);
        used.insert(unique);
        shown[k] = unique;
    }
    return shown;
}

namespace {

// A fault of the file `name`: Corruption, the message naming the file.
Status corrupt(const std::string& name, const std::string& what) {
    return Status::corruption(name + ": " + what);
}

// The 32 bytes before the field descriptors: the version (one this program reads), the date,
// the count, the lengths and the language driver.
Status readFixedPart(std::string_view bytes, std::uint64_t fileSize, const std::string& name,
                     Header& h) {
    if (fileSize < 32 || bytes.size() < 32)
        return corrupt(name, "the file is " + std::to_string(fileSize) +
                                 " bytes long, shorter than a dBASE header (32 bytes)");
    h.version = static_cast<std::uint8_t>(bytes[0]);
    if (!readVersion(h.version, h)) {
        if (const char* kind = refusedVersionName(h.version))
            return Status::notSupported(name + ": a " + std::string(kind) + " table (version " +
                                        hex(h.version) + "), which this program does not read");
        return corrupt(name, "not a dBASE table (version byte " + hex(h.version) + ")");
    }
    h.year = static_cast<std::uint8_t>(bytes[1]);
    h.month = static_cast<std::uint8_t>(bytes[2]);
    h.day = static_cast<std::uint8_t>(bytes[3]);
    h.recordCount = u32(bytes, 4);
    h.headerLength = u16(bytes, 8);
    h.recordLength = u16(bytes, 10);
    h.driver = static_cast<std::uint8_t>(bytes[29]);
    return Status::OK();
}

// Where the field descriptors lie and how they are laid out: dBASE 7's are 48 bytes from byte
// 68, with 32-byte names; all others 32 bytes from byte 32, with 11-byte names.
struct DescriptorLayout {
    std::size_t first = 32;
    std::size_t size = 32;
    std::size_t nameBytes = 11;
    std::size_t typeAt = 11;
    std::size_t widthAt = 16;
    std::size_t decimalsAt = 17;
    std::size_t flagsAt = 18;  // Visual FoxPro's field flags
};

DescriptorLayout layoutFor(const Header& h) {
    if (h.kind == TableKind::DBase7)
        return {68, 48, 32, 32, 33, 34, 0};
    return {};
}

// Visual FoxPro (and FoxPro tables python's dbf module writes) keep 263 bytes after the
// descriptors' 0x0D for the path of the database the table belongs to.
constexpr std::size_t kFoxBacklink = 263;

// The first 0x0D on a descriptor step from the first descriptor within the first `avail`
// bytes, or npos.
std::size_t findTerminator(std::string_view bytes, std::size_t avail, const DescriptorLayout& l) {
    for (std::size_t pos = l.first; pos < avail; pos += l.size)
        if (static_cast<unsigned char>(bytes[pos]) == 0x0D)
            return pos;
    return std::string_view::npos;
}

// Where the header length puts the end of the descriptors when no 0x0D is where it says: a
// 0x0A or a 0x00 there instead, or nothing, taken only when the first byte past the header is
// a deletion flag or the end marker. The number of descriptors, or 0 when neither fits.
std::size_t lenientDescriptors(std::string_view bytes, std::size_t avail, Header& h) {
    const std::size_t hl = h.headerLength;
    if (h.kind == TableKind::DBase7 || hl < 64 || hl > avail ||
        ((hl - 32) % 32 != 0 && (hl - 33) % 32 != 0))
        return 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const bool oneByte = (hl - 33) % 32 == 0;
    const std::size_t end = oneByte ? hl - 1 : hl;
    const unsigned char in = byteAt(end - (oneByte ? 0 : 1));
    bool fits = end >= 64 && (oneByte ? in == 0x0A || in == 0x00 : true);
    if (fits && hl < avail) {
        const unsigned char first = byteAt(hl);
        fits = first == ' ' || first == '*' || first == 0x1A;
    }
    if (!fits)
        return 0;
    h.leniencies.emplace_back(-1, !oneByte     ? "no 0x0D ends the field descriptors; the records "
                                                 "start right after the last one, where the header "
                                                 "length puts them"
                                  : in == 0x0A ? "a 0x0A, not 0x0D, ends the field descriptors"
                                               : "a 0x00, not 0x0D, ends the field descriptors");
    return (end - 32) / 32;
}

// Whether the header length agrees with a 0x0D at `terminator`: right after it, one byte
// later past a 0x00, past FoxPro's 263-byte database link, or (dBASE 7) past the field
// properties that follow it.
bool endsAtTerminator(std::string_view bytes, std::size_t avail, std::size_t terminator,
                      Header& h) {
    const std::size_t hl = h.headerLength;
    if (hl == terminator + 1)
        return true;
    if (hl == terminator + 2 && terminator + 1 < avail && bytes[terminator + 1] == '\0') {
        h.leniencies.emplace_back(-1, "a 0x00 follows the 0x0D after the field descriptors");
        return true;
    }
    if (hl == terminator + 1 + kFoxBacklink) {
        if (h.kind != TableKind::VisualFoxPro)
            h.leniencies.emplace_back(-1,
                                      "263 bytes follow the field descriptors, as FoxPro keeps "
                                      "them for the database the table belongs to");
        return true;
    }
    return h.kind == TableKind::DBase7 && hl > terminator;
}

// How many field descriptors the header holds. dBASE puts a 0x0D after the last one (on a
// descriptor step from the first) and the records right after it; some writers leave a 0x00
// after the 0x0D, others a 0x0A or 0x00 instead of it or nothing at all, where the header
// length says the descriptors end. Those are read when the first byte past the header is a
// deletion flag or the end marker, so a header length that is simply wrong never passes.
Result<std::size_t> countDescriptors(std::string_view bytes, std::uint64_t fileSize,
                                     const std::string& name, const DescriptorLayout& l,
                                     Header& h) {
    const std::size_t avail =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), fileSize));
    const std::size_t terminator = findTerminator(bytes, avail, l);
    const std::size_t hl = h.headerLength;
    std::size_t descriptors = 0;
    if (terminator != std::string_view::npos && endsAtTerminator(bytes, avail, terminator, h)) {
        descriptors = (terminator - l.first) / l.size;
    } else if (const std::size_t lenient = lenientDescriptors(bytes, avail, h); lenient > 0) {
        descriptors = lenient;
    } else if (terminator == std::string_view::npos) {
        return corrupt(name, "no 0x0D ends the field descriptors (the header length " +
                                 std::to_string(hl) + " puts it at byte " +
                                 std::to_string(hl > 0 ? hl - 1 : 0) + ")");
    } else {
        const std::size_t fields = (terminator - l.first) / l.size;
        return corrupt(name, "header length is " + std::to_string(hl) + "; " +
                                 std::to_string(fields) + " fields need " +
                                 std::to_string(terminator + 1));
    }
    if (descriptors == 0)
        return corrupt(name, "the table has no fields");
    return descriptors;
}

// A descriptor's name bytes: up to the first NUL, trailing spaces cut.
std::string_view rawFieldName(std::string_view descriptor, std::size_t nameBytes) {
    std::string_view raw = descriptor.substr(0, nameBytes);
    if (const auto nul = raw.find('\0'); nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

std::string typeText(char type) {
    return static_cast<unsigned char>(type) >= 0x20 && static_cast<unsigned char>(type) < 0x7F
               ? "'" + std::string(1, type) + "'"
               : hex(static_cast<unsigned char>(type));
}

// The types of the formats read only here, by letter; nullopt where `type` is not one of
// `kind`'s. `fixed` gets the width the type has (0: any).
std::optional<FieldType> readOnlyType(char type, const Header& h, int& fixed) {
    struct Entry {
        char letter;
        FieldType type;
        int width;
    };
    static constexpr Entry kVisualFoxPro[] = {
        {'I', FieldType::Integer, 4},  {'B', FieldType::Double, 8},  {'Y', FieldType::Currency, 8},
        {'T', FieldType::DateTime, 8}, {'V', FieldType::Varchar, 0}, {'Q', FieldType::Varbinary, 0},
        {'G', FieldType::General, 4},  {'P', FieldType::Picture, 4}, {'W', FieldType::Blob, 4},
    };
    static constexpr Entry kDBase7[] = {
        {'I', FieldType::Long, 4},        {'+', FieldType::Long, 4},
        {'O', FieldType::Double7, 8},     {'@', FieldType::Timestamp, 8},
        {'B', FieldType::BinaryMemo, 10}, {'G', FieldType::General, 10},
    };
    static constexpr Entry kFoxPro[] = {
        {'G', FieldType::General, 10},
        {'P', FieldType::Picture, 10},
    };
    const auto find = [&](const auto& table) -> std::optional<FieldType> {
        for (const Entry& e : table) {
            if (e.letter == type) {
                fixed = e.width;
                return e.type;
            }
        }
        return std::nullopt;
    };
    switch (h.kind) {
        case TableKind::VisualFoxPro:
            return find(kVisualFoxPro);
        case TableKind::DBase7:
            return find(kDBase7);
        case TableKind::DBase3:
            if (h.version == 0xF5 || h.version == 0xFB)
                return find(kFoxPro);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// f's type from its descriptor's type byte, checked against its width and decimals. A
// character field with a decimals byte goes into wideChar (field index k).
Status readFieldType(char type, std::size_t k, const std::string& label, const std::string& name,
                     Field& f, Header& h, std::vector<std::size_t>& wideChar) {
    const std::string size = std::to_string(f.width);
    f.typeByte = type;
    switch (type) {
        case 'C':
            f.type = FieldType::Character;
            if (f.width == 0 && f.decimals == 0)
                return corrupt(name, label + ": a character field has width 0");
            if (f.decimals != 0 && h.kind != TableKind::VisualFoxPro)
                wideChar.push_back(k);
            f.decimals = 0;
            return Status::OK();
        case 'N':
        case 'F':
            f.type = type == 'N' ? FieldType::Numeric : FieldType::Float;
            if (f.width == 0)
                return corrupt(name, label + ": a numeric field has width 0");
            if (f.decimals > 0 && f.decimals + 2 > f.width)
                return corrupt(name, label + ": " + std::to_string(f.decimals) +
                                         " decimals do not fit width " + size);
            if (f.width > 32)
                h.leniencies.emplace_back(
                    static_cast<int>(k),
                    "a numeric field " + size + " wide (dBASE writes at most 20, others 32)");
            return Status::OK();
        case 'D':
            f.type = FieldType::Date;
            if (f.width != 8)
                return corrupt(name, label + ": a date field has width " + size + ", not 8");
            break;
        case 'L':
            f.type = FieldType::Logical;
            if (f.width != 1)
                return corrupt(name, label + ": a logical field has width " + size + ", not 1");
            break;
        case 'M': {
            f.type = FieldType::Memo;
            // Visual FoxPro's memo fields hold the block number in 4 binary bytes.
            const int want = h.kind == TableKind::VisualFoxPro ? 4 : 10;
            if (f.width != want)
                return corrupt(name, label + ": a memo field has width " + size + ", not " +
                                         std::to_string(want));
            break;
        }
        default: {
            int fixed = 0;
            const auto other = readOnlyType(type, h, fixed);
            if (!other)
                return Status::notSupported(
                    name + ": " + label + " has type " + typeText(type) +
                    (h.kind == TableKind::VisualFoxPro || h.kind == TableKind::DBase7
                         ? ", which this program does not read"
                         : ", which is not one of C, N, F, D, L, M"));
            f.type = *other;
            if (fixed != 0 && f.width != fixed)
                return corrupt(name, label + ": a field of type " + typeText(type) + " has width " +
                                         size + ", not " + std::to_string(fixed));
            if (f.width == 0)
                return corrupt(name,
                               label + ": a field of type " + typeText(type) + " has width 0");
            f.decimals = 0;  // Visual FoxPro keeps a 4 in a currency's, say; it means nothing
            return Status::OK();
        }
    }
    if (f.decimals != 0)
        return corrupt(
            name, label + ": decimals " + std::to_string(f.decimals) + " on a field that has none");
    return Status::OK();
}

// Visual FoxPro's field flags: 0x01 a system field, 0x02 nullable.
constexpr unsigned char kSystemField = 0x01;
constexpr unsigned char kNullable = 0x02;

// Field descriptor k (0-based), appended to h.fields and h.rawNames; Visual FoxPro's hidden
// _NullFlags goes into h.nullFlags* instead. `offset` is where the field starts in the record.
Status readDescriptor(std::string_view bytes, std::size_t k, const DescriptorLayout& l,
                      const std::string& name, Header& h, std::vector<std::size_t>& wideChar,
                      std::uint32_t& offset) {
    const std::size_t number = k + 1;
    const std::string_view d = bytes.substr(l.first + l.size * k, l.size);
    const std::string_view raw = rawFieldName(d, l.nameBytes);
    const std::string label = "field " + std::to_string(number) + " (" + printable(raw) + ")";
    if (raw.empty())
        return corrupt(name, "field " + std::to_string(number) + " has no name");
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return corrupt(name, label + ": a field name holds the control byte " + hex(b));
    }
    const auto flags =
        h.kind == TableKind::VisualFoxPro ? static_cast<unsigned char>(d[l.flagsAt]) : 0;
    if (h.kind == TableKind::VisualFoxPro && d[l.typeAt] == '0') {
        const auto width = static_cast<std::uint8_t>(d[l.widthAt]);
        if (!(flags & kSystemField) || h.nullFlagsOffset != 0 || width == 0)
            return corrupt(name, label + ": a field of type '0' that is not the one _NullFlags");
        h.nullFlagsOffset = offset;
        h.nullFlagsWidth = width;
        offset += width;
        return Status::OK();
    }
    Field f;
    f.width = static_cast<std::uint8_t>(d[l.widthAt]);
    f.decimals = static_cast<std::uint8_t>(d[l.decimalsAt]);
    if (auto st = readFieldType(d[l.typeAt], h.fields.size(), label, name, f, h, wideChar); !st)
        return st;
    if (flags & kNullable)
        f.nullBit = 0;  // numbered once all fields are read
    f.offset = offset;
    offset += f.width;
    h.rawNames.emplace_back(raw);
    h.fields.push_back(std::move(f));
    return Status::OK();
}

// Character fields with a decimals byte: Clipper's way to write widths past 255 (width +
// 256 x decimals). Read so when the record length is what those widths make, or anything but
// what the widths alone make (`plainLength`); else the decimals byte means nothing. The
// decimals are kept in wideDecimals until then.
Status readWideCharacterFields(const std::vector<std::size_t>& wideChar,
                               const std::vector<std::uint8_t>& wideDecimals,
                               std::uint32_t plainLength, const std::string& name, Header& h) {
    if (wideChar.empty())
        return Status::OK();
    std::uint32_t clipper = plainLength;
    for (std::uint8_t dec : wideDecimals)
        clipper += 256u * dec;
    const bool asClipper = h.recordLength == clipper || h.recordLength != plainLength;
    for (std::size_t i = 0; i < wideChar.size(); ++i) {
        const std::size_t k = wideChar[i];
        Field& f = h.fields[k];
        const std::string w = std::to_string(f.width);
        const std::string dec = std::to_string(wideDecimals[i]);
        if (asClipper) {
            f.width = static_cast<std::uint16_t>(f.width + 256u * wideDecimals[i]);
            h.leniencies.emplace_back(static_cast<int>(k),
                                      "a character field " + std::to_string(f.width) +
                                          " wide (width byte " + w + " + 256 x decimals byte " +
                                          dec + ", as Clipper writes wide fields)");
        } else {
            h.leniencies.emplace_back(static_cast<int>(k),
                                      "a character field with decimals byte " + dec +
                                          ", which the record length shows to mean nothing");
        }
        if (f.width == 0)
            return corrupt(name, "field " + std::to_string(k + 1) + " (" +
                                     printable(h.rawNames[k]) + "): a character field has width 0");
    }
    return Status::OK();
}

// Sets the fields' offsets from their widths (the _NullFlags field in its place); the record
// length they make.
std::uint32_t placeFields(Header& h, std::uint32_t nullFlagsAfter) {
    std::uint32_t offset = 1;
    for (std::size_t k = 0; k < h.fields.size(); ++k) {
        if (h.nullFlagsOffset != 0 && k == nullFlagsAfter) {
            h.nullFlagsOffset = offset;
            offset += h.nullFlagsWidth;
        }
        h.fields[k].offset = offset;
        offset += h.fields[k].width;
    }
    if (h.nullFlagsOffset != 0 && nullFlagsAfter >= h.fields.size()) {
        h.nullFlagsOffset = offset;
        offset += h.nullFlagsWidth;
    }
    return offset;
}

// Visual FoxPro numbers the bits of _NullFlags in field order: a Varchar or Varbinary takes
// one that says its value is shorter than the field, then a nullable field one that says it
// is null.
Status numberNullBits(const std::string& name, Header& h) {
    int bit = 0;
    for (auto& f : h.fields) {
        if (f.type == FieldType::Varchar || f.type == FieldType::Varbinary)
            f.lengthBit = static_cast<std::int16_t>(bit++);
        if (f.nullBit == 0)
            f.nullBit = static_cast<std::int16_t>(bit++);
    }
    if (bit > 8 * h.nullFlagsWidth)
        return corrupt(name, "_NullFlags holds " + std::to_string(8 * h.nullFlagsWidth) +
                                 " bits; the fields need " + std::to_string(bit));
    return Status::OK();
}

// The memo file the table's memo fields use, and whether this program writes the table.
void readMemoKindAndAccess(Header& h) {
    const bool memo = h.hasMemo();
    switch (h.kind) {
        case TableKind::DBase3:
            if (memo && (h.version == 0xF5 || h.version == 0xFB)) {
                h.kind = TableKind::FoxPro;
                h.memoKind = MemoKind::FoxPro;
            } else if (memo || h.version == 0x83) {
                h.memoKind = MemoKind::DBase3;
            }
            break;
        case TableKind::DBase4:
            h.memoKind = MemoKind::DBase4;
            break;
        case TableKind::DBase4Sql:
        case TableKind::DBase7:
            if (memo || (h.version & 0x80) != 0)
                h.memoKind = MemoKind::DBase4;
            break;
        case TableKind::VisualFoxPro:
            if (memo)
                h.memoKind = MemoKind::FoxPro;
            break;
        case TableKind::FoxPro:
            h.memoKind = MemoKind::FoxPro;
            break;
    }
    const std::string version = " (version " + hex(h.version) + ")";
    switch (h.kind) {
        case TableKind::DBase4Sql:
            h.readOnlyKind = "a dBASE IV SQL table" + version;
            break;
        case TableKind::FoxPro:
            h.readOnlyKind = "a FoxPro table with an .fpt memo file" + version;
            break;
        case TableKind::VisualFoxPro:
            h.readOnlyKind = "a Visual FoxPro table" + version;
            break;
        case TableKind::DBase7:
            h.readOnlyKind = "a dBASE 7 table" + version;
            break;
        default:
            break;
    }
}

}  // namespace

Result<Header> parseHeader(std::string_view bytes, std::uint64_t fileSize,
                           const std::string& name) {
    Header h;
    if (auto st = readFixedPart(bytes, fileSize, name, h); !st)
        return st;
    const DescriptorLayout layout = layoutFor(h);
    if (bytes.size() < layout.first + layout.size)
        return corrupt(name, "the header is cut short before its field descriptors");
    auto descriptors = countDescriptors(bytes, fileSize, name, layout, h);
    if (!descriptors)
        return descriptors.status();
    std::vector<std::size_t> wideChar;
    std::vector<std::uint8_t> wideDecimals;
    std::uint32_t offset = 1;
    std::uint32_t nullFlagsAfter = ~0u;
    for (std::size_t k = 0; k < *descriptors; ++k) {
        const std::size_t before = wideChar.size();
        const std::uint8_t decimals =
            static_cast<std::uint8_t>(bytes[layout.first + layout.size * k + layout.decimalsAt]);
        const bool hadNullFlags = h.nullFlagsOffset != 0;
        if (auto st = readDescriptor(bytes, k, layout, name, h, wideChar, offset); !st)
            return st;
        if (wideChar.size() > before)
            wideDecimals.push_back(decimals);
        if (!hadNullFlags && h.nullFlagsOffset != 0)
            nullFlagsAfter = static_cast<std::uint32_t>(h.fields.size());
    }
    if (h.fields.empty())
        return corrupt(name, "the table has no fields");
    std::uint32_t length = placeFields(h, nullFlagsAfter);
    if (auto st = readWideCharacterFields(wideChar, wideDecimals, length, name, h); !st)
        return st;
    // The offsets follow from the widths as now read (Clipper's included).
    length = placeFields(h, nullFlagsAfter);
    if (h.nullFlagsOffset != 0)
        if (auto st = numberNullBits(name, h); !st)
            return st;
    for (auto& f : h.fields)
        if (f.nullBit == 0 && h.nullFlagsOffset == 0)
            f.nullBit = -1;  // nullable, but the table keeps no _NullFlags

    if (fileSize < h.headerLength)
        return corrupt(name, "the file is " + std::to_string(fileSize) +
                                 " bytes long, shorter than its header (" +
                                 std::to_string(h.headerLength) + " bytes)");
    if (length > 0xFFFF || h.recordLength != length)
        return corrupt(name, "record length is " + std::to_string(h.recordLength) +
                                 "; the fields need " + std::to_string(length) +
                                 " (1 + their widths)");
    readMemoKindAndAccess(h);
    return h;
}

void todayBytes(std::uint8_t out[3]) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900, so 2024 is stored as 124, and tm_mon counts from 0, hence the + 1
    // below. The date is in local time.
    out[0] = static_cast<std::uint8_t>(tm.tm_year % 256);
    out[1] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    out[2] = static_cast<std::uint8_t>(tm.tm_mday);
}

Result<std::string> buildHeader(const std::vector<FieldSpec>& fields, std::uint8_t driver) {
    if (fields.empty())
        return Status::invalidArgument("a table needs at least one field");
    if (fields.size() > 128)
        return Status::invalidArgument("a dBASE III table has at most 128 fields");
    std::set<std::string> names;
    // Starts at 1 for the deletion flag, as in parseHeader.
    std::uint32_t recordLength = 1;
    bool memo = false;
    std::string descriptors;
    for (const auto& wanted : fields) {
        // Must come before the name is copied into the descriptor: at most 10 characters fit the
        // 11 bytes with a NUL left over.
        if (!isValidFieldName(wanted.name))
            return Status::invalidArgument("'" + wanted.name +
                                           "' is no field name (1 to 10 letters, digits, _ or #)");
        if (!names.insert(wanted.name).second)
            return Status::invalidArgument("field " + wanted.name + " is given twice");
        std::uint8_t width = wanted.width;
        std::uint8_t decimals = wanted.decimals;
        const std::string label = "field " + wanted.name;
        switch (wanted.type) {
            case FieldType::Character:
                // Stays within one width byte and a zero decimals byte, so the parser never has to
                // choose between two readings of it.
                if (width == 0 || width > 254 || decimals != 0)
                    return Status::invalidArgument(label + ": a character field is 1 to 254 wide");
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                if (width == 0 || width > 20)
                    return Status::invalidArgument(label + ": a numeric field is 1 to 20 wide");
                // The same room for point and leading digit as in parseHeader, with a further
                // limit of 15 decimals.
                if (decimals > 0 && (decimals + 2 > width || decimals > 15))
                    return Status::invalidArgument(label + ": " + std::to_string(decimals) +
                                                   " decimals do not fit width " +
                                                   std::to_string(width));
                break;
            case FieldType::Date:
            case FieldType::Logical:
            case FieldType::Memo: {
                const std::uint8_t fixed = wanted.type == FieldType::Date      ? 8
                                           : wanted.type == FieldType::Logical ? 1
                                                                               : 10;
                // The width of these types is fixed, so the caller may leave it 0 or give the
                // exact value; anything else is refused.
                if ((width != 0 && width != fixed) || decimals != 0)
                    return Status::invalidArgument(
                        label + ": a " + std::string(1, static_cast<char>(wanted.type)) +
                        " field is " + std::to_string(fixed) + " wide, without decimals");
                width = fixed;
                memo = memo || wanted.type == FieldType::Memo;
                break;
            }
            default:
                return Status::invalidArgument(label + ": unknown type");
        }
        // Starts as zeros, which ends the name with a NUL and leaves the bytes not set below at 0.
        std::string d(32, '\0');
        d.replace(0, wanted.name.size(), wanted.name);
        // The enum value itself is the stored type byte, so changing an enumerator's value would
        // change the files written.
        d[11] = static_cast<char>(wanted.type);
        d[16] = static_cast<char>(width);
        d[17] = static_cast<char>(decimals);
        descriptors += d;
        recordLength += width;
    }
    if (recordLength > 0xFFFF)
        return Status::invalidArgument("the record is longer than 65535 bytes");

    // Three fields give 32 + 96 + 1 = 129, and the limit of 128 fields gives 4129, well within 16
    // bits.
    const std::size_t headerLength = 32 + descriptors.size() + 1;
    std::string h(32, '\0');
    // The version byte depends on whether any field is a memo, so it can be set only after the
    // loop.
    h[0] = static_cast<char>(memo ? 0x83 : 0x03);
    std::uint8_t today[3];
    todayBytes(today);
    for (int k = 0; k < 3; ++k)
        h[1 + static_cast<std::size_t>(k)] = static_cast<char>(today[k]);
    // Low byte first, the reverse of u16. The record count in bytes 4 to 7 stays zero.
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(recordLength & 0xFF);
    h[11] = static_cast<char>(recordLength >> 8);
    h[29] = static_cast<char>(driver);
    h += descriptors;
    // Directly after the last descriptor and counted in headerLength, so parseHeader reads it back
    // without a leniency.
    h.push_back('\x0D');
    return h;
}

}  // namespace tally::dbase
