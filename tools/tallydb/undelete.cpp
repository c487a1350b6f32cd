// tallydb undelete: clears the deletion mark of one record.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace tally::tallydb {

// Expects args.positional to hold the table first and the record number second; the caller must
// ensure both exist.
int runUndelete(const Args& args) {
    const std::string& number = args.positional[1];
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    const unsigned long n = std::strtoul(number.c_str(), &end, 10);
    // strtoul accepts a sign and would wrap "-5" to a huge value. Where unsigned long has 64 bits,
    // 4294967296 parses without error, so the upper bound keeps the cast below from truncating it
    // to 0.
    if (number.empty() || *end != '\0' || errno != 0 || n == 0 || n > 0xFFFFFFFFul ||
        number[0] == '-' || number[0] == '+' || number[0] == ' ')
        return usage("'" + number + "' is not a record number (1, 2, ...)", "");
    auto t = openTable(args.positional[0], dbase::OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    const auto recno = static_cast<std::uint32_t>(n);
    auto rec = (*t)->read(recno);
    if (!rec)
        return fail(rec.status());
    // A record that isn't marked deleted ends in failure before anything is written.
    if (!rec->deleted())
        return fail("record " + number + " of " + args.positional[0] + " is not deleted");
    if (auto st = (*t)->setDeleted(recno, false); !st)
        return fail(st);
    std::printf("record %u of %s restored\n", recno, args.positional[0].c_str());
    return 0;
}

}  // namespace tally::tallydb
