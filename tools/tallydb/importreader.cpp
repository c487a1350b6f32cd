/*
 * Feeds an import with encoded rows, reading on the calling thread and encoding on a pool. next()
 * hands out the rows of the current round and calls advance() when they run out; advance() swaps
 * the two rounds, reads the following one while the workers finish the current, then starts them
 * on it. Each worker has its own chunk of a round, so only the hand-over (work_, generation_,
 * busy_, quit_) needs the mutex.
 */
#include "importreader.h"

#include <algorithm>

#include "common.h"

namespace tally::tallydb {

ImportReader::ImportReader(tools::CsvReader& reader, const dbase::Table& table,
                           std::vector<int> columnField, const dbase::TextFormat& fmt,
                           std::function<void()> onRound)
    : reader_(reader),
      table_(table),
      columnField_(std::move(columnField)),
      fmt_(fmt),
      onRound_(std::move(onRound)),
      workers_(std::min(usableCpus(), 8u)),
      fieldCount_(table.fields().size()) {
    // One chunk a worker; without a pool, chunk 0 holds the round and startRound() encodes it
    // itself.
    rounds_[0].resize(std::max(1u, workers_));
    rounds_[1].resize(std::max(1u, workers_));
    if (workers_ > 1)
        for (unsigned w = 0; w < workers_; ++w)
            pool_.emplace_back(&ImportReader::work, this, w);
}

ImportReader::~ImportReader() {
    {
        // A round may still be unencoded when an import stops early; a worker finishes at most the
        // chunk it is on.
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
    }
    go_.notify_all();
    for (auto& thread : pool_)
        thread.join();
}

void ImportReader::work(unsigned w) {
    unsigned done = 0;
    for (;;) {
        Round* mine = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_);
            // Each worker compares with the last generation it did, so it takes a round only once,
            // even if it is back here before others have begun.
            go_.wait(lock, [&] { return quit_ || generation_ != done; });
            if (quit_)
                return;
            done = generation_;
            mine = work_;
        }
        encodeChunk((*mine)[w]);
        {
            std::lock_guard<std::mutex> lock(m_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ImportReader::encodeChunk(Chunk& c) const {
    for (std::size_t i = 0; i < c.used; ++i) {
        ImportRow& r = c.rows[i];
        // Rows are reused, so the status is set even for a row with the wrong number of columns,
        // which is not encoded.
        r.status = r.columns != 0 ? Status::OK() : table_.encodeRecord(r.values, fmt_, r.encoded);
    }
}

void ImportReader::startRound(Round& round) {
    if (workers_ <= 1) {
        encodeChunk(round[0]);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        work_ = &round;
        busy_ = workers_;
        ++generation_;
    }
    go_.notify_all();
}

void ImportReader::waitRound() {
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [&] { return busy_ == 0; });
}

bool ImportReader::readRound(Round& round) {
    bool any = false;
    std::size_t bytes = 0;
    for (auto& c : round) {
        c.used = 0;
        // `bytes` runs over the whole round: once it is full, later chunks stay empty. It is
        // tested before a row is read, so the last row may go over.
        while (!readerDone_ && c.used < kChunkRows && bytes < kRoundBytes) {
            if (!reader_.next(row_)) {
                readerDone_ = true;
                break;
            }
            if (reader_.blankLine())
                continue;
            if (c.rows.size() <= c.used)
                c.rows.emplace_back();
            ImportRow& r = c.rows[c.used++];
            r.line = reader_.line();
            // With 3 header columns, a row of 5 gives 5 and a row of 3 gives 0.
            r.columns = row_.size() == columnField_.size() ? 0 : row_.size();
            r.values.assign(fieldCount_, std::string());
            for (const auto& v : row_)
                bytes += v.size();
            if (r.columns == 0)
                for (std::size_t k = 0; k < row_.size(); ++k)
                    r.values[static_cast<std::size_t>(columnField_[k])] = std::move(row_[k]);
        }
        any = any || c.used > 0;
    }
    return any;
}

bool ImportReader::advance() {
    if (!started_) {
        started_ = true;
        if (!readRound(rounds_[0]))
            return false;
        startRound(rounds_[0]);
        turn_ = 0;
    } else {
        if (!more_)
            return false;
        turn_ = 1 - turn_;  // the round started while the last one was consumed
    }
    // Read the next round while this one is encoded.
    Round& following = rounds_[1 - turn_];
    // After the first call this overwrites the round just consumed, and with it the row next()
    // returned last.
    more_ = readRound(following);
    if (onRound_)
        onRound_();
    // The wait must come before the next start, because work_ and busy_ describe one round at a
    // time.
    waitRound();
    if (more_)
        startRound(following);
    chunk_ = 0;
    index_ = 0;
    return true;
}

const ImportRow* ImportReader::next() {
    for (;;) {
        if (started_) {
            Round& current = rounds_[turn_];
            while (chunk_ < current.size()) {
                Chunk& c = current[chunk_];
                if (index_ < c.used)
                    return &c.rows[index_++];
                ++chunk_;
                index_ = 0;
            }
        }
        // After the end advance() keeps returning false, so further calls give null again.
        if (!advance())
            return nullptr;
    }
}

}  // namespace tally::tallydb
