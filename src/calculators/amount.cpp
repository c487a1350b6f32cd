/*
 * Turns typed text into a 16-bit amount in one pass from left to right. parseAmount trims the text
 * and drives a Scanner, which holds the position and the locale's characters, through sign,
 * integer part and fraction; anything left over makes the text not a number. The magnitude is kept
 * without its sign until it has been rounded, and only then is the range checked.
 */
#include "calculators/amount.h"

#include <QChar>
#include <QStringView>
#include <algorithm>
#include <string>

namespace tally::calculators {

namespace {

constexpr char16_t kMinusSign = u'\u2212';
constexpr char16_t kNoBreakSpace = u'\u00a0';
constexpr char16_t kNarrowNoBreakSpace = u'\u202f';
constexpr char16_t kRightSingleQuote = u'\u2019';

// Magnitudes are capped here while reading digits: anything at the cap is out of range
// even after rounding, and the cap keeps arbitrarily long digit strings from overflowing.
constexpr std::int64_t kMagnitudeCap = 1'000'000;

std::string quoted(const QString& text) {
    return "\"" + text.toStdString() + "\"";
}

Status notANumber(const QString& text) {
    return Status::invalidArgument(quoted(text) + " is not a number");
}

// Reads a locale's separators and signs once per call, so the scanner below only compares.
class Scanner {
public:
    Scanner(QStringView text, const QLocale& locale)
        : text_(text),
          decimal_(locale.decimalPoint()),
          group_(locale.groupSeparator()),
          minus_(locale.negativeSign()),
          plus_(locale.positiveSign()),
          zero_(locale.zeroDigit()) {
        // With an empty separator takeGroup takes nothing, so a grouping character ends the
        // integer part and is left over.
        if (locale.numberOptions().testFlag(QLocale::RejectGroupSeparator)) {
            group_.clear();
        }
        spaceGroup_ = group_.size() == 1 && group_.front().isSpace();
        quoteGroup_ = group_.size() == 1 && group_.front() == QChar(kRightSingleQuote);
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    // A leading sign; returns true and sets negative when one is consumed.
    bool sign(bool& negative) {
        if (take(minus_) || take(u"-") || take(QStringView(&kMinusSign, 1))) {
            negative = true;
            return true;
        }
        if (take(plus_) || take(u"+")) {
            negative = false;
            return true;
        }
        return false;
    }

    // The value 0..9 of the digit at the current position, or -1.
    int digit() const {
        if (atEnd()) {
            return -1;
        }
        const char16_t c = text_[pos_].unicode();
        if (c >= u'0' && c <= u'9') {
            return c - u'0';
        }
        // Needs a zero digit of one UTF-16 unit to count from: with U+0660 as zero, U+0663 gives
        // 3. Where the zero takes two units, only ASCII digits are read.
        if (zero_.size() == 1 && zero_.front() != QLatin1Char('0')) {
            const int v = static_cast<int>(c) - static_cast<int>(zero_.front().unicode());
            if (v >= 0 && v <= 9) {
                return v;
            }
        }
        return -1;
    }
    // Call only after digit() has returned 0 to 9: pos_ must not pass the end, or sliced() in
    // take() would be out of range.
    void skip() { ++pos_; }

    bool takeDecimal() { return take(decimal_); }

    bool takeGroup() {
        if (group_.isEmpty()) {
            return false;
        }
        if (take(group_)) {
            return true;
        }
        // Look-alikes that a keyboard types in place of the locale's own character.
        if (atEnd()) {
            return false;
        }
        const char16_t c = text_[pos_].unicode();
        const bool space = c == u' ' || c == kNoBreakSpace || c == kNarrowNoBreakSpace;
        if ((spaceGroup_ && space) || (quoteGroup_ && c == u'\'')) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    bool take(QStringView s) {
        if (s.isEmpty() || !text_.sliced(pos_).startsWith(s)) {
            return false;
        }
        pos_ += s.size();
        return true;
    }

    QStringView text_;
    qsizetype pos_ = 0;
    QString decimal_;
    QString group_;
    QString minus_;
    QString plus_;
    QString zero_;
    bool spaceGroup_ = false;
    bool quoteGroup_ = false;
};

}  // namespace

Result<std::int16_t> parseAmount(const QString& text, const QLocale& locale) {
    if (text.isEmpty()) {
        return Status::invalidArgument("the box is empty");
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return Status::invalidArgument("the box holds only blanks");
    }

    // The scanner holds a view, so trimmed must stay alive and unchanged while it is used.
    Scanner in(trimmed, locale);
    bool negative = false;
    in.sign(negative);

    // Integer part, with optional grouping: a first group of 1-3 digits, then groups of 3.
    std::int64_t magnitude = 0;
    int digits = 0;
    int groupLength = 0;
    bool grouped = false;
    for (;;) {
        const int d = in.digit();
        if (d >= 0) {
            // At the cap a further digit computes at most 10,000,009 before being cut back, so the
            // value stays at the cap however many digits follow.
            magnitude = std::min(magnitude * 10 + d, kMagnitudeCap);
            ++digits;
            ++groupLength;
            in.skip();
            continue;
        }
        if (!in.takeGroup()) {
            break;
        }
        // In "1234,567" the first group has length 4 and fails; in "12,345,678" the second
        // separator finds length 3 and passes. The digit check refuses a separator with no digit
        // after it, as in "1,234,".
        const bool firstOk = !grouped && groupLength >= 1 && groupLength <= 3;
        const bool laterOk = grouped && groupLength == 3;
        if (!(firstOk || laterOk) || in.digit() < 0) {
            return notANumber(text);
        }
        grouped = true;
        groupLength = 0;
    }
    // The last group has no separator after it to trigger the check above: "1,5" arrives here with
    // length 1.
    if (grouped && groupLength != 3) {
        return notANumber(text);
    }

    // Fraction: only its first digit and whether anything non-zero follows decide rounding.
    int fractionDigits = 0;
    int firstFraction = 0;
    bool nonZeroAfterFirst = false;
    if (in.takeDecimal()) {
        for (int d = in.digit(); d >= 0; d = in.digit()) {
            if (fractionDigits == 0) {
                firstFraction = d;
            } else if (d != 0) {
                nonZeroAfterFirst = true;
            }
            ++fractionDigits;
            in.skip();
        }
    }
    // Refuses trailing characters, as in "5-", and a text without a digit, such as "." or a lone
    // sign.
    if (!in.atEnd() || digits + fractionDigits == 0) {
        return notANumber(text);
    }

    // 2.5 stays 2, 3.5 becomes 4 and 2.51 becomes 3. The sign is not applied yet, so -2.5 gives
    // -2.
    if (fractionDigits > 0) {
        const bool above = firstFraction > 5 || (firstFraction == 5 && nonZeroAfterFirst);
        const bool half = firstFraction == 5 && !nonZeroAfterFirst;
        if (above || (half && magnitude % 2 == 1)) {
            magnitude = std::min(magnitude + 1, kMagnitudeCap);
        }
    }

    const std::int64_t value = negative ? -magnitude : magnitude;
    // Checked after rounding: 32767.5 has become 32768 and is refused, while -32768.5 is a half on
    // an even number, stays -32768 and is accepted.
    if (value < kAmountMin || value > kAmountMax) {
        return Status::invalidArgument(quoted(text) + " is outside -32768 to 32767");
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace tally::calculators
