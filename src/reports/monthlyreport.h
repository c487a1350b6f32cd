// Income and expenses by month: for each month of a period, the sum of AMOUNT of the Income
// table and of the Zeft (expenses) table over the records whose DATE lies in the period, their
// difference and how many entries made them; a total for each calendar year, and one for the
// whole period when it spans more than one year. Amounts and dates are read as in the ledger
// report: entries that are not numbers are counted apart and named, records whose date cannot
// be read are listed apart at the end.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include "core/status.h"
#include "reports/report.h"

namespace tally::reports {

Result<Report> incomeAndExpensesReport(const QString& folder, const QDate& from, const QDate& to,
                                       const QLocale& locale = QLocale());

}  // namespace tally::reports
