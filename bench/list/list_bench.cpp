// The List window on a large checking table: opening it on the ledger (Ctrl+L, first rows
// painted), sorting by a text column in the user's collation both ways, by a column of dates
// written as text and by a number field, filtering as Find matches, and going to the bottom;
// with the heap each step takes while it runs and what the window keeps after it.
//
//   list_bench [--records N] [--runs R] [--cache DIR]
//
// The table is generated once into DIR/<N>/Tally/checking.dbf (default DIR: the system's
// temporary folder) and read from the page cache. Bank names are made of syllables, with
// capitals and accented letters, so that their collation keys differ as names do; dates are
// US dates in text; one record in a hundred is deleted. Runs under en_US.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "accounts/ledgerform.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/listwindow.h"
#include "common/checkingledger.h"
#include "common/checkingtable.h"
#include "common/heapcount.h"
#include "common/timing.h"
#include "data/datafolder.h"
#include "data/dbase/schema.h"
#include "data/listmodel.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/windowedtableview.h"
#include "support/testplatform.h"

using namespace tally;

namespace {

// A name of two or three syllables, the first capitalised, a few with an accent: as varied as
// the names in a real table (their first letters spread, their lengths differ).
std::string bankName(int r) {
    static const char* const kSyllables[] = {
        "ka", "lo", "mer", "an", "bri", "do", "sten", "ver", "ül",  "ro", "ta",  "né", "sil", "mar",
        "he", "gu", "win", "ol", "fa",  "ze", "chi",  "pra", "lun", "dé", "bor", "is", "kel", "wa"};
    constexpr unsigned kCount = sizeof(kSyllables) / sizeof(kSyllables[0]);
    unsigned x = static_cast<unsigned>(r) * 2654435761U + 12345U;
    std::string name;
    const int syllables = 2 + static_cast<int>(x % 3);
    for (int i = 0; i < syllables; ++i) {
        x = x * 1103515245U + 12345U;
        name += kSyllables[(x >> 16) % kCount];
    }
    if (name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    x = x * 1103515245U + 12345U;
    name += (x >> 20) % 4 == 0 ? " Savings" : " Bank";
    return name.size() <= 20 ? name : name.substr(0, 20);
}

bool ensureTable(const QString& folder, int records) {
    return bench::ensureCheckingTable(
        folder, records, dbase::schemaFor("checking")->fields,
        [](int r) {
            const std::string amount = std::to_string((r * 7919) % 100000) + ".25";
            const int day = r % 28 + 1;
            const int month = r / 28 % 12 + 1;
            char date[16];
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, 2000 + r % 27);
            return std::vector<std::string>{std::to_string(r + 1),
                                            date,
                                            "ACCT-" + std::to_string(r % 9973),
                                            bankName(r),
                                            amount,
                                            amount,
                                            "3.75",
                                            amount};
        },
        100);
}

struct Step {
    double ms = 0;
    long long peakKb = 0;  // heap above its level before the step, at most
    long long keptKb = 0;  // and after it
};

// Runs `step` `runs` times; the median time, the largest peak and the heap kept after the last.
Step measure(int runs, const std::function<bool()>& step) {
    std::vector<double> times;
    Step out;
    for (int run = 0; run < runs; ++run) {
        const long long before = bench::heapInUse();
        bench::restartHeapPeak();
        QElapsedTimer t;
        t.start();
        if (!step()) {
            out.ms = -1;
            return out;
        }
        times.push_back(bench::ms(t));
        out.peakKb = std::max(out.peakKb, (bench::heapPeak() - before) / 1024);
        out.keptKb = (bench::heapInUse() - before) / 1024;
    }
    out.ms = bench::median(times);
    return out;
}

void report(const char* what, const Step& s) {
    std::printf("%-48s %8.1f ms  (heap while it runs +%lld KB, after %+lld KB)\n", what, s.ms,
                s.peakKb, s.keptKb);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    forms::installFontSubstitutions();
    testsupport::TestPlatform::install();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const bench::Options options = bench::readOptions(5, QStringLiteral("tally-list-bench"), 2);
    const QString folder = options.cache + QStringLiteral("/") + QString::number(options.records);
    if (!ensureTable(folder, options.records)) {
        std::fprintf(stderr, "cannot make the table under %s\n", qPrintable(folder));
        return 1;
    }
    const QString dataFolder = QDir(folder).filePath(QStringLiteral("Tally"));
    auto* form = bench::openCheckingLedger(dataFolder);
    if (form == nullptr) {
        return 1;
    }
    const int live = form->dataControl()->recordset()->count();
    std::printf("records: %d (%d live), runs: %d (medians), locale en_US%s\n", options.records,
                live, options.runs,
                bench::heapCounted() ? "" : " (the heap is not counted under the sanitizers)");

    // The table file into the page cache first, as the other figures have it.
    {
        data::ListModel warm;
        if (!warm.open(form->dataControl()->recordset()->filePath(), {{"BANK_NAME"}},
                       form->dataControl()->recordset()->textFormat())) {
            return 1;
        }
        (void)warm.sortBy(0);
    }

    const long rssBefore = bench::residentKb();
    // Ctrl+L on the form: the window made, its table opened, its first rows painted. Each run
    // opens a new window (the one before is closed and destroyed).
    data::ListWindow* window = nullptr;
    const Step open = measure(options.runs, [&] {
        delete data::listWindowOf(form);
        window = new data::ListWindow(form, form->dataControl(),
                                      *data::tableForForm(bench::kCheckingForm));
        window->showList();
        window->grid()->view()->viewport()->repaint();
        return window->model()->rowCount() == live;
    });
    report("open the List window, first rows painted", open);
    auto* view = window->grid()->view();
    auto sortStep = [&](int column, Qt::SortOrder order) {
        return [&, column, order] {
            window->sortBy(column, order);
            view->viewport()->repaint();
            return window->model()->sortColumn() == column;
        };
    };
    const int bank =
        static_cast<int>(data::formFieldNames(*data::tableForForm(bench::kCheckingForm))
                             .indexOf(QStringLiteral("BANK_NAME")));
    const int date =
        static_cast<int>(data::formFieldNames(*data::tableForForm(bench::kCheckingForm))
                             .indexOf(QStringLiteral("DATE")));
    const int deposit =
        static_cast<int>(data::formFieldNames(*data::tableForForm(bench::kCheckingForm))
                             .indexOf(QStringLiteral("DEPOSIT")));
    report("sort by BANK_NAME (text), ascending",
           measure(options.runs, sortStep(bank, Qt::AscendingOrder)));
    const QString first = window->model()->text(0, bank);
    report("sort by BANK_NAME (text), descending",
           measure(options.runs, sortStep(bank, Qt::DescendingOrder)));
    report("sort by DATE (dates written as text)",
           measure(options.runs, sortStep(date, Qt::AscendingOrder)));
    report("sort by DEPOSIT (number field)",
           measure(options.runs, sortStep(deposit, Qt::AscendingOrder)));
    auto* filter = window->findChild<QLineEdit*>(QStringLiteral("txtListFilter"));
    report("filter \"savings\" in every field (sorted by DEPOSIT)", measure(options.runs, [&] {
               filter->setText(QStringLiteral("savings"));
               window->applyFilter();
               view->viewport()->repaint();
               return window->model()->rowCount() > 0 && window->model()->rowCount() < live;
           }));
    std::printf("%-48s %s\n", "  the count shown", qPrintable(window->countText()));
    report("filter cleared", measure(options.runs, [&] {
               filter->setText(QString());
               window->applyFilter();
               view->viewport()->repaint();
               return window->model()->rowCount() == live;
           }));
    report("Ctrl+End to the last row, painted", measure(options.runs, [&] {
               window->grid()->setCurrentRow(0);
               QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
               QCoreApplication::sendEvent(view, &end);
               view->viewport()->repaint();
               return window->grid()->currentRow() == live - 1;
           }));
    std::printf("first bank name in collation order: %s\n", qPrintable(first));
    std::printf("%-48s %8d\n", "rows the view holds", view->model()->rowCount());
    {
        // What the window keeps: its record numbers and the rows it shows.
        const long long with = bench::heapInUse();
        const int rows = window->model()->rowCount();
        delete window;
        std::printf("%-48s %8.1f MB  (%.1f bytes per row)\n", "heap the open window keeps, sorted",
                    static_cast<double>(with - bench::heapInUse()) / (1024.0 * 1024.0),
                    static_cast<double>(with - bench::heapInUse()) / rows);
    }
    std::printf("%-48s %8.1f MB\n", "resident set beyond the ledger before the list",
                static_cast<double>(bench::residentKb() - rssBefore) / 1024.0);
    std::printf("peak resident set of the whole run: %.1f MB\n",
                static_cast<double>(bench::peakResidentKb()) / 1024.0);
    forms::Forms::instance().unloadAll();
    return 0;
}
