/*
 * Scans a field for characters that need quoting, then appends it plain or quoted.
 */
#include "core/csvfield.h"

namespace tally {

namespace {

bool needsQuotes(std::string_view field, char separator) {
    for (const char c : field) {
        if (c == separator || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

}  // namespace

void quoteCsvTail(std::string& out, std::size_t from, char separator) {
    if (!needsQuotes(std::string_view(out).substr(from), separator)) {
        return;
    }
    // A copy, because resize() cuts these bytes from `out` before they are written back.
    const std::string field = out.substr(from);
    out.resize(from);
    appendCsvField(out, field, separator);
}

void appendCsvField(std::string& out, std::string_view field, char separator) {
    if (!needsQuotes(field, separator)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        // The extra quote goes before the original: a"b comes out as "a""b".
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace tally
