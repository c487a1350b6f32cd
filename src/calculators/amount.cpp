#include "calculators/amount.h"

#include <algorithm>
#include <string>

#include "data/amount.h"

namespace tally::calculators {

namespace {

// Magnitudes are capped here while reading digits: anything at the cap is out of range
// even after rounding, and the cap keeps arbitrarily long digit strings from overflowing.
constexpr std::int64_t kMagnitudeCap = 1'000'000;

std::string quoted(const QString& text) {
    return "\"" + text.toStdString() + "\"";
}

Status notANumber(const QString& text) {
    return Status::invalidArgument(quoted(text) + " is not a number");
}

}  // namespace

Result<std::int16_t> parseAmount(const QString& text, const QLocale& locale) {
    if (text.isEmpty()) {
        return Status::invalidArgument("the box is empty");
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return Status::invalidArgument("the box holds only blanks");
    }

    const auto number = numbers::readNumber(trimmed.toStdString(), data::numberSyntax(locale));
    if (!number) {
        return notANumber(text);
    }
    std::int64_t magnitude = 0;
    for (const char d : number->integer) {
        magnitude = std::min(magnitude * 10 + (d - '0'), kMagnitudeCap);
    }
    // Rounding: only the first fraction digit and whether anything non-zero follows decide.
    const std::string& fraction = number->fraction;
    if (!fraction.empty()) {
        const int first = fraction.front() - '0';
        const bool nonZeroAfterFirst = fraction.find_first_not_of('0', 1) != std::string::npos;
        const bool above = first > 5 || (first == 5 && nonZeroAfterFirst);
        const bool half = first == 5 && !nonZeroAfterFirst;
        if (above || (half && magnitude % 2 == 1)) {
            magnitude = std::min(magnitude + 1, kMagnitudeCap);
        }
    }

    const std::int64_t value = number->negative ? -magnitude : magnitude;
    if (value < kAmountMin || value > kAmountMax) {
        return Status::invalidArgument(quoted(text) + " is outside -32768 to 32767");
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace tally::calculators
