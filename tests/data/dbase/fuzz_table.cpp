// Fuzz target for the header and record reader: the input is a .dbf file, optionally
// followed by "DBTFILE:" and the bytes of its .dbt memo file, or "FPTFILE:" and those of an
// .fpt. Everything the engine offers on a
// file is run over it: open, counts, live and deleted records, every field's text and its
// check, entries, an append, a batch dropped uncommitted, a change, the checker and a repair.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/dbase/check.h"
#include "data/dbase/table.h"

using namespace tally::dbase;

namespace {

// A folder of its own for the input files, removed at exit. Plain chars: the exit handler
// runs after static strings are gone.
char gDir[32];

void removeWorkDir() {
    std::string base(gDir);
    for (const char* name : {"/f.dbf", "/f.dbt", "/f.fpt", "/f.bak", "/f.bak.dbt"})
        ::unlink((base + name).c_str());
    ::rmdir(gDir);
}

std::string workDir() {
    if (gDir[0] == '\0') {
        std::snprintf(gDir, sizeof gDir, "/tmp/dbase-fuzz-XXXXXX");
        if (!::mkdtemp(gDir))
            std::snprintf(gDir, sizeof gDir, "/tmp");
        else
            std::atexit(removeWorkDir);
    }
    return gDir;
}

void put(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void exercise(Table& t) {
    const TextFormat formats[] = {TextFormat{}, TextFormat::iso(),
                                  TextFormat{',', TextFormat::DateOrder::DMY, '.', false, "."}};
    std::vector<std::uint32_t> deleted;
    (void)t.deletedRecords(deleted, 1);
    (void)t.countDeleted();
    (void)t.leniencies();
    const std::uint32_t last = std::min<std::uint32_t>(t.recordCount(), 64);
    RawRecord rec;
    for (std::uint32_t r = 1; r <= last; ++r) {
        if (!t.readInto(r, rec))
            continue;
        for (std::size_t k = 0; k < t.fields().size(); ++k) {
            for (const auto& fmt : formats)
                (void)t.text(rec.view(), static_cast<int>(k), fmt);
            (void)t.checkField(rec.view(), static_cast<int>(k));
        }
    }
    std::vector<std::string> values;
    for (std::size_t k = 0; k < t.fields().size(); ++k) {
        for (const char* entry : {"", "12.5", "-0,5", "2024-02-29", "03/07/2024", "T", "é€Ж"})
            (void)t.encode(static_cast<int>(k), entry, formats[0]);
        values.emplace_back(k % 2 ? "1" : "x");
    }
    (void)t.append(values, formats[1]);
    if (auto batch = t.beginAppend()) {
        (void)(*batch)->add(values, formats[1]);
        (void)(*batch)->uncountedRecords();
        (void)(*batch)->abandon();
    }
    if (t.recordCount() > 0 && t.readInto(1, rec)) {
        std::vector<std::optional<std::string>> change(t.fields().size());
        if (!change.empty())
            change[0].emplace(1, 'y');
        (void)t.update(1, rec, change, formats[1]);
        (void)t.setDeleted(1, true);
    }
    (void)t.refresh();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string dbf = workDir() + "/f.dbf";
    const std::string dbt = workDir() + "/f.dbt";
    const std::string fpt = workDir() + "/f.fpt";
    // The memo file after "DBTFILE:" (a .dbt) or "FPTFILE:" (FoxPro's .fpt).
    auto split = input.find("DBTFILE:");
    const bool fox = split == std::string_view::npos;
    if (fox)
        split = input.find("FPTFILE:");
    put(dbf, input.substr(0, split));
    ::unlink(dbt.c_str());
    ::unlink(fpt.c_str());
    if (split != std::string_view::npos)
        put(fox ? fpt : dbt, input.substr(split + 8));

    if (auto ro = Table::open(dbf, OpenMode::ReadOnly)) {
        exercise(**ro);  // the writes are refused here
    }
    if (auto rw = Table::open(dbf, OpenMode::ReadWrite)) {
        (*rw)->setLockTimeout(std::chrono::milliseconds(10));
        exercise(**rw);
    }
    (void)checkTable(dbf);
    const std::string backup = workDir() + "/f.bak";
    (void)repairTable(dbf, backup);
    ::unlink(backup.c_str());
    ::unlink((backup + ".dbt").c_str());
    return 0;
}
