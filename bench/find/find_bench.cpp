// Find through a large checking table to a match in its last record: at the record set's level
// (findRecord, as the data control runs it) for several kinds of text looked for, and through
// the checking ledger's Find dialog with the grid following and painting. Prints medians and
// the memory a find takes while it runs.
//
//   find_bench [--records N] [--runs R] [--cache DIR]
//
// The table is generated once into DIR/find-<N>-del1in100/Tally/checking.dbf (default DIR:
// tally-find-bench in the system's temporary folder; the folder's name keeps it apart from the
// ledger benchmark's, whose first and last records differ) and read from the page cache. One
// record in a hundred is deleted. Memory is
// counted by this program's own malloc: the most the heap grew above its level before the
// find, while the find ran; and what it still held after.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/finddialog.h"
#include "common/checkingtable.h"
#include "common/heapcount.h"
#include "data/datafolder.h"
#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "data/find.h"
#include "data/recordset.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "support/testplatform.h"

using namespace tally;

namespace {

const QString kForm = QStringLiteral("frmchecking");
const std::string kLastBank = "Zürich Süd";    // only in the last record
const std::string kFirstBank = "Aachen Nord";  // only in the first

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Makes folder/Tally/checking.dbf with `records` records unless it is there already: the
// fields tallydb init gives it, one bank name only in the first record and one only in the
// last, one record in a hundred deleted.
bool ensureTable(const QString& folder, int records) {
    return bench::ensureCheckingTable(
        folder, records, dbase::schemaFor("checking")->fields,
        [records](int r) {
            const std::string n = std::to_string(r + 1);
            const std::string amount = std::to_string(r % 100000) + ".25";
            const std::string bank = r == 0             ? kFirstBank
                                     : r == records - 1 ? kLastBank
                                                        : "Bank " + std::to_string(r % 97);
            return std::vector<std::string>{
                n,      "2024-05-17", "ACCT-" + std::to_string(r % 9973), bank, amount, "12.50",
                "3.75", amount};
        },
        100);
}

struct Query {
    const char* name;
    data::FindQuery query;
    data::FindDirection direction;
    bool fromLast;  // start on the last record (Previous to the first)
    int expect;     // position found, -1 for none
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    forms::installFontSubstitutions();
    testsupport::TestPlatform::install();
    const bench::Options options = bench::readOptions(10, QStringLiteral("tally-find-bench"), 2);
    const int records = options.records;
    const int runs = options.runs;
    const QString folder = bench::tableFolder(options, QStringLiteral("find"), records, 100);
    if (!ensureTable(folder, records)) {
        std::fprintf(stderr, "cannot make the table under %s\n", qPrintable(folder));
        return 1;
    }
    const QString dataFolder = QDir(folder).filePath(QStringLiteral("Tally"));
    auto opened = data::RecordSet::open(dataFolder, QStringLiteral("checking"));
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.status().message().c_str());
        return 1;
    }
    data::RecordSet& rs = **opened;
    const int last = rs.count() - 1;
    const QStringList all = {"DATE",    "ACCT_#",    "BANK_NAME",  "BEGINNING_",
                             "DEPOSIT", "WITHDRAWL", "ENDING_BAL", "NUMBER"};
    const QLocale locale = QLocale::system();
    const QString lastBank = QString::fromStdString(kLastBank);
    const std::vector<Query> queries = {
        {"all fields, any case, a name in the last record",
         {lastBank.toLower(), all, false, false, locale},
         data::FindDirection::Next,
         false,
         last},
        {"all fields, match case",
         {lastBank, all, true, false, locale},
         data::FindDirection::Next,
         false,
         last},
        {"NUMBER, whole field, the last record's number",
         {QString::number(records), {"NUMBER"}, false, true, locale},
         data::FindDirection::Next,
         false,
         last},
        {"all fields, any case, digits only in the last record",
         {QString::number(records), all, false, false, locale},
         data::FindDirection::Next,
         false,
         last},
        {"Previous from the last record to the first",
         {QString::fromStdString(kFirstBank).toUpper(), all, false, false, locale},
         data::FindDirection::Previous,
         true,
         0},
        {"all fields, not found (the whole table)",
         {QStringLiteral("nowhere"), all, false, false, locale},
         data::FindDirection::Next,
         false,
         -1},
    };

    // The table file into the page cache first, as the other figures have it.
    (void)data::findRecord(rs, queries.back().query, data::FindDirection::Next);

    std::printf("records: %d (%d live), runs: %d (medians)\n", records, rs.count(), runs);
    {
        // What reading the file in blocks costs on its own, looking at nothing.
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            std::size_t sink = 0;
            const Status read = rs.table().scanBlocks(
                1, rs.table().recordCount(), false,
                [&sink](std::uint32_t, std::uint32_t, std::string_view block) {
                    sink += static_cast<unsigned char>(block.back());
                    return true;
                });
            times.push_back(ms(t));
            if (!read || sink == 0) {
                return 1;
            }
        }
        std::printf("%-52s %7.1f ms\n", "reading the whole file in blocks, nothing else",
                    median(times));
    }
    if (!bench::heapCounted()) {
        std::printf("(the heap is not counted under the sanitizers)\n");
    }
    for (const Query& q : queries) {
        std::vector<double> times;
        long long peak = 0;
        long long kept = 0;
        std::string strategy = data::FindMatcher(rs.table(), q.query, rs.textFormat()).strategy();
        for (int run = 0; run < runs; ++run) {
            if (!(q.fromLast ? rs.moveLast() : rs.moveFirst())) {
                return 1;
            }
            const long long before = bench::heapInUse();
            bench::restartHeapPeak();
            QElapsedTimer t;
            t.start();
            Result<data::FindResult> found = data::findRecord(rs, q.query, q.direction);
            times.push_back(ms(t));
            peak = std::max(peak, bench::heapPeak() - before);
            kept = bench::heapInUse() - before;
            if (!found || found->position != q.expect) {
                std::fprintf(stderr, "%s: found %d, not %d\n", q.name, found ? found->position : -2,
                             q.expect);
                return 1;
            }
        }
        std::printf("%-52s %7.1f ms  (%s; heap while it runs +%.0f KB, after +%lld B)\n", q.name,
                    median(times), strategy.c_str(), static_cast<double>(peak) / 1024.0, kept);
    }

    // The ledger form: Find Next from the first record, the grid following to the last row.
    data::setDataFolder(dataFolder);
    accounts::registerAccountForms();
    forms::Forms::instance().show(kForm);
    auto* form = forms::Forms::instance().find<accounts::LedgerForm>(kForm);
    if (form == nullptr || form->dataControl()->recordset() == nullptr) {
        std::fprintf(stderr, "the ledger did not open\n");
        return 1;
    }
    QCoreApplication::processEvents();
    auto* dialog = new data::FindDialog(form, form->dataControl(), all);
    dialog->findChild<QLineEdit*>(QStringLiteral("txtFindWhat"))->setText(lastBank.toLower());
    dialog->show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    long long peak = 0;
    const long rss0 = bench::residentKb();
    long rssMax = rss0;
    for (int run = 0; run < runs; ++run) {
        form->findChild<QAbstractButton*>(QStringLiteral("Data1_first"))->click();
        QCoreApplication::processEvents();
        const long long before = bench::heapInUse();
        bench::restartHeapPeak();
        QElapsedTimer t;
        t.start();
        dialog->findChild<QAbstractButton*>(QStringLiteral("cmdFindNext"))->click();
        QCoreApplication::processEvents();
        form->grid()->view()->viewport()->repaint();
        form->grid()->view()->verticalHeader()->viewport()->repaint();
        times.push_back(ms(t));
        peak = std::max(peak, bench::heapPeak() - before);
        rssMax = std::max(rssMax, bench::residentKb());
        if (form->grid()->model()->currentRow() != last) {
            std::fprintf(stderr, "the grid did not follow to the last record\n");
            return 1;
        }
    }
    std::printf("%-52s %7.1f ms  (heap while it runs +%.0f KB; resident +%ld KB)\n",
                "ledger: Find Next to the last record, grid painted", median(times),
                static_cast<double>(peak) / 1024.0, rssMax - rss0);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak resident set of the whole run: %.1f MB\n",
                static_cast<double>(u.ru_maxrss) / 1024.0);
    forms::Forms::instance().unloadAll();
    return 0;
}
