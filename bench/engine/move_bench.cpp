// Moving to records of a large table through the record set, as the forms do: opening it
// (the header, then the index of deleted records), then moves that read the record and show
// every field. Prints the times, the memory the open record set holds, and what counting the
// records costs the way `tallydb info` does it.
//
//   bench_move FOLDER TABLE      (FOLDER/TABLE.dbf, as bench_gen_table writes it)
#include <malloc.h>
#include <sys/resource.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "data/dbase/table.h"
#include "data/recordset.h"

using namespace tally;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One move's work for the form: every field of the current record as text.
std::size_t show(const data::RecordSet& rs) {
    std::size_t n = 0;
    for (int k = 0; k < rs.fieldNames().size(); ++k)
        n += static_cast<std::size_t>(rs.value(k).size());
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_move FOLDER TABLE\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);

    // The table file into the page cache first, as the other figures have it.
    {
        auto warm = dbase::Table::open(folder.toStdString() + "/" + name.toStdString() + ".dbf",
                                       dbase::OpenMode::ReadOnly);
        if (warm)
            (void)(*warm)->countDeleted();
    }
    const std::size_t heap0 = heapInUse();
    auto t0 = Clock::now();
    auto opened = data::RecordSet::open(folder, name);
    auto t1 = Clock::now();
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.status().message().c_str());
        return 1;
    }
    data::RecordSet& rs = **opened;
    const std::size_t heap1 = heapInUse();
    const int count = rs.count();

    std::size_t sink = show(rs);
    auto m0 = Clock::now();
    (void)rs.moveFirst();
    sink += show(rs);
    auto m1 = Clock::now();
    (void)rs.moveLast();
    sink += show(rs);
    auto m2 = Clock::now();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, count - 1);
    constexpr int kMoves = 10000;
    double worst = 0;
    auto r0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        auto a = Clock::now();
        (void)rs.moveTo(pick(rng));
        sink += show(rs);
        worst = std::max(worst, ms(Clock::now() - a));
    }
    auto r1 = Clock::now();
    double gridWorst = 0;
    auto g0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        auto a = Clock::now();
        auto v = rs.valueAt(pick(rng), 1);
        sink += v ? static_cast<std::size_t>(v->size()) : 0;
        gridWorst = std::max(gridWorst, ms(Clock::now() - a));
    }
    auto g1 = Clock::now();

    // Counting (the file now in the page cache) as `tallydb info` does: no list kept.
    {
        auto t = dbase::Table::open(folder.toStdString() + "/" + name.toStdString() + ".dbf",
                                    dbase::OpenMode::ReadOnly);
        if (!t) {
            std::fprintf(stderr, "%s\n", t.status().message().c_str());
            return 1;
        }
        const long rss0 = maxRssKb();
        auto c0 = Clock::now();
        auto deleted = (*t)->countDeleted();
        auto c1 = Clock::now();
        if (!deleted)
            return 1;
        std::printf("count live/deleted  %.1f ms, %u deleted, max RSS +%ld KB\n", ms(c1 - c0),
                    *deleted, maxRssKb() - rss0);
    }

    std::printf("records            %d live\n", count);
    std::printf("open the record set %.1f ms (header and the index of deleted records)\n",
                ms(t1 - t0));
    std::printf("index memory       %.0f KB (%.3f bytes per record)\n",
                (static_cast<double>(heap1) - static_cast<double>(heap0)) / 1024.0,
                (static_cast<double>(heap1) - static_cast<double>(heap0)) / count);
    std::printf("move to first      %.3f ms\n", ms(m1 - m0));
    std::printf("move to last       %.3f ms\n", ms(m2 - m1));
    std::printf("random move        %.4f ms average, %.3f ms worst of %d\n", ms(r1 - r0) / kMoves,
                worst, kMoves);
    std::printf("grid value at a random position  %.4f ms average, %.3f ms worst\n",
                ms(g1 - g0) / kMoves, gridWorst);
    return sink == 0;
}
