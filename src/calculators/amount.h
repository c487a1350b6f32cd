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

// The text, less blanks (any Unicode white space) at either end, read by
// numbers::readNumber() under the locale's syntax, data::numberSyntax() (core/numbertext.h:
// signs, the locale's own digits, grouping in regular groups of three, the fraction), then
// rounded to the nearest integer. Fails on empty or blank-only text, on anything that is no
// number there, and on a rounded value outside -32768 to 32767; the status message names the
// text and the reason.
Result<std::int16_t> parseAmount(const QString& text, const QLocale& locale = QLocale());

}  // namespace tally::calculators
