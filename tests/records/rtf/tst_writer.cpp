// The writer: its RTF dialect, and documents that come back whole through the reader.
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "docdump.h"
#include "records/rtf/rtf.h"

using namespace tally;

namespace {

// Checks RTF output in two ways: small documents are written and searched for exact byte
// fragments, and others are written, read back and compared. The helpers at the top build
// character formats, paragraphs and one richly formatted sample that three tests share, and
// readBack closes the loop through the reader. Round trips are judged by block counts, text and
// the textual dumps from rtftest, or by comparing the bytes of two writes. Each test builds its
// own document, so no state passes from one test to another.
QTextCharFormat fmt(const QString& face, qreal pt) {
    QTextCharFormat f;
    f.setFontFamilies({face});
    f.setFontPointSize(pt);
    return f;
}

// A new QTextDocument already holds one empty block, so the first paragraph formats that block in
// place. Inserting there instead would leave an extra empty paragraph in front and shift the block
// counts that the tests compare.
void addParagraph(QTextCursor& c, Qt::Alignment align, bool first = false) {
    QTextBlockFormat b;
    b.setAlignment(align);
    if (first) {
        c.setBlockFormat(b);
    } else {
        c.insertBlock(b);
    }
}

// Every kind of formatting the codec carries, and the characters that need escapes.
void fillRich(QTextDocument* doc) {
    doc->setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    QTextCursor c(doc);
    addParagraph(c, Qt::AlignLeft, true);
    c.insertText(QStringLiteral("plain "), fmt("MS Sans Serif", 12));
    QTextCharFormat f = fmt("Liberation Serif", 18);
    f.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("bold "), f);
    // f still has its bold weight here, so this run carries both attributes at once.
    f.setFontItalic(true);
    c.insertText(QStringLiteral("bold-italic "), f);
    // Starting from a fresh format drops bold and italic. The size is a half-point one on purpose:
    // \fs counts half-points, so 9.5 points is 19 and must come back unrounded.
    f = fmt("DejaVu Sans", 9.5);
    f.setFontUnderline(true);
    c.insertText(QStringLiteral("under "), f);
    // Switching underline off keeps the property in the format with an explicit "none", so the
    // struck run differs from one where underline was never mentioned.
    f.setFontUnderline(false);
    f.setFontStrikeOut(true);
    c.insertText(QStringLiteral("struck "), f);
    f = fmt("MS Sans Serif", 12);
    f.setForeground(QColor(200, 10, 20));
    c.insertText(QStringLiteral("red "), f);
    f.setBackground(QColor(255, 255, 0));
    c.insertText(QStringLiteral("red-on-yellow"), f);

    addParagraph(c, Qt::AlignHCenter);
    c.insertText(QStringLiteral("centre\tafter tab\u2028after line"), fmt("MS Sans Serif", 12));
    addParagraph(c, Qt::AlignRight);
    c.insertText(QStringLiteral("right {braces} \\back\\slash"), fmt("Courier New", 10));
    addParagraph(c, Qt::AlignJustify);
    c.insertText(QStringLiteral("caf\u00E9 \u20AC \u201Cq\u201D \u4E2D\u6587 \U0001F600 "
                                "a\u00A0b soft\u00ADhy non\u2011break"),
                 fmt("MS Sans Serif", 12));
    // An empty paragraph keeps its own font and size for text typed into it later.
    addParagraph(c, Qt::AlignLeft);
    c.setBlockCharFormat(fmt("Arial", 20));
    addParagraph(c, Qt::AlignLeft);
    // 60 times five characters makes a paragraph of 300, far over the 80 bytes that
    // outputIsSevenBitWithShortLines allows a line, so the writer has to break inside a paragraph.
    c.insertText(QStringLiteral("word ").repeated(60), fmt("MS Sans Serif", 12));
    addParagraph(c, Qt::AlignLeft);
    c.setBlockCharFormat(fmt("MS Sans Serif", 12));
}

// The document belongs to parent, so callers do not delete it. A failed read is only logged, and
// the document is returned as it stands; the caller's comparisons have to catch the difference.
QTextDocument* readBack(const QByteArray& rtf, QObject* parent) {
    auto* doc = new QTextDocument(parent);
    doc->setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));  // as the notes pane has it
    const Status s = rtf::read(rtf, doc);
    if (!s.ok()) {
        qWarning("%s", s.message().c_str());
    }
    return doc;
}

}  // namespace

class TestWriter : public QObject {
    Q_OBJECT
private slots:
    void headerAndTables();
    void escapes_data();
    void escapes();
    void pastedSizesAreWrittenInPoints_data();
    void pastedSizesAreWrittenInPoints();
    void headingSizeIsTheOneShown();
    void backgroundIsWrittenAsShadingAndCb();
    void outputIsSevenBitWithShortLines();
    void roundTripKeepsTextAndFormatting();
    void writingWhatWasReadGivesTheSameBytes();
    void emptyDocumentIsOneEmptyParagraph();
    void lengthsOutOfRangeAreCapped();
};

void TestWriter::headerAndTables() {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    QTextCursor c(&doc);
    QTextCharFormat f = fmt("Arial", 12);
    f.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("x"), f);
    c.insertText(QStringLiteral("y"), fmt("Arial", 14));
    const QByteArray out = rtf::write(doc);

    QVERIFY2(out.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"), out.constData());
    // Only faces the text uses: not the document's default, which no run has.
    QVERIFY2(out.contains("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"), out.constData());
    // The empty entry before the first semicolon is colour 0, the automatic one, so blue gets
    // index 1. That is why x is written with \cf1 and y, which has no colour, goes back to \cf0.
    QVERIFY2(out.contains("{\\colortbl;\\red0\\green0\\blue255;}"), out.constData());
    // A run's formatting is written where it changes, and the mark's again before \\par.
    QVERIFY2(out.contains("\\pard\\plain\\ql\\f0\\fs28 \\fs24\\cf1 x\\fs28\\cf0 y\\par"),
             out.constData());
    QVERIFY(out.trimmed().endsWith('}'));
}

void TestWriter::escapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("backslash and braces") << QStringLiteral("\\{}") << QByteArray("\\\\\\{\\}");
    // The blank after \tab ends the control word and is not text. Without it the reader would see
    // the word "tabb". Symbols such as \~ further down need no such blank.
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QByteArray("a\\line b");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QByteArray("a\\~b");
    QTest::newRow("soft hyphen") << QStringLiteral("a\u00ADb") << QByteArray("a\\-b");
    QTest::newRow("no-break hyphen") << QStringLiteral("a\u2011b") << QByteArray("a\\_b");
    QTest::newRow("Latin-1 letter falls back to its cp1252 byte")
        << QStringLiteral("\u00E9") << QByteArray("\\u233\\'e9");
    QTest::newRow("cp1252 upper half falls back to its byte")
        << QStringLiteral("\u20AC\u201C") << QByteArray("\\u8364\\'80\\u8220\\'93");
    QTest::newRow("outside cp1252 falls back to a question mark")
        << QStringLiteral("\u4E2D") << QByteArray("\\u20013\\'3f");
    QTest::newRow("above 32767 is written negative")
        << QStringLiteral("\uFF01") << QByteArray("\\u-255\\'3f");
    QTest::newRow("U+7FFF, the last below 32768, is written as it is")
        << QStringLiteral("\u7FFF") << QByteArray("\\u32767\\'3f");
    QTest::newRow("U+8000, the first above 32767, is written negative")
        << QStringLiteral("\u8000") << QByteArray("\\u-32768\\'3f");
    // U+1F600 is the pair D83D DE00 in UTF-16: 55357 - 65536 = -10179 and 56832 - 65536 = -8704,
    // with a fallback byte after each half.
    QTest::newRow("one escape per surrogate half")
        << QStringLiteral("\U0001F600") << QByteArray("\\u-10179\\'3f\\u-8704\\'3f");
    QTest::newRow("C1 control has no cp1252 byte")
        << QStringLiteral("\u0081") << QByteArray("\\u129\\'3f");
}

void TestWriter::escapes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    const QByteArray out = rtf::write(doc);
    // The blank in front ends the run's last control word and \par follows the text directly, so
    // the match covers the whole run and an extra character on either side would fail it.
    QVERIFY2(out.contains(" " + rtf + "\\par"), out.constData());

    QTextDocument back;
    QVERIFY(rtf::read(out, &back).ok());
    QCOMPARE(rtftest::text(back), text);
}

// Pasted HTML sizes text in pixels or in steps from the default; the file keeps the size
// that was shown instead of falling back to the default size.
void TestWriter::pastedSizesAreWrittenInPoints_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QByteArray>("size");
    // At 96 pixels to the inch, 16 * 72 / 96 = 12 points, or 24 half-points.
    QTest::newRow("16 pixels are 12 points")
        << "<span style=\"font-size:16px\">x</span>" << QByteArray("\\fs24 x\\par");
    QTest::newRow("30 pixels are 22.5 points")
        << "<span style=\"font-size:30px\">x</span>" << QByteArray("\\fs45 x\\par");
    QTest::newRow("points stay points")
        << "<span style=\"font-size:20pt\">x</span>" << QByteArray("\\fs40 x\\par");
}

void TestWriter::pastedSizesAreWrittenInPoints() {
    QFETCH(QString, html);
    QFETCH(QByteArray, size);
    QTextDocument doc;
    // The default of 10 points would be written as \fs20, which no row expects, so a fallback to
    // the default size cannot pass.
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    doc.setHtml(html);
    const QByteArray out = rtf::write(doc);
    QVERIFY2(out.contains(size), out.constData());
}

void TestWriter::headingSizeIsTheOneShown() {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    doc.setHtml(QStringLiteral("<h1>Head</h1><p><font size=\"5\">big</font></p>"));
    const QByteArray out = rtf::write(doc);
    for (const char* word : {"Head", "big"}) {
        const QTextCursor at = doc.find(QString::fromLatin1(word));
        QVERIFY(!at.isNull());
        // The expected size is taken from the document's resolved font rather than from a number
        // in the test, and the check below makes sure that it really is larger than the default.
        const qreal shown = at.charFormat().font().pointSizeF();
        QVERIFY(shown > 10);
        // Other control words may stand between the size and the blank that ends them, hence [^ ]*
        // before the word itself.
        const QRegularExpression run(
            QStringLiteral("\\\\fs%1[^ ]* %2").arg(qRound(shown * 2)).arg(QLatin1String(word)));
        QVERIFY2(run.match(QString::fromLatin1(out)).hasMatch(), out.constData());
    }
}

void TestWriter::backgroundIsWrittenAsShadingAndCb() {
    QTextDocument doc;
    QTextCharFormat f;
    f.setBackground(QColor(255, 255, 0));
    QTextCursor(&doc).insertText(QStringLiteral("hl"), f);
    const QByteArray out = rtf::write(doc);
    // The same colour, index 1, is written twice: as character shading and as \cb.
    QVERIFY2(out.contains("\\chshdng0\\chcbpat1\\cb1 hl\\par"), out.constData());
    QVERIFY2(out.contains("{\\colortbl;\\red255\\green255\\blue0;}"), out.constData());
}

void TestWriter::outputIsSevenBitWithShortLines() {
    QTextDocument doc;
    fillRich(&doc);
    const QByteArray out = rtf::write(doc);
    for (const char ch : out) {
        QVERIFY2(static_cast<unsigned char>(ch) < 0x80, "8-bit byte in the output");
    }
    // Splitting at the line feed leaves the carriage return on the line, so it counts towards the
    // 80 bytes.
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.size() > 8);
    for (const QByteArray& line : lines) {
        QVERIFY2(line.size() <= 80, line.constData());
    }
    // Each paragraph ends its line.
    QCOMPARE(out.count("\\par\r\n"), doc.blockCount());
}

void TestWriter::roundTripKeepsTextAndFormatting() {
    QTextDocument doc;
    fillRich(&doc);
    QTextDocument* back = readBack(rtf::write(doc), this);
    QCOMPARE(back->blockCount(), doc.blockCount());
    QCOMPARE(rtftest::text(*back), rtftest::text(doc));
    const QStringList expected = rtftest::dump(doc);
    const QStringList actual = rtftest::dump(*back);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual[i], expected[i]);
    }
}

void TestWriter::writingWhatWasReadGivesTheSameBytes() {
    QTextDocument doc;
    fillRich(&doc);
    const QByteArray first = rtf::write(doc);
    // The second document comes from the reader alone, so this catches drift between reader and
    // writer even where the dumps do not show it.
    const QByteArray second = rtf::write(*readBack(first, this));
    QCOMPARE(second, first);
}

void TestWriter::emptyDocumentIsOneEmptyParagraph() {
    QTextDocument doc;
    // readBack gives its document a default of 12 points, so the 10 expected below can only have
    // come from the file.
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    QTextDocument* back = readBack(rtf::write(doc), this);
    QCOMPARE(back->blockCount(), 1);
    QVERIFY(back->isEmpty());
    QCOMPARE(rtftest::describe(back->begin().charFormat()), QStringLiteral("MS Sans Serif 10"));
}

// Pasted HTML can give any length ("margin-left:1e12px"): what is written is in range, and
// reads back capped as any file's would be, at 22 inches (2112 pixels).
void TestWriter::lengthsOutOfRangeAreCapped() {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    QTextCursor c(&doc);
    QTextBlockFormat b;
    b.setLeftMargin(1e12);
    b.setTopMargin(1e11);
    b.setTextIndent(-1e12);
    b.setLineHeight(1e12, QTextBlockFormat::ProportionalHeight);
    c.setBlockFormat(b);
    QTextCharFormat big;
    big.setFontPointSize(1e12);
    c.insertText(QStringLiteral("x"), big);
    QTextTableFormat tf;
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 1e12),
                                  QTextLength(QTextLength::FixedLength, 1e12),
                                  QTextLength(QTextLength::PercentageLength, 1e12)});
    c.insertTable(1, 3, tf);
    const QByteArray out = rtf::write(doc);
    // -2147483648 is the lowest 32-bit integer, a usual result of converting a huge double, and
    // "\li-" would be a left margin that wrapped to negative.
    QVERIFY2(!out.contains("-2147483648") && !out.contains("\\li-"), out.constData());

    QTextDocument back;
    QVERIFY(rtf::read(out, &back).ok());
    const QTextBlockFormat f = back.begin().blockFormat();
    QCOMPARE(f.leftMargin(), 2112.0);
    QCOMPARE(f.topMargin(), 2112.0);
    QCOMPARE(f.textIndent(), -2112.0);
    QCOMPARE(rtftest::describeAt(back, 0), QStringLiteral("MS Sans Serif 1638"));
    auto* table = qobject_cast<QTextTable*>(back.rootFrame()->childFrames().value(0));
    QVERIFY(table != nullptr);
    // The third column was given as a percentage, yet its raw value must meet the same cap as the
    // two fixed ones.
    for (const QTextLength& l : table->format().columnWidthConstraints()) {
        QCOMPARE(l.rawValue(), 2112.0);
    }
    QTextDocument again;
    QVERIFY(rtf::read(rtf::write(back), &again).ok());
    // The capped values are in range already, so another write and read must change nothing.
    QCOMPARE(rtf::write(again), rtf::write(back));
}

QTEST_MAIN(TestWriter)
#include "tst_writer.moc"
