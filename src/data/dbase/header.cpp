#include "data/dbase/header.h"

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

Result<Header> parseHeader(std::string_view bytes, std::uint64_t fileSize,
                           const std::string& name) {
    auto fault = [&](const std::string& what) { return Status::corruption(name + ": " + what); };
    if (fileSize < 32 || bytes.size() < 32)
        return fault("the file is " + std::to_string(fileSize) +
                     " bytes long, shorter than a dBASE header (32 bytes)");
    Header h;
    h.version = static_cast<std::uint8_t>(bytes[0]);
    if (!knownVersion(h.version)) {
        if (const char* kind = versionName(h.version))
            return Status::notSupported(name + ": a " + std::string(kind) + " table (version " +
                                        hex(h.version) + "), not dBASE III");
        return fault("not a dBASE table (version byte " + hex(h.version) + ")");
    }
    h.year = static_cast<std::uint8_t>(bytes[1]);
    h.month = static_cast<std::uint8_t>(bytes[2]);
    h.day = static_cast<std::uint8_t>(bytes[3]);
    h.recordCount = u32(bytes, 4);
    h.headerLength = u16(bytes, 8);
    h.recordLength = u16(bytes, 10);
    h.driver = static_cast<std::uint8_t>(bytes[29]);

    // Field descriptors run from byte 32 to a 0x0D on a 32-byte step.
    std::size_t pos = 32;
    std::set<std::string> names;
    std::uint32_t offset = 1;
    for (;;) {
        if (pos >= bytes.size() || pos >= fileSize)
            return fault("no 0x0D ends the field descriptors (the header ends after " +
                         std::to_string(h.fields.size()) + " fields)");
        if (static_cast<unsigned char>(bytes[pos]) == 0x0D)
            break;
        const std::size_t number = h.fields.size() + 1;
        // Where the header length puts the 0x0D; a descriptor that fails there or later
        // means the 0x0D is missing rather than that the descriptor is bad.
        const bool pastEnd = pos + 1 >= h.headerLength;
        auto descriptorFault = [&](const std::string& what) {
            if (pastEnd)
                return fault("no 0x0D ends the field descriptors (the header length " +
                             std::to_string(h.headerLength) + " puts it at byte " +
                             std::to_string(h.headerLength > 0 ? h.headerLength - 1 : 0) + ")");
            return fault(what);
        };
        if (pos + 32 > bytes.size() || pos + 32 > fileSize)
            return descriptorFault("the header ends inside field descriptor " +
                                   std::to_string(number));
        const std::string_view d = bytes.substr(pos, 32);
        std::string_view raw = d.substr(0, 11);
        if (const auto nul = raw.find('\0'); nul != std::string_view::npos)
            raw = raw.substr(0, nul);
        Field f;
        f.name = std::string(raw);
        const std::string label = "field " + std::to_string(number) + " (" + printable(raw) + ")";
        if (raw.empty())
            return descriptorFault("field " + std::to_string(number) + " has no name");
        if (raw.size() > 10)
            return descriptorFault(label + ": a field name has at most 10 characters");
        if (!isValidFieldName(raw))
            return descriptorFault(label + ": a field name may hold only letters, digits, _ and #");
        if (!names.insert(f.name).second)
            return descriptorFault(label + ": the name appears twice");
        const char type = d[11];
        f.width = static_cast<std::uint8_t>(d[16]);
        f.decimals = static_cast<std::uint8_t>(d[17]);
        const std::string size = std::to_string(f.width);
        switch (type) {
            case 'C':
                f.type = FieldType::Character;
                if (f.width == 0)
                    return descriptorFault(label + ": a character field has width 0");
                if (f.decimals != 0 && pastEnd)
                    return descriptorFault("");
                if (f.decimals != 0)
                    return Status::notSupported(name + ": " + label +
                                                ": character fields wider than 255 (a decimal "
                                                "count on a C field) are not supported");
                break;
            case 'N':
            case 'F':
                f.type = type == 'N' ? FieldType::Numeric : FieldType::Float;
                if (f.width == 0 || f.width > 32)
                    return descriptorFault(label + ": a numeric field has width " + size +
                                           " (1 to 32 allowed)");
                if (f.decimals > 0 && f.decimals + 2 > f.width)
                    return descriptorFault(label + ": " + std::to_string(f.decimals) +
                                           " decimals do not fit width " + size);
                break;
            case 'D':
                f.type = FieldType::Date;
                if (f.width != 8)
                    return descriptorFault(label + ": a date field has width " + size + ", not 8");
                break;
            case 'L':
                f.type = FieldType::Logical;
                if (f.width != 1)
                    return descriptorFault(label + ": a logical field has width " + size +
                                           ", not 1");
                break;
            case 'M':
                f.type = FieldType::Memo;
                if (f.width != 10)
                    return descriptorFault(label + ": a memo field has width " + size + ", not 10");
                break;
            default:
                return Status::notSupported(name + ": " + label + " has type " +
                                            (static_cast<unsigned char>(type) >= 0x20 &&
                                                     static_cast<unsigned char>(type) < 0x7F
                                                 ? "'" + std::string(1, type) + "'"
                                                 : hex(static_cast<unsigned char>(type))) +
                                            ", which is not one of C, N, F, D, L, M");
        }
        if (f.type != FieldType::Numeric && f.type != FieldType::Float &&
            f.type != FieldType::Character && f.decimals != 0)
            return descriptorFault(label + ": decimals " + std::to_string(f.decimals) +
                                   " on a field that has none");
        f.offset = offset;
        offset += f.width;
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (h.fields.empty())
        return fault("the table has no fields");

    const std::size_t expected = 32 + 32 * h.fields.size() + 1;
    const bool nulAfter =
        h.headerLength == expected + 1 && expected < bytes.size() && bytes[expected] == '\0';
    if (h.headerLength != expected && !nulAfter)
        return fault("header length is " + std::to_string(h.headerLength) + "; " +
                     std::to_string(h.fields.size()) + " fields need " + std::to_string(expected));
    if (fileSize < h.headerLength)
        return fault("the file is " + std::to_string(fileSize) +
                     " bytes long, shorter than its header (" + std::to_string(h.headerLength) +
                     " bytes)");
    if (offset > 0xFFFF || h.recordLength != offset)
        return fault("record length is " + std::to_string(h.recordLength) + "; the fields need " +
                     std::to_string(offset) + " (1 + their widths)");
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
