// A report on screen, on paper, as PDF and as CSV.
//
// Paper follows the locale: US Letter where the locale measures in US units or its country
// prints on Letter (the Americas from Canada to Chile, the Philippines), A4 elsewhere; the
// page turns landscape when the columns want more than its width. The print dialog can change
// both, as always.
#pragma once

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include "core/status.h"
#include "reports/report.h"

class QIODevice;
class QWidget;

namespace tally::reports {

QPageSize::PageSizeId localePaper(const QLocale& locale = QLocale());
// The report's page: the locale's paper, margins of 15 mm, the orientation its columns want.
QPageLayout reportPageLayout(const Report& report, const QLocale& locale = QLocale());

// How many pages the report takes on that page.
int reportPageCount(const Report& report, const QPageLayout& layout, int resolution = 300);

// The print preview (its Print button prints), over `parent`.
void previewReport(QWidget* parent, const Report& report);
// The print dialog, then the report on the printer chosen. False when cancelled, or with the
// reason in `error` when the printer did not take it.
bool printReport(QWidget* parent, const Report& report, QString* error);
// The report as a PDF file, written whole or not at all.
Status saveReportPdf(const Report& report, const QString& path);
// The report as CSV (RFC 4180, UTF-8 with a byte-order mark so that spreadsheets know it):
// fields separated by ';' where the locale writes a decimal comma, else ','. Written whole or
// not at all.
Status saveReportCsv(const Report& report, const QString& path, const QLocale& locale = QLocale());
// The same onto a device.
void writeReportCsv(const Report& report, QIODevice& out, const QLocale& locale = QLocale());

}  // namespace tally::reports
