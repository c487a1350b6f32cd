// Conversion of one calculator box's text to a signed 16-bit amount, under a locale.
//
// The locale supplies the decimal separator, the grouping separator and the signs. The text
// is read exactly as decimal digits (never through a binary double), so the rounding of the
// fraction is decided on the digits typed: nearest integer, an exact half to the even one.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

#include "core/status.h"

namespace tally::calculators {

inline constexpr std::int32_t kAmountMin = -32768;
inline constexpr std::int32_t kAmountMax = 32767;

// Accepted, after blanks (any Unicode white space) at either end are dropped:
//   [sign] integer-part [decimal-separator fraction-digits]
//   [sign] decimal-separator fraction-digits
// - sign: the locale's plus or minus sign, or ASCII "+" / "-", or U+2212; at most one, and
//   directly before the first digit or the decimal separator.
// - digits: ASCII 0-9, and the locale's own digits where it has them.
// - integer part: digits, optionally grouped by the locale's grouping separator in groups of
//   exactly three after a first group of one to three ("1,234" and "12,345", not "1,5" or
//   "1234,567"). Where that separator is a kind of space, a plain, no-break or narrow
//   no-break space may stand for it; where it is U+2019, an ASCII apostrophe may. A locale
//   with QLocale::RejectGroupSeparator takes none.
// - fraction: digits only, never grouped; "5." and ".5" are accepted, "." alone is not.
// Everything else fails: empty or blank-only text, exponents, currency or percent signs,
// parentheses, trailing signs, words, and a rounded value outside -32768 to 32767.
// The status message names the text and the reason.
Result<std::int16_t> parseAmount(const QString& text, const QLocale& locale = QLocale());

}  // namespace tally::calculators
