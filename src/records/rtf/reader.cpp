// The RTF reader: tokens in, a QTextDocument out. Groups live on an explicit stack with a
// depth cap, so nesting costs memory only up to the cap and never the call stack.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/rtf/codepage.h"
#include "records/rtf/rtf.h"
#include "records/rtf/tokenizer.h"

namespace tally::rtf {
namespace {

// Deeper groups are counted but share the innermost state.
constexpr std::size_t kMaxDepth = 512;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;  // 1638 points, the largest size word processors offer

enum class Dest : unsigned char { kText, kSkip, kFontTable, kColorTable, kUpr };

struct CharProps {
    int font = -1;  // font table index; -1 is the \deff font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fg = -1;  // colour table index; -1 is automatic
    int bg = -1;
    bool operator==(const CharProps&) const = default;
};

struct GroupState {
    Dest dest = Dest::kText;
    Dest uprOuter = Dest::kText;  // the destination an \upr group's \ud part reads into
    bool starred = false;         // "\*" seen: the next control word is an optional destination
    CharProps chr;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;  // fallback units after \uN
};

enum class W : unsigned char {
    kSkipDest,
    kAnsi,
    kMac,
    kPc,
    kPca,
    kAnsiCpg,
    kDeff,
    kUc,
    kU,
    kFontTable,
    kColorTable,
    kF,
    kFCharset,
    kCpg,
    kRed,
    kGreen,
    kBlue,
    kFs,
    kB,
    kI,
    kUl,
    kUlNone,
    kStrike,
    kCf,
    kCb,
    kPlain,
    kPard,
    kQl,
    kQc,
    kQr,
    kQj,
    kPar,
    kLine,
    kTab,
    kCell,
    kRow,
    kPage,
    kSect,
    kChar,  // a word that stands for one character (\emdash, \bullet, ...)
    kUpr,
    kUd,
};

struct WordEntry {
    std::string_view name;
    W id;
    char16_t ch = 0;
};

// Sorted by name for binary search. Destinations whose content is not text (or not ours to
// show) are kSkipDest; starred ones ("{\*\...}") are skipped without being listed here.
constexpr auto kWords = std::to_array<WordEntry>({
    {"aftncn", W::kSkipDest},
    {"aftnsep", W::kSkipDest},
    {"aftnsepc", W::kSkipDest},
    {"annotation", W::kSkipDest},
    {"ansi", W::kAnsi},
    {"ansicpg", W::kAnsiCpg},
    {"atnauthor", W::kSkipDest},
    {"atndate", W::kSkipDest},
    {"atnicn", W::kSkipDest},
    {"atnid", W::kSkipDest},
    {"atnparent", W::kSkipDest},
    {"atnref", W::kSkipDest},
    {"atntime", W::kSkipDest},
    {"atrfend", W::kSkipDest},
    {"atrfstart", W::kSkipDest},
    {"author", W::kSkipDest},
    {"b", W::kB},
    {"background", W::kSkipDest},
    {"bkmkend", W::kSkipDest},
    {"bkmkstart", W::kSkipDest},
    {"blipuid", W::kSkipDest},
    {"blue", W::kBlue},
    {"bullet", W::kChar, 0x2022},
    {"buptim", W::kSkipDest},
    {"category", W::kSkipDest},
    {"cb", W::kCb},
    {"cell", W::kCell},
    {"cf", W::kCf},
    {"chcbpat", W::kCb},
    {"colorschememapping", W::kSkipDest},
    {"colortbl", W::kColorTable},
    {"comment", W::kSkipDest},
    {"company", W::kSkipDest},
    {"cpg", W::kCpg},
    {"creatim", W::kSkipDest},
    {"datafield", W::kSkipDest},
    {"datastore", W::kSkipDest},
    {"defchp", W::kSkipDest},
    {"deff", W::kDeff},
    {"defpap", W::kSkipDest},
    {"do", W::kSkipDest},
    {"doccomm", W::kSkipDest},
    {"docvar", W::kSkipDest},
    {"dptxbxtext", W::kSkipDest},
    {"emdash", W::kChar, 0x2014},
    {"emspace", W::kChar, 0x2003},
    {"endash", W::kChar, 0x2013},
    {"enspace", W::kChar, 0x2002},
    {"f", W::kF},
    {"falt", W::kSkipDest},
    {"fchars", W::kSkipDest},
    {"fcharset", W::kFCharset},
    {"ffdeftext", W::kSkipDest},
    {"ffentrymcr", W::kSkipDest},
    {"ffexitmcr", W::kSkipDest},
    {"ffformat", W::kSkipDest},
    {"ffhelptext", W::kSkipDest},
    {"ffl", W::kSkipDest},
    {"ffname", W::kSkipDest},
    {"ffstattext", W::kSkipDest},
    {"file", W::kSkipDest},
    {"filetbl", W::kSkipDest},
    {"fldinst", W::kSkipDest},
    {"fldtype", W::kSkipDest},
    {"fname", W::kSkipDest},
    {"fontemb", W::kSkipDest},
    {"fontfile", W::kSkipDest},
    {"fonttbl", W::kFontTable},
    {"footer", W::kSkipDest},
    {"footerf", W::kSkipDest},
    {"footerl", W::kSkipDest},
    {"footerr", W::kSkipDest},
    {"footnote", W::kSkipDest},
    {"formfield", W::kSkipDest},
    {"fs", W::kFs},
    {"ftncn", W::kSkipDest},
    {"ftnsep", W::kSkipDest},
    {"ftnsepc", W::kSkipDest},
    {"generator", W::kSkipDest},
    {"green", W::kGreen},
    {"gridtbl", W::kSkipDest},
    {"header", W::kSkipDest},
    {"headerf", W::kSkipDest},
    {"headerl", W::kSkipDest},
    {"headerr", W::kSkipDest},
    {"highlight", W::kCb},
    {"hl", W::kSkipDest},
    {"hlfr", W::kSkipDest},
    {"hlinkbase", W::kSkipDest},
    {"hlloc", W::kSkipDest},
    {"hlsrc", W::kSkipDest},
    {"hsv", W::kSkipDest},
    {"htmltag", W::kSkipDest},
    {"i", W::kI},
    {"info", W::kSkipDest},
    {"keycode", W::kSkipDest},
    {"keywords", W::kSkipDest},
    {"latentstyles", W::kSkipDest},
    {"lchars", W::kSkipDest},
    {"ldblquote", W::kChar, 0x201C},
    {"levelnumbers", W::kSkipDest},
    {"leveltext", W::kSkipDest},
    {"lfolevel", W::kSkipDest},
    {"line", W::kLine},
    {"linkval", W::kSkipDest},
    {"list", W::kSkipDest},
    {"listlevel", W::kSkipDest},
    {"listname", W::kSkipDest},
    {"listoverride", W::kSkipDest},
    {"listoverridetable", W::kSkipDest},
    {"listpicture", W::kSkipDest},
    {"liststylename", W::kSkipDest},
    {"listtable", W::kSkipDest},
    {"lquote", W::kChar, 0x2018},
    {"ltrmark", W::kChar, 0x200E},
    {"mac", W::kMac},
    {"macc", W::kSkipDest},
    {"maccPr", W::kSkipDest},
    {"mailmerge", W::kSkipDest},
    {"manager", W::kSkipDest},
    {"mmath", W::kSkipDest},
    {"mmathPr", W::kSkipDest},
    {"nesttableprops", W::kSkipDest},
    {"nextfile", W::kSkipDest},
    {"nonesttables", W::kSkipDest},
    {"nonshppict", W::kSkipDest},
    {"objalias", W::kSkipDest},
    {"objclass", W::kSkipDest},
    {"objdata", W::kSkipDest},
    {"object", W::kSkipDest},
    {"objname", W::kSkipDest},
    {"objsect", W::kSkipDest},
    {"objtime", W::kSkipDest},
    {"oldcprops", W::kSkipDest},
    {"oldpprops", W::kSkipDest},
    {"oldsprops", W::kSkipDest},
    {"oldtprops", W::kSkipDest},
    {"operator", W::kSkipDest},
    {"page", W::kPage},
    {"panose", W::kSkipDest},
    {"par", W::kPar},
    {"pard", W::kPard},
    {"password", W::kSkipDest},
    {"passwordhash", W::kSkipDest},
    {"pc", W::kPc},
    {"pca", W::kPca},
    {"pgdsc", W::kSkipDest},
    {"pgdsctbl", W::kSkipDest},
    {"picprop", W::kSkipDest},
    {"pict", W::kSkipDest},
    {"plain", W::kPlain},
    {"pn", W::kSkipDest},
    {"pnseclvl", W::kSkipDest},
    {"pntxta", W::kSkipDest},
    {"pntxtb", W::kSkipDest},
    {"printim", W::kSkipDest},
    {"private", W::kSkipDest},
    {"propname", W::kSkipDest},
    {"protend", W::kSkipDest},
    {"protstart", W::kSkipDest},
    {"protusertbl", W::kSkipDest},
    {"pxe", W::kSkipDest},
    {"qc", W::kQc},
    {"qd", W::kQj},
    {"qj", W::kQj},
    {"ql", W::kQl},
    {"qmspace", W::kChar, 0x2005},
    {"qr", W::kQr},
    {"rdblquote", W::kChar, 0x201D},
    {"red", W::kRed},
    {"result", W::kSkipDest},
    {"revtbl", W::kSkipDest},
    {"revtim", W::kSkipDest},
    {"row", W::kRow},
    {"rquote", W::kChar, 0x2019},
    {"rsidtbl", W::kSkipDest},
    {"rtlmark", W::kChar, 0x200F},
    {"rxe", W::kSkipDest},
    {"sect", W::kSect},
    {"shp", W::kSkipDest},
    {"shpgrp", W::kSkipDest},
    {"shpinst", W::kSkipDest},
    {"shppict", W::kSkipDest},
    {"shprslt", W::kSkipDest},
    {"shptxt", W::kSkipDest},
    {"sn", W::kSkipDest},
    {"sp", W::kSkipDest},
    {"staticval", W::kSkipDest},
    {"strike", W::kStrike},
    {"striked", W::kStrike},
    {"stylesheet", W::kSkipDest},
    {"subject", W::kSkipDest},
    {"sv", W::kSkipDest},
    {"svb", W::kSkipDest},
    {"tab", W::kTab},
    {"tc", W::kSkipDest},
    {"template", W::kSkipDest},
    {"themedata", W::kSkipDest},
    {"title", W::kSkipDest},
    {"txe", W::kSkipDest},
    {"u", W::kU},
    {"uc", W::kUc},
    {"ud", W::kUd},
    {"ul", W::kUl},
    {"uld", W::kUl},
    {"uldash", W::kUl},
    {"uldashd", W::kUl},
    {"uldashdd", W::kUl},
    {"uldb", W::kUl},
    {"ulhwave", W::kUl},
    {"ulldash", W::kUl},
    {"ulnone", W::kUlNone},
    {"ulth", W::kUl},
    {"ulthd", W::kUl},
    {"ulthdash", W::kUl},
    {"ulthdashd", W::kUl},
    {"ulthdashdd", W::kUl},
    {"ulthldash", W::kUl},
    {"ululdbwave", W::kUl},
    {"ulw", W::kUl},
    {"ulwave", W::kUl},
    {"upr", W::kUpr},
    {"userprops", W::kSkipDest},
    {"wgrffmtfilter", W::kSkipDest},
    {"windowcaption", W::kSkipDest},
    {"writereservation", W::kSkipDest},
    {"writereservhash", W::kSkipDest},
    {"xe", W::kSkipDest},
    {"xform", W::kSkipDest},
    {"xmlattrname", W::kSkipDest},
    {"xmlattrvalue", W::kSkipDest},
    {"xmlclose", W::kSkipDest},
    {"xmlname", W::kSkipDest},
    {"xmlnstbl", W::kSkipDest},
    {"xmlopen", W::kSkipDest},
    {"zwj", W::kChar, 0x200D},
    {"zwnj", W::kChar, 0x200C},
});

static_assert(std::is_sorted(kWords.begin(), kWords.end(),
                             [](const WordEntry& a, const WordEntry& b) {
                                 return a.name < b.name;
                             }),
              "kWords must stay sorted for binary search");

const WordEntry* findWord(QByteArrayView word) {
    const std::string_view key(word.data(), static_cast<std::size_t>(word.size()));
    const auto it =
        std::lower_bound(kWords.begin(), kWords.end(), key,
                         [](const WordEntry& e, std::string_view k) { return e.name < k; });
    return (it != kWords.end() && it->name == key) ? &*it : nullptr;
}

// The character that text unit u puts into the document, or 0 for none: control characters
// and object placeholders carry nothing, and a paragraph separator inside text would split
// the block behind the reader's back, so it becomes a line break.
char16_t shown(char16_t u) {
    if (u == u'\t') {
        return u;
    }
    if (u < 0x20 || u == 0x7F || u == 0xFFFC) {
        return 0;
    }
    return u == 0x2029 ? char16_t{0x2028} : u;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

struct FontEntry {
    QString face;
    int codePage = 0;  // 0: the document's code page
};

class Reader {
public:
    explicit Reader(QTextDocument* doc) : cursor_(doc) {}

    void run(QByteArrayView input);

private:
    GroupState& state() { return stack_.back(); }

    void openGroup();
    bool closeGroup();  // false once the outermost group has closed
    void controlWord(const Token& t);
    void textWord(const WordEntry* e, const Token& t);
    void fontTableWord(const WordEntry* e, const Token& t);
    void colorTableWord(const WordEntry* e, const Token& t);
    void symbol(char s);
    void bytes(QByteArrayView data);
    void unicode(int32_t param);

    // Text of the body.
    int currentCodePage() const;
    void flushBytes();
    void emitUnit(char16_t u);
    void emitDecoded(const QString& s);
    void dropPendingHigh();
    void appendText(QStringView s);
    void flushRun();
    void paragraph();
    void materializeParagraph();
    void finish();
    QTextCharFormat charFormat(const CharProps& p) const;

    // Font table.
    void startFont(int index);
    void flushFontBytes();
    void endFontName();

    QTextCursor cursor_;
    std::vector<GroupState> stack_;
    std::size_t overflow_ = 0;
    int skip_ = 0;  // \uc fallback units still to skip

    // The document's code page: \ansicpgN where given, else that of \ansi, \mac, \pc, \pca.
    int ansiCodePage_ = 0;
    int charsetCodePage_ = kDefaultCodePage;
    int docCodePage() const { return ansiCodePage_ != 0 ? ansiCodePage_ : charsetCodePage_; }
    int deff_ = 0;
    Decoders decoders_;
    std::unordered_map<int, FontEntry> fonts_;
    std::vector<std::optional<QColor>> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    int fontIndex_ = -1;  // entry being read in the font table
    bool fontNameOpen_ = false;
    QString fontName_;
    QByteArray fontBytes_;

    QByteArray bytes_;  // \'hh and plain bytes not yet decoded
    int bytesCodePage_ = kDefaultCodePage;
    char16_t pendingHigh_ = 0;
    QString run_;
    CharProps runProps_;
    bool pendingPar_ = false;   // a \par whose next paragraph has not begun yet
    bool pendingCell_ = false;  // a \cell whose separator waits for the next cell's text
    bool blockHasContent_ = false;
    Qt::Alignment blockAlign_ = Qt::AlignLeft;
};

void Reader::run(QByteArrayView input) {
    cursor_.beginEditBlock();
    Tokenizer tokens(input);
    bool open = true;
    while (open) {
        Token t = tokens.next();
        if (t.kind == Token::Kind::kEnd) {
            break;
        }
        if (skip_ > 0) {
            if (t.kind == Token::Kind::kOpen || t.kind == Token::Kind::kClose) {
                skip_ = 0;
            } else if (t.kind == Token::Kind::kText) {
                const qsizetype k = std::min<qsizetype>(skip_, t.data.size());
                skip_ -= static_cast<int>(k);
                t.data = t.data.sliced(k);
                if (t.data.isEmpty()) {
                    continue;
                }
            } else {
                --skip_;
                continue;
            }
        }
        if (stack_.empty() && t.kind != Token::Kind::kOpen) {
            continue;  // only the header's "{" gets here first; read() checked it
        }
        switch (t.kind) {
            case Token::Kind::kOpen:
                openGroup();
                break;
            case Token::Kind::kClose:
                open = closeGroup();
                break;
            case Token::Kind::kWord:
                controlWord(t);
                break;
            case Token::Kind::kSymbol:
                symbol(t.symbol);
                break;
            case Token::Kind::kHex: {
                const char b = static_cast<char>(t.hex);
                bytes(QByteArrayView(&b, 1));
                break;
            }
            case Token::Kind::kText:
                bytes(t.data);
                break;
            case Token::Kind::kBin:
                flushBytes();
                break;  // binary data is never text
            case Token::Kind::kEnd:
                break;
        }
    }
    if (!stack_.empty()) {
        finish();  // a truncated file: close what is open
    }
    cursor_.endEditBlock();
}

void Reader::openGroup() {
    flushBytes();
    if (stack_.size() >= kMaxDepth) {
        ++overflow_;
        return;
    }
    GroupState g = stack_.empty() ? GroupState{} : stack_.back();
    g.starred = false;
    stack_.push_back(g);
}

bool Reader::closeGroup() {
    flushBytes();
    if (overflow_ > 0) {
        --overflow_;
        return true;
    }
    const GroupState& g = state();
    if (g.dest == Dest::kFontTable) {
        endFontName();
    } else if (g.dest == Dest::kColorTable && colorSet_) {
        colors_.emplace_back(std::in_place, red_, green_, blue_);  // a last entry without its ';'
        colorSet_ = false;
    }
    if (stack_.size() == 1) {
        finish();
        stack_.pop_back();
        return false;
    }
    const Dest closed = g.dest;
    stack_.pop_back();
    if (closed == Dest::kColorTable && state().dest != Dest::kColorTable) {
        colorSet_ = false;
    }
    return true;
}

void Reader::controlWord(const Token& t) {
    flushBytes();
    GroupState& g = state();
    if (g.starred) {
        g.starred = false;
        if (g.dest == Dest::kUpr && t.word == "ud") {
            g.dest = g.uprOuter;
        } else {
            g.dest = Dest::kSkip;
        }
        return;
    }
    if (g.dest == Dest::kSkip) {
        return;
    }
    const WordEntry* e = findWord(t.word);
    if (e != nullptr && e->id == W::kSkipDest) {
        g.dest = Dest::kSkip;
        return;
    }
    switch (g.dest) {
        case Dest::kFontTable:
            fontTableWord(e, t);
            break;
        case Dest::kColorTable:
            colorTableWord(e, t);
            break;
        case Dest::kText:
        case Dest::kUpr:
            textWord(e, t);
            break;
        case Dest::kSkip:
            break;
    }
}

void Reader::textWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    const bool on = !t.hasParam || t.param != 0;
    switch (e->id) {
        case W::kAnsi:
            charsetCodePage_ = 1252;
            break;
        case W::kMac:
            charsetCodePage_ = 10000;
            break;
        case W::kPc:
            charsetCodePage_ = 437;
            break;
        case W::kPca:
            charsetCodePage_ = 850;
            break;
        case W::kAnsiCpg:
            if (t.hasParam && t.param > 0) {
                ansiCodePage_ = t.param;
            }
            break;
        case W::kDeff:
            if (t.hasParam) {
                deff_ = t.param;
            }
            break;
        case W::kUc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case W::kU:
            unicode(t.param);
            break;
        case W::kFontTable:
            g.dest = Dest::kFontTable;
            break;
        case W::kColorTable:
            g.dest = Dest::kColorTable;
            colorSet_ = false;
            break;
        case W::kF:
            if (t.hasParam) {
                g.chr.font = t.param;
            }
            break;
        case W::kFs:
            g.chr.halfPoints = (t.hasParam && t.param > 0) ? std::min(t.param, kMaxHalfPoints)
                                                           : kDefaultHalfPoints;
            break;
        case W::kB:
            g.chr.bold = on;
            break;
        case W::kI:
            g.chr.italic = on;
            break;
        case W::kUl:
            g.chr.underline = on;
            break;
        case W::kUlNone:
            g.chr.underline = false;
            break;
        case W::kStrike:
            g.chr.strike = on;
            break;
        case W::kCf:
            g.chr.fg = t.hasParam ? t.param : -1;
            break;
        case W::kCb:
            // \cb, \chcbpat and \highlight all index the colour table; 0 means none.
            g.chr.bg = (t.hasParam && t.param > 0) ? t.param : -1;
            break;
        case W::kPlain:
            g.chr = CharProps{};
            break;
        case W::kPard:  // of the paragraph's properties only the alignment is kept
        case W::kQl:
            g.align = Qt::AlignLeft;
            break;
        case W::kQc:
            g.align = Qt::AlignHCenter;
            break;
        case W::kQr:
            g.align = Qt::AlignRight;
            break;
        case W::kQj:
            g.align = Qt::AlignJustify;
            break;
        case W::kUpr:
            g.uprOuter = g.dest == Dest::kUpr ? g.uprOuter : g.dest;
            g.dest = Dest::kUpr;
            break;
        case W::kUd:
            if (g.dest == Dest::kUpr) {
                g.dest = g.uprOuter;
            }
            break;
        default:
            if (g.dest != Dest::kText) {
                break;  // the ANSI half of an \upr: its content is the \ud part's
            }
            switch (e->id) {
                case W::kPar:
                case W::kRow:
                case W::kPage:
                    paragraph();
                    break;
                case W::kSect:
                    if (!pendingPar_ && blockHasContent_) {
                        paragraph();
                    }
                    break;
                case W::kLine:
                    emitUnit(0x2028);
                    break;
                case W::kTab:
                    emitUnit(u'\t');
                    break;
                case W::kCell:
                    dropPendingHigh();
                    pendingCell_ = true;
                    break;
                case W::kChar:
                    emitUnit(e->ch);
                    break;
                default:
                    break;
            }
            break;
    }
}

void Reader::fontTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    switch (e->id) {
        case W::kF:
            if (t.hasParam) {
                startFont(t.param);
            }
            break;
        case W::kFCharset:
            if (fontIndex_ >= 0 && t.hasParam) {
                const int cp = codePageForCharset(t.param);
                if (cp != 0) {
                    fonts_[fontIndex_].codePage = cp;
                }
            }
            break;
        case W::kCpg:
            if (fontIndex_ >= 0 && t.hasParam && t.param > 0) {
                fonts_[fontIndex_].codePage = t.param;
            }
            break;
        case W::kUc:
            state().uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case W::kU:
            if (fontNameOpen_) {
                flushFontBytes();
                int32_t v = t.param < 0 ? t.param + 65536 : t.param;
                fontName_.append(QChar(char16_t(v >= 0 && v <= 0xFFFF ? v : 0xFFFD)));
            }
            skip_ = state().uc;
            break;
        default:
            break;
    }
}

void Reader::colorTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    const int v = std::clamp(t.hasParam ? t.param : 0, 0, 255);
    switch (e->id) {
        case W::kRed:
            red_ = v;
            colorSet_ = true;
            break;
        case W::kGreen:
            green_ = v;
            colorSet_ = true;
            break;
        case W::kBlue:
            blue_ = v;
            colorSet_ = true;
            break;
        default:
            break;
    }
}

void Reader::symbol(char s) {
    GroupState& g = state();
    if (s == '*') {
        g.starred = true;
        return;
    }
    switch (s) {
        case '{':
        case '}':
        case '\\': {
            bytes(QByteArrayView(&s, 1));
            return;
        }
        default:
            break;
    }
    flushBytes();
    if (g.starred) {
        g.starred = false;
        g.dest = Dest::kSkip;
        return;
    }
    if (g.dest != Dest::kText) {
        return;
    }
    switch (s) {
        case '~':
            emitUnit(0x00A0);
            break;
        case '-':
            emitUnit(0x00AD);
            break;
        case '_':
            emitUnit(0x2011);
            break;
        default:
            break;  // \: \| and unknown symbols carry nothing we show
    }
}

void Reader::bytes(QByteArrayView data) {
    GroupState& g = state();
    if (g.starred) {
        g.starred = false;
        g.dest = Dest::kSkip;
    }
    switch (g.dest) {
        case Dest::kText: {
            const int cp = currentCodePage();
            if (cp != bytesCodePage_ && !bytes_.isEmpty()) {
                flushBytes();
            }
            bytesCodePage_ = cp;
            bytes_.append(data);
            break;
        }
        case Dest::kFontTable:
            for (const char c : data) {
                if (c == ';') {
                    endFontName();
                } else if (fontNameOpen_) {
                    fontBytes_.append(c);
                }
            }
            break;
        case Dest::kColorTable:
            for (const char c : data) {
                if (c == ';') {
                    colors_.push_back(colorSet_ ? std::optional<QColor>(QColor(red_, green_, blue_))
                                                : std::nullopt);
                    red_ = green_ = blue_ = 0;
                    colorSet_ = false;
                }
            }
            break;
        case Dest::kSkip:
        case Dest::kUpr:
            break;
    }
}

void Reader::unicode(int32_t param) {
    skip_ = state().uc;
    if (state().dest != Dest::kText) {
        return;
    }
    const int32_t v = param < 0 ? param + 65536 : param;
    emitUnit(v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t{0xFFFD});
}

int Reader::currentCodePage() const {
    const int index = stack_.back().chr.font < 0 ? deff_ : stack_.back().chr.font;
    const auto it = fonts_.find(index);
    if (it != fonts_.end() && it->second.codePage != 0) {
        return it->second.codePage;
    }
    return docCodePage();
}

void Reader::flushBytes() {
    if (bytes_.isEmpty()) {
        return;
    }
    const QString s = decoders_.decode(bytesCodePage_, bytes_);
    bytes_.clear();
    emitDecoded(s);
}

void Reader::emitDecoded(const QString& s) {
    QString clean;
    clean.reserve(s.size());
    for (const QChar c : s) {
        if (const char16_t u = shown(c.unicode())) {
            clean.append(QChar(u));
        }
    }
    if (clean.isEmpty()) {
        return;
    }
    dropPendingHigh();
    appendText(clean);
}

void Reader::emitUnit(char16_t u) {
    if (isHighSurrogate(u)) {
        dropPendingHigh();
        pendingHigh_ = u;
        return;
    }
    if (isLowSurrogate(u)) {
        if (pendingHigh_ != 0) {
            const QChar pair[2] = {QChar(pendingHigh_), QChar(u)};
            pendingHigh_ = 0;
            appendText(QStringView(pair, 2));
        } else {
            appendText(u"\uFFFD");
        }
        return;
    }
    dropPendingHigh();
    if (const char16_t v = shown(u)) {
        const QChar c(v);
        appendText(QStringView(&c, 1));
    }
}

void Reader::dropPendingHigh() {
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        appendText(u"\uFFFD");  // a high surrogate without its low half
    }
}

void Reader::appendText(QStringView s) {
    if (pendingPar_) {
        materializeParagraph();
    }
    if (pendingCell_) {
        pendingCell_ = false;
        appendText(u"\t");
    }
    const CharProps& p = state().chr;
    if (!run_.isEmpty() && !(p == runProps_)) {
        flushRun();
    }
    runProps_ = p;
    run_.append(s);
    blockHasContent_ = true;
    blockAlign_ = state().align;
}

void Reader::flushRun() {
    if (run_.isEmpty()) {
        return;
    }
    cursor_.insertText(run_, charFormat(runProps_));
    run_.clear();
}

void Reader::paragraph() {
    dropPendingHigh();
    if (pendingPar_) {
        materializeParagraph();  // the paragraph before this \par was empty
    }
    flushRun();
    QTextBlockFormat bf = cursor_.blockFormat();
    bf.setAlignment(state().align);
    cursor_.setBlockFormat(bf);
    cursor_.setBlockCharFormat(charFormat(state().chr));
    pendingPar_ = true;
    pendingCell_ = false;
    blockHasContent_ = false;
}

void Reader::materializeParagraph() {
    pendingPar_ = false;
    QTextBlockFormat bf;
    bf.setAlignment(state().align);
    cursor_.insertBlock(bf, charFormat(state().chr));
    blockHasContent_ = false;
}

void Reader::finish() {
    flushBytes();
    dropPendingHigh();
    flushRun();
    // A final \par ends the last paragraph; no empty one follows it.
    if (!pendingPar_) {
        QTextBlockFormat bf = cursor_.blockFormat();
        bf.setAlignment(blockHasContent_ ? blockAlign_ : state().align);
        cursor_.setBlockFormat(bf);
        if (!blockHasContent_) {
            cursor_.setBlockCharFormat(charFormat(state().chr));
        }
    }
    pendingPar_ = false;
}

QTextCharFormat Reader::charFormat(const CharProps& p) const {
    QTextCharFormat f;
    auto font = fonts_.find(p.font < 0 ? deff_ : p.font);
    if (font == fonts_.end()) {
        font = fonts_.find(deff_);  // an index the font table does not have
    }
    if (font != fonts_.end() && !font->second.face.isEmpty()) {
        f.setFontFamilies({font->second.face});
    }
    f.setFontPointSize(p.halfPoints / 2.0);
    f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic);
    f.setFontUnderline(p.underline);
    f.setFontStrikeOut(p.strike);
    const auto colour = [this](int index) -> std::optional<QColor> {
        if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) {
            return std::nullopt;
        }
        return colors_[static_cast<std::size_t>(index)];
    };
    if (const auto c = colour(p.fg)) {
        f.setForeground(*c);
    }
    if (const auto c = colour(p.bg)) {
        f.setBackground(*c);
    }
    return f;
}

void Reader::startFont(int index) {
    endFontName();
    fontIndex_ = index;
    fonts_[index];  // known from here on, even if its name never comes
    fontNameOpen_ = true;
}

void Reader::flushFontBytes() {
    if (fontBytes_.isEmpty()) {
        return;
    }
    const int cp = fonts_[fontIndex_].codePage;
    fontName_.append(decoders_.decode(cp != 0 ? cp : docCodePage(), fontBytes_));
    fontBytes_.clear();
}

void Reader::endFontName() {
    if (!fontNameOpen_) {
        return;
    }
    flushFontBytes();
    fonts_[fontIndex_].face = fontName_.trimmed();
    fontName_.clear();
    fontNameOpen_ = false;
}

}  // namespace

Status read(const QByteArray& rtf, QTextDocument* doc) {
    if (doc == nullptr) {
        return Status::invalidArgument("no document to read rich text into");
    }
    if (!rtf.startsWith("{\\rtf")) {
        return Status::notSupported("not rich text: the data does not begin with {\\rtf");
    }
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // a load is not an edit the user can undo
    doc->clear();
    {
        Reader reader(doc);
        reader.run(rtf);
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    return Status::OK();
}

}  // namespace tally::rtf
