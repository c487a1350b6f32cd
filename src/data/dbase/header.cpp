#include "data/dbase/header.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

namespace tally::dbase {

namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// A printable rendering of a raw name for messages.
std::string printable(std::string_view raw) {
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

const char* versionName(std::uint8_t v) {
    switch (v) {
        case 0x02:
            return "dBASE II";
        case 0x04:
            return "dBASE 7";
        case 0x30:
        case 0x31:
        case 0x32:
            return "Visual FoxPro";
        case 0x43:
        case 0x63:
        case 0xCB:
            return "dBASE IV SQL";
        case 0x8C:
            return "dBASE 7 with memo";
        default:
            return nullptr;
    }
}

bool knownVersion(std::uint8_t v) {
    return v == 0x03 || v == 0x83 || v == 0x8B || v == 0xF5 || v == 0xFB;
}

}  // namespace

bool Header::hasMemo() const {
    for (const auto& f : fields)
        if (f.type == FieldType::Memo)
            return true;
    return false;
}

bool isValidFieldName(std::string_view name) {
    if (name.empty() || name.size() > 10)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '#';
        if (!ok)
            return false;
    }
    return true;
}

std::vector<std::string> shownFieldNames(const std::vector<std::string>& raw,
                                         const std::function<std::string(std::string_view)>& decode,
                                         std::vector<std::string>& leniencies) {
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
        if (!isValidFieldName(raw[k])) {
            leniencies.push_back(number + "'s name '" + shown[k] + "'" +
                                 (raw[k].size() > 10 ? " is longer than 10 characters"
                                                     : " holds characters beyond A-Z, a-z, "
                                                       "0-9, _ and #"));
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
    if (!knownVersion(h.version)) {
        if (const char* kind = versionName(h.version))
            return Status::notSupported(name + ": a " + std::string(kind) + " table (version " +
                                        hex(h.version) + "), not dBASE III");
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

// The first 0x0D on a 32-byte step from byte 32 within the first `avail` bytes, or npos.
std::size_t findTerminator(std::string_view bytes, std::size_t avail) {
    for (std::size_t pos = 32; pos < avail; pos += 32)
        if (static_cast<unsigned char>(bytes[pos]) == 0x0D)
            return pos;
    return std::string_view::npos;
}

// Where the header length puts the end of the descriptors when no 0x0D is where it says: a
// 0x0A there instead, or nothing, taken only when the first byte past the header is a
// deletion flag or the end marker. The number of descriptors, or 0 when neither fits.
std::size_t lenientDescriptors(std::string_view bytes, std::size_t avail, Header& h) {
    const std::size_t hl = h.headerLength;
    if (hl < 64 || hl > avail || ((hl - 32) % 32 != 0 && (hl - 33) % 32 != 0))
        return 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const bool oneByte = (hl - 33) % 32 == 0;
    const std::size_t end = oneByte ? hl - 1 : hl;
    bool fits = end >= 64 && (oneByte ? byteAt(end) == 0x0A : true);
    if (fits && hl < avail) {
        const unsigned char first = byteAt(hl);
        fits = first == ' ' || first == '*' || first == 0x1A;
    }
    if (!fits)
        return 0;
    h.leniencies.emplace_back(-1, oneByte ? "a 0x0A, not 0x0D, ends the field descriptors"
                                          : "no 0x0D ends the field descriptors; the records start "
                                            "right after the last one, where the header length "
                                            "puts them");
    return (end - 32) / 32;
}

// How many field descriptors the header holds. dBASE puts a 0x0D after the last one (on a
// 32-byte step from byte 32) and the records right after it; some writers leave a 0x00 after
// the 0x0D, others a 0x0A instead of it or nothing at all, where the header length says the
// descriptors end. Those are read when the first byte past the header is a deletion flag or
// the end marker, so a header length that is simply wrong never passes as one.
Result<std::size_t> countDescriptors(std::string_view bytes, std::uint64_t fileSize,
                                     const std::string& name, Header& h) {
    const std::size_t avail =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), fileSize));
    const std::size_t terminator = findTerminator(bytes, avail);
    const std::size_t hl = h.headerLength;
    std::size_t descriptors = 0;
    if (terminator != std::string_view::npos &&
        (hl == terminator + 1 ||
         (hl == terminator + 2 && terminator + 1 < avail && bytes[terminator + 1] == '\0'))) {
        descriptors = (terminator - 32) / 32;
        if (hl == terminator + 2)
            h.leniencies.emplace_back(-1, "a 0x00 follows the 0x0D after the field descriptors");
    } else if (const std::size_t lenient = lenientDescriptors(bytes, avail, h); lenient > 0) {
        descriptors = lenient;
    } else if (terminator == std::string_view::npos) {
        return corrupt(name, "no 0x0D ends the field descriptors (the header length " +
                                 std::to_string(hl) + " puts it at byte " +
                                 std::to_string(hl > 0 ? hl - 1 : 0) + ")");
    } else {
        const std::size_t fields = (terminator - 32) / 32;
        return corrupt(name, "header length is " + std::to_string(hl) + "; " +
                                 std::to_string(fields) + " fields need " +
                                 std::to_string(terminator + 1));
    }
    if (descriptors == 0)
        return corrupt(name, "the table has no fields");
    return descriptors;
}

// A descriptor's name bytes: up to the first NUL, trailing spaces cut.
std::string_view rawFieldName(std::string_view descriptor) {
    std::string_view raw = descriptor.substr(0, 11);
    if (const auto nul = raw.find('\0'); nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

// f's type from its descriptor's type byte, checked against its width and decimals. A
// character field with a decimals byte goes into wideChar (field index k).
Status readFieldType(char type, std::size_t k, const std::string& label, const std::string& name,
                     Field& f, Header& h, std::vector<std::size_t>& wideChar) {
    const std::string size = std::to_string(f.width);
    switch (type) {
        case 'C':
            f.type = FieldType::Character;
            if (f.width == 0 && f.decimals == 0)
                return corrupt(name, label + ": a character field has width 0");
            if (f.decimals != 0)
                wideChar.push_back(k);
            break;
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
            break;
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
        case 'M':
            f.type = FieldType::Memo;
            if (f.width != 10)
                return corrupt(name, label + ": a memo field has width " + size + ", not 10");
            break;
        default:
            return Status::notSupported(
                name + ": " + label + " has type " +
                (static_cast<unsigned char>(type) >= 0x20 && static_cast<unsigned char>(type) < 0x7F
                     ? "'" + std::string(1, type) + "'"
                     : hex(static_cast<unsigned char>(type))) +
                ", which is not one of C, N, F, D, L, M");
    }
    if (f.type != FieldType::Numeric && f.type != FieldType::Float &&
        f.type != FieldType::Character && f.decimals != 0)
        return corrupt(
            name, label + ": decimals " + std::to_string(f.decimals) + " on a field that has none");
    return Status::OK();
}

// Field descriptor k (0-based), appended to h.fields and h.rawNames.
Status readDescriptor(std::string_view bytes, std::size_t k, const std::string& name, Header& h,
                      std::vector<std::size_t>& wideChar) {
    const std::size_t number = k + 1;
    const std::string_view d = bytes.substr(32 + 32 * k, 32);
    const std::string_view raw = rawFieldName(d);
    const std::string label = "field " + std::to_string(number) + " (" + printable(raw) + ")";
    if (raw.empty())
        return corrupt(name, "field " + std::to_string(number) + " has no name");
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return corrupt(name, label + ": a field name holds the control byte " + hex(b));
    }
    Field f;
    f.width = static_cast<std::uint8_t>(d[16]);
    f.decimals = static_cast<std::uint8_t>(d[17]);
    if (auto st = readFieldType(d[11], k, label, name, f, h, wideChar); !st)
        return st;
    h.rawNames.emplace_back(raw);
    h.fields.push_back(std::move(f));
    return Status::OK();
}

// Character fields with a decimals byte: Clipper's way to write widths past 255 (width +
// 256 x decimals). Read so when the record length is what those widths make, or anything but
// what the widths alone make (`plainLength`); else the decimals byte means nothing.
Status readWideCharacterFields(const std::vector<std::size_t>& wideChar, std::uint32_t plainLength,
                               const std::string& name, Header& h) {
    if (wideChar.empty())
        return Status::OK();
    std::uint32_t clipper = plainLength;
    for (std::size_t k : wideChar)
        clipper += 256u * h.fields[k].decimals;
    const bool asClipper = h.recordLength == clipper || h.recordLength != plainLength;
    for (std::size_t k : wideChar) {
        Field& f = h.fields[k];
        const std::string w = std::to_string(f.width);
        const std::string dec = std::to_string(f.decimals);
        if (asClipper) {
            f.width = static_cast<std::uint16_t>(f.width + 256u * f.decimals);
            h.leniencies.emplace_back(static_cast<int>(k),
                                      "a character field " + std::to_string(f.width) +
                                          " wide (width byte " + w + " + 256 x decimals byte " +
                                          dec + ", as Clipper writes wide fields)");
        } else {
            h.leniencies.emplace_back(static_cast<int>(k),
                                      "a character field with decimals byte " + dec +
                                          ", which the record length shows to mean nothing");
        }
        f.decimals = 0;
        if (f.width == 0)
            return corrupt(name, "field " + std::to_string(k + 1) + " (" +
                                     printable(h.rawNames[k]) + "): a character field has width 0");
    }
    return Status::OK();
}

// Sets the fields' offsets from their widths; the record length they make.
std::uint32_t placeFields(Header& h) {
    std::uint32_t offset = 1;
    for (auto& f : h.fields) {
        f.offset = offset;
        offset += f.width;
    }
    return offset;
}

}  // namespace

Result<Header> parseHeader(std::string_view bytes, std::uint64_t fileSize,
                           const std::string& name) {
    Header h;
    if (auto st = readFixedPart(bytes, fileSize, name, h); !st)
        return st;
    auto descriptors = countDescriptors(bytes, fileSize, name, h);
    if (!descriptors)
        return descriptors.status();
    std::vector<std::size_t> wideChar;
    for (std::size_t k = 0; k < *descriptors; ++k)
        if (auto st = readDescriptor(bytes, k, name, h, wideChar); !st)
            return st;
    if (auto st = readWideCharacterFields(wideChar, placeFields(h), name, h); !st)
        return st;
    // The offsets follow from the widths as now read (Clipper's included).
    const std::uint32_t length = placeFields(h);

    if (fileSize < h.headerLength)
        return corrupt(name, "the file is " + std::to_string(fileSize) +
                                 " bytes long, shorter than its header (" +
                                 std::to_string(h.headerLength) + " bytes)");
    if (length > 0xFFFF || h.recordLength != length)
        return corrupt(name, "record length is " + std::to_string(h.recordLength) +
                                 "; the fields need " + std::to_string(length) +
                                 " (1 + their widths)");
    if (h.hasMemo() && (h.version == 0xF5 || h.version == 0xFB))
        return Status::notSupported(name + ": FoxPro memo files (.fpt) are not supported");
    return h;
}

void todayBytes(std::uint8_t out[3]) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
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
    std::uint32_t recordLength = 1;
    bool memo = false;
    std::string descriptors;
    for (const auto& wanted : fields) {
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
                if (width == 0 || width > 254 || decimals != 0)
                    return Status::invalidArgument(label + ": a character field is 1 to 254 wide");
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                if (width == 0 || width > 20)
                    return Status::invalidArgument(label + ": a numeric field is 1 to 20 wide");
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
        std::string d(32, '\0');
        d.replace(0, wanted.name.size(), wanted.name);
        d[11] = static_cast<char>(wanted.type);
        d[16] = static_cast<char>(width);
        d[17] = static_cast<char>(decimals);
        descriptors += d;
        recordLength += width;
    }
    if (recordLength > 0xFFFF)
        return Status::invalidArgument("the record is longer than 65535 bytes");

    const std::size_t headerLength = 32 + descriptors.size() + 1;
    std::string h(32, '\0');
    h[0] = static_cast<char>(memo ? 0x83 : 0x03);
    std::uint8_t today[3];
    todayBytes(today);
    for (int k = 0; k < 3; ++k)
        h[1 + static_cast<std::size_t>(k)] = static_cast<char>(today[k]);
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(recordLength & 0xFF);
    h[11] = static_cast<char>(recordLength >> 8);
    h[29] = static_cast<char>(driver);
    h += descriptors;
    h.push_back('\x0D');
    return h;
}

}  // namespace tally::dbase
