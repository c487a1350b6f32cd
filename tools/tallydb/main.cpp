// tallydb: set-up, exchange and checks for the tables of the data folder. This file holds the
// command table (names, help texts, options) and reads the command line; each command is in
// its own file.
#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <set>

#include "commands.h"
#include "core/version.h"
#include "data/dbase/io.h"

namespace {

using namespace tally::tallydb;

// Turns the command line into one call of a command's function and passes its result on as the
// exit status. main answers the version and help requests itself, looks the first word up in the
// table of commands(), lets parseArgs sort the remaining words into Args by that entry's rules,
// and calls the entry's run only if parseArgs found nothing to stop for. The table thus drives
// parsing, per-command help and dispatch alike. The general text here is separate from it, so a
// command added, renamed or given other options has to be changed in both places.
constexpr const char* kUsage =
    "Usage: tallydb COMMAND [ARGS] [OPTIONS]\n"
    "Keeps the dBASE III tables of the Tallymoor data folder.\n"
    "\n"
    "Commands:\n"
    "  init [DIR]              create the data folder and any of its fourteen tables that are\n"
    "                          missing (default: $HOME/Tally)\n"
    "  info FILE.dbf           version, code page, record counts, fields, and what was read\n"
    "                          leniently\n"
    "  export FILE.dbf         the live records as CSV on standard output\n"
    "  import FILE.dbf CSV     append the rows of a CSV file (- for standard input), all or\n"
    "                          none\n"
    "  check FILE.dbf          report the faults of a table; --repair mends the safe ones\n"
    "  deleted FILE.dbf        the deleted records as CSV, record number first\n"
    "  undelete FILE.dbf N     restore deleted record N\n"
    "  backup [DIR]            copy the data folder into a dated backup beside it\n"
    "                          (DIR Backups/YYYY-MM-DD HH-MM); --list lists the backups\n"
    "  restore BACKUP [DIR]    put the data folder back as the backup holds it, after a\n"
    "                          backup of the folder as it is\n"
    "  share-check [DIR]       run at the same time on two or more computers: whether the\n"
    "                          folder they share passes locks and fresh reads between them\n"
    "\n"
    "Options of export, deleted and import (for spreadsheets in other locales):\n"
    "  --delimiter C           field separator: one character, or 'tab' (default ',')\n"
    "  --encoding NAME         text encoding of the CSV: UTF-8 (default), cp1252, ISO-8859-15\n"
    "                          or any other name iconv knows\n"
    "  --decimal-comma         numbers with a decimal comma (12,50)\n"
    "  --locale LL_CC          separator and decimal point as a spreadsheet in that locale\n"
    "                          writes them: de_DE gives ';' and ',', en_US ',' and '.'\n"
    "  --bom                   (export, deleted) begin with a UTF-8 byte-order mark\n"
    "\n"
    "  tallydb -h | --help, tallydb COMMAND --help   this text, or one command's\n"
    "  tallydb --version                             the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 wrong usage.\n";

// One command's rules and code. The entries of commands() fill it by position, so a field added or
// moved here changes the meaning of each entry there.
struct Command {
    const char* help;
    // Both bounds are inclusive and count only the words that are neither options nor option
    // values: restore has 1 and 2, for BACKUP and an optional DIR.
    int minArgs;
    int maxArgs;
    // Names stand here without their dashes, as parseArgs looks them up after cutting those off.
    // An option in neither set is refused as unknown, even if the help text describes it.
    std::set<std::string> flags;   // options without a value
    std::set<std::string> valued;  // options with one
    // Called only after parseArgs has checked the number of arguments, so a command may read
    // positional[0] unchecked when its minArgs is at least 1, as runInfo and runRestore do. What
    // it returns becomes the exit status of the process.
    std::function<int(const Args&)> run;
};

// Shared by export, import and deleted, so a name added here is accepted by all three at once.
// decimal-comma takes no value and is therefore listed among the flags of each.
const std::set<std::string> kCsvValued = {"delimiter", "encoding", "locale"};

// The table is built on the first call and kept until the program ends. Its key is the word the
// user types, and parseArgs also puts it at the head of its error messages. The help texts repeat
// limits and defaults that are set elsewhere, such as the 60 seconds of share-check, which
// runShareCheck holds as its own starting value; a change to one needs the other.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"init",
         {"Usage: tallydb init [DIR]\n"
          "Creates the data folder DIR (default: $HOME/Tally) and every one of its fourteen\n"
          "tables that is missing. A table that exists, in any letter case, is left as it is.\n"
          "A folder on a share that is not mounted (a link to a folder that is not there, or\n"
          "a mount point of /etc/fstab standing empty) is refused.\n"
          "  --force            create it all the same\n",
          0,
          1,
          {"force"},
          {},
          runInit}},
        {"info",
         {"Usage: tallydb info FILE.dbf\n"
          "Shows the version, code page, last update, record counts (live and deleted), the\n"
          "fields with their types, widths and decimals, what was read leniently (a file\n"
          "another program wrote in its own way), and why writes are refused if they are.\n",
          1,
          1,
          {},
          {},
          runInfo}},
        {"export",
         {"Usage: tallydb export FILE.dbf [OPTIONS] > FILE.csv\n"
          "Writes the live records as CSV (RFC 4180, CRLF line ends) with a header row of\n"
          "field names. Values are as the program shows them; dates are YYYY-MM-DD, logicals\n"
          "T or F, memo text whole.\n"
          "  --delimiter C      field separator: one character, or 'tab' (default ',')\n"
          "  --encoding NAME    text encoding: UTF-8 (default), cp1252, or any iconv name; a\n"
          "                     character the encoding lacks fails the export, naming it\n"
          "  --decimal-comma    numbers with a decimal comma\n"
          "  --locale LL_CC     separator and decimal point of that locale (de_DE: ';' ',')\n"
          "  --bom              begin with a UTF-8 byte-order mark\n",
          1,
          1,
          {"decimal-comma", "bom"},
          kCsvValued,
          runExport}},
        {"import",
         {"Usage: tallydb import FILE.dbf CSV [OPTIONS]\n"
          "Appends the rows of CSV (- for standard input); its header row names the fields,\n"
          "fields not named are left blank. Every row is checked as typing it into the program\n"
          "would be (dates as YYYY-MM-DD): if one is refused, nothing is appended and the\n"
          "message names the line and the field. The rows count all at once, or none do.\n"
          "  --delimiter C      field separator: one character, or 'tab' (default ',')\n"
          "  --encoding NAME    text encoding: UTF-8 (default), cp1252, or any iconv name\n"
          "  --decimal-comma    numbers with a decimal comma ('.' is taken too)\n"
          "  --locale LL_CC     separator and decimal point of that locale (de_DE: ';' ',')\n",
          2,
          2,
          {"decimal-comma"},
          kCsvValued,
          runImport}},
        {"check",
         {"Usage: tallydb check FILE.dbf [--repair [--keep-uncounted] [--backup PATH]]\n"
          "Exits 0 when the file is sound; else reports each fault and exits 1. Notes say\n"
          "what is unusual but sound.\n"
          "  --repair           copy the file to FILE.dbf.bak (or .bak1, ...), then mend only\n"
          "                     what is safe: a record count that disagrees with the records\n"
          "                     on disk, bytes after them, a missing end marker, an end marker\n"
          "                     as a counted record's deletion flag, a memo file cut short.\n"
          "                     Whole records past the count are cut off.\n"
          "  --keep-uncounted   with --repair: count those records instead, for a file that\n"
          "                     another program counts late\n"
          "  --backup PATH      with --repair: write the copy to PATH (a folder, or the name\n"
          "                     of a new file) instead of beside the table\n",
          1,
          1,
          {"repair", "keep-uncounted"},
          {"backup"},
          runCheck}},
        {"deleted",
         {"Usage: tallydb deleted FILE.dbf [OPTIONS]\n"
          "Writes the deleted records as CSV, each with its record number first; the options\n"
          "are those of export. The record number counts every record of the file, deleted\n"
          "ones too: the program's record strip counts only the records it shows (\"Record: 14\"\n"
          "may be record number 15), and its tooltip gives both numbers.\n",
          1,
          1,
          {"decimal-comma", "bom"},
          kCsvValued,
          runDeleted}},
        {"undelete",
         {"Usage: tallydb undelete FILE.dbf N\n"
          "Restores deleted record N (as 'tallydb deleted' numbers it).\n",
          2,
          2,
          {},
          {},
          runUndelete}},
        {"backup",
         {"Usage: tallydb backup [DIR] [--to FOLDER] [--list]\n"
          "Copies every file of the data folder DIR (default: $HOME/Tally) into a new backup\n"
          "folder named after the time, \"YYYY-MM-DD HH-MM\", in the backups folder beside it\n"
          "(\"DIR Backups\": $HOME/Tally Backups). Each table is copied under its locks, so no\n"
          "record another user is writing is copied half-written; the backup is there whole\n"
          "or not at all, also when the disk fills or the copy is stopped. Other users can go\n"
          "on working; a record they store waits for the copy of its table.\n"
          "  --to FOLDER        the backups folder to use instead\n"
          "  --list             list the backups there, newest first, with their record\n"
          "                     counts, and back nothing up\n",
          0,
          1,
          {"list"},
          {"to"},
          runBackup}},
        {"restore",
         {"Usage: tallydb restore BACKUP [DIR] [--from FOLDER]\n"
          "Makes the data folder DIR (default: $HOME/Tally) hold what the backup BACKUP holds:\n"
          "a backup folder, or its name in the backups folder (\"2027-01-04 10-32\", as the\n"
          "list of tallydb backup gives it). The folder is first backed up as it is\n"
          "(\"... before restore\"), then replaced in one step, so that an interruption\n"
          "leaves it either as it was or restored. Refused while Tallymoor, on this computer\n"
          "or another, has a table of the folder open, or another program writes one.\n"
          "  --from FOLDER      the backups folder to look in (and to back up first into)\n",
          1,
          2,
          {},
          {"from"},
          runRestore}},
        {"share-check",
         {"Usage: tallydb share-check [DIR] [--seconds N]\n"
          "Checks whether the folder DIR (default: $HOME/Tally), shared by several computers,\n"
          "keeps their records. Run it on two or more of them at the same time: each waits for\n"
          "the others, then opens a scratch table of its own in DIR again and again as a user's\n"
          "window does, stores marked probe records under the locks Tallymoor takes, and reads\n"
          "the record count right after another one's write. It says whether locks pass\n"
          "between the computers, whether every record was kept, whether reads after a lock\n"
          "are fresh, and what to change in the file server's settings when they are not. It\n"
          "takes about a minute, touches no table of the data folder, and removes its scratch\n"
          "table when the last one stops, also after Ctrl+C. Exits 0 when the folder shares\n"
          "safely, 1 when not.\n"
          "  --seconds N        how long it runs (default 60; the same on every computer)\n",
          0,
          1,
          {},
          {"seconds"},
          runShareCheck}},
    };
    // Handing out the one static map by reference lets callers compare a find() from one call with
    // an end() from another, and lets main keep its iterator while the command runs. A map
    // returned by value would break both.
    return table;
}

// The options and arguments after the command's name into `args`; -1 when they make sense,
// else the exit status (0 after --help).
int parseArgs(const std::string& name, const Command& cmd, const std::vector<std::string>& argList,
              Args& args) {
    // Set by a bare "--". From then on each word is an argument, so "tallydb info -- -x.dbf" can
    // name a file that begins with a dash.
    bool optionsEnd = false;
    // Starts at 1 because argList[0] is the command's own name.
    for (std::size_t i = 1; i < argList.size(); ++i) {
        const std::string& a = argList[i];
        // "-" is standard input, "-3" a (wrong) number, not an option.
        if (optionsEnd || a.size() < 2 || a[0] != '-' ||
            std::isdigit(static_cast<unsigned char>(a[1]))) {
            // Arguments keep their order but may stand before, between or after the options:
            // "check --repair FILE.dbf" and "check FILE.dbf --repair" parse alike.
            args.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        // Answered inside the loop, before the arguments are counted, so "tallydb info --help"
        // works without a file name. Words are taken from left to right, so an unknown option that
        // stands earlier is still reported instead.
        if (a == "--help" || a == "-h") {
            std::fputs(cmd.help, stdout);
            return 0;
        }
        // Cuts off one dash or two. A single-dash word gets this far only to be refused below,
        // where the message quotes it as typed.
        std::string option = a.substr(a[1] == '-' ? 2 : 1);
        std::string value;
        bool hasValue = false;
        // Splits at the first '=' only, so a value may hold more of them: "--backup=a=b" gives the
        // option "backup" and the value "a=b". With "--to=" the value is empty but counts as
        // given, so the next word is not taken for it.
        if (const auto eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            hasValue = true;
        }
        // Long options need both dashes: "-force" is refused although init has a flag "force". The
        // only single-dash option is -h, handled above.
        if (a[1] != '-' || (!cmd.flags.count(option) && !cmd.valued.count(option)))
            return usage(name + ": unknown option '" + a + "'", cmd.help);
        // A flag with a value is refused rather than the value being dropped, so "--repair=no"
        // cannot pass for "--repair".
        if (cmd.flags.count(option)) {
            if (hasValue)
                return usage(name + ": --" + option + " takes no value", cmd.help);
        } else if (!hasValue) {
            // An option that needs a value and stands as the last word has nothing to take;
            // without this test the next line would read past the end of the list.
            if (i + 1 >= argList.size())
                return usage(name + ": --" + option + " needs a value", cmd.help);
            // Takes the next word whatever it looks like and steps over it, so that the loop does
            // not read it again as an argument or option. A value may therefore begin with a dash.
            value = argList[++i];
        }
        // A flag is stored with an empty value, so the presence of its name is what counts. When
        // an option is given twice, the later value replaces the earlier one.
        args.options[option] = value;
    }
    // Counted only after the loop, when option values have been told apart from arguments:
    // "restore NAME --from FOLDER" has one argument, not two. The casts keep the comparison
    // between signed numbers.
    if (static_cast<int>(args.positional.size()) < cmd.minArgs ||
        static_cast<int>(args.positional.size()) > cmd.maxArgs)
        return usage(name + ": wrong number of arguments", cmd.help);
    // Negative because 0 is taken: it means that the help was printed and the program should end
    // successfully. main goes on to the command only on a value below 0.
    return -1;
}

// tallydb --help [COMMAND]
int help(const std::vector<std::string>& argList) {
    // argList[0] is quoted in the message because three spellings lead here: --help, -h and help.
    // main has made sure that the list is not empty.
    if (argList.size() > 2)
        return usage(argList[0] + ": wrong number of arguments", kUsage);
    // Prints the same text as the command's own --help does, since both read it from the table
    // entry.
    if (argList.size() == 2) {
        const auto named = commands().find(argList[1]);
        if (named == commands().end())
            return usage("unknown command '" + argList[1] + "'", kUsage);
        std::fputs(named->second.help, stdout);
        return 0;
    }
    std::fputs(kUsage, stdout);
    return 0;
}

}  // namespace

// The process-wide settings come first, before any command can open a file or take a large buffer.
// After them the order of the tests matters: the empty list is ruled out before argList[0] is
// read, and the words that are not commands are answered before the table is searched.
int main(int argc, char** argv) {
    // A file-size limit fails the write (and the undo runs) instead of killing the tool.
    tally::dbase::io::ignoreFileSizeSignal();
    // Export and import go through buffers of a megabyte, freed and taken again all the time:
    // kept in the heap rather than mapped and unmapped each time, which costs page faults.
    // A value of many megabytes (a long memo, a row near the limit) is mapped, so that what
    // it took while it grew goes back when it does.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<std::string> argList(argv + 1, argv + argc);
    // A call without a command is wrong usage, so the text goes to standard error with a failing
    // status; when help is asked for, the same text goes to standard output with status 0.
    if (argList.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (argList[0] == "--version") {
        if (argList.size() > 1)
            return usage("--version takes no arguments", "");
        std::printf("tallydb %s\n", tally::kVersion);
        return 0;
    }
    // Caught before the lookup, so a table entry named "help" would never be reached.
    if (argList[0] == "--help" || argList[0] == "-h" || argList[0] == "help")
        return help(argList);
    const auto it = commands().find(argList[0]);
    // Only the exact name matches: no abbreviations, and "Info" is not "info".
    if (it == commands().end()) {
        std::fprintf(stderr, "tallydb: unknown command '%s'\n\n%s", argList[0].c_str(), kUsage);
        return kUsageError;
    }
    Args args;
    // Any status from 0 up ends the program here, so neither a request for help nor a usage error
    // ever starts the command.
    if (const int rc = parseArgs(it->first, it->second, argList, args); rc >= 0)
        return rc;
    return it->second.run(args);
}
