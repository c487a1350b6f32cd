// CSV as RFC 4180 has it, with the field separator a spreadsheet chooses: fields separated by
// commas (or ';', tab, ...), rows by CRLF (LF accepted on input), a field quoted with '"' when
// it holds the separator, a quote, CR or LF, quotes inside doubled. Text is UTF-8 here; the
// conversion from and to other encodings is done by TextInput and TextOutput.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/csvfield.h"

namespace tally::tools {

// One field as CSV writes it (core/csvfield.h).
using tally::appendCsvField;
using tally::quoteCsvTail;

// True when `text` holds exactly `separators` separator bytes and no quote, CR, LF or NUL: the
// fields between the separators need no quotes and hold no NUL. Looks at 16 bytes a step.
bool plainCsvLine(std::string_view text, char separator, std::size_t separators);

// Bytes of a file (or standard input) as UTF-8, read in pieces: from `encoding` (an iconv
// name; "" or UTF-8 passes the bytes through) converted with iconv. A UTF-8 byte-order mark
// at the start is skipped.
class TextInput {
public:
    ~TextInput();
    // Opens `path` ("-": standard input); "" on success, else the reason.
    std::string open(const std::string& path, const std::string& encoding);
    // The next piece of text (empty at the end or on an error); valid until the next call.
    std::string_view next();
    const std::string& error() const { return error_; }  // "" unless the bytes are no text
    std::size_t bytesRead() const { return bytesRead_; }
    std::size_t size() const { return size_; }  // of the file; 0 when not known (a pipe)

private:
    int fd_ = -1;
    bool own_ = false;
    void* cd_ = nullptr;  // iconv_t, or null for UTF-8
    std::string encoding_;
    std::string raw_, out_;
    std::size_t rawStart_ = 0;
    std::size_t bytesRead_ = 0, size_ = 0;
    bool first_ = true, eof_ = false;
    std::string error_;
};

// UTF-8 text to an encoding that keeps ASCII as it is (cp1252, ISO-8859-15, ...).
class TextOutput {
public:
    ~TextOutput();
    // "" on success, else the reason (an unknown name, or one that is not ASCII-compatible).
    std::string open(const std::string& encoding);
    bool isUtf8() const { return cd_ == nullptr; }
    // Converts `utf8` onto out; false (with out as it was) on a character the encoding lacks.
    bool convert(std::string_view utf8, std::string& out);

private:
    void* cd_ = nullptr;
};

// Why CSV cannot be read from `encoding` (or, `writing`, written in it); "" when it can.
// Reading takes any name iconv knows; writing only an encoding that keeps ASCII as it is.
std::string encodingFault(const std::string& encoding, bool writing);

// Reads rows from a stream of UTF-8 text.
class CsvReader {
public:
    CsvReader(std::function<std::string_view()> source, char separator = ',');
    // The next row; false at the end, or on a fault (then error() says which, by line).
    // Refused: a quote left open, text after a closing quote, a NUL byte, lines that end in
    // CR alone, and before they are held whole, a row of more than kMaxRowBytes or of more
    // than kMaxFields fields.
    bool next(std::vector<std::string>& row);
    // The most bytes a row's values may hold, and the most fields a row may have: as many
    // as a dBASE header can describe ((65535 - 33) / 32).
    static constexpr std::size_t kMaxRowBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxFields = 2046;
    // The last row was an empty line (a row `""` is not: it is one empty field).
    bool blankLine() const { return blank_; }
    std::size_t line() const { return rowLine_; }      // 1-based line where the last row began
    std::size_t currentLine() const { return line_; }  // the line read up to now
    const std::string& error() const { return error_; }
    void setError(std::string e) { error_ = std::move(e); }

private:
    int get() {  // next byte, -1 at the end
        return pos_ < chunk_.size() ? static_cast<unsigned char>(chunk_[pos_++]) : refillGet();
    }
    int peek() {  // the same without taking it
        return pos_ < chunk_.size() ? static_cast<unsigned char>(chunk_[pos_]) : refillPeek();
    }
    int refillPeek();
    int refillGet();
    // Takes the bytes from here to the next one that ends a plain (unquoted) value, onto
    // `field`; false (error() set) when the row grows too long.
    bool takePlain(std::string& field);
    // Takes a quoted value, from after its opening quote to its closing quote, onto `field`.
    bool takeQuoted(const std::vector<std::string>& row, std::string& field);
    // The field read ends: onto the row, unless the row has as many fields as it may hold.
    bool endField(std::vector<std::string>& row, std::string& field);
    bool fault(const std::vector<std::string>& row, const std::string& what);
    bool tooLong();
    static void reserveFor(std::string& field, std::size_t more);
    bool stops_[256] = {};
    bool quotedStops_[256] = {};
    std::size_t rowBytes_ = 0;  // of the values of the row read so far
    std::function<std::string_view()> source_;
    char separator_;
    std::string_view chunk_;
    std::size_t pos_ = 0;
    bool end_ = false;
    std::size_t line_ = 1;
    std::size_t rowLine_ = 0;
    bool blank_ = false;
    std::string error_;
};

}  // namespace tally::tools
