// The rows of an import, read from CSV and encoded into records: worker threads encode one
// round of rows while the next round is read, and the rows come out in file order. Memory
// holds two rounds (each of at most kRoundBytes of values and one row more), however long
// the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "csv.h"
#include "data/dbase/table.h"

namespace tally::tallydb {

// One CSV row for the table, as read and as encoded.
struct ImportRow {
    std::size_t line = 0;             // where the row began in the CSV
    std::size_t columns = 0;          // fields read, when the header has another number; else 0
    std::vector<std::string> values;  // by field of the table; "" for fields not named
    dbase::Table::EncodedRecord encoded;
    Status status;  // of encoding it (OK when `columns` is not 0: that is its fault)
};

class ImportReader {
public:
    // `columnField[k]` is the table's field for the CSV's column k. Reads from `reader` (past
    // its header row), calling `onRound` after each round is read (for progress).
    ImportReader(tools::CsvReader& reader, const dbase::Table& table, std::vector<int> columnField,
                 const dbase::TextFormat& fmt, std::function<void()> onRound);
    ~ImportReader();  // joins the workers
    ImportReader(const ImportReader&) = delete;
    ImportReader& operator=(const ImportReader&) = delete;

    // The next row in file order, valid until the next call; null after the last (or at a
    // fault of the reader: its error() says which).
    const ImportRow* next();

private:
    struct Chunk {
        std::vector<ImportRow> rows;
        std::size_t used = 0;
    };
    using Round = std::vector<Chunk>;

    bool readRound(Round& round);  // false when there were no rows
    void encodeChunk(Chunk& c) const;
    void startRound(Round& round);  // encodes it, on the workers when there are some
    void waitRound();               // until the round started is encoded
    bool advance();                 // to the next round; false at the end
    void work(unsigned w);          // a worker's loop

    // A round ends at kChunkRows rows a worker, or sooner once its values hold kRoundBytes:
    // rows of long values (memos) do not pile up in memory.
    static constexpr std::size_t kChunkRows = 2048;
    static constexpr std::size_t kRoundBytes = std::size_t{16} << 20;
    tools::CsvReader& reader_;
    const dbase::Table& table_;
    std::vector<int> columnField_;
    dbase::TextFormat fmt_;
    std::function<void()> onRound_;
    unsigned workers_;
    std::size_t fieldCount_;
    std::vector<std::string> row_;

    // Two rounds that take turns: one is encoded while the other is read, then consumed.
    Round rounds_[2];
    int turn_ = 0;
    bool started_ = false, more_ = false, readerDone_ = false;
    std::size_t chunk_ = 0, index_ = 0;

    std::mutex m_;
    std::condition_variable go_, finished_;
    Round* work_ = nullptr;
    unsigned generation_ = 0, busy_ = 0;
    bool quit_ = false;
    std::vector<std::thread> pool_;
};

}  // namespace tally::tallydb
