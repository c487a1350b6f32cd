/*
 * Turns the CSV options of a command line into a CsvStyle, or into the text of a usage fault.
 * Settings go from general to specific: the locale first, then --decimal-comma and --delimiter
 * over it, so the checks on the result must come after all of them.
 */
#include "csvstyle.h"

#include <cctype>

#include "csv.h"
#include "locales.h"

namespace tally::tallydb {

std::string csvStyle(const Args& args, CsvStyle& style, bool writing) {
    if (args.has("locale"))
        if (auto e = spreadsheetConventions(args.get("locale"), style.decimal, style.separator);
            !e.empty())
            return e;
    if (args.has("decimal-comma"))
        style.decimal = ',';
    if (args.has("delimiter")) {
        const std::string d = args.get("delimiter");
        if (d == "tab" || d == "\\t" || d == "\t")
            style.separator = '\t';
        else if (d.size() == 1 && static_cast<unsigned char>(d[0]) < 0x80 && d[0] != '"' &&
                 d[0] != '\r' && d[0] != '\n' && d[0] != '\0')
            style.separator = d[0];
        else
            return "--delimiter takes one ASCII character other than a quote, or 'tab'; not '" + d +
                   "'";
    }
    // Checked on the final pair: --decimal-comma alone leaves both at ',' and is refused, while
    // adding --delimiter ';' passes.
    if (style.separator == style.decimal)
        return std::string("the field separator and the decimal point are both '") +
               style.separator + "'";
    style.encoding = args.get("encoding");
    style.bom = args.has("bom");
    if (style.bom && !style.encoding.empty()) {
        std::string e;
        // Case, '-' and '_' do not count: "utf-8" and "UTF_8" both compare as UTF8.
        for (char c : style.encoding)
            if (c != '-' && c != '_')
                e.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (e != "UTF8")
            return "--bom is for UTF-8 text, not " + style.encoding;
    }
    return tools::encodingFault(style.encoding, writing);
}

}  // namespace tally::tallydb
