// A ledger for a period: the entries whose date lies between two dates (both included), in
// date order (entries of one day in the table's order), with the ledger's totals
// (data/ledgertotals.h), the opening balance of the first entry and the closing balance of
// the last. Dates are text in these tables and are read as people write them
// (data/datetext.h); the entries whose date cannot be read are listed apart at the end, outside
// the totals, never dropped.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include "core/status.h"
#include "reports/report.h"

namespace tally::reports {

// Reads the ledger table (checking, payroll, Loan or invest) in `folder`, read-only.
Result<Report> ledgerReport(const QString& folder, const QString& table, const QDate& from,
                            const QDate& to, const QLocale& locale = QLocale());

// "1/1/2027 to 1/31/2027".
QString periodText(const QDate& from, const QDate& to, const QLocale& locale);

}  // namespace tally::reports
