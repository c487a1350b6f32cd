/*
 * Turns files in a chosen encoding into UTF-8 text, cuts that text into CSV rows, and converts
 * UTF-8 back for writing. TextInput::next hands out one chunk at a time. CsvReader pulls chunks
 * from a source function, a role TextInput::next fits, and takes an empty chunk as the end. An
 * empty chunk can also mean a failed read, so the source's own error has to be looked at once the
 * rows stop. The open functions return an error message, empty on success, and must come before
 * reading or converting.
 */
#include "csv.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tally::tools {

namespace {

// iconv_open reports failure as -1, not as null, so a null cd_ is free to mean that no conversion
// is needed.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Case, hyphens and underscores don't count: "utf-8", "UTF_8" and an empty name all match, and the
// callers then set up no converter.
bool isUtf8Name(const std::string& encoding) {
    std::string s;
    for (char c : encoding)
        if (c != '-' && c != '_')
            s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return s.empty() || s == "UTF8";
}

std::string hexByte(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

}  // namespace

// True when the line has exactly the given number of separators and no quote, line end or NUL, so
// that splitting at the separators gives its fields. "a;b;c" with ';' and 2 passes; with 3 it
// fails.
bool plainCsvLine(std::string_view text, char separator, std::size_t separators) {
    std::size_t i = 0;
    std::size_t seen = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const __m128i sep = _mm_set1_epi8(separator);
    const __m128i one = _mm_set1_epi8(1);
    __m128i other = _mm_setzero_si128();
    __m128i count = _mm_setzero_si128();  // separators, in two 64-bit halves
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Forbidden bytes are only gathered here and tested once after the loop, which spares a
        // branch per block.
        other = _mm_or_si128(
            other, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, cr)),
                                _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul))));
        // A match is 0xFF, masked to 1, and the sum of absolute differences against zero adds up
        // each half's eight bytes. Three separators in the low half and one in the high half add 3
        // and 1 to the two 64-bit counts, which cannot overflow as byte counters would.
        count = _mm_add_epi64(count, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(v, sep), one), nul));
    }
    if (_mm_movemask_epi8(other) != 0)
        return false;
    seen = static_cast<std::size_t>(_mm_cvtsi128_si64(count)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count)));
#endif
    // Takes what the blocks left over, or the whole text without SSE2: of 35 bytes, two blocks
    // cover 32 and this loop the last 3.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == separator)
            ++seen;
        else if (c == '"' || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return seen == separators;
}

// --- TextInput ---

TextInput::~TextInput() {
    if (cd_)
        iconv_close(static_cast<iconv_t>(cd_));
    // Standard input is read through descriptor 0 but not owned, so it stays open.
    if (own_ && fd_ >= 0)
        ::close(fd_);
}

// Call it once per object: cd_ and fd_ are overwritten without closing what they held. If the file
// can't be opened, the converter already made is left to the destructor.
std::string TextInput::open(const std::string& path, const std::string& encoding) {
    if (!isUtf8Name(encoding)) {
        iconv_t cd = iconv_open("UTF-8", encoding.c_str());
        if (cd == kNoConverter)
            return "'" + encoding + "' is no encoding this system's iconv knows";
        cd_ = cd;
        encoding_ = encoding;
    }
    if (path == "-") {
        fd_ = 0;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return path + ": " + std::strerror(errno);
        own_ = true;
    }
    struct stat st {};
    // Only a regular file has a size known ahead; for a pipe or terminal size_ keeps its initial
    // value, and that is no error.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        size_ = static_cast<std::size_t>(st.st_size);
    return {};
}

// The view points into raw_ or out_ and holds only until the next call. Empty means the end or an
// error, so the loop goes round again when a read yields no whole character yet.
std::string_view TextInput::next() {
    for (;;) {
        if (!error_.empty())
            return {};
        // Keep what iconv held back (a character cut by the end of the last read).
        raw_.erase(0, rawStart_);
        rawStart_ = 0;
        if (eof_ && raw_.empty())
            return {};
        if (!eof_) {
            const std::size_t had = raw_.size();
            // The new bytes go behind those held back, so a character cut after its first byte is
            // joined to its rest before iconv sees it again.
            raw_.resize(had + (1 << 20));
            ssize_t n;
            do {
                n = ::read(fd_, raw_.data() + had, raw_.size() - had);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                error_ = std::strerror(errno);
                return {};
            }
            raw_.resize(had + static_cast<std::size_t>(n));
            bytesRead_ += static_cast<std::size_t>(n);
            if (n == 0)
                eof_ = true;
        }
        std::string_view text;
        if (!cd_) {
            text = raw_;
            rawStart_ = raw_.size();
        } else {
            auto cd = static_cast<iconv_t>(cd_);
            out_.resize(raw_.size() * 4 + 16);
            char* in = raw_.data();
            std::size_t inLeft = raw_.size();
            char* o = out_.data();
            std::size_t oLeft = out_.size();
            const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            // Saved at once, since later calls may change errno.
            const int err = errno;
            rawStart_ = raw_.size() - inLeft;
            out_.resize(static_cast<std::size_t>(o - out_.data()));
            // EINVAL before the end of the file is only a cut character, which waits for the next
            // read. On a real error the text converted before the bad byte is still returned, and
            // the following call stops at error_.
            if (r == static_cast<std::size_t>(-1)) {
                if (err == EILSEQ)
                    error_ = "byte " + hexByte(static_cast<unsigned char>(*in)) +
                             " is no character of " + encoding_;
                else if (err == EINVAL && eof_)
                    error_ = "the file ends inside a character of " + encoding_;
                else if (err != EINVAL)
                    error_ = std::strerror(err);
            }
            text = out_;
        }
        // Only the very start of the text can hold a byte order mark. If the mark was all there
        // was, text is now empty and the loop reads on instead of returning a false end.
        if (first_ && !text.empty()) {
            if (text.substr(0, 3) == "\xEF\xBB\xBF")
                text.remove_prefix(3);
            first_ = false;
        }
        if (!text.empty())
            return text;
        if (eof_ && raw_.size() == rawStart_)
            return {};
    }
}

// --- TextOutput ---

TextOutput::~TextOutput() {
    if (cd_)
        iconv_close(static_cast<iconv_t>(cd_));
}

std::string TextOutput::open(const std::string& encoding) {
    if (isUtf8Name(encoding))
        return {};
    iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == kNoConverter)
        return "'" + encoding + "' is no encoding this system's iconv knows";
    // Set before the probe because convert would otherwise just copy the text and pass any
    // encoding.
    cd_ = cd;
    // CSV's own characters must stay single bytes as in ASCII.
    std::string probe;
    const std::string ascii = "Az09,;\t\"\r\n .-";
    if (!convert(ascii, probe) || probe != ascii) {
        iconv_close(cd);
        // Cleared so that the destructor doesn't close the converter a second time.
        cd_ = nullptr;
        return "'" + encoding +
               "' does not write ASCII characters as ASCII; choose an encoding "
               "such as UTF-8, cp1252 or ISO-8859-15";
    }
    return {};
}

// Checks an encoding without touching a file. Writing asks for more than reading: UTF-16 can be
// read, but fails the ASCII probe for output.
std::string encodingFault(const std::string& encoding, bool writing) {
    if (writing) {
        TextOutput probe;
        return probe.open(encoding);
    }
    if (isUtf8Name(encoding))
        return {};
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == kNoConverter)
        return "'" + encoding + "' is no encoding this system's iconv knows";
    iconv_close(cd);
    return {};
}

// Appends to out, or returns false with out as it was before the call.
bool TextOutput::convert(std::string_view utf8, std::string& out) {
    if (!cd_) {
        out.append(utf8);
        return true;
    }
    auto cd = static_cast<iconv_t>(cd_);
    // Puts the converter back in its initial state, so a value that failed earlier has no effect
    // on this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    // Grows out generously and trims it afterwards: "é" is 2 bytes, gets 24 bytes of room, and in
    // cp1252 keeps 1.
    out.resize(start + utf8.size() * 4 + 16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data() + start;
    std::size_t oLeft = out.size() - start;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    if (r == static_cast<std::size_t>(-1) || r > 0) {
        // r > 0: characters replaced by a guess, which a table's text never gets.
        out.resize(start);
        return false;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

// --- CsvReader ---

CsvReader::CsvReader(std::function<std::string_view()> source, char separator)
    : source_(std::move(source)), separator_(separator) {
    for (char c : {'"', '\r', '\n', '\0', separator})
        stops_[static_cast<unsigned char>(c)] = true;
    // Inside quotes the separator and CR are plain data. LF stops the scan only so that lines can
    // be counted.
    for (char c : {'"', '\n', '\0'})
        quotedStops_[static_cast<unsigned char>(c)] = true;
}

// Gives the next byte as 0 to 255, so that byte 0xFF is not mistaken for the -1 of the end. Asking
// the source for a new chunk may invalidate the old one, so callers must copy what they scanned
// first. After an empty chunk the source is not asked again.
int CsvReader::refillPeek() {
    while (pos_ >= chunk_.size()) {
        if (end_)
            return -1;
        chunk_ = source_();
        pos_ = 0;
        if (chunk_.empty()) {
            end_ = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(chunk_[pos_]);
}

int CsvReader::refillGet() {
    const int c = refillPeek();
    if (c >= 0)
        ++pos_;
    return c;
}

// Names the field being read, one past those finished, and the current line, which in a row with
// quoted line breaks can lie below the row's first. Returns false so that callers can return it
// directly.
bool CsvReader::fault(const std::vector<std::string>& row, const std::string& what) {
    error_ =
        "line " + std::to_string(line_) + ", field " + std::to_string(row.size() + 1) + ": " + what;
    return false;
}

bool CsvReader::tooLong() {
    error_ = "line " + std::to_string(rowLine_) + ": the row is longer than " +
             std::to_string(kMaxRowBytes >> 20) +
             " MB, the most a row may hold (is this a CSV file?)";
    return false;
}

// Room for `more` bytes on `field`, the string's capacity kept within the row limit (where
// doubling would take it to twice the limit).
void CsvReader::reserveFor(std::string& field, std::size_t more) {
    const std::size_t need = field.size() + more;
    // Callers check the row limit first, so need never exceeds the cap. With capacity 100 and need
    // 130 it reserves 200, which keeps repeated appends cheap.
    if (need > field.capacity())
        field.reserve(std::min(std::max(need, 2 * field.capacity()), kMaxRowBytes));
}

// Copies up to the next stop byte, across chunks if need be, and leaves that byte for next() to
// judge. The end of the input also counts as success.
bool CsvReader::takePlain(std::string& field) {
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < chunk_.size() && !stops_[static_cast<unsigned char>(chunk_[pos_])])
            ++pos_;
        // Refused before it is taken: memory stays within the limit, whatever the file.
        if (rowBytes_ + field.size() + (pos_ - start) > kMaxRowBytes)
            return tooLong();
        reserveFor(field, pos_ - start);
        field.append(chunk_.data() + start, pos_ - start);
        if (pos_ < chunk_.size() || refillPeek() < 0)
            return true;
    }
}

bool CsvReader::takeQuoted(const std::vector<std::string>& row, std::string& field) {
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < chunk_.size() && !quotedStops_[static_cast<unsigned char>(chunk_[pos_])])
            ++pos_;
        // The extra 1 is for the quote or line break that may be pushed after the run.
        if (rowBytes_ + field.size() + (pos_ - start) + 1 > kMaxRowBytes)
            return tooLong();
        reserveFor(field, pos_ - start + 1);
        field.append(chunk_.data() + start, pos_ - start);
        const int c = get();
        if (c < 0) {
            error_ = "line " + std::to_string(rowLine_) + ": a quoted field is not closed";
            return false;
        }
        if (c == 0)
            return fault(row, "the value holds a NUL byte");
        if (c == '"') {
            // A doubled quote stands for one: in "a""b" the second of the pair is skipped and the
            // value becomes a"b.
            if (peek() != '"')
                return true;  // the closing quote
            get();
        } else if (c == '\n') {
            ++line_;
        }
        field.push_back(static_cast<char>(c));
    }
}

bool CsvReader::endField(std::vector<std::string>& row, std::string& field) {
    if (row.size() >= kMaxFields) {
        error_ = "line " + std::to_string(rowLine_) + ": more than " + std::to_string(kMaxFields) +
                 " fields, more than a dBASE table can have (is this a CSV file?)";
        return false;
    }
    rowBytes_ += field.size();
    row.push_back(std::move(field));
    // A moved-from string has no guaranteed content, and the caller goes on using this one for the
    // next field.
    field.clear();
    return true;
}

// Reads one row; false means the end or an error, and after an error it stays false. An empty line
// gives one empty field with blank_ set, a trailing separator gives an empty last field, and a
// final line end starts no further row.
bool CsvReader::next(std::vector<std::string>& row) {
    row.clear();
    blank_ = false;
    if (!error_.empty() || peek() < 0)
        return false;
    rowLine_ = line_;
    rowBytes_ = 0;
    std::string field;
    bool closed = false;   // this field was quoted and its quote is closed
    bool content = false;  // the line holds more than its line end
    for (;;) {
        const int c = get();
        if (c < 0)
            return endField(row, field);
        if (c == 0)
            return fault(row, "the value holds a NUL byte");
        if (c == '\r') {
            if (peek() == '\n')
                continue;  // CR before LF: the LF ends the row
            error_ = "line " + std::to_string(line_) +
                     ": a line ends with CR alone, as old Mac programs end them; save the file "
                     "with LF or CRLF line ends";
            return false;
        }
        if (c == '\n') {
            ++line_;
            blank_ = !content;
            return endField(row, field);
        }
        content = true;
        if (c == separator_) {
            if (!endField(row, field))
                return false;
            closed = false;
        } else if (closed) {
            if (c != ' ' && c != '\t')  // spaces after the closing quote, as some programs pad
                return fault(row,
                             "text after the closing quote (write the whole value in quotes, "
                             "with its quotes doubled)");
        } else if (c == '"' && field.empty()) {
            if (!takeQuoted(row, field))
                return false;
            // Needed even for an empty value: after "" the field is still empty, and without this
            // flag another quote would open it again.
            closed = true;
        } else {
            // A quote after the first character lands here as data, so 5"x is read as it stands.
            field.push_back(static_cast<char>(c));
            if (!takePlain(field))
                return false;
        }
    }
}

}  // namespace tally::tools
