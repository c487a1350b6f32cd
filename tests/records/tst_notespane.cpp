// The notes pane's editing: Ctrl+B, Ctrl+I, Ctrl+U, and copy and paste that keep what a notes
// file keeps.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "records/notespane.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"
#include "rtf/docdump.h"
#include "rtf/longtable.h"
#include "support/waits.h"
#include "textselection.h"

using namespace tally;
using tally::records::NotesPane;
using tally::recordstest::select;
using tally::testsupport::kWaitMs;

namespace {

QString at(const QTextEdit* pane, int pos) {
    return rtftest::describeAt(*pane->document(), pos);
}

// A pane exposing its protected clipboard entry points, as a paste or a drop calls them.
class Pane : public NotesPane {
public:
    using NotesPane::canInsertFromMimeData;
    using NotesPane::createMimeDataFromSelection;
    using NotesPane::insertFromMimeData;
};

// The top-level tables of doc: a long table's parts.
QList<QTextTable*> parts(const QTextDocument& doc) {
    QList<QTextTable*> out;
    for (QTextFrame* f : doc.rootFrame()->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(f)) {
            out << t;
        }
    }
    return out;
}

// A pane of the editors' size showing rtf as Open Text shows a note.
void showNote(NotesPane* pane, const QByteArray& rtf) {
    pane->setFrameStyle(QFrame::NoFrame);
    pane->resize(600, 400);
    auto* doc = new QTextDocument(pane);
    doc->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QVERIFY(rtf::read(rtf, doc).ok());
    pane->setDocument(doc);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
}

// The rows of a table held in parts as one Qt table: the same formats, cell by cell.
QTextDocument* oneTable(const QTextDocument& from, QObject* owner) {
    auto* doc = new QTextDocument(owner);
    doc->setDefaultFont(from.defaultFont());
    const QList<QTextTable*> in = parts(from);
    int rows = 0;
    for (QTextTable* t : in) {
        rows += t->rows();
    }
    QTextTableFormat f = in.front()->format();
    QTextCursor c(doc);
    c.setBlockFormat(from.begin().blockFormat());
    c.setBlockCharFormat(from.begin().charFormat());
    QTextTable* one = c.insertTable(rows, in.front()->columns(), f);
    int base = 0;
    for (QTextTable* t : in) {
        for (int r = 0; r < t->rows(); ++r) {
            for (int col = 0; col < t->columns(); ++col) {
                const QTextBlock b = t->cellAt(r, col).firstCursorPosition().block();
                QTextCursor to = one->cellAt(base + r, col).firstCursorPosition();
                to.setBlockFormat(b.blockFormat());
                to.setBlockCharFormat(b.charFormat());
                to.insertText(b.text(), b.begin().fragment().charFormat());
            }
        }
        base += t->rows();
    }
    const QTextBlock after = from.lastBlock();
    c.setPosition(one->lastPosition() + 1);
    c.setBlockFormat(after.blockFormat());
    c.setBlockCharFormat(after.charFormat());
    c.insertText(after.text(), after.begin().fragment().charFormat());
    return doc;
}

// What Save Text and Open Text would make of the pane's document.
QStringList savedAndLoaded(const QTextDocument& doc) {
    QTextDocument back;
    // Both documents start from the same default font, so that a difference between the
    // descriptions comes from the file and not from the base font.
    back.setDefaultFont(doc.defaultFont());
    if (!rtf::read(rtf::write(doc), &back).ok()) {
        return {};
    }
    return rtftest::shape(back) + rtftest::dump(back);
}

}  // namespace

class TestNotesPane : public QObject {
    Q_OBJECT
private slots:
    void init();
    void shortcutsToggleOnTheSelection_data();
    void shortcutsToggleOnTheSelection();
    void shortcutWithoutSelectionSetsTheTypingFormat();
    void paneKeysComeBeforeTheWindowsShortcuts();
    void pastedRichTextKeepsWhatAFileKeeps_data();
    void pastedRichTextKeepsWhatAFileKeeps();
    void copyAndPasteKeepHiddenTextAndPictures();
    void listsShowTheirFirstNumber();
    void aLongTableShowsAsOneTable_data();
    void aLongTableShowsAsOneTable();
    void theCursorGoesThroughALongTableAsThroughOne();
    void aLongTableCopiedAndPastedStaysOneRunOfRows();

private:
    std::unique_ptr<Pane> pane_;
};

void TestNotesPane::init() {
    pane_ = std::make_unique<Pane>();
    // A set default font keeps the results from depending on the default of the machine that runs
    // the test.
    pane_->document()->setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    // "hello" takes positions 0 to 4, the space 5 and "world" 6 to 10; the tests below rely on
    // these numbers.
    pane_->setPlainText(QStringLiteral("hello world"));
}

void TestNotesPane::shortcutsToggleOnTheSelection_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("mark");  // as rtftest::describe writes the format
    QTest::newRow("Ctrl+B bold") << int(Qt::Key_B) << "b";
    QTest::newRow("Ctrl+I italic") << int(Qt::Key_I) << "i";
    QTest::newRow("Ctrl+U underline") << int(Qt::Key_U) << "u";
}

void TestNotesPane::shortcutsToggleOnTheSelection() {
    QFETCH(int, key);
    QFETCH(QString, mark);
    // The description is split into words and the mark must be one of them, so a longer word that
    // merely contains the letter "b" does not count.
    const auto has = [&](int pos) { return at(pane_.get(), pos).split(u' ').contains(mark); };
    select(pane_.get(), 6, 11);  // "world"
    QTest::keyClick(pane_.get(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(has(6) && has(10));
    QVERIFY(!has(0));
    QCOMPARE(pane_->toPlainText(), QStringLiteral("hello world"));

    // A selection that has it only in part gets it throughout; then it goes off again.
    select(pane_.get(), 0, 11);
    QTest::keyClick(pane_.get(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(has(0) && has(6));
    QTest::keyClick(pane_.get(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(!has(0) && !has(6));

    // Each toggle is one step of undo.
    pane_->undo();
    QVERIFY(has(0) && has(6));
}

void TestNotesPane::shortcutWithoutSelectionSetsTheTypingFormat() {
    // Moving to the end leaves no selection, so each Ctrl+B changes only what is typed next: "!"
    // lands at position 11 in bold and "?" at 12 without it.
    pane_->moveCursor(QTextCursor::End);
    QTest::keyClick(pane_.get(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(pane_.get(), QStringLiteral("!"));
    QTest::keyClick(pane_.get(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(pane_.get(), QStringLiteral("?"));
    QCOMPARE(pane_->toPlainText(), QStringLiteral("hello world!?"));
    QVERIFY(at(pane_.get(), 11).contains(u" b"));
    QVERIFY(!at(pane_.get(), 12).contains(u" b"));
}

// A key press that reaches the window, as the desktop delivers it: the window's shortcuts
// see it first, unless the focused pane claims it.
void TestNotesPane::paneKeysComeBeforeTheWindowsShortcuts() {
    QWidget window;
    auto* pane = new NotesPane(&window);
    pane->setPlainText(QStringLiteral("hello world"));
    int fired = 0;
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Bold, QKeySequence::Italic, QKeySequence::Underline}) {
        auto* action = new QAction(&window);
        action->setShortcuts(key);
        QObject::connect(action, &QAction::triggered, [&fired] { ++fired; });
        window.addAction(action);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
    pane->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(pane->hasFocus(), kWaitMs);
    select(pane, 0, 5);  // "hello"
    QTest::keyClick(window.windowHandle(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(fired, 0);
    QVERIFY2(at(pane, 0).endsWith(u" b i u"), qPrintable(at(pane, 0)));
    QVERIFY(!at(pane, 6).contains(u" b"));
}

void TestNotesPane::pastedRichTextKeepsWhatAFileKeeps_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expect");  // a line of rtftest::shape after the paste
    QTest::newRow("RTF from a word processor")
        << "text/rtf"
        << QByteArray(
               "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
               "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}{\\listtext "
               "1.\\tab}"
               "\\ls1 item {\\field{\\*\\fldinst HYPERLINK \"https://x.org\"}{\\fldrslt go}}"
               "{\\v hid}x{\\super 2}\\par}")
        << "list:decimal1#1 li600 |item [go](https://x.org)<hidden:hid>x^{2}";
    QTest::newRow("HTML from a browser, with what a file cannot keep")
        << "text/html"
        << QByteArray(
               "<html><body><!--StartFragment--><p style=\"background:#ff0000;"
               "letter-spacing:4px\"><span style=\"font-variant:small-caps\">caps</span> <a "
               "href=\"https://y.org/\">link</a> H<sub>2</sub>O</p><hr><table border=\"1\"><tr>"
               "<td>a</td><td>b</td></tr></table><!--EndFragment--></body></html>")
        << "sb180 sa180 |caps [link](https://y.org/) H_{2}O";
}

void TestNotesPane::pastedRichTextKeepsWhatAFileKeeps() {
    QFETCH(QString, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, expect);
    pane_->clear();
    QMimeData mime;
    mime.setData(type, data);
    // The clipboard offers plain text too. If the pane chose it, the document would hold "plain
    // fallback" and the expected line would be missing.
    mime.setText(QStringLiteral("plain fallback"));
    QVERIFY(pane_->canInsertFromMimeData(&mime));
    pane_->insertFromMimeData(&mime);
    const QStringList shape = rtftest::shape(*pane_->document());
    // Looks for the line among others, because the paste may bring more paragraphs, such as those
    // from the table.
    QVERIFY2(shape.contains(expect), qPrintable(shape.join(u'\n')));
    // What the pane shows is what a save keeps: nothing more, nothing less.
    QCOMPARE(rtftest::foreignProperties(*pane_->document()), QStringList{});
    // Compares the pasted document with its own saved and reloaded copy, so formatting that a file
    // would lose counts as a failure even when the expected line is there.
    QCOMPARE(rtftest::shape(*pane_->document()) + rtftest::dump(*pane_->document()),
             savedAndLoaded(*pane_->document()));
}

void TestNotesPane::copyAndPasteKeepHiddenTextAndPictures() {
    // The picture's size is given in twentieths of a point: 300 by 150 at 15 to a pixel makes the
    // 20x10 in the expected shape.
    QVERIFY(rtf::read("{\\rtf1 a{\\v secret}{\\pict\\wmetafile8\\picwgoal300\\pichgoal150 0100}b}",
                      pane_->document())
                .ok());
    // characterCount() includes the closing paragraph mark, so one less is the last position a
    // cursor can take.
    select(pane_.get(), 0, pane_->document()->characterCount() - 1);
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> copied(pane_->createMimeDataFromSelection());
    QVERIFY(copied->hasFormat(QStringLiteral("text/rtf")));
    // Moving the cursor drops the selection, so the paste is added after the original instead of
    // replacing it. Both copies must end up in one paragraph.
    pane_->moveCursor(QTextCursor::End);
    pane_->insertFromMimeData(copied.get());
    QCOMPARE(rtftest::shape(*pane_->document()),
             QStringList{"|a<hidden:secret><picture 20x10 wmetafile>ba<hidden:secret><picture "
                         "20x10 wmetafile>b"});
    // The metafile's bytes came along, not just its placeholder.
    QVERIFY(rtf::write(*pane_->document()).count("\\wmetafile8") == 2);
}

// Qt 6.4 counts every list from 1; the pane draws the labels of a list that starts elsewhere.
// A list of two items followed by a list from 3 looks, to the pixel, like one list of four
// items: the pane draws "3." and "4." where and as Qt draws them. The same for letters.
void TestNotesPane::listsShowTheirFirstNumber() {
    const QByteArray lists =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\*\\listtable"
        "{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}}\\listid1}"
        "{\\list{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'02\\'00.;}}\\listid2}"
        "{\\list{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00);}}\\listid3}"
        "{\\list{\\listlevel\\levelnfc4\\levelstartat5{\\leveltext\\'02\\'00);}}\\listid4}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}"
        "{\\listoverride\\listid3\\ls3}{\\listoverride\\listid4\\ls4}}\\f0\\fs24 ";
    const auto render = [](const QByteArray& rtf) {
        NotesPane pane;
        pane.setFrameStyle(QFrame::NoFrame);
        pane.resize(240, 260);
        const Status s = rtf::read(rtf, pane.document());
        pane.show();
        return s.ok() && QTest::qWaitForWindowExposed(&pane) ? pane.viewport()->grab().toImage()
                                                             : QImage();
    };
    const QImage split = render(lists +
                                "\\pard\\ls1\\li720\\fi-360 one\\par\\ls1 "
                                "two\\par\\pard\\ls2\\li720\\fi-360 three\\par\\ls2 "
                                "four\\par\\pard plain\\par\\pard\\ls3\\li720\\fi-360 "
                                "one\\par\\ls3 two\\par\\ls3 three\\par"
                                "\\ls3 four\\par\\pard\\ls4\\li720\\fi-360 five\\par\\ls4 six}");
    const QImage whole = render(lists +
                                "\\pard\\ls1\\li720\\fi-360 one\\par\\ls1 two\\par\\ls1 "
                                "three\\par\\ls1 four\\par\\pard plain"
                                "\\par\\pard\\ls3\\li720\\fi-360 one\\par\\ls3 two\\par\\ls3 "
                                "three\\par\\ls3 four\\par\\ls3 "
                                "five\\par\\ls3 six}");
    QVERIFY(!split.isNull() && !whole.isNull());
    QCOMPARE(split, whole);
}

// A long table, held in parts, looks to the pixel like one table of its rows where one part
// ends and the next begins, without a border and with a one-pixel one.
void TestNotesPane::aLongTableShowsAsOneTable_data() {
    QTest::addColumn<int>("border");  // twips
    QTest::newRow("no border") << 0;
    QTest::newRow("a one-pixel border") << 15;
}

void TestNotesPane::aLongTableShowsAsOneTable() {
    QFETCH(int, border);
    NotesPane held;
    showNote(&held, rtftest::longTableRtf({.rows = 300, .border = border}));
    QCOMPARE(parts(*held.document()).size(), 2);
    NotesPane whole;
    showNote(&whole, rtftest::longTableRtf({.rows = 1}));
    whole.setDocument(oneTable(*held.document(), &whole));
    QCOMPARE(parts(*whole.document()).size(), 1);
    const QTextTable* first = parts(*held.document()).front();
    const QRectF joint = held.document()->documentLayout()->blockBoundingRect(
        first->cellAt(first->rows() - 1, 0).firstCursorPosition().block());
    for (NotesPane* pane : {&held, &whole}) {
        pane->verticalScrollBar()->setValue(int(joint.top()) - 150);
    }
    QCOMPARE(held.verticalScrollBar()->value(), whole.verticalScrollBar()->value());
    const QImage a = held.viewport()->grab().toImage();
    const QImage b = whole.viewport()->grab().toImage();
    QVERIFY(!a.isNull() && a.size() == b.size());
    QCOMPARE(a, b);
}

// Through a long table in parts the cursor moves as through one table: Up and Down keep their
// column and place from one part to the next, Left and Right step from the last cell of one
// to the first of the next, and neither they nor a click ever put the cursor between the
// parts; typing in the cells on either side keeps the table one run of rows.
void TestNotesPane::theCursorGoesThroughALongTableAsThroughOne() {
    Pane pane;
    showNote(&pane, rtftest::longTableRtf({.rows = 300, .border = 15}));
    const QList<QTextTable*> in = parts(*pane.document());
    QCOMPARE(in.size(), 2);
    const auto cellAt = [&pane] {
        const QTextCursor c = pane.textCursor();
        QTextTable* t = c.currentTable();
        if (t == nullptr) {
            return QStringLiteral("%1 (outside at %2, joint %3)")
                .arg(c.block().text())
                .arg(c.position())
                .arg(rtf::isTableJoint(c.block()));
        }
        const QTextTableCell cell = t->cellAt(c);
        return QStringLiteral("%1 (%2,%3) +%4")
            .arg(c.block().text())
            .arg(cell.row())
            .arg(cell.column())
            .arg(c.position() - c.block().position());
    };
    const auto key = [&pane](Qt::Key k) { QTest::keyClick(&pane, k); };
    QTextCursor c = in[0]->cellAt(255, 0).firstCursorPosition();
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    pane.setTextCursor(c);
    key(Qt::Key_Down);
    QCOMPARE(cellAt(), QStringLiteral("r256 (0,0) +2"));
    key(Qt::Key_Up);
    QCOMPARE(cellAt(), QStringLiteral("r255 (255,0) +2"));
    key(Qt::Key_Tab);  // a tab in the cell, then on into the next column as one table does
    key(Qt::Key_Backspace);
    pane.setTextCursor(in[0]->cellAt(255, 1).lastCursorPosition());
    key(Qt::Key_Down);
    QCOMPARE(cellAt(), QStringLiteral("x (0,1) +1"));
    key(Qt::Key_Up);
    QCOMPARE(cellAt(), QStringLiteral("x (255,1) +1"));
    key(Qt::Key_Right);
    QCOMPARE(cellAt(), QStringLiteral("r256 (0,0) +0"));
    key(Qt::Key_Left);
    QCOMPARE(cellAt(), QStringLiteral("x (255,1) +1"));

    // Clicks beside a row go into it, and all over the parts' border, in the table and beside
    // it, into the table.
    const auto rowTop = [&pane](const QTextTable* t, int r) {
        return int(pane.document()
                       ->documentLayout()
                       ->blockBoundingRect(t->cellAt(r, 0).firstCursorPosition().block())
                       .top()) -
               pane.verticalScrollBar()->value();
    };
    pane.verticalScrollBar()->setValue(
        int(pane.document()
                ->documentLayout()
                ->blockBoundingRect(in[0]->cellAt(250, 0).firstCursorPosition().block())
                .top()));
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(590, rowTop(in[0], 254) + 4));
    QCOMPARE(cellAt(), QStringLiteral("x (254,1) +1"));
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(590, rowTop(in[1], 1) + 4));
    QCOMPARE(cellAt(), QStringLiteral("x (1,1) +1"));
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(1, rowTop(in[0], 255) + 4));
    QCOMPARE(cellAt(), QStringLiteral("r255 (255,0) +0"));
    const QRectF last = pane.document()->documentLayout()->blockBoundingRect(
        in[0]->cellAt(255, 0).firstCursorPosition().block());
    pane.verticalScrollBar()->setValue(int(last.top()) - 100);
    const int top = int(last.top()) - pane.verticalScrollBar()->value();
    for (int y = top - 10; y < top + 60; y += 2) {
        for (const int x : {5, 40, 100, 180, 300, 590}) {
            QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(x, y));
            QVERIFY2(
                pane.textCursor().currentTable() != nullptr,
                qPrintable(QStringLiteral("a click at %1,%2: %3").arg(x).arg(y).arg(cellAt())));
        }
    }

    pane.setTextCursor(in[0]->cellAt(255, 1).lastCursorPosition());
    QTest::keyClicks(&pane, QStringLiteral("B"));
    key(Qt::Key_Right);
    QTest::keyClicks(&pane, QStringLiteral("A"));
    QCOMPARE(cellAt(), QStringLiteral("Ar256 (0,0) +1"));
    const QByteArray saved = rtf::write(*pane.document());
    QCOMPARE(saved.count("\\row\r\n\\trowd"), 299);
    QTextDocument back;
    QVERIFY(rtf::read(saved, &back).ok());
    QCOMPARE(parts(back).size(), 2);
    QCOMPARE(parts(back)[0]->cellAt(255, 1).firstCursorPosition().block().text(),
             QStringLiteral("xB"));
    QCOMPARE(parts(back)[1]->cellAt(0, 0).firstCursorPosition().block().text(),
             QStringLiteral("Ar256"));
}

// A copy across a long table's parts is its rows as one table, as RTF and as plain text; pasted
// into the pane it is a table in parts again, the cursor stepping over its joints.
void TestNotesPane::aLongTableCopiedAndPastedStaysOneRunOfRows() {
    Pane pane;
    showNote(&pane, rtftest::longTableRtf({.rows = 300}));
    const QList<QTextTable*> in = parts(*pane.document());
    select(&pane, in[0]->cellAt(250, 0).firstPosition(), in[1]->cellAt(10, 0).firstPosition());
    const std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
    QVERIFY(!mime->text().contains(QStringLiteral("\n\n")));
    QVERIFY(mime->text().contains(QStringLiteral("x\nr256\n")));
    const QByteArray copied = mime->data(NotesPane::rtfMimeTypes().front());
    QCOMPARE(copied.count("\\row"), 300);
    QCOMPARE(copied.count("\\row\r\n\\trowd"), 299);

    Pane other;
    showNote(&other, rtftest::longTableRtf({.rows = 1}));
    other.moveCursor(QTextCursor::End);
    other.insertFromMimeData(mime.get());
    const QList<QTextTable*> pasted = parts(*other.document());
    QCOMPARE(pasted.size(), 3);  // the one-row table, and the two parts after it
    const QTextBlock joint = other.document()->findBlock(pasted[2]->firstPosition() - 1);
    QVERIFY(rtf::isTableJoint(joint));
    QVERIFY(!joint.isVisible());
    other.setTextCursor(pasted[1]->cellAt(pasted[1]->rows() - 1, 1).lastCursorPosition());
    QTest::keyClick(&other, Qt::Key_Right);
    QCOMPARE(other.textCursor().block().text(), QStringLiteral("r256"));
}

QTEST_MAIN(TestNotesPane)
#include "tst_notespane.moc"
