// The RTF reader's state: the group stack's entries, the properties a group carries, the
// tables, lists and row definitions being built, and the Reader that holds them. Private to
// the reader's files (src/records/rtf/reader), one per concern: control words (words.cpp), the
// token loop, groups, destinations and text (reader.cpp), fonts, colours and code pages
// (fonts.cpp), paragraphs (paragraphs.cpp), lists (lists.cpp), tables (tables.cpp), pictures
// (pictures.cpp) and fields (fields.cpp).
//
// Text goes straight into the document through one cursor. Paragraph properties are applied
// when the paragraph ends (\par, \cell), as RTF defines them. Tables are built as their cells
// come: a paragraph's table depth (\intbl, \itapN) says which table it belongs to, the cursor
// enters or leaves tables to match, and \cell, \nestcell, \row and \nestrow move it on. Row
// definitions (\trowd ... \cellx) give column widths, borders, shading and merges, applied
// when the table ends. Groups live on an explicit stack with a depth cap, so nesting costs
// memory only up to the cap and never the call stack.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <QTextList>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/rtf/codepage.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"
#include "records/rtf/tokenizer.h"

class QTextDocument;
class QTextTable;
class QTextTableCell;

namespace tally::rtf::detail {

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
constexpr qsizetype kProgressStep = qsizetype{64} * 1024;  // input between two reports of progress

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
    Shape,          // \shp, \shpinst: a shape's box and properties
    ShapeProperty,  // \sp
    ShapeName,      // \sn: the property's name
    ShapeValue,     // \sv: its value, a \pict for the picture properties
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
    Dest dest = Dest::Text;
    Dest uprOuter = Dest::Text;  // the destination an \upr group's \ud part reads into
    bool starred = false;        // "\*" seen: the next control word is an optional destination
    bool nestProps = false;      // inside \nesttableprops: row definitions are a nested table's
    CharProps chr;
    ParaProps para;
    int uc = 1;         // fallback units after \uN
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
    Shp,
    ShpInst,
    ShpLeft,
    ShpRight,
    ShpTop,
    ShpBottom,
    ShpProperty,  // \sp
    ShpName,      // \sn
    ShpValue,     // \sv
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

struct WordEntry {
    std::string_view name;
    ControlWord id;
    char16_t ch = 0;
};

// The entry for a control word, or nullptr for one the reader does not know.
const WordEntry* findWord(QByteArrayView word);

// Starred destinations ("{\*\word ...}") the reader reads; every other starred one is skipped.
bool readsStarred(ControlWord id);

inline int clampTwips(const Token& t) {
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

// A picture as its \pict gave it.
struct Picture {
    QByteArray header;  // the words written back: kind, source size and the like
    QByteArray data;
    QString kind;  // pngblip, jpegblip, emfblip, wmetafile, ...
    int nibble = -1;
    int picw = 0, pich = 0, picwGoal = 0, pichGoal = 0, scaleX = 100, scaleY = 100;
};

// A shape (\shp) being read: its box in twips and the pictures of its properties.
struct Shape {
    int left = 0, right = 0, top = 0, bottom = 0;
    QString property;  // the name of the property being read
    Picture picture;   // pib: the picture a picture frame shows
    Picture fill;      // fillBlip: the picture a shape is filled with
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

// A row of a table as its definition gave it, and how many cells its content went into.
struct RowShape {
    std::vector<CellDef> cells;
    int left = 0;
    int placed = 0;
};

// A table the reader is filling. Cells go into the Qt table in the order they come; when the
// table ends, its rows' cell edges give the columns they cover (tablegrid.cpp). A top-level
// table goes into parts of kTablePartRows rows (docprops.h): `table` is the part being filled,
// row and capacity count its rows, and `parts` holds those filled before it.
struct TableBuild {
    QTextTable* table = nullptr;
    int row = 0;
    int col = 0;
    int rowsUsed = 1;
    int capacity = 1;      // rows the Qt table has
    int expectedRows = 1;  // rows the table (a part: up to a part's rows) was seen to have
    bool rowOpen = true;
    bool placed = true;              // the cursor is in cell (row, col)
    std::vector<RowShape> rows;      // per row that ended with its definition, of all parts
    std::vector<CellDef> widths;     // the first definition of a full row
    RowDef shape;                    // alignment, gap, left edge of that row
    std::vector<QTextTable*> parts;  // the parts before `table`, each of kTablePartRows rows
    int firstRow() const { return static_cast<int>(parts.size()) * kTablePartRows; }
};

struct Grid;  // a table's columns, as its rows' cell edges give them (tablegrid.cpp)

class Reader {
public:
    explicit Reader(QTextDocument* doc) : doc_(doc), cursor_(doc) {}

    // Reads input into the document; progress, where set, is asked now and then, and false
    // from it ends the read there. False when it did.
    bool run(QByteArrayView input, const ReadProgress& progress);
    bool hasHidden() const { return hasHidden_; }

private:
    GroupState& state() { return stack_.back(); }
    const GroupState& state() const { return stack_.back(); }

    void openGroup();
    bool closeGroup();  // false once the outermost group has closed
    void endDestination(const GroupState& closed);
    void controlWord(const Token& t);
    void textWord(const WordEntry* e, const Token& t);
    bool documentWord(const WordEntry* e, const Token& t);
    bool characterWord(const WordEntry* e, const Token& t);
    bool destinationWord(const WordEntry* e);
    void contentWord(const WordEntry* e);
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
    void startTablePart();
    void exitTable();
    void endCell(int depth);
    void endRow(int depth);
    int rowsAhead(int depth, int most) const;
    void finishTable(TableBuild& t);
    void finishPart(const TableBuild& t, const Grid& grid);
    void shadeCells(const TableBuild& t, const Grid& grid);
    void mergeCells(const TableBuild& t, const Grid& grid);
    void dropCoveredParagraphs(const QTextTableCell& merged, int keep);

    // Pictures, shapes and fields.
    void pictBytes(QByteArrayView data);
    void endPicture();
    bool shapeWord(const WordEntry* e, const Token& t);
    void endShape();
    QString pictureImage(const Picture& p, bool drawable, QSize size);
    void insertPicture(const Picture& p, QSizeF size);
    void endFieldInstruction();

    // Font table.
    void startFont(int index);
    void flushFontBytes();
    void endFontName();

    QTextDocument* doc_;
    QTextCursor cursor_;
    QByteArrayView input_;
    qsizetype consumed_ = 0;  // of input_, by the tokens read so far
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

    // The picture and the shape being read.
    Picture pict_;
    Shape shape_;
    std::map<std::pair<QString, std::pair<int, int>>, QString> placeholders_;

    QString fldInst_;
    bool hasHidden_ = false;
};

}  // namespace tally::rtf::detail
