// Reports, read back by their peers: the PDF through poppler's pdftotext and pdfinfo, the CSV
// through Python's csv module. A ledger for a period (dates in many forms, entries in date
// order, totals that leave no-numbers out and name them, balances, undated entries apart),
// income and expenses by month with the year's totals, a table list with its sort and filter;
// every page with its head and "Page N of M" on the locale's paper; and the Reports window's
// commands through the scripted platform.
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "reports/ledgerreport.h"
#include "reports/monthlyreport.h"
#include "reports/output.h"
#include "reports/reportdialog.h"
#include "reports/tablelistreport.h"
#include "support/datafolder.h"
#include "support/testplatform.h"

using namespace tally::reports;
using tally::Result;
using tally::testsupport::DataFolder;
using tally::testsupport::TestPlatform;

namespace {

// Taken by csvOf when no locale is given, and made the default locale by init, so a test that
// names no locale reads and writes dates and amounts the US way.
const QLocale kUs(QStringLiteral("en_US"));

// The CSV's text after its byte-order mark, or a note that the mark is missing.
QString csvOf(const Report& report, const QLocale& locale = kUs) {
    // The report is written into memory, so no file is needed. A missing mark comes back as text
    // instead of failing here, and the caller's comparison then shows it as the reason.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeReportCsv(report, buffer, locale);
    // These three bytes are U+FEFF in UTF-8. They are matched as raw bytes before decoding, so the
    // check does not depend on how the decoder treats the mark.
    const QByteArray bom("\xEF\xBB\xBF");
    if (!buffer.data().startsWith(bom)) {
        return QStringLiteral("<no byte-order mark>");
    }
    return QString::fromUtf8(buffer.data().mid(bom.size()));
}

// What a program prints: its standard output, or a note of its failure.
QString run(const QString& program, const QStringList& arguments) {
    // Program and arguments go to the process separately, with no shell between them, so paths
    // with spaces and the multi-line Python script arrive unchanged.
    QProcess p;
    p.start(program, arguments);
    // False from waitForFinished covers a program that did not start as well as one still running
    // after 60 seconds. It is tested first because the exit code means something only once the
    // process has finished.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page 0 stands for the whole document; pages count from 1. With -layout pdftotext keeps the
// columns side by side, so the cells of a row stay on one line of text.
QString pdfText(const QString& pdf, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    // First and last page are set to the same number, which limits the output to that one page.
    if (page > 0) {
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    }
    // The closing "-" sends the text to standard output, which is what run returns. If the program
    // fails, run's note is returned as the text, and the caller's search then misses what it
    // expects.
    return run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

// The rows Python's csv module reads, each joined with "|".
QStringList pythonRows(const QString& csv, char delimiter) {
    // newline='' leaves the line ends to the csv module and utf-8-sig drops the byte-order mark,
    // so the first header is read without it. Under -c, sys.argv[1] is the first argument after
    // the script, here the CSV's path. The script may hold no other %1, as arg puts the delimiter
    // there.
    const QString script = QStringLiteral(
                               "import csv,sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                               "    for row in csv.reader(f, delimiter='%1'):\n"
                               "        print('|'.join(row))\n")
                               .arg(QLatin1Char(delimiter));
    // Skipping empty parts drops the piece after the last newline, and with it any blank row. A
    // failed run gives a list of one line, the failure note.
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), script, csv})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

// Tests share no tables: init gives each one a new data folder and a freshly installed scripted
// platform, and cleanup undoes the locale. Only the output folder lasts for the whole run, so the
// files a test writes there need names that no other test relies on. Tests that need poppler or
// Python skip themselves, or the part concerned, where the program is missing.
class TestReports : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DataFolder> folder_;
    // Not owned: it points at what TestPlatform::install returned, and init sets it anew before
    // each test.
    TestPlatform* platform_ = nullptr;
    QTemporaryDir out_;

    // A checking table as people keep it: dates written every way, an entry that is no
    // number, one with no date at all, one after the period.
    bool checking() {
        // NUMBER, DATE, ACCT_#, BANK_NAME, BEGINNING_, DEPOSIT, WITHDRAWL, ENDING_BAL
        return folder_->create(
            QStringLiteral("checking"),
            {{"NUMBER", tally::dbase::FieldType::Character, 10, 0},
             {"DATE", tally::dbase::FieldType::Character, 20, 0},
             {"ACCT_#", tally::dbase::FieldType::Character, 10, 0},
             {"BANK_NAME", tally::dbase::FieldType::Character, 20, 0},
             {"BEGINNING_", tally::dbase::FieldType::Character, 12, 0},
             {"DEPOSIT", tally::dbase::FieldType::Character, 12, 0},
             {"WITHDRAWL", tally::dbase::FieldType::Character, 12, 0},
             {"ENDING_BAL", tally::dbase::FieldType::Character, 12, 0}},
            {{"1001", "01/05/2027", "44", "Harbor", "100", "50", "", "150"},
             {"1002", "2027-01-02", "44", "Harbor", "80", "20", "", "100"},
             {"1003", "Jan 20 2027", "44", "Harbor", "150", "", "30.25", "119.75"},
             {"1004", "02/01/2027", "44", "Harbor", "119.75", "1000", "", "1119.75"},
             {"1005", "soon", "44", "Harbor", "", "999", "", ""},
             {"1006", "01/31/2027", "44", "Harbor", "119.75", "12,5", "", "119.75"}});
    }

private Q_SLOTS:
    // Qt Test calls this before every test and before every row of a data-driven one, so rows do
    // not see one another's tables, queued answers or messages.
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        QVERIFY(folder_->isValid());
        QVERIFY(out_.isValid());
        // Some calls below, such as saveReportPdf, are given no locale. Fixing the default keeps
        // their results independent of the machine's settings; a test for another locale changes
        // it after this point.
        QLocale::setDefault(kUs);
    }
    // Runs after a failed test too, so a German default set by one test does not reach the next.
    void cleanup() {
        folder_.reset();
        QLocale::setDefault(QLocale::c());
    }

    // The entries of the period in date order, the totals over them, the balances of its
    // first and last entry, and the entry without a date apart at the end.
    void ledgerForAPeriod() {
        QVERIFY(checking());
        // Both ends of the period belong to it: record 6, dated January 31, is in, and record 4,
        // dated February 1, is out. Record 5 has "soon" for a date and can be placed neither in
        // nor out.
        Result<Report> r = ledgerReport(folder_->path(), QStringLiteral("checking"),
                                        QDate(2027, 1, 1), QDate(2027, 1, 31), kUs);
        QVERIFY2(r.ok(), r.status().message().c_str());
        // CSV records end in CR LF. Splitting on it gives one line per record here, because no
        // field in this table holds a line break.
        const QStringList lines = csvOf(*r).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("NUMBER,DATE,ACCT_#,BANK_NAME,BEGINNING_,DEPOSIT,"
                                          "WITHDRAWL,ENDING_BAL"));
        // Sorted by the date's value, not its text: January 2, 5, 20 and 31, so record 2 comes
        // before record 1. The date itself stays as typed. Amounts that can be read get two
        // decimals, empty ones stay empty, and "12,5", no number in the US format, is kept as
        // typed and quoted because it holds the delimiter.
        QCOMPARE(lines.mid(1, 4),
                 (QStringList{"1002,2027-01-02,44,Harbor,80.00,20.00,,100.00",
                              "1001,01/05/2027,44,Harbor,100.00,50.00,,150.00",
                              "1003,Jan 20 2027,44,Harbor,150.00,,30.25,119.75",
                              "1006,01/31/2027,44,Harbor,119.75,\"12,5\",,119.75"}));
        // Deposits are 20 + 50 = 70.00, with "12,5" left out; withdrawals are 30.25. The balance
        // columns stay blank, as a sum of balances would mean nothing.
        QCOMPARE(lines[5], QStringLiteral("Total,,,,,70.00,30.25,"));
        // The notes below the table are looked up anywhere in the text, so this test does not fix
        // their order or line numbers.
        const QString all = lines.join(QLatin1Char('\n'));
        // Net is 70.00 - 30.25 = 39.75. Four entries are counted but only two deposits, since
        // "12,5" is an entry without a usable amount. The balances come from the first and last
        // entry by date, records 2 and 6; record numbers are places in the table from 1, not the
        // NUMBER column. Notes that hold a comma or quotes appear quoted, with their inner quotes
        // doubled.
        for (const char* expected :
             {"Entries: 4", "Deposits (DEPOSIT): 70.00 in 2 entries",
              "Withdrawals (WITHDRAWL): 30.25 in 1 entry", "Net (deposits less withdrawals): 39.75",
              "Opening balance: 80.00 (BEGINNING_ of record 2)",
              "Closing balance: 119.75 (ENDING_BAL of record 6)",
              "\"Entries that are not numbers, left out of the sums: 1\"",
              "\"Record 6, DEPOSIT: \"\"12,5\"\"\"",
              "\"Entries whose DATE cannot be read as a date, not in the totals: 1\"",
              "1005,soon,44,Harbor,,999.00,,"}) {
            QVERIFY2(all.contains(QString::fromUtf8(expected)), expected);
        }
        QVERIFY(!all.contains(QStringLiteral("1004")));  // after the period
    }

    // The PDF reads back with its head, its page numbers and the amounts in the locale's
    // format, on the locale's paper.
    void pdfReadsBack_data() {
        // The same table is read under both locales, so the rows differ in which entries fall in
        // the period as well as in how dates and amounts are printed.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("deposits");
        QTest::newRow("US Letter") << "en_US"
                                   << "letter"
                                   << "1/1/2027 to 1/31/2027"
                                   << "70.00";
        // In German order 01/05/2027 is the 1st of May, and 01/31/2027 no date at all.
        QTest::newRow("German A4") << "de_DE"
                                   << "A4"
                                   << "01.01.2027 to 31.01.2027"
                                   << "20,00";
    }
    void pdfReadsBack() {
        // pdfinfo, used at the end, comes in the same package, so one lookup decides for both.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed");
        }
        QFETCH(QString, locale);
        QFETCH(QString, paper);
        QFETCH(QString, period);
        QFETCH(QString, deposits);
        // The locale is set as the default as well as passed to ledgerReport, because
        // saveReportPdf takes none and the paper is expected to follow it.
        QLocale::setDefault(QLocale(locale));
        QVERIFY(checking());
        Result<Report> r = ledgerReport(folder_->path(), QStringLiteral("checking"),
                                        QDate(2027, 1, 1), QDate(2027, 1, 31), QLocale(locale));
        QVERIFY(r.ok());
        // Named after the locale, so the second row does not overwrite the first row's file.
        const QString pdf = out_.filePath(locale + QStringLiteral(".pdf"));
        QVERIFY(saveReportPdf(*r, pdf).ok());
        const QString text = pdfText(pdf);
        // The title shows the table's name with a capital, the line below it the name as it was
        // given. The printed date is built with the same locale as the report, so it matches in
        // both rows.
        for (const QString& expected :
             {QStringLiteral("Checking ledger"), QStringLiteral("Table checking"), period,
              QStringLiteral("Printed ") + reportDate(QDate::currentDate(), QLocale(locale)),
              QStringLiteral("Page 1 of 1"), deposits, QStringLiteral("Total")}) {
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" in:\n") + text));
        }
        // pdfinfo adds the paper's name to the page size, "letter" in lower case or "A4", and the
        // data rows spell it the same way.
        QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(paper));
    }

    // A long list runs over pages; each carries the title, the table and "Page N of M".
    void everyPageCarriesItsHead() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed");
        }
        QList<QStringList> rows;
        // Names are padded to three digits so that their order as text is their order as numbers.
        // Unpadded, "Customer 99" would sort after "Customer 150" and the checks on the first and
        // last page would not hold.
        for (int i = 1; i <= 150; ++i) {
            rows << QStringList{QStringLiteral("Customer %1").arg(i, 3, 10, QLatin1Char('0')),
                                QStringLiteral("%1 Main St").arg(i)};
        }
        QVERIFY(folder_->createTable(QStringLiteral("Customer"), rows));
        // The empty filter lets every record through, which is why the head is expected to say
        // "All 150 records".
        TableListRequest request{
            QStringLiteral("Customer"), QStringLiteral("NAME"), Qt::DescendingOrder, {}};
        Result<Report> r = tableListReport(folder_->path(), request, kUs);
        QVERIFY(r.ok());
        const QString pdf = out_.filePath(QStringLiteral("long.pdf"));
        QVERIFY(saveReportPdf(*r, pdf).ok());
        // The count comes from laying the report out again for US paper. It can be held against
        // the saved file because init made the same locale the default.
        const int pages = reportPageCount(*r, reportPageLayout(*r, kUs));
        // At least three pages means there is one between the first and the last. The exact number
        // is left open, since it depends on the layout.
        QVERIFY(pages >= 3);
        // Pages are read one at a time; in the text of the whole document, the head of page 1
        // would satisfy the search for the others.
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfText(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                     qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Customers")));
            QVERIFY(text.contains(QStringLiteral("All 150 records, by NAME, descending")));
            QVERIFY(text.contains(QStringLiteral("NAME")));
        }
        // Descending by name, record 150 opens the first page and record 1 closes the last, so no
        // rows were lost at either end.
        QVERIFY(pdfText(pdf, 1).contains(QStringLiteral("Customer 150")));
        QVERIFY(pdfText(pdf, pages).contains(QStringLiteral("Customer 001")));
    }

    // A month per line with its sums, the year's total, the period's total across years; an
    // amount that is no number named, a record without a date apart.
    void incomeAndExpensesByMonth() {
        // AMOUNT, FROM/TO, FOR, DATE, NOTES
        QVERIFY(folder_->createTable(QStringLiteral("Income"), {{"100", "A", "", "01/10/2027"},
                                                                {"50.50", "B", "", "Jan 20, 2027"},
                                                                {"10", "C", "", "2027-02-03"},
                                                                {"5", "D", "", "12/15/2026"},
                                                                {"7", "E", "", "soon"},
                                                                {"twelve", "F", "", "03/01/2027"},
                                                                {"1,000", "G", "", "04/01/2027"}}));
        // The expenses come from the table Zeft. "1,000" is read as one thousand, its comma being
        // a US group separator, and "3/5/27" as March 5, 2027.
        QVERIFY(folder_->createTable(
            QStringLiteral("Zeft"), {{"30", "X", "", "01/11/2027"}, {"1,000", "Y", "", "3/5/27"}}));
        // The period runs over a year's end, so two year totals are due. The income of April 1
        // lies after it and must not be counted.
        Result<Report> r =
            incomeAndExpensesReport(folder_->path(), QDate(2026, 12, 1), QDate(2027, 3, 31), kUs);
        QVERIFY2(r.ok(), r.status().message().c_str());
        const QStringList lines = csvOf(*r).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0],
                 QStringLiteral("Month,Income,Expenses,Net,Income entries,Expense entries"));
        // January is 100 + 50.50 = 150.50 less 30, or 120.50. The 2027 total is 150.50 + 10 =
        // 160.50 less 1030, or -869.50. "twelve" is dated in March but counts neither as a sum nor
        // as an entry, so March shows 0 income entries. The last piece is the blank line before
        // the period's total.
        QCOMPARE(lines.mid(1, 7),
                 (QStringList{"December 2026,5.00,0.00,5.00,1,0", "Total 2026,5.00,0.00,5.00,1,0",
                              "January 2027,150.50,30.00,120.50,2,1",
                              "February 2027,10.00,0.00,10.00,1,0",
                              "March 2027,0.00,1000.00,-1000.00,0,1",
                              "Total 2027,160.50,1030.00,-869.50,3,2", ""}));
        // Both years together: 5 + 160.50 = 165.50, less 1030 gives -864.50, with 1 + 3 income
        // entries and 2 expense entries.
        QCOMPARE(lines[8], QStringLiteral("Total of the period,165.50,1030.00,-864.50,4,2"));
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY(
            all.contains(QStringLiteral("Amounts that are not numbers, left out of the sums: 1")));
        QVERIFY(all.contains(QStringLiteral("Income record 6, AMOUNT: \"\"twelve\"\"")));
        QVERIFY(all.contains(
            QStringLiteral("Records whose DATE cannot be read as a date, not in the sums: 1")));
        // Without a date the record has no month to go to, so its amount is shown as typed, "7"
        // and not "7.00", and stays out of the totals above.
        QVERIFY(
            all.contains(QStringLiteral("Income record 5: DATE \"\"soon\"\", AMOUNT \"\"7\"\"")));
    }

    // The table list's CSV is what a German spreadsheet reads: ';' between fields, a decimal
    // comma, the list's sort and filter; Python's csv module reads it back whole.
    void tableListCsvReadsBack() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
            QSKIP("python3 is not installed");
        }
        const QLocale de(QStringLiteral("de_DE"));
        QLocale::setDefault(de);
        QVERIFY(folder_->createTable(QStringLiteral("Income"),
                                     {{"1.250,5", "Müller; Söhne", "Brot \"fein\"", "1.2.2027"},
                                      {"3", "Bäcker", "Semmeln", "3.2.2027"},
                                      {"n/a", "Zoe", "Kuchen", "4.2.2027"},
                                      {"99,95", "Anna", "Torte", "5.2.2027"}}));
        // "n" is looked for in FOR alone: it is in Brot "fein", Semmeln and Kuchen but not in
        // Torte. Anna's record drops out although her name has an n.
        tally::data::FindQuery filter;
        filter.text = QStringLiteral("n");
        filter.fields = {QStringLiteral("FOR")};
        Result<Report> r = tableListReport(
            folder_->path(),
            {QStringLiteral("Income"), QStringLiteral("FROM"), Qt::AscendingOrder, filter}, de);
        QVERIFY(r.ok());
        // The period line of a table list describes the selection instead of dates. Ascending
        // order goes unmentioned, while the descending list above says so.
        QCOMPARE(r->period, QStringLiteral("3 of 4 records with \"n\" in FOR, by FROM"));
        const QString csv = out_.filePath(QStringLiteral("income.csv"));
        QVERIFY(saveReportCsv(*r, csv, de).ok());
        // "1.250,5" loses its group dot and gains a second decimal, and "n/a" passes through as
        // typed. The name with ';' and the text with quotes come back as single fields, so the
        // quoting holds. The bar at each row's end is the empty NOTES column.
        QCOMPARE(pythonRows(csv, ';'),
                 (QStringList{"AMOUNT|FROM|FOR|DATE|NOTES", "3,00|Bäcker|Semmeln|3.2.2027|",
                              "1250,50|Müller; Söhne|Brot \"fein\"|1.2.2027|",
                              "n/a|Zoe|Kuchen|4.2.2027|"}));
    }

    // The territory decides, not the language: Spanish gives Letter for Mexico and A4 for Spain,
    // and French gives Letter for Canada. The C locale, which names no country, gets A4. The enum
    // travels as int, a type that test columns take without registration.
    void paperFollowsTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("paper");
        QTest::newRow("United States") << "en_US" << static_cast<int>(QPageSize::Letter);
        QTest::newRow("Canada") << "fr_CA" << static_cast<int>(QPageSize::Letter);
        QTest::newRow("Mexico") << "es_MX" << static_cast<int>(QPageSize::Letter);
        QTest::newRow("Philippines") << "en_PH" << static_cast<int>(QPageSize::Letter);
        QTest::newRow("United Kingdom") << "en_GB" << static_cast<int>(QPageSize::A4);
        QTest::newRow("Germany") << "de_DE" << static_cast<int>(QPageSize::A4);
        QTest::newRow("Spain") << "es_ES" << static_cast<int>(QPageSize::A4);
        QTest::newRow("C") << "C" << static_cast<int>(QPageSize::A4);
    }
    void paperFollowsTheLocale() {
        QFETCH(QString, locale);
        QFETCH(int, paper);
        QCOMPARE(static_cast<int>(localePaper(QLocale(locale))), paper);
    }

    // The Reports window: Save PDF and Save CSV through the save dialog (a name without its
    // extension gets one), Print through the print dialog, Preview through the preview; each
    // reads the tables afresh and says what it did; a table that cannot be read is told.
    void windowCommands() {
        QVERIFY(checking());
        QWidget owner;
        owner.setObjectName(QStringLiteral("owner"));
        // The window is expected to open with these values filled in, so the report can be made
        // without touching a box.
        ReportRequest request;
        request.kind = ReportKind::Ledger;
        request.table = QStringLiteral("checking");
        request.from = QDate(2027, 1, 1);
        request.to = QDate(2027, 1, 31);
        ReportDialog* dialog = showReportDialog(&owner, request);
        QCOMPARE(dialog->objectName(), QStringLiteral("dlgReport"));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("cboReportKind"))->currentText(),
                 QStringLiteral("Ledger for a period"));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("cboReportTable"))->currentText(),
                 QStringLiteral("Checking"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txtReportTo"))->text(),
                 QStringLiteral("1/31/2027"));
        // The long form with weekdays shows how the typed dates were understood, which settles any
        // doubt about day and month order.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblReportPeriod"))->text(),
                 QStringLiteral("Friday, January 1, 2027 to Sunday, January 31, 2027"));
        // Buttons are found by object name, so renaming one in the window means changing it here
        // too.
        auto press = [dialog](const char* name) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        };

        // Answers are queued before the press, because the save dialog is asked for and answered
        // while the click is being handled.
        platform_->saveAnswers << out_.filePath(QStringLiteral("january"));
        press("cmdReportPdf");
        const QString pdf = out_.filePath(QStringLiteral("january.pdf"));
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(dialog->note(), QStringLiteral("Saved 1 page as %1.").arg(pdf));
        QCOMPARE(platform_->fileDialogs.last().request.filter, QStringLiteral("PDF files|*.pdf"));

        // This name already has its extension and must come out as it is, not with a second one.
        platform_->saveAnswers << out_.filePath(QStringLiteral("january.csv"));
        press("cmdReportCsv");
        QVERIFY(QFile::exists(out_.filePath(QStringLiteral("january.csv"))));
        QVERIFY(dialog->note().startsWith(QStringLiteral("Saved ")));

        const QString printed = out_.filePath(QStringLiteral("printed.pdf"));
        // Printing is sent to a file, so the test needs no printer and can read the result back.
        platform_->printToPdf(printed);
        platform_->printAnswers.push_back({true, false});
        press("cmdReportPrint");
        QVERIFY(QFile::exists(printed));
        QCOMPARE(dialog->note(), QStringLiteral("Sent 1 page to the printer."));

        platform_->previewPdf = out_.filePath(QStringLiteral("preview.pdf"));
        press("cmdReportPreview");
        QVERIFY(platform_->calls.contains(QStringLiteral("preview Print Preview")));
        QVERIFY(QFile::exists(platform_->previewPdf));
        // Only the reading back needs poppler; without it the rest of the window's commands are
        // still tested.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QVERIFY(pdfText(platform_->previewPdf).contains(QStringLiteral("Checking ledger")));
            QVERIFY(pdfText(printed).contains(QStringLiteral("Checking ledger")));
        }
        // No message may have come up so far. This also makes the count of 1 below belong to the
        // missing table alone.
        QVERIFY(platform_->messages.isEmpty());

        // The table gone: told, with what to do.
        QVERIFY(QFile::remove(folder_->tablePath(QStringLiteral("checking"))));
        // The same window is used after the table's removal, so a report kept from the earlier
        // preview would show up here as a success.
        press("cmdReportPreview");
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages[0].title, QStringLiteral("Reports"));
        QVERIFY(platform_->messages[0].text.contains(QStringLiteral("checking.dbf")));
        QVERIFY(dialog->note().startsWith(QStringLiteral("Preview did not work")));
    }

    // The period's boxes read dates as the tables' dates are read; one that is no date is
    // told before anything is read, with how to write it.
    void periodTypedAsDatesAreWritten_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("US order") << "3/15/2027"
                                  << "12/31/2027" << QDate(2027, 3, 15) << QDate(2027, 12, 31);
        QTest::newRow("ISO and words")
            << "2027-03-15"
            << "31 December 2027" << QDate(2027, 3, 15) << QDate(2027, 12, 31);
        // The invalid QDate is the expected reading of the From box, and the test below uses it to
        // choose between the preview and the message.
        QTest::newRow("no date") << "the ides of March"
                                 << "12/31/2027" << QDate() << QDate(2027, 12, 31);
    }
    void periodTypedAsDatesAreWritten() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // The income and expenses report reads both tables. They are created without any rows
        // passed, as this test is about the period and not the sums.
        QVERIFY(folder_->createTable(QStringLiteral("Income")));
        QVERIFY(folder_->createTable(QStringLiteral("Zeft")));
        QWidget owner;
        ReportDialog* dialog = showReportDialog(&owner, {.kind = ReportKind::IncomeAndExpenses});
        auto* fromBox = dialog->findChild<QLineEdit*>(QStringLiteral("txtReportFrom"));
        auto* toBox = dialog->findChild<QLineEdit*>(QStringLiteral("txtReportTo"));
        // Typing replaces the selected text; without the selection it would be added to whatever
        // the box already holds.
        fromBox->selectAll();
        QTest::keyClicks(fromBox, from);
        toBox->selectAll();
        QTest::keyClicks(toBox, to);
        // The request is read straight after typing, before any button is pressed, so it must
        // follow the text in the boxes.
        QCOMPARE(dialog->request().from, first);
        QCOMPARE(dialog->request().to, last);
        platform_->previewPdf = out_.filePath(QStringLiteral("period.pdf"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdReportPreview")),
                          Qt::LeftButton);
        if (first.isValid()) {
            QVERIFY(platform_->messages.isEmpty());
            QVERIFY(platform_->calls.contains(QStringLiteral("preview Print Preview")));
        } else {
            QCOMPARE(platform_->messages.size(), 1);
            // The message names the box, repeats what was typed and gives January 31, 2027 in both
            // the locale's order and ISO form.
            QVERIFY2(platform_->messages[0].text.contains(
                         QStringLiteral("From: \"the ides of March\" is not a date; write it as "
                                        "1/31/2027 or 2027-01-31. Correct it, then try again.")),
                     qPrintable(platform_->messages[0].text));
            // The refusal has to come before the preview is opened, so the platform's log must not
            // show one.
            QVERIFY(!platform_->calls.contains(QStringLiteral("preview Print Preview")));
        }
    }
};

// With Qt Widgets in use, this main creates a QApplication, which the Reports window needs. The
// moc include has to follow because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
