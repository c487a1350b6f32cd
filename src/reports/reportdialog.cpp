/*
 * Lets the user choose a report and its options, then previews, prints or saves it. The boxes hold
 * the whole state: request() reads them into a ReportRequest and setRequest() writes one back.
 * Each command goes through buildFor(), which has build() check the request and make the report
 * anew from the tables, and which tells the user of a failure. The boxes depend on each other in
 * order: the kind decides which tables are offered, and the table decides which fields can be
 * sorted and filtered by. The outcome of a command stands in the note at the bottom.
 */
#include "reports/reportdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <optional>
#include <tuple>

#include "data/catalogue.h"
#include "data/datafolder.h"
#include "data/datetext.h"
#include "data/ledgertotals.h"
#include "data/recordset.h"
#include "forms/busypointer.h"
#include "forms/commondialog.h"
#include "forms/keys.h"
#include "forms/platform.h"
#include "forms/toolwindow.h"
#include "reports/ledgerreport.h"
#include "reports/monthlyreport.h"
#include "reports/output.h"
#include "reports/tablelistreport.h"

namespace tally::reports {

namespace {

// Also the name by which showReportDialog() finds a dialog it made before.
const QString kDialogName = QStringLiteral("dlgReport");
const QString kTitle = QStringLiteral("Reports");
// A preview or print of more pages than this is asked about first.
constexpr int kPagesToAskAbout = 500;

using forms::BusyPointer;
using forms::named;

// A date typed into a period box, read as the tables' dates are.
std::optional<QDate> readDate(const QString& text) {
    const QLocale locale;
    // Text that cannot be read gives no value, which periodEdited() shows as "(not a date)" and
    // request() turns into an invalid date.
    return data::DateReader(data::userTextFormat(locale), locale).read(text);
}

}  // namespace

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(kDialogName);
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    forms::setHelpSection(this, QStringLiteral("reports"));
    setWindowFlags(forms::kToolWindowFlags);
    setWindowModality(Qt::WindowModal);

    kind_ = named(new QComboBox, QStringLiteral("cboReportKind"), QStringLiteral("Report"));
    kind_->addItem(QStringLiteral("Table list"), static_cast<int>(ReportKind::TableList));
    kind_->addItem(QStringLiteral("Ledger for a period"), static_cast<int>(ReportKind::Ledger));
    kind_->addItem(QStringLiteral("Income and expenses by month"),
                   static_cast<int>(ReportKind::IncomeAndExpenses));
    table_ = named(new QComboBox, QStringLiteral("cboReportTable"), QStringLiteral("Table"));

    sort_ = named(new QComboBox, QStringLiteral("cboReportSort"), QStringLiteral("Sort by"));
    descending_ = named(new QCheckBox(QStringLiteral("D&escending")),
                        QStringLiteral("chkReportDescending"), QStringLiteral("Descending"));
    filter_ = named(new QLineEdit, QStringLiteral("txtReportFilter"), QStringLiteral("Filter"));
    filter_->setClearButtonEnabled(true);
    filterIn_ = named(new QComboBox, QStringLiteral("cboReportFilterIn"), QStringLiteral("In"));
    matchCase_ = named(new QCheckBox(QStringLiteral("Match c&ase")),
                       QStringLiteral("chkReportMatchCase"), QStringLiteral("Match case"));
    wholeField_ = named(new QCheckBox(QStringLiteral("W&hole field")),
                        QStringLiteral("chkReportWholeField"), QStringLiteral("Whole field"));

    from_ = named(new QLineEdit, QStringLiteral("txtReportFrom"), QStringLiteral("From"));
    to_ = named(new QLineEdit, QStringLiteral("txtReportTo"), QStringLiteral("To"));
    // The example's 31 can only be a day, so it shows the order in which the locale writes day and
    // month. The signal also comes when setRequest() fills the boxes, which is how the period
    // label gets its first text.
    for (QLineEdit* d : {from_, to_}) {
        d->setPlaceholderText(reportDate(QDate(2027, 1, 31)));
        d->setToolTip(QStringLiteral("A date as you write one: %1, 2027-01-31 or 31 January 2027")
                          .arg(reportDate(QDate(2027, 1, 31))));
        d->setMaximumWidth(fontMetrics().averageCharWidth() * 22);
        connect(d, &QLineEdit::textChanged, this, &ReportDialog::periodEdited);
    }
    periodLabel_ = named(new QLabel, QStringLiteral("lblReportPeriod"), QStringLiteral("Period"));

    auto* kindLabel = new QLabel(QStringLiteral("&Report:"));
    kindLabel->setBuddy(kind_);
    tableLabel_ = new QLabel(QStringLiteral("&Table:"));
    tableLabel_->setBuddy(table_);
    auto* top = new QFormLayout;
    top->addRow(kindLabel, kind_);
    top->addRow(tableLabel_, table_);

    // The options of the table list sit in one widget and the period in another, so that
    // kindChanged() can show or hide each with one call.
    listPart_ = new QWidget;
    auto* list = new QGridLayout(listPart_);
    list->setContentsMargins(0, 0, 0, 0);
    auto* sortLabel = new QLabel(QStringLiteral("&Sort by:"));
    sortLabel->setBuddy(sort_);
    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"));
    filterLabel->setBuddy(filter_);
    auto* inLabel = new QLabel(QStringLiteral("&In:"));
    inLabel->setBuddy(filterIn_);
    list->addWidget(sortLabel, 0, 0);
    list->addWidget(sort_, 0, 1);
    list->addWidget(descending_, 0, 2, 1, 2);
    list->addWidget(filterLabel, 1, 0);
    list->addWidget(filter_, 1, 1);
    list->addWidget(inLabel, 1, 2);
    list->addWidget(filterIn_, 1, 3);
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase_);
    options->addWidget(wholeField_);
    options->addStretch(1);
    list->addLayout(options, 2, 1, 1, 3);

    periodPart_ = new QWidget;
    auto* periodRows = new QVBoxLayout(periodPart_);
    periodRows->setContentsMargins(0, 0, 0, 0);
    auto* period = new QHBoxLayout;
    periodRows->addLayout(period);
    periodRows->addWidget(periodLabel_);
    auto* fromLabel = new QLabel(QStringLiteral("Fro&m:"));
    fromLabel->setBuddy(from_);
    auto* toLabel = new QLabel(QStringLiteral("T&o:"));
    toLabel->setBuddy(to_);
    period->addWidget(fromLabel);
    period->addWidget(from_);
    period->addSpacing(12);
    period->addWidget(toLabel);
    period->addWidget(to_);
    period->addStretch(1);

    auto button = [this](const char* name, const char* caption, const char* spoken) {
        auto* b = named(new QPushButton(QString::fromUtf8(caption)), QLatin1String(name),
                        QString::fromUtf8(spoken));
        // A QPushButton in a dialog is an auto-default button and would take over Enter when
        // focused. With that off, Enter stays with Preview, the default button set below.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* previewButton = button("cmdReportPreview", "Pre&view", "Preview");
    previewButton->setDefault(true);
    QPushButton* printButton = button("cmdReportPrint", "&Print\u2026", "Print");
    QPushButton* pdfButton = button("cmdReportPdf", "Save P&DF\u2026", "Save PDF");
    QPushButton* csvButton = button("cmdReportCsv", "Save &CSV\u2026", "Save CSV");
    QPushButton* closeButton = button("cmdReportClose", "Close", "Close");
    closeButton->setToolTip(QStringLiteral("Close (Esc)"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {previewButton, printButton, pdfButton, csvButton}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    note_ = named(new QLabel, QStringLiteral("lblReportNote"), QStringLiteral("Report result"));
    note_->setWordWrap(true);
    // Lets the user copy an error or a file's path out of the note.
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(listPart_);
    all->addWidget(periodPart_);
    all->addLayout(buttons);
    all->addWidget(note_);

    // Connected only now because adding the first item to a combo box already changes its index.
    // Connected earlier, that would run kindChanged() before the widgets it shows and hides exist.
    connect(kind_, &QComboBox::currentIndexChanged, this, &ReportDialog::kindChanged);
    connect(table_, &QComboBox::currentIndexChanged, this, &ReportDialog::tableChanged);
    connect(previewButton, &QPushButton::clicked, this, &ReportDialog::preview);
    connect(printButton, &QPushButton::clicked, this, &ReportDialog::print);
    connect(pdfButton, &QPushButton::clicked, this, &ReportDialog::savePdf);
    connect(csvButton, &QPushButton::clicked, this, &ReportDialog::saveCsv);
    // reject() hides the dialog without deleting it, so showReportDialog() can find it and use it
    // again.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the tables, fields and dates with the defaults, so the boxes are usable before a
    // caller sets a request of its own.
    setRequest(ReportRequest{});
}

// The order matters: the kind fills the table box, and the table fills the sort and field boxes.
// An entry chosen before its box is filled would not be found, or would be lost when the box is
// cleared.
void ReportDialog::setRequest(const ReportRequest& r) {
    // Holds off the kindChanged() that the new index may signal. The call below then runs once in
    // either case, also when the index stays the same and no signal comes, as on the first call
    // from the constructor.
    setting_ = true;
    kind_->setCurrentIndex(kind_->findData(static_cast<int>(r.kind)));
    setting_ = false;
    kindChanged();
    // A table that this kind of report does not offer leaves the choice made by kindChanged().
    if (!r.table.isEmpty() && table_->findData(r.table) >= 0) {
        table_->setCurrentIndex(table_->findData(r.table));
    }
    tableChanged();
    // findData() gives -1 for a field the table lacks; the box then falls back to its first entry,
    // "Table order".
    sort_->setCurrentIndex(std::max(0, sort_->findData(r.sortField)));
    descending_->setChecked(r.order == Qt::DescendingOrder);
    filter_->setText(r.filter.text);
    // The box can show one field or all of them, so a filter on no field or on several stands as
    // "All fields".
    filterIn_->setCurrentIndex(
        r.filter.fields.size() == 1 ? std::max(0, filterIn_->findData(r.filter.fields[0])) : 0);
    matchCase_->setChecked(r.filter.matchCase);
    wholeField_->setChecked(r.filter.wholeField);
    const QDate today = QDate::currentDate();
    QDate from = r.from;
    QDate to = r.to;
    // One missing date replaces both, so the period is never half the caller's and half the
    // default. Income and expenses get the current calendar year, other kinds the current month.
    if (!from.isValid() || !to.isValid()) {
        if (r.kind == ReportKind::IncomeAndExpenses) {
            from = QDate(today.year(), 1, 1);
            to = QDate(today.year(), 12, 31);
        } else {
            from = QDate(today.year(), today.month(), 1);
            // Finds the month's last day whatever its length: 1 February 2027 goes to 1 March,
            // then back to 28 February.
            to = from.addMonths(1).addDays(-1);
        }
    }
    // The dates pass through text: request() reads them back out of the boxes with readDate().
    from_->setText(reportDate(from));
    to_->setText(reportDate(to));
    setNote(QString());
}

ReportRequest ReportDialog::request() const {
    ReportRequest r;
    r.kind = static_cast<ReportKind>(kind_->currentData().toInt());
    r.table = table_->currentData().toString();
    r.sortField = sort_->currentData().toString();
    r.order = descending_->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder;
    r.filter.text = filter_->text();
    r.filter.matchCase = matchCase_->isChecked();
    r.filter.wholeField = wholeField_->isChecked();
    r.filter.locale = QLocale();
    // Entry 0 is "All fields", which has no field name of its own; the filter then gets the
    // table's columns by name.
    if (filterIn_->currentIndex() > 0) {
        r.filter.fields << filterIn_->currentData().toString();
    } else {
        r.filter.fields = listColumns(r.table).fields;
    }
    // An unreadable date becomes an invalid QDate here without complaint. build() reports it, and
    // only for the kinds that use a period.
    r.from = readDate(from_->text()).value_or(QDate());
    r.to = readDate(to_->text()).value_or(QDate());
    return r;
}

// Refills the table box for the chosen kind and shows the options that belong to it. It ends in
// tableChanged(), as another table may now be chosen.
void ReportDialog::kindChanged() {
    if (setting_) {
        return;
    }
    const auto kind = static_cast<ReportKind>(kind_->currentData().toInt());
    const QString was = table_->currentData().toString();
    {
        // Clearing and filling the box would signal for its changes of index and run
        // tableChanged() on a half-filled list. The signals are blocked until the brace closes,
        // and tableChanged() is called once below.
        const QSignalBlocker block(table_);
        table_->clear();
        for (const data::FormTable& t : data::catalogue()) {
            // The table list takes every table in the catalogue, the ledger those with ledger
            // columns. Income and expenses take none, so the box, hidden for that kind, is then
            // empty.
            const bool fits =
                kind == ReportKind::TableList ||
                (kind == ReportKind::Ledger && data::ledgerColumns(t.table) != nullptr);
            if (fits) {
                table_->addItem(t.title, t.table);
            }
        }
        // Keeps the table chosen before if it is still offered, else takes the first.
        table_->setCurrentIndex(std::max(0, table_->findData(was)));
    }
    const bool tables = kind != ReportKind::IncomeAndExpenses;
    table_->setVisible(tables);
    tableLabel_->setVisible(tables);
    listPart_->setVisible(kind == ReportKind::TableList);
    periodPart_->setVisible(kind != ReportKind::TableList);
    tableChanged();
    // The parts shown have changed, so the window is fitted to them again.
    adjustSize();
}

// Rebuilds the sort and field boxes for the table. The choices are read before the boxes are
// cleared and kept where the new table has a field of the same name; otherwise the boxes return to
// "Table order" and "All fields".
void ReportDialog::tableChanged() {
    const QStringList fields = listColumns(table_->currentData().toString()).fields;
    const QString sorted = sort_->currentData().toString();
    const QString in = filterIn_->currentData().toString();
    sort_->clear();
    sort_->addItem(QStringLiteral("Table order"), QString());
    filterIn_->clear();
    filterIn_->addItem(QStringLiteral("All fields"), QString());
    for (const QString& f : fields) {
        sort_->addItem(f, f);
        filterIn_->addItem(f, f);
    }
    sort_->setCurrentIndex(std::max(0, sort_->findData(sorted)));
    filterIn_->setCurrentIndex(std::max(0, filterIn_->findData(in)));
}

// Spells out the dates as they were understood while the user types, so that a day and month read
// the other way round show before a report is made.
void ReportDialog::periodEdited() {
    const std::optional<QDate> from = readDate(from_->text());
    const std::optional<QDate> to = readDate(to_->text());
    const QLocale locale;
    auto shown = [&locale](const std::optional<QDate>& d) {
        return d ? locale.toString(*d, QLocale::LongFormat) : QStringLiteral("(not a date)");
    };
    const QString text = QStringLiteral("%1 to %2").arg(shown(from), shown(to));
    periodLabel_->setText(text);
    // A screen reader takes the accessible name over the label's text, so the two are changed
    // together.
    periodLabel_->setAccessibleName(text);
}

// Checks the period, then hands the request to the function that makes its report. The period's
// errors are InvalidArgument, a code on which buildFor() bases its advice to the user.
Result<Report> ReportDialog::build() const {
    const ReportRequest r = request();
    const QString folder = data::dataFolder();
    // The table list has no period, so whatever stands in the hidden boxes does not stop it. For
    // the other kinds, From is checked before To and the first bad one is reported with the text
    // typed.
    if (r.kind != ReportKind::TableList) {
        const QString example = reportDate(QDate(2027, 1, 31));
        for (const auto& [box, date, name] :
             {std::tuple{from_, r.from, "From"}, std::tuple{to_, r.to, "To"}}) {
            if (!date.isValid()) {
                return Status::invalidArgument(
                    std::string(name) + ": \"" + box->text().toStdString() +
                    "\" is not a date; write it as " + example.toStdString() + " or 2027-01-31");
            }
        }
    }
    switch (r.kind) {
        case ReportKind::TableList:
            return tableListReport(folder, {r.table, r.sortField, r.order, r.filter});
        case ReportKind::Ledger:
            // Equal dates pass and make a period of one day.
            if (r.from > r.to) {
                return Status::invalidArgument("the period ends before it begins");
            }
            return ledgerReport(folder, r.table, r.from, r.to);
        case ReportKind::IncomeAndExpenses:
            if (r.from > r.to) {
                return Status::invalidArgument("the period ends before it begins");
            }
            return incomeAndExpensesReport(folder, r.from, r.to);
    }
    return Status::invalidArgument("no such report");
}

// Tells the failure twice: the message box draws attention to it, and the note still shows it once
// the box is closed.
void ReportDialog::fail(const QString& command, const QString& why) {
    setNote(QStringLiteral("%1 did not work: %2").arg(command, why));
    forms::Platform::instance().messageBox(
        this, QStringLiteral("The report could not be made.\n%1").arg(why), forms::kMbInformation,
        kTitle);
}

// `out` is written only on success; on failure the user has been told by the time this returns, so
// callers just stop.
bool ReportDialog::buildFor(const QString& command, Report& out) {
    // The inner function ends the life of `busy` before fail() can open its message box.
    Result<Report> built = [this] {
        const BusyPointer busy;
        return build();
    }();
    if (!built) {
        QString why = QString::fromStdString(built.status().message());
        // After this the text holds at least a full stop, so its first character exists even when
        // the status had no message. "the period ends before it begins" becomes "The period ends
        // before it begins. Correct it, then try again."
        if (!why.endsWith(QLatin1Char('.'))) {
            why += QLatin1Char('.');
        }
        why[0] = why[0].toUpper();
        // A period typed wrong is the user's to mend; anything else is the tables'.
        const QString next = built.status().code() == Status::Code::InvalidArgument
                                 ? QStringLiteral(" Correct it, then try again.")
                                 : QStringLiteral(" Check the data folder %1, then try again.")
                                       .arg(QDir::toNativeSeparators(data::dataFolder()));
        fail(command, why + next);
        return false;
    }
    out = std::move(built.value());
    return true;
}

void ReportDialog::preview() {
    Report report;
    if (!buildFor(QStringLiteral("Preview"), report)) {
        return;
    }
    // Counted on the locale's own page before anything is shown, so that a very long report can
    // still be declined. Exactly 500 pages pass without a question.
    const int pages = reportPageCount(report, reportPageLayout(report));
    if (pages > kPagesToAskAbout &&
        !forms::Platform::instance().question(
            this, QStringLiteral("The report takes %1 pages. Show them all?").arg(pages), kTitle,
            false)) {
        return;
    }
    // Takes away the result of an earlier command, which would otherwise seem to speak of this
    // preview.
    setNote(QString());
    previewReport(this, report);
}

void ReportDialog::print() {
    Report report;
    if (!buildFor(QStringLiteral("Print"), report)) {
        return;
    }
    const int pages = reportPageCount(report, reportPageLayout(report));
    if (pages > kPagesToAskAbout &&
        !forms::Platform::instance().question(
            this, QStringLiteral("The report takes %1 pages. Print them all?").arg(pages), kTitle,
            false)) {
        return;
    }
    QString error;
    if (printReport(this, report, &error)) {
        setNote(QStringLiteral("Sent %1 %2 to the printer.")
                    .arg(pages)
                    .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
    } else if (!error.isEmpty()) {
        setNote(QStringLiteral("Print did not work: %1").arg(error));
        forms::Platform::instance().messageBox(
            this, QStringLiteral("The report could not be printed.\n%1").arg(error),
            forms::kMbInformation, kTitle);
    }
}

// Proposes a file in the home folder, such as "Checking ledger 2027-01-01 to 2027-01-31.pdf" for a
// table titled Checking. The dates are in ISO form because a locale's short date may hold slashes,
// which would split the file name into folders.
QString ReportDialog::saveName(const QString& extension) const {
    const ReportRequest r = request();
    QString name = r.kind == ReportKind::IncomeAndExpenses ? QStringLiteral("Income and Expenses")
                                                           : table_->currentText();
    if (r.kind == ReportKind::Ledger) {
        name += QStringLiteral(" ledger");
    }
    if (r.kind != ReportKind::TableList) {
        name += QStringLiteral(" %1 to %2")
                    .arg(r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate));
    }
    return QDir::home().filePath(name + QLatin1Char('.') + extension);
}

void ReportDialog::savePdf() {
    forms::CommonDialog dialog(this, QStringLiteral("ReportSaveDialog"));
    dialog.filter = QStringLiteral("PDF files|*.pdf");
    dialog.defaultExt = QStringLiteral("pdf");
    dialog.fileName = saveName(dialog.defaultExt);
    dialog.dialogTitle = QStringLiteral("Save PDF");
    Report report;
    // The file is asked for first, so cancelling costs no reading of tables. The report is built
    // only once a name is chosen.
    if (!dialog.showSave(this) || !buildFor(QStringLiteral("Save PDF"), report)) {
        return;
    }
    if (const Status s = saveReportPdf(report, dialog.fileName); !s) {
        fail(QStringLiteral("Save PDF"), QString::fromStdString(s.message()));
        return;
    }
    const int pages = reportPageCount(report, reportPageLayout(report));
    // The path goes in with the last arg() call, after the number. A "%1" in a file name is thus
    // not taken for a place to fill.
    setNote(QStringLiteral("Saved %1 %2 as %3.")
                .arg(pages)
                .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                     QDir::toNativeSeparators(dialog.fileName)));
}

void ReportDialog::saveCsv() {
    forms::CommonDialog dialog(this, QStringLiteral("ReportSaveDialog"));
    dialog.filter = QStringLiteral("CSV files|*.csv");
    dialog.defaultExt = QStringLiteral("csv");
    dialog.fileName = saveName(dialog.defaultExt);
    dialog.dialogTitle = QStringLiteral("Save CSV");
    Report report;
    if (!dialog.showSave(this) || !buildFor(QStringLiteral("Save CSV"), report)) {
        return;
    }
    if (const Status s = saveReportCsv(report, dialog.fileName); !s) {
        fail(QStringLiteral("Save CSV"), QString::fromStdString(s.message()));
        return;
    }
    // The heading row counts as well: a report of 12 lines is saved as 13.
    setNote(QStringLiteral("Saved %1 lines as %2.")
                .arg(report.lineCount() + 1)
                .arg(QDir::toNativeSeparators(dialog.fileName)));
}

QString ReportDialog::note() const {
    return note_->text();
}

void ReportDialog::setNote(const QString& text) {
    note_->setText(text);
    // An empty note goes back to the name given in the constructor, so that a screen reader still
    // has something to call it.
    note_->setAccessibleName(text.isEmpty() ? QStringLiteral("Report result") : text);
}

// Keeps one dialog to a parent: a hidden one is found by name among the direct children and shown
// again, with its boxes set to the new request. `parent` must not be null, as it is searched
// first; it owns the dialog.
ReportDialog* showReportDialog(QWidget* parent, const ReportRequest& request) {
    auto* dialog = parent->findChild<ReportDialog*>(kDialogName, Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) {
        dialog = new ReportDialog(parent);
    }
    dialog->setRequest(request);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

}  // namespace tally::reports
