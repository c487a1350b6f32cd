/*
 * Writes a table's records to standard output as CSV, formatting runs of records in parallel while
 * the calling thread writes them in order. Run r belongs to worker r % threads and passes through
 * slot r % slots of a ring; `written`, `stop` and the slots' ready flags, changed under one mutex,
 * keep workers and writer in step. Short tables go through the same loop without threads. NUL
 * bytes and unreadable memos are warned of at the end, once the workers have been joined.
 */
#include "exportwriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "formatter.h"

namespace tally::tallydb {

namespace {

// The warning for the NUL bytes the formatters left out, naming the first records.
void warnOfNuls(const std::vector<std::unique_ptr<CsvFormatter>>& formatters) {
    // Formatters come in worker order, each with up to five entries of its own, so the five named
    // need not be the first in the table.
    std::size_t nuls = 0;
    std::vector<std::string> where;
    for (const auto& f : formatters) {
        nuls += f->nulBytes();
        for (const auto& r : f->nulRecords())
            if (where.size() < 5)
                where.push_back(r);
    }
    if (nuls == 0)
        return;
    std::string list;
    for (const auto& r : where)
        list += (list.empty() ? "" : ", ") + r;
    std::fprintf(stderr, "tallydb: warning: %zu NUL bytes left out of the text, in record %s%s\n",
                 nuls, list.c_str(), where.size() >= 5 ? " and others" : "");
}

// The warning for memos that could not be read and were written empty, naming the first.
void warnOfDamagedMemos(const std::vector<std::unique_ptr<CsvFormatter>>& formatters) {
    std::size_t n = 0;
    std::vector<std::string> where;
    for (const auto& f : formatters) {
        n += f->damagedMemos();
        for (const auto& r : f->damagedMemoRecords())
            if (where.size() < 5)
                where.push_back(r);
    }
    for (const auto& w : where)
        std::fprintf(stderr, "tallydb: warning: %s; written empty\n", w.c_str());
    // With 7 damaged memos, five are named above and this says 2 more.
    if (n > where.size())
        std::fprintf(stderr, "tallydb: warning: ... and %zu more memos that cannot be read\n",
                     n - where.size());
}

}  // namespace

// Large tables are formatted by several threads, each a run of records at a time, and
// written in order.
int writeCsv(const dbase::Table& table, bool deletedOnly, bool recnoColumn, const CsvStyle& style) {
    {
        // Only tries the encoding, so that a bad one is reported before any output: the
        // CsvFormatter constructor drops the message and would go on without converting.
        tools::TextOutput probe;
        if (auto e = probe.open(style.encoding); !e.empty())
            return fail(e);
    }
    CsvFormatter head(table, deletedOnly, recnoColumn, style);
    std::string out;
    if (style.bom)
        out += "\xEF\xBB\xBF";
    out += head.header();
    const std::uint32_t total = table.recordCount();
    constexpr std::uint32_t kRun = 8192;
    // Rounded up: 20000 records make 3 runs, the last of 3616. An empty table makes none, and only
    // the header is written.
    const std::uint32_t runs = (total + kRun - 1) / kRun;
    const unsigned threads = runs < 4 ? 1u : std::min(usableCpus(), 8u);
    Progress progress("export", total);

    struct Slot {
        std::string text;
        Status status;
        bool ready = false;
    };
    const std::uint32_t slots = threads * 2;
    std::vector<Slot> ring(slots);
    std::vector<std::unique_ptr<CsvFormatter>> formatters;
    for (unsigned w = 0; w < threads; ++w)
        formatters.push_back(
            std::make_unique<CsvFormatter>(table, deletedOnly, recnoColumn, style));
    std::mutex m;
    std::condition_variable changed;
    std::uint32_t written = 0;  // runs written so far
    bool stop = false;

    // Buffers go round between the workers and the writer and keep their capacity.
    auto worker = [&](unsigned w) {
        std::string text;
        // With 4 threads and 8 slots, worker 1 takes runs 1, 5, 9 and so on, and run 9 uses slot 1
        // again.
        for (std::uint32_t run = w; run < runs; run += threads) {
            Slot& slot = ring[run % slots];
            {
                std::unique_lock<std::mutex> lock(m);
                // A slot is free once the run it held before, run - slots, is written. Without
                // this bound a worker would overwrite text still waiting to go out.
                changed.wait(lock, [&] { return stop || run < written + slots; });
                if (stop)
                    return;
            }
            text.clear();
            // Record numbers start at 1: run 2 covers 16385 to 24576.
            const std::uint32_t first = run * kRun + 1;
            const std::uint32_t last = std::min(total, first + kRun - 1);
            Status st = formatters[w]->format(first, last, text);
            {
                std::lock_guard<std::mutex> lock(m);
                slot.text.swap(text);
                slot.status = st;
                slot.ready = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    if (threads > 1)
        for (unsigned w = 0; w < threads; ++w)
            pool.emplace_back(worker, w);

    Status error;
    bool writeFailed = false;
    if (!writeAll(1, out))
        writeFailed = true;
    std::string text;
    // A Status is true when OK, so the loop ends at the first formatting fault or refused write.
    for (std::uint32_t run = 0; run < runs && !writeFailed && error; ++run) {
        Slot& slot = ring[run % slots];
        if (threads == 1) {
            const std::uint32_t first = run * kRun + 1;
            text.clear();
            error = formatters[0]->format(first, std::min(total, first + kRun - 1), text);
        } else {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return slot.ready; });
            error = slot.status;
        }
        std::string& done = threads == 1 ? text : slot.text;
        // A run that failed is not written at all, not even its records before the fault; the runs
        // ahead of it are already out.
        if (error && !writeAll(1, done))
            writeFailed = true;
        if (threads > 1) {
            // The slot is emptied before `written` grows below, since that increment is what lets
            // a worker fill it again.
            std::lock_guard<std::mutex> lock(m);
            slot.text.clear();
            slot.ready = false;
        }
        {
            std::lock_guard<std::mutex> lock(m);
            ++written;
            if (!error || writeFailed)
                stop = true;
        }
        changed.notify_all();
        progress.update(std::min<std::uint64_t>(total, static_cast<std::uint64_t>(written) * kRun));
    }
    {
        // Needed also when the loop never ran, as when writing the header failed: workers waiting
        // for a free slot would not end, and the joins would hang.
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    changed.notify_all();
    for (auto& t : pool)
        t.join();
    progress.done();
    if (writeFailed)
        return fail(std::string("cannot write the output: ") + std::strerror(errno));
    if (!error)
        return fail(error);
    // Read without the lock: the joins above ended the threads that change these counts.
    warnOfNuls(formatters);
    warnOfDamagedMemos(formatters);
    return 0;
}

}  // namespace tally::tallydb
