// What the reports share in reading a table: opening it beside the forms, and amounts shown
// in the locale's format.
#pragma once

#include <QLocale>
#include <QString>
#include <memory>

#include "core/numbertext.h"
#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::reports {

// The table file of a catalogue table in the data folder, opened read-only on a handle of its
// own (the forms' record sets are left alone). The failure names the file and the cause.
Result<std::unique_ptr<dbase::Table>> openTable(const QString& folder, const QString& table);

// An amount cell: the text in the locale's format, with at least two decimals, where it reads
// as an amount; else the text as it stands. `csv` gets what a spreadsheet in the locale reads.
struct AmountCell {
    QString shown;
    QString csv;
};
AmountCell amountCell(const QString& text, const numbers::NumberSyntax& syntax,
                      const QLocale& locale);

// The decimal separator a spreadsheet in the locale reads ('.' or ',').
QChar csvDecimalPoint(const QLocale& locale);

}  // namespace tally::reports
