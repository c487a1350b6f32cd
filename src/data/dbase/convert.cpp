/*
 * Turns stored field bytes into display text and typed entries back into stored bytes, for
 * numbers, dates and logical values. The display functions append to the caller's string and
 * report no error: bytes they cannot interpret come out as stored, only trimmed. The encoding
 * functions trim the entry, give a blank one its own stored form, then parse and check it,
 * returning either the finished bytes or a Status carrying a Fault with the field and entry.
 * Nothing is kept between calls, so the functions may be called in any order.
 */
#include "data/dbase/convert.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/numbertext.h"
#include "data/dbase/codepage.h"

namespace tally::dbase::convert {

namespace {

bool isBlankByte(char c) {
    return c == ' ' || c == '\0';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An entry is trimmed of spaces (and tabs) only: NULs are no part of typed text.
std::string_view trimEntry(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// sign? digits* ('.' digits*)? with at least one digit: a stored number as dBASE writes it.
bool isPlainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    bool digits = i > intStart;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "-" do
        // not.
        digits = digits || i > fracStart;
    }
    return i == s.size() && digits;
}

// How an entry may write a number: the user's decimal separator ('.' too unless it groups)
// and grouping separator.
numbers::NumberSyntax entrySyntax(const TextFormat& fmt) {
    numbers::NumberSyntax syntax;
    syntax.decimal = std::string(1, fmt.decimalPoint);
    // A group separator equal to the decimal separator is ignored, since one character cannot mean
    // both.
    if (fmt.groupSeparator != syntax.decimal)
        syntax.group = fmt.groupSeparator;
    // With ',' as decimal and '.' as group, "1.234" must read as grouped, so the point is not
    // taken as a decimal there. With ',' and a space, "1.5" and "1,5" both read as decimals.
    syntax.pointToo = fmt.decimalPoint != '.' && syntax.group != ".";
    return syntax;
}

// The month indexes the table directly, so it must already be 1 to 12; isValidDate checks that
// before calling. Under the century rule 1900 has 28 days in February and 2000 has 29.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

// Digits only, 1..maxLen of them.
bool toInt(std::string_view s, std::size_t minLen, std::size_t maxLen, int& value) {
    // Callers pass at most 4 as maxLen, so the sum cannot overflow an int. On a bad character
    // value is left holding the digits read so far, so it means something only when the result is
    // true.
    if (s.size() < minLen || s.size() > maxLen)
        return false;
    value = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Expects 0 to 99. Without padding 7 gives "7" and 12 gives "12"; with it 7 gives "07".
void appendTwo(std::string& out, int v, bool pad) {
    if (pad || v >= 10)
        out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::string quoted(std::string_view s) {
    constexpr std::size_t kShown = 60;
    std::size_t end = 0;
    // Steps by code point, not by byte, so the cut cannot fall inside a multi-byte character. An
    // invalid sequence still advances one byte, so the loop ends on any input.
    for (std::size_t shown = 0; end < s.size() && shown < kShown; ++shown)
        (void)nextCodePoint(s, end);
    if (end == s.size())
        return "'" + std::string(s) + "'";
    return "'" + std::string(s.substr(0, end)) + "\u2026' (" + std::to_string(countCodePoints(s)) +
           " characters)";
}

std::string_view trimBlank(std::string_view s) {
    // Numbers are right-aligned in spaces: skip them eight at a time.
    while (s.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data(), 8);
        // Clearing bit 0x20 turns both a space and a NUL into zero, while any other byte keeps
        // some bit. For "   12.50" on a little-endian machine the lowest set bit is bit 24, from
        // the '1', and 24 / 8 = 3 bytes are dropped.
        if (const std::uint64_t other = word & ~0x2020202020202020ull; other != 0) {
            // The first byte other than space or NUL among these eight begins the text.
            s.remove_prefix(static_cast<std::size_t>(std::endian::native == std::endian::little
                                                         ? std::countr_zero(other) / 8
                                                         : std::countl_zero(other) / 8));
            break;
        }
        s.remove_prefix(8);
    }
    // Finishes the last stretch of fewer than eight bytes; after the break above the front is
    // already text and this stops at once.
    while (!s.empty() && isBlankByte(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankByte(s.back()))
        s.remove_suffix(1);
    return s;
}

void appendNumberText(std::string& out, std::string_view stored, char decimalPoint) {
    const std::string_view s = trimBlank(stored);
    // All stars: shapelib's (and dBASE's overflow) way of saying "no value".
    if (!s.empty() && s[0] == '*' && s.find_first_not_of('*') == std::string_view::npos)
        return;
    // Only a plain number has its point replaced: with ',' "-12.50" becomes "-12,50", but "1.2.3"
    // stays as it is.
    if (decimalPoint == '.' || !isPlainNumber(s)) {
        out.append(s);
        return;
    }
    for (char c : s)
        out.push_back(c == '.' ? decimalPoint : c);
}

Result<std::string> encodeNumber(const Field& field, std::string_view entry,
                                 const TextFormat& fmt) {
    const std::string_view s = trimEntry(entry);
    if (s.empty())
        return std::string(field.width, ' ');
    // The parts common to every rejection are set once here; each failure below adds its kind and,
    // where there is one, the actual size.
    Fault fault;
    fault.field = field.name;
    fault.entry = std::string(s);
    fault.limit = field.width;
    fault.decimals = field.decimals;
    const auto n = numbers::readNumber(s, entrySyntax(fmt));
    if (!n) {
        fault.kind = Fault::Kind::NotANumber;
        return Status::invalidArgument(field.name + ": " + quoted(s) + " is not a number")
            .withFault(std::move(fault));
    }

    std::string_view intDigits = n->integer;
    // Leading zeros would waste field width: "007" becomes "7", and "000" keeps one zero.
    while (intDigits.size() > 1 && intDigits.front() == '0')
        intDigits.remove_prefix(1);
    std::string_view frac = n->fraction;
    // Trailing zeros carry no value, so "1.500" counts as one decimal and fits a field with two.
    while (!frac.empty() && frac.back() == '0')
        frac.remove_suffix(1);
    // Excess decimals are refused, not rounded: "1.255" in a field of two decimals fails with
    // actual 3.
    if (frac.size() > field.decimals) {
        fault.kind = Fault::Kind::TooManyDecimals;
        fault.actual = static_cast<int>(frac.size());
        if (field.decimals == 0)
            return Status::invalidArgument(field.name + " holds whole numbers; the entry " +
                                           quoted(s) + " has decimals")
                .withFault(std::move(fault));
        return Status::invalidArgument(field.name + " holds " + std::to_string(field.decimals) +
                                       " decimals; the entry " + quoted(s) + " has " +
                                       std::to_string(frac.size()))
            .withFault(std::move(fault));
    }

    std::string text;
    // Both parts are already stripped, so "-0.00" is recognised as zero here and stored without a
    // minus sign.
    const bool zero = (intDigits.empty() || intDigits == "0") && frac.empty();
    if (n->negative && !zero)
        text.push_back('-');
    text.append(intDigits.empty() ? std::string_view("0") : intDigits);
    if (field.decimals > 0) {
        text.push_back('.');
        text.append(frac);
        // The subtraction is unsigned and relies on the decimals check above; otherwise it would
        // wrap to a huge count.
        text.append(field.decimals - frac.size(), '0');
    }
    // The sign and the point count towards the width: "-123.45" needs 7. This has to come before
    // the padding below, whose unsigned subtraction would wrap for a longer text. With width 8 and
    // two decimals, "-1.5" ends as three spaces and "-1.50".
    if (text.size() > field.width) {
        std::string why =
            field.name + " holds numbers of " + std::to_string(field.width) + " characters";
        if (field.decimals > 0)
            why += " with " + std::to_string(field.decimals) + " decimals";
        fault.kind = Fault::Kind::NumberTooWide;
        fault.actual = static_cast<int>(text.size());
        return Status::invalidArgument(why + "; the entry " + quoted(s) + " needs " +
                                       std::to_string(text.size()))
            .withFault(std::move(fault));
    }
    return std::string(field.width - text.size(), ' ') + text;
}

bool isValidDate(int year, int month, int day) {
    // The order of the tests matters: daysInMonth is reached only with a month it can look up.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

std::string datePattern(const TextFormat& fmt) {
    const std::string sep(1, fmt.dateSeparator);
    switch (fmt.dateOrder) {
        case TextFormat::DateOrder::MDY:
            return "MM" + sep + "DD" + sep + "YYYY";
        case TextFormat::DateOrder::DMY:
            return "DD" + sep + "MM" + sep + "YYYY";
        case TextFormat::DateOrder::YMD:
            break;
    }
    return "YYYY" + sep + "MM" + sep + "DD";
}

void appendDateText(std::string& out, std::string_view stored, const TextFormat& fmt) {
    const std::string_view s = trimBlank(stored);
    if (s.empty() || s == "00000000")
        return;
    int y = 0, m = 0, d = 0;
    // The length is tested first because substr throws when it starts past the end. Eight digits
    // that form no real date, such as 20230230, are shown unchanged.
    if (s.size() != 8 || !toInt(s.substr(0, 4), 4, 4, y) || !toInt(s.substr(4, 2), 2, 2, m) ||
        !toInt(s.substr(6, 2), 2, 2, d) || !isValidDate(y, m, d)) {
        out.append(s);
        return;
    }
    const char sep = fmt.dateSeparator;
    auto year = [&] {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04d", y);
        out.append(buf);
    };
    // Year-first dates are padded whatever padDayMonth says: 20240305 gives "2024-03-05" with '-'.
    // In month-first order with '/' and no padding it gives "3/5/2024".
    if (fmt.dateOrder == TextFormat::DateOrder::YMD) {
        year();
        out.push_back(sep);
        appendTwo(out, m, true);
        out.push_back(sep);
        appendTwo(out, d, true);
        return;
    }
    const bool monthFirst = fmt.dateOrder == TextFormat::DateOrder::MDY;
    appendTwo(out, monthFirst ? m : d, fmt.padDayMonth);
    out.push_back(sep);
    appendTwo(out, monthFirst ? d : m, fmt.padDayMonth);
    out.push_back(sep);
    year();
}

Result<std::string> encodeDate(const Field& field, std::string_view entry, const TextFormat& fmt) {
    const std::string_view s = trimEntry(entry);
    if (s.empty())
        return std::string(8, ' ');

    // Three parts split on one separator character.
    auto split = [](std::string_view text, char sep, std::string_view parts[3]) {
        // Exactly two separators are required, so "1/2/3/4" is refused. The parts are views into
        // the text and copy nothing.
        const std::size_t a = text.find(sep);
        if (a == std::string_view::npos)
            return false;
        const std::size_t b = text.find(sep, a + 1);
        if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos)
            return false;
        parts[0] = text.substr(0, a);
        parts[1] = text.substr(a + 1, b - a - 1);
        parts[2] = text.substr(b + 1);
        return true;
    };

    int y = 0, m = 0, d = 0;
    bool parsed = false;
    std::string_view p[3];
    // The year-first form is tried before the user's own. It needs a four-digit first part, so
    // "05-03-2024" falls through to the user's order even when the separator is '-'. Values left
    // by a failed try do no harm, as a successful one sets all three.
    if (split(s, '-', p) && toInt(p[0], 4, 4, y) && toInt(p[1], 1, 2, m) && toInt(p[2], 1, 2, d)) {
        parsed = true;
    } else if (split(s, fmt.dateSeparator, p)) {
        // A year needs four digits in each order, so "3/5/24" is rejected and no century is
        // guessed.
        switch (fmt.dateOrder) {
            case TextFormat::DateOrder::MDY:
                parsed = toInt(p[0], 1, 2, m) && toInt(p[1], 1, 2, d) && toInt(p[2], 4, 4, y);
                break;
            case TextFormat::DateOrder::DMY:
                parsed = toInt(p[0], 1, 2, d) && toInt(p[1], 1, 2, m) && toInt(p[2], 4, 4, y);
                break;
            case TextFormat::DateOrder::YMD:
                parsed = toInt(p[0], 4, 4, y) && toInt(p[1], 1, 2, m) && toInt(p[2], 1, 2, d);
                break;
        }
    }
    Fault fault;
    fault.field = field.name;
    fault.entry = std::string(s);
    if (!parsed) {
        fault.kind = Fault::Kind::NotADate;
        return Status::invalidArgument(field.name + ": " + quoted(s) + " is not a date; write " +
                                       datePattern(fmt) + " or YYYY-MM-DD")
            .withFault(std::move(fault));
    }
    // The entry had the right form but names no real day, such as 30 February, so it gets a fault
    // kind of its own.
    if (!isValidDate(y, m, d)) {
        fault.kind = Fault::Kind::NoSuchDate;
        return Status::invalidArgument(field.name + ": " + quoted(s) +
                                       " is a date that does not exist")
            .withFault(std::move(fault));
    }
    // isValidDate bounds the parts (year 1..9999), so this is always eight digits.
    std::string out(8, '0');
    const int parts[] = {y, m, d};
    const int widths[] = {4, 2, 2};
    std::size_t at = 8;
    // Fills from the right, day first, so short parts keep their leading zeros: 2024, 3, 5 gives
    // "05", then "03", then "2024", making "20240305".
    for (int i = 2; i >= 0; --i) {
        int v = parts[i];
        for (int k = 0; k < widths[i]; ++k) {
            out[--at] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
    }
    return out;
}

namespace {

// 'T' or 'F' for the letters that stand for true and false (T, Y / F, N in either case);
// 0 for any other.
char logicalLetter(std::string_view s) {
    if (s.size() != 1)
        return 0;
    switch (s[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return 'T';
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return 'F';
        default:
            return 0;
    }
}

}  // namespace

void appendLogicalText(std::string& out, std::string_view stored) {
    const std::string_view s = trimBlank(stored);
    // The '?' is what encodeLogical stores for a blank entry, so an unknown value reads back as
    // empty.
    if (s.empty() || s == "?")
        return;
    if (const char letter = logicalLetter(s))
        out.push_back(letter);
    else
        out.append(s);
}

Result<std::string> encodeLogical(const Field& field, std::string_view entry) {
    const std::string_view s = trimEntry(entry);
    if (s.empty())
        return std::string("?");
    // The stored letter is normalised: "y" is written as T and "n" as F.
    if (const char letter = logicalLetter(s))
        return std::string(1, letter);
    Fault fault;
    fault.kind = Fault::Kind::NotLogical;
    fault.field = field.name;
    fault.entry = std::string(s);
    return Status::invalidArgument(field.name + ": " + quoted(s) + " is not T, F, Y or N")
        .withFault(std::move(fault));
}

}  // namespace tally::dbase::convert
