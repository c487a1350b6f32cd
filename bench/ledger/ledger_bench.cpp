// Opens the checking ledger on a large table and reports how long the grid takes to show its
// first rows and to reach the last row, how long the totals line under it takes to show the
// table's sums (added up off the GUI thread) and what a stored change costs with the line
// following it, and the memory the open form holds per record.
//
//   ledger_bench [--records N] [--runs R] [--cache DIR]
//
// The table, one record in a hundred deleted, is generated once into
// DIR/ledger-<N>-del1in100/Tally/checking.dbf (default DIR: tally-ledger-bench in the system's
// temporary folder) and reused by later runs. Memory is the heap in use (glibc's count,
// mmapped blocks included) with the form open on that table, less the same form open on an
// empty table, divided by the number of records.
#include <malloc.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/ledgertotalsline.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "common/checkingtable.h"
#include "data/catalogue.h"
#include "data/datafolder.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "support/testplatform.h"

using namespace tally;

namespace {

const QString kForm = QStringLiteral("frmchecking");

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<dbase::FieldSpec> checkingFields() {
    using dbase::FieldType;
    return {{"NUMBER", FieldType::Character, 10, 0},   {"DATE", FieldType::Character, 10, 0},
            {"ACCT_#", FieldType::Character, 20, 0},   {"BANK_NAME", FieldType::Character, 20, 0},
            {"BEGINNING_", FieldType::Numeric, 12, 2}, {"DEPOSIT", FieldType::Numeric, 12, 2},
            {"WITHDRAWL", FieldType::Numeric, 12, 2},  {"ENDING_BAL", FieldType::Numeric, 12, 2}};
}

// One record in a hundred deleted, as users leave them (Delete only marks a record).
constexpr int kDeleteEvery = 100;

// Makes folder/Tally/checking.dbf with `records` records unless it is there already.
bool ensureTable(const QString& folder, int records) {
    return bench::ensureCheckingTable(
        folder, records, checkingFields(),
        [](int r) {
            const std::string n = std::to_string(r + 1);
            const std::string amount = std::to_string(r % 100000) + ".25";
            return std::vector<std::string>{
                n,      "2024-05-17", "ACCT-" + n, "Bank " + std::to_string(r % 97),
                amount, "12.50",      "3.75",      amount};
        },
        kDeleteEvery);
}

// Paints the form now, as the first frame on screen would.
void paint(accounts::LedgerForm* form) {
    QCoreApplication::processEvents();
    form->grid()->view()->viewport()->repaint();
    form->grid()->view()->verticalHeader()->viewport()->repaint();
}

accounts::LedgerForm* showLedger() {
    forms::Forms::instance().show(kForm);
    return forms::Forms::instance().find<accounts::LedgerForm>(kForm);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    forms::installFontSubstitutions();
    testsupport::TestPlatform::install();
    const bench::Options options = bench::readOptions(5, QStringLiteral("tally-ledger-bench"));
    const int records = options.records;
    const int runs = options.runs;
    const QString emptyFolder = bench::tableFolder(options, QStringLiteral("ledger"), 0, 0);
    const QString fullFolder =
        bench::tableFolder(options, QStringLiteral("ledger"), records, kDeleteEvery);
    const int live = records - bench::deletedRecords(records, kDeleteEvery);
    if (!ensureTable(emptyFolder, 0) || !ensureTable(fullFolder, records)) {
        std::fprintf(stderr, "cannot make the tables under %s\n", qPrintable(options.cache));
        return 1;
    }
    accounts::registerAccountForms();

    // The baseline: the same form on an empty table, shown and painted.
    data::setDataFolder(QDir(emptyFolder).filePath(QStringLiteral("Tally")));
    accounts::LedgerForm* empty = showLedger();
    paint(empty);
    const std::size_t emptyHeap = heapInUse();
    forms::Forms::instance().unloadAll();
    QCoreApplication::processEvents();

    data::setDataFolder(QDir(fullFolder).filePath(QStringLiteral("Tally")));
    std::vector<double> open, last, bottom, pageDown, totalsShown, store;
    double bytesPerRecord = 0;
    double controlBytesPerRecord = 0;
    double controlOpenMs = 0;
    for (int run = 0; run < runs; ++run) {
        const std::size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        accounts::LedgerForm* form = showLedger();
        paint(form);
        open.push_back(ms(t));
        if (form->dataControl()->recordset() == nullptr ||
            form->dataControl()->recordset()->count() != live) {
            std::fprintf(stderr, "the table did not open with %d live records\n", live);
            return 1;
        }
        // The totals line's sums: the scan the opening started, off the GUI thread.
        auto* totals =
            form->findChild<accounts::LedgerTotalsLine*>(QStringLiteral("DBGrid1Totals"));
        while (totals != nullptr && !totals->totals()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        totalsShown.push_back(ms(t));
        // The memory the open form keeps, once its scan has let go of what it read with.
        const std::size_t shown = heapInUse();
        if (totals == nullptr || totals->totals()->entries() != records) {
            std::fprintf(stderr, "the totals line did not add up %d entries\n", records);
            return 1;
        }
        // One amount changed and stored by a move: the line follows it without a scan.
        data::DataControl* formControl = form->dataControl();
        t.restart();
        formControl->setPendingValue(QStringLiteral("DEPOSIT"), QString::number(run) + ".50");
        formControl->userMoveNext();
        paint(form);
        store.push_back(ms(t));
        if (totals->scanning()) {
            std::fprintf(stderr, "a store made the totals line read the table again\n");
            return 1;
        }
        if (run == 0) {
            bytesPerRecord =
                (static_cast<double>(shown) - static_cast<double>(emptyHeap)) / records;
            (void)before;
        }

        QScrollBar* bar = form->grid()->rowScrollBar();
        // The last record through the data control's arrow: the grid follows and scrolls.
        t.restart();
        form->dataControl()->findChild<QAbstractButton*>(QStringLiteral("Data1_last"))->click();
        paint(form);
        last.push_back(ms(t));
        if (form->grid()->model()->currentRow() != live - 1) {
            std::fprintf(stderr, "the grid did not follow to the last record\n");
            return 1;
        }
        // Back to the top with the grid's row scroll bar, then to the bottom again by dragging
        // it there.
        bar->setValue(0);
        paint(form);
        t.restart();
        bar->setValue(bar->maximum());
        paint(form);
        bottom.push_back(ms(t));
        if (form->grid()->topRow() != bar->maximum() || bar->maximum() < live - 100) {
            std::fprintf(stderr, "the scroll bar did not move the grid to its last rows\n");
            return 1;
        }
        // Paging through the middle of the table.
        bar->setValue(bar->maximum() / 2);
        paint(form);
        t.restart();
        const int pages = 50;
        for (int p = 0; p < pages; ++p) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            paint(form);
        }
        pageDown.push_back(ms(t) / pages);

        if (run == 0) {
            // The record set's own share: the form's data control alone holds it.
            forms::Forms::instance().unloadAll();
            QCoreApplication::processEvents();
            const std::size_t base = heapInUse();
            data::DataControl control;
            control.databaseName = fullFolder + QStringLiteral("/Tally");
            control.recordSource = QStringLiteral("checking");
            QElapsedTimer opening;
            opening.start();
            (void)control.open();
            controlOpenMs = ms(opening);
            controlBytesPerRecord =
                (static_cast<double>(heapInUse()) - static_cast<double>(base)) / records;
        } else {
            forms::Forms::instance().unloadAll();
            QCoreApplication::processEvents();
        }
    }

    std::printf("records: %d (%d live, one in %d deleted), runs: %d (medians)\n", records, live,
                kDeleteEvery, runs);
    std::printf("open the form and paint its first rows: %.1f ms\n", median(open));
    std::printf("  the data control alone opening the table (first run): %.1f ms\n", controlOpenMs);
    std::printf("the totals line shows the table's sums (from the open): %.1f ms\n",
                median(totalsShown));
    std::printf("an amount changed and stored by a move, totals following: %.2f ms\n",
                median(store));
    std::printf("Data1 to the last record, grid follows and paints: %.1f ms\n", median(last));
    std::printf("scroll bar to the bottom and paint: %.1f ms\n", median(bottom));
    std::printf("one page down and paint: %.2f ms\n", median(pageDown));
    std::printf("memory beyond the form on an empty table: %.1f MB, %.2f bytes per record\n",
                bytesPerRecord * records / 1e6, bytesPerRecord);
    std::printf("  of which the record set (data control alone): %.2f bytes per record\n",
                controlBytesPerRecord);
    std::printf("  of which the grid and the rest of the form: %.2f bytes per record\n",
                bytesPerRecord - controlBytesPerRecord);
    return 0;
}
