#include "csv.h"

namespace tally::tools {

namespace {

bool needsQuotes(std::string_view field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

}  // namespace

void quoteCsvTail(std::string& out, std::size_t from) {
    if (!needsQuotes(std::string_view(out).substr(from)))
        return;
    const std::string field = out.substr(from);
    out.resize(from);
    appendCsvField(out, field);
}

void appendCsvField(std::string& out, std::string_view field) {
    if (!needsQuotes(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

bool CsvReader::next(std::vector<std::string>& row) {
    row.clear();
    if (pos_ >= text_.size() || !error_.empty())
        return false;
    rowLine_ = line_;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (quoted) {
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field.push_back('"');
                    ++pos_;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n')
                    ++line_;
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
            // CR before LF ends the row with the LF.
        } else if (c == '\n') {
            ++line_;
            row.push_back(std::move(field));
            return true;
        } else {
            field.push_back(c);
        }
    }
    if (quoted) {
        error_ = "line " + std::to_string(rowLine_) + ": a quoted field is not closed";
        return false;
    }
    row.push_back(std::move(field));
    return true;
}

}  // namespace tally::tools
