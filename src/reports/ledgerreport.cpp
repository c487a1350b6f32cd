/*
 * Builds a ledger report in one scan that keeps only the day and number of each entry, not its
 * cells. Live records go to the dated list when they lie in the period and to the undated list
 * when their date cannot be read. The dated list is sorted first, because the rows, the totals and
 * the two balances all rest on its order or content. Cells are read again from the table by record
 * number, for the totals at once and for the rows when a line is asked for, so the row callbacks
 * keep the table and the entry lists alive.
 */
#include "reports/ledgerreport.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/amount.h"
#include "data/catalogue.h"
#include "data/datetext.h"
#include "data/ledgertotals.h"
#include "data/recordset.h"
#include "reports/reading.h"

namespace tally::reports {

namespace {

// An entry of the period, or one whose date cannot be read.
struct Entry {
    // Stays 0 for an undated entry, where nothing reads it.
    qint64 day = 0;  // Julian day
    // Position in the file with deleted records counted, which is what reading the record again
    // needs.
    std::uint32_t recno = 0;
    int record = 0;  // its place among the live records, as the form's "Record: " shows
};

// Not-numbers named, then how many more there were.
void nameNotNumbers(Report& report, const data::LedgerTotals& totals) {
    if (totals.notNumberCount() == 0) {
        return;
    }
    report.addLine(
        ReportLine::heading(QStringLiteral("Entries that are not numbers, left out of the sums: %1")
                                .arg(totals.notNumberCount())));
    QList<ReportLine> lines;
    for (const data::LedgerTotals::NotANumber& n : totals.namedNotNumbers()) {
        // The field name and the text go in with one arg call, so a percent mark followed by a
        // digit in the stored text is not taken for a place to fill.
        lines << ReportLine::note(
            QStringLiteral("Record %1, %2: \"%3\"").arg(n.record).arg(n.field, n.text));
    }
    // The count covers all the entries that are not numbers, while the list may hold fewer: with
    // 12 counted and 10 named the last note says "and 2 more".
    const int more = totals.notNumberCount() - static_cast<int>(totals.namedNotNumbers().size());
    if (more > 0) {
        lines << ReportLine::note(QStringLiteral("and %1 more").arg(more));
    }
    report.addLines(lines);
}

}  // namespace

QString periodText(const QDate& from, const QDate& to, const QLocale& locale) {
    return QStringLiteral("%1 to %2").arg(reportDate(from, locale), reportDate(to, locale));
}

Result<Report> ledgerReport(const QString& folder, const QString& tableName, const QDate& from,
                            const QDate& to, const QLocale& locale) {
    const data::FormTable* form = data::tableNamed(tableName);
    const data::LedgerColumns* ledger = data::ledgerColumns(tableName);
    // The name must be known both as a form's table and as a ledger, since the columns come from
    // the first and the amounts and balances from the second.
    if (form == nullptr || ledger == nullptr) {
        return Status::notFound(tableName.toStdString() + " is not a ledger");
    }
    auto opened = openTable(folder, tableName);
    if (!opened) {
        return opened.status();
    }
    // Held by a shared pointer because the row callbacks copy it and read the table after this
    // function has returned.
    std::shared_ptr<const dbase::Table> table = std::move(opened.value());
    const dbase::TextFormat fmt = data::userTextFormat(locale);
    const data::DateReader dates(fmt, locale);
    const numbers::NumberSyntax syntax = data::amountSyntax(locale);
    const int dateField = table->fieldIndex(ledger->date.toStdString());

    // One pass over the file: the entries of the period and those without a readable date.
    std::vector<Entry> dated;
    std::vector<Entry> undated;
    // Julian days turn the period test into a comparison of whole numbers with both ends included.
    // When from is later than to, no entry can pass.
    const qint64 first = from.toJulianDay();
    const qint64 last = to.toJulianDay();
    int record = 0;
    std::string text;
    const std::size_t length = table->recordLength();
    const Status scanned = table->scanBlocks(
        1, table->recordCount(), false,
        [&](std::uint32_t recno, std::uint32_t count, std::string_view block) {
            for (std::uint32_t i = 0; i < count; ++i) {
                // The block holds count records end to end, the first of them numbered recno. In a
                // block that starts at 101, i = 2 is record 103, at offset 2 * length.
                const std::string_view raw = block.substr(i * length, length);
                // An asterisk in the first byte marks a deleted dBASE record. It is skipped before
                // the count goes up, so if record 2 of 4 is deleted, record 4 gets place 3.
                if (raw[0] == '*') {
                    continue;
                }
                ++record;
                text.clear();
                if (dateField >= 0 && !table->appendText(text, raw, dateField, fmt)) {
                    // Whatever a failed read left in the buffer is dropped, so the date is judged
                    // on empty text and not on a fragment.
                    text.clear();
                }
                const std::optional<QDate> date = dates.read(std::string_view(text));
                if (!date) {
                    undated.push_back({0, recno + i, record});
                } else if (date->toJulianDay() >= first && date->toJulianDay() <= last) {
                    dated.push_back({date->toJulianDay(), recno + i, record});
                }
            }
            return true;
        });
    if (!scanned) {
        return scanned;
    }
    // The sort must be stable: entries of one day keep their order in the table, and that order
    // decides which of them supplies the opening or closing balance.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Entry& a, const Entry& b) { return a.day < b.day; });

    Report report;
    report.title = form->title + QStringLiteral(" ledger");
    report.table = QStringLiteral("Table ") + form->table;
    report.period = periodText(from, to, locale);
    QStringList fields;
    QList<bool> amounts;
    const QStringList amountFields = data::amountFields(tableName);
    for (const data::GridColumn& c : form->gridColumns) {
        fields << c.field;
        const bool amount = amountFields.contains(c.field);
        amounts << amount;
        const int index = table->fieldIndex(c.field.toStdString());
        // The column is as wide as the field or its heading, whichever is longer, with 10 standing
        // in for a field the table lacks, and then held within limits. A field of 3 with a heading
        // of 4 gives 6; a field of 40 gives 22 for text and 14 for an amount.
        const int width = index >= 0 ? table->fields()[static_cast<std::size_t>(index)].width : 10;
        report.columns.append(
            {c.field, amount ? Qt::AlignRight : Qt::AlignLeft,
             std::clamp(std::max(width, static_cast<int>(c.field.size())), 6, amount ? 14 : 22)});
    }
    // Runs parallel to fields, with a negative index for a column the table lacks, so a cell's
    // place in a row is the same as its column's place.
    std::vector<int> fieldIndexes;
    for (const QString& f : fields) {
        fieldIndexes.push_back(table->fieldIndex(f.toStdString()));
    }
    // A cell's text of a record, read again when it is painted.
    auto cellsOf = [table, fieldIndexes, fmt](std::uint32_t recno) {
        QStringList cells;
        dbase::RawRecord raw;
        // When the record cannot be read, the loop still adds one empty cell per column, so the
        // row keeps its full length.
        const bool read = table->readInto(recno, raw).ok();
        std::string t;
        for (const int f : fieldIndexes) {
            t.clear();
            if (read && f >= 0 && !table->appendText(t, raw.view(), f, fmt)) {
                t.clear();
            }
            cells << QString::fromStdString(t);
        }
        return cells;
    };
    auto rowLine = [cellsOf, amounts, syntax, locale](std::uint32_t recno) {
        QStringList shown = cellsOf(recno);
        // Both lists start as the stored text, and only amount cells with something in them are
        // replaced: by the locale's form for display and by the plain form for CSV. A blank amount
        // therefore stays blank.
        QStringList csv = shown;
        for (qsizetype c = 0; c < shown.size(); ++c) {
            if (amounts[c] && !shown[c].trimmed().isEmpty()) {
                const AmountCell cell = amountCell(shown[c], syntax, locale);
                shown[c] = cell.shown;
                csv[c] = cell.csv;
            }
        }
        return ReportLine::row(shown, csv);
    };

    // The totals, over the entries of the period.
    data::LedgerTotals totals(ledger->amounts, syntax);
    for (const Entry& e : dated) {
        const QStringList cells = cellsOf(e.recno);
        QStringList texts;
        for (const QString& a : ledger->amounts) {
            // Texts must follow the order of the ledger's amounts. An amount that is not among the
            // form's columns has index -1, for which value gives an empty string.
            texts << cells.value(fields.indexOf(a));
        }
        totals.add(e.record, texts);
    }

    // The entries move into shared storage that the row callback keeps after this function
    // returns. From here on dated is spent, and the code below goes through shared.
    auto shared = std::make_shared<std::vector<Entry>>(std::move(dated));
    report.addLines(static_cast<qint64>(shared->size()), [shared, rowLine](qint64 i) {
        return rowLine((*shared)[static_cast<std::size_t>(i)].recno);
    });
    if (shared->empty()) {
        report.addLine(ReportLine::note(
            QStringLiteral("No entries dated %1.").arg(periodText(from, to, locale))));
    }

    // The totals line, under the amount columns.
    QStringList total;
    QStringList totalCsv;
    for (qsizetype c = 0; c < fields.size(); ++c) {
        // The first column carries the word Total, whatever kind of column it is.
        if (c == 0) {
            total << QStringLiteral("Total");
            totalCsv << QStringLiteral("Total");
        } else if (ledger->amounts.contains(fields[c])) {
            const data::Amount sum = totals.sum(fields[c]);
            total << sum.toString(locale, 2);
            totalCsv << sum.toPlainString(csvDecimalPoint(locale), 2);
        } else {
            total << QString();
            totalCsv << QString();
        }
    }
    report.addLine(ReportLine::total(total, totalCsv));
    report.addLine(ReportLine::space());
    QList<ReportLine> summary;
    summary << ReportLine::note(QStringLiteral("Entries: %1").arg(totals.entries()));
    for (qsizetype i = 0; i < ledger->amounts.size(); ++i) {
        const QString& f = ledger->amounts[i];
        const int numbers = totals.numbers(f);
        summary << ReportLine::note(
            QStringLiteral("%1 (%2): %3 in %4 %5")
                .arg(ledger->labels.value(i), f, totals.sum(f).toString(locale, 2))
                .arg(numbers)
                .arg(numbers == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
    }
    if (!ledger->netPlus.isEmpty()) {
        // For example, sums of 500.00 and 320.00 give a net of 180.00.
        const data::Amount net = totals.sum(ledger->netPlus) - totals.sum(ledger->netMinus);
        summary << ReportLine::note(
            QStringLiteral("%1: %2").arg(ledger->netLabel, net.toString(locale, 2)));
    }
    // The balances: before the first entry of the period and after its last.
    auto balance = [&](const QString& field, const Entry& e, const QString& what) {
        // The balance is the text stored in one record's cell; it is not worked out from the sums.
        const QString stored = cellsOf(e.recno).value(fields.indexOf(field));
        const QString shown = stored.trimmed().isEmpty() ? QStringLiteral("blank")
                                                         : amountCell(stored, syntax, locale).shown;
        // Blank and unreadable cells are told apart: blank shows as "blank" with no remark, and
        // other text that does not read as an amount is marked as not a number.
        const bool number = data::Amount::read(stored, syntax).has_value();
        return ReportLine::note(QStringLiteral("%1: %2 (%3 of record %4%5)")
                                    .arg(what, shown, field)
                                    .arg(e.record)
                                    .arg(number || stored.trimmed().isEmpty()
                                             ? QString()
                                             : QStringLiteral(", not a number")));
    };
    // With a single entry in the period, front and back are the same record, which then gives both
    // balances.
    if (!ledger->opening.isEmpty() && !shared->empty()) {
        summary << balance(ledger->opening, shared->front(), QStringLiteral("Opening balance"));
        summary << balance(ledger->closing, shared->back(), QStringLiteral("Closing balance"));
    }
    report.addLines(summary);
    nameNotNumbers(report, totals);

    if (!undated.empty()) {
        report.addLine(ReportLine::space());
        report.addLine(ReportLine::heading(
            QStringLiteral("Entries whose %1 cannot be read as a date, not in the totals: %2")
                .arg(ledger->date)
                .arg(undated.size())));
        // The move comes after the heading above has taken the size. These entries are not sorted,
        // so they appear in the table's order.
        auto apart = std::make_shared<std::vector<Entry>>(std::move(undated));
        report.addLines(static_cast<qint64>(apart->size()), [apart, rowLine](qint64 i) {
            return rowLine((*apart)[static_cast<std::size_t>(i)].recno);
        });
    }
    return report;
}

}  // namespace tally::reports
