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
// 24 half-points are 12 points. \plain, and \fs without a number above 0, come back to this.
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;  // 1638 points, the largest size word processors offer
constexpr int kMaxTableDepth = 8;     // Qt's layout doubles its work with each level
constexpr int kMaxColumns = 63;       // as many cells as a Word row holds
// Levels count from 0, so there are nine of them, and arrays indexed by level have kMaxListLevel +
// 1 entries.
constexpr int kMaxListLevel = 8;
// A cell's right edge: every column at its widest, past the widest left indent.
constexpr int kMaxEdgeTwips = (kMaxColumns + 1) * kMaxTwips;
constexpr int kMaxPlaceholders = 64;     // distinct placeholder images; more share one
constexpr int kMaxPicturePixels = 8000;  // a picture's shown width or height

// Where a group's content goes. A destination word changes the group it stands in, and inner
// groups copy the value, so Skip covers whatever is nested in it. controlWord chooses the handler
// for a word by it and bytes the use of plain text; endDestination finishes the job when the group
// closes.
enum class Dest : unsigned char {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Upr,
    ListText,  // \listtext, \pntext: the label a list item shows, for readers without lists
    FldInst,
    Pict,
    Pn,
    PnTextBefore,
    PnTextAfter,
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
};

// Compared as a whole: appendRun starts a new run as soon as one member differs, so a member added
// here splits runs without further code. Font and colours stay indexes until charFormat looks them
// up.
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
    // applyParagraph puts neighbouring \pn paragraphs into one list only when all these members
    // are equal.
    bool operator==(const PnProps&) const = default;
};

// Filled by paragraphWord and put on the block when the paragraph ends. Lengths stay in twips
// until applyParagraph turns them into pixels.
struct ParaProps {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;  // twips
    // Above 0 the line is at least this high, below 0 exactly this high, and 0 leaves it to the
    // font. With slMult a positive value is a multiple of single spacing, which is 240.
    int sl = 0;
    bool slMult = false;
    QList<QTextOption::Tab> tabs;
    // \tqr, \tqc and \tqdec come before the \tx they describe, so the kind waits here for it.
    QTextOption::TabType nextTab = QTextOption::LeftTab;
    bool intbl = false;
    int itap = -1;  // -1: not given
    int ls = 0;
    int ilvl = 0;
    PnProps pn;
    // How many tables the paragraph is in. An \itap above 0 decides, otherwise \intbl alone means
    // 1: \intbl\itap0 gives 1, and \itap20 gives 8. The cap matters because enterDepth opens
    // tables until this many are open.
    int depth() const {
        const int d = itap > 0 ? itap : (intbl ? 1 : 0);
        return std::clamp(d, 0, kMaxTableDepth);
    }
};

// What a closing brace undoes: openGroup copies the enclosing state and closeGroup throws the copy
// away. Whatever has to outlive a group, such as fonts, lists, open tables and the waiting text,
// is a member of Reader instead.
struct GroupState {
    Dest dest = Dest::Text;
    Dest uprOuter = Dest::Text;  // the destination an \upr group's \ud part reads into
    bool starred = false;        // "\*" seen: the next control word is an optional destination
    bool nestProps = false;      // inside \nesttableprops: row definitions are a nested table's
    CharProps chr;
    ParaProps para;
    int uc = 1;         // fallback units after \uN
    // Set on the \field group when its instruction closes; the \fldrslt group, opened after that,
    // receives it with the copied state.
    QString fieldHref;  // a \field's link target, once its instruction has been read
};

// The control words the reader acts on, looked up by name in kWords.
enum class ControlWord : unsigned char {
    SkipDest,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    FontTable,
    ColorTable,
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    Fs,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    V,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Dn,
    Cf,
    Cb,
    Plain,
    Pard,
    Ql,
    Qc,
    Qr,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Sl,
    SlMult,
    Tx,
    Tqr,
    Tqc,
    Tqdec,
    Par,
    Line,
    Tab,
    Cell,
    NestCell,
    Row,
    NestRow,
    NestTableProps,
    Intbl,
    Itap,
    Trowd,
    Trgaph,
    Trleft,
    Trql,
    Trqc,
    Trqr,
    Trpaddl,
    Trpaddfl,
    Cellx,
    Clcbpat,
    Clmgf,
    Clmrg,
    Clvmgf,
    Clvmrg,
    Clbrdr,
    BrdrStyle,
    BrdrNone,
    Brdrw,
    Page,
    Sect,
    Char,  // a word that stands for one character (\emdash, \bullet, ...)
    Upr,
    Ud,
    Field,
    FldInst,
    FldRslt,
    ShpPict,
    Pict,
    PictKind,  // \pngblip, \jpegblip, \emfblip, \wmetafile, ...
    Picw,
    Pich,
    PicwGoal,
    PichGoal,
    PicScaleX,
    PicScaleY,
    ListTextDest,
    Pn,
    PnLvl,
    PnLvlBlt,
    PnLvlBody,
    PnLvlCont,
    PnDec,
    PnUcLtr,
    PnLcLtr,
    PnUcRm,
    PnLcRm,
    PnStart,
    PnTxtA,
    PnTxtB,
    Ls,
    Ilvl,
    ListTable,
    List,
    ListId,
    ListLevel,
    LevelNfc,
    LevelStartAt,
    LevelText,
    ListOverrideTable,
    ListOverride,
};

// ch matters for ControlWord::Char entries alone; the others leave it 0.
struct WordEntry {
    std::string_view name;
    ControlWord id;
    char16_t ch = 0;
};

// Sorted by name for binary search. Destinations whose content is not text (or not ours to
// show) are kSkipDest; starred ones ("{\*\...}") that are not listed are skipped too.
constexpr auto kWords = std::to_array<WordEntry>({
    // BEGIN WORDS
    {"aftncn", ControlWord::SkipDest},
    {"aftnsep", ControlWord::SkipDest},
    {"aftnsepc", ControlWord::SkipDest},
    {"annotation", ControlWord::SkipDest},
    {"ansi", ControlWord::Ansi},
    {"ansicpg", ControlWord::AnsiCpg},
    {"atnauthor", ControlWord::SkipDest},
    {"atndate", ControlWord::SkipDest},
    {"atnicn", ControlWord::SkipDest},
    {"atnid", ControlWord::SkipDest},
    {"atnparent", ControlWord::SkipDest},
    {"atnref", ControlWord::SkipDest},
    {"atntime", ControlWord::SkipDest},
    {"atrfend", ControlWord::SkipDest},
    {"atrfstart", ControlWord::SkipDest},
    {"author", ControlWord::SkipDest},
    {"b", ControlWord::B},
    {"background", ControlWord::SkipDest},
    {"bkmkend", ControlWord::SkipDest},
    {"bkmkstart", ControlWord::SkipDest},
    {"blipuid", ControlWord::SkipDest},
    {"blue", ControlWord::Blue},
    {"brdrdash", ControlWord::BrdrStyle},
    {"brdrdb", ControlWord::BrdrStyle},
    {"brdrdot", ControlWord::BrdrStyle},
    {"brdremboss", ControlWord::BrdrStyle},
    {"brdrengrave", ControlWord::BrdrStyle},
    {"brdrhair", ControlWord::BrdrStyle},
    {"brdrinset", ControlWord::BrdrStyle},
    {"brdrnone", ControlWord::BrdrNone},
    {"brdroutset", ControlWord::BrdrStyle},
    {"brdrs", ControlWord::BrdrStyle},
    {"brdrsh", ControlWord::BrdrStyle},
    {"brdrth", ControlWord::BrdrStyle},
    {"brdrtriple", ControlWord::BrdrStyle},
    {"brdrw", ControlWord::Brdrw},
    {"brdrwavy", ControlWord::BrdrStyle},
    {"bullet", ControlWord::Char, 0x2022},
    {"buptim", ControlWord::SkipDest},
    {"category", ControlWord::SkipDest},
    {"cb", ControlWord::Cb},
    {"cell", ControlWord::Cell},
    {"cellx", ControlWord::Cellx},
    {"cf", ControlWord::Cf},
    {"chcbpat", ControlWord::Cb},
    {"clbrdrb", ControlWord::Clbrdr},
    {"clbrdrl", ControlWord::Clbrdr},
    {"clbrdrr", ControlWord::Clbrdr},
    {"clbrdrt", ControlWord::Clbrdr},
    {"clcbpat", ControlWord::Clcbpat},
    {"clmgf", ControlWord::Clmgf},
    {"clmrg", ControlWord::Clmrg},
    {"clvmgf", ControlWord::Clvmgf},
    {"clvmrg", ControlWord::Clvmrg},
    {"colorschememapping", ControlWord::SkipDest},
    {"colortbl", ControlWord::ColorTable},
    {"comment", ControlWord::SkipDest},
    {"company", ControlWord::SkipDest},
    {"cpg", ControlWord::Cpg},
    {"creatim", ControlWord::SkipDest},
    {"datafield", ControlWord::SkipDest},
    {"datastore", ControlWord::SkipDest},
    {"defchp", ControlWord::SkipDest},
    {"deff", ControlWord::Deff},
    {"defpap", ControlWord::SkipDest},
    {"dibitmap", ControlWord::PictKind},
    {"dn", ControlWord::Dn},
    {"do", ControlWord::SkipDest},
    {"doccomm", ControlWord::SkipDest},
    {"docvar", ControlWord::SkipDest},
    {"dptxbxtext", ControlWord::SkipDest},
    {"emdash", ControlWord::Char, 0x2014},
    {"emfblip", ControlWord::PictKind},
    {"emspace", ControlWord::Char, 0x2003},
    {"endash", ControlWord::Char, 0x2013},
    {"enspace", ControlWord::Char, 0x2002},
    {"f", ControlWord::F},
    {"falt", ControlWord::SkipDest},
    {"fchars", ControlWord::SkipDest},
    {"fcharset", ControlWord::FCharset},
    {"ffdeftext", ControlWord::SkipDest},
    {"ffentrymcr", ControlWord::SkipDest},
    {"ffexitmcr", ControlWord::SkipDest},
    {"ffformat", ControlWord::SkipDest},
    {"ffhelptext", ControlWord::SkipDest},
    {"ffl", ControlWord::SkipDest},
    {"ffname", ControlWord::SkipDest},
    {"ffstattext", ControlWord::SkipDest},
    {"fi", ControlWord::Fi},
    {"field", ControlWord::Field},
    {"file", ControlWord::SkipDest},
    {"filetbl", ControlWord::SkipDest},
    {"fldinst", ControlWord::FldInst},
    {"fldrslt", ControlWord::FldRslt},
    {"fldtype", ControlWord::SkipDest},
    {"fname", ControlWord::SkipDest},
    {"fontemb", ControlWord::SkipDest},
    {"fontfile", ControlWord::SkipDest},
    {"fonttbl", ControlWord::FontTable},
    {"footer", ControlWord::SkipDest},
    {"footerf", ControlWord::SkipDest},
    {"footerl", ControlWord::SkipDest},
    {"footerr", ControlWord::SkipDest},
    {"footnote", ControlWord::SkipDest},
    {"formfield", ControlWord::SkipDest},
    {"fs", ControlWord::Fs},
    {"ftncn", ControlWord::SkipDest},
    {"ftnsep", ControlWord::SkipDest},
    {"ftnsepc", ControlWord::SkipDest},
    {"generator", ControlWord::SkipDest},
    {"green", ControlWord::Green},
    {"gridtbl", ControlWord::SkipDest},
    {"header", ControlWord::SkipDest},
    {"headerf", ControlWord::SkipDest},
    {"headerl", ControlWord::SkipDest},
    {"headerr", ControlWord::SkipDest},
    {"highlight", ControlWord::Cb},
    {"hl", ControlWord::SkipDest},
    {"hlfr", ControlWord::SkipDest},
    {"hlinkbase", ControlWord::SkipDest},
    {"hlloc", ControlWord::SkipDest},
    {"hlsrc", ControlWord::SkipDest},
    {"hsv", ControlWord::SkipDest},
    {"htmltag", ControlWord::SkipDest},
    {"i", ControlWord::I},
    {"ilvl", ControlWord::Ilvl},
    {"info", ControlWord::SkipDest},
    {"intbl", ControlWord::Intbl},
    {"itap", ControlWord::Itap},
    {"jpegblip", ControlWord::PictKind},
    {"keycode", ControlWord::SkipDest},
    {"keywords", ControlWord::SkipDest},
    {"latentstyles", ControlWord::SkipDest},
    {"lchars", ControlWord::SkipDest},
    {"ldblquote", ControlWord::Char, 0x201C},
    {"levelnfc", ControlWord::LevelNfc},
    {"levelnfcn", ControlWord::LevelNfc},
    {"levelnumbers", ControlWord::SkipDest},
    {"levelstartat", ControlWord::LevelStartAt},
    {"leveltext", ControlWord::LevelText},
    {"lfolevel", ControlWord::SkipDest},
    {"li", ControlWord::Li},
    {"lin", ControlWord::Li},
    {"line", ControlWord::Line},
    {"linkval", ControlWord::SkipDest},
    {"list", ControlWord::List},
    {"listid", ControlWord::ListId},
    {"listlevel", ControlWord::ListLevel},
    {"listname", ControlWord::SkipDest},
    {"listoverride", ControlWord::ListOverride},
    {"listoverridetable", ControlWord::ListOverrideTable},
    {"listpicture", ControlWord::SkipDest},
    {"liststylename", ControlWord::SkipDest},
    {"listtable", ControlWord::ListTable},
    {"listtext", ControlWord::ListTextDest},
    {"lquote", ControlWord::Char, 0x2018},
    {"ls", ControlWord::Ls},
    {"ltrmark", ControlWord::Char, 0x200E},
    {"mac", ControlWord::Mac},
    {"macc", ControlWord::SkipDest},
    {"maccPr", ControlWord::SkipDest},
    {"macpict", ControlWord::PictKind},
    {"mailmerge", ControlWord::SkipDest},
    {"manager", ControlWord::SkipDest},
    {"mmath", ControlWord::SkipDest},
    {"mmathPr", ControlWord::SkipDest},
    {"nestcell", ControlWord::NestCell},
    {"nestrow", ControlWord::NestRow},
    {"nesttableprops", ControlWord::NestTableProps},
    {"nextfile", ControlWord::SkipDest},
    {"nonesttables", ControlWord::SkipDest},
    {"nonshppict", ControlWord::SkipDest},
    {"nosupersub", ControlWord::NoSuperSub},
    {"objalias", ControlWord::SkipDest},
    {"objclass", ControlWord::SkipDest},
    {"objdata", ControlWord::SkipDest},
    {"object", ControlWord::SkipDest},
    {"objname", ControlWord::SkipDest},
    {"objsect", ControlWord::SkipDest},
    {"objtime", ControlWord::SkipDest},
    {"oldcprops", ControlWord::SkipDest},
    {"oldpprops", ControlWord::SkipDest},
    {"oldsprops", ControlWord::SkipDest},
    {"oldtprops", ControlWord::SkipDest},
    {"operator", ControlWord::SkipDest},
    {"page", ControlWord::Page},
    {"panose", ControlWord::SkipDest},
    {"par", ControlWord::Par},
    {"pard", ControlWord::Pard},
    {"password", ControlWord::SkipDest},
    {"passwordhash", ControlWord::SkipDest},
    {"pc", ControlWord::Pc},
    {"pca", ControlWord::Pca},
    {"pgdsc", ControlWord::SkipDest},
    {"pgdsctbl", ControlWord::SkipDest},
    {"pich", ControlWord::Pich},
    {"pichgoal", ControlWord::PichGoal},
    {"picprop", ControlWord::SkipDest},
    {"picscalex", ControlWord::PicScaleX},
    {"picscaley", ControlWord::PicScaleY},
    {"pict", ControlWord::Pict},
    {"picw", ControlWord::Picw},
    {"picwgoal", ControlWord::PicwGoal},
    {"plain", ControlWord::Plain},
    {"pmmetafile", ControlWord::PictKind},
    {"pn", ControlWord::Pn},
    {"pndec", ControlWord::PnDec},
    {"pngblip", ControlWord::PictKind},
    {"pnlcltr", ControlWord::PnLcLtr},
    {"pnlcrm", ControlWord::PnLcRm},
    {"pnlvl", ControlWord::PnLvl},
    {"pnlvlblt", ControlWord::PnLvlBlt},
    {"pnlvlbody", ControlWord::PnLvlBody},
    {"pnlvlcont", ControlWord::PnLvlCont},
    {"pnseclvl", ControlWord::SkipDest},
    {"pnstart", ControlWord::PnStart},
    {"pntext", ControlWord::ListTextDest},
    {"pntxta", ControlWord::PnTxtA},
    {"pntxtb", ControlWord::PnTxtB},
    {"pnucltr", ControlWord::PnUcLtr},
    {"pnucrm", ControlWord::PnUcRm},
    {"printim", ControlWord::SkipDest},
    {"private", ControlWord::SkipDest},
    {"propname", ControlWord::SkipDest},
    {"protend", ControlWord::SkipDest},
    {"protstart", ControlWord::SkipDest},
    {"protusertbl", ControlWord::SkipDest},
    {"pxe", ControlWord::SkipDest},
    {"qc", ControlWord::Qc},
    {"qd", ControlWord::Qj},
    {"qj", ControlWord::Qj},
    {"ql", ControlWord::Ql},
    {"qmspace", ControlWord::Char, 0x2005},
    {"qr", ControlWord::Qr},
    {"rdblquote", ControlWord::Char, 0x201D},
    {"red", ControlWord::Red},
    {"result", ControlWord::SkipDest},
    {"revtbl", ControlWord::SkipDest},
    {"revtim", ControlWord::SkipDest},
    {"ri", ControlWord::Ri},
    {"rin", ControlWord::Ri},
    {"row", ControlWord::Row},
    {"rquote", ControlWord::Char, 0x2019},
    {"rsidtbl", ControlWord::SkipDest},
    {"rtlmark", ControlWord::Char, 0x200F},
    {"rxe", ControlWord::SkipDest},
    {"sa", ControlWord::Sa},
    {"sb", ControlWord::Sb},
    {"sect", ControlWord::Sect},
    {"shp", ControlWord::SkipDest},
    {"shpgrp", ControlWord::SkipDest},
    {"shpinst", ControlWord::SkipDest},
    {"shppict", ControlWord::ShpPict},
    {"shprslt", ControlWord::SkipDest},
    {"shptxt", ControlWord::SkipDest},
    {"sl", ControlWord::Sl},
    {"slmult", ControlWord::SlMult},
    {"sn", ControlWord::SkipDest},
    {"sp", ControlWord::SkipDest},
    {"staticval", ControlWord::SkipDest},
    {"strike", ControlWord::Strike},
    {"striked", ControlWord::Strike},
    {"stylesheet", ControlWord::SkipDest},
    {"sub", ControlWord::Sub},
    {"subject", ControlWord::SkipDest},
    {"super", ControlWord::Super},
    {"sv", ControlWord::SkipDest},
    {"svb", ControlWord::SkipDest},
    {"tab", ControlWord::Tab},
    {"tc", ControlWord::SkipDest},
    {"template", ControlWord::SkipDest},
    {"themedata", ControlWord::SkipDest},
    {"title", ControlWord::SkipDest},
    {"tqc", ControlWord::Tqc},
    {"tqdec", ControlWord::Tqdec},
    {"tqr", ControlWord::Tqr},
    {"trgaph", ControlWord::Trgaph},
    {"trleft", ControlWord::Trleft},
    {"trowd", ControlWord::Trowd},
    {"trpaddfl", ControlWord::Trpaddfl},
    {"trpaddl", ControlWord::Trpaddl},
    {"trqc", ControlWord::Trqc},
    {"trql", ControlWord::Trql},
    {"trqr", ControlWord::Trqr},
    {"tx", ControlWord::Tx},
    {"txe", ControlWord::SkipDest},
    {"u", ControlWord::U},
    {"uc", ControlWord::Uc},
    {"ud", ControlWord::Ud},
    {"ul", ControlWord::Ul},
    {"uld", ControlWord::Ul},
    {"uldash", ControlWord::Ul},
    {"uldashd", ControlWord::Ul},
    {"uldashdd", ControlWord::Ul},
    {"uldb", ControlWord::Ul},
    {"ulhwave", ControlWord::Ul},
    {"ulldash", ControlWord::Ul},
    {"ulnone", ControlWord::UlNone},
    {"ulth", ControlWord::Ul},
    {"ulthd", ControlWord::Ul},
    {"ulthdash", ControlWord::Ul},
    {"ulthdashd", ControlWord::Ul},
    {"ulthdashdd", ControlWord::Ul},
    {"ulthldash", ControlWord::Ul},
    {"ululdbwave", ControlWord::Ul},
    {"ulw", ControlWord::Ul},
    {"ulwave", ControlWord::Ul},
    {"up", ControlWord::Up},
    {"upr", ControlWord::Upr},
    {"userprops", ControlWord::SkipDest},
    {"v", ControlWord::V},
    {"wbitmap", ControlWord::PictKind},
    {"wgrffmtfilter", ControlWord::SkipDest},
    {"windowcaption", ControlWord::SkipDest},
    {"wmetafile", ControlWord::PictKind},
    {"writereservation", ControlWord::SkipDest},
    {"writereservhash", ControlWord::SkipDest},
    {"xe", ControlWord::SkipDest},
    {"xform", ControlWord::SkipDest},
    {"xmlattrname", ControlWord::SkipDest},
    {"xmlattrvalue", ControlWord::SkipDest},
    {"xmlclose", ControlWord::SkipDest},
    {"xmlname", ControlWord::SkipDest},
    {"xmlnstbl", ControlWord::SkipDest},
    {"xmlopen", ControlWord::SkipDest},
    {"zwj", ControlWord::Char, 0x200D},
    {"zwnj", ControlWord::Char, 0x200C},
    // END WORDS
});

// Checked at compile time, by byte value; a name stands before longer ones that begin with it, as
// macc before maccPr. Two equal names would pass, and findWord would then find only the first.
static_assert(std::is_sorted(kWords.begin(), kWords.end(),
                             [](const WordEntry& a, const WordEntry& b) {
                                 return a.name < b.name;
                             }),
              "kWords must stay sorted for binary search");

// lower_bound stops at the first entry not below the word, which is simply the next name when the
// word is missing, hence the test for equality. nullptr marks an unknown word: after \* it skips
// its group, in a picture it is kept for the save, and elsewhere it does nothing. Case counts.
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
        case ControlWord::ListTable:
        case ControlWord::ListOverrideTable:
        case ControlWord::ShpPict:
        case ControlWord::FldInst:
        case ControlWord::NestTableProps:
        case ControlWord::Pn:
        case ControlWord::Ud:
            return true;
        default:
            return false;
    }
}

// The character that text unit u puts into the document, or 0 for none: control characters
// and object placeholders carry nothing, and a paragraph separator inside text would split
// the block behind the reader's back, so it becomes a line break.
char16_t shown(char16_t u) {
    // A tab lies below 0x20 but is text, so it passes before the control characters are dropped.
    if (u == u'\t') {
        return u;
    }
    // 0xFFFC is the character Qt keeps for an inline object, which the reader itself inserts for
    // pictures and hidden text, and 0xFDD0 and 0xFDD1 bound frames inside a QTextDocument. Taken
    // from a file's text they would pass for structure.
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

// Limits a length to 22 inches either way; a word without a number counts as 0. Where a negative
// length makes no sense the caller raises it to 0.
int clampTwips(const Token& t) {
    return t.hasParam ? std::clamp(t.param, -kMaxTwips, kMaxTwips) : 0;
}

// An entry exists from its \fN on, so face can still be empty, and charFormat then names no
// family.
struct FontEntry {
    QString face;
    int codePage = 0;  // 0: the document's code page
};

// One level of a \listtable list.
struct LevelDef {
    // The number format as the file gives it. styleForNfc maps it to a Qt style, and a level with
    // 255 makes no list item at all.
    int nfc = 0;
    int start = 1;
    QString text;  // \leveltext as read: a length unit, then text and placeholder units
};

// id is what \listoverride entries refer to. Levels are kept in file order, because \ilvl is used
// as the index into them.
struct ListDef {
    int id = 0;
    std::vector<LevelDef> levels;
};

// A cell as its row definition gives it: right edge, shading, merges, border.
struct CellDef {
    // Measured from the same origin as RowDef::left, not from the cell before, so finishTable
    // takes differences to get the widths.
    int right = 0;
    int bg = -1;
    // hFirst and vFirst mark the cell where a merge begins, hMerge and vMerge the cells it covers
    // to the right and below.
    bool hFirst = false, hMerge = false, vFirst = false, vMerge = false;
    int border = 0;  // twips; 0 none
};

// The words for a cell come before its \cellx, so they gather in next until \cellx moves it into
// cells. A definition serves later rows too, until another \trowd or the end of the table. padLeft
// is -1 where it was not given, so that a given 0 still wins over gap.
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
    // Owned by the document, not by this record.
    QTextTable* table = nullptr;
    int row = 0;
    int col = 0;
    // Rows filled or being filled. The Qt table can have more, since placeInCell adds rows ahead
    // of need, and finishTable removes the surplus.
    int rowsUsed = 1;
    // False from \row until more content comes for this table; the last \row of a table thus
    // leaves no empty row behind.
    bool rowOpen = true;
    bool placed = true;                          // the cursor is in cell (row, col)
    std::vector<std::vector<CellDef>> rowCells;  // per row, as its definition gave them
    std::vector<CellDef> widths;                 // the first definition of a full row
    RowDef shape;                                // alignment, gap, left edge of that row
};

// Reads one document. Text waits in up to three places on its way: bytes_ holds bytes not yet
// decoded, pendingHigh_ half a surrogate pair, and run_ decoded text of one format. Each has to be
// emptied before something changes what it means or where it belongs. cursor_ stands where the
// next run goes, and content first passes through enterDepth, which moves it into the right table
// and cell.
class Reader {
public:
    explicit Reader(QTextDocument* doc) : doc_(doc), cursor_(doc) {}

    void run(QByteArrayView input);
    bool hasHidden() const { return hasHidden_; }

private:
    // Needs an open group: stack_ is empty before the first brace and after the last.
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
    // One entry per open group up to kMaxDepth, the innermost last.
    std::vector<GroupState> stack_;
    // Groups open beyond kMaxDepth. Their closing braces are counted off first, which keeps stack_
    // in step with the braces.
    std::size_t overflow_ = 0;
    int skip_ = 0;  // \uc fallback units still to skip

    // The document's code page: \ansicpgN where given, else that of \ansi, \mac, \pc, \pca.
    int ansiCodePage_ = 0;
    int charsetCodePage_ = kDefaultCodePage;
    int docCodePage() const { return ansiCodePage_ != 0 ? ansiCodePage_ : charsetCodePage_; }
    // Looked up when text is formatted rather than when \deff is read, because the font table
    // comes after it.
    int deff_ = 0;
    Decoders decoders_;
    std::unordered_map<int, FontEntry> fonts_;
    // An empty entry is the automatic colour. Such entries keep their place, as the file refers to
    // colours by position.
    std::vector<std::optional<QColor>> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    int fontIndex_ = -1;  // entry being read in the font table
    bool fontNameOpen_ = false;
    QString fontName_;
    QByteArray fontBytes_;

    QByteArray bytes_;  // \'hh and plain bytes not yet decoded
    // The code page of all that is in bytes_, fixed when the bytes came, since the font may have
    // changed by the time they are decoded.
    int bytesCodePage_ = kDefaultCodePage;
    char16_t pendingHigh_ = 0;
    QString run_;
    CharProps runProps_;
    bool pendingPar_ = false;  // a \par whose next paragraph has not begun yet
    // Tells whether blockPara_ belongs to the current paragraph. Where a paragraph ends without a
    // \par, at a cell's end or the file's, this chooses between blockPara_ and the group's own
    // properties.
    bool blockHasContent_ = false;
    ParaProps blockPara_;  // the properties where the current paragraph's text was added

    // Lists: the \listtable, the \listoverridetable, and the lists built so far.
    std::map<int, ListDef> listDefs_;
    std::map<int, int> overrides_;  // \lsN -> \listid
    ListDef listBuilding_;
    LevelDef levelBuilding_;
    int overrideId_ = 0, overrideLs_ = 0;
    // The document owns the lists and deletes one that loses its last item; QPointer turns null
    // then, and the next item begins a new list.
    std::map<int, std::array<QPointer<QTextList>, kMaxListLevel + 1>> lists_;  // by \ls, per level
    QPointer<QTextList> pnList_;
    PnProps pnListProps_;
    PnProps pnBuilding_;
    std::vector<std::pair<QString, CharProps>> listText_;  // a list item's label, held back

    // Tables, outermost first, and the row definitions per depth.
    std::vector<TableBuild> tables_;
    // Entry 0 is for the outermost table. Kept apart from tables_ because \trowd usually comes
    // before the first cell, when the table does not exist yet.
    std::vector<RowDef> rowDefs_;

    // The picture being read.
    QByteArray pictHeader_;
    QByteArray pictData_;
    QString pictKind_;
    // The first hex digit of a byte whose second has not come, or -1. The two can lie in different
    // tokens, with a line break between them.
    int pictNibble_ = -1;
    int picw_ = 0, pich_ = 0, picwGoal_ = 0, pichGoal_ = 0, scaleX_ = 100, scaleY_ = 100;
    // From kind and size to the name of the image resource, so that equal placeholders are drawn
    // once.
    std::map<std::pair<QString, std::pair<int, int>>, QString> placeholders_;

    QString fldInst_;
    bool hasHidden_ = false;
};

void Reader::run(QByteArrayView input) {
    // All insertions form one edit, which is closed again on every way out of the loop.
    cursor_.beginEditBlock();
    Tokenizer tokens(input);
    bool open = true;
    while (open) {
        Token t = tokens.next();
        if (t.kind == Token::Kind::End) {
            break;
        }
        if (skip_ > 0) {
            if (t.kind == Token::Kind::Open || t.kind == Token::Kind::Close) {
                // A brace ends the fallback early, so that a count too large cannot swallow the
                // structure of the groups.
                skip_ = 0;
            } else if (t.kind == Token::Kind::Text) {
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
        if (stack_.empty() && t.kind != Token::Kind::Open) {
            continue;  // only the header's "{" gets here first; read() checked it
        }
        switch (t.kind) {
            case Token::Kind::Open:
                openGroup();
                break;
            case Token::Kind::Close:
                // False after the outermost group, so whatever the data holds behind its closing
                // brace is not read.
                open = closeGroup();
                break;
            case Token::Kind::Word:
                controlWord(t);
                break;
            case Token::Kind::Symbol:
                symbol(t.symbol);
                break;
            // A \'hh goes the same way as plain bytes and joins them in bytes_. Both halves of a
            // double-byte character are thus decoded together, even when one is written as \'hh
            // and the other as a plain character.
            case Token::Kind::Hex: {
                const char b = static_cast<char>(t.hex);
                bytes(QByteArrayView(&b, 1));
                break;
            }
            case Token::Kind::Text:
                bytes(t.data);
                break;
            case Token::Kind::Bin:
                flushBytes();
                // Binary picture data is taken as it stands, whereas the usual form is hex digits,
                // which bytes() pairs up.
                if (state().dest == Dest::Pict) {
                    pictData_.append(t.data);
                }
                break;  // binary data is never text
            case Token::Kind::End:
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
    // The \* mark concerns the group it stands in and is not handed down.
    g.starred = false;
    stack_.push_back(g);
}

bool Reader::closeGroup() {
    // Has to come before the pop: flushBytes formats the text by state().chr, which afterwards is
    // the enclosing group's. The x of {\b x} would lose its bold.
    flushBytes();
    if (overflow_ > 0) {
        --overflow_;
        return true;
    }
    const GroupState& g = state();
    // Fonts mostly have groups of their own inside \fonttbl with the same destination, so this
    // runs at the end of each of them and saves a name that lacks its ';'.
    if (g.dest == Dest::FontTable) {
        endFontName();
    } else if (g.dest == Dest::ColorTable && colorSet_) {
        colors_.emplace_back(std::in_place, red_, green_, blue_);  // a last entry without its ';'
        colorSet_ = false;
    }
    // finish() still uses state(), so the last entry is popped only after it.
    if (stack_.size() == 1) {
        finish();
        stack_.pop_back();
        return false;
    }
    // A copy, because g refers into stack_ and does not survive the pop.
    const GroupState closed = g;
    stack_.pop_back();
    // Inner groups inherit the destination, so only the group that set it differs from its parent.
    // Without this test a brace pair inside a picture's data would insert the picture before it is
    // complete.
    if (closed.dest != state().dest) {
        endDestination(closed);
    }
    return true;
}

// The group that held destination closed.dest has ended; the enclosing group is state().
void Reader::endDestination(const GroupState& closed) {
    switch (closed.dest) {
        case Dest::ColorTable:
            colorSet_ = false;
            break;
        case Dest::Pict:
            insertPicture();
            break;
        case Dest::FldInst:
            endFieldInstruction();
            break;
        case Dest::Pn:
            // The \pn group stands among the paragraph's own words, so the result goes to the
            // enclosing group, where the text after it finds it.
            state().para.pn = pnBuilding_;
            break;
        case Dest::LevelText:
            break;
        case Dest::ListLevel:
            // Levels past the ninth are dropped; \ilvl is limited to 8 and cannot ask for them.
            if (listBuilding_.levels.size() <= kMaxListLevel) {
                listBuilding_.levels.push_back(levelBuilding_);
            }
            break;
        case Dest::List:
            // A list without \listid is stored under 0, and a second list with the same id
            // replaces the first.
            listDefs_[listBuilding_.id] = listBuilding_;
            break;
        case Dest::ListOverride:
            // Only \ls numbers above 0 make a list paragraph, so an override for any other would
            // not be looked up.
            if (overrideLs_ > 0) {
                overrides_[overrideLs_] = overrideId_;
            }
            break;
        default:
            break;
    }
}

// Settles a word in a fixed order: the \* rule, a destination already skipped, a word that begins
// a skipped one, and last the handler for the current destination. The handlers can therefore rely
// on not being called for skipped content.
void Reader::controlWord(const Token& t) {
    // Text before the word keeps its formatting: in "a\b c" the a has to go out before \b changes
    // state().chr.
    flushBytes();
    GroupState& g = state();
    const WordEntry* e = findWord(t.word);
    if (g.starred) {
        g.starred = false;
        if (g.dest == Dest::Upr && t.word == "ud") {
            g.dest = g.uprOuter;
            return;
        }
        // A starred destination the reader does not know is skipped with its whole group. One it
        // reads falls through to the handlers, unless the group is being skipped already.
        if (e == nullptr || !readsStarred(e->id) || g.dest == Dest::Skip) {
            g.dest = Dest::Skip;
            return;
        }
    }
    if (g.dest == Dest::Skip) {
        return;
    }
    if (e != nullptr && e->id == ControlWord::SkipDest) {
        g.dest = Dest::Skip;
        return;
    }
    switch (g.dest) {
        case Dest::FontTable:
            fontTableWord(e, t);
            break;
        case Dest::ColorTable:
            colorTableWord(e, t);
            break;
        case Dest::ListTable:
        case Dest::List:
        case Dest::ListLevel:
        case Dest::LevelText:
        case Dest::ListOverrideTable:
        case Dest::ListOverride:
            listTableWord(e, t);
            break;
        case Dest::Pn:
        case Dest::PnTextBefore:
        case Dest::PnTextAfter:
            pnWord(e, t);
            break;
        case Dest::Pict:
            pictWord(e, t);
            break;
        case Dest::FldInst:
            if (e != nullptr && e->id == ControlWord::U) {
                unicode(t.param);
            } else if (e != nullptr && e->id == ControlWord::Uc) {
                g.uc = t.hasParam ? std::max(0, t.param) : 1;
            }
            break;
        case Dest::Text:
        case Dest::Upr:
        case Dest::ListText:
            textWord(e, t);
            break;
        case Dest::Skip:
            break;
    }
}

// Paragraph properties; true when e was one.
bool Reader::paragraphWord(const WordEntry* e, const Token& t, ParaProps& p) {
    switch (e->id) {
        case ControlWord::Pard:
            // Clears \intbl, \itap, \ls and \pn along with the indents, so the next paragraph is
            // outside tables and lists until its own words say otherwise.
            p = ParaProps{};
            return true;
        case ControlWord::Ql:
            p.align = Qt::AlignLeft;
            return true;
        case ControlWord::Qc:
            p.align = Qt::AlignHCenter;
            return true;
        case ControlWord::Qr:
            p.align = Qt::AlignRight;
            return true;
        case ControlWord::Qj:
            p.align = Qt::AlignJustify;
            return true;
        case ControlWord::Li:
            p.li = clampTwips(t);
            return true;
        case ControlWord::Ri:
            p.ri = clampTwips(t);
            return true;
        case ControlWord::Fi:
            p.fi = clampTwips(t);
            return true;
        case ControlWord::Sb:
            p.sb = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Sa:
            p.sa = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Sl:
            p.sl = clampTwips(t);
            return true;
        case ControlWord::SlMult:
            p.slMult = t.hasParam && t.param != 0;
            return true;
        case ControlWord::Tqr:
            p.nextTab = QTextOption::RightTab;
            return true;
        case ControlWord::Tqc:
            p.nextTab = QTextOption::CenterTab;
            return true;
        case ControlWord::Tqdec:
            p.nextTab = QTextOption::DelimiterTab;
            return true;
        case ControlWord::Tx:
            // Stops past the 64th are dropped, but nextTab is reset all the same, as the kind was
            // meant for this one \tx.
            if (p.tabs.size() < 64) {
                QTextOption::Tab tab(twipsToPixels(std::max(0, clampTwips(t))), p.nextTab);
                // Decimal tabs align on a full stop, whatever the locale.
                if (p.nextTab == QTextOption::DelimiterTab) {
                    tab.delimiter = u'.';
                }
                p.tabs.append(tab);
            }
            p.nextTab = QTextOption::LeftTab;
            return true;
        case ControlWord::Intbl:
            p.intbl = true;
            return true;
        case ControlWord::Itap:
            // A bare \itap means 1. Large values are stored as they are, since depth() limits
            // them.
            p.itap = t.hasParam ? std::max(0, t.param) : 1;
            return true;
        case ControlWord::Ls:
            p.ls = t.hasParam ? t.param : 0;
            return true;
        case ControlWord::Ilvl:
            p.ilvl = t.hasParam ? std::clamp(t.param, 0, kMaxListLevel) : 0;
            return true;
        default:
            return false;
    }
}

// The table depth whose definition a row word changes. Inside \nesttableprops it is the
// paragraph's depth, at least 2; outside it is 1 even when \itap is deeper.
int Reader::rowTarget() const {
    const GroupState& g = stack_.back();
    return g.nestProps ? std::clamp(g.para.depth(), 2, kMaxTableDepth) : 1;
}

// Depth counts from 1, and definitions are made on demand. The reference holds only until a call
// with a greater depth, which can move the vector.
RowDef& Reader::rowDef(int depth) {
    if (static_cast<int>(rowDefs_.size()) < depth) {
        rowDefs_.resize(static_cast<std::size_t>(depth));
    }
    return rowDefs_[static_cast<std::size_t>(depth - 1)];
}

// Row definition words; true when e was one.
bool Reader::tableWord(const WordEntry* e, const Token& t) {
    switch (e->id) {
        case ControlWord::Trowd:
            // A row starts from nothing: cells, padding and alignment of the definition before it
            // do not carry over.
            rowDef(rowTarget()) = RowDef{};
            return true;
        case ControlWord::Trgaph:
            rowDef(rowTarget()).gap = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Trleft:
            rowDef(rowTarget()).left = clampTwips(t);
            return true;
        case ControlWord::Trql:
            rowDef(rowTarget()).align = Qt::AlignLeft;
            return true;
        case ControlWord::Trqc:
            rowDef(rowTarget()).align = Qt::AlignHCenter;
            return true;
        case ControlWord::Trqr:
            rowDef(rowTarget()).align = Qt::AlignRight;
            return true;
        case ControlWord::Trpaddl:
            rowDef(rowTarget()).padLeft = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Trpaddfl:
            if (t.param != 3) {
                rowDef(rowTarget()).padLeft = -1;  // not in twips: use \trgaph
            }
            return true;
        case ControlWord::Cellx: {
            RowDef& d = rowDef(rowTarget());
            // An edge far out is kept as it is, so that the columns before it keep their
            // widths; a column's own width is capped when the table ends.
            d.next.right = t.hasParam ? std::clamp(t.param, -kMaxEdgeTwips, kMaxEdgeTwips) : 0;
            // Cells past the 63rd are dropped, but next is cleared either way, so that shading and
            // merge flags of one cell do not reach the following one.
            if (d.cells.size() < kMaxColumns) {
                d.cells.push_back(d.next);
            }
            d.next = CellDef{};
            d.borderSide = false;
            return true;
        }
        case ControlWord::Clcbpat:
            // Colour 0 counts as no shading, so bg ends up as -1 or above 0.
            rowDef(rowTarget()).next.bg = t.hasParam && t.param > 0 ? t.param : -1;
            return true;
        case ControlWord::Clmgf:
            rowDef(rowTarget()).next.hFirst = true;
            return true;
        case ControlWord::Clmrg:
            rowDef(rowTarget()).next.hMerge = true;
            return true;
        case ControlWord::Clvmgf:
            rowDef(rowTarget()).next.vFirst = true;
            return true;
        case ControlWord::Clvmrg:
            rowDef(rowTarget()).next.vMerge = true;
            return true;
        case ControlWord::Clbrdr:
            // The four \clbrdr words share one id, because a cell holds a single border width: the
            // last \brdrw given for any of its sides. finishTable then takes the widest in the
            // table.
            rowDef(rowTarget()).borderSide = true;
            return true;
        case ControlWord::BrdrNone:
            rowDef(rowTarget()).borderSide = false;
            return true;
        case ControlWord::BrdrStyle: {
            RowDef& d = rowDef(rowTarget());
            if (d.borderSide) {
                // A style word alone gives 15 twips, one pixel. A wider line set for an earlier
                // side of the cell is kept.
                d.next.border = std::max(d.next.border, 15);
            }
            return true;
        }
        case ControlWord::Brdrw: {
            RowDef& d = rowDef(rowTarget());
            // A width alone turns no border on; a style has to come first. The result lies between
            // 15 and 150 twips, 1 to 10 pixels, so \brdrw0 still gives a visible line.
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
    // \b and \b1 switch a property on, \b0 switches it off.
    const bool on = !t.hasParam || t.param != 0;
    if (paragraphWord(e, t, g.para) || tableWord(e, t)) {
        return;
    }
    switch (e->id) {
        case ControlWord::Ansi:
            charsetCodePage_ = 1252;
            break;
        case ControlWord::Mac:
            charsetCodePage_ = kMacRomanCodePage;
            break;
        case ControlWord::Pc:
            charsetCodePage_ = 437;
            break;
        case ControlWord::Pca:
            charsetCodePage_ = 850;
            break;
        case ControlWord::AnsiCpg:
            // docCodePage() prefers this to \ansi, \mac, \pc and \pca, whichever comes first in
            // the file.
            if (t.hasParam && t.param > 0) {
                ansiCodePage_ = t.param;
            }
            break;
        case ControlWord::Deff:
            if (t.hasParam) {
                deff_ = t.param;
            }
            break;
        case ControlWord::Uc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case ControlWord::U:
            unicode(t.param);
            break;
        case ControlWord::FontTable:
            g.dest = Dest::FontTable;
            break;
        case ControlWord::ColorTable:
            g.dest = Dest::ColorTable;
            colorSet_ = false;
            break;
        case ControlWord::ListTable:
            g.dest = Dest::ListTable;
            break;
        case ControlWord::ListOverrideTable:
            g.dest = Dest::ListOverrideTable;
            break;
        case ControlWord::F:
            if (t.hasParam) {
                g.chr.font = t.param;
            }
            break;
        case ControlWord::Fs:
            g.chr.halfPoints = (t.hasParam && t.param > 0) ? std::min(t.param, kMaxHalfPoints)
                                                           : kDefaultHalfPoints;
            break;
        case ControlWord::B:
            g.chr.bold = on;
            break;
        case ControlWord::I:
            g.chr.italic = on;
            break;
        case ControlWord::Ul:
            g.chr.underline = on;
            break;
        case ControlWord::UlNone:
            g.chr.underline = false;
            break;
        case ControlWord::Strike:
            g.chr.strike = on;
            break;
        case ControlWord::V:
            g.chr.hidden = on;
            break;
        case ControlWord::Super:
            g.chr.vertical = 1;
            break;
        case ControlWord::Sub:
            g.chr.vertical = -1;
            break;
        case ControlWord::NoSuperSub:
            g.chr.vertical = 0;
            break;
        case ControlWord::Up:
            // Raised by half-points: LibreOffice's superscript (\dn lowers: subscript).
            g.chr.vertical = (!t.hasParam || t.param > 0) ? 1 : 0;
            break;
        case ControlWord::Dn:
            g.chr.vertical = (!t.hasParam || t.param > 0) ? -1 : 0;
            break;
        case ControlWord::Cf:
            // Unlike a background, \cf0 is looked up in the table; it gives no colour when entry 0
            // is empty.
            g.chr.fg = t.hasParam ? t.param : -1;
            break;
        case ControlWord::Cb:
            // \cb, \chcbpat and \highlight all index the colour table; 0 means none.
            g.chr.bg = (t.hasParam && t.param > 0) ? t.param : -1;
            break;
        case ControlWord::Plain: {
            const QString href = g.chr.href;  // a link's text stays a link
            g.chr = CharProps{};
            g.chr.href = href;
            break;
        }
        case ControlWord::Upr:
            g.uprOuter = g.dest == Dest::Upr ? g.uprOuter : g.dest;
            g.dest = Dest::Upr;
            break;
        case ControlWord::Ud:
            if (g.dest == Dest::Upr) {
                g.dest = g.uprOuter;
            }
            break;
        case ControlWord::FldInst:
            if (g.dest == Dest::Text) {
                g.dest = Dest::FldInst;
                fldInst_.clear();
            }
            break;
        case ControlWord::FldRslt:
            // The target came with the state copied from the \field group, so the instruction's
            // group has to close before the result's opens. An empty target leaves the result as
            // plain text.
            g.chr.href = g.fieldHref;
            break;
        case ControlWord::Field:
            // A field in another field's result would otherwise inherit the outer target and
            // become a link even when its own instruction names none.
            g.fieldHref.clear();
            break;
        case ControlWord::ShpPict:
            break;  // a container: its \pict is the picture
        case ControlWord::Pict:
            // Only a picture in body text is read. The picture's members are shared by all
            // pictures of the file, so everything left from the last one is reset here; the goal
            // sizes in particular would otherwise decide the size of a picture that gives none.
            if (g.dest == Dest::Text) {
                g.dest = Dest::Pict;
                pictHeader_.clear();
                pictData_.clear();
                pictKind_.clear();
                pictNibble_ = -1;
                picw_ = pich_ = picwGoal_ = pichGoal_ = 0;
                scaleX_ = scaleY_ = 100;
            } else {
                g.dest = Dest::Skip;
            }
            break;
        case ControlWord::NestTableProps:
            g.nestProps = true;
            break;
        case ControlWord::ListTextDest:
            // A label is collected only in body text; within another destination it is skipped
            // rather than mixed into that content.
            g.dest = g.dest == Dest::Text ? Dest::ListText : Dest::Skip;
            break;
        case ControlWord::Pn:
            if (g.dest == Dest::Text) {
                g.dest = Dest::Pn;
                // Fresh for each \pn, so a start number or a suffix of the paragraph before does
                // not carry over.
                pnBuilding_ = PnProps{};
            } else {
                g.dest = Dest::Skip;
            }
            break;
        default:
            // In a label only characters count. A \par or \cell there must not end a paragraph or
            // move the cursor of the document.
            if (g.dest == Dest::ListText) {
                if (e->id == ControlWord::Tab) {
                    emitUnit(u'\t');
                } else if (e->id == ControlWord::Char) {
                    emitUnit(e->ch);
                }
                break;
            }
            if (g.dest != Dest::Text) {
                break;  // the ANSI half of an \upr: its content is the \ud part's
            }
            switch (e->id) {
                case ControlWord::Par:
                case ControlWord::Page:
                    paragraph();
                    break;
                case ControlWord::Sect:
                    // A section break ends a paragraph that has content and does nothing after a
                    // \par, so it adds no empty paragraph.
                    if (!pendingPar_ && blockHasContent_) {
                        paragraph();
                    }
                    break;
                case ControlWord::Line:
                    emitUnit(0x2028);
                    break;
                case ControlWord::Tab:
                    emitUnit(u'\t');
                    break;
                case ControlWord::Cell:
                    // \cell belongs to the outermost table, so nested tables still open are closed
                    // by it.
                    endCell(1);
                    break;
                case ControlWord::NestCell:
                    // \nestcell means a table inside a table, so depth 2 is assumed where \itap is
                    // missing or smaller.
                    endCell(std::max(2, g.para.depth()));
                    break;
                case ControlWord::Row:
                    endRow(1);
                    break;
                case ControlWord::NestRow:
                    endRow(std::max(2, g.para.depth()));
                    break;
                case ControlWord::Char:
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
    // One entry may be a group of its own or simply follow the last one's ';'. Both work, because
    // \fN starts an entry and the words after it refer to fontIndex_ until the next \fN.
    switch (e->id) {
        case ControlWord::F:
            if (t.hasParam) {
                startFont(t.param);
            }
            break;
        case ControlWord::FCharset:
            if (fontIndex_ >= 0 && t.hasParam) {
                int cp = codePageForCharset(t.param);
                // In a Mac document, the "ANSI" charset is the document's own (Mac Roman).
                if (t.param == 0 && charsetCodePage_ == kMacRomanCodePage) {
                    cp = kMacRomanCodePage;
                }
                // 0 stands for the document's code page, which is what a new FontEntry means
                // already.
                if (cp != 0) {
                    fonts_[fontIndex_].codePage = cp;
                }
            }
            break;
        case ControlWord::Cpg:
            if (fontIndex_ >= 0 && t.hasParam && t.param > 0) {
                // Names the code page outright and so replaces the one an earlier \fcharset led
                // to.
                fonts_[fontIndex_].codePage = t.param;
            }
            break;
        case ControlWord::Uc:
            state().uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case ControlWord::U:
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
        case ControlWord::Red:
            red_ = v;
            // One of the three words is enough to make the entry a colour: \red0\green0\blue0; is
            // black, while a bare ; is the automatic colour.
            colorSet_ = true;
            break;
        case ControlWord::Green:
            green_ = v;
            colorSet_ = true;
            break;
        case ControlWord::Blue:
            blue_ = v;
            colorSet_ = true;
            break;
        default:
            break;
    }
}

// A word counts only directly in the group it belongs to: \list in \listtable, \listlevel in
// \list, \leveltext in \listlevel, \listoverride in \listoverridetable. Elsewhere it is ignored,
// so badly nested tables lose entries but do not mix them.
void Reader::listTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::List:
            if (g.dest == Dest::ListTable) {
                g.dest = Dest::List;
                listBuilding_ = ListDef{};
            }
            break;
        case ControlWord::ListId:
            // The same word names the list in a \list group and refers to one in a \listoverride
            // group.
            if (g.dest == Dest::List) {
                listBuilding_.id = t.param;
            } else if (g.dest == Dest::ListOverride) {
                overrideId_ = t.param;
            }
            break;
        case ControlWord::ListLevel:
            if (g.dest == Dest::List) {
                g.dest = Dest::ListLevel;
                levelBuilding_ = LevelDef{};
            }
            break;
        case ControlWord::LevelNfc:
            if (g.dest == Dest::ListLevel) {
                levelBuilding_.nfc = t.param;
            }
            break;
        case ControlWord::LevelStartAt:
            if (g.dest == Dest::ListLevel) {
                levelBuilding_.start = t.param;
            }
            break;
        case ControlWord::LevelText:
            if (g.dest == Dest::ListLevel) {
                g.dest = Dest::LevelText;
                levelBuilding_.text.clear();
            }
            break;
        case ControlWord::ListOverride:
            if (g.dest == Dest::ListOverrideTable) {
                g.dest = Dest::ListOverride;
                overrideId_ = overrideLs_ = 0;
            }
            break;
        case ControlWord::Ls:
            if (g.dest == Dest::ListOverride) {
                overrideLs_ = t.param;
            }
            break;
        case ControlWord::U:
            if (g.dest == Dest::LevelText && levelBuilding_.text.size() < 64) {
                const int32_t v = t.param < 0 ? t.param + 65536 : t.param;
                // Stored as it is and not passed through emitUnit, as values below 9 are
                // placeholders for level numbers and shown() would drop them.
                levelBuilding_.text.append(QChar(char16_t(std::clamp(v, 0, 0xFFFF))));
            }
            skip_ = g.uc;
            break;
        case ControlWord::Uc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        default:
            break;
    }
}

// Fills pnBuilding_, which endDestination hands to the paragraph. The \pnlvl words set a style of
// their own and the style words replace it, so the order in the file matters: \pnlvlbody\pnucrm
// gives upper-case Roman numbers.
void Reader::pnWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::PnLvl:
            pnBuilding_.level = std::clamp(t.param, 1, 9);
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnLvlBlt:
            pnBuilding_.level = 10;
            pnBuilding_.style = QTextListFormat::ListDisc;
            break;
        case ControlWord::PnLvlBody:
            pnBuilding_.level = 11;
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnLvlCont:
            pnBuilding_.level = 0;  // continues the text without a number
            break;
        case ControlWord::PnDec:
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnUcLtr:
            pnBuilding_.style = QTextListFormat::ListUpperAlpha;
            break;
        case ControlWord::PnLcLtr:
            pnBuilding_.style = QTextListFormat::ListLowerAlpha;
            break;
        case ControlWord::PnUcRm:
            pnBuilding_.style = QTextListFormat::ListUpperRoman;
            break;
        case ControlWord::PnLcRm:
            pnBuilding_.style = QTextListFormat::ListLowerRoman;
            break;
        case ControlWord::PnStart:
            pnBuilding_.start = t.param;
            break;
        case ControlWord::PnTxtA:
            g.dest = Dest::PnTextAfter;
            break;
        case ControlWord::PnTxtB:
            g.dest = Dest::PnTextBefore;
            break;
        default:
            break;
    }
}

void Reader::pictWord(const WordEntry* e, const Token& t) {
    // Rebuilds the word as the file had it for kPictHeader. The length is tested before adding, so
    // the header can end slightly above 1024 bytes.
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
        case ControlWord::PictKind:
            pictKind_ = QString::fromLatin1(t.word);
            keep();
            break;
        case ControlWord::Picw:
            picw_ = v;
            keep();
            break;
        case ControlWord::Pich:
            pich_ = v;
            keep();
            break;
        case ControlWord::PicwGoal:
            // Goal sizes and scales are not kept as words. insertPicture turns them into the
            // image's width and height, and the size is held there from then on; \picw and \pich
            // describe the source and are kept as well.
            picwGoal_ = v;
            break;
        case ControlWord::PichGoal:
            pichGoal_ = v;
            break;
        case ControlWord::PicScaleX:
            // 0 or a missing number counts as 100 percent; a true 0 would shrink the picture to
            // the one-pixel minimum.
            scaleX_ = v > 0 ? v : 100;
            break;
        case ControlWord::PicScaleY:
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
        // Remembered for the next token. controlWord judges the word after it, while plain text or
        // another symbol in its place makes the group skipped.
        g.starred = true;
        return;
    }
    switch (s) {
        // Escaped braces and backslashes are ordinary text, so they join bytes_ without a flush
        // and also reach a font's name or a field's instruction.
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
        g.dest = Dest::Skip;
        return;
    }
    if (g.dest != Dest::Text && g.dest != Dest::ListText) {
        return;
    }
    // These three go out as Unicode units, since they are characters in their own right and not
    // bytes in the font's code page.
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
        g.dest = Dest::Skip;
    }
    switch (g.dest) {
        case Dest::Text:
        case Dest::ListText: {
            const int cp = currentCodePage();
            // bytes_ is decoded in one go with a single code page, so bytes of another one must
            // not join it.
            if (cp != bytesCodePage_ && !bytes_.isEmpty()) {
                flushBytes();
            }
            bytesCodePage_ = cp;
            bytes_.append(data);
            break;
        }
        case Dest::FontTable:
            for (const char c : data) {
                if (c == ';') {
                    endFontName();
                } else if (fontNameOpen_) {
                    fontBytes_.append(c);
                }
            }
            break;
        case Dest::ColorTable:
            for (const char c : data) {
                if (c == ';') {
                    // Each ';' adds an entry, empty ones too: leaving one out would shift the
                    // index of all colours after it.
                    colors_.push_back(colorSet_ ? std::optional<QColor>(QColor(red_, green_, blue_))
                                                : std::nullopt);
                    red_ = green_ = blue_ = 0;
                    colorSet_ = false;
                }
            }
            break;
        case Dest::Pict:
            for (const char c : data) {
                const int d = hexValue(c);
                // Whatever is no hex digit, such as the line breaks in the data, is passed over
                // without losing a first digit already held.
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
        case Dest::FldInst:
            if (fldInst_.size() < 4096) {
                fldInst_ += decoders_.decode(currentCodePage(), data);
            }
            break;
        case Dest::LevelText:
            // The length and placeholder units are bytes, not text: keep them as they are.
            for (const char c : data) {
                if (c != ';' && levelBuilding_.text.size() < 64) {
                    levelBuilding_.text.append(QChar(char16_t(static_cast<unsigned char>(c))));
                }
            }
            break;
        case Dest::PnTextBefore:
        case Dest::PnTextAfter: {
            // The text around a number is short, so adding stops once 16 characters are reached.
            // It is read as cp1252 whatever the font.
            QString& s = g.dest == Dest::PnTextBefore ? pnBuilding_.before : pnBuilding_.after;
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
    // Set before the destination is looked at, so the fallback is dropped in an instruction just
    // as in text.
    skip_ = state().uc;
    const Dest d = state().dest;
    const int32_t v = param < 0 ? param + 65536 : param;
    const char16_t u = v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t{0xFFFD};
    if (d == Dest::FldInst) {
        if (fldInst_.size() < 4096) {
            fldInst_.append(QChar(u));
        }
        return;
    }
    if (d != Dest::Text && d != Dest::ListText) {
        return;
    }
    emitUnit(u);
}

// In RTF the font gives bytes their meaning: 0xE4 is a Latin letter in code page 1252 and a
// Cyrillic one in 1251. A group without \f uses the \deff font, and a font that is unknown or has
// no code page of its own uses the document's.
int Reader::currentCodePage() const {
    const int index = stack_.back().chr.font < 0 ? deff_ : stack_.back().chr.font;
    const auto it = fonts_.find(index);
    if (it != fonts_.end() && it->second.codePage != 0) {
        return it->second.codePage;
    }
    return docCodePage();
}

// Called before whatever could change how the waiting bytes read or look: a brace, a control word,
// a symbol, the end of the file. Waiting until then keeps multi-byte characters whole.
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

// Called where a low half can no longer follow: before other text, at a \par, at a cell's end and
// at the end of the file.
void Reader::dropPendingHigh() {
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        appendText(u"\uFFFD");  // a high surrogate without its low half
    }
}

void Reader::appendText(QStringView s) {
    // A label is held back instead of inserted, because the words that make the paragraph a list
    // item may come after it, as \pn does after \pntext. The first content outside the label
    // settles it through resolveListText.
    if (state().dest == Dest::ListText) {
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

// The order counts. enterDepth may flush the old run into its cell and move the cursor; only there
// is the pending paragraph begun, and only then does new text join run_. Entering a table or
// another cell clears pendingPar_, so no extra paragraph arises. run_ is empty whenever
// pendingPar_ is set, since paragraph() flushes first.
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
    // Kept because the group that set the properties may close before the cell's end or the file's
    // end applies them.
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
        // The test against the block's start keeps the join within one paragraph; the character
        // before that start belongs to another paragraph or cell.
        if (pos > cursor_.block().position() && doc_->characterAt(pos - 1) == QChar(0xFFFC)) {
            QTextCursor before(doc_);
            before.setPosition(pos - 1);
            before.setPosition(pos, QTextCursor::KeepAnchor);
            QTextCharFormat prev = before.charFormat();
            const QString text = prev.stringProperty(kHiddenText);
            // Compared without its text, since f has none yet. What must agree then is the rest of
            // the format: font, size, colours and link.
            prev.clearProperty(kHiddenText);
            if (prev.objectType() == kHiddenTextObject && prev == f) {
                f.setProperty(kHiddenText, text + run_);
                // The selected old object is replaced by one that holds both texts.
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
    // Emptied before anything is passed on, so a label is settled once and cannot turn up in the
    // next paragraph.
    auto held = std::move(listText_);
    listText_.clear();
    if (isListParagraph(state().para)) {
        return;
    }
    for (const auto& [text, props] : held) {
        appendRun(text, props);
    }
}

// A \par ends the current block but does not begin the next; that waits for content. In "a\par\par
// b\par" the second \par finds one pending and makes the empty paragraph, b makes its own, and the
// last \par stays pending, so the document has three paragraphs and no empty one at its end.
void Reader::paragraph() {
    dropPendingHigh();
    resolveListText();
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();  // the paragraph before this \par was empty
    }
    flushRun();
    // RTF gives a paragraph the properties in force at its \par, so state().para is used here and
    // not blockPara_.
    applyParagraph(state().para, state().chr);
    pendingPar_ = true;
    blockHasContent_ = false;
}

void Reader::materializeParagraph() {
    pendingPar_ = false;
    // A fresh format, because insertBlock without one copies that of the paragraph before, list
    // membership included. Alignment is enough for now; applyParagraph sets the rest when the
    // paragraph ends.
    QTextBlockFormat bf;
    bf.setAlignment(state().para.align);
    cursor_.insertBlock(bf, charFormat(state().chr));
    blockHasContent_ = false;
}

// Follows \ls through the override table to the list's id and from there to its levels, and gives
// nullptr where a link is missing. A level deeper than the list defines takes its last one: \ilvl5
// in a list with a single level uses level 0.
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

// Has to be true before listFormat is called, which uses the result of levelFor unchecked. \pn is
// looked at first in both, so it wins over \ls.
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
        // Outline levels 1 to 9 indent by their number; bullets (10) and body numbering (11) by
        // one step.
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
        // For the units 2, 0, '.' the body is the placeholder 0 and a full stop: nothing before,
        // "." after. For 4, 0, '.', 1, '.', first is 0 and last is 2, so "1.1." at the second
        // level keeps only its own number and the last full stop.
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
    // Stored only where it is not 1, as listStart takes a missing property for 1.
    if (level->start != 1) {
        f.setProperty(kListStart, level->start);
    }
    return f;
}

// Gives the current block its final format and then puts it into its list. slot points to the
// place where the list for such a paragraph is remembered; it stays null for an ordinary paragraph
// and points to a null QPointer when the list has yet to be made.
void Reader::applyParagraph(const ParaProps& p, const CharProps& mark) {
    QTextBlockFormat bf;
    bf.setAlignment(p.align);
    const bool isList = isListParagraph(p);
    QTextListFormat lf;
    QPointer<QTextList>* slot = nullptr;
    if (isList) {
        lf = listFormat(p);
        if (p.pn.level != 0) {
            // \pn paragraphs in a row with equal properties are one list. A difference in any of
            // them, or a paragraph of another sort in between, begins a new list with its own
            // count.
            if (pnList_ == nullptr || !(pnListProps_ == p.pn)) {
                pnList_ = nullptr;
                pnListProps_ = p.pn;
            }
            slot = &pnList_;
        } else {
            // Lists by \ls go on after ordinary paragraphs between their items, because those
            // clear pnList_ but leave lists_ alone.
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
    // Qt moves a list item in by indent times indentWidth on its own, so this part is taken off
    // the margin. With \li720, which is 48 pixels, one step and an indent width of 40, the margin
    // is 8 and the text still stands at 48.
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
    // \sl360\slmult1 is 360 * 100 / 240 = 150 percent. Without \slmult, \sl360 is at least 24
    // pixels and \sl-360 exactly 24.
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
    // setBlockFormat replaces the whole format, and membership in a list is the object index
    // within it. A block that is in the right list already must carry its index over, or it would
    // drop out.
    const bool stays = slot != nullptr && *slot && cursor_.block().textList() == slot->data();
    if (stays) {
        bf.setObjectIndex((*slot)->objectIndex());  // already an item of its list
    }
    cursor_.setBlockFormat(bf);
    setMarkFormat(charFormat(mark));
    // Joined after setBlockFormat, which would wipe the membership out again. An empty slot means
    // no list yet, or one the document has deleted, so a new one is made and remembered for the
    // items to come.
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
        // The block is the cell's first paragraph when it begins at the cell's first position;
        // later paragraphs of the cell keep their background.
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
    // A definition read so far gives the number of columns. A nested table usually has its
    // definition after its cells, so it begins with one column, and placeInCell and endRow widen
    // it.
    const int columns = std::max<int>(1, static_cast<int>(rowDef(depth).cells.size()));
    if (!pendingPar_ && !blockHasContent_) {
        // The empty paragraph the table follows (a cell's or the document's first) takes the
        // formatting in effect, not the document's default.
        setMarkFormat(charFormat(state().chr));
    }
    // Starts bare; border, padding and widths come from the row definitions in finishTable.
    QTextTableFormat f;
    f.setBorder(0);
    f.setCellSpacing(0);
    f.setCellPadding(0);
    TableBuild t;
    // insertTable moves the cursor to the first cell, which is why a new TableBuild counts as
    // placed at row 0, column 0.
    t.table = cursor_.insertTable(1, columns, f);
    tables_.push_back(std::move(t));
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::placeInCell(TableBuild& t) {
    QTextTable* table = t.table;
    // A row is begun by its first content and not by the \row before it.
    if (!t.rowOpen) {
        flushRun();
        ++t.row;
        if (t.row >= table->rows()) {
            // The table grows to 2, 4, 8 rows and so on, which makes nine calls for 300 rows;
            // finishTable takes the unused ones away.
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
    // A row with more cells than the table has columns widens the table up to 63 columns. Beyond
    // that the text goes to the last column.
    if (t.col >= table->columns()) {
        if (table->columns() >= kMaxColumns) {
            t.col = table->columns() - 1;
        } else {
            table->appendColumns(t.col + 1 - table->columns());
        }
    }
    // The end of the cell and not its start, since the last column can already hold text when
    // further cells are added to it.
    cursor_ = table->cellAt(t.row, t.col).lastCursorPosition();
    t.placed = true;
    // The cell brings its first paragraph along, so a \par left pending elsewhere must not add
    // another.
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::exitTable() {
    // The last text has to be in its cell before finishTable removes rows and merges cells.
    flushRun();
    TableBuild t = std::move(tables_.back());
    tables_.pop_back();
    finishTable(t);
    rowDef(static_cast<int>(tables_.size()) + 1) = RowDef{};  // the next table's are its own
    // Qt keeps a paragraph after a table, and this position is its start. The text that follows
    // goes there, so no \par is pending.
    cursor_.setPosition(t.table->lastPosition() + 1);
    pendingPar_ = false;
    blockHasContent_ = false;
}

// Ends a cell of the table at depth, opening the table if need be: a \cell without \intbl still
// makes one. The cursor moves on only with the next content, through placeInCell.
void Reader::endCell(int depth) {
    dropPendingHigh();
    resolveListText();
    enterDepth(depth);
    // A \par right before \cell leaves an empty last paragraph in the cell, unlike at the end of
    // the file, where finish() adds none.
    if (pendingPar_) {
        materializeParagraph();
    }
    flushRun();
    // In {\pard\intbl\qc text}\cell the group with \qc has closed already, and blockPara_ still
    // knows it. An empty cell has just the current properties to go by.
    applyParagraph(blockHasContent_ ? blockPara_ : state().para, state().chr);
    // Taken after enterDepth, which can add to or remove from tables_ and would leave an earlier
    // reference dangling.
    TableBuild& t = tables_.back();
    // The column stops at the 63rd, so whatever further cells hold is added to the last one.
    if (t.col < kMaxColumns - 1 || t.col + 1 < t.table->columns()) {
        ++t.col;
    }
    t.placed = false;
    pendingPar_ = false;
    blockHasContent_ = false;
}

// Closes a row of the table at depth and records the definition in force, for finishTable to
// apply.
void Reader::endRow(int depth) {
    if (static_cast<int>(tables_.size()) < depth) {
        return;  // a row mark outside any table
    }
    while (static_cast<int>(tables_.size()) > depth) {
        exitTable();
    }
    TableBuild& t = tables_.back();
    // Nothing has come since the last \row, so a second one adds no row.
    if (!t.rowOpen) {
        return;
    }
    flushRun();
    // Read at the end of the row, so a definition serves whether it stands before the cells or, as
    // in nested tables, after them.
    const RowDef& def = rowDef(depth);
    const int cells = static_cast<int>(def.cells.size());
    if (cells > t.table->columns()) {
        t.table->appendColumns(cells - t.table->columns());
    }
    // Definitions are kept by row and applied when the table is complete: merging earlier would
    // disturb the cells that placeInCell counts on.
    if (static_cast<int>(t.rowCells.size()) <= t.row) {
        t.rowCells.resize(static_cast<std::size_t>(t.row) + 1);
    }
    t.rowCells[static_cast<std::size_t>(t.row)] = def.cells;
    // Strictly longer, so the first of the longest definitions decides widths, alignment and left
    // edge.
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
    // One entry per cell, row by row, so cell (r, c) is at r * columns + c. finishTable has to
    // call this before the first merge, while the formats are still those of the file.
    std::vector<std::vector<std::pair<QTextBlockFormat, QTextCharFormat>>> out;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            auto& cell = out.emplace_back();
            const QTextTableCell x = table->cellAt(r, c);
            for (auto it = x.begin(); !it.atEnd(); ++it) {
                // A frame here is a nested table, which has been finished on its own already.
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

// Does what needs the complete table: surplus rows go, then come format and shading, then the
// merges, and last the paragraph formats the merges disturbed. rowCells is indexed by row number,
// and the removal leaves those numbers valid since it cuts rows off the end.
void Reader::finishTable(TableBuild& t) {
    QTextTable* table = t.table;
    if (table->rows() > t.rowsUsed) {
        table->removeRows(t.rowsUsed, table->rows() - t.rowsUsed);
    }
    const int columns = table->columns();
    QTextTableFormat f = table->format();
    // The table gets one border width, the widest any cell asks for.
    int border = 0;
    for (const auto& row : t.rowCells) {
        for (const CellDef& c : row) {
            border = std::max(border, c.border);
        }
    }
    if (border > 0) {
        f.setBorder(twipsToPixels(border));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        // Neighbouring cells share one line; otherwise each would draw its own beside the other's.
        f.setBorderCollapse(true);
    }
    f.setAlignment(t.shape.align);
    // \trpaddl wins over \trgaph, even when it is 0.
    const int pad = t.shape.padLeft >= 0 ? t.shape.padLeft : t.shape.gap;
    if (pad > 0) {
        f.setCellPadding(twipsToPixels(pad));
    }
    if (t.shape.left != 0) {
        f.setProperty(kTableLeft, t.shape.left);
    }
    // Set only when one definition covers all columns. Otherwise some columns would have no width
    // to go by, and the layout is left to choose.
    if (static_cast<int>(t.widths.size()) == columns) {
        QList<QTextLength> widths;
        int left = t.shape.left;
        for (const CellDef& c : t.widths) {
            // With a left edge of -120 and edges at 1320 and 4200, the widths are 1440 and 2880
            // twips, 96 and 192 pixels. An edge not beyond the one before gives a column of free
            // width.
            const int w = std::min(c.right - left, kMaxTwips);
            widths << (w > 0 ? QTextLength(QTextLength::FixedLength, twipsToPixels(w))
                             : QTextLength());
            // An edge that goes back does not pull left with it, or the next column would count
            // the same stretch twice.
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
    // The definition of cell (r, c), or nullptr where the row has none for it; rows may define
    // fewer cells than the table has columns.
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
            // Spans are counted along the first row and the first column only. A cell with both
            // \clmgf and \clvmgf, two \clmrg cells after it and one \clvmrg cell below covers 3
            // columns and 2 rows.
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
            // Each cell of the rectangle must still be single. If one belongs to an earlier merge,
            // this merge is given up and the cells stay apart.
            for (int rr = r; rr < r + rowSpan && clear; ++rr) {
                for (int cc = c; cc < c + colSpan; ++cc) {
                    const QTextTableCell x = table->cellAt(rr, cc);
                    if (x.row() != rr || x.column() != cc || x.rowSpan() > 1 ||
                        x.columnSpan() > 1) {
                        clear = false;
                        break;
                    }
                    // Covered cells with content keep their paragraphs, empty ones count for
                    // nothing: a first cell with one paragraph, a covered one with a line of text
                    // and an empty one give keep = 1 + 1 + 0 = 2.
                    if ((rr != r || cc != c) && x.firstPosition() != x.lastPosition()) {
                        keep += topLevelBlocks(x);
                    }
                }
            }
            if (!clear) {
                continue;
            }
            // Saved once, before the first merge, and only for tables that have one; an empty
            // formats also tells the loop below that there is nothing to restore.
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
                // Stops at a paragraph with text, at the cell's first one, and behind a nested
                // table, where the character before the paragraph is a frame's end and not a
                // separator. Deleting there would damage content or structure.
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
            // A position covered by a merge gives the merged cell, whose paragraphs are restored
            // at its own row and column.
            if (cell.row() != r || cell.column() != c) {
                continue;
            }
            const auto& saved =
                formats[(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)) +
                        static_cast<std::size_t>(c)];
            std::size_t i = 0;
            // Paragraphs are matched by order, as far as the saved ones reach; those that came
            // from covered cells keep what the merge gave them.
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
    // A group with neither a kind nor data leaves nothing worth keeping.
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
    // The goal size comes first, then the source size, then the size found in the image:
    // \picwgoal2880 with \picscalex50 is 192 * 50 / 100 = 96 pixels.
    qreal w = picwGoal_ > 0
                  ? twipsToPixels(picwGoal_)
                  : (picw_ > 0 ? (pixels ? picw_ : picw_ * 96.0 / 2540.0) : natural.width());
    qreal h = pichGoal_ > 0
                  ? twipsToPixels(pichGoal_)
                  : (pich_ > 0 ? (pixels ? pich_ : pich_ * 96.0 / 2540.0) : natural.height());
    // The lower limit also covers a picture whose size is not known: the width of an invalid QSize
    // is -1, which becomes 1.
    w = std::clamp(w * scaleX_ / 100.0, 1.0, qreal{kMaxPicturePixels});
    h = std::clamp(h * scaleY_ / 100.0, 1.0, qreal{kMaxPicturePixels});

    QTextImageFormat f = charFormat(state().chr).toCharFormat().toImageFormat();
    // Set by hand, since toImageFormat keeps the character properties but does not make the format
    // an image's.
    f.setObjectType(QTextFormat::ImageObject);
    f.setWidth(w);
    f.setHeight(h);
    // Header and bytes go into the format for drawable pictures too, so a save can write back what
    // the file held.
    f.setProperty(kPictHeader, pictHeader_);
    f.setProperty(kPictData, pictData_);
    if (bitmap && natural.isValid()) {
        const QByteArray hash = QCryptographicHash::hash(pictData_, QCryptographicHash::Sha1);
        // Named by its content, so a picture that occurs many times is one resource in the
        // document.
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
            // Once 64 combinations of kind and size exist, further ones use one small image per
            // kind, named with size 0. The picture's own width and height stay in its format, so
            // only the drawn box is stretched.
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
    // Unlike in appendRun the waiting run always goes in first, because the picture is inserted at
    // once and has to stand after it.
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
    // any remembers that quotes were seen, so that "" counts as an argument although it is empty.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < inst.size(); ++i) {
        const QChar c = inst[i];
        if (c == u'"') {
            quoted = !quoted;
            // Within quotes a doubled backslash stands for one, as in a path to a file.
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
    // The group's fieldHref stays empty, so the result of another kind of field is plain text.
    if (args.isEmpty() || args.front().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) {
        return;
    }
    QString target, place;
    // HYPERLINK "a.htm" \l "top" \o "Tip" gives a.htm with the place top, joined below to
    // a.htm#top. The first argument that is no switch is the target, and later ones are ignored.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.compare(u"\\l", Qt::CaseInsensitive) == 0 && i + 1 < args.size()) {
            place = args[++i];
        } else if (a.startsWith(u'\\')) {
            const bool takesValue = a.size() == 2 && QStringView(u"otm").contains(a[1].toLower());
            // \o and \t take the next argument with them, otherwise a tip or a frame's name could
            // pass for the target.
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
    // The instruction's group has closed, so this is the group around it, from which the result's
    // group copies the target.
    state().fieldHref = target;
}

// Runs once, at the outermost closing brace or at the end of a truncated file, while stack_ still
// has an entry. What waits is emptied in the order text passes through: bytes, half a pair, label,
// run.
void Reader::finish() {
    flushBytes();
    dropPendingHigh();
    resolveListText();
    flushRun();
    if (!tables_.empty()) {
        // A cell cut off before its \cell still gets the properties of its last paragraph.
        if (!pendingPar_ && blockHasContent_) {
            applyParagraph(blockPara_, state().chr);
        }
        // Innermost first, so a nested table is finished before the merges of the table around it.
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
    // An index below 0 means the \deff font. If that font is missing as well, or has no name, the
    // text carries no family.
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
    // Gives nothing for -1, for an index outside the table and for an empty entry. The property is
    // then left unset, rather than set to black or white, so automatic colours stay automatic.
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
    // The link is part of the character format, so each run of a field's result carries the target
    // by itself.
    if (!p.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(p.href);
    }
    return f;
}

void Reader::startFont(int index) {
    // Ends an entry that lacks its ';' while fontIndex_ still points to it; afterwards its name
    // would go to the new font.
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

// Does nothing when no name is open, so a ';', the next \fN and a closing brace may all call it
// for the same entry.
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

// Replaces the whole content of doc. Both refusals come before doc is changed, so a failed call
// leaves it as it was. Anything that begins as RTF is read as far as it goes, and damage further
// on is no error.
Status read(const QByteArray& rtf, QTextDocument* doc) {
    if (doc == nullptr) {
        return Status::invalidArgument("no document to read rich text into");
    }
    if (!rtf.startsWith("{\\rtf")) {
        return Status::notSupported("not rich text: the data does not begin with {\\rtf");
    }
    // Kept to be put back at the end, as a caller may have undo switched off for reasons of its
    // own.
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
        // The inner scope ends the reader, with its cursor and converters, before a handler can
        // bring a layout into being; only the flag is needed after it.
        Reader reader(doc);
        reader.run(rtf);
        hidden = reader.hasHidden();
    }
    if (hidden && !laidOut) {
        registerObjectHandlers(doc);
    }
    doc->setUndoRedoEnabled(undo);
    // Comes last, since filling the document marks it as modified.
    doc->setModified(false);
    return Status::OK();
}

}  // namespace tally::rtf
