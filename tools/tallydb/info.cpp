// tallydb info: what a table is.
#include <cstdio>

#include "commands.h"
#include "data/dbase/codepage.h"

namespace tally::tallydb {

namespace {

using namespace tally::dbase;

// Prints a summary of one table, opened read-only, on standard output. runInfo opens the table and
// counts its deleted records before it prints anything, so a failure in either gives an error and
// no half-written summary. The helpers above it turn the version byte and the origin of the code
// page into words; a version byte without a case is shown as bare hex. Lines such as the memo
// file, the lenient readings and the refusal of writes appear only when the table has something to
// say there.
std::string versionText(std::uint8_t v) {
    switch (v) {
        case 0x03:
            return "0x03 (dBASE III, no memo)";
        case 0x83:
            return "0x83 (dBASE III with .dbt memo)";
        case 0x8B:
            return "0x8B (dBASE IV with .dbt memo)";
        case 0xF5:
            return "0xF5 (FoxPro)";
        case 0xFB:
            return "0xFB (FoxBASE)";
        case 0x30:
        case 0x31:
        case 0x32:
            return hexByte(v) + " (Visual FoxPro)";
        case 0x04:
            return "0x04 (dBASE 7, no memo)";
        case 0x8C:
            return "0x8C (dBASE 7 with .dbt memo)";
        case 0x43:
        case 0x63:
        case 0xCB:
            return hexByte(v) + " (dBASE IV SQL)";
        default:
            return hexByte(v);
    }
}

// Where the code page comes from, and whether it is a guess.
std::string codePageSource(const Table& table) {
    // The branches run from strongest source to weakest: a code page file wins even when the
    // header also has a language driver byte, and byte 0 counts as no driver at all.
    std::string from;
    if (!table.codePageFile().empty())
        from = table.codePageFile();
    else if (table.languageDriver() == 0)
        from = table.codePageGuess().empty() ? "no language driver; the default"
                                             : "no language driver";
    else if (CodePage::fromDriverByte(table.languageDriver()) == 0)
        from = "language driver " + hexByte(table.languageDriver()) + ", unknown: a guess";
    else
        from = "language driver " + hexByte(table.languageDriver());
    // The search keeps "a guess" from being said twice: the unknown-driver text already holds it.
    // Without a driver, a guess of X gives "no language driver; a guess: X".
    if (!table.codePageGuess().empty() && from.find("a guess") == std::string::npos)
        from += "; a guess: " + table.codePageGuess();
    return from;
}

}  // namespace

int runInfo(const Args& args) {
    auto t = openTable(args.positional[0], OpenMode::ReadOnly);
    if (!t)
        return fail(t.status());
    const Table& table = **t;
    // Counted without a list of records: memory stays flat however large the table.
    auto deleted = table.countDeleted();
    if (!deleted)
        return fail(deleted.status());
    std::printf("File:        %s\n", table.path().c_str());
    if (!table.memoPath().empty())
        std::printf("Memo file:   %s\n", table.memoPath().c_str());
    std::printf("Version:     %s%s\n", versionText(table.version()).c_str(),
                table.readOnlyKind().empty() ? "" : "; read only");
    std::printf("Code page:   %s (%s)\n", table.codePageName().c_str(),
                codePageSource(table).c_str());
    std::printf("Last update: %s\n", table.lastUpdate().c_str());
    // Live is the difference: 10 records with 3 deleted print as "10 (7 live, 3 deleted)".
    std::printf("Records:     %u (%u live, %u deleted)\n", table.recordCount(),
                table.recordCount() - *deleted, *deleted);
    if (table.headerRecordCount() != table.recordCount())
        std::printf("             the header counts %u\n", table.headerRecordCount());
    std::printf("Record:      %u bytes; header %u bytes\n", table.recordLength(),
                table.headerLength());
    std::printf("Fields:      %zu\n", table.fields().size());
    for (const auto& f : table.fields()) {
        // Padded by characters, not bytes: names may be Cyrillic or Chinese.
        const std::size_t shown = countCodePoints(f.name);
        // Names are padded to 10 characters: one of 4 gets 6 spaces. The test comes before the
        // subtraction because the type is unsigned, and 10 - 12 would wrap to a huge length.
        std::printf("  %s%s  %s\n", f.name.c_str(),
                    std::string(shown < 10 ? 10 - shown : 0, ' ').c_str(), describe(f).c_str());
    }
    if (!table.leniencies().empty()) {
        std::printf("Read leniently (the file is left as it is):\n");
        for (const auto& n : table.leniencies())
            std::printf("  %s\n", n.c_str());
    }
    if (!table.writeRefusal().empty())
        std::printf("Writes:      refused: %s\n", table.writeRefusal().c_str());
    return 0;
}

}  // namespace tally::tallydb
