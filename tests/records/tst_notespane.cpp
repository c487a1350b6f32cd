// The notes pane's editing: Ctrl+B, Ctrl+I, Ctrl+U, and copy and paste that keep what a notes
// file keeps.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "records/notespane.h"
#include "records/rtf/rtf.h"
#include "rtf/docdump.h"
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

// What Save Text and Open Text would make of the pane's document.
QStringList savedAndLoaded(const QTextDocument& doc) {
    QTextDocument back;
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

private:
    std::unique_ptr<Pane> pane_;
};

void TestNotesPane::init() {
    pane_ = std::make_unique<Pane>();
    pane_->document()->setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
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
    mime.setText(QStringLiteral("plain fallback"));
    QVERIFY(pane_->canInsertFromMimeData(&mime));
    pane_->insertFromMimeData(&mime);
    const QStringList shape = rtftest::shape(*pane_->document());
    QVERIFY2(shape.contains(expect), qPrintable(shape.join(u'\n')));
    // What the pane shows is what a save keeps: nothing more, nothing less.
    QCOMPARE(rtftest::foreignProperties(*pane_->document()), QStringList{});
    QCOMPARE(rtftest::shape(*pane_->document()) + rtftest::dump(*pane_->document()),
             savedAndLoaded(*pane_->document()));
}

void TestNotesPane::copyAndPasteKeepHiddenTextAndPictures() {
    QVERIFY(rtf::read("{\\rtf1 a{\\v secret}{\\pict\\wmetafile8\\picwgoal300\\pichgoal150 0100}b}",
                      pane_->document())
                .ok());
    select(pane_.get(), 0, pane_->document()->characterCount() - 1);
    std::unique_ptr<QMimeData> copied(pane_->createMimeDataFromSelection());
    QVERIFY(copied->hasFormat(QStringLiteral("text/rtf")));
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

QTEST_MAIN(TestNotesPane)
#include "tst_notespane.moc"
