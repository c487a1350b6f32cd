// RTF tokenizer: splits RTF bytes into groups, control words and symbols, hex bytes and text.
//
// Byte layout of the tokens:
//   {  }                    group open / close
//   \word[-]digits[ ]       control word: 1..32 ASCII letters, optional signed parameter,
//                           one delimiting space consumed
//   \'hh                    one byte given in hex
//   \binN<N raw bytes>      binary data, taken whole (capped at the bytes that are left)
//   \<CR> or \<LF>          same as \par
//   \x (other non-letter)   control symbol, e.g. \~ \- \_ \{ \} \\ \*
//   anything else           text; bare CR and LF are dropped
#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace tally::rtf {

struct Token {
    enum class Kind { End, Open, Close, Word, Symbol, Hex, Text, Bin };
    Kind kind = Kind::End;
    QByteArrayView word;    // kWord: the letters (at most 32)
    bool hasParam = false;  // kWord
    int32_t param = 0;      // kWord: clamped to the int32 range
    char symbol = 0;        // kSymbol
    unsigned char hex = 0;  // kHex
    QByteArrayView data;    // kText: the bytes; kBin: the binary data
};

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
int hexValue(char c);

class Tokenizer {
public:
    static constexpr int kMaxWordLength = 32;

    explicit Tokenizer(QByteArrayView input) : in_(input) {}

    // The next token; kEnd once the input is used up (and on every call after that).
    Token next();

    // The bytes the tokens so far have taken.
    qsizetype position() const { return pos_; }

private:
    Token controlWord();
    QByteArrayView in_;
    qsizetype pos_ = 0;
};

}  // namespace tally::rtf
