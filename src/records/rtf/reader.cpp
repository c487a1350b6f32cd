// The RTF reader: tokens in, a QTextDocument out. Groups live on an explicit stack with a
// depth cap, so nesting costs memory only up to the cap and never the call stack.
//
// Text goes straight into the document through one cursor. Paragraph properties are applied
// when the paragraph ends (\par, \cell), as RTF defines them. Tables are built as their cells
// come: a paragraph's table depth (\intbl, \itapN) says which table it belongs to, the cursor
// enters or leaves tables to match, and \cell, \nestcell, \row and \nestrow move it on. Row
// definitions (\trowd ... \cellx) give column widths, borders, shading and merges, applied
// when the table ends.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/rtf/codepage.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"
#include "records/rtf/tokenizer.h"

namespace tally::rtf {
namespace {

// Deeper groups are counted but share the innermost state.
constexpr std::size_t kMaxDepth = 512;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;  // 1638 points, the largest size word processors offer
constexpr int kMaxTableDepth = 8;     // Qt's layout doubles its work with each level
constexpr int kMaxColumns = 63;       // as many cells as a Word row holds
constexpr int kMaxListLevel = 8;
// A cell's right edge: every column at its widest, past the widest left indent.
constexpr int kMaxEdgeTwips = (kMaxColumns + 1) * kMaxTwips;
constexpr int kMaxPlaceholders = 64;     // distinct placeholder images; more share one
constexpr int kMaxPicturePixels = 8000;  // a picture's shown width or height

enum class Dest : unsigned char {
    kText,
    kSkip,
    kFontTable,
    kColorTable,
    kUpr,
    kListText,  // \listtext, \pntext: the label a list item shows, for readers without lists
    kFldInst,
    kPict,
    kPn,
    kPnTextBefore,
    kPnTextAfter,
    kListTable,
    kList,
    kListLevel,
    kLevelText,
    kListOverrideTable,
    kListOverride,
};

struct CharProps {
    int font = -1;  // font table index; -1 is the \deff font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    signed char vertical = 0;  // 1 superscript, -1 subscript
    int fg = -1;               // colour table index; -1 is automatic
    int bg = -1;
    QString href;  // the link target of a HYPERLINK field's result
    bool operator==(const CharProps&) const = default;
};

// The old paragraph numbering (\pn): what one paragraph asks for.
struct PnProps {
    int level = 0;  // 0: none; 1..9 outline levels; 10 bullet, 11 body (numbered), 12 cont
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    int start = 1;
    QString before, after;
    bool operator==(const PnProps&) const = default;
};

struct ParaProps {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;  // twips
    int sl = 0;
    bool slMult = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType nextTab = QTextOption::LeftTab;
    bool intbl = false;
    int itap = -1;  // -1: not given
    int ls = 0;
    int ilvl = 0;
    PnProps pn;
    int depth() const {
        const int d = itap > 0 ? itap : (intbl ? 1 : 0);
        return std::clamp(d, 0, kMaxTableDepth);
    }
};

struct GroupState {
    Dest dest = Dest::kText;
    Dest uprOuter = Dest::kText;  // the destination an \upr group's \ud part reads into
    bool starred = false;         // "\*" seen: the next control word is an optional destination
    bool nestProps = false;       // inside \nesttableprops: row definitions are a nested table's
    CharProps chr;
    ParaProps para;
    int uc = 1;         // fallback units after \uN
    QString fieldHref;  // a \field's link target, once its instruction has been read
};

// The control words the reader acts on, looked up by name in kWords.
enum class ControlWord : unsigned char {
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
    kV,
    kSuper,
    kSub,
    kNoSuperSub,
    kUp,
    kDn,
    kCf,
    kCb,
    kPlain,
    kPard,
    kQl,
    kQc,
    kQr,
    kQj,
    kLi,
    kRi,
    kFi,
    kSb,
    kSa,
    kSl,
    kSlMult,
    kTx,
    kTqr,
    kTqc,
    kTqdec,
    kPar,
    kLine,
    kTab,
    kCell,
    kNestCell,
    kRow,
    kNestRow,
    kNestTableProps,
    kIntbl,
    kItap,
    kTrowd,
    kTrgaph,
    kTrleft,
    kTrql,
    kTrqc,
    kTrqr,
    kTrpaddl,
    kTrpaddfl,
    kCellx,
    kClcbpat,
    kClmgf,
    kClmrg,
    kClvmgf,
    kClvmrg,
    kClbrdr,
    kBrdrStyle,
    kBrdrNone,
    kBrdrw,
    kPage,
    kSect,
    kChar,  // a word that stands for one character (\emdash, \bullet, ...)
    kUpr,
    kUd,
    kField,
    kFldInst,
    kFldRslt,
    kShpPict,
    kPict,
    kPictKind,  // \pngblip, \jpegblip, \emfblip, \wmetafile, ...
    kPicw,
    kPich,
    kPicwGoal,
    kPichGoal,
    kPicScaleX,
    kPicScaleY,
    kListTextDest,
    kPn,
    kPnLvl,
    kPnLvlBlt,
    kPnLvlBody,
    kPnLvlCont,
    kPnDec,
    kPnUcLtr,
    kPnLcLtr,
    kPnUcRm,
    kPnLcRm,
    kPnStart,
    kPnTxtA,
    kPnTxtB,
    kLs,
    kIlvl,
    kListTable,
    kList,
    kListId,
    kListLevel,
    kLevelNfc,
    kLevelStartAt,
    kLevelText,
    kListOverrideTable,
    kListOverride,
};

struct WordEntry {
    std::string_view name;
    ControlWord id;
    char16_t ch = 0;
};

// Sorted by name for binary search. Destinations whose content is not text (or not ours to
// show) are kSkipDest; starred ones ("{\*\...}") that are not listed are skipped too.
constexpr auto kWords = std::to_array<WordEntry>({
    // BEGIN WORDS
    {"aftncn", ControlWord::kSkipDest},
    {"aftnsep", ControlWord::kSkipDest},
    {"aftnsepc", ControlWord::kSkipDest},
    {"annotation", ControlWord::kSkipDest},
    {"ansi", ControlWord::kAnsi},
    {"ansicpg", ControlWord::kAnsiCpg},
    {"atnauthor", ControlWord::kSkipDest},
    {"atndate", ControlWord::kSkipDest},
    {"atnicn", ControlWord::kSkipDest},
    {"atnid", ControlWord::kSkipDest},
    {"atnparent", ControlWord::kSkipDest},
    {"atnref", ControlWord::kSkipDest},
    {"atntime", ControlWord::kSkipDest},
    {"atrfend", ControlWord::kSkipDest},
    {"atrfstart", ControlWord::kSkipDest},
    {"author", ControlWord::kSkipDest},
    {"b", ControlWord::kB},
    {"background", ControlWord::kSkipDest},
    {"bkmkend", ControlWord::kSkipDest},
    {"bkmkstart", ControlWord::kSkipDest},
    {"blipuid", ControlWord::kSkipDest},
    {"blue", ControlWord::kBlue},
    {"brdrdash", ControlWord::kBrdrStyle},
    {"brdrdb", ControlWord::kBrdrStyle},
    {"brdrdot", ControlWord::kBrdrStyle},
    {"brdremboss", ControlWord::kBrdrStyle},
    {"brdrengrave", ControlWord::kBrdrStyle},
    {"brdrhair", ControlWord::kBrdrStyle},
    {"brdrinset", ControlWord::kBrdrStyle},
    {"brdrnone", ControlWord::kBrdrNone},
    {"brdroutset", ControlWord::kBrdrStyle},
    {"brdrs", ControlWord::kBrdrStyle},
    {"brdrsh", ControlWord::kBrdrStyle},
    {"brdrth", ControlWord::kBrdrStyle},
    {"brdrtriple", ControlWord::kBrdrStyle},
    {"brdrw", ControlWord::kBrdrw},
    {"brdrwavy", ControlWord::kBrdrStyle},
    {"bullet", ControlWord::kChar, 0x2022},
    {"buptim", ControlWord::kSkipDest},
    {"category", ControlWord::kSkipDest},
    {"cb", ControlWord::kCb},
    {"cell", ControlWord::kCell},
    {"cellx", ControlWord::kCellx},
    {"cf", ControlWord::kCf},
    {"chcbpat", ControlWord::kCb},
    {"clbrdrb", ControlWord::kClbrdr},
    {"clbrdrl", ControlWord::kClbrdr},
    {"clbrdrr", ControlWord::kClbrdr},
    {"clbrdrt", ControlWord::kClbrdr},
    {"clcbpat", ControlWord::kClcbpat},
    {"clmgf", ControlWord::kClmgf},
    {"clmrg", ControlWord::kClmrg},
    {"clvmgf", ControlWord::kClvmgf},
    {"clvmrg", ControlWord::kClvmrg},
    {"colorschememapping", ControlWord::kSkipDest},
    {"colortbl", ControlWord::kColorTable},
    {"comment", ControlWord::kSkipDest},
    {"company", ControlWord::kSkipDest},
    {"cpg", ControlWord::kCpg},
    {"creatim", ControlWord::kSkipDest},
    {"datafield", ControlWord::kSkipDest},
    {"datastore", ControlWord::kSkipDest},
    {"defchp", ControlWord::kSkipDest},
    {"deff", ControlWord::kDeff},
    {"defpap", ControlWord::kSkipDest},
    {"dibitmap", ControlWord::kPictKind},
    {"dn", ControlWord::kDn},
    {"do", ControlWord::kSkipDest},
    {"doccomm", ControlWord::kSkipDest},
    {"docvar", ControlWord::kSkipDest},
    {"dptxbxtext", ControlWord::kSkipDest},
    {"emdash", ControlWord::kChar, 0x2014},
    {"emfblip", ControlWord::kPictKind},
    {"emspace", ControlWord::kChar, 0x2003},
    {"endash", ControlWord::kChar, 0x2013},
    {"enspace", ControlWord::kChar, 0x2002},
    {"f", ControlWord::kF},
    {"falt", ControlWord::kSkipDest},
    {"fchars", ControlWord::kSkipDest},
    {"fcharset", ControlWord::kFCharset},
    {"ffdeftext", ControlWord::kSkipDest},
    {"ffentrymcr", ControlWord::kSkipDest},
    {"ffexitmcr", ControlWord::kSkipDest},
    {"ffformat", ControlWord::kSkipDest},
    {"ffhelptext", ControlWord::kSkipDest},
    {"ffl", ControlWord::kSkipDest},
    {"ffname", ControlWord::kSkipDest},
    {"ffstattext", ControlWord::kSkipDest},
    {"fi", ControlWord::kFi},
    {"field", ControlWord::kField},
    {"file", ControlWord::kSkipDest},
    {"filetbl", ControlWord::kSkipDest},
    {"fldinst", ControlWord::kFldInst},
    {"fldrslt", ControlWord::kFldRslt},
    {"fldtype", ControlWord::kSkipDest},
    {"fname", ControlWord::kSkipDest},
    {"fontemb", ControlWord::kSkipDest},
    {"fontfile", ControlWord::kSkipDest},
    {"fonttbl", ControlWord::kFontTable},
    {"footer", ControlWord::kSkipDest},
    {"footerf", ControlWord::kSkipDest},
    {"footerl", ControlWord::kSkipDest},
    {"footerr", ControlWord::kSkipDest},
    {"footnote", ControlWord::kSkipDest},
    {"formfield", ControlWord::kSkipDest},
    {"fs", ControlWord::kFs},
    {"ftncn", ControlWord::kSkipDest},
    {"ftnsep", ControlWord::kSkipDest},
    {"ftnsepc", ControlWord::kSkipDest},
    {"generator", ControlWord::kSkipDest},
    {"green", ControlWord::kGreen},
    {"gridtbl", ControlWord::kSkipDest},
    {"header", ControlWord::kSkipDest},
    {"headerf", ControlWord::kSkipDest},
    {"headerl", ControlWord::kSkipDest},
    {"headerr", ControlWord::kSkipDest},
    {"highlight", ControlWord::kCb},
    {"hl", ControlWord::kSkipDest},
    {"hlfr", ControlWord::kSkipDest},
    {"hlinkbase", ControlWord::kSkipDest},
    {"hlloc", ControlWord::kSkipDest},
    {"hlsrc", ControlWord::kSkipDest},
    {"hsv", ControlWord::kSkipDest},
    {"htmltag", ControlWord::kSkipDest},
    {"i", ControlWord::kI},
    {"ilvl", ControlWord::kIlvl},
    {"info", ControlWord::kSkipDest},
    {"intbl", ControlWord::kIntbl},
    {"itap", ControlWord::kItap},
    {"jpegblip", ControlWord::kPictKind},
    {"keycode", ControlWord::kSkipDest},
    {"keywords", ControlWord::kSkipDest},
    {"latentstyles", ControlWord::kSkipDest},
    {"lchars", ControlWord::kSkipDest},
    {"ldblquote", ControlWord::kChar, 0x201C},
    {"levelnfc", ControlWord::kLevelNfc},
    {"levelnfcn", ControlWord::kLevelNfc},
    {"levelnumbers", ControlWord::kSkipDest},
    {"levelstartat", ControlWord::kLevelStartAt},
    {"leveltext", ControlWord::kLevelText},
    {"lfolevel", ControlWord::kSkipDest},
    {"li", ControlWord::kLi},
    {"lin", ControlWord::kLi},
    {"line", ControlWord::kLine},
    {"linkval", ControlWord::kSkipDest},
    {"list", ControlWord::kList},
    {"listid", ControlWord::kListId},
    {"listlevel", ControlWord::kListLevel},
    {"listname", ControlWord::kSkipDest},
    {"listoverride", ControlWord::kListOverride},
    {"listoverridetable", ControlWord::kListOverrideTable},
    {"listpicture", ControlWord::kSkipDest},
    {"liststylename", ControlWord::kSkipDest},
    {"listtable", ControlWord::kListTable},
    {"listtext", ControlWord::kListTextDest},
    {"lquote", ControlWord::kChar, 0x2018},
    {"ls", ControlWord::kLs},
    {"ltrmark", ControlWord::kChar, 0x200E},
    {"mac", ControlWord::kMac},
    {"macc", ControlWord::kSkipDest},
    {"maccPr", ControlWord::kSkipDest},
    {"macpict", ControlWord::kPictKind},
    {"mailmerge", ControlWord::kSkipDest},
    {"manager", ControlWord::kSkipDest},
    {"mmath", ControlWord::kSkipDest},
    {"mmathPr", ControlWord::kSkipDest},
    {"nestcell", ControlWord::kNestCell},
    {"nestrow", ControlWord::kNestRow},
    {"nesttableprops", ControlWord::kNestTableProps},
    {"nextfile", ControlWord::kSkipDest},
    {"nonesttables", ControlWord::kSkipDest},
    {"nonshppict", ControlWord::kSkipDest},
    {"nosupersub", ControlWord::kNoSuperSub},
    {"objalias", ControlWord::kSkipDest},
    {"objclass", ControlWord::kSkipDest},
    {"objdata", ControlWord::kSkipDest},
    {"object", ControlWord::kSkipDest},
    {"objname", ControlWord::kSkipDest},
    {"objsect", ControlWord::kSkipDest},
    {"objtime", ControlWord::kSkipDest},
    {"oldcprops", ControlWord::kSkipDest},
    {"oldpprops", ControlWord::kSkipDest},
    {"oldsprops", ControlWord::kSkipDest},
    {"oldtprops", ControlWord::kSkipDest},
    {"operator", ControlWord::kSkipDest},
    {"page", ControlWord::kPage},
    {"panose", ControlWord::kSkipDest},
    {"par", ControlWord::kPar},
    {"pard", ControlWord::kPard},
    {"password", ControlWord::kSkipDest},
    {"passwordhash", ControlWord::kSkipDest},
    {"pc", ControlWord::kPc},
    {"pca", ControlWord::kPca},
    {"pgdsc", ControlWord::kSkipDest},
    {"pgdsctbl", ControlWord::kSkipDest},
    {"pich", ControlWord::kPich},
    {"pichgoal", ControlWord::kPichGoal},
    {"picprop", ControlWord::kSkipDest},
    {"picscalex", ControlWord::kPicScaleX},
    {"picscaley", ControlWord::kPicScaleY},
    {"pict", ControlWord::kPict},
    {"picw", ControlWord::kPicw},
    {"picwgoal", ControlWord::kPicwGoal},
    {"plain", ControlWord::kPlain},
    {"pmmetafile", ControlWord::kPictKind},
    {"pn", ControlWord::kPn},
    {"pndec", ControlWord::kPnDec},
    {"pngblip", ControlWord::kPictKind},
    {"pnlcltr", ControlWord::kPnLcLtr},
    {"pnlcrm", ControlWord::kPnLcRm},
    {"pnlvl", ControlWord::kPnLvl},
    {"pnlvlblt", ControlWord::kPnLvlBlt},
    {"pnlvlbody", ControlWord::kPnLvlBody},
    {"pnlvlcont", ControlWord::kPnLvlCont},
    {"pnseclvl", ControlWord::kSkipDest},
    {"pnstart", ControlWord::kPnStart},
    {"pntext", ControlWord::kListTextDest},
    {"pntxta", ControlWord::kPnTxtA},
    {"pntxtb", ControlWord::kPnTxtB},
    {"pnucltr", ControlWord::kPnUcLtr},
    {"pnucrm", ControlWord::kPnUcRm},
    {"printim", ControlWord::kSkipDest},
    {"private", ControlWord::kSkipDest},
    {"propname", ControlWord::kSkipDest},
    {"protend", ControlWord::kSkipDest},
    {"protstart", ControlWord::kSkipDest},
    {"protusertbl", ControlWord::kSkipDest},
    {"pxe", ControlWord::kSkipDest},
    {"qc", ControlWord::kQc},
    {"qd", ControlWord::kQj},
    {"qj", ControlWord::kQj},
    {"ql", ControlWord::kQl},
    {"qmspace", ControlWord::kChar, 0x2005},
    {"qr", ControlWord::kQr},
    {"rdblquote", ControlWord::kChar, 0x201D},
    {"red", ControlWord::kRed},
    {"result", ControlWord::kSkipDest},
    {"revtbl", ControlWord::kSkipDest},
    {"revtim", ControlWord::kSkipDest},
    {"ri", ControlWord::kRi},
    {"rin", ControlWord::kRi},
    {"row", ControlWord::kRow},
    {"rquote", ControlWord::kChar, 0x2019},
    {"rsidtbl", ControlWord::kSkipDest},
    {"rtlmark", ControlWord::kChar, 0x200F},
    {"rxe", ControlWord::kSkipDest},
    {"sa", ControlWord::kSa},
    {"sb", ControlWord::kSb},
    {"sect", ControlWord::kSect},
    {"shp", ControlWord::kSkipDest},
    {"shpgrp", ControlWord::kSkipDest},
    {"shpinst", ControlWord::kSkipDest},
    {"shppict", ControlWord::kShpPict},
    {"shprslt", ControlWord::kSkipDest},
    {"shptxt", ControlWord::kSkipDest},
    {"sl", ControlWord::kSl},
    {"slmult", ControlWord::kSlMult},
    {"sn", ControlWord::kSkipDest},
    {"sp", ControlWord::kSkipDest},
    {"staticval", ControlWord::kSkipDest},
    {"strike", ControlWord::kStrike},
    {"striked", ControlWord::kStrike},
    {"stylesheet", ControlWord::kSkipDest},
    {"sub", ControlWord::kSub},
    {"subject", ControlWord::kSkipDest},
    {"super", ControlWord::kSuper},
    {"sv", ControlWord::kSkipDest},
    {"svb", ControlWord::kSkipDest},
    {"tab", ControlWord::kTab},
    {"tc", ControlWord::kSkipDest},
    {"template", ControlWord::kSkipDest},
    {"themedata", ControlWord::kSkipDest},
    {"title", ControlWord::kSkipDest},
    {"tqc", ControlWord::kTqc},
    {"tqdec", ControlWord::kTqdec},
    {"tqr", ControlWord::kTqr},
    {"trgaph", ControlWord::kTrgaph},
    {"trleft", ControlWord::kTrleft},
    {"trowd", ControlWord::kTrowd},
    {"trpaddfl", ControlWord::kTrpaddfl},
    {"trpaddl", ControlWord::kTrpaddl},
    {"trqc", ControlWord::kTrqc},
    {"trql", ControlWord::kTrql},
    {"trqr", ControlWord::kTrqr},
    {"tx", ControlWord::kTx},
    {"txe", ControlWord::kSkipDest},
    {"u", ControlWord::kU},
    {"uc", ControlWord::kUc},
    {"ud", ControlWord::kUd},
    {"ul", ControlWord::kUl},
    {"uld", ControlWord::kUl},
    {"uldash", ControlWord::kUl},
    {"uldashd", ControlWord::kUl},
    {"uldashdd", ControlWord::kUl},
    {"uldb", ControlWord::kUl},
    {"ulhwave", ControlWord::kUl},
    {"ulldash", ControlWord::kUl},
    {"ulnone", ControlWord::kUlNone},
    {"ulth", ControlWord::kUl},
    {"ulthd", ControlWord::kUl},
    {"ulthdash", ControlWord::kUl},
    {"ulthdashd", ControlWord::kUl},
    {"ulthdashdd", ControlWord::kUl},
    {"ulthldash", ControlWord::kUl},
    {"ululdbwave", ControlWord::kUl},
    {"ulw", ControlWord::kUl},
    {"ulwave", ControlWord::kUl},
    {"up", ControlWord::kUp},
    {"upr", ControlWord::kUpr},
    {"userprops", ControlWord::kSkipDest},
    {"v", ControlWord::kV},
    {"wbitmap", ControlWord::kPictKind},
    {"wgrffmtfilter", ControlWord::kSkipDest},
    {"windowcaption", ControlWord::kSkipDest},
    {"wmetafile", ControlWord::kPictKind},
    {"writereservation", ControlWord::kSkipDest},
    {"writereservhash", ControlWord::kSkipDest},
    {"xe", ControlWord::kSkipDest},
    {"xform", ControlWord::kSkipDest},
    {"xmlattrname", ControlWord::kSkipDest},
    {"xmlattrvalue", ControlWord::kSkipDest},
    {"xmlclose", ControlWord::kSkipDest},
    {"xmlname", ControlWord::kSkipDest},
    {"xmlnstbl", ControlWord::kSkipDest},
    {"xmlopen", ControlWord::kSkipDest},
    {"zwj", ControlWord::kChar, 0x200D},
    {"zwnj", ControlWord::kChar, 0x200C},
    // END WORDS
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

// Starred destinations ("{\*\word ...}") the reader reads; every other starred one is skipped.
bool readsStarred(ControlWord id) {
    switch (id) {
        case ControlWord::kListTable:
        case ControlWord::kListOverrideTable:
        case ControlWord::kShpPict:
        case ControlWord::kFldInst:
        case ControlWord::kNestTableProps:
        case ControlWord::kPn:
        case ControlWord::kUd:
            return true;
        default:
            return false;
    }
}

// The character that text unit u puts into the document, or 0 for none: control characters
// and object placeholders carry nothing, and a paragraph separator inside text would split
// the block behind the reader's back, so it becomes a line break.
char16_t shown(char16_t u) {
    if (u == u'\t') {
        return u;
    }
    if (u < 0x20 || u == 0x7F || u == 0xFFFC || (u >= 0xFDD0 && u <= 0xFDD1)) {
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

int clampTwips(const Token& t) {
    return t.hasParam ? std::clamp(t.param, -kMaxTwips, kMaxTwips) : 0;
}

struct FontEntry {
    QString face;
    int codePage = 0;  // 0: the document's code page
};

// One level of a \listtable list.
struct LevelDef {
    int nfc = 0;
    int start = 1;
    QString text;  // \leveltext as read: a length unit, then text and placeholder units
};

struct ListDef {
    int id = 0;
    std::vector<LevelDef> levels;
};

// A cell as its row definition gives it: right edge, shading, merges, border.
struct CellDef {
    int right = 0;
    int bg = -1;
    bool hFirst = false, hMerge = false, vFirst = false, vMerge = false;
    int border = 0;  // twips; 0 none
};

struct RowDef {
    int left = 0;
    int gap = -1;
    int padLeft = -1;
    Qt::Alignment align = Qt::AlignLeft;
    std::vector<CellDef> cells;
    CellDef next;
    bool borderSide = false;  // a \clbrdrX whose style and width follow
};

// A table the reader is filling.
struct TableBuild {
    QTextTable* table = nullptr;
    int row = 0;
    int col = 0;
    int rowsUsed = 1;
    bool rowOpen = true;
    bool placed = true;                          // the cursor is in cell (row, col)
    std::vector<std::vector<CellDef>> rowCells;  // per row, as its definition gave them
    std::vector<CellDef> widths;                 // the first definition of a full row
    RowDef shape;                                // alignment, gap, left edge of that row
};

class Reader {
public:
    explicit Reader(QTextDocument* doc) : doc_(doc), cursor_(doc) {}

    void run(QByteArrayView input);
    bool hasHidden() const { return hasHidden_; }

private:
    GroupState& state() { return stack_.back(); }

    void openGroup();
    bool closeGroup();  // false once the outermost group has closed
    void endDestination(const GroupState& closed);
    void controlWord(const Token& t);
    void textWord(const WordEntry* e, const Token& t);
    bool paragraphWord(const WordEntry* e, const Token& t, ParaProps& p);
    bool tableWord(const WordEntry* e, const Token& t);
    void fontTableWord(const WordEntry* e, const Token& t);
    void colorTableWord(const WordEntry* e, const Token& t);
    void listTableWord(const WordEntry* e, const Token& t);
    void pnWord(const WordEntry* e, const Token& t);
    void pictWord(const WordEntry* e, const Token& t);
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
    void appendRun(QStringView s, const CharProps& p);
    void flushRun();
    void paragraph();
    void materializeParagraph();
    void applyParagraph(const ParaProps& p, const CharProps& mark);
    void setMarkFormat(QTextCharFormat f);
    void finish();
    QTextCharFormat charFormat(const CharProps& p) const;

    // Lists.
    bool isListParagraph(const ParaProps& p) const;
    void resolveListText();
    const LevelDef* levelFor(const ParaProps& p) const;
    QTextListFormat listFormat(const ParaProps& p) const;

    // Tables.
    int rowTarget() const;
    RowDef& rowDef(int depth);
    void enterDepth(int depth);
    void beginTable();
    void placeInCell(TableBuild& t);
    void exitTable();
    void endCell(int depth);
    void endRow(int depth);
    void finishTable(TableBuild& t);

    // Pictures and fields.
    void insertPicture();
    void endFieldInstruction();

    // Font table.
    void startFont(int index);
    void flushFontBytes();
    void endFontName();

    QTextDocument* doc_;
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
    bool pendingPar_ = false;  // a \par whose next paragraph has not begun yet
    bool blockHasContent_ = false;
    ParaProps blockPara_;  // the properties where the current paragraph's text was added

    // Lists: the \listtable, the \listoverridetable, and the lists built so far.
    std::map<int, ListDef> listDefs_;
    std::map<int, int> overrides_;  // \lsN -> \listid
    ListDef listBuilding_;
    LevelDef levelBuilding_;
    int overrideId_ = 0, overrideLs_ = 0;
    std::map<int, std::array<QPointer<QTextList>, kMaxListLevel + 1>> lists_;  // by \ls, per level
    QPointer<QTextList> pnList_;
    PnProps pnListProps_;
    PnProps pnBuilding_;
    std::vector<std::pair<QString, CharProps>> listText_;  // a list item's label, held back

    // Tables, outermost first, and the row definitions per depth.
    std::vector<TableBuild> tables_;
    std::vector<RowDef> rowDefs_;

    // The picture being read.
    QByteArray pictHeader_;
    QByteArray pictData_;
    QString pictKind_;
    int pictNibble_ = -1;
    int picw_ = 0, pich_ = 0, picwGoal_ = 0, pichGoal_ = 0, scaleX_ = 100, scaleY_ = 100;
    std::map<std::pair<QString, std::pair<int, int>>, QString> placeholders_;

    QString fldInst_;
    bool hasHidden_ = false;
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
                if (state().dest == Dest::kPict) {
                    pictData_.append(t.data);
                }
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
    const GroupState closed = g;
    stack_.pop_back();
    if (closed.dest != state().dest) {
        endDestination(closed);
    }
    return true;
}

// The group that held destination closed.dest has ended; the enclosing group is state().
void Reader::endDestination(const GroupState& closed) {
    switch (closed.dest) {
        case Dest::kColorTable:
            colorSet_ = false;
            break;
        case Dest::kPict:
            insertPicture();
            break;
        case Dest::kFldInst:
            endFieldInstruction();
            break;
        case Dest::kPn:
            state().para.pn = pnBuilding_;
            break;
        case Dest::kLevelText:
            break;
        case Dest::kListLevel:
            if (listBuilding_.levels.size() <= kMaxListLevel) {
                listBuilding_.levels.push_back(levelBuilding_);
            }
            break;
        case Dest::kList:
            listDefs_[listBuilding_.id] = listBuilding_;
            break;
        case Dest::kListOverride:
            if (overrideLs_ > 0) {
                overrides_[overrideLs_] = overrideId_;
            }
            break;
        default:
            break;
    }
}

void Reader::controlWord(const Token& t) {
    flushBytes();
    GroupState& g = state();
    const WordEntry* e = findWord(t.word);
    if (g.starred) {
        g.starred = false;
        if (g.dest == Dest::kUpr && t.word == "ud") {
            g.dest = g.uprOuter;
            return;
        }
        if (e == nullptr || !readsStarred(e->id) || g.dest == Dest::kSkip) {
            g.dest = Dest::kSkip;
            return;
        }
    }
    if (g.dest == Dest::kSkip) {
        return;
    }
    if (e != nullptr && e->id == ControlWord::kSkipDest) {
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
        case Dest::kListTable:
        case Dest::kList:
        case Dest::kListLevel:
        case Dest::kLevelText:
        case Dest::kListOverrideTable:
        case Dest::kListOverride:
            listTableWord(e, t);
            break;
        case Dest::kPn:
        case Dest::kPnTextBefore:
        case Dest::kPnTextAfter:
            pnWord(e, t);
            break;
        case Dest::kPict:
            pictWord(e, t);
            break;
        case Dest::kFldInst:
            if (e != nullptr && e->id == ControlWord::kU) {
                unicode(t.param);
            } else if (e != nullptr && e->id == ControlWord::kUc) {
                g.uc = t.hasParam ? std::max(0, t.param) : 1;
            }
            break;
        case Dest::kText:
        case Dest::kUpr:
        case Dest::kListText:
            textWord(e, t);
            break;
        case Dest::kSkip:
            break;
    }
}

// Paragraph properties; true when e was one.
bool Reader::paragraphWord(const WordEntry* e, const Token& t, ParaProps& p) {
    switch (e->id) {
        case ControlWord::kPard:
            p = ParaProps{};
            return true;
        case ControlWord::kQl:
            p.align = Qt::AlignLeft;
            return true;
        case ControlWord::kQc:
            p.align = Qt::AlignHCenter;
            return true;
        case ControlWord::kQr:
            p.align = Qt::AlignRight;
            return true;
        case ControlWord::kQj:
            p.align = Qt::AlignJustify;
            return true;
        case ControlWord::kLi:
            p.li = clampTwips(t);
            return true;
        case ControlWord::kRi:
            p.ri = clampTwips(t);
            return true;
        case ControlWord::kFi:
            p.fi = clampTwips(t);
            return true;
        case ControlWord::kSb:
            p.sb = std::max(0, clampTwips(t));
            return true;
        case ControlWord::kSa:
            p.sa = std::max(0, clampTwips(t));
            return true;
        case ControlWord::kSl:
            p.sl = clampTwips(t);
            return true;
        case ControlWord::kSlMult:
            p.slMult = t.hasParam && t.param != 0;
            return true;
        case ControlWord::kTqr:
            p.nextTab = QTextOption::RightTab;
            return true;
        case ControlWord::kTqc:
            p.nextTab = QTextOption::CenterTab;
            return true;
        case ControlWord::kTqdec:
            p.nextTab = QTextOption::DelimiterTab;
            return true;
        case ControlWord::kTx:
            if (p.tabs.size() < 64) {
                QTextOption::Tab tab(twipsToPixels(std::max(0, clampTwips(t))), p.nextTab);
                if (p.nextTab == QTextOption::DelimiterTab) {
                    tab.delimiter = u'.';
                }
                p.tabs.append(tab);
            }
            p.nextTab = QTextOption::LeftTab;
            return true;
        case ControlWord::kIntbl:
            p.intbl = true;
            return true;
        case ControlWord::kItap:
            p.itap = t.hasParam ? std::max(0, t.param) : 1;
            return true;
        case ControlWord::kLs:
            p.ls = t.hasParam ? t.param : 0;
            return true;
        case ControlWord::kIlvl:
            p.ilvl = t.hasParam ? std::clamp(t.param, 0, kMaxListLevel) : 0;
            return true;
        default:
            return false;
    }
}

int Reader::rowTarget() const {
    const GroupState& g = stack_.back();
    return g.nestProps ? std::clamp(g.para.depth(), 2, kMaxTableDepth) : 1;
}

RowDef& Reader::rowDef(int depth) {
    if (static_cast<int>(rowDefs_.size()) < depth) {
        rowDefs_.resize(static_cast<std::size_t>(depth));
    }
    return rowDefs_[static_cast<std::size_t>(depth - 1)];
}

// Row definition words; true when e was one.
bool Reader::tableWord(const WordEntry* e, const Token& t) {
    switch (e->id) {
        case ControlWord::kTrowd:
            rowDef(rowTarget()) = RowDef{};
            return true;
        case ControlWord::kTrgaph:
            rowDef(rowTarget()).gap = std::max(0, clampTwips(t));
            return true;
        case ControlWord::kTrleft:
            rowDef(rowTarget()).left = clampTwips(t);
            return true;
        case ControlWord::kTrql:
            rowDef(rowTarget()).align = Qt::AlignLeft;
            return true;
        case ControlWord::kTrqc:
            rowDef(rowTarget()).align = Qt::AlignHCenter;
            return true;
        case ControlWord::kTrqr:
            rowDef(rowTarget()).align = Qt::AlignRight;
            return true;
        case ControlWord::kTrpaddl:
            rowDef(rowTarget()).padLeft = std::max(0, clampTwips(t));
            return true;
        case ControlWord::kTrpaddfl:
            if (t.param != 3) {
                rowDef(rowTarget()).padLeft = -1;  // not in twips: use \trgaph
            }
            return true;
        case ControlWord::kCellx: {
            RowDef& d = rowDef(rowTarget());
            // An edge far out is kept as it is, so that the columns before it keep their
            // widths; a column's own width is capped when the table ends.
            d.next.right = t.hasParam ? std::clamp(t.param, -kMaxEdgeTwips, kMaxEdgeTwips) : 0;
            if (d.cells.size() < kMaxColumns) {
                d.cells.push_back(d.next);
            }
            d.next = CellDef{};
            d.borderSide = false;
            return true;
        }
        case ControlWord::kClcbpat:
            rowDef(rowTarget()).next.bg = t.hasParam && t.param > 0 ? t.param : -1;
            return true;
        case ControlWord::kClmgf:
            rowDef(rowTarget()).next.hFirst = true;
            return true;
        case ControlWord::kClmrg:
            rowDef(rowTarget()).next.hMerge = true;
            return true;
        case ControlWord::kClvmgf:
            rowDef(rowTarget()).next.vFirst = true;
            return true;
        case ControlWord::kClvmrg:
            rowDef(rowTarget()).next.vMerge = true;
            return true;
        case ControlWord::kClbrdr:
            rowDef(rowTarget()).borderSide = true;
            return true;
        case ControlWord::kBrdrNone:
            rowDef(rowTarget()).borderSide = false;
            return true;
        case ControlWord::kBrdrStyle: {
            RowDef& d = rowDef(rowTarget());
            if (d.borderSide) {
                d.next.border = std::max(d.next.border, 15);
            }
            return true;
        }
        case ControlWord::kBrdrw: {
            RowDef& d = rowDef(rowTarget());
            if (d.borderSide && d.next.border > 0) {
                d.next.border = std::max(15, std::min(clampTwips(t), 150));
            }
            return true;
        }
        default:
            return false;
    }
}

void Reader::textWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    const bool on = !t.hasParam || t.param != 0;
    if (paragraphWord(e, t, g.para) || tableWord(e, t)) {
        return;
    }
    switch (e->id) {
        case ControlWord::kAnsi:
            charsetCodePage_ = 1252;
            break;
        case ControlWord::kMac:
            charsetCodePage_ = kMacRomanCodePage;
            break;
        case ControlWord::kPc:
            charsetCodePage_ = 437;
            break;
        case ControlWord::kPca:
            charsetCodePage_ = 850;
            break;
        case ControlWord::kAnsiCpg:
            if (t.hasParam && t.param > 0) {
                ansiCodePage_ = t.param;
            }
            break;
        case ControlWord::kDeff:
            if (t.hasParam) {
                deff_ = t.param;
            }
            break;
        case ControlWord::kUc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case ControlWord::kU:
            unicode(t.param);
            break;
        case ControlWord::kFontTable:
            g.dest = Dest::kFontTable;
            break;
        case ControlWord::kColorTable:
            g.dest = Dest::kColorTable;
            colorSet_ = false;
            break;
        case ControlWord::kListTable:
            g.dest = Dest::kListTable;
            break;
        case ControlWord::kListOverrideTable:
            g.dest = Dest::kListOverrideTable;
            break;
        case ControlWord::kF:
            if (t.hasParam) {
                g.chr.font = t.param;
            }
            break;
        case ControlWord::kFs:
            g.chr.halfPoints = (t.hasParam && t.param > 0) ? std::min(t.param, kMaxHalfPoints)
                                                           : kDefaultHalfPoints;
            break;
        case ControlWord::kB:
            g.chr.bold = on;
            break;
        case ControlWord::kI:
            g.chr.italic = on;
            break;
        case ControlWord::kUl:
            g.chr.underline = on;
            break;
        case ControlWord::kUlNone:
            g.chr.underline = false;
            break;
        case ControlWord::kStrike:
            g.chr.strike = on;
            break;
        case ControlWord::kV:
            g.chr.hidden = on;
            break;
        case ControlWord::kSuper:
            g.chr.vertical = 1;
            break;
        case ControlWord::kSub:
            g.chr.vertical = -1;
            break;
        case ControlWord::kNoSuperSub:
            g.chr.vertical = 0;
            break;
        case ControlWord::kUp:
            // Raised by half-points: LibreOffice's superscript (\dn lowers: subscript).
            g.chr.vertical = (!t.hasParam || t.param > 0) ? 1 : 0;
            break;
        case ControlWord::kDn:
            g.chr.vertical = (!t.hasParam || t.param > 0) ? -1 : 0;
            break;
        case ControlWord::kCf:
            g.chr.fg = t.hasParam ? t.param : -1;
            break;
        case ControlWord::kCb:
            // \cb, \chcbpat and \highlight all index the colour table; 0 means none.
            g.chr.bg = (t.hasParam && t.param > 0) ? t.param : -1;
            break;
        case ControlWord::kPlain: {
            const QString href = g.chr.href;  // a link's text stays a link
            g.chr = CharProps{};
            g.chr.href = href;
            break;
        }
        case ControlWord::kUpr:
            g.uprOuter = g.dest == Dest::kUpr ? g.uprOuter : g.dest;
            g.dest = Dest::kUpr;
            break;
        case ControlWord::kUd:
            if (g.dest == Dest::kUpr) {
                g.dest = g.uprOuter;
            }
            break;
        case ControlWord::kFldInst:
            if (g.dest == Dest::kText) {
                g.dest = Dest::kFldInst;
                fldInst_.clear();
            }
            break;
        case ControlWord::kFldRslt:
            g.chr.href = g.fieldHref;
            break;
        case ControlWord::kField:
            g.fieldHref.clear();
            break;
        case ControlWord::kShpPict:
            break;  // a container: its \pict is the picture
        case ControlWord::kPict:
            if (g.dest == Dest::kText) {
                g.dest = Dest::kPict;
                pictHeader_.clear();
                pictData_.clear();
                pictKind_.clear();
                pictNibble_ = -1;
                picw_ = pich_ = picwGoal_ = pichGoal_ = 0;
                scaleX_ = scaleY_ = 100;
            } else {
                g.dest = Dest::kSkip;
            }
            break;
        case ControlWord::kNestTableProps:
            g.nestProps = true;
            break;
        case ControlWord::kListTextDest:
            g.dest = g.dest == Dest::kText ? Dest::kListText : Dest::kSkip;
            break;
        case ControlWord::kPn:
            if (g.dest == Dest::kText) {
                g.dest = Dest::kPn;
                pnBuilding_ = PnProps{};
            } else {
                g.dest = Dest::kSkip;
            }
            break;
        default:
            if (g.dest == Dest::kListText) {
                if (e->id == ControlWord::kTab) {
                    emitUnit(u'\t');
                } else if (e->id == ControlWord::kChar) {
                    emitUnit(e->ch);
                }
                break;
            }
            if (g.dest != Dest::kText) {
                break;  // the ANSI half of an \upr: its content is the \ud part's
            }
            switch (e->id) {
                case ControlWord::kPar:
                case ControlWord::kPage:
                    paragraph();
                    break;
                case ControlWord::kSect:
                    if (!pendingPar_ && blockHasContent_) {
                        paragraph();
                    }
                    break;
                case ControlWord::kLine:
                    emitUnit(0x2028);
                    break;
                case ControlWord::kTab:
                    emitUnit(u'\t');
                    break;
                case ControlWord::kCell:
                    endCell(1);
                    break;
                case ControlWord::kNestCell:
                    endCell(std::max(2, g.para.depth()));
                    break;
                case ControlWord::kRow:
                    endRow(1);
                    break;
                case ControlWord::kNestRow:
                    endRow(std::max(2, g.para.depth()));
                    break;
                case ControlWord::kChar:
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
        case ControlWord::kF:
            if (t.hasParam) {
                startFont(t.param);
            }
            break;
        case ControlWord::kFCharset:
            if (fontIndex_ >= 0 && t.hasParam) {
                int cp = codePageForCharset(t.param);
                // In a Mac document, the "ANSI" charset is the document's own (Mac Roman).
                if (t.param == 0 && charsetCodePage_ == kMacRomanCodePage) {
                    cp = kMacRomanCodePage;
                }
                if (cp != 0) {
                    fonts_[fontIndex_].codePage = cp;
                }
            }
            break;
        case ControlWord::kCpg:
            if (fontIndex_ >= 0 && t.hasParam && t.param > 0) {
                fonts_[fontIndex_].codePage = t.param;
            }
            break;
        case ControlWord::kUc:
            state().uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case ControlWord::kU:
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
        case ControlWord::kRed:
            red_ = v;
            colorSet_ = true;
            break;
        case ControlWord::kGreen:
            green_ = v;
            colorSet_ = true;
            break;
        case ControlWord::kBlue:
            blue_ = v;
            colorSet_ = true;
            break;
        default:
            break;
    }
}

void Reader::listTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::kList:
            if (g.dest == Dest::kListTable) {
                g.dest = Dest::kList;
                listBuilding_ = ListDef{};
            }
            break;
        case ControlWord::kListId:
            if (g.dest == Dest::kList) {
                listBuilding_.id = t.param;
            } else if (g.dest == Dest::kListOverride) {
                overrideId_ = t.param;
            }
            break;
        case ControlWord::kListLevel:
            if (g.dest == Dest::kList) {
                g.dest = Dest::kListLevel;
                levelBuilding_ = LevelDef{};
            }
            break;
        case ControlWord::kLevelNfc:
            if (g.dest == Dest::kListLevel) {
                levelBuilding_.nfc = t.param;
            }
            break;
        case ControlWord::kLevelStartAt:
            if (g.dest == Dest::kListLevel) {
                levelBuilding_.start = t.param;
            }
            break;
        case ControlWord::kLevelText:
            if (g.dest == Dest::kListLevel) {
                g.dest = Dest::kLevelText;
                levelBuilding_.text.clear();
            }
            break;
        case ControlWord::kListOverride:
            if (g.dest == Dest::kListOverrideTable) {
                g.dest = Dest::kListOverride;
                overrideId_ = overrideLs_ = 0;
            }
            break;
        case ControlWord::kLs:
            if (g.dest == Dest::kListOverride) {
                overrideLs_ = t.param;
            }
            break;
        case ControlWord::kU:
            if (g.dest == Dest::kLevelText && levelBuilding_.text.size() < 64) {
                const int32_t v = t.param < 0 ? t.param + 65536 : t.param;
                levelBuilding_.text.append(QChar(char16_t(std::clamp(v, 0, 0xFFFF))));
            }
            skip_ = g.uc;
            break;
        case ControlWord::kUc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        default:
            break;
    }
}

void Reader::pnWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::kPnLvl:
            pnBuilding_.level = std::clamp(t.param, 1, 9);
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::kPnLvlBlt:
            pnBuilding_.level = 10;
            pnBuilding_.style = QTextListFormat::ListDisc;
            break;
        case ControlWord::kPnLvlBody:
            pnBuilding_.level = 11;
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::kPnLvlCont:
            pnBuilding_.level = 0;  // continues the text without a number
            break;
        case ControlWord::kPnDec:
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::kPnUcLtr:
            pnBuilding_.style = QTextListFormat::ListUpperAlpha;
            break;
        case ControlWord::kPnLcLtr:
            pnBuilding_.style = QTextListFormat::ListLowerAlpha;
            break;
        case ControlWord::kPnUcRm:
            pnBuilding_.style = QTextListFormat::ListUpperRoman;
            break;
        case ControlWord::kPnLcRm:
            pnBuilding_.style = QTextListFormat::ListLowerRoman;
            break;
        case ControlWord::kPnStart:
            pnBuilding_.start = t.param;
            break;
        case ControlWord::kPnTxtA:
            g.dest = Dest::kPnTextAfter;
            break;
        case ControlWord::kPnTxtB:
            g.dest = Dest::kPnTextBefore;
            break;
        default:
            break;
    }
}

void Reader::pictWord(const WordEntry* e, const Token& t) {
    const auto keep = [&] {
        if (pictHeader_.size() < 1024) {
            pictHeader_ += '\\' + t.word.toByteArray();
            if (t.hasParam) {
                pictHeader_ += QByteArray::number(t.param);
            }
        }
    };
    if (e == nullptr) {
        keep();  // \picbmp, \picbpp, \bliptag, \wbmbitspixel ...: written back as they were
        return;
    }
    const int v = t.hasParam ? std::clamp(t.param, 0, 1 << 24) : 0;
    switch (e->id) {
        case ControlWord::kPictKind:
            pictKind_ = QString::fromLatin1(t.word);
            keep();
            break;
        case ControlWord::kPicw:
            picw_ = v;
            keep();
            break;
        case ControlWord::kPich:
            pich_ = v;
            keep();
            break;
        case ControlWord::kPicwGoal:
            picwGoal_ = v;
            break;
        case ControlWord::kPichGoal:
            pichGoal_ = v;
            break;
        case ControlWord::kPicScaleX:
            scaleX_ = v > 0 ? v : 100;
            break;
        case ControlWord::kPicScaleY:
            scaleY_ = v > 0 ? v : 100;
            break;
        default:
            keep();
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
    if (g.dest != Dest::kText && g.dest != Dest::kListText) {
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
        case Dest::kText:
        case Dest::kListText: {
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
        case Dest::kPict:
            for (const char c : data) {
                const int d = hexValue(c);
                if (d < 0) {
                    continue;
                }
                if (pictNibble_ < 0) {
                    pictNibble_ = d;
                } else {
                    pictData_.append(static_cast<char>(pictNibble_ * 16 + d));
                    pictNibble_ = -1;
                }
            }
            break;
        case Dest::kFldInst:
            if (fldInst_.size() < 4096) {
                fldInst_ += decoders_.decode(currentCodePage(), data);
            }
            break;
        case Dest::kLevelText:
            // The length and placeholder units are bytes, not text: keep them as they are.
            for (const char c : data) {
                if (c != ';' && levelBuilding_.text.size() < 64) {
                    levelBuilding_.text.append(QChar(char16_t(static_cast<unsigned char>(c))));
                }
            }
            break;
        case Dest::kPnTextBefore:
        case Dest::kPnTextAfter: {
            QString& s = g.dest == Dest::kPnTextBefore ? pnBuilding_.before : pnBuilding_.after;
            if (s.size() < 16) {
                s += decoders_.decode(kDefaultCodePage, data);
            }
            break;
        }
        default:
            break;
    }
}

void Reader::unicode(int32_t param) {
    skip_ = state().uc;
    const Dest d = state().dest;
    const int32_t v = param < 0 ? param + 65536 : param;
    const char16_t u = v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t{0xFFFD};
    if (d == Dest::kFldInst) {
        if (fldInst_.size() < 4096) {
            fldInst_.append(QChar(u));
        }
        return;
    }
    if (d != Dest::kText && d != Dest::kListText) {
        return;
    }
    emitUnit(u);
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
    if (state().dest == Dest::kListText) {
        if (listText_.size() < 16) {
            if (!listText_.empty() && listText_.back().second == state().chr) {
                listText_.back().first += s;
            } else {
                listText_.emplace_back(s.toString(), state().chr);
            }
        }
        return;
    }
    resolveListText();
    appendRun(s, state().chr);
}

void Reader::appendRun(QStringView s, const CharProps& p) {
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();
    }
    if (!run_.isEmpty() && !(p == runProps_)) {
        flushRun();
    }
    runProps_ = p;
    run_.append(s);
    blockHasContent_ = true;
    blockPara_ = state().para;
}

void Reader::flushRun() {
    if (run_.isEmpty()) {
        return;
    }
    if (runProps_.hidden) {
        // Hidden text: one object that takes no room, holding the text and its formatting;
        // hidden text right after hidden text formatted alike joins it.
        QTextCharFormat f = charFormat(runProps_);
        f.setObjectType(kHiddenTextObject);
        hasHidden_ = true;
        const int pos = cursor_.position();
        if (pos > cursor_.block().position() && doc_->characterAt(pos - 1) == QChar(0xFFFC)) {
            QTextCursor before(doc_);
            before.setPosition(pos - 1);
            before.setPosition(pos, QTextCursor::KeepAnchor);
            QTextCharFormat prev = before.charFormat();
            const QString text = prev.stringProperty(kHiddenText);
            prev.clearProperty(kHiddenText);
            if (prev.objectType() == kHiddenTextObject && prev == f) {
                f.setProperty(kHiddenText, text + run_);
                before.insertText(QString(QChar(0xFFFC)), f);
                run_.clear();
                return;
            }
        }
        f.setProperty(kHiddenText, run_);
        cursor_.insertText(QString(QChar(0xFFFC)), f);
    } else {
        cursor_.insertText(run_, charFormat(runProps_));
    }
    run_.clear();
}

// A list item's label (\listtext, \pntext) is what readers without lists show; it is dropped
// when the paragraph is an item of a list the file defines, and kept as text otherwise.
void Reader::resolveListText() {
    if (listText_.empty()) {
        return;
    }
    auto held = std::move(listText_);
    listText_.clear();
    if (isListParagraph(state().para)) {
        return;
    }
    for (const auto& [text, props] : held) {
        appendRun(text, props);
    }
}

void Reader::paragraph() {
    dropPendingHigh();
    resolveListText();
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();  // the paragraph before this \par was empty
    }
    flushRun();
    applyParagraph(state().para, state().chr);
    pendingPar_ = true;
    blockHasContent_ = false;
}

void Reader::materializeParagraph() {
    pendingPar_ = false;
    QTextBlockFormat bf;
    bf.setAlignment(state().para.align);
    cursor_.insertBlock(bf, charFormat(state().chr));
    blockHasContent_ = false;
}

const LevelDef* Reader::levelFor(const ParaProps& p) const {
    const auto o = overrides_.find(p.ls);
    if (o == overrides_.end()) {
        return nullptr;
    }
    const auto l = listDefs_.find(o->second);
    if (l == listDefs_.end() || l->second.levels.empty()) {
        return nullptr;
    }
    const auto& levels = l->second.levels;
    return &levels[std::min<std::size_t>(static_cast<std::size_t>(p.ilvl), levels.size() - 1)];
}

bool Reader::isListParagraph(const ParaProps& p) const {
    if (p.pn.level != 0) {
        return true;
    }
    if (p.ls <= 0) {
        return false;
    }
    const LevelDef* level = levelFor(p);
    return level != nullptr && level->nfc != 255;
}

QTextListFormat::Style styleForNfc(int nfc, const QString& text) {
    switch (nfc) {
        case 1:
            return QTextListFormat::ListUpperRoman;
        case 2:
            return QTextListFormat::ListLowerRoman;
        case 3:
            return QTextListFormat::ListUpperAlpha;
        case 4:
            return QTextListFormat::ListLowerAlpha;
        case 23: {
            // The bullet's character: Word's "o" in Courier New, Wingdings' square, or a dot.
            const QString body = text.mid(1);
            if (body.contains(u'o') || body.contains(QChar(0x25E6)) ||
                body.contains(QChar(0x25CB))) {
                return QTextListFormat::ListCircle;
            }
            if (body.contains(QChar(0xA7)) || body.contains(QChar(0x25AA)) ||
                body.contains(QChar(0x25A0)) || body.contains(QChar(0xF0A7))) {
                return QTextListFormat::ListSquare;
            }
            return QTextListFormat::ListDisc;
        }
        default:
            return QTextListFormat::ListDecimal;
    }
}

QTextListFormat Reader::listFormat(const ParaProps& p) const {
    QTextListFormat f;
    if (p.pn.level != 0) {
        f.setStyle(p.pn.style);
        f.setIndent(p.pn.level <= 9 ? p.pn.level : 1);
        if (p.pn.level != 10) {
            f.setNumberPrefix(p.pn.before);
            f.setNumberSuffix(p.pn.after);
        }
        if (p.pn.start != 1) {
            f.setProperty(kListStart, p.pn.start);
        }
        return f;
    }
    const LevelDef* level = levelFor(p);
    f.setIndent(p.ilvl + 1);
    f.setStyle(styleForNfc(level->nfc, level->text));
    if (level->nfc != 23) {
        // \leveltext: a length, then text in which units below 9 stand for level numbers.
        // This level's own number is shown, between the text before and after it.
        const QString body =
            level->text.mid(1, level->text.isEmpty() ? 0 : level->text[0].unicode());
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i].unicode() < 9) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        if (first >= 0) {
            QString before = body.left(first);
            QString after = body.mid(last + 1);
            f.setNumberPrefix(before);
            f.setNumberSuffix(after);
        }
    }
    if (level->start != 1) {
        f.setProperty(kListStart, level->start);
    }
    return f;
}

void Reader::applyParagraph(const ParaProps& p, const CharProps& mark) {
    QTextBlockFormat bf;
    bf.setAlignment(p.align);
    const bool isList = isListParagraph(p);
    QTextListFormat lf;
    QPointer<QTextList>* slot = nullptr;
    if (isList) {
        lf = listFormat(p);
        if (p.pn.level != 0) {
            if (pnList_ == nullptr || !(pnListProps_ == p.pn)) {
                pnList_ = nullptr;
                pnListProps_ = p.pn;
            }
            slot = &pnList_;
        } else {
            auto& levels = lists_[p.ls];
            // A deeper level starts afresh after an item of a higher one.
            for (std::size_t i = static_cast<std::size_t>(p.ilvl) + 1; i < levels.size(); ++i) {
                levels[i] = nullptr;
            }
            slot = &levels[static_cast<std::size_t>(p.ilvl)];
            pnList_ = nullptr;
        }
    } else {
        pnList_ = nullptr;
    }
    const qreal listIndent = isList ? lf.indent() * doc_->indentWidth() : 0;
    if (p.li != 0 || isList) {
        bf.setLeftMargin(twipsToPixels(p.li) - listIndent);
    }
    if (p.ri != 0) {
        bf.setRightMargin(twipsToPixels(p.ri));
    }
    if (isList) {
        bf.setProperty(kListFirstIndent, p.fi);  // the label sits in the hanging indent
    } else if (p.fi != 0) {
        bf.setTextIndent(twipsToPixels(p.fi));
    }
    if (p.sb != 0) {
        bf.setTopMargin(twipsToPixels(p.sb));
    }
    if (p.sa != 0) {
        bf.setBottomMargin(twipsToPixels(p.sa));
    }
    if (p.sl > 0 && p.slMult) {
        bf.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    } else if (p.sl > 0) {
        bf.setLineHeight(twipsToPixels(p.sl), QTextBlockFormat::MinimumHeight);
    } else if (p.sl < 0) {
        bf.setLineHeight(twipsToPixels(-p.sl), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty()) {
        bf.setTabPositions(p.tabs);
    }
    const bool stays = slot != nullptr && *slot && cursor_.block().textList() == slot->data();
    if (stays) {
        bf.setObjectIndex((*slot)->objectIndex());  // already an item of its list
    }
    cursor_.setBlockFormat(bf);
    setMarkFormat(charFormat(mark));
    if (slot != nullptr && !stays) {
        if (*slot) {
            (*slot)->add(cursor_.block());
        } else {
            *slot = cursor_.createList(lf);
        }
    }
}

// The current paragraph's mark. In Qt the mark of a cell's first paragraph is the cell's own
// format, whose background shades the whole cell: only the row definition (\clcbpat) does
// that, so such a mark keeps no background.
void Reader::setMarkFormat(QTextCharFormat f) {
    if (f.hasProperty(QTextFormat::BackgroundBrush) && !tables_.empty()) {
        const QTextTableCell cell = tables_.back().table->cellAt(cursor_.position());
        if (cell.isValid() && cell.firstPosition() == cursor_.block().position()) {
            f.clearBackground();
        }
    }
    cursor_.setBlockCharFormat(f);
}

// Tables --------------------------------------------------------------------------------

void Reader::enterDepth(int depth) {
    while (static_cast<int>(tables_.size()) > depth) {
        exitTable();
    }
    while (static_cast<int>(tables_.size()) < depth) {
        if (!tables_.empty()) {
            placeInCell(tables_.back());
        }
        beginTable();
    }
    if (!tables_.empty()) {
        placeInCell(tables_.back());
    }
}

void Reader::beginTable() {
    flushRun();
    const int depth = static_cast<int>(tables_.size()) + 1;
    const int columns = std::max<int>(1, static_cast<int>(rowDef(depth).cells.size()));
    if (!pendingPar_ && !blockHasContent_) {
        // The empty paragraph the table follows (a cell's or the document's first) takes the
        // formatting in effect, not the document's default.
        setMarkFormat(charFormat(state().chr));
    }
    QTextTableFormat f;
    f.setBorder(0);
    f.setCellSpacing(0);
    f.setCellPadding(0);
    TableBuild t;
    t.table = cursor_.insertTable(1, columns, f);
    tables_.push_back(std::move(t));
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::placeInCell(TableBuild& t) {
    QTextTable* table = t.table;
    if (!t.rowOpen) {
        flushRun();
        ++t.row;
        if (t.row >= table->rows()) {
            table->appendRows(std::max(1, table->rows()));  // doubling keeps long tables linear
        }
        t.rowsUsed = t.row + 1;
        t.col = 0;
        t.rowOpen = true;
        t.placed = false;
    }
    if (t.placed) {
        return;
    }
    flushRun();
    if (t.col >= table->columns()) {
        if (table->columns() >= kMaxColumns) {
            t.col = table->columns() - 1;
        } else {
            table->appendColumns(t.col + 1 - table->columns());
        }
    }
    cursor_ = table->cellAt(t.row, t.col).lastCursorPosition();
    t.placed = true;
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::exitTable() {
    flushRun();
    TableBuild t = std::move(tables_.back());
    tables_.pop_back();
    finishTable(t);
    rowDef(static_cast<int>(tables_.size()) + 1) = RowDef{};  // the next table's are its own
    cursor_.setPosition(t.table->lastPosition() + 1);
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::endCell(int depth) {
    dropPendingHigh();
    resolveListText();
    enterDepth(depth);
    if (pendingPar_) {
        materializeParagraph();
    }
    flushRun();
    applyParagraph(blockHasContent_ ? blockPara_ : state().para, state().chr);
    TableBuild& t = tables_.back();
    if (t.col < kMaxColumns - 1 || t.col + 1 < t.table->columns()) {
        ++t.col;
    }
    t.placed = false;
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::endRow(int depth) {
    if (static_cast<int>(tables_.size()) < depth) {
        return;  // a row mark outside any table
    }
    while (static_cast<int>(tables_.size()) > depth) {
        exitTable();
    }
    TableBuild& t = tables_.back();
    if (!t.rowOpen) {
        return;
    }
    flushRun();
    const RowDef& def = rowDef(depth);
    const int cells = static_cast<int>(def.cells.size());
    if (cells > t.table->columns()) {
        t.table->appendColumns(cells - t.table->columns());
    }
    if (static_cast<int>(t.rowCells.size()) <= t.row) {
        t.rowCells.resize(static_cast<std::size_t>(t.row) + 1);
    }
    t.rowCells[static_cast<std::size_t>(t.row)] = def.cells;
    if (def.cells.size() > t.widths.size()) {
        t.widths = def.cells;
        t.shape = def;
    }
    t.rowOpen = false;
    t.placed = false;
}

// The formats of the paragraphs directly in each cell, row by row.
std::vector<std::vector<std::pair<QTextBlockFormat, QTextCharFormat>>> cellFormats(
    QTextTable* table) {
    std::vector<std::vector<std::pair<QTextBlockFormat, QTextCharFormat>>> out;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            auto& cell = out.emplace_back();
            const QTextTableCell x = table->cellAt(r, c);
            for (auto it = x.begin(); !it.atEnd(); ++it) {
                if (it.currentFrame() == nullptr) {
                    cell.emplace_back(it.currentBlock().blockFormat(),
                                      it.currentBlock().charFormat());
                }
            }
        }
    }
    return out;
}

// The paragraphs directly in a cell, not those of tables in it.
int topLevelBlocks(const QTextTableCell& cell) {
    int n = 0;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        n += it.currentFrame() == nullptr ? 1 : 0;
    }
    return n;
}

void Reader::finishTable(TableBuild& t) {
    QTextTable* table = t.table;
    if (table->rows() > t.rowsUsed) {
        table->removeRows(t.rowsUsed, table->rows() - t.rowsUsed);
    }
    const int columns = table->columns();
    QTextTableFormat f = table->format();
    int border = 0;
    for (const auto& row : t.rowCells) {
        for (const CellDef& c : row) {
            border = std::max(border, c.border);
        }
    }
    if (border > 0) {
        f.setBorder(twipsToPixels(border));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
    }
    f.setAlignment(t.shape.align);
    const int pad = t.shape.padLeft >= 0 ? t.shape.padLeft : t.shape.gap;
    if (pad > 0) {
        f.setCellPadding(twipsToPixels(pad));
    }
    if (t.shape.left != 0) {
        f.setProperty(kTableLeft, t.shape.left);
    }
    if (static_cast<int>(t.widths.size()) == columns) {
        QList<QTextLength> widths;
        int left = t.shape.left;
        for (const CellDef& c : t.widths) {
            const int w = std::min(c.right - left, kMaxTwips);
            widths << (w > 0 ? QTextLength(QTextLength::FixedLength, twipsToPixels(w))
                             : QTextLength());
            left = std::max(left, c.right);
        }
        f.setColumnWidthConstraints(widths);
    }
    table->setFormat(f);

    // Shading, then merges: a run of \clmrg cells joins the \clmgf cell before it, a run of
    // \clvmrg cells the \clvmgf cell above. The covered cells' empty paragraphs go with them.
    const int rows = std::min<int>(t.rowsUsed, static_cast<int>(t.rowCells.size()));
    for (int r = 0; r < rows; ++r) {
        const auto& row = t.rowCells[static_cast<std::size_t>(r)];
        for (int c = 0; c < std::min<int>(columns, static_cast<int>(row.size())); ++c) {
            const int bg = row[static_cast<std::size_t>(c)].bg;
            if (bg >= 0 && static_cast<std::size_t>(bg) < colors_.size() &&
                colors_[static_cast<std::size_t>(bg)]) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextCharFormat cf = cell.format();
                cf.setBackground(*colors_[static_cast<std::size_t>(bg)]);
                cell.setFormat(cf);
            }
        }
    }
    const auto flag = [&](int r, int c) -> const CellDef* {
        if (r >= rows) {
            return nullptr;
        }
        const auto& row = t.rowCells[static_cast<std::size_t>(r)];
        return c < static_cast<int>(row.size()) ? &row[static_cast<std::size_t>(c)] : nullptr;
    };
    std::vector<std::vector<std::pair<QTextBlockFormat, QTextCharFormat>>> formats;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const CellDef* d = flag(r, c);
            if (d == nullptr || (!d->hFirst && !d->vFirst)) {
                continue;
            }
            int colSpan = 1, rowSpan = 1;
            if (d->hFirst) {
                while (c + colSpan < columns && flag(r, c + colSpan) != nullptr &&
                       flag(r, c + colSpan)->hMerge) {
                    ++colSpan;
                }
            }
            if (d->vFirst) {
                while (r + rowSpan < rows && flag(r + rowSpan, c) != nullptr &&
                       flag(r + rowSpan, c)->vMerge) {
                    ++rowSpan;
                }
            }
            if (colSpan == 1 && rowSpan == 1) {
                continue;
            }
            const QTextTableCell top = table->cellAt(r, c);
            if (top.row() != r || top.column() != c || top.rowSpan() > 1 || top.columnSpan() > 1) {
                continue;  // already inside another merge
            }
            bool clear = true;
            int keep = topLevelBlocks(top);  // the paragraphs the merged cell should hold
            for (int rr = r; rr < r + rowSpan && clear; ++rr) {
                for (int cc = c; cc < c + colSpan; ++cc) {
                    const QTextTableCell x = table->cellAt(rr, cc);
                    if (x.row() != rr || x.column() != cc || x.rowSpan() > 1 ||
                        x.columnSpan() > 1) {
                        clear = false;
                        break;
                    }
                    if ((rr != r || cc != c) && x.firstPosition() != x.lastPosition()) {
                        keep += topLevelBlocks(x);
                    }
                }
            }
            if (!clear) {
                continue;
            }
            if (formats.empty()) {
                formats = cellFormats(table);
            }
            table->mergeCells(r, c, rowSpan, colSpan);
            // Qt brings the covered cells' empty paragraphs along: drop them, from the end.
            const QTextTableCell merged = table->cellAt(r, c);
            QTextCursor k(doc_);
            for (int extra = topLevelBlocks(merged) - keep; extra > 0; --extra) {
                k.setPosition(merged.lastPosition());
                const int at = k.block().position();
                if (!k.block().text().isEmpty() || at <= merged.firstPosition() ||
                    doc_->characterAt(at - 1) != QChar::ParagraphSeparator) {
                    break;
                }
                k.deletePreviousChar();
            }
        }
    }
    // Qt's merges may hand a paragraph next to a removed cell another's formatting: put every
    // cell's paragraph formats back as they were.
    for (int r = 0; r < rows && !formats.empty(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                continue;
            }
            const auto& saved =
                formats[(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)) +
                        static_cast<std::size_t>(c)];
            std::size_t i = 0;
            for (auto it = cell.begin(); !it.atEnd() && i < saved.size(); ++it) {
                if (it.currentFrame() == nullptr) {
                    QTextCursor b(it.currentBlock());
                    b.setBlockFormat(saved[i].first);
                    if (i > 0) {  // the first one's is the cell's own, spans and all
                        b.setBlockCharFormat(saved[i].second);
                    }
                    ++i;
                }
            }
        }
    }
}

// Pictures ------------------------------------------------------------------------------

void Reader::insertPicture() {
    if (pictKind_.isEmpty() && pictData_.isEmpty()) {
        return;
    }
    const bool bitmap = pictKind_ == u"pngblip" || pictKind_ == u"jpegblip";
    QSize natural;
    if (bitmap) {
        QBuffer buf(&pictData_);
        buf.open(QIODevice::ReadOnly);
        natural = QImageReader(&buf).size();
    }
    // \picw and \pich: pixels for bitmaps, hundredths of a millimetre for metafiles.
    const bool pixels = bitmap || pictKind_ == u"dibitmap" || pictKind_ == u"wbitmap";
    qreal w = picwGoal_ > 0
                  ? twipsToPixels(picwGoal_)
                  : (picw_ > 0 ? (pixels ? picw_ : picw_ * 96.0 / 2540.0) : natural.width());
    qreal h = pichGoal_ > 0
                  ? twipsToPixels(pichGoal_)
                  : (pich_ > 0 ? (pixels ? pich_ : pich_ * 96.0 / 2540.0) : natural.height());
    w = std::clamp(w * scaleX_ / 100.0, 1.0, qreal{kMaxPicturePixels});
    h = std::clamp(h * scaleY_ / 100.0, 1.0, qreal{kMaxPicturePixels});

    QTextImageFormat f = charFormat(state().chr).toCharFormat().toImageFormat();
    f.setObjectType(QTextFormat::ImageObject);
    f.setWidth(w);
    f.setHeight(h);
    f.setProperty(kPictHeader, pictHeader_);
    f.setProperty(kPictData, pictData_);
    if (bitmap && natural.isValid()) {
        const QByteArray hash = QCryptographicHash::hash(pictData_, QCryptographicHash::Sha1);
        const QString name = QStringLiteral("tally-picture:") + QString::fromLatin1(hash.toHex());
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), pictData_);
        f.setName(name);
    } else {
        // Not drawable here (a metafile, or an image that does not decode): a placeholder
        // box of its size, the picture itself kept for the save.
        QString kind = pictKind_;
        kind.remove(QStringLiteral("blip"));
        kind = kind.startsWith(u"wmetafile") ? QStringLiteral("WMF")
               : kind.isEmpty()              ? QStringLiteral("Unknown")
                                             : kind.toUpper();
        const QSize size(qRound(w), qRound(h));
        const auto key = std::make_pair(kind, std::make_pair(size.width(), size.height()));
        auto it = placeholders_.find(key);
        if (it == placeholders_.end()) {
            const bool shared = placeholders_.size() >= kMaxPlaceholders;
            const QSize drawn = shared ? QSize(64, 48) : size.boundedTo(QSize(1024, 1024));
            const QString name = QStringLiteral("tally-placeholder:%1:%2x%3")
                                     .arg(kind)
                                     .arg(shared ? 0 : size.width())
                                     .arg(shared ? 0 : size.height());
            doc_->addResource(QTextDocument::ImageResource, QUrl(name),
                              placeholderImage(kind, drawn));
            it = placeholders_.emplace(key, name).first;
        }
        f.setName(it->second);
    }
    // The picture is content of the paragraph it sits in.
    resolveListText();
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();
    }
    flushRun();
    cursor_.insertText(QString(QChar(0xFFFC)), f);
    blockHasContent_ = true;
    blockPara_ = state().para;
}

// Fields --------------------------------------------------------------------------------

// HYPERLINK "target" [\l "place"] [\o "tip"] ...: the target, or "#place" for a place in the
// document. Other fields keep their result as plain text.
void Reader::endFieldInstruction() {
    const QString inst = fldInst_.trimmed();
    fldInst_.clear();
    QStringList args;
    QString cur;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < inst.size(); ++i) {
        const QChar c = inst[i];
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u'\\' && quoted && i + 1 < inst.size() && inst[i + 1] == u'\\') {
            cur += c;
            ++i;
        } else if (c.isSpace() && !quoted) {
            if (any || !cur.isEmpty()) {
                args << cur;
            }
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.isEmpty()) {
        args << cur;
    }
    if (args.isEmpty() || args.front().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) {
        return;
    }
    QString target, place;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.compare(u"\\l", Qt::CaseInsensitive) == 0 && i + 1 < args.size()) {
            place = args[++i];
        } else if (a.startsWith(u'\\')) {
            const bool takesValue = a.size() == 2 && QStringView(u"otm").contains(a[1].toLower());
            if (takesValue && a[1].toLower() != u'm') {
                ++i;
            }
        } else if (target.isEmpty()) {
            target = a;
        }
    }
    if (!place.isEmpty()) {
        target += u'#' + place;
    }
    // Control characters and the ones RTF writes as control symbols are no part of a target.
    target.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7F || u == 0xA0 || u == 0xAD || u == 0x2011 || u == 0x2028 ||
               u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
    });
    state().fieldHref = target;
}

void Reader::finish() {
    flushBytes();
    dropPendingHigh();
    resolveListText();
    flushRun();
    if (!tables_.empty()) {
        if (!pendingPar_ && blockHasContent_) {
            applyParagraph(blockPara_, state().chr);
        }
        while (!tables_.empty()) {
            exitTable();
        }
        // The paragraph Qt keeps after a table: the file says nothing of it, so it takes the
        // formatting in effect, which text typed there gets, and names no other face.
        setMarkFormat(charFormat(state().chr));
        pendingPar_ = false;
        return;
    }
    // A final \par ends the last paragraph; no empty one follows it.
    if (!pendingPar_) {
        applyParagraph(blockHasContent_ ? blockPara_ : state().para, state().chr);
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
    if (p.vertical != 0) {
        f.setVerticalAlignment(p.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                              : QTextCharFormat::AlignSubScript);
    }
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
    if (!p.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(p.href);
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
    fonts_[fontIndex_].face = fontTableName(fontName_);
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
    // A document with a layout (one a view shows) lays out as it fills, so it needs the
    // hidden-text handler first; one without gets a layout only where hidden text needs the
    // handler, since making a layout lays the whole document out.
    const bool laidOut = doc->findChild<QAbstractTextDocumentLayout*>() != nullptr;
    if (laidOut) {
        registerObjectHandlers(doc);
    }
    bool hidden = false;
    {
        Reader reader(doc);
        reader.run(rtf);
        hidden = reader.hasHidden();
    }
    if (hidden && !laidOut) {
        registerObjectHandlers(doc);
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    return Status::OK();
}

}  // namespace tally::rtf
