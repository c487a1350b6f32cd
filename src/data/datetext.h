// Dates written as text. The tables keep most dates in character fields, typed by hand over
// the years, so a date is read in each form a person writes one:
// - all in digits in the user's short order (dbase::TextFormat: "3/7/2024" in the US,
//   "7.3.2024" in Germany), with any of the separators / . - and blanks, and the day and
//   month with or without a leading zero;
// - ISO 8601, "2024-03-07" (four digits first: year, month, day whatever the user's order),
//   and dBASE's stored form "20240307";
// - the month in words, in English or the user's language, long or short, with or without a
//   full stop: "7 March 2024", "7. März 2024", "March 7, 2024", "Mar 7th 2024",
//   "07-Mar-24", "Thursday, 7 March 2024" (a weekday is passed over);
// - the year with four digits, or two: a two-digit year is the one of its century that lies
//   within 80 years before and 19 after the reading year ("96" in 2026 is 1996, "24" 2024).
// Anything else (no year, a date that does not exist, a time after it) is no date.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/dbase/table.h"

class QLocale;

namespace tally::data {

class DateReader {
public:
    // `thisYear`: the year two-digit years are read around (today's by default).
    DateReader(const dbase::TextFormat& format, const QLocale& locale, int thisYear = 0);

    std::optional<QDate> read(std::string_view utf8) const;
    std::optional<QDate> read(const QString& text) const;

private:
    std::optional<int> monthOf(std::string_view word) const;
    bool isWeekday(std::string_view word) const;
    int fullYear(int year, std::size_t digits) const;

    dbase::TextFormat::DateOrder order_;
    int thisYear_;
    // Folded (lower-case) month and weekday names, UTF-8.
    std::vector<std::pair<std::string, int>> months_;
    std::vector<std::string> weekdays_;
};

}  // namespace tally::data
