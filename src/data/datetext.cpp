/*
 * Reads a date the way people type it and returns a QDate, or nullopt when the text fits no known
 * form. The constructor collects month and weekday names, folded for comparison. read cuts the
 * text into number and month tokens, dropping separators, weekdays, ordinal endings and "of", and
 * then matches the tokens against a few fixed shapes. The user's date order matters only for three
 * numbers that do not start with a four-digit year.
 */
#include "data/datetext.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace tally::data {

namespace {

using Order = dbase::TextFormat::DateOrder;

// digits counts the digits as typed, zeros included: 07 and 0007 have the same value, but only the
// second can be a four-digit year.
struct Token {
    enum Kind { Number, Month } kind = Number;
    int value = 0;
    std::size_t digits = 0;
};

bool isSeparator(unsigned char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '.' || c == '-' || c == ',' || c == '\'';
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, so counting them as letters keeps a
// word like "März" whole.
bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// A dot is a separator in typed text, so words from read never end in one; a locale's "jan." has
// to lose its dot to match.
std::string fold(const QString& name) {
    QString f = name.toCaseFolded();
    while (f.endsWith(QLatin1Char('.'))) {
        f.chop(1);
    }
    return f.toStdString();
}

// Must fold as fold does, since names are compared byte by byte. Plain ASCII skips the detour
// through QString.
std::string foldWord(std::string_view word) {
    if (std::all_of(word.begin(), word.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(word);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()))
        .toCaseFolded()
        .toStdString();
}

bool isOrdinalSuffix(std::string_view folded) {
    return folded == "st" || folded == "nd" || folded == "rd" || folded == "th";
}

}  // namespace

// thisYear 0 takes the year from the clock, once, at construction.
DateReader::DateReader(const dbase::TextFormat& format, const QLocale& locale, int thisYear)
    : order_(format.dateOrder), thisYear_(thisYear != 0 ? thisYear : QDate::currentDate().year()) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The user's language goes first because monthOf returns the first match; English is the
    // fallback.
    for (const QLocale& l : {locale, english}) {
        for (int m = 1; m <= 12; ++m) {
            for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                // Some languages inflect a month's name beside a day, so both forms are kept.
                for (const QString& name : {l.monthName(m, type), l.standaloneMonthName(m, type)}) {
                    if (!name.isEmpty()) {
                        months_.emplace_back(fold(name), m);
                    }
                }
            }
        }
        for (int d = 1; d <= 7; ++d) {
            for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                for (const QString& name : {l.dayName(d, type), l.standaloneDayName(d, type)}) {
                    if (!name.isEmpty()) {
                        weekdays_.push_back(fold(name));
                    }
                }
            }
        }
    }
    months_.emplace_back("sept", 9);
}

// Expects a word already folded, as foldWord returns it.
std::optional<int> DateReader::monthOf(std::string_view word) const {
    for (const auto& [name, month] : months_) {
        if (name == word) {
            return month;
        }
    }
    return std::nullopt;
}

bool DateReader::isWeekday(std::string_view word) const {
    return std::find(weekdays_.begin(), weekdays_.end(), word) != weekdays_.end();
}

int DateReader::fullYear(int year, std::size_t digits) const {
    if (digits != 2) {
        return year;
    }
    // The year of its century within 80 years before and 19 after this year.
    const int latest = thisYear_ + 19;
    // In 2024 latest is 2043: 43 gives 2043 - 0 = 2043, while 44 gives 2043 - 1999 % 100 = 1944.
    return latest - (latest - year) % 100;
}

std::optional<QDate> DateReader::read(const QString& text) const {
    // The temporary string lives until the call returns, so the view stays valid throughout.
    return read(std::string_view(text.toStdString()));
}

std::optional<QDate> DateReader::read(std::string_view utf8) const {
    const std::string_view s = utf8;
    // No form has more than three tokens; a fourth is stored and fails the count check later, a
    // fifth ends the reading at once.
    std::array<Token, 4> tokens{};
    std::size_t count = 0;
    std::size_t i = 0;
    bool afterNumber = false;  // the last token was a number with nothing after it yet
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (isSeparator(c)) {
            ++i;
            afterNumber = false;
            continue;
        }
        // Tested before isLetter, which would take both bytes for letters.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
            i += 2;  // a no-break space
            afterNumber = false;
            continue;
        }
        if (c >= '0' && c <= '9') {
            Token t;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                // Stopping after eight digits keeps the value at 99999999 or less, well within an
                // int.
                if (++t.digits > 8) {
                    return std::nullopt;
                }
                t.value = t.value * 10 + (s[i] - '0');
                ++i;
            }
            if (count == tokens.size()) {
                return std::nullopt;
            }
            tokens[count++] = t;
            afterNumber = true;
            continue;
        }
        if (!isLetter(c)) {
            return std::nullopt;
        }
        const std::size_t start = i;
        while (i < s.size() && isLetter(static_cast<unsigned char>(s[i])) &&
               !(static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
                 static_cast<unsigned char>(s[i + 1]) == 0xA0)) {
            ++i;
        }
        const std::string word = foldWord(s.substr(start, i - start));
        // An ending counts only directly after its number: "7th" passes, but in "7 th" the space
        // has cleared afterNumber.
        const bool suffix = afterNumber && isOrdinalSuffix(word);
        afterNumber = false;
        if (suffix || word == "of") {
            continue;
        }
        // A month first: some languages shorten a month and a weekday alike (Spanish "mar").
        const std::optional<int> month = monthOf(word);
        if (!month && isWeekday(word)) {
            continue;
        }
        // One unknown word rejects the whole text, so no date is guessed from the rest.
        if (!month || count == tokens.size()) {
            return std::nullopt;
        }
        tokens[count++] = Token{Token::Month, *month, 0};
    }

    auto isNumber = [&](std::size_t k, std::size_t minDigits, std::size_t maxDigits) {
        return tokens[k].kind == Token::Number && tokens[k].digits >= minDigits &&
               tokens[k].digits <= maxDigits;
    };
    auto isYear = [&](std::size_t k) {
        return tokens[k].kind == Token::Number && (tokens[k].digits == 2 || tokens[k].digits == 4);
    };
    auto year = [&](std::size_t k) { return fullYear(tokens[k].value, tokens[k].digits); };
    // QDate rejects impossible days, so 2023-02-30 yields nullopt.
    auto make = [](int y, int m, int d) -> std::optional<QDate> {
        const QDate date(y, m, d);
        return date.isValid() && y > 0 ? std::optional<QDate>(date) : std::nullopt;
    };

    // 20240514 splits into 2024, 202405 % 100 = 5 and 14, whatever the date order.
    if (count == 1 && isNumber(0, 8, 8)) {
        const int v = tokens[0].value;
        return make(v / 10000, v / 100 % 100, v % 100);
    }
    // "7 March" ends here: a year left out is not filled in.
    if (count != 3) {
        return std::nullopt;
    }
    const bool allNumbers = std::all_of(tokens.begin(), tokens.begin() + 3,
                                        [](const Token& t) { return t.kind == Token::Number; });
    if (allNumbers) {
        if (isNumber(0, 4, 4) && isNumber(1, 1, 2) && isNumber(2, 1, 2)) {
            return make(tokens[0].value, tokens[1].value, tokens[2].value);
        }
        // 5/14/24 is 14 May 2024 under MDY; under DMY it asks for month 14 and fails, as the parts
        // are never swapped to make them fit.
        switch (order_) {
            case Order::MDY:
                if (isNumber(0, 1, 2) && isNumber(1, 1, 2) && isYear(2)) {
                    return make(year(2), tokens[0].value, tokens[1].value);
                }
                break;
            case Order::DMY:
                if (isNumber(0, 1, 2) && isNumber(1, 1, 2) && isYear(2)) {
                    return make(year(2), tokens[1].value, tokens[0].value);
                }
                break;
            case Order::YMD:
                if (isYear(0) && isNumber(1, 1, 2) && isNumber(2, 1, 2)) {
                    return make(year(0), tokens[1].value, tokens[2].value);
                }
                break;
        }
        return std::nullopt;
    }
    if (tokens[1].kind == Token::Month && tokens[0].kind == Token::Number &&
        tokens[2].kind == Token::Number) {
        // "2024 March 7", else "7 March 2024".
        if (isNumber(0, 4, 4) && isNumber(2, 1, 2)) {
            return make(tokens[0].value, tokens[1].value, tokens[2].value);
        }
        // Day first even under YMD: "24 March 07" is 24 March 2007.
        if (isNumber(0, 1, 2) && isYear(2)) {
            return make(year(2), tokens[1].value, tokens[0].value);
        }
        return std::nullopt;
    }
    if (tokens[0].kind == Token::Month && isNumber(1, 1, 2) && isYear(2)) {
        return make(year(2), tokens[0].value, tokens[1].value);  // "March 7, 2024"
    }
    return std::nullopt;
}

}  // namespace tally::data
