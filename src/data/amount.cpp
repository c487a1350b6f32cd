/*
 * Turns number text into exact decimals, adds and subtracts them, and writes them out again. The
 * two syntax builders translate a QLocale into what numbers::readNumber() takes; Amount::read()
 * sends the text through it and packs the digits into one integer scaled by 10^9. A count of
 * fraction digits travels beside that integer: sums keep the larger count, and toPlainString()
 * shows at least that many. toString() starts from the plain form and dresses it in the locale's
 * sign, grouping and digits.
 */
#include "data/amount.h"

#include <QLocale>
#include <algorithm>
#include <string>

namespace tally::data {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decimal digits of a non-negative value, most significant first ("0" for zero).
template <typename U>
std::string digitsOf(U value) {
    std::string out;
    // Remainders come out lowest digit first, hence the reversal below. The body runs once even
    // for zero, so the result is never empty.
    do {
        out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

numbers::NumberSyntax numberSyntax(const QLocale& locale) {
    numbers::NumberSyntax syntax;
    syntax.decimal = locale.decimalPoint().toStdString();
    if (!locale.numberOptions().testFlag(QLocale::RejectGroupSeparator)) {
        syntax.group = locale.groupSeparator().toStdString();
    }
    syntax.minus = locale.negativeSign().toStdString();
    syntax.plus = locale.positiveSign().toStdString();
    const QString zero = locale.zeroDigit();
    // A zero digit beyond U+FFFF takes two UTF-16 units; syntax.zero then keeps its default.
    if (zero.size() == 1) {
        syntax.zero = zero.front().unicode();
    }
    return syntax;
}

numbers::NumberSyntax amountSyntax(const QLocale& locale) {
    numbers::NumberSyntax syntax = numberSyntax(locale);
    // Where '.' groups, as in "1.234" for 1234, it must not also be a decimal separator, or the
    // same text would have two readings.
    syntax.pointToo = syntax.decimal != "." && syntax.group != ".";
    return syntax;
}

std::optional<Amount> Amount::read(std::string_view utf8, const numbers::NumberSyntax& syntax) {
    while (!utf8.empty() && isBlank(utf8.front())) {
        utf8.remove_prefix(1);
    }
    while (!utf8.empty() && isBlank(utf8.back())) {
        utf8.remove_suffix(1);
    }
    if (utf8.empty()) {
        return std::nullopt;
    }
    const std::optional<numbers::TypedNumber> n = numbers::readNumber(utf8, syntax);
    if (!n) {
        return std::nullopt;
    }
    std::string_view integer = n->integer;
    while (!integer.empty() && integer.front() == '0') {
        integer.remove_prefix(1);
    }
    std::string_view fraction = n->fraction;
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    // At most 18 + 9 = 27 digits pass, far below the 38 that Units can hold, so the loops below
    // need no overflow check.
    if (integer.size() > static_cast<std::size_t>(kMaxIntegerDigits) ||
        fraction.size() > static_cast<std::size_t>(kMaxFractionDigits)) {
        return std::nullopt;
    }
    Units units = 0;
    for (const char d : integer) {
        units = units * 10 + (d - '0');
    }
    // Always takes kScale digits, padding with zeros: integer "12" and fraction "5" become
    // 12500000000.
    for (int i = 0; i < kScale; ++i) {
        const char d =
            i < static_cast<int>(fraction.size()) ? fraction[static_cast<std::size_t>(i)] : '0';
        units = units * 10 + (d - '0');
    }
    Amount a;
    a.units_ = n->negative ? -units : units;
    // Counted before the trailing zeros were dropped, so "12.50" is still shown with two decimals.
    a.decimals_ = std::min(static_cast<int>(n->fraction.size()), kMaxFractionDigits);
    return a;
}

std::optional<Amount> Amount::read(const QString& text, const numbers::NumberSyntax& syntax) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The temporary string lives until this statement ends, and the returned Amount keeps no view
    // into it.
    return read(std::string_view(trimmed.toStdString()), syntax);
}

Amount& Amount::operator+=(const Amount& other) {
    units_ += other.units_;
    // 1.5 + 2.25 shows two decimals; the count never shrinks, so 2.25 - 0.25 shows as 2.00.
    decimals_ = std::max(decimals_, other.decimals_);
    return *this;
}

Amount& Amount::operator-=(const Amount& other) {
    units_ -= other.units_;
    decimals_ = std::max(decimals_, other.decimals_);
    return *this;
}

double Amount::toDouble() const {
    // Whole units and the fraction apart, so that a large amount keeps its fraction's weight.
    constexpr Units kOne = 1'000'000'000;
    static_assert(kScale == 9);
    // Division truncates toward zero, so both parts carry the sign: -1.5 gives -1 and -0.5.
    const Units whole = units_ / kOne;
    const Units part = units_ % kOne;
    return static_cast<double>(whole) + static_cast<double>(part) / static_cast<double>(kOne);
}

QString Amount::toPlainString(QChar decimalPoint, int minDecimals) const {
    __extension__ using Magnitude = unsigned __int128;
    // Negated as unsigned, because the lowest Units value has no positive counterpart.
    const Magnitude magnitude =
        units_ < 0 ? Magnitude(0) - static_cast<Magnitude>(units_) : static_cast<Magnitude>(units_);
    std::string digits = digitsOf(magnitude);
    if (digits.size() <= static_cast<std::size_t>(kScale)) {
        // Pads to at least ten digits so that one stands before the point: 0.05 is 50000000 units,
        // padded to "0050000000" and cut into "0" and "050000000".
        digits.insert(0, static_cast<std::size_t>(kScale) + 1 - digits.size(), '0');
    }
    const std::size_t point = digits.size() - static_cast<std::size_t>(kScale);
    // Digits past decimals_ are zeros, so cutting here drops nothing and needs no rounding.
    const int shown = std::clamp(std::max(decimals_, minDecimals), 0, kScale);
    QString out;
    if (units_ < 0) {
        out += QLatin1Char('-');
    }
    out += QString::fromLatin1(digits.substr(0, point));
    if (shown > 0) {
        out += decimalPoint;
        out += QString::fromLatin1(digits.substr(point, static_cast<std::size_t>(shown)));
    }
    return out;
}

QString Amount::toString(const QLocale& locale, int minDecimals) const {
    const QString plain = toPlainString(QLatin1Char('.'), minDecimals);
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString magnitude = negative ? plain.mid(1) : plain;
    const qsizetype point = magnitude.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? magnitude : magnitude.left(point);
    const QString fraction = point < 0 ? QString() : magnitude.mid(point + 1);
    // The integer part grouped as the locale groups (some group by two after the first
    // three): through QLocale where it fits, else in threes.
    QString grouped;
    bool ok = false;
    // Fails only when a sum's integer part outgrows 64 bits, since a single amount read has at
    // most 18 integer digits.
    const qulonglong whole = integer.toULongLong(&ok);
    if (ok) {
        grouped = locale.toString(whole);
    } else {
        const QString separator = locale.groupSeparator();
        for (qsizetype i = 0; i < integer.size(); ++i) {
            // Counts from the right: with 20 digits the first separator goes before index 2.
            if (i > 0 && (integer.size() - i) % 3 == 0) {
                grouped += separator;
            }
            grouped += integer[i];
        }
    }
    QString out = negative ? locale.negativeSign() : QString();
    out += grouped;
    if (!fraction.isEmpty()) {
        out += locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        for (const QChar d : fraction) {
            out += zero.size() == 1 ? QChar(zero[0].unicode() + (d.unicode() - u'0')) : d;
        }
    }
    return out;
}

}  // namespace tally::data
