// A second user of a table, run as its own process by the sharing and crash tests.
//   worker append PATH COUNT TAG   appends COUNT records TAG-1.., printing "ACK recno name"
//                                  after each append returns (COUNT 0: until killed)
//   worker bump PATH RECNO TIMES   adds 1 to AMT of RECNO TIMES times, re-reading and trying
//                                  again whenever another user changed it first
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/dbase/table.h"

using namespace tally::dbase;

namespace {

int die(const std::string& what) {
    std::fprintf(stderr, "worker: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return die("usage: worker append|bump PATH N ARG");
    const std::string mode = argv[1];
    auto t = Table::open(argv[2]);
    if (!t)
        return die(t.status().message());
    Table& table = **t;
    table.setLockTimeout(std::chrono::milliseconds(20000));
    const TextFormat fmt = TextFormat::iso();
    if (mode == "append") {
        const long count = std::atol(argv[3]);
        const std::string tag = argv[4];
        for (long i = 1; count == 0 || i <= count; ++i) {
            const std::string name = tag + "-" + std::to_string(i);
            auto r = table.append({name, std::to_string(i)}, fmt);
            if (!r)
                return die(r.status().message());
            std::printf("ACK %u %s\n", *r, name.c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "bump") {
        const auto recno = static_cast<std::uint32_t>(std::atol(argv[3]));
        const long times = std::atol(argv[4]);
        long conflicts = 0;
        for (long i = 0; i < times; ++i) {
            for (;;) {
                auto rec = table.read(recno);
                if (!rec)
                    return die(rec.status().message());
                auto amt = table.text(rec->view(), 1, fmt);
                if (!amt)
                    return die(amt.status().message());
                const long next = std::atol(amt->c_str()) + 1;
                auto st = table.update(recno, *rec, {std::nullopt, std::to_string(next)}, fmt);
                if (st)
                    break;
                if (st.code() != tally::Status::Code::Conflict)
                    return die(st.message());
                ++conflicts;
            }
        }
        std::printf("conflicts %ld\n", conflicts);
        return 0;
    }
    return die("unknown mode " + mode);
}
