// Writes a table of the checking ledger's structure with N records (default 1,000,000), one
// in a hundred deleted, for the export and move benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/dbase/schema.h"
#include "data/dbase/table.h"

using namespace tally::dbase;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_table FILE.dbf [RECORDS]\n");
        return 2;
    }
    const long count = argc > 2 ? std::atol(argv[2]) : 1000000;
    const TableSchema* schema = schemaFor("checking");
    if (auto st = Table::create(argv[1], schema->fields); !st) {
        std::fprintf(stderr, "%s\n", st.message().c_str());
        return 1;
    }
    auto t = Table::open(argv[1]);
    if (!t) {
        std::fprintf(stderr, "%s\n", t.status().message().c_str());
        return 1;
    }
    const TextFormat fmt = TextFormat::iso();
    std::vector<std::vector<std::string>> rows;
    char buf[64];
    for (long i = 1; i <= count; ++i) {
        std::vector<std::string> row;
        row.push_back(std::to_string(i));
        std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", 2000 + i % 25, 1 + i % 12, 1 + i % 28);
        row.emplace_back(buf);
        row.push_back("ACCT-" + std::to_string(i % 9973));
        // ASCII, so that shapelib (which converts no code page) writes the same CSV.
        row.emplace_back(i % 7 ? "First Bank" : "Bank \"West\", Lyon");
        for (int k = 0; k < 4; ++k) {
            std::snprintf(buf, sizeof buf, "%ld.%02ld", (i * (k + 3)) % 100000, i % 100);
            row.emplace_back(buf);
        }
        rows.push_back(std::move(row));
        if (rows.size() == 50000 || i == count) {
            if (auto r = (*t)->appendMany(rows, fmt); !r) {
                std::fprintf(stderr, "%s\n", r.status().message().c_str());
                return 1;
            }
            rows.clear();
        }
    }
    // One in a hundred deleted: the '*' written straight into the file, as setDeleted() writes
    // it but without a sync for each (100,000 of them at 10,000,000 records).
    const long headerLength = (*t)->headerLength();
    const long recordLength = (*t)->recordLength();
    t->reset();
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    long deleted = 0;
    for (long i = 50; fd >= 0 && i <= count; i += 100, ++deleted)
        if (::pwrite(fd, "*", 1, headerLength + (i - 1) * recordLength) != 1)
            break;
    const long wanted = count >= 50 ? (count - 50) / 100 + 1 : 0;
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0 || deleted != wanted) {
        std::fprintf(stderr, "%s: cannot mark the deleted records\n", argv[1]);
        return 1;
    }
    std::printf("%s: %ld records, %ld deleted\n", argv[1], count, deleted);
    return 0;
}
