// What a word processor writes beyond character formatting: super- and subscript, paragraph
// layout, lists, tables, pictures, links and hidden text. Each fragment is read (the document
// has the construct), written (as word processors read it), and read back to the same
// document; a second save of our own file gives the same bytes.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "constructs_shape.h"
#include "docdump.h"
#include "longtable.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"

using namespace tally;

namespace {

// f0 Arial, f1 Symbol, f2 Courier New; colour 1 blue, colour 2 yellow. Lists: \ls1 bullets
// (a circle at level 2), \ls2 numbers "1." then "a)", \ls3 with no numbering.
QByteArray wrap(const QByteArray& body) {
    // Lists resolve in two steps: \ls names an override, which names a \listid. A level text
    // starts with its length, then the index of the level whose number goes there: \'02\'01) is
    // two characters, the second level's number and ")". Rows below rely on \ls2 defining just two
    // levels and on \ls9 not existing.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset2 Symbol;}"
           "{\\f2\\fmodern Courier New;}}{\\colortbl;\\red0\\green0\\blue255;\\red255\\green255"
           "\\blue0;}\r\n"
           "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1"
           "{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f1\\fi-360\\li720}{\\listlevel"
           "\\levelnfc23{\\leveltext\\'01o;}{\\levelnumbers;}\\f2\\fi-360\\li1440}\\listid10}"
           "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
           "{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1"
           "{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li1440}\\listid20}"
           "{\\list\\listtemplateid3{\\listlevel\\levelnfc255{\\leveltext\\'00;}}\\listid30}}"
           "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid20\\listoverridecount0\\ls2}{\\listoverride\\listid30"
           "\\listoverridecount0\\ls3}}\r\n" +
           body + "}";
}

// Gives the encoded file as lower-case hex digits, the form in which \pict takes its data.
QByteArray imageHex(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes.toHex();
}

QByteArray pngHex(int w, int h) {
    return imageHex(w, h, "PNG");
}

QString joined(const QStringList& l) {
    return l.join(u'\n');
}

// The shaded cells of a table and of the tables nested in it: "T(r,c)=#rrggbb", a nested
// table's after the path of the cell that holds it.
void shadedCells(QTextTable* table, const QString& path, QStringList* out) {
    // Lists a table's own cells row by row before it goes into the tables nested in them, so the
    // expected lists must follow that order.
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const QTextCharFormat f = cell.format();
            // For a position covered by a merge, cellAt() returns the merged cell, whose row and
            // column are those of its top left. This test therefore lists a merged cell once.
            if (cell.row() == r && cell.column() == c &&
                f.hasProperty(QTextFormat::BackgroundBrush) &&
                f.background().style() != Qt::NoBrush) {
                *out << path + QStringLiteral("T(%1,%2)=").arg(r).arg(c) +
                            f.background().color().name();
            }
        }
    }
    for (QTextFrame* child : table->childFrames()) {
        if (auto* inner = qobject_cast<QTextTable*>(child)) {
            // A nested table is a child frame of the table, not of a cell, so the cell that holds
            // it is looked up by the nested table's first position.
            const QTextTableCell holder = table->cellAt(inner->firstPosition());
            shadedCells(inner,
                        path + QStringLiteral("T(%1,%2)/").arg(holder.row()).arg(holder.column()),
                        out);
        }
    }
}

// Starts from the tables directly under the root frame; the overload above reaches the nested
// ones.
QStringList shadedCells(const QTextDocument& doc) {
    QStringList out;
    for (QTextFrame* child : doc.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            shadedCells(table, QString(), &out);
        }
    }
    return out;
}

// Reads a sample file, which must have the shape expected, and saves it: the save reads back to
// the same shape and saves to the same bytes again. Leaves the document and the save for more
// checks.
void checkSample(const QString& file, const QStringList& expected, QTextDocument* doc,
                 QByteArray* saved) {
    const Status s = rtf::loadFile(QFINDTESTDATA(file), doc);
    // A failed check returns from this helper but not from the test that called it, so the checks
    // a caller makes afterwards must cope with an empty document or an empty save.
    QVERIFY2(s.ok(), s.message().c_str());
    QCOMPARE(rtftest::shape(*doc), expected);
    *saved = rtf::write(*doc);
    QTextDocument back;
    QVERIFY(rtf::read(*saved, &back).ok());
    QCOMPARE(rtftest::shape(back), expected);
    // Shapes leave out fonts and colours; comparing the bytes of two saves also catches a change
    // in those.
    QCOMPARE(rtf::write(back), *saved);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot with a partner named with _data runs once for
// each row the partner adds, and fetches its columns by name.
class TestConstructs : public QObject {
    Q_OBJECT
private slots:
    void fragments_data();
    void fragments();
    void pictureDataIsWrittenBackUnchanged_data();
    void pictureDataIsWrittenBackUnchanged();
    void hiddenTextTakesNoRoom();
    void onlyTheRowDefinitionShadesACell_data();
    void onlyTheRowDefinitionShadesACell();
    void wordFile();
    void libreOfficeFile();
    void libreOfficeMerges();
    void libreOfficeShapes();
    void libreOfficeLists();
    void macFileReadsItsCodePages();
    void pastedHtmlSurvivesASave_data();
    void pastedHtmlSurvivesASave();
    void longTablesAreHeldInParts_data();
    void longTablesAreHeldInParts();
    void longTablesPlainTextIsOneTables();
    void longLinkTargetsComeBackWhole_data();
    void longLinkTargetsComeBackWhole();
};

// A row's RTF is the body that wrap() completes. Each string under "written" must occur somewhere
// in the save once its line ends are removed; an empty list checks nothing there, though the round
// trip is still made.
void TestConstructs::fragments_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("shape");    // rtftest::shape of what is read
    QTest::addColumn<QStringList>("written");  // in what the writer makes of it

    // Super- and subscript.
    QTest::newRow("super and sub, as Word writes them")
        << QByteArray("E = mc{\\super 2} and H{\\sub 2}O\\super x\\nosupersub y")
        << QStringList{"|E = mc^{2} and H_{2}O^{x}y"}
        << QStringList{
               "mc\\super 2\\nosupersub  and H\\sub 2\\nosupersub O\\super x\\nosupersub y"};
    // \nosupersub has to come before \par in the save, or the paragraph mark would be raised as
    // well.
    QTest::newRow("a paragraph that ends raised has its mark level with the line")
        << QByteArray("x{\\super 2}\\par y") << QStringList{"|x^{2}", "|y"}
        << QStringList{"x\\super 2\\nosupersub \\par"};
    QTest::newRow("up and dn, as LibreOffice writes them")
        << QByteArray("mc{\\up8 2} H{\\dn2 2}O{\\up0 z}") << QStringList{"|mc^{2} H_{2}Oz"}
        << QStringList{"mc\\super 2\\nosupersub  H\\sub 2\\nosupersub Oz\\par"};

    // Paragraph layout.
    QTest::newRow("left, right and first-line indents")
        << QByteArray("\\li1440\\ri720\\fi-360 x\\par\\pard\\li-200\\fi300 y")
        << QStringList{"li1440 ri720 fi-360 |x", "li-200 fi300 |y"}
        << QStringList{"\\li1440\\ri720\\fi-360", "\\li-200\\fi300"};
    QTest::newRow("space before and after")
        << QByteArray("\\sb240\\sa120 x") << QStringList{"sb240 sa120 |x"}
        << QStringList{"\\sb240\\sa120"};
    // The expected shape has neither sb nor sa, so negative values are read as zero.
    QTest::newRow("space before and after is never negative")
        << QByteArray("\\sb-240\\sa-120 x") << QStringList{"|x"} << QStringList{};
    // With \slmult1 the value counts in 240ths of a line: 360 / 240 is 150%. With \slmult0 a
    // positive value is a minimum in twips and a negative one an exact height, so -280 gives
    // "lh=280".
    QTest::newRow("line spacing: proportional, at least, exactly")
        << QByteArray("\\sl360\\slmult1 a\\par\\pard\\sl300\\slmult0 b\\par\\pard\\sl-280 c")
        << QStringList{"lh150% |a", "lh>=300 |b", "lh=280 |c"}
        << QStringList{"\\sl360\\slmult1", "\\sl300\\slmult0", "\\sl-280\\slmult0"};
    // A kind keyword comes before the \tx it applies to, and a \tx without one is a left stop. The
    // D in the shape is Qt's delimiter tab.
    QTest::newRow("tab stops: left, right, centre, decimal")
        << QByteArray("\\tx1440\\tqr\\tx4320\\tqc\\tx5760\\tqdec\\tx7200 a\\tab b")
        << QStringList{"tabL1440 tabR4320 tabC5760 tabD7200 |a\tb"}
        << QStringList{"\\tx1440\\tqr\\tx4320\\tqc\\tx5760\\tqdec\\tx7200"};
    QTest::newRow("a tab kind holds for the next stop only")
        << QByteArray("\\tqr\\tx1440\\tx2880\\tqc\\tx4320\\tx5760 a")
        << QStringList{"tabR1440 tabL2880 tabC4320 tabL5760 |a"}
        << QStringList{"\\tqr\\tx1440\\tx2880\\tqc\\tx4320\\tx5760"};
    QTest::newRow("pard resets the layout")
        << QByteArray("\\li720\\sb100\\tx500\\qc a\\par\\pard b")
        << QStringList{"li720 sb100 tabL500 centre |a", "|b"} << QStringList{};

    // Lists.
    QTest::newRow("Word bullets and numbers; the labels are the list's")
        << QByteArray(
               "{\\listtext\\f1 \\'b7\\tab}\\ls1\\fi-360\\li720 One\\par"
               "{\\listtext\\f1 \\'b7\\tab}\\ls1 Two\\par\\pard"
               "{\\listtext 1.\\tab}\\ls2\\fi-360\\li720 First\\par"
               "{\\listtext 2.\\tab}\\ls2\\fi-360\\li720 Second")
        << QStringList{"list:disc1#1 li720 |One", "list:disc1#2 li720 |Two",
                       "list:decimal1#1 li720 |First", "list:decimal1#2 li720 |Second"}
        << QStringList{"{\\listtext\\pard\\plain\\f0\\fs24 1.\\tab}",
                       "\\ls1\\ilvl0",
                       "\\ls2\\ilvl0",
                       "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}",
                       "\\levelnfc0",
                       "\\levelnfc23",
                       "{\\leveltext \\'02\\'00.;}"};
    // These items state no \li, and the \li720 of the list level is not used: they sit at one
    // indent step, 40 pixels or li600, and at two steps, li1200. B counts on as 2 after the deeper
    // items, while b1 starts again at 1.
    QTest::newRow("a deeper level starts afresh after a higher item")
        << QByteArray(
               "\\ls2\\ilvl0 A\\par\\ls2\\ilvl1 a1\\par\\ls2\\ilvl1 a2\\par\\pard\\ls2\\ilvl0 "
               "B\\par"
               "\\ls2\\ilvl1 b1")
        << QStringList{"list:decimal1#1 li600 |A", "list:alpha2'#)'#1 li1200 |a1",
                       "list:alpha2'#)'#2 li1200 |a2", "list:decimal1#2 li600 |B",
                       "list:alpha2'#)'#1 li1200 |b1"}
        << QStringList{"\\levelnfc4", "{\\leveltext \\'02\\'00);}"};
    // \ilvl counts from 0 and the shape's level from 1, so \ilvl1 shows as "circle2".
    QTest::newRow("a circle bullet at the second level")
        << QByteArray("\\ls1\\ilvl1 x") << QStringList{"list:circle2#1 li1200 |x"} << QStringList{};
    // The style comes from the second level, the last one defined, but the depth stays as asked
    // for: \ilvl4 is level 5, indented 5 x 600 = 3000 twips.
    QTest::newRow("a level the list does not define takes its last defined one")
        << QByteArray("\\ls2\\ilvl4 x") << QStringList{"list:alpha5'#)'#1 li3000 |x"}
        << QStringList{};
    // Here the numbering stands in the paragraph itself. Num and Num2 have the same \pn settings,
    // so they count 1 and 2 in one list; the capital letter with ")" starts another. The text
    // after the number comes from \pntxta.
    QTest::newRow("old paragraph numbering (pn): bullets, then numbers")
        << QByteArray(
               "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-360"
               "\\li720 Dot\\par\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}Num"
               "\\par{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta "
               ".}}Num2\\par\\pard{\\pntext"
               " A)\\tab}{\\*\\pn\\pnlvlbody\\pnucltr{\\pntxta )}}Up")
        << QStringList{"list:disc1#1 li720 |Dot", "list:decimal1#1 li600 |Num",
                       "list:decimal1#2 li600 |Num2", "list:ALPHA1'#)'#1 li600 |Up"}
        << QStringList{"\\levelnfc3"};
    // wrap() defines no \ls9, and the second paragraph has a \pntext but no \pn, so there is no
    // list to draw the label and dropping it would lose text. \'95 is the bullet U+2022 in the
    // Windows Latin code page.
    QTest::newRow("a label without a list definition stays text")
        << QByteArray("{\\listtext 1.\\tab}\\ls9 item\\par{\\pntext\\'95\\tab}other")
        << QStringList{"|1.\titem", QStringLiteral("|\u2022\tother")} << QStringList{};
    // The level of \ls3 has number format 255, no number, so the label is dropped instead of
    // becoming a stray tab. \li720 holds for the second paragraph too, as no \pard comes between.
    QTest::newRow("a list without numbering is plain paragraphs, its label no text")
        << QByteArray("{\\listtext\\pard\\plain \\tab}\\ls3\\li720 x\\par{\\listtext \\tab}\\ls3 y")
        << QStringList{"li720 |x", "li720 |y"} << QStringList{};

    // Tables.
    QTest::newRow("a table of two rows with column widths")
        << QByteArray(
               "\\trowd\\trgaph108\\cellx2000\\cellx5000\\intbl A1\\cell B1\\cell\\row"
               "\\trowd\\trgaph108\\cellx2000\\cellx5000\\intbl A2\\cell B2\\cell\\row\\pard after")
        << QStringList{"|", "T(0,0) |A1", "T(0,1) |B1", "T(1,0) |A2", "T(1,1) |B2", "|after"}
        << QStringList{
               "\\trowd\\trgaph108\\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3\\cellx2000"
               "\\cellx5000",
               "\\intbl\\ql\\f0\\fs24 A1\\cell", "\\row"};
    // \par adds a paragraph to the cell and \cell ends its last one. Qt keeps a paragraph before
    // and after a table, which is why a lone "|" stands at each end of the shape.
    QTest::newRow("paragraphs in a cell")
        << QByteArray("\\trowd\\cellx3000\\intbl one\\par\\intbl two\\cell\\row")
        << QStringList{"|", "T(0,0) |one", "T(0,0) |two", "|"}
        << QStringList{"\\fs24 one\\par", "\\fs24 two\\cell"};
    // The columns are known only after the cells have been read, from \nesttableprops.
    // \nonesttables holds a \par for readers without nested tables and must not add a paragraph
    // here. The outer cell keeps an empty paragraph on both sides of the inner table.
    QTest::newRow("nested table, as Word writes it (row properties last)")
        << QByteArray(
               "\\trowd\\cellx2000\\cellx6000\\intbl RCA\\cell\\intbl\\itap2 RCA 0\\nestcell"
               "\\intbl\\itap2 LM 0\\nestcell{\\*\\nesttableprops\\trowd\\cellx3000\\cellx4500"
               "\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\row")
        << QStringList{"|",
                       "T(0,0) |RCA",
                       "T(0,1) |",
                       "T(0,1)/T(0,0) |RCA 0",
                       "T(0,1)/T(0,1) |LM 0",
                       "T(0,1) |",
                       "|"}
        << QStringList{"\\intbl\\itap2\\ql\\f0\\fs24 RCA 0\\nestcell",
                       "{\\*\\nesttableprops\\trowd\\trgaph0\\cellx3000\\cellx4500\\nestrow}"
                       "{\\nonesttables\\par}"};
    // A merge across is saved as one wide cell, so \cellx1000 is gone from the first row. A merge
    // down keeps a cell in each row, marked \clvmgf in the first and \clvmrg below it.
    QTest::newRow("merged cells across and down")
        << QByteArray(
               "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl wide\\cell\\cell c"
               "\\cell\\row\\trowd\\clvmgf\\cellx1000\\cellx2000\\cellx3000\\intbl tall\\cell "
               "y\\cell"
               " z\\cell\\row\\trowd\\clvmrg\\cellx1000\\cellx2000\\cellx3000\\intbl\\cell q\\cell "
               "r"
               "\\cell\\row")
        << QStringList{"|",         "T(0,0+1x2) |wide", "T(0,2) |c", "T(1,0+2x1) |tall",
                       "T(1,1) |y", "T(1,2) |z",        "T(2,1) |q", "T(2,2) |r",
                       "|"}
        << QStringList{"\\trowd\\trgaph0\\cellx2000\\cellx3000\\pard", "\\clvmgf\\cellx1000",
                       "\\clvmrg\\cellx1000"};
    // The rows' edges together give the columns 1000, 2000 and 3000. A cell that ends at 2000
    // covers the first two; one that runs from 1000 to 3000 covers the last two and, merged down
    // over two rows, becomes "+2x2".
    QTest::newRow("a wide cell covers the columns of its edges, a tall one beside it")
        << QByteArray(
               "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl A1\\cell B1\\cell C1\\cell\\row"
               "\\trowd\\cellx2000\\clvmgf\\cellx3000\\intbl AB2 wide\\cell C23 tall\\cell\\row"
               "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\intbl A3\\cell "
               "B3\\cell\\cell\\row"
               "\\trowd\\cellx1000\\clvmgf\\cellx3000\\intbl A4\\cell BC45 big\\cell\\row"
               "\\trowd\\cellx1000\\clvmrg\\cellx3000\\intbl A5\\cell\\cell\\row")
        << QStringList{"|",
                       "T(0,0) |A1",
                       "T(0,1) |B1",
                       "T(0,2) |C1",
                       "T(1,0+1x2) |AB2 wide",
                       "T(1,2+2x1) |C23 tall",
                       "T(2,0) |A3",
                       "T(2,1) |B3",
                       "T(3,0) |A4",
                       "T(3,1+2x2) |BC45 big",
                       "T(4,0) |A5",
                       "|"}
        << QStringList{"\\trowd\\trgaph0\\cellx2000\\clvmgf\\cellx3000\\pard",
                       "\\trowd\\trgaph0\\cellx1000\\clvmgf\\cellx3000\\pard",
                       "\\trowd\\trgaph0\\cellx1000\\clvmrg\\cellx3000\\pard"};
    // Counted in order, the second cell of the second row would be in column 1; its edges, 2000 to
    // 3000, put it in column 2. Bold text, alignment, tab stops and the nested table must all go
    // with it.
    QTest::newRow("a cell moves to the column it starts at with its paragraphs and tables")
        << QByteArray(
               "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"
               "\\trowd\\cellx2000\\cellx3000\\pard\\intbl wide\\cell\\pard\\intbl\\qc{\\b "
               "one}\\par"
               "\\pard\\intbl\\tx500 two\\par\\pard\\intbl\\itap2 "
               "in\\nestcell{\\*\\nesttableprops\\trowd"
               "\\cellx2500\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\row")
        << QStringList{"|",
                       "T(0,0) |a",
                       "T(0,1) |b",
                       "T(0,2) |c",
                       "T(1,0+1x2) |wide",
                       "T(1,2) centre |one",
                       "T(1,2) tabL500 |two",
                       "T(1,2)/T(0,0) |in",
                       "T(1,2) |",
                       "|"}
        << QStringList{"\\trowd\\trgaph0\\cellx2000\\cellx3000\\pard"};
    // The item "two" must stay in the list of "one" when its cell moves: it still counts as number
    // 2.
    QTest::newRow("a list item moves to the column it starts at, in its list")
        << QByteArray(
               "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"
               "\\trowd\\cellx2000\\cellx3000\\pard\\intbl\\ls2 one\\cell\\pard\\intbl\\ls2 "
               "two\\cell"
               "\\row")
        << QStringList{"|",
                       "T(0,0) |a",
                       "T(0,1) |b",
                       "T(0,2) |c",
                       "T(1,0+1x2) list:decimal1#1 li600 |one",
                       "T(1,2) list:decimal1#2 li600 |two",
                       "|"}
        << QStringList{};
    // The merged cell keeps its own two paragraphs, the empty one with its tab stop included. The
    // covered cell's empty paragraph does not become a third.
    QTest::newRow("a merged cell keeps its paragraphs and their layout")
        << QByteArray(
               "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx3000\\intbl a\\par\\pard\\intbl\\tx560 "
               "\\cell\\pard\\intbl\\cell\\row\\trowd\\cellx1000\\cellx3000\\intbl b\\cell "
               "c\\cell\\row")
        << QStringList{"|", "T(0,0+1x2) |a", "T(0,0+1x2) tabL560 |", "T(1,0) |b", "T(1,1) |c", "|"}
        << QStringList{};
    // Unit 3 means the padding is in twips, so 150 wins over the gap of 50. Unit 0 makes the
    // padding void, so the gap of 60 is used. A save writes the one value as both gap and padding.
    QTest::newRow("cell padding in twips (trpaddfl3), otherwise the gap")
        << QByteArray(
               "\\trowd\\trgaph50\\trpaddl150\\trpaddfl3\\cellx1000\\intbl a\\cell\\row\\pard"
               " b\\par\\trowd\\trgaph60\\trpaddl150\\trpaddfl0\\cellx1000\\intbl c\\cell\\row")
        << QStringList{"|", "T(0,0) |a", "|b", "T(0,0) |c", "|"}
        << QStringList{"\\trowd\\trgaph150\\trpaddl150", "\\trowd\\trgaph60\\trpaddl60"};
    // The save has its own colour table, so yellow moves from number 2 to 1. Borders given for the
    // top and bottom come back on the left side too, and 10 twips become one whole pixel, 15.
    QTest::newRow("cell shading and borders")
        << QByteArray(
               "\\trowd\\clcbpat2\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx2000\\int"
               "bl"
               " x\\cell\\row")
        << QStringList{"|", "T(0,0) |x", "|"}
        << QStringList{"\\clcbpat1\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15"};
    // 22 inches are 22 x 1440 = 31680 twips. The first column, whose \cellx has no number, is
    // written 360 wide, so the second ends at 360 + 31680 = 32040.
    QTest::newRow("a column wider than any page is capped at 22 inches")
        << QByteArray("\\trowd\\cellx\\cellx300100\\intbl a\\cell b\\cell\\row")
        << QStringList{"|", "T(0,0) |a", "T(0,1) |b", "|"} << QStringList{"\\cellx360\\cellx32040"};
    // The expected font table holds Courier New alone, so no paragraph, the empty last one
    // included, may fall back to Arial.
    QTest::newRow("the paragraph after a table that ends the file takes the font in effect")
        << QByteArray("\\trowd\\cellx1000\\intbl\\f2 a\\cell\\row")
        << QStringList{"|", "T(0,0) |a", "|"}
        << QStringList{"{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}}"};
    // With no \trowd to give edges, \cell alone counts the columns and \row the rows.
    QTest::newRow("a table without row definitions still has its cells")
        << QByteArray("\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row\\pard e")
        << QStringList{"|", "T(0,0) |a", "T(0,1) |b", "T(1,0) |c", "T(1,1) |d", "|e"}
        << QStringList{};

    // Pictures.
    const QByteArray png = pngHex(4, 3);
    // The goal size is in twips: 1440 x 1080 is 96 x 72 pixels. The save puts a line end between
    // the last keyword and the data; with line ends removed, the hex digits follow the goal height
    // directly in the expected string.
    QTest::newRow("PNG at its goal size")
        << QByteArray("a{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal1080 " + png + "}b")
        << QStringList{"|a<picture 96x72 image>b"}
        << QStringList{"{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal1080" +
                       QString::fromLatin1(png.left(40))};
    // Scales are percentages: 60 twips x 2400% = 1440, or 96 pixels, and 45 x 200% = 90, or 6
    // pixels. The save writes the scaled size as the goal.
    QTest::newRow("a picture's scale is part of its size")
        << QByteArray("{\\pict\\pngblip\\picwgoal60\\pichgoal45\\picscalex2400\\picscaley200 " +
                      png + "}")
        << QStringList{"|<picture 96x6 image>"} << QStringList{"\\picwgoal1440\\pichgoal90"};
    const QByteArray jpeg = imageHex(6, 4, "JPEG");
    // Stops here if Qt has no JPEG support in this environment: the image would then be empty and
    // the row below would test nothing.
    QVERIFY(jpeg.startsWith("ffd8"));
    QTest::newRow("JPEG at its goal size")
        << QByteArray("{\\pict\\jpegblip\\picw6\\pich4\\picwgoal1800\\pichgoal1200 " + jpeg + "}")
        << QStringList{"|<picture 120x80 image>"}
        << QStringList{"{\\pict\\jpegblip\\picw6\\pich4\\picwgoal1800\\pichgoal1200" +
                       QString::fromLatin1(jpeg.left(40))};
    QTest::newRow("PNG without a goal size takes its pixels")
        << QByteArray("{\\pict\\pngblip " + png + "}") << QStringList{"|<picture 4x3 image>"}
        << QStringList{};
    // Both groups stand for one picture, so exactly one may appear. The property text in \picprop
    // is not document text.
    QTest::newRow("Word's shppict picture, not its metafile fallback")
        << QByteArray("{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip " + png +
                      "}}{\\nonshppict{\\pict\\wmetafile8 0100}}")
        << QStringList{"|<picture 4x3 image>"} << QStringList{};
    // Without a goal size, a metafile's \picw and \pich count in hundredths of a millimetre: 2540
    // is 25.4 mm, one inch, so 96 pixels, and the save states it as a goal of 1440.
    QTest::newRow("metafiles are placeholders of their size")
        << QByteArray(
               "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 0100}"
               "{\\pict\\emfblip\\picw2540\\pich2540 01000000}")
        << QStringList{"|<picture 96x48 wmetafile><picture 96x96 emfblip>"}
        << QStringList{
               "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720"
               "0100}",
               "{\\pict\\emfblip\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440"
               "01000000}"};
    // \bin3 makes the next three bytes raw data, so the braces and the backslash in them do not
    // end the group. They are saved as hex, 7b 7d 5c, right after the goal height of 150.
    QTest::newRow("picture data given as bin")
        << QByteArray("{\\pict\\wmetafile8\\picwgoal150\\pichgoal150\\bin3 {}\\}")
        << QStringList{"|<picture 10x10 wmetafile>"} << QStringList{"\\pichgoal1507b7d5c}"};
    // The size comes from the shape's edges: 1540 - 100 = 1440 twips is 96 pixels, and 720 is 48.
    // The fallback in \shprslt would show the picture a second time, and the second shape has no
    // picture, so it leaves nothing between b and c.
    QTest::newRow("a shape's picture, at the shape's size; its other parts are not text")
        << QByteArray(
               "a{\\shp{\\*\\shpinst\\shpleft100\\shptop0\\shpright1540\\shpbottom720"
               "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn wzName}{\\sv Picture 1}}{\\sp{\\sn pib}"
               "{\\sv {\\pict\\pngblip\\picw4\\pich3 " +
               png +
               "}}}{\\shptxt box text}}{\\shprslt{\\pict\\wmetafile8 0100}}}b"
               "{\\shp{\\*\\shpinst\\shpright500\\shpbottom500{\\sp{\\sn shapeType}{\\sv 1}}}}c")
        << QStringList{"|a<picture 96x48 image>bc"}
        << QStringList{"{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal720"};
    QTest::newRow("shape properties outside a shape are not text")
        << QByteArray("a{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}b")
        << QStringList{"|ab"} << QStringList{};
    // Bytes that can't be drawn still belong to the user's file: they are kept at 300 / 15 = 20
    // pixels and saved as they came. The expected string is \pichgoal300 followed by the data
    // 0102.
    QTest::newRow("a PNG that does not decode is kept as a placeholder")
        << QByteArray("{\\pict\\pngblip\\picwgoal300\\pichgoal300 0102}")
        << QStringList{"|<picture 20x20 pngblip>"} << QStringList{"\\pichgoal3000102}"};

    // Links.
    QTest::newRow("HYPERLINK keeps its target")
        << QByteArray(
               "See {\\field{\\*\\fldinst {HYPERLINK \"https://example.com/a?b=1\" \\\\o \"tip\"}}"
               "{\\fldrslt {\\ul\\cf1 the site}}} now")
        << QStringList{"|See [the site](https://example.com/a?b=1) now"}
        << QStringList{
               "{\\field{\\*\\fldinst HYPERLINK \"https://example.com/a?b=1\"}{\\fldrslt"
               " \\ul\\cf1 the site}} now\\par"};
    // The switch \l names a place inside the document. It is held as a target that starts with "#"
    // and turned back into the switch on saving.
    QTest::newRow("a link to a place in the document")
        << QByteArray("{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt below}}")
        << QStringList{"|[below](#part2)"} << QStringList{"HYPERLINK \\\\l \"part2\""};
    // A backslash is escaped twice, once for the field instruction and once for RTF, so one in the
    // target is four in the file. The %22 is part of the target and is not decoded.
    QTest::newRow("a link target with backslashes and spaces")
        << QByteArray(
               "{\\field{\\*\\fldinst HYPERLINK \"C:\\\\\\\\Notes\\\\\\\\a %22b%22 c.rtf\"}"
               "{\\fldrslt x}}")
        << QStringList{"|[x](C:\\Notes\\a %22b%22 c.rtf)"}
        << QStringList{"HYPERLINK \"C:\\\\\\\\Notes\\\\\\\\a %22b%22 c.rtf\""};
    // The three runs differ in format but share one target, so the shape shows one link, and the d
    // after the field is outside it.
    QTest::newRow("a link whose result has several runs")
        << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt {\\b a}{\\i b}\\plain c}}d")
        << QStringList{"|[abc](u)d"} << QStringList{};
    QTest::newRow("other fields keep their result as text")
        << QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}") << QStringList{"|3"}
        << QStringList{};

    // Hidden text.
    QTest::newRow("hidden text is kept, hidden")
        << QByteArray("Shown{\\v  secret {\\b bold}}\\v0  text")
        << QStringList{"|Shown<hidden: secret ><hidden:bold> text"}
        << QStringList{"Shown{\\v  secret }{\\b\\v bold} text\\par"};
}

// Reads, saves and reads again, and checks each stage, so a failure tells whether the reader or
// the writer lost the construct.
void TestConstructs::fragments() {
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, shape);
    QFETCH(QStringList, written);

    QTextDocument doc;
    QVERIFY(rtf::read(wrap(rtf), &doc).ok());
    QCOMPARE(joined(rtftest::shape(doc)), joined(shape));
    // The shape shows just some of the formatting. This catches a property the reader sets that a
    // save would silently drop.
    QCOMPARE(rtftest::foreignProperties(doc), QStringList{});

    const QByteArray out = rtf::write(doc);
    const QByteArray flat = QByteArray(out).replace("\r\n", "");  // line ends mean nothing
    for (const QString& w : written) {
        QVERIFY2(flat.contains(w.toLatin1()), qPrintable(w + "\n-- in --\n" + out));
    }
    for (const char ch : out) {
        QVERIFY(static_cast<unsigned char>(ch) < 0x80);
    }
    QTextDocument back;
    QVERIFY(rtf::read(out, &back).ok());
    QCOMPARE(joined(rtftest::shape(back)), joined(shape));
    // Compares fonts, colours and the marks of empty paragraphs, which the shape leaves out.
    QCOMPARE(rtftest::dump(back), rtftest::dump(doc));
    QCOMPARE(rtf::write(back), out);
}

// The test's bytes are no real picture of any of these kinds, JPEG included. The keywords after
// \pict, such as \picbmp, must also come back as they were and in the same order.
void TestConstructs::pictureDataIsWrittenBackUnchanged_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("WMF") << QByteArray("\\wmetafile8\\picbmp\\picbpp4");
    QTest::newRow("EMF") << QByteArray("\\emfblip");
    QTest::newRow("Mac PICT") << QByteArray("\\macpict");
    QTest::newRow("device-independent bitmap") << QByteArray("\\dibitmap0\\wbmwidthbytes4");
    QTest::newRow("JPEG") << QByteArray("\\jpegblip");
}

void TestConstructs::pictureDataIsWrittenBackUnchanged() {
    QFETCH(QByteArray, kind);
    QByteArray data;
    // 7919 is odd, so each run of 256 bytes holds every byte value once: 0, 239, 222 and so on.
    // Data of 3000 bytes is also long enough to be broken over several lines.
    for (int i = 0; i < 3000; ++i) {
        data.append(static_cast<char>((i * 7919) & 0xFF));
    }
    QTextDocument doc;
    QVERIFY(
        rtf::read(wrap("{\\pict" + kind + "\\picwgoal720\\pichgoal360 " + data.toHex() + "}"), &doc)
            .ok());
    const QByteArray out = rtf::write(doc);
    QVERIFY2(out.contains("{\\pict" + kind + "\\picwgoal720\\pichgoal360\r\n"), out.constData());
    // 14 is the length of the text searched for, 12 characters and the line end. The check above
    // has already made sure that it is there.
    const qsizetype at = out.indexOf("\\pichgoal360\r\n") + 14;
    const QByteArray hex = out.mid(at, out.indexOf('}', at) - at).replace("\r\n", "");
    QCOMPARE(QByteArray::fromHex(hex), data);
}

// Lays out the same letters with and without a hidden part between them and compares where the
// text ends. Both documents get the same width, so their positions can be compared.
void TestConstructs::hiddenTextTakesNoRoom() {
    QTextDocument shown, hidden;
    shown.setTextWidth(1000);
    hidden.setTextWidth(1000);
    QVERIFY(rtf::read(wrap("abcd"), &shown).ok());
    QVERIFY(rtf::read(wrap("ab{\\v a long hidden remark}cd"), &hidden).ok());
    (void)shown.size();  // lays both out
    (void)hidden.size();
    QCOMPARE(shown.begin().layout()->lineCount(), 1);
    QCOMPARE(hidden.begin().layout()->lineCount(), 1);
    const QTextLine a = shown.begin().layout()->lineAt(0);
    const QTextLine b = hidden.begin().layout()->lineAt(0);
    // The text after the hidden part ends where it would without it.
    QCOMPARE(b.cursorToX(hidden.begin().length() - 1), a.cursorToX(shown.begin().length() - 1));
    // The hidden text is a single object character in the document, whatever its length. Position
    // 2 is before it and position 3 after it, so equal places mean it has no width.
    QCOMPARE(b.cursorToX(3), b.cursorToX(2));
}

// In Qt a cell's format is that of its first paragraph's mark, so a shaded mark there must
// not shade the cell: only \clcbpat does, in the pane and in what a save writes.
void TestConstructs::onlyTheRowDefinitionShadesACell_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("shaded");
    QTest::newRow("cell shading")
        << QByteArray("\\trowd\\clcbpat2\\cellx2000\\cellx4000\\intbl x\\cell y\\cell\\row")
        << QStringList{"T(0,0)=#ffff00"};
    // \cb2 is still in effect at \cell, so the paragraph mark is yellow as well as the text.
    QTest::newRow("a shaded mark after text in a cell's first paragraph")
        << QByteArray("\\trowd\\cellx2000\\cellx4000\\intbl {\\cb2 x}\\cb2\\cell y\\cell\\row")
        << QStringList{};
    // Here the cell's first paragraph has nothing but its shaded mark; the shading is turned off
    // before the x of the second one.
    QTest::newRow("an empty shaded first paragraph")
        << QByteArray("\\trowd\\cellx2000\\intbl\\chcbpat2\\par\\cb0 x\\cell\\row")
        << QStringList{};
    // The inner cell is blue from its own \clcbpat1. The yellow \cb2 in effect when the outer cell
    // starts must shade neither of the two.
    QTest::newRow("a nested table at the start of a cell, with shading in effect")
        << QByteArray(
               "\\trowd\\cellx2000\\pard\\intbl\\itap2\\cb2 in\\nestcell{\\*\\nesttableprops\\trowd"
               "\\clcbpat1\\cellx1000\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\row")
        << QStringList{"T(0,0)/T(0,0)=#0000ff"};
}

void TestConstructs::onlyTheRowDefinitionShadesACell() {
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, shaded);
    QTextDocument doc;
    QVERIFY(rtf::read(wrap(rtf), &doc).ok());
    QCOMPARE(shadedCells(doc), shaded);
    const QByteArray out = rtf::write(doc);
    QTextDocument back;
    QVERIFY(rtf::read(out, &back).ok());
    QCOMPARE(shadedCells(back), shaded);
    // The shaded marks themselves must survive the save, even though they shade no cell.
    QCOMPARE(rtftest::dump(back), rtftest::dump(doc));
    QCOMPARE(rtf::write(back), out);
}

// Shaped as Word writes: its list table with Symbol and Courier bullets, \listtext labels,
// a nested table with its properties after its cells, shppict with a metafile fallback, an
// EMF, fields with switches, the Hyperlink character style, hidden text.
void TestConstructs::wordFile() {
    QTextDocument doc;
    const Status s = rtf::loadFile(QFINDTESTDATA("samples/word-constructs.rtf"), &doc);
    // Shows the loader's own message on failure, such as for a sample that can't be found.
    QVERIFY2(s.ok(), s.message().c_str());
    const QStringList expected = rtftest::wordConstructsShape();
    QCOMPARE(rtftest::shape(doc), expected);

    const QByteArray first = rtf::write(doc);
    QTextDocument back;
    QVERIFY(rtf::read(first, &back).ok());
    QCOMPARE(rtftest::shape(back), expected);
    QTextDocument again;
    QVERIFY(rtf::read(rtf::write(back), &again).ok());
    // Compares the saves of two documents that were themselves read from saves; the first save,
    // made from the sample, is compared by its shape alone.
    QCOMPARE(rtf::write(again), rtf::write(back));
}

// What LibreOffice writes from libreoffice-constructs.fodt (soffice --headless --convert-to
// rtf): every construct is in the document, and it survives our save.
void TestConstructs::libreOfficeFile() {
    QTextDocument doc;
    QByteArray saved;
    checkSample(QStringLiteral("samples/libreoffice-constructs.rtf"),
                rtftest::libreOfficeConstructsShape(), &doc, &saved);
}

// LibreOffice writes a cell spanning columns as one cell as wide as the columns it covers:
// each cell takes the columns of its edges, and a save writes them the same way.
void TestConstructs::libreOfficeMerges() {
    QTextDocument doc;
    QByteArray saved;
    checkSample(QStringLiteral("samples/libreoffice-merges.rtf"), rtftest::libreOfficeMergesShape(),
                &doc, &saved);
    // value(0) gives null for a document without tables, so the check below fails cleanly instead
    // of reading past the end of the list.
    auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table != nullptr);
    // The wide cells must not add columns of their own: the table has just the columns that its
    // edges make.
    QCOMPARE(table->columns(), 3);
}

// Images LibreOffice writes as shapes are shown inline where they stand, each the image of
// the source file, and a save writes them as pictures in the text.
void TestConstructs::libreOfficeShapes() {
    QTextDocument doc;
    QByteArray saved;
    checkSample(QStringLiteral("samples/libreoffice-shapes.rtf"), rtftest::libreOfficeShapesShape(),
                &doc, &saved);
    // This also rules out \shppict, so the pictures must be plain \pict groups.
    QVERIFY2(!saved.contains("\\shp"), saved.constData());
    QStringList images;  // the pixels of each picture: its size and its first pixel
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                // Decodes the stored bytes rather than what the pane draws, since those bytes are
                // what a save writes.
                const QImage img = QImage::fromData(f.property(rtf::kPictData).toByteArray());
                images << QStringLiteral("%1x%2 %3")
                              .arg(img.width())
                              .arg(img.height())
                              .arg(img.pixelColor(0, 0).name());
            }
        }
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(images, (QStringList{"4x3 #ff0000", "5x5 #0000ff", "6x2 #00a000", "3x3 #ffff00"}));
}

// LibreOffice's lists: headings in an outline without numbers carry no label as text, items
// flush with the margin keep their labels in sight, and lists keep their first numbers, in
// the pane and in the labels and list table a save writes.
void TestConstructs::libreOfficeLists() {
    QTextDocument doc;
    QByteArray saved;
    checkSample(QStringLiteral("samples/libreoffice-lists.rtf"), rtftest::libreOfficeListsShape(),
                &doc, &saved);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A negative margin would push the item's label out of sight to the left.
        QVERIFY2(b.blockFormat().leftMargin() >= 0, qPrintable(b.text()));
    }
    const QByteArray flat = QByteArray(saved).replace("\r\n", "");
    // The space before a number ties the match to the start of a label, so " 3." is not found
    // inside "13.". Items flush with the margin are saved one indent step in, 40 pixels or \li600.
    for (const char* written : {"\\levelstartat3", "\\levelstartat5", " 3.\\tab}", " 4.\\tab}",
                                " e)\\tab}", " f)\\tab}", "\\ls1\\ilvl0\\ql\\li600"}) {
        QVERIFY2(flat.contains(written), written);
    }
    QVERIFY(!flat.contains("\\li0"));
}

void TestConstructs::macFileReadsItsCodePages() {
    QTextDocument doc;
    QVERIFY(rtf::loadFile(QFINDTESTDATA("samples/mac-japanese.rtf"), &doc).ok());
    // Bytes above 0x7F mean different characters in different code pages, so a wrong choice of
    // page shows up as different text in one of the two paragraphs.
    QCOMPARE(rtftest::text(doc),
             QStringLiteral("\u304A\u8AAD\u307F\u304F\u3060\u3055\u3044\ncaf\u00E9 \u2013 "
                            "na\u00EFve"));
}

// The pane's own HTML import (paste from a browser or word processor) builds lists, tables,
// links, super- and subscript and indents: a save keeps what it built.
void TestConstructs::pastedHtmlSurvivesASave_data() {
    QTest::addColumn<QString>("html");
    QTest::newRow("lists") << QStringLiteral(
        "<ul><li>one</li><li>two<ul><li>in</li></ul></li></ul><ol><li>n</li><li>m</li></ol>"
        "<ol type=\"a\"><li>x</li></ol>");
    // The first row's two cells cover three columns, one and two, to match the three cells of the
    // second row.
    QTest::newRow("table with a span and a nested table") << QStringLiteral(
        "<table border=\"1\"><tr><td>a</td><td colspan=\"2\">wide</td></tr><tr><td>b</td>"
        "<td><table><tr><td>in1</td><td>in2</td></tr></table></td><td>c</td></tr></table>");
    QTest::newRow("links, super and sub") << QStringLiteral(
        "<p>x<sup>2</sup> H<sub>2</sub>O <a href=\"https://example.com/?q=1#top\">link</a></p>");
    QTest::newRow("indents and spacing") << QStringLiteral(
        "<p style=\"margin-left:30px; text-indent:-10px; margin-top:6px; line-height:150%\">a</p>"
        "<blockquote>quoted</blockquote>");
    // The image is 5 x 5 pixels but shown at 40 x 20, so the shown size has to be kept apart from
    // the data.
    QTest::newRow("a picture") << QStringLiteral("<p>pic <img src=\"data:image/png;base64,") +
                                      QString::fromLatin1(
                                          QByteArray::fromHex(pngHex(5, 5)).toBase64()) +
                                      QStringLiteral("\" width=\"40\" height=\"20\"></p>");
}

void TestConstructs::pastedHtmlSurvivesASave() {
    QFETCH(QString, html);
    QTextDocument doc;
    // Set on both documents, since pasted text without a face or size of its own takes them from
    // here, and the two saves are compared byte by byte.
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    doc.setHtml(html);
    // The expected shape is taken from what Qt's import built, so this tests that a save keeps it,
    // not how Qt reads HTML.
    const QStringList shape = rtftest::shape(doc);
    QTextDocument back;
    back.setDefaultFont(doc.defaultFont());
    QVERIFY(rtf::read(rtf::write(doc), &back).ok());
    QCOMPARE(joined(rtftest::shape(back)), joined(shape));
    QCOMPARE(rtf::write(back), rtf::write(doc));
}

namespace {

// The rows of each top-level table, "256,256,88"; false where a table after the first does not
// continue the one before it across a hidden, empty joint.
bool partRows(const QTextDocument& doc, QString* rows) {
    // Goes through the top-level tables in order and remembers the one before. *rows is set only
    // when the function returns true.
    QStringList out;
    QTextTable* before = nullptr;
    for (QTextFrame* f : doc.rootFrame()->childFrames()) {
        auto* t = qobject_cast<QTextTable*>(f);
        if (t == nullptr) {
            continue;
        }
        // The position just before a table's first one still belongs to the paragraph in front of
        // it, so this finds the joint, or the ordinary paragraph before the first table.
        const QTextBlock joint = doc.findBlock(t->firstPosition() - 1);
        if (before != nullptr) {
            // Both links must hold: from the joint back to the previous part and forward to this
            // one. The joint must also be hidden, or an empty line would show in the middle of the
            // table.
            if (!t->format().boolProperty(rtf::kTableContinued) || !rtf::isTableJoint(joint) ||
                joint.isVisible() || rtf::partBefore(joint) != before ||
                rtf::continuationAfter(joint) != t) {
                return false;
            }
        } else if (t->format().hasProperty(rtf::kTableContinued) || rtf::isTableJoint(joint)) {
            return false;
        }
        out << QString::number(t->rows());
        before = t;
    }
    *rows = out.join(u',');
    return true;
}

}  // namespace

// A long table is held as parts of 256 rows, laid out each on its own (docprops.h): a merge
// down across a part's start joins the part to the one before, a nested table stays in its
// row, and the parts are written as the one run of rows they were read from, so a save reads
// back the same.
void TestConstructs::longTablesAreHeldInParts_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("mergeFrom");
    QTest::addColumn<int>("mergeTo");
    QTest::addColumn<int>("nestAt");
    QTest::addColumn<QString>("parts");
    QTest::newRow("a part's rows are one table") << 256 << -1 << -1 << -1 << "256";
    // 600 = 256 + 256 + 88.
    QTest::newRow("longer: parts of 256 rows") << 600 << -1 << -1 << -1 << "256,256,88";
    // Rows 250 to 260 are merged and row 256 would start a new part. A merged cell can't lie in
    // two tables, so the first two parts become one of 512 rows.
    QTest::newRow("a merge down across a part's start joins the part to the one before")
        << 600 << 250 << 261 << -1 << "512,88";
    // The merge covers rows 256 and 512, the starts of two parts, so three parts join: 3 x 256 =
    // 768, with 32 rows left.
    QTest::newRow("a merge down across two parts' starts joins the three")
        << 800 << 250 << 520 << -1 << "768,32";
    QTest::newRow("a nested table beside a merge down across a part's start")
        << 600 << 250 << 261 << 258 << "512,88";
    QTest::newRow("a merge down a whole long table keeps it one table")
        << 600 << 0 << 600 << -1 << "600";
    // mergeTo is not included, so the last merged row is 255, the last of the first part, and
    // nothing crosses.
    QTest::newRow("a merge down to a part's last row leaves the parts apart")
        << 300 << 250 << 256 << -1 << "256,44";
    // The merge starts with the second part and ends inside it, so there is nothing to join.
    QTest::newRow("a merge down from a part's first row leaves the parts apart")
        << 300 << 256 << 270 << -1 << "256,44";
    QTest::newRow("a nested table in the first row of a part stays whole")
        << 300 << -1 << -1 << 256 << "256,44";
    // 2000 = 7 x 256 + 208. The nested table is in the very last row.
    QTest::newRow("many parts") << 2000 << -1 << -1 << 1999 << "256,256,256,256,256,256,256,208";
}

void TestConstructs::longTablesAreHeldInParts() {
    QFETCH(int, rows);
    QFETCH(int, mergeFrom);
    QFETCH(int, mergeTo);
    QFETCH(int, nestAt);
    QFETCH(QString, parts);
    QTextDocument doc;
    QVERIFY(rtf::read(rtftest::longTableRtf({rows, mergeFrom, mergeTo, nestAt}), &doc).ok());
    QString got;
    QVERIFY(partRows(doc, &got));
    QCOMPARE(got, parts);
    // Cell by cell, in order, across the parts.
    int row = 0;
    // row counts through the whole table and r within one part, so a row lost or doubled at a
    // joint puts the texts below out of step.
    for (QTextFrame* f : doc.rootFrame()->childFrames()) {
        auto* t = qobject_cast<QTextTable*>(f);
        for (int r = 0; t != nullptr && r < t->rows(); ++r, ++row) {
            const QTextTableCell first = t->cellAt(r, 0);
            // The row whose first cell covers this one. Without a merge both limits are -1, no row
            // lies between them, and each row owns itself.
            const int owner = row >= mergeFrom && row < mergeTo ? mergeFrom : row;
            // For a covered row, cellAt() returns the merged cell, whose row is further up; the
            // cell begins in this row exactly when the row owns it.
            QCOMPARE(first.row() == r, owner == row);
            if (owner == row) {
                QCOMPARE(first.firstCursorPosition().block().text(),
                         QStringLiteral("r%1").arg(row));
                QCOMPARE(first.rowSpan(), row == mergeFrom ? mergeTo - mergeFrom : 1);
            }
            const QTextTableCell second = t->cellAt(r, 1);
            // Taken from the end of the cell because in row nestAt the nested table comes before
            // the x.
            QCOMPARE(second.lastCursorPosition().block().text(), QStringLiteral("x"));
            const auto nested = t->childFrames();
            if (row == nestAt) {
                QCOMPARE(nested.size(), 1);
                QCOMPARE(t->cellAt(nested[0]->firstPosition()).row(), r);
                QCOMPARE(doc.findBlock(nested[0]->firstPosition()).text(),
                         QStringLiteral("in%1").arg(row));
            }
        }
    }
    QCOMPARE(row, rows);
    QCOMPARE(doc.lastBlock().text(), QStringLiteral("end"));

    // One run of rows: each row's end is followed by the next row's definition.
    const QByteArray first = rtf::write(doc);
    QCOMPARE(first.count("\\row"), rows);
    // One fewer than the rows, as the last row is followed by the paragraph "end". A joint written
    // as a paragraph would break this sequence and split the table for other readers.
    QCOMPARE(first.count("\\row\r\n\\trowd"), rows - 1);
    QTextDocument back;
    QVERIFY(rtf::read(first, &back).ok());
    QVERIFY(partRows(back, &got));
    QCOMPARE(got, parts);
    QCOMPARE(joined(rtftest::shape(back)), joined(rtftest::shape(doc)));
    QCOMPARE(rtf::write(back), first);
}

// The plain text of a table in parts (what Print Text prints and a copy offers as text) is
// that of one table with its rows, without a line for each joint.
void TestConstructs::longTablesPlainTextIsOneTables() {
    constexpr int kRows = 600;
    QTextDocument doc;
    QVERIFY(rtf::read(rtftest::longTableRtf({.rows = kRows}), &doc).ok());
    // Makes sure the table really is held in parts; otherwise the comparison would prove nothing.
    QVERIFY(doc.rootFrame()->childFrames().size() > 1);
    QTextDocument one;
    // Builds the same table as a single Qt table, so Qt's own plain text is the measure.
    QTextCursor c(&one);
    QTextTable* table = c.insertTable(kRows, 2);
    for (int r = 0; r < kRows; ++r) {
        table->cellAt(r, 0).firstCursorPosition().insertText(QStringLiteral("r%1").arg(r));
        table->cellAt(r, 1).firstCursorPosition().insertText(QStringLiteral("x"));
    }
    // The position after the table's last one is in the paragraph Qt keeps behind the table.
    c.setPosition(table->lastPosition() + 1);
    c.insertText(QStringLiteral("end"));
    QCOMPARE(rtf::plainText(doc), one.toPlainText());
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    // A copy hands over a selection rather than a document, so this overload must skip the joints
    // as well.
    QCOMPARE(rtf::plainText(all.selection()), one.toPlainText());
}

// A link's target is read whole however many lines its instruction is written on, up to
// what the reader takes of an instruction; the writer writes no longer one, so what it writes
// comes back as it was and a second save equals the first.
void TestConstructs::longLinkTargetsComeBackWhole_data() {
    QTest::addColumn<int>("length");  // of the target
    QTest::addColumn<int>("kept");    // of it as read
    QTest::addColumn<int>("saved");   // as written back: the instruction's quotes take room
    QTest::newRow("5,000 characters") << 5000 << 5000 << 5000;
    const int most = int{rtf::kMaxFieldInstruction};
    // The reader stops in the middle of the target, after the 11 characters before it, so the
    // closing quote is never reached. A save has to fit that quote inside the same limit, which
    // costs one more character.
    QTest::newRow("longer than the reader takes")
        << 70000 << most - 11 << most - 12;  // "HYPERLINK \"", and the closing quote
}

void TestConstructs::longLinkTargetsComeBackWhole() {
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(int, saved);
    QString target = QStringLiteral("https://example.com/?q=");
    // Adds one digit at a time, so the target is exactly length characters long. The running
    // digits show up a piece that is lost or moved at a line end.
    for (int i = 0; target.size() < length; ++i) {
        target += QString::number(i % 10);
    }
    QByteArray inst = "HYPERLINK \"" + target.toLatin1() + "\"";
    // Breaks the instruction after every 60 characters. The step is 62 because it also has to pass
    // the two characters just inserted.
    for (qsizetype at = 60; at < inst.size(); at += 62) {
        inst.insert(at, "\r\n");  // as a writer keeps its lines short
    }
    QTextDocument doc;
    QVERIFY(rtf::read(wrap("{\\field{\\*\\fldinst " + inst + "}{\\fldrslt link}}"), &doc).ok());
    const auto href = [](const QTextDocument& d) {
        return d.begin().begin().fragment().charFormat().anchorHref();
    };
    // The lengths are compared first, so a failure gives two numbers before it comes to comparing
    // very long strings.
    QCOMPARE(href(doc).size(), kept);
    QCOMPARE(href(doc), target.left(kept));

    const QByteArray first = rtf::write(doc);
    QTextDocument back;
    QVERIFY(rtf::read(first, &back).ok());
    // The second reading has the shorter, saved length; from there on the target no longer
    // changes, which the last check confirms.
    QCOMPARE(href(back), target.left(saved));
    QCOMPARE(rtf::write(back), first);
}

// Creates the application object before the tests run, which Qt needs for fonts, text layout and
// images.
QTEST_MAIN(TestConstructs)
#include "tst_constructs.moc"
