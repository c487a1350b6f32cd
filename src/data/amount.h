// Amounts as the program reads them: the text of a box or a table's field, read by
// numbers::readNumber() (core/numbertext.h) under the user's locale, held as an exact decimal
// (never a binary double), summed without rounding and shown in the locale's own format.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "core/numbertext.h"

class QLocale;

namespace tally::data {

// The locale's separators, signs and digits as numbers::readNumber() takes them (its grouping
// separator none under QLocale::RejectGroupSeparator): how the calculators' boxes read.
numbers::NumberSyntax numberSyntax(const QLocale& locale);
// As numberSyntax(), and '.' read as the decimal separator too where the locale's own is
// another and '.' does not group: how the ledgers' number boxes read an entry (so a number a
// table shows always reads back, whatever the locale).
numbers::NumberSyntax amountSyntax(const QLocale& locale);

class Amount {
public:
    // The most digits read before and after the decimal separator; an entry with more (less
    // its leading zeros, and trailing zeros of its fraction) is no amount. Within these, a sum
    // of up to 10^11 amounts is exact.
    static constexpr int kMaxIntegerDigits = 18;
    static constexpr int kMaxFractionDigits = 9;

    Amount() = default;  // zero

    // The text less blanks at either end, read as one number; nullopt for blank text, for
    // anything that is no number under `syntax`, and beyond the digits above.
    static std::optional<Amount> read(std::string_view utf8, const numbers::NumberSyntax& syntax);
    static std::optional<Amount> read(const QString& text, const numbers::NumberSyntax& syntax);

    Amount& operator+=(const Amount& other);
    Amount& operator-=(const Amount& other);
    friend Amount operator+(Amount a, const Amount& b) { return a += b; }
    friend Amount operator-(Amount a, const Amount& b) { return a -= b; }
    friend bool operator==(const Amount& a, const Amount& b) { return a.units_ == b.units_; }
    friend bool operator<(const Amount& a, const Amount& b) { return a.units_ < b.units_; }

    bool isZero() const { return units_ == 0; }
    bool isNegative() const { return units_ < 0; }
    // The nearest double: for sorting, never for sums.
    double toDouble() const;
    // The fraction digits it is shown with: the most of any amount read into it.
    int decimals() const { return decimals_; }

    // In the locale's format: its minus sign, its digits grouped by its grouping separator,
    // its decimal separator and max(decimals(), minDecimals) fraction digits.
    QString toString(const QLocale& locale, int minDecimals = 0) const;
    // Without grouping, ASCII digits, '-' and `decimalPoint`: what a spreadsheet reads.
    QString toPlainString(QChar decimalPoint, int minDecimals = 0) const;

private:
    __extension__ using Units = __int128;
    static constexpr int kScale = kMaxFractionDigits;  // units_ is the value times 10^kScale

    Units units_ = 0;
    int decimals_ = 0;
};

}  // namespace tally::data
