/*
 * Turns the stored bytes of binary field values into text, appending to a string the caller owns.
 * appendText() picks a case by field type: the bytes are assembled into an integer in little- or
 * big-endian order, reinterpreted as a double where the type calls for it, then printed as a
 * number or passed on as a day and milliseconds to appendDayAndTime(). A value whose size does not
 * match its type adds nothing. fault() reports separately a time of day that appendText() would
 * still print. No state is kept between calls.
 */
#include "data/dbase/foreign.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/dbase/convert.h"

namespace tally::dbase::foreign {

namespace {

constexpr std::uint64_t kMsPerDay = 86400000;
// Python's and the proleptic Gregorian calendar's day 1 (0001-01-01) is Julian Day 1721426.
constexpr std::int64_t kJulianDayOfDay0 = 1721425;

// Walks from the last byte to the first, so the first byte ends up lowest: 01 02 gives 0x0201,
// where be() gives 0x0102. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended over the bits already gathered.
std::uint64_t le(std::string_view b) {
    std::uint64_t v = 0;
    for (std::size_t k = b.size(); k > 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[k - 1]);
    return v;
}

std::uint64_t be(std::string_view b) {
    std::uint64_t v = 0;
    for (char c : b)
        v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

bool blank(std::string_view b) {
    for (char c : b)
        if (c != '\0' && c != ' ')
            return false;
    return true;
}

double asDouble(std::uint64_t bits) {
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// dBASE 7 stores doubles so that their bytes sort as the numbers do: a positive one with its
// sign bit set, a negative one with every bit flipped.
double dbase7Double(std::string_view b) {
    // 1.0 is stored as BF F0 and six NULs; clearing the top bit gives 0x3FF0000000000000. -1.0 is
    // stored as 40 0F and six FFs; its top bit is clear, so flipping all bits gives
    // 0xBFF0000000000000.
    std::uint64_t bits = be(b);
    bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
    return asDouble(bits);
}

void appendDouble(std::string& out, double v, char decimalPoint) {
    char buf[64];
    // to_chars() ignores the locale and always writes '.', which the loop swaps for the format's
    // own decimal point.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* p = buf; p < r.ptr; ++p)
        out.push_back(*p == '.' ? decimalPoint : *p);
}

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Moves day 0 to 0000-03-01, so that a leap day falls at the end of a counted year. Day 0
    // becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of that year, month
    // index 10, hence 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so a negative z is lowered first to round down; doe then
    // stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// A Julian Day and the milliseconds into it as the format's date and the time.
void appendDayAndTime(std::string& out, std::int64_t julianDay, std::uint64_t ms,
                      const TextFormat& fmt) {
    // 0001-01-01 is 719162 days before 1970-01-01.
    int y = 0, m = 0, d = 0;
    civilFromDays(julianDay - kJulianDayOfDay0 - 719163, y, m, d);
    char buf[48];
    // The date text is built from eight digits, which hold only years 1 to 9999; other days are
    // shown by their number instead.
    if (y < 1 || y > 9999) {
        std::snprintf(buf, sizeof buf, "Julian day %lld", static_cast<long long>(julianDay));
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        convert::appendDateText(out, buf, fmt);
    }
    // Hours wrap at 24 without moving the date: 90000000 ms prints as 01:00:00 on the same day.
    // fault() is what reports such a DateTime.
    std::snprintf(buf, sizeof buf, " %02u:%02u:%02u", static_cast<unsigned>(ms / 3600000 % 24),
                  static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60));
    out += buf;
    if (ms % 1000 != 0) {
        std::snprintf(buf, sizeof buf, ".%03u", static_cast<unsigned>(ms % 1000));
        out += buf;
    }
}

}  // namespace

// These are the same types appendText() has a case for; a type added to one switch needs adding to
// the other.
bool isBinaryNumberType(FieldType type) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Double:
        case FieldType::Double7:
        case FieldType::Currency:
        case FieldType::DateTime:
        case FieldType::Timestamp:
            return true;
        default:
            return false;
    }
}

void appendText(std::string& out, FieldType type, std::string_view stored, const TextFormat& fmt) {
    const std::string_view b = stored;
    switch (type) {
        case FieldType::Integer:
            if (b.size() == 4 && !blank(b))
                out += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(le(b))));
            else if (b.size() == 4 && b[0] == '\0')
                out += "0";
            return;
        case FieldType::Long:
            // All NULs: dBASE 7's blank.
            if (b.size() == 4 && be(b) != 0)
                out += std::to_string(
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(be(b)) ^ 0x80000000u));
            return;
        case FieldType::Double:
            if (b.size() == 8 && !blank(b))
                appendDouble(out, asDouble(le(b)), fmt.decimalPoint);
            else if (b.size() == 8 && b[0] == '\0')
                out += "0";
            return;
        // Eight NULs mean blank here, while zero is stored as 80 and seven NULs and prints as 0.
        case FieldType::Double7:
            if (b.size() == 8 && be(b) != 0)
                appendDouble(out, dbase7Double(b), fmt.decimalPoint);
            return;
        case FieldType::Currency: {
            if (b.size() != 8 || (blank(b) && b[0] == ' '))
                return;
            const auto v = static_cast<std::int64_t>(le(b));
            // Negating as unsigned keeps the lowest 64-bit value defined. The sign is printed
            // apart because the whole part may be 0: -5 gives -0.0005, and -12345 gives -1.2345.
            const std::uint64_t a =
                v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            char buf[40];
            std::snprintf(buf, sizeof buf, "%s%llu%c%04llu", v < 0 ? "-" : "",
                          static_cast<unsigned long long>(a / 10000), fmt.decimalPoint,
                          static_cast<unsigned long long>(a % 10000));
            out += buf;
            return;
        }
        case FieldType::DateTime: {
            if (b.size() != 8 || blank(b))
                return;
            const std::uint64_t day = le(b.substr(0, 4));
            if (day == 0)
                return;
            appendDayAndTime(out, static_cast<std::int64_t>(day), le(b.substr(4, 4)), fmt);
            return;
        }
        case FieldType::Timestamp: {
            if (b.size() != 8 || be(b) == 0)
                return;
            const double ms = dbase7Double(b);
            // llround() has no usable result for NaN, infinity or numbers beyond 64 bits, and a
            // negative count would wrap when made unsigned, so these are appended as plain
            // numbers.
            if (!std::isfinite(ms) || ms < 0 || ms > 1e18) {
                appendDouble(out, ms, fmt.decimalPoint);
                return;
            }
            const auto whole = static_cast<std::uint64_t>(std::llround(ms));
            appendDayAndTime(out, static_cast<std::int64_t>(whole / kMsPerDay), whole % kMsPerDay,
                             fmt);
            return;
        }
        default:
            return;
    }
}

void appendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        // A plain char may be negative, and shifting it would index outside kDigits; 0xAF must
        // give 10 and 15.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
}

std::string fault(FieldType type, std::string_view stored) {
    const std::string_view b = stored;
    // The size is tested first because substr() throws when its start lies past the end. 86399999
    // ms is the last time accepted.
    if (type == FieldType::DateTime && b.size() == 8 && !blank(b) &&
        le(b.substr(4, 4)) >= kMsPerDay)
        return "a time of day past midnight (" + std::to_string(le(b.substr(4, 4))) + " ms)";
    return {};
}

}  // namespace tally::dbase::foreign
