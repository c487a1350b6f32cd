/*
 * Reads typed text from left to right and returns its digits as ASCII, without computing a value.
 * readNumber() asks a Scanner for the sign, the grouped integer digits, the decimal separator and
 * the fraction, in that order. The Scanner moves its position only on a match, so a failed try
 * leaves the text as it was for the next one.
 */
#include "core/numbertext.h"

#include "core/utf8.h"

#include <tuple>
#include <utility>

namespace tally::numbers {

namespace {

constexpr std::string_view kMinusSign = "\u2212";
constexpr std::string_view kNoBreakSpace = "\u00a0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202f";
constexpr std::string_view kRightSingleQuote = "\u2019";

// The code point that starts `s` and its length in bytes; {0, 0} at the end or where no valid
// UTF-8 sequence starts.
std::pair<char32_t, std::size_t> codePoint(std::string_view s) {
    if (s.empty()) {
        return {0, 0};
    }
    std::size_t len = 0;
    const char32_t cp = utf8::next(s, len);
    // A replacement character counts as valid only when the text really spells U+FFFD; otherwise
    // it stands for bytes that could not be decoded.
    if (cp == utf8::kReplacement && s.substr(0, len) != "\uFFFD") {
        return {0, 0};
    }
    return {cp, len};
}

bool isSpaceKind(char32_t c) {
    return c == U' ' || c == U'\u00a0' || (c >= U'\u2000' && c <= U'\u200a') || c == U'\u202f' ||
           c == U'\u205f' || c == U'\u3000';
}

// Holds a view of the text and a reference to the syntax, so both must outlive it.
class Scanner {
public:
    Scanner(std::string_view text, const NumberSyntax& syntax) : text_(text), syntax_(syntax) {
        const auto [cp, len] = codePoint(syntax.group);
        const bool single = len > 0 && len == syntax.group.size();
        spaceGroup_ = single && isSpaceKind(cp);
        quoteGroup_ = syntax.group == kRightSingleQuote;
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    bool sign(bool& negative) {
        // Without a sign `negative` is left as the caller set it.
        if (take(syntax_.minus) || take("-") || take(kMinusSign)) {
            negative = true;
            return true;
        }
        if (take(syntax_.plus) || take("+")) {
            negative = false;
            return true;
        }
        return false;
    }

    // The digit 0..9 at the current position and its length in bytes, or {-1, 0}.
    std::pair<int, std::size_t> digit() const {
        const auto [cp, len] = codePoint(text_.substr(pos_));
        if (len == 0) {
            return {-1, 0};
        }
        if (cp >= U'0' && cp <= U'9') {
            return {static_cast<int>(cp - U'0'), len};
        }
        // Relies on a locale's ten digits being consecutive code points: with zero U+0660, U+0663
        // reads as 3.
        if (syntax_.zero != U'0' && cp >= syntax_.zero && cp <= syntax_.zero + 9) {
            return {static_cast<int>(cp - syntax_.zero), len};
        }
        return {-1, 0};
    }
    void skip(std::size_t len) { pos_ += len; }

    bool takeDecimal() { return take(syntax_.decimal) || (syntax_.pointToo && take(".")); }

    bool takeGroup() {
        if (syntax_.group.empty()) {
            return false;
        }
        if (take(syntax_.group)) {
            return true;
        }
        // Look-alikes that a keyboard types in place of the locale's own character.
        if (spaceGroup_ && (take(" ") || take(kNoBreakSpace) || take(kNarrowNoBreakSpace))) {
            return true;
        }
        return quoteGroup_ && take("'");
    }

private:
    bool take(std::string_view s) {
        // Every text starts with an empty string, so without the first test a part the locale
        // leaves empty would match anywhere.
        if (s.empty() || !text_.substr(pos_).starts_with(s)) {
            return false;
        }
        pos_ += s.size();
        return true;
    }

    std::string_view text_;
    const NumberSyntax& syntax_;
    std::size_t pos_ = 0;
    bool spaceGroup_ = false;
    bool quoteGroup_ = false;
};

}  // namespace

std::optional<TypedNumber> readNumber(std::string_view text, const NumberSyntax& syntax) {
    Scanner in(text, syntax);
    TypedNumber n;
    // The result is ignored because a sign is optional.
    in.sign(n.negative);

    // Integer part, with optional grouping: a first group of 1-3 digits, then groups of 3.
    int groupLength = 0;
    bool grouped = false;
    for (;;) {
        if (const auto [d, len] = in.digit(); d >= 0) {
            n.integer.push_back(static_cast<char>('0' + d));
            ++groupLength;
            in.skip(len);
            continue;
        }
        // Grouping is tried before the decimal separator, so a character that serves as both is
        // taken as grouping here.
        if (!in.takeGroup()) {
            break;
        }
        // Checks the group just ended. In "12,345" it has 2 digits, fine for a first group; in
        // "1234,567" it has 4 and the reading fails. A digit must also follow the separator.
        const bool firstOk = !grouped && groupLength >= 1 && groupLength <= 3;
        const bool laterOk = grouped && groupLength == 3;
        if (!(firstOk || laterOk) || in.digit().first < 0) {
            return std::nullopt;
        }
        grouped = true;
        groupLength = 0;
    }
    // No separator follows the last group, so the loop has not checked it: "1,23" stops here with
    // 2.
    if (grouped && groupLength != 3) {
        return std::nullopt;
    }
    if (in.takeDecimal()) {
        for (auto [d, len] = in.digit(); d >= 0; std::tie(d, len) = in.digit()) {
            n.fraction.push_back(static_cast<char>('0' + d));
            in.skip(len);
        }
    }
    // Refuses leftover text, as in "5x", and input without a digit, such as "-" or ".".
    if (!in.atEnd() || (n.integer.empty() && n.fraction.empty())) {
        return std::nullopt;
    }
    return n;
}

}  // namespace tally::numbers
