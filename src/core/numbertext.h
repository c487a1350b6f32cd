// Reading a number as a person types it, with the separators and signs of their locale: the
// one reading behind every typed number in the program (the calculators' boxes and the N and
// F fields of the data forms). No Qt: the text is UTF-8 and the caller names the locale's
// parts, so that the dBASE engine can use it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tally::numbers {

// How a locale writes numbers, each part as UTF-8.
struct NumberSyntax {
    std::string decimal = ".";  // the decimal separator
    // '.' is read as the decimal separator too (for a locale whose own is another and that
    // does not group with '.').
    bool pointToo = false;
    std::string group;        // the grouping separator; "" takes no grouping
    std::string minus = "-";  // the locale's minus sign; "-" and U+2212 are read too
    std::string plus = "+";   // the locale's plus sign; "+" is read too
    char32_t zero = U'0';     // the locale's zero digit; ASCII digits are read too
};

// A number as typed, in ASCII digits without grouping.
struct TypedNumber {
    bool negative = false;
    std::string integer;   // "" for ".5"; leading zeros as typed
    std::string fraction;  // "" for "5" and "5."
};

// Reads the whole text (the caller drops blanks around it) as
//   [sign] integer-part [decimal-separator fraction-digits]
//   [sign] decimal-separator fraction-digits
// - sign: one, directly before the first digit or the decimal separator;
// - integer part: digits, optionally grouped by the grouping separator in groups of exactly
//   three after a first group of one to three ("1,234" and "12,345", not "1,5" or
//   "1234,567"). Where that separator is a kind of space, a plain, no-break or narrow
//   no-break space may stand for it; where it is U+2019, an ASCII apostrophe may;
// - fraction: digits only, never grouped; "5." and ".5" are numbers, "." alone is not.
// Anything else (exponents, currency, words, inner blanks, a trailing sign) is no number.
std::optional<TypedNumber> readNumber(std::string_view text, const NumberSyntax& syntax);

}  // namespace tally::numbers
