// The Reports window: which report, of which table, for which period or selection, and what to
// do with it: preview it on screen, print it, save it as PDF or as CSV. Opened from the main
// window's Reports menu and from a data form (its List window's Report, a ledger's Ctrl+P),
// preset from there; window-modal over the window it was opened from, Esc closes it.
//
// Controls (objectNames): `dlgReport`; `cboReportKind` ("Table list", "Ledger for a period",
// "Income and expenses by month"); `cboReportTable`; for a table list `cboReportSort` ("Table
// order", then the fields), `chkReportDescending`, `txtReportFilter`, `cboReportFilterIn`
// ("All fields", then the fields), `chkReportMatchCase`, `chkReportWholeField`; for the
// others `txtReportFrom` and `txtReportTo`, read as the tables' dates are read
// (data/datetext.h: the user's order, ISO, the month in words), and `lblReportPeriod`, which
// shows the period as read; `cmdReportPreview` (the default button), `cmdReportPrint`,
// `cmdReportPdf`, `cmdReportCsv`, `cmdReportClose`; `lblReportNote`, which tells what the last
// command did.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include "core/status.h"
#include "data/find.h"
#include "reports/report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tally::reports {

enum class ReportKind { TableList, Ledger, IncomeAndExpenses };

struct ReportRequest {
    ReportKind kind = ReportKind::TableList;
    QString table = {};  // the catalogue table; "" for the first that fits the kind
    // Table list: the sort and filter (a List window's).
    QString sortField = {};
    Qt::SortOrder order = Qt::AscendingOrder;
    data::FindQuery filter = {};
    // Ledger and income and expenses: the period; invalid dates take this month (ledger) or
    // this year (income and expenses). request() gives invalid dates for boxes that hold no
    // date.
    QDate from = {};
    QDate to = {};
};

class ReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportDialog(QWidget* parent);

    // Sets every control as the request says.
    void setRequest(const ReportRequest& request);
    // What the controls ask for now.
    ReportRequest request() const;
    // The report they ask for, read from the data folder's tables now.
    Result<Report> build() const;

    // The four commands. Each reads the tables afresh; a failure is told in a message box and
    // the note says what happened.
    void preview();
    void print();
    void savePdf();
    void saveCsv();
    QString note() const;

private:
    void kindChanged();
    void tableChanged();
    void periodEdited();
    // Builds the report with the pointer an hourglass; tells the user the failure.
    bool buildFor(const QString& command, Report& out);
    void fail(const QString& command, const QString& why);
    QString saveName(const QString& extension) const;
    void setNote(const QString& text);

    QComboBox* kind_ = nullptr;
    QComboBox* table_ = nullptr;
    QComboBox* sort_ = nullptr;
    QCheckBox* descending_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QComboBox* filterIn_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeField_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLabel* periodLabel_ = nullptr;
    QWidget* listPart_ = nullptr;
    QWidget* periodPart_ = nullptr;
    QLabel* tableLabel_ = nullptr;
    QLabel* note_ = nullptr;
    bool setting_ = false;
};

// Opens the Reports window over `parent`, set up as the request says (one window per parent,
// made on first use). Returns it.
ReportDialog* showReportDialog(QWidget* parent, const ReportRequest& request);

}  // namespace tally::reports
