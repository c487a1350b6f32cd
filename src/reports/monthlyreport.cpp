/*
 * Adds up two tables by calendar month and lays the months out as rows with year totals. Both
 * tables go through the same scan, in which a live record is listed as undated, passed over, noted
 * as not a number or added to its month. Only after both scans are the rows made, by walking the
 * months of the period and not the months found, so a month without entries still has a row. If
 * either table fails to open or to be read, its status is returned and there is no report.
 */
#include "reports/monthlyreport.h"

#include <map>
#include <vector>

#include "data/amount.h"
#include "data/datetext.h"
#include "data/recordset.h"
#include "reports/ledgerreport.h"
#include "reports/reading.h"

namespace tally::reports {

namespace {

const QString kIncome = QStringLiteral("Income");
// This is the name the table is opened by and the one shown beside its records; the column of sums
// is headed Expenses.
const QString kExpenses = QStringLiteral("Zeft");
const QString kAmount = QStringLiteral("AMOUNT");
const QString kDate = QStringLiteral("DATE");

// Serves for a month, a year and the whole period alike; adding one to another carries the amounts
// and the entry counts together, so they stay in step.
struct Sums {
    data::Amount income;
    data::Amount expenses;
    int incomeEntries = 0;
    int expenseEntries = 0;
    Sums& operator+=(const Sums& o) {
        income += o.income;
        expenses += o.expenses;
        incomeEntries += o.incomeEntries;
        expenseEntries += o.expenseEntries;
        return *this;
    }
};

// A record kept out of the sums, with its amount and date as the trimmed stored text. Its number
// counts the live records of its own table, so it means something only together with the table's
// name.
struct Apart {
    QString table;
    int record = 0;
    QString amount;
    QString date;
};

}  // namespace

Result<Report> incomeAndExpensesReport(const QString& folder, const QDate& from, const QDate& to,
                                       const QLocale& locale) {
    const dbase::TextFormat fmt = data::userTextFormat(locale);
    const data::DateReader dates(fmt, locale);
    const numbers::NumberSyntax syntax = data::amountSyntax(locale);
    // Months are numbered in one unbroken run, so that a period can cross a year's end by simply
    // adding 1. December 2026 is 2026 * 12 + 11 = 24323 and January 2027 is 24324.
    const int firstMonth = from.year() * 12 + from.month() - 1;
    const int lastMonth = to.year() * 12 + to.month() - 1;
    // Holds only the months that received an amount.
    std::map<int, Sums> months;
    std::vector<Apart> notNumbers;
    std::vector<Apart> undated;
    int notNumberCount = 0;

    for (const QString& name : {kIncome, kExpenses}) {
        auto opened = openTable(folder, name);
        if (!opened) {
            return opened.status();
        }
        const dbase::Table& table = **opened;
        const int amountField = table.fieldIndex(kAmount.toStdString());
        const int dateField = table.fieldIndex(kDate.toStdString());
        const bool income = name == kIncome;
        const std::size_t length = table.recordLength();
        // Starts again for each table.
        int record = 0;
        std::string amountText;
        std::string dateText;
        const Status scanned = table.scanBlocks(
            1, table.recordCount(), false,
            [&](std::uint32_t, std::uint32_t count, std::string_view block) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::string_view raw = block.substr(i * length, length);
                    // Deleted records, marked by an asterisk in the first byte, are passed over
                    // before the count goes up.
                    if (raw[0] == '*') {
                        continue;
                    }
                    ++record;
                    amountText.clear();
                    dateText.clear();
                    if (amountField >= 0 && !table.appendText(amountText, raw, amountField, fmt)) {
                        amountText.clear();
                    }
                    if (dateField >= 0 && !table.appendText(dateText, raw, dateField, fmt)) {
                        dateText.clear();
                    }
                    const QString amountShown = QString::fromStdString(amountText).trimmed();
                    const std::optional<QDate> date = dates.read(std::string_view(dateText));
                    // The date is tested before the amount, so a record without a readable date is
                    // listed even when its amount is blank.
                    if (!date) {
                        undated.push_back({name, record, amountShown,
                                           QString::fromStdString(dateText).trimmed()});
                        continue;
                    }
                    // The period is held to the day, both ends included. A blank amount is left
                    // out here silently: it counts neither as an entry nor as something that is
                    // not a number.
                    if (*date < from || *date > to || amountShown.isEmpty()) {
                        continue;
                    }
                    const std::optional<data::Amount> amount =
                        data::Amount::read(std::string_view(amountText), syntax);
                    if (!amount) {
                        ++notNumberCount;
                        // The list stops at 1000 records while the count goes on, which keeps
                        // memory bounded and the heading's figure right.
                        if (notNumbers.size() < 1000) {
                            notNumbers.push_back({name, record, amountShown,
                                                  QString::fromStdString(dateText).trimmed()});
                        }
                        continue;
                    }
                    // The first amount of a month creates its entry with zero sums.
                    Sums& m = months[date->year() * 12 + date->month() - 1];
                    if (income) {
                        m.income += *amount;
                        ++m.incomeEntries;
                    } else {
                        m.expenses += *amount;
                        ++m.expenseEntries;
                    }
                }
                return true;
            });
        if (!scanned) {
            return scanned;
        }
    }

    Report report;
    report.title = QStringLiteral("Income and Expenses by Month");
    report.table = QStringLiteral("Tables Income and Zeft");
    report.period = periodText(from, to, locale);
    report.columns = {
        {QStringLiteral("Month"), Qt::AlignLeft, 18},
        {QStringLiteral("Income"), Qt::AlignRight, 14},
        {QStringLiteral("Expenses"), Qt::AlignRight, 14},
        {QStringLiteral("Net"), Qt::AlignRight, 14},
        {QStringLiteral("Income entries"), Qt::AlignRight, 15},
        {QStringLiteral("Expense entries"), Qt::AlignRight, 15},
    };
    const QChar point = csvDecimalPoint(locale);
    // Makes the shown and the CSV cells from the same sums. Counts follow the locale on display,
    // perhaps with group separators, but are plain digits in CSV.
    auto line = [&](const QString& label, const Sums& s, bool total) {
        const data::Amount net = s.income - s.expenses;
        const QStringList shown = {label,
                                   s.income.toString(locale, 2),
                                   s.expenses.toString(locale, 2),
                                   net.toString(locale, 2),
                                   locale.toString(s.incomeEntries),
                                   locale.toString(s.expenseEntries)};
        const QStringList csv = {label,
                                 s.income.toPlainString(point, 2),
                                 s.expenses.toPlainString(point, 2),
                                 net.toPlainString(point, 2),
                                 QString::number(s.incomeEntries),
                                 QString::number(s.expenseEntries)};
        return total ? ReportLine::total(shown, csv) : ReportLine::row(shown, csv);
    };
    QList<ReportLine> lines;
    Sums year;
    Sums all;
    // The first and last months get a row even when the period covers only part of them; a period
    // from January 15 shows January with the entries from the 15th on.
    for (int m = firstMonth; m <= lastMonth; ++m) {
        // Undoes the month numbering: 24326 / 12 gives 2027, and 24326 % 12 + 1 gives 3, March.
        const int y = m / 12;
        const int month = m % 12 + 1;
        // Testing with count first keeps the lookup from adding empty months to the map.
        const Sums s = months.count(m) != 0 ? months[m] : Sums();
        lines << line(QStringLiteral("%1 %2").arg(locale.standaloneMonthName(month)).arg(y), s,
                      false);
        year += s;
        all += s;
        // A year closes at December or at the period's last month, and its sums then start again
        // from zero. November 2026 to February 2027 gives a total for 2026 after December and one
        // for 2027 after February.
        if (month == 12 || m == lastMonth) {
            lines << line(QStringLiteral("Total %1").arg(y), year, true);
            year = Sums();
        }
    }
    // Within one year this line would only repeat the year's total.
    if (from.year() != to.year()) {
        lines << ReportLine::space();
        lines << line(QStringLiteral("Total of the period"), all, true);
    }
    report.addLines(lines);

    QList<ReportLine> notes;
    if (notNumberCount > 0) {
        notes << ReportLine::space();
        notes << ReportLine::heading(
            QStringLiteral("Amounts that are not numbers, left out of the sums: %1")
                .arg(notNumberCount));
        for (const Apart& a : notNumbers) {
            notes << ReportLine::note(QStringLiteral("%1 record %2, %3: \"%4\"")
                                          .arg(a.table)
                                          .arg(a.record)
                                          .arg(kAmount, a.amount));
        }
        // With 1200 amounts counted and 1000 named, the note says "and 200 more".
        if (notNumberCount > static_cast<int>(notNumbers.size())) {
            notes << ReportLine::note(
                QStringLiteral("and %1 more").arg(notNumberCount - notNumbers.size()));
        }
    }
    report.addLines(notes);
    if (!undated.empty()) {
        report.addLine(ReportLine::space());
        report.addLine(ReportLine::heading(
            QStringLiteral("Records whose DATE cannot be read as a date, not in the sums: %1")
                .arg(undated.size())));
        // The records move into shared storage because their lines are made on request, after this
        // function's own variables are gone.
        auto apart = std::make_shared<std::vector<Apart>>(std::move(undated));
        report.addLines(static_cast<qint64>(apart->size()), [apart](qint64 i) {
            const Apart& a = (*apart)[static_cast<std::size_t>(i)];
            // The two stored texts are filled in by one arg call, so a percent mark in the date
            // cannot be mistaken for a place to fill.
            return ReportLine::note(QStringLiteral("%1 record %2: DATE \"%3\", AMOUNT \"%4\"")
                                        .arg(a.table)
                                        .arg(a.record)
                                        .arg(a.date, a.amount));
        });
    }
    return report;
}

}  // namespace tally::reports
