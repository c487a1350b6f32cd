#include "data/find.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.h"
#include "data/dbase/codepage.h"
#include "data/dbase/table.h"

namespace tally::data {

using dbase::CodePage;
using dbase::FieldType;
using dbase::Table;
using dbase::TextFormat;

bool isTurkicLocale(const QLocale& locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

char32_t foldForFind(char32_t c, bool turkic) {
    if (turkic && c == U'I') {
        return U'\u0131';
    }
    if (turkic && c == U'\u0130') {
        return U'i';
    }
    return QChar::toCaseFolded(c);
}

namespace {

// The part of a block that the choice of what to scan for looks at.
constexpr std::size_t kSampleBytes = std::size_t{64} << 10;
// Measured on a large table, in 16-byte steps of a vector scan for one position: a stop
// (checking the anchor there, then going on) costs about 75 of them, a memmem step 7.
constexpr std::size_t kStopCost = 75;

// (folded, character) for every character that case folding changes, in order.
const std::vector<std::pair<char32_t, char32_t>>& foldedFrom() {
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> t;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const char32_t f = QChar::toCaseFolded(c);
            if (f != c) {
                t.emplace_back(f, c);
            }
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// Every character that folds to `f`.
std::vector<char32_t> foldClass(char32_t f, bool turkic) {
    std::vector<char32_t> candidates{f, U'I', U'\u0130', U'i', U'\u0131'};
    const auto& t = foldedFrom();
    for (auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(f, char32_t{0}));
         it != t.end() && it->first == f; ++it) {
        candidates.push_back(it->second);
    }
    std::vector<char32_t> out;
    for (const char32_t c : candidates) {
        if (foldForFind(c, turkic) == f && std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
    }
    return out;
}

std::string utf8Of(char32_t c) {
    std::string s;
    dbase::appendUtf8(s, c);
    return s;
}

// How a table's character fields give their text, as far as the anchor relies on it.
enum class PageKind {
    SingleByte,  // each byte is one character (charOf)
    Utf8,        // each valid sequence is its character; anything else shows as U+FFFD
    MultiByte,   // each ASCII byte that shows as ASCII is itself; the rest is not known
    Unknown,     // a page known only by name: nothing is relied on
};

struct PageInfo {
    PageKind kind = PageKind::Unknown;
    std::array<char32_t, 256> charOf{};
};

PageInfo pageInfo(const Table& table) {
    PageInfo info;
    if (table.codePage() == 0) {
        return info;
    }
    auto page = CodePage::get(table.codePage());
    if (!page) {
        return info;
    }
    const CodePage& cp = **page;
    if (cp.isUtf8()) {
        info.kind = PageKind::Utf8;
        return info;
    }
    std::string out;
    // The one character a byte on its own shows as, or nothing.
    auto single = [&](int b) -> std::optional<char32_t> {
        out.clear();
        const char byte = static_cast<char>(b);
        cp.decodeAppend(out, std::string_view(&byte, 1));
        if (out.empty()) {
            return std::nullopt;
        }
        std::size_t i = 0;
        const char32_t c = dbase::nextCodePoint(out, i);
        return i == out.size() ? std::optional<char32_t>(c) : std::nullopt;
    };
    const int bytes = cp.isMultiByte() ? 0x80 : 0x100;
    for (int b = 0; b < bytes; ++b) {
        const std::optional<char32_t> c = single(b);
        if (!c || (cp.isMultiByte() && *c != static_cast<char32_t>(b))) {
            return info;
        }
        info.charOf[static_cast<std::size_t>(b)] = *c;
    }
    info.kind = cp.isMultiByte() ? PageKind::MultiByte : PageKind::SingleByte;
    return info;
}

using ByteSet = std::bitset<256>;

// How one character of the text looked for can stand in a field's stored bytes.
struct Rep {
    enum Kind { Never, Unknown, Bytes };
    Kind kind = Unknown;
    std::vector<ByteSet> at;  // Bytes: a set of bytes for each stored byte, in order
};

// The byte sequences a character can be stored as, as one set per position; Unknown when
// they differ in length (the positions would not line up).
Rep repOf(const std::vector<std::string>& sequences) {
    if (sequences.empty()) {
        return {Rep::Never, {}};
    }
    const std::size_t n = sequences.front().size();
    Rep rep{Rep::Bytes, std::vector<ByteSet>(n)};
    for (const std::string& s : sequences) {
        if (s.size() != n) {
            return {Rep::Unknown, {}};
        }
        for (std::size_t k = 0; k < n; ++k) {
            rep.at[k].set(static_cast<unsigned char>(s[k]));
        }
    }
    return rep;
}

Rep textRep(const std::vector<char32_t>& chars, const PageInfo& page) {
    std::vector<std::string> sequences;
    switch (page.kind) {
        case PageKind::SingleByte:
            for (int b = 0; b < 0x100; ++b) {
                const char32_t c = page.charOf[static_cast<std::size_t>(b)];
                if (std::find(chars.begin(), chars.end(), c) != chars.end()) {
                    sequences.emplace_back(1, static_cast<char>(b));
                }
            }
            break;
        case PageKind::Utf8:
            for (const char32_t c : chars) {
                if (c == utf8::kReplacement) {
                    return {};  // any byte that is not UTF-8 shows as it
                }
                sequences.push_back(utf8Of(c));
            }
            break;
        case PageKind::MultiByte:
            for (const char32_t c : chars) {
                if (c >= 0x80) {
                    return {};
                }
                sequences.emplace_back(1, static_cast<char>(c));
            }
            break;
        case PageKind::Unknown:
            return {};
    }
    return repOf(sequences);
}

// Numbers show their stored bytes trimmed, a plain number with the user's decimal separator
// for its '.'; bytes that are no number show as stored, decoded in the table's code page as
// text is. So a character stands as it would in a text field, and the user's decimal
// separator also as '.'.
Rep numberRep(const std::vector<char32_t>& chars, char decimalPoint, const PageInfo& page) {
    Rep rep = textRep(chars, page);
    const bool separator =
        decimalPoint != '.' &&
        std::find(chars.begin(), chars.end(),
                  static_cast<char32_t>(static_cast<unsigned char>(decimalPoint))) != chars.end();
    if (!separator || rep.kind == Rep::Unknown) {
        return rep;
    }
    if (rep.kind == Rep::Never) {
        return repOf({"."});
    }
    if (rep.at.size() != 1) {
        return {};
    }
    rep.at[0].set(static_cast<unsigned char>('.'));
    return rep;
}

enum class SlotKind { Text, Number, Other };

struct Slot {
    int field = -1;
    SlotKind kind = SlotKind::Other;
    std::uint32_t offset = 0;
    std::uint32_t width = 0;
};

// A set of bytes as the scan compares them: up to four at once in vector registers, more
// through a table.
struct ScanSet {
    std::array<unsigned char, 4> bytes{};
    std::size_t count = 0;
    std::array<bool, 256> table{};

    void build(const ByteSet& set) {
        count = 0;
        table.fill(false);
        for (std::size_t b = 0; b < 0x100; ++b) {
            if (set.test(b)) {
                table[b] = true;
                if (count < bytes.size()) {
                    bytes[count] = static_cast<unsigned char>(b);
                }
                ++count;
            }
        }
        for (std::size_t k = count; k < bytes.size(); ++k) {
            bytes[k] = bytes[0];
        }
    }
    bool vector() const { return count <= bytes.size(); }
};

// What the scan looks for of the anchor: the bytes of one position, of two positions at once,
// or a run of positions that allow one byte each, searched for as a string.
struct Pivot {
    enum Kind { Single, Pair, Literal };
    bool chosen = false;
    Kind kind = Single;
    std::size_t index = 0;   // the (first) position in the anchor
    std::size_t second = 0;  // Pair: the other position
    ScanSet first;
    ScanSet other;
    std::string text;  // Literal
};

#if defined(__SSE2__)
// A set's bytes in vector registers; N of them compared (1, 2 or 4; the unused repeat one).
struct VectorSet {
    __m128i b[4];  // NOLINT: vector registers, not a container
    explicit VectorSet(const ScanSet& set)
        : b{_mm_set1_epi8(static_cast<char>(set.bytes[0])),
            _mm_set1_epi8(static_cast<char>(set.bytes[1])),
            _mm_set1_epi8(static_cast<char>(set.bytes[2])),
            _mm_set1_epi8(static_cast<char>(set.bytes[3]))} {}
};

template <int N>
__m128i matches(__m128i v, const VectorSet& set) {
    __m128i m = _mm_cmpeq_epi8(v, set.b[0]);
    if constexpr (N >= 2) {
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, set.b[1]));
    }
    if constexpr (N >= 4) {
        m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, set.b[2]), _mm_cmpeq_epi8(v, set.b[3])));
    }
    return m;
}

__m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Looks at the starts from s on, 16 at a time, while all 16 are at most `last`: true with s
// the first start whose bytes at s + a (and s + b for a pair) are in the sets; false with s the
// first start not looked at.
template <int N, int M>
bool vectorScan(const char* base, std::size_t& s, std::size_t last, std::size_t a,
                const VectorSet& first, std::size_t b, const VectorSet* other) {
    for (; s + 15 <= last; s += 16) {
        __m128i hit = matches<N>(load(base + s + a), first);
        if constexpr (M > 0) {
            hit = _mm_and_si128(hit, matches<M>(load(base + s + b), *other));
        }
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            s += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            return true;
        }
    }
    return false;
}

template <int N>
bool vectorScanFirst(const char* base, std::size_t& s, std::size_t last, std::size_t a,
                     const VectorSet& first, std::size_t b, const VectorSet* other,
                     std::size_t otherCount) {
    switch (otherCount) {
        case 0:
            return vectorScan<N, 0>(base, s, last, a, first, b, other);
        case 1:
            return vectorScan<N, 1>(base, s, last, a, first, b, other);
        case 2:
            return vectorScan<N, 2>(base, s, last, a, first, b, other);
        default:
            return vectorScan<N, 4>(base, s, last, a, first, b, other);
    }
}

bool vectorStart(const char* base, std::size_t& s, std::size_t last, const Pivot& pivot) {
    const bool pair = pivot.kind == Pivot::Pair;
    const VectorSet first(pivot.first);
    const VectorSet other(pivot.other);
    const std::size_t otherCount = pair ? pivot.other.count : 0;
    switch (pivot.first.count) {
        case 1:
            return vectorScanFirst<1>(base, s, last, pivot.index, first, pivot.second, &other,
                                      otherCount);
        case 2:
            return vectorScanFirst<2>(base, s, last, pivot.index, first, pivot.second, &other,
                                      otherCount);
        default:
            return vectorScanFirst<4>(base, s, last, pivot.index, first, pivot.second, &other,
                                      otherCount);
    }
}
#endif

// The first anchor start s in [from, to] where the pivot's bytes stand (at s + index, and
// s + second for a pair), or SIZE_MAX. Reads only below base + to + the anchor's length.
std::size_t nextStart(const char* base, std::size_t from, std::size_t to, const Pivot& pivot) {
    std::size_t s = from;
    if (s > to) {
        return SIZE_MAX;
    }
    if (pivot.kind == Pivot::Literal) {
        const void* hit = memmem(base + s + pivot.index, to - s + pivot.text.size(),
                                 pivot.text.data(), pivot.text.size());
        return hit == nullptr
                   ? SIZE_MAX
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - base) - pivot.index;
    }
    const bool pair = pivot.kind == Pivot::Pair;
    if (!pair && pivot.first.count == 1) {
        const void* hit = std::memchr(base + s + pivot.index, pivot.first.bytes[0], to - s + 1);
        return hit == nullptr
                   ? SIZE_MAX
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - base) - pivot.index;
    }
#if defined(__SSE2__)
    if (pivot.first.vector() && (!pair || pivot.other.vector())) {
        if (vectorStart(base, s, to, pivot)) {
            return s;
        }
    }
#endif
    for (; s <= to; ++s) {
        if (pivot.first.table[static_cast<unsigned char>(base[s + pivot.index])] &&
            (!pair || pivot.other.table[static_cast<unsigned char>(base[s + pivot.second])])) {
            return s;
        }
    }
    return SIZE_MAX;
}

// How many places of the sample the pivot stops at.
std::size_t stops(std::string_view sample, std::size_t length, const Pivot& pivot) {
    if (sample.size() < length) {
        return 0;
    }
    std::size_t n = 0;
    for (std::size_t s = nextStart(sample.data(), 0, sample.size() - length, pivot); s != SIZE_MAX;
         s = nextStart(sample.data(), s + 1, sample.size() - length, pivot)) {
        ++n;
    }
    return n;
}

}  // namespace

struct FindMatcher::Impl {
    const Table* table = nullptr;
    TextFormat fmt;
    bool matchCase = false;
    bool wholeField = false;
    bool turkic = false;
    std::u32string needle;  // folded unless matchCase
    std::array<char32_t, 128> asciiFold{};
    std::vector<Slot> fields;    // every field looked in
    std::vector<Slot> searched;  // the fields that can hold a match
    bool decodeAll = false;      // no anchor: every record is decoded
    std::vector<ByteSet> anchor;
    std::vector<int> slotAt;  // for each byte of a record, the anchored slot it belongs to

    mutable std::string text;
    mutable std::u32string folded;

    char32_t fold(char32_t c) const {
        if (matchCase) {
            return c;
        }
        return c < 0x80 ? asciiFold[c] : foldForFind(c, turkic);
    }

    // The reference: the field's shown text against the text looked for.
    bool fieldMatches(std::string_view record, const Slot& slot) const {
        text.clear();
        if (!table->appendText(text, record, slot.field, fmt)) {
            return false;  // a memo that cannot be read shows nothing
        }
        folded.clear();
        const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80;
        });
        if (ascii) {
            if (text.size() < needle.size() || (wholeField && text.size() != needle.size())) {
                return false;
            }
            for (const char ch : text) {
                folded.push_back(fold(static_cast<unsigned char>(ch)));
            }
        } else {
            // As the box shows it: Qt's reading of the UTF-8, replacement characters included.
            const QString shown =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            for (qsizetype i = 0; i < shown.size(); ++i) {
                char32_t c = shown[i].unicode();
                if (QChar::isHighSurrogate(c) && i + 1 < shown.size() &&
                    shown[i + 1].isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
                    ++i;
                }
                folded.push_back(fold(c));
            }
        }
        return wholeField ? folded == needle : folded.find(needle) != std::u32string::npos;
    }

    bool recordMatches(std::string_view record, const std::vector<Slot>& among) const {
        return std::any_of(among.begin(), among.end(),
                           [&](const Slot& s) { return fieldMatches(record, s); });
    }

    void build(const FindQuery& query);
    void buildAnchor();
    void choosePivot(std::string_view block, Pivot& pivot) const;
    bool anchorAt(const char* p) const {
        for (std::size_t k = 0; k < anchor.size(); ++k) {
            if (!anchor[k].test(static_cast<unsigned char>(p[k]))) {
                return false;
            }
        }
        return true;
    }
    std::uint32_t scanDecoding(std::uint32_t recno, std::uint32_t count, std::string_view block,
                               bool backward,
                               const std::function<bool(std::uint32_t)>& accept) const;
    std::uint32_t scanAnchored(std::uint32_t recno, std::string_view block, bool backward,
                               const std::function<bool(std::uint32_t)>& accept,
                               Pivot& pivot) const;
};

void FindMatcher::Impl::build(const FindQuery& query) {
    turkic = isTurkicLocale(query.locale);
    for (char32_t c = 0; c < 0x80; ++c) {
        asciiFold[c] = foldForFind(c, turkic);
    }
    for (const char32_t c : query.text.toUcs4()) {
        needle.push_back(fold(c));
    }
    for (const QString& name : query.fields) {
        const int index = table->fieldIndex(name.toStdString());
        if (index < 0 || std::any_of(fields.begin(), fields.end(),
                                     [index](const Slot& s) { return s.field == index; })) {
            continue;
        }
        const dbase::Field& f = table->fields()[static_cast<std::size_t>(index)];
        Slot slot{index, SlotKind::Other, f.offset, f.width};
        if (f.type == FieldType::Character) {
            slot.kind = SlotKind::Text;
        } else if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
            slot.kind = SlotKind::Number;
        }
        fields.push_back(slot);
    }
    if (needle.empty()) {
        return;  // nothing is looked for: nothing matches
    }
    searched = fields;
    buildAnchor();
}

void FindMatcher::Impl::buildAnchor() {
    const PageInfo page = pageInfo(*table);
    if (std::any_of(searched.begin(), searched.end(), [&](const Slot& s) {
            return s.kind == SlotKind::Other ||
                   (s.kind == SlotKind::Text && page.kind == PageKind::Unknown);
        })) {
        decodeAll = true;
        return;
    }
    std::vector<Rep> textReps;
    std::vector<Rep> numberReps;
    for (const char32_t c : needle) {
        const std::vector<char32_t> chars =
            matchCase ? std::vector<char32_t>{c} : foldClass(c, turkic);
        textReps.push_back(textRep(chars, page));
        numberReps.push_back(numberRep(chars, fmt.decimalPoint, page));
    }
    // A character that no byte of the page shows as: no text field can match.
    if (std::any_of(textReps.begin(), textReps.end(),
                    [](const Rep& r) { return r.kind == Rep::Never; })) {
        searched.erase(std::remove_if(searched.begin(), searched.end(),
                                      [](const Slot& s) { return s.kind == SlotKind::Text; }),
                       searched.end());
    }
    if (searched.empty()) {
        return;
    }
    const bool anyText = std::any_of(searched.begin(), searched.end(),
                                     [](const Slot& s) { return s.kind == SlotKind::Text; });
    const bool anyNumber = std::any_of(searched.begin(), searched.end(),
                                       [](const Slot& s) { return s.kind == SlotKind::Number; });
    // One representation per character that holds for every kind of field looked in.
    std::vector<Rep> joint;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        Rep r;
        if (anyText && anyNumber) {
            if (textReps[i].kind == Rep::Bytes && numberReps[i].kind == Rep::Bytes &&
                textReps[i].at.size() == numberReps[i].at.size()) {
                r = textReps[i];
                for (std::size_t k = 0; k < r.at.size(); ++k) {
                    r.at[k] |= numberReps[i].at[k];
                }
            }
        } else {
            r = anyText ? textReps[i] : numberReps[i];
        }
        joint.push_back(std::move(r));
    }
    // The anchor: the run of characters that says the most about the bytes.
    double bestScore = 0;
    std::size_t bestFrom = 0;
    std::size_t bestTo = 0;
    for (std::size_t i = 0; i < joint.size();) {
        if (joint[i].kind != Rep::Bytes) {
            ++i;
            continue;
        }
        std::size_t j = i;
        double score = 0;
        for (; j < joint.size() && joint[j].kind == Rep::Bytes; ++j) {
            for (const ByteSet& s : joint[j].at) {
                score += 8.0 - std::log2(static_cast<double>(s.count()));
            }
        }
        if (score > bestScore) {
            bestScore = score;
            bestFrom = i;
            bestTo = j;
        }
        i = j;
    }
    for (std::size_t i = bestFrom; i < bestTo; ++i) {
        anchor.insert(anchor.end(), joint[i].at.begin(), joint[i].at.end());
    }
    if (anchor.empty()) {
        decodeAll = true;
        return;
    }
    slotAt.assign(table->recordLength(), -1);
    for (std::size_t s = 0; s < searched.size(); ++s) {
        for (std::uint32_t k = 0; k < searched[s].width; ++k) {
            slotAt[searched[s].offset + k] = static_cast<int>(s);
        }
    }
}

// Picks what the scan looks for by trying each way on the start of the first block: each
// stop costs a check of the anchor, each way its own speed of reading.
void FindMatcher::Impl::choosePivot(std::string_view block, Pivot& pivot) const {
    pivot.chosen = true;
    const std::string_view sample = block.substr(0, std::min(block.size(), kSampleBytes));
    std::array<std::size_t, 256> seen{};
    for (const char ch : sample) {
        ++seen[static_cast<unsigned char>(ch)];
    }
    // The positions by how often their bytes occur, those read in vector registers first.
    std::vector<std::pair<std::size_t, std::size_t>> byHits;
    for (std::size_t k = 0; k < anchor.size(); ++k) {
        std::size_t hits = 0;
        for (std::size_t b = 0; b < 0x100; ++b) {
            if (anchor[k].test(b)) {
                hits += seen[b];
            }
        }
        byHits.emplace_back(anchor[k].count() > 4 ? hits + sample.size() : hits, k);
    }
    std::sort(byHits.begin(), byHits.end());
    const std::size_t steps = sample.size() / 16 + 1;
    auto cost = [&](const Pivot& p, std::size_t speed) {
        return stops(sample, anchor.size(), p) * kStopCost + steps * speed;
    };

    Pivot single;
    single.index = byHits[0].second;
    single.first.build(anchor[single.index]);
    Pivot best = single;
    std::size_t bestCost = cost(single, single.first.vector() ? 1 : 8);
    // The rarest position with each of the next rarest ones.
    for (std::size_t k = 1; k < std::min<std::size_t>(byHits.size(), 8) && bestCost > steps; ++k) {
        Pivot pair;
        pair.kind = Pivot::Pair;
        pair.index = byHits[0].second;
        pair.second = byHits[k].second;
        pair.first.build(anchor[pair.index]);
        pair.other.build(anchor[pair.second]);
        const std::size_t c = cost(pair, pair.first.vector() && pair.other.vector() ? 2 : 10);
        if (c < bestCost) {
            best = pair;
            bestCost = c;
        }
    }
    // The longest run of positions of one byte each, searched for as a string.
    std::size_t runFrom = 0;
    std::size_t runLength = 0;
    for (std::size_t k = 0; k < anchor.size();) {
        std::size_t j = k;
        while (j < anchor.size() && anchor[j].count() == 1) {
            ++j;
        }
        if (j - k > runLength) {
            runFrom = k;
            runLength = j - k;
        }
        k = j + 1;
    }
    if (runLength >= 3) {
        Pivot literal;
        literal.kind = Pivot::Literal;
        literal.index = runFrom;
        for (std::size_t k = runFrom; k < runFrom + runLength; ++k) {
            for (std::size_t b = 0; b < 0x100; ++b) {
                if (anchor[k].test(b)) {
                    literal.text.push_back(static_cast<char>(b));
                }
            }
        }
        if (cost(literal, 7) < bestCost) {
            best = literal;
        }
    }
    pivot = std::move(best);
    pivot.chosen = true;
}

std::uint32_t FindMatcher::Impl::scanDecoding(
    std::uint32_t recno, std::uint32_t count, std::string_view block, bool backward,
    const std::function<bool(std::uint32_t)>& accept) const {
    const std::size_t rl = table->recordLength();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t k = backward ? count - 1 - i : i;
        const std::string_view record = block.substr(k * rl, rl);
        if (record[0] != '*' && recordMatches(record, searched) && accept(recno + k)) {
            return recno + k;
        }
    }
    return 0;
}

// The block is scanned forward either way; backward, the last match in it is the one.
std::uint32_t FindMatcher::Impl::scanAnchored(std::uint32_t recno, std::string_view block,
                                              bool backward,
                                              const std::function<bool(std::uint32_t)>& accept,
                                              Pivot& pivot) const {
    if (!pivot.chosen) {
        choosePivot(block, pivot);
    }
    const std::size_t rl = table->recordLength();
    const std::size_t length = anchor.size();
    const char* base = block.data();
    const std::size_t n = block.size();
    if (n < length) {
        return 0;
    }
    std::uint32_t best = 0;
    std::size_t from = 0;  // the first place where the anchor may still start
    std::size_t lookedRecord = SIZE_MAX;
    int lookedSlot = -1;
    std::size_t stopped = 0;
    while (from + length <= n) {
        const std::size_t start = nextStart(base, from, n - length, pivot);
        if (start == SIZE_MAX) {
            break;
        }
        ++stopped;
        const std::size_t record = start / rl;
        const std::size_t at = start % rl;
        const std::size_t nextRecord = (record + 1) * rl;
        if (base[record * rl] == '*') {
            from = nextRecord;  // deleted records are never found
            continue;
        }
        const int slot = at + length <= rl ? slotAt[at] : -1;
        if (slot < 0 || slotAt[at + length - 1] != slot || !anchorAt(base + start) ||
            (record == lookedRecord && slot == lookedSlot)) {
            from = start + 1;
            continue;
        }
        lookedRecord = record;
        lookedSlot = slot;
        const std::string_view bytes(base + record * rl, rl);
        if (fieldMatches(bytes, searched[static_cast<std::size_t>(slot)])) {
            const auto found = recno + static_cast<std::uint32_t>(record);
            if (accept(found)) {
                if (!backward) {
                    return found;
                }
                best = found;
            }
            from = nextRecord;
            continue;
        }
        from = start + 1;
    }
    // Bytes rare at the start of the table may be common further on (numbers grow): when the
    // stops cost more than reading, the next block chooses again.
    if (stopped * kStopCost > (n / 16) * 4) {
        pivot.chosen = false;
    }
    return best;
}

FindMatcher::FindMatcher(const Table& table, const FindQuery& query, const TextFormat& fmt)
    : d_(std::make_unique<Impl>()) {
    d_->table = &table;
    d_->fmt = fmt;
    d_->matchCase = query.matchCase;
    d_->wholeField = query.wholeField;
    d_->build(query);
}

FindMatcher::~FindMatcher() = default;
FindMatcher::FindMatcher(FindMatcher&&) noexcept = default;
FindMatcher& FindMatcher::operator=(FindMatcher&&) noexcept = default;

Result<std::uint32_t> FindMatcher::find(std::uint32_t first, std::uint32_t last, bool backward,
                                        const std::function<bool(std::uint32_t)>& accept) const {
    const Impl& d = *d_;
    if (d.searched.empty() || first > last) {
        return 0U;
    }
    const std::function<bool(std::uint32_t)> all = [](std::uint32_t) { return true; };
    const auto& take = accept ? accept : all;
    std::uint32_t found = 0;
    Pivot pivot;
    const Status scanned = d.table->scanBlocks(
        first, last, backward,
        [&](std::uint32_t recno, std::uint32_t count, std::string_view block) {
            found = d.decodeAll ? d.scanDecoding(recno, count, block, backward, take)
                                : d.scanAnchored(recno, block, backward, take, pivot);
            return found == 0;
        });
    if (!scanned) {
        return scanned;
    }
    return found;
}

std::string FindMatcher::strategy() const {
    if (d_->searched.empty()) {
        return "none";
    }
    if (d_->decodeAll) {
        return "decode";
    }
    return "anchor " + std::to_string(d_->anchor.size());
}

Result<FindResult> findRecord(const RecordSet& rs, const FindQuery& query,
                              FindDirection direction) {
    const int count = rs.count();
    if (query.text.isEmpty() || count == 0) {
        return FindResult{};
    }
    const FindMatcher matcher(rs.table(), query, rs.textFormat());
    const bool next = direction == FindDirection::Next;
    const Result<int> at = rs.absolutePosition();
    // The legs in positions, each looked through in the direction of the find.
    struct Leg {
        int from;
        int to;
        bool wrapped;
    };
    std::vector<Leg> legs;
    if (!at) {
        legs.push_back({0, count - 1, false});
    } else if (next) {
        legs.push_back({*at + 1, count - 1, false});
        legs.push_back({0, *at, true});
    } else {
        legs.push_back({0, *at - 1, false});
        legs.push_back({*at, count - 1, true});
    }
    const auto live = [&rs](std::uint32_t recno) {
        return rs.positionOf(Bookmark{static_cast<std::int64_t>(recno)}) >= 0;
    };
    for (const Leg& leg : legs) {
        if (leg.from > leg.to) {
            continue;
        }
        const auto first = static_cast<std::uint32_t>(rs.bookmarkAt(leg.from).recno);
        const auto last = static_cast<std::uint32_t>(rs.bookmarkAt(leg.to).recno);
        Result<std::uint32_t> found = matcher.find(first, last, !next, live);
        if (!found) {
            return found.status();
        }
        if (*found != 0) {
            const Bookmark mark{static_cast<std::int64_t>(*found)};
            return FindResult{mark, rs.positionOf(mark), leg.wrapped};
        }
    }
    return FindResult{};
}

}  // namespace tally::data
