// Sort keys for text in the order of the user's collation, as QCollator orders it: bytes whose
// order, compared byte by byte, is the texts' order. A few bytes of a key are enough to sort
// most texts, so a sort keeps a short prefix per record and reads further bytes only for the
// texts whose prefixes tie.
//
// The keys are ICU's (which QCollator itself uses on this platform), from a collator opened
// for the locale with QCollator's own settings: case and accents count, punctuation counts,
// digits are compared one by one, the text is normalised first. Under the C locale QCollator
// compares plain code units; the key is then the text's UTF-8, which orders the same but for
// characters beyond U+FFFF against those from U+E000 on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QLocale;

struct UCollator;

namespace tally::data {

class CollationKeys {
public:
    explicit CollationKeys(const QLocale& locale);
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // Bytes [offset, offset + n) of the sort key of `utf8`, zero where the key has ended. A key
    // holds no zero byte of its own, so a zero says that the key ended there; returns whether
    // it ended within (or before) these bytes.
    bool part(std::string_view utf8, std::size_t offset, unsigned char* out, std::size_t n) const;
    // The whole key.
    std::string key(std::string_view utf8) const;

private:
    UCollator* collator_ = nullptr;  // none: code point order
    mutable std::string scratch_;
};

}  // namespace tally::data
