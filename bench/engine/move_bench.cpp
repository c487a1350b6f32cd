// Moving to a record of a large table, as the record set does it: the live-record index once
// at open, then one read and the text of every field per move. Prints the times and the
// memory the index costs per record.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "data/dbase/table.h"

using namespace tally::dbase;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One move: read the record and show every field.
std::size_t show(const Table& t, std::uint32_t recno, RawRecord& rec, std::string& text) {
    if (!t.readInto(recno, rec))
        return 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < t.fields().size(); ++k) {
        text.clear();
        (void)t.appendText(text, rec.view(), static_cast<int>(k), TextFormat{});
        n += text.size();
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: move_bench FILE.dbf\n");
        return 2;
    }
    const long rssBefore = maxRssKb();
    auto t0 = Clock::now();
    auto opened = Table::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.status().message().c_str());
        return 1;
    }
    const Table& t = **opened;
    auto t1 = Clock::now();
    auto live = t.liveRecords();
    auto t2 = Clock::now();
    if (!live || live->empty())
        return 1;
    const long rssAfter = maxRssKb();

    RawRecord rec;
    std::string text;
    std::size_t sink = 0;
    auto m0 = Clock::now();
    sink += show(t, live->front(), rec, text);
    auto m1 = Clock::now();
    sink += show(t, live->back(), rec, text);
    auto m2 = Clock::now();
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> pick(0, live->size() - 1);
    constexpr int kMoves = 10000;
    double worst = 0;
    auto r0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        auto a = Clock::now();
        sink += show(t, (*live)[pick(rng)], rec, text);
        worst = std::max(worst, ms(Clock::now() - a));
    }
    auto r1 = Clock::now();

    std::printf("records            %u (%zu live)\n", t.recordCount(), live->size());
    std::printf("open (header)      %.3f ms\n", ms(t1 - t0));
    std::printf(
        "live-record index  %.1f ms, %zu bytes per live record (%.1f MB), max RSS +%ld KB\n",
        ms(t2 - t1), sizeof((*live)[0]), live->size() * sizeof((*live)[0]) / 1e6,
        rssAfter - rssBefore);
    std::printf("move to first      %.3f ms\n", ms(m1 - m0));
    std::printf("move to last       %.3f ms\n", ms(m2 - m1));
    std::printf("random move        %.4f ms average, %.3f ms worst of %d\n", ms(r1 - r0) / kMoves,
                worst, kMoves);
    return sink == 0;
}
