/*
 * Cuts the input into tokens in one forward pass, with the read position as the only state carried
 * from call to call. Each call of next() looks at the byte there and returns one token, handing
 * over to controlWord() when a letter follows a backslash. Bytes that yield no token are stepped
 * over inside the loop, so the caller never sees them. Text, words and binary data are views into
 * the input, not copies, so the input's bytes must outlive the tokens.
 */
#include "records/rtf/tokenizer.h"

#include <algorithm>
#include <limits>

namespace tally::rtf {
namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Token Tokenizer::next() {
    const qsizetype n = in_.size();
    while (pos_ < n) {
        const char c = in_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            Token t;
            t.kind = c == '{' ? Token::Kind::Open : Token::Kind::Close;
            return t;
        }
        if (c == '\r' || c == '\n') {
            ++pos_;
            continue;
        }
        if (c != '\\') {
            const qsizetype start = pos_;
            while (pos_ < n) {
                const char d = in_[pos_];
                // A line break ends the run too, so text wrapped over two lines comes as two Text
                // tokens.
                if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n') {
                    break;
                }
                ++pos_;
            }
            Token t;
            t.kind = Token::Kind::Text;
            t.data = in_.sliced(start, pos_ - start);
            return t;
        }
        // A backslash.
        ++pos_;
        if (pos_ >= n) {
            break;  // a lone backslash at the end says nothing
        }
        const char s = in_[pos_];
        if (isLetter(s)) {
            return controlWord();
        }
        ++pos_;
        // For a backslash before CR LF, the CR gives the one "par" and the LF is dropped by the
        // next call.
        if (s == '\r' || s == '\n') {
            Token t;
            t.kind = Token::Kind::Word;
            t.word = "par";
            return t;
        }
        if (s == '\'') {
            // Exactly two hex digits make a byte; a broken escape carries none.
            const int hi = pos_ < n ? hexValue(in_[pos_]) : -1;
            const int lo = hi >= 0 && pos_ + 1 < n ? hexValue(in_[pos_ + 1]) : -1;
            // Only the bytes that fit are consumed: in \'zz both letters are then read as text, in
            // \'4g the 4 is lost and g is text.
            if (hi < 0) {
                continue;
            }
            ++pos_;
            if (lo < 0) {
                continue;
            }
            ++pos_;
            Token t;
            t.kind = Token::Kind::Hex;
            t.hex = static_cast<unsigned char>(hi * 16 + lo);
            return t;
        }
        Token t;
        t.kind = Token::Kind::Symbol;
        t.symbol = s;
        return t;
    }
    return Token{};
}

Token Tokenizer::controlWord() {
    const qsizetype n = in_.size();
    const qsizetype start = pos_;
    while (pos_ < n && isLetter(in_[pos_])) {
        ++pos_;
    }
    Token t;
    t.kind = Token::Kind::Word;
    // The view is cut but the position is past all the letters, so the excess doesn't turn up as
    // text.
    t.word = in_.sliced(start, std::min<qsizetype>(pos_ - start, kMaxWordLength));

    bool negative = false;
    // A minus counts only with a digit behind it: \b-x is the word b, then the text "-x".
    if (pos_ + 1 < n && in_[pos_] == '-' && isDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < n && isDigit(in_[pos_])) {
        // Saturate instead of overflowing: any run of digits is read, the value clamped.
        constexpr int64_t kCap = int64_t{1} << 40;
        int64_t value = 0;
        while (pos_ < n && isDigit(in_[pos_])) {
            // Below the cap, ten times the value plus a digit still fits in 64 bits; at or above
            // it the value is already beyond int32, so skipping digits doesn't change the clamped
            // result.
            if (value < kCap) {
                value = value * 10 + (in_[pos_] - '0');
            }
            ++pos_;
        }
        if (negative) {
            value = -value;
        }
        value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
        t.hasParam = true;
        t.param = static_cast<int32_t>(value);
    }
    // A second space is text.
    if (pos_ < n && in_[pos_] == ' ') {
        ++pos_;
    }

    // This has to follow the delimiter's removal, or that space would count as the first data
    // byte. \bin10 with 4 bytes left gives those 4; a missing, zero or negative count gives empty
    // data.
    if (t.word == "bin") {
        // The data that follows is raw bytes, braces and backslashes included.
        const qsizetype left = n - pos_;
        const qsizetype len = t.param > 0 ? std::min<qsizetype>(t.param, left) : 0;
        t.kind = Token::Kind::Bin;
        t.data = in_.sliced(pos_, len);
        pos_ += len;
    }
    return t;
}

}  // namespace tally::rtf
