// The reader against fragments: text, formatting and the pitfalls of real files.
#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>

#include "docdump.h"
#include "records/rtf/rtf.h"

using namespace tally;

namespace {

// Fragments that do not begin with "{\rtf" are wrapped in this header: f0 Arial, f1 a
// Central European font, f2 a Japanese one; colour 1 red, colour 2 blue.
QByteArray wrap(const QByteArray& body) {
    // Rows that need their own font table, colour table or character set, and those that must end
    // in mid-air, bring a full header and come back byte for byte. Even the bare "{\rtf" row takes
    // this branch.
    if (body.startsWith("{\\rtf")) {
        return body;
    }
    // The colour table starts with a lone semicolon, so index 0 is an entry without components and
    // means automatic; red and blue then get 1 and 2. The added brace closes the group this header
    // opens. Probes that say "Arial 12" rest on \deff0 and on the default size, as no \fs is set
    // here.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset238 Times "
           "CE;}{\\f2\\fnil\\fcharset128 MS Gothic;}}{\\colortbl;\\red255\\green0\\blue0;\\red0"
           "\\green0\\blue255;}\r\n" +
           body + "}";
}

}  // namespace

// Qt Test pairs slots by name: each slot ending in _data fills the table for the slot it is named
// after, which then runs once per row. Slots without such a partner run once.
class TestReader : public QObject {
    Q_OBJECT
private slots:
    void fragments_data();
    void fragments();
    void wordProcessorFiles_data();
    void wordProcessorFiles();
    void notRtfIsRefusedAndKeepsTheDocument_data();
    void notRtfIsRefusedAndKeepsTheDocument();
    void deepNestingAndHugeInputStayBounded();
    void loadIsNotAnUndoableEdit();
};

// The column names and types here must match the QFETCH lines in fragments(), because Qt Test
// looks them up by name at run time and the compiler does not check them.
void TestReader::fragments_data() {
    QTest::addColumn<QByteArray>("rtf");
    // Paragraphs are separated by "\n" in this column, while a \line inside a paragraph shows as
    // U+2028.
    QTest::addColumn<QString>("text");
    // "substring=description" of the first character of substring.
    QTest::addColumn<QStringList>("probes");

    // Tokens.
    QTest::newRow("delimiting space after a control word is consumed")
        << QByteArray("\\b bold\\b0  x") << "bold x"
        << QStringList{"bold=Arial 12 b", "x=Arial 12"};
    // The backslash of \i ends \b, and the space ends \i and is swallowed. The semicolon, which
    // ends entries in a font table, is ordinary text in the body.
    QTest::newRow("a non-letter ends a control word and is kept")
        << QByteArray("\\b\\i x;y") << "x;y" << QStringList{"x=Arial 12 b i"};
    // 4294967296 is 2^32, one more than an unsigned 32-bit integer holds. No digit of either
    // parameter may leak into the text.
    QTest::newRow("negative and 32-bit parameters are consumed")
        << QByteArray("\\fi-720\\li4294967296 x") << "x" << QStringList{};
    // \fs counts half points, so the expected 1638 points stand for 3276 of them. The twenty-digit
    // parameter does not fit a 64-bit integer either, so it has to be limited while it is being
    // read.
    QTest::newRow("huge font size is clamped")
        << QByteArray("\\fs99999999999999999999 x") << "x" << QStringList{"x=Arial 1638"};
    // A hyphen belongs to the control word only when a digit follows it. Here it ends \tab and
    // stays as text.
    QTest::newRow("a hyphen without digits is text")
        << QByteArray("\\tab-x") << "\t-x" << QStringList{};
    // The word has 26 + 14 = 40 letters. If the reader stopped at 32, the last eight would appear
    // between a and b.
    QTest::newRow("a control word longer than 32 letters is consumed whole")
        << QByteArray("a\\abcdefghijklmnopqrstuvwxyzabcdefghijklmn b") << "ab" << QStringList{};
    QTest::newRow("escaped braces and backslash are text")
        << QByteArray("\\{x\\}\\\\") << "{x}\\" << QStringList{};
    QTest::newRow("no-break space, soft hyphen and no-break hyphen")
        << QByteArray("a\\~b\\-c\\_d") << QStringLiteral("a\u00A0b\u00ADc\u2011d") << QStringList{};
    // The backslash makes the difference: the same line ends without one vanish in the next row.
    QTest::newRow("backslash before LF or CR is a paragraph")
        << QByteArray("a\\\nb\\\rc") << "a\nb\nc" << QStringList{};
    QTest::newRow("bare CR and LF are ignored")
        << QByteArray("a\r\nb\nc\r") << "abc" << QStringList{};
    // The first escape has one hex digit, so the 4 goes with it and x is kept as text. The second
    // has none, as it runs into the brace that wrap() adds.
    QTest::newRow("a broken hex escape carries no byte")
        << QByteArray("a\\'4x\\'") << "ax" << QStringList{};
    // The length is given because QByteArray would otherwise stop at the embedded NUL. Six covers
    // the five written bytes and the literal's own terminator, so a NUL after b has to be dropped
    // too.
    QTest::newRow("control bytes are dropped, a literal tab is kept")
        << QByteArray("a\x01\x00\tb", 6) << "a\tb" << QStringList{};

    // Code pages.
    QTest::newRow("hex byte through cp1252 gives a curly quote")
        << QByteArray("\\'93q\\'94") << QStringLiteral("\u201Cq\u201D") << QStringList{};
    QTest::newRow("8-bit bytes decode like hex bytes")
        << QByteArray("caf\xe9") << QStringLiteral("caf\u00E9") << QStringList{};
    // In cp1252 these two bytes would be a superscript one and a Y with diaeresis, so the row
    // passes only if the character set of \f1 picks the code page.
    QTest::newRow("fcharset238 font decodes as cp1250")
        << QByteArray("\\f1 \\'b9\\'9f") << QStringLiteral("\u0105\u017A")
        << QStringList{QStringLiteral("\u0105=Times CE 12")};
    // With no \fcharset the font has no say and the document's code page decides: C0 is Cyrillic A
    // in cp1251. The next row has the same byte with \fcharset0, where it is A with grave.
    QTest::newRow("ansicpg applies to a font without charset")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'c0}")
        << QStringLiteral("\u0410") << QStringList{};
    QTest::newRow("fcharset0 font stays cp1252 in a cp1251 document")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'c0}")
        << QStringLiteral("\u00C0") << QStringList{};
    // \ansi comes after \ansicpg here and must not put the code page back to its default.
    QTest::newRow("ansicpg wins over the character set named after it")
        << QByteArray("{\\rtf1\\ansicpg1251\\ansi \\'c0}") << QStringLiteral("\u0410")
        << QStringList{};
    QTest::newRow("mac charset") << QByteArray("{\\rtf1\\mac \\'8e}") << QStringLiteral("\u00E9")
                                 << QStringList{};
    // This row and the next send the same byte D0, which cp437 and cp850 map to different
    // characters, so the two sets cannot be confused unnoticed.
    QTest::newRow("pc charset is cp437")
        << QByteArray("{\\rtf1\\pc \\'d0}") << QStringLiteral("\u2568") << QStringList{};
    QTest::newRow("pca charset is cp850")
        << QByteArray("{\\rtf1\\pca \\'d0}") << QStringLiteral("\u00F0") << QStringList{};
    // Each half of the character arrives in its own escape, so bytes have to be gathered before
    // they are decoded. 82 A0 gives one kana, and x after it still counts as a single byte.
    QTest::newRow("double-byte code page joins its bytes")
        << QByteArray("\\f2 \\'82\\'a0x") << QStringLiteral("\u3042x") << QStringList{};
    QTest::newRow("GBK (fcharset134)")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'d6\\'d0\\'ce\\'c4}")
        << QStringLiteral("\u4E2D\u6587") << QStringList{};
    // glibc's UHC steps over A2 E8 before it refuses it: the space after it stays, and at the
    // end of the text nothing past it is read.
    QTest::newRow("a Korean pair that iconv refuses after stepping over it")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset129 Gulim;}}\\f0 \\'a2\\'e8 x}")
        << QStringLiteral("\uFFFD x") << QStringList{};
    QTest::newRow("the same pair at the end of the text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset129 Gulim;}}\\f0 x\\'a2\\'e8}")
        << QStringLiteral("x\uFFFD") << QStringList{};
    QTest::newRow("Big5 (fcharset136)")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'a4\\'a4\\'a4\\'e5}")
        << QStringLiteral("\u4E2D\u6587") << QStringList{};
    QTest::newRow("EUC-KR (fcharset129)")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset129 Gulim;}}\\f0 \\'c7\\'d1\\'b1\\'b9}")
        << QStringLiteral("\uD55C\uAD6D") << QStringList{};
    // \fcharset1 means the default character set, so the choice falls back to \ansicpg10001.
    QTest::newRow("Mac Japanese document code page")
        << QByteArray(
               "{\\rtf1\\mac\\ansicpg10001{\\fonttbl{\\f0\\fcharset1 Osaka;}}\\f0 \\'82\\'a8}")
        << QStringLiteral("\u304A") << QStringList{};
    QTest::newRow("Mac Cyrillic (fcharset89)")
        << QByteArray("{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset89 Geneva CY;}}\\f0 \\'8f\\'f0\\'e8}")
        << QStringLiteral("\u041F\u0440\u0438") << QStringList{};
    QTest::newRow("Mac Central European (fcharset88)")
        << QByteArray("{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset88 Geneva CE;}}\\f0 \\'fc\\'97d\\'90}")
        << QStringLiteral("\u0141\u00F3d\u017A") << QStringList{};
    QTest::newRow("Mac Greek (fcharset85)")
        << QByteArray("{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset85 Geneva GR;}}\\f0 \\'b0\\'ec}")
        << QStringLiteral("\u0391\u03BB") << QStringList{};
    QTest::newRow("Mac Arabic document code page")
        << QByteArray("{\\rtf1\\mac\\ansicpg10004 \\'c7\\'e4\\'d9\\'d1\\'c8\\'ea\\'c9 \\'b1\\'ac}")
        << QStringLiteral("\u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0661\u060C")
        << QStringList{};
    QTest::newRow("Mac Hebrew (fcharset83)")
        << QByteArray(
               "{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset83 Raanana;}}\\f0 \\'f9\\'ec\\'e5\\'ed \\'a6}")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u20AA") << QStringList{};
    // The font's character set wins over the document's: C8 would be E with grave in cp1252 but is
    // the Arabic letter beh here.
    QTest::newRow("Mac Arabic (fcharset84) in a Windows document")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset84 Baghdad;}}\\f0 \\'c8}")
        << QStringLiteral("\u0628") << QStringList{};
    // \fcharset0 depends on the document. Under \ansi it means cp1252, as in the cp1251 row above;
    // under \mac byte 8E must give e with acute, where cp1252 has Z with caron.
    QTest::newRow("ANSI charset in a Mac document is Mac Roman")
        << QByteArray("{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset0 Helvetica;}}\\f0 caf\\'8e}")
        << QStringLiteral("caf\u00E9") << QStringList{};
    // 82 opens a pair, but 20 cannot complete it. Only the 82 is replaced, and the 20 is read
    // again as a space.
    QTest::newRow("a byte the code page does not allow is a replacement character")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 a\\'82\\'20b\\'ff}")
        << QStringLiteral("a\uFFFD b\uFFFD") << QStringList{};
    // The no-break space A0 and the control byte 7F are dropped and the blank before the semicolon
    // is trimmed, which leaves "TimesNew Roman". Nothing is left of the name of \f2, and the probe
    // shows "?" for text without a family name.
    QTest::newRow("a font name keeps only what a font table can carry")
        << QByteArray(
               "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times\\'a0New Roman\\'7f ;}{\\f2 \\'7f;}}"
               "\\f1 x\\f2 y}")
        << QStringLiteral("xy") << QStringList{"x=TimesNew Roman 12", "y=? 12"};
    QTest::newRow("symbol font bytes are character codes")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7}")
        << QStringLiteral("\u00B7") << QStringList{};

    // Unicode.
    QTest::newRow("\\u fallback is skipped and the next character kept")
        << QByteArray("a\\u160?c") << QStringLiteral("a\u00A0c") << QStringList{};
    // The parameter is a signed 16-bit number: -255 + 65536 = 65281, which is U+FF01.
    QTest::newRow("negative \\u is read plus 65536")
        << QByteArray("\\u-255?") << QStringLiteral("\uFF01") << QStringList{};
    QTest::newRow("uc0 skips nothing")
        << QByteArray("\\uc0\\u233 e") << QStringLiteral("\u00E9e") << QStringList{};
    QTest::newRow("uc2 skips two hex bytes")
        << QByteArray("\\uc2\\u8364\\'80\\'80x") << QStringLiteral("\u20ACx") << QStringList{};
    QTest::newRow("a control word is one fallback unit")
        << QByteArray("\\u8364\\tab x") << QStringLiteral("\u20ACx") << QStringList{};
    // The space after \bin3 is its delimiter, and the three data bytes are "{", "}" and "\". What
    // follows is a plain x, not a control word \x, and no group is opened or closed.
    QTest::newRow("\\bin with its data is one fallback unit; braces in the data are data")
        << QByteArray("\\u8364\\bin3 {}\\x") << QStringLiteral("\u20ACx") << QStringList{};
    QTest::newRow("a brace ends the fallback skip")
        << QByteArray("\\uc3\\u8364?{\\b x}") << QStringLiteral("\u20ACx")
        << QStringList{"x=Arial 12 b"};
    QTest::newRow("uc is scoped to its group") << QByteArray("{\\uc2\\u8364??}\\u8364?y")
                                               << QStringLiteral("\u20AC\u20ACy") << QStringList{};
    // -10179 + 65536 is D83D and -8704 + 65536 is DE00, the two halves of U+1F600.
    QTest::newRow("surrogate halves are joined")
        << QByteArray("\\u-10179?\\u-8704?") << QStringLiteral("\U0001F600") << QStringList{};
    // The first half has to be held over the start of a group and a change to bold until the
    // second arrives.
    QTest::newRow("surrogate pair split by a group is joined")
        << QByteArray("\\u-10179?{\\b\\u-8704?}") << QStringLiteral("\U0001F600") << QStringList{};
    QTest::newRow("surrogate pair with uc0 between the halves")
        << QByteArray("\\uc0 \\u55357\\uc1 \\u56832\\'3f") << QStringLiteral("\U0001F600")
        << QStringList{};
    QTest::newRow("lone surrogate halves become replacement characters")
        << QByteArray("\\u-10179?x\\u-8704?") << QStringLiteral("\uFFFDx\uFFFD") << QStringList{};
    QTest::newRow("\\u in a font name") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Caf\\u233?;}}\\f0 x}")
                                        << "x" << QStringList{QStringLiteral("x=Caf\u00E9 12")};

    // Destinations.
    QTest::newRow("font table entries in groups; panose and falt dropped")
        << QByteArray(
               "{\\rtf1{\\fonttbl{\\f0\\froman{\\*\\panose 0202}Times New Roman{\\*\\falt "
               "Times};}{\\f1 Arial{\\falt Helv};}}\\f0 x\\f1 y}")
        << "xy" << QStringList{"x=Times New Roman 12", "y=Arial 12"};
    QTest::newRow("font table without inner groups")
        << QByteArray("{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Menlo;}\\f1 x}") << "x"
        << QStringList{"x=Menlo 12"};
    // \plain goes back to the font named by \deff, here B, and not to the first entry of the
    // table.
    QTest::newRow("deff is the default font")
        << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 A;}{\\f1 B;}}x\\f0 y\\plain z}") << "xyz"
        << QStringList{"x=B 12", "y=A 12", "z=B 12"};
    QTest::newRow("an unknown font index falls back to the default font")
        << QByteArray("\\f77 x") << "x" << QStringList{"x=Arial 12"};
    QTest::newRow("colour 0 is automatic; others index the table")
        << QByteArray("\\cf0 a\\cf1 b\\cf9 c") << "abc"
        << QStringList{"a=Arial 12", "b=Arial 12 fg=#ff0000", "c=Arial 12"};
    QTest::newRow("a colour index just past the table is automatic")
        << QByteArray("\\cf3 a\\cb3 b") << "ab" << QStringList{"a=Arial 12", "b=Arial 12"};
    // The closing brace has to store the entry still being built, otherwise \cf2 would find
    // nothing and b would be automatic.
    QTest::newRow("the colour table's last entry needs no closing semicolon")
        << QByteArray(
               "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;\\red0\\green128\\blue0}"
               "\\cf1 a\\cf2 b}")
        << "ab" << QStringList{"a=? 12 fg=#0000ff", "b=? 12 fg=#008000"};
    // Without a leading semicolon entry 0 has components, so index 0 is automatic only when its
    // entry is empty.
    QTest::newRow("an explicit first colour is a colour")
        << QByteArray("{\\rtf1{\\colortbl\\red0\\green128\\blue0;}\\cf0 a}") << "a"
        << QStringList{"a=? 12 fg=#008000"};
    QTest::newRow("starred destinations are skipped")
        << QByteArray("a{\\*\\unknown hidden{\\b deeper}}b") << "ab" << QStringList{};
    // Apart from \themedata these groups carry no \*, so each has to be recognised by name for its
    // text to stay out of the document.
    QTest::newRow("non-text destinations are skipped")
        << QByteArray(
               "a{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\nonshppict{\\pict\\wmetafile8 "
               "01}}"
               "{\\header H}{\\footer F}{\\footnote N}{\\object{\\objdata 01}}{\\listtable{"
               "\\list{\\listlevel x}}}{\\*\\themedata 5a}b")
        << "ab" << QStringList{};
    QTest::newRow("field instructions are skipped, the result kept")
        << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\ul link}}}")
        << "link" << QStringList{"link=Arial 12 u"};
    QTest::newRow("binary data is skipped, braces and all")
        << QByteArray("a\\bin4 {}{}b") << "ab" << QStringList{};
    // The data swallows everything to the end of the input, and the open group is then closed as
    // in the rows on missing braces.
    QTest::newRow("binary length is capped at the bytes left")
        << QByteArray("{\\rtf1 a\\bin999999999 xyz") << "a" << QStringList{};
    QTest::newRow("upr shows its unicode part only")
        << QByteArray("{\\upr{ansi}{\\*\\ud{uni}}}") << "uni" << QStringList{};
    QTest::newRow("list text stays as text") << QByteArray("{\\pntext\\'95\\tab}item")
                                             << QStringLiteral("\u2022\titem") << QStringList{};

    // Formatting.
    QTest::newRow("font and size") << QByteArray("\\f1\\fs36 x\\fs19 y") << "xy"
                                   << QStringList{"x=Times CE 18", "y=Times CE 9.5"};
    QTest::newRow("bold, italic, underline and strike on and off")
        << QByteArray("\\b\\i\\ul\\strike x\\b0\\i0\\ul0\\strike0 y\\ul z\\ulnone w") << "xyzw"
        << QStringList{"x=Arial 12 b i u s", "y=Arial 12", "z=Arial 12 u", "w=Arial 12"};
    QTest::newRow("underline variants and double strike")
        << QByteArray("\\uldb a\\ulnone\\ulwave b\\ulnone\\ulc1 c\\striked1 d") << "abcd"
        << QStringList{"a=Arial 12 u", "b=Arial 12 u", "c=Arial 12", "d=Arial 12 s"};
    // Three words set the same background, and index 0 in any of them clears it.
    QTest::newRow("background from cb, chcbpat and highlight")
        << QByteArray("\\cb2 a\\cb0 b\\chcbpat1 c\\chcbpat0\\highlight2 d\\highlight0 e") << "abcde"
        << QStringList{"a=Arial 12 bg=#0000ff", "b=Arial 12", "c=Arial 12 bg=#ff0000",
                       "d=Arial 12 bg=#0000ff", "e=Arial 12"};
    QTest::newRow("plain resets character formatting")
        << QByteArray("\\f1\\fs30\\b\\i\\cf1\\cb2 a\\plain b") << "ab"
        << QStringList{"a=Times CE 15 b i fg=#ff0000 bg=#0000ff", "b=Arial 12"};
    QTest::newRow("the end of a group restores formatting")
        << QByteArray("{\\b a{\\i b}c}d") << "abcd"
        << QStringList{"a=Arial 12 b", "b=Arial 12 b i", "c=Arial 12 b", "d=Arial 12"};
    // An alignment word replaces the one before it even without \pard, as \qj does after \qr. \qd
    // counts as justified too.
    QTest::newRow("alignment of each paragraph")
        << QByteArray("\\qc a\\par\\pard b\\par\\qr c\\par\\qj d\\par\\qd e") << "a\nb\nc\nd\ne"
        << QStringList{"a=Arial 12 centre", "b=Arial 12", "c=Arial 12 right", "d=Arial 12 justify",
                       "e=Arial 12 justify"};
    // The alignment is taken when the paragraph ends, not when its text starts, so \qc after the a
    // still centres it.
    QTest::newRow("paragraph properties at par apply to the paragraph it ends")
        << QByteArray("\\pard a\\qc\\par b") << "a\nb" << QStringList{"a=Arial 12 centre"};
    QTest::newRow("pard resets alignment") << QByteArray("\\qr a\\par\\pard b") << "a\nb"
                                           << QStringList{"a=Arial 12 right", "b=Arial 12"};
    QTest::newRow("tab and line") << QByteArray("a\\tab b\\line c") << QStringLiteral("a\tb\u2028c")
                                  << QStringList{};
    // \par has already ended the paragraph of c, so the \sect right after it finds an empty one
    // and must not add another.
    QTest::newRow("page and section breaks end a paragraph, once")
        << QByteArray("a\\page b\\sect c\\par\\sect\\sectd d") << "a\nb\nc\nd" << QStringList{};
    QTest::newRow("a final par adds no empty paragraph")
        << QByteArray("a\\par") << "a" << QStringList{};
    // Three \par words end three paragraphs: an empty one, a, and an empty one. Nothing is opened
    // after the last, which gives "\na\n".
    QTest::newRow("empty paragraphs before a final par are kept")
        << QByteArray("\\par a\\par\\par") << "\na\n"
        << QStringList{};
    QTest::newRow("typographic character words")
        << QByteArray("\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote")
        << QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201C\u201D") << QStringList{};

    // Malformed input.
    QTest::newRow("missing closing braces are closed at the end")
        << QByteArray("{\\rtf1 {\\b a") << "a" << QStringList{"a=? 12 b"};
    // The first brace closes the document group; the other two and the b are ignored.
    QTest::newRow("extra closing braces end the document")
        << QByteArray("{\\rtf1 a}}}b") << "a" << QStringList{};
    QTest::newRow("truncated inside a control word")
        << QByteArray("{\\rtf1 a\\b") << "a" << QStringList{};
    QTest::newRow("lone backslash at the end") << QByteArray("{\\rtf1 a\\") << "a" << QStringList{};
    // Five bytes are enough to be accepted, with an empty document as the result. One letter less
    // is refused, see "header cut short" below.
    QTest::newRow("truncated header") << QByteArray("{\\rtf") << "" << QStringList{};
}

// Reads one row into a fresh document, compares the whole text, then checks the formatting at each
// probe. A description gives family and size first and names only what differs from plain,
// left-aligned text.
void TestReader::fragments() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QStringList, probes);

    QTextDocument doc;
    const Status s = rtf::read(wrap(rtf), &doc);
    QVERIFY2(s.ok(), s.message().c_str());
    QCOMPARE(rtftest::text(doc), text);
    // The raw text has one character for each document position, so an index found in it can be
    // passed on as a position.
    const QString raw = doc.toRawText();
    for (const QString& probe : probes) {
        // The first "=" is the separator. Descriptions may hold more of them, as in "b=Arial 12
        // fg=#ff0000", so a search from the end would cut in the wrong place.
        const qsizetype eq = probe.indexOf(u'=');
        const QString sub = probe.left(eq);
        // This finds the first occurrence only, so the text of a row must not have the probed
        // substring earlier on with other formatting.
        const qsizetype pos = raw.indexOf(sub);
        QVERIFY2(pos >= 0, qPrintable(sub));
        // The probe is put together again so that a failure prints the substring along with both
        // descriptions.
        QCOMPARE(sub + u'=' + rtftest::describeAt(doc, static_cast<int>(pos)), probe);
    }
}

void TestReader::wordProcessorFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("probes");
    // Shaped as each program writes its files: WordPad's list fallback text and trailing NUL,
    // Word's theme fonts, tables of no text and field results, TextEdit's flat font table
    // and backslash line ends.
    QTest::newRow("WordPad") << "wordpad.rtf"
                             << QStringLiteral(
                                    "Bold italic underline struck red\nbullet "
                                    "item\ncentred \u00E9t\u00E9\n")
                             << QStringList{"Bold=Calibri 11 b",         "italic=Calibri 11 i",
                                            "underline=Calibri 11 u",    "struck=Calibri 11 s",
                                            "red=Calibri 11 fg=#ff0000", "bullet=Calibri 11",
                                            "centred=Calibri 11 centre"};
    QTest::newRow("Word") << "word.rtf"
                          << QStringLiteral(
                                 "Bold and italic \u201Cquoted\u201D red a link\n"
                                 "\u010Desk\u00FD \u20AC \u65E5\u672C")
                          << QStringList{"Bold=Calibri 11 b", "italic=Calibri 11 i",
                                         "red=Calibri 11 fg=#ff0000", "a link=Calibri 11 u",
                                         QStringLiteral("\u010Desk=Times New Roman CE 14 centre")};
    // The bold and oblique faces are fonts of their own in this file, so both the family name and
    // the b or i flag are expected.
    QTest::newRow("TextEdit") << "textedit.rtf"
                              << QStringLiteral(
                                     "Plain bold italic red\ncaf\u00E9 \u20AC and "
                                     "under\ncentred")
                              << QStringList{"Plain=Helvetica 12",
                                             "bold=Helvetica-Bold 12 b",
                                             "italic=Helvetica-Oblique 12 i",
                                             "red=Helvetica 12 fg=#fb0207",
                                             "under=Helvetica 12 u",
                                             "centred=Helvetica 12 centre"};
}

// Runs the same checks as fragments(), but through rtf::loadFile and on whole files, so nothing is
// wrapped.
void TestReader::wordProcessorFiles() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, probes);
    // QFINDTESTDATA gives an empty string when the sample is not found; the check below keeps that
    // apart from a failure of the reader.
    const QString path = QFINDTESTDATA("samples/" + file);
    QVERIFY(!path.isEmpty());
    QTextDocument doc;
    const Status s = rtf::loadFile(path, &doc);
    QVERIFY2(s.ok(), s.message().c_str());
    QCOMPARE(rtftest::text(doc), text);
    const QString raw = doc.toRawText();
    for (const QString& probe : probes) {
        const QString sub = probe.left(probe.indexOf(u'='));
        const qsizetype pos = raw.indexOf(sub);
        QVERIFY2(pos >= 0, qPrintable(sub));
        QCOMPARE(sub + u'=' + rtftest::describeAt(doc, static_cast<int>(pos)), probe);
    }
}

// The signature must stand at the very first byte and be complete: one blank before it or one
// letter missing is enough for a refusal.
void TestReader::notRtfIsRefusedAndKeepsTheDocument_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("hello");
    QTest::newRow("leading blank") << QByteArray(" {\\rtf1 x}");
    QTest::newRow("header cut short") << QByteArray("{\\rt");
    QTest::newRow("another format in braces") << QByteArray("{\"json\": 1}");
}

// The bytes go to the reader without wrap(), which would put a valid header in front of them. The
// text set beforehand shows that a refusal leaves the document untouched.
void TestReader::notRtfIsRefusedAndKeepsTheDocument() {
    QFETCH(QByteArray, bytes);
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("kept"));
    const Status s = rtf::read(bytes, &doc);
    QVERIFY(!s.ok());
    // The message has to name the expected signature, so that a user can tell why the input was
    // turned down.
    QVERIFY2(QString::fromStdString(s.message()).contains(u"{\\rtf"), s.message().c_str());
    QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
}

void TestReader::deepNestingAndHugeInputStayBounded() {
    // A million open groups: read without recursion, content inside still shown.
    QByteArray deep = "{\\rtf1 ";
    // \b is set in the innermost group, so a million saved states have to be unwound before "
    // after" is reached, and that text must be regular again.
    deep += QByteArray(1'000'000, '{');
    deep += "\\b x";
    deep += QByteArray(1'000'000, '}');
    deep += " after";
    QTextDocument doc;
    QVERIFY(rtf::read(deep, &doc).ok());
    QCOMPARE(rtftest::text(doc), QStringLiteral("x after"));
    // Position 0 is the x inside the groups and position 2 the first letter of "after". There is
    // no font table, hence the "?".
    QCOMPARE(rtftest::describeAt(doc, 0), QStringLiteral("? 12 b"));
    QCOMPARE(rtftest::describeAt(doc, 2), QStringLiteral("? 12"));

    // Closing far more groups than were opened is harmless.
    QByteArray closes = "{\\rtf1 {{{a" + QByteArray(100'000, '}') + "b";
    // Four groups are open, so the fourth brace ends the document, and the remaining 99,996 and
    // the b are ignored. The document still holds "x after" from above, so this also shows that a
    // read replaces the old content.
    QVERIFY(rtf::read(closes, &doc).ok());
    QCOMPARE(rtftest::text(doc), QStringLiteral("a"));
}

void TestReader::loadIsNotAnUndoableEdit() {
    QTextDocument doc;
    // setPlainText clears the undo history, so any step found after the read would come from the
    // reader.
    doc.setPlainText(QStringLiteral("before"));
    QVERIFY(rtf::read(wrap("after"), &doc).ok());
    // Undo must be enabled as well as empty: with undo switched off the next check would pass, but
    // later edits by the user could not be undone.
    QVERIFY(doc.isUndoRedoEnabled());
    QVERIFY(!doc.isUndoAvailable());
    QCOMPARE(rtftest::text(doc), QStringLiteral("after"));
}

// Supplies main() with the application object and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReader)
#include "tst_reader.moc"
