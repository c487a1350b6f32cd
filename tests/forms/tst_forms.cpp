// The forms runtime: twips, the registry's load/show/unload cycle, pointers, the return
// protocol's edges, design filters and the help viewer's choice of document.
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/helpviewer.h"
#include "forms/keys.h"
#include "forms/navigation.h"
#include "forms/platform.h"
#include "forms/printer.h"
#include "forms/twips.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/testplatform.h"
#include "support/waits.h"

using namespace tally::forms;
using tally::testsupport::kWaitMs;
using tally::testsupport::TestPlatform;

namespace {

// A form that counts its constructions and load runs, and can act inside its load.
struct Counters {
    int built = 0;
    int loads = 0;
    // Starts true so that a load which never ran fails the check that the form was hidden during
    // its load.
    bool shownDuringLoad = true;
};

// The counters belong to the test and live on its stack. They are gone by the time cleanup()
// resets the registry, so the form touches them only while it is built and loaded, and has no
// destructor that counts.
class ProbeForm : public Form {
public:
    ProbeForm(const QString& name, Counters* counters, std::function<void(ProbeForm&)> onLoad)
        : Form(name), counters_(counters), onLoad_(std::move(onLoad)) {
        ++counters_->built;
        setNoTitleBar();
    }

protected:
    // The callback comes last because it may unload this very form. Both counters are written by
    // then, and nothing here touches the form after the callback returns.
    void load() override {
        ++counters_->loads;
        counters_->shownDuringLoad = isVisible();
        // Most probes are registered without a callback, and calling an empty std::function would
        // throw.
        if (onLoad_) {
            onLoad_(*this);
        }
    }

private:
    Counters* counters_;
    std::function<void(ProbeForm&)> onLoad_;
};

// The factory keeps its own copies of the name and the callback, so both outlive this call. Only
// the counters pointer is shared, which lets the counts add up over rebuilds: a form shown,
// unloaded and shown again gives built == 2.
void registerProbe(const QString& name, Counters* counters,
                   std::function<void(ProbeForm&)> onLoad = {}) {
    Forms::instance().registerForm(
        name, [=] { return std::make_unique<ProbeForm>(name, counters, onLoad); });
}

// Counts the override cursors by taking them all off, since Qt offers no way to ask for the depth.
// The stack is empty afterwards, so look at the shape of the top cursor before calling this.
int overrideDepth() {
    int depth = 0;
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    return depth;
}

}  // namespace

// The form registry, the printer and the test platform are reached through static calls and
// outlive a single test. init() and cleanup() therefore run around each test and each data row,
// and `trace` holds the registry's log lines that the tests compare in order.
class FormsTest : public QObject {
    Q_OBJECT
    QStringList trace;

private slots:
    void init() {
        trace.clear();
        Forms::instance().setTrace([this](const QString& line) { trace << line; });
    }
    void cleanup() {
        Forms::instance().reset();
        // Objects given to deleteLater() normally wait for the event loop, which may not run
        // between two tests. A null receiver means those of every object, so they are destroyed
        // here and not in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void twipsBecomePixelsAtTheScreensDpi_data();
    void twipsBecomePixelsAtTheScreensDpi();

    void firstShowBuildsAndLoadsInsideTheShow();
    void unknownNameOpensNothing();
    void hideKeepsStateAndUnloadBuildsAfresh();
    void formMayUnloadItselfFromItsOwnTimer();
    void formUnloadedInsideItsLoadIsNotShown();

    void screenPointerIsNotAStack();
    void screenPointerLeavesOtherOverrideCursorsAlone_data();
    void screenPointerLeavesOtherOverrideCursorsAlone();
    void formPointerChangesOnlyOnNewValues();
    void closeRequestLeavesAFormShown();
    void autoSizeLabelFollowsItsCaption();

    void printerPrintsEachItemOnItsOwnLinesOverPages_data();
    void printerPrintsEachItemOnItsOwnLinesOverPages();
    void printerThatCannotPrintSaysWhyAndKeepsNothing_data();
    void printerThatCannotPrintSaysWhyAndKeepsNothing();

    void returnWithoutAMainWindowStillHidesTheModule();
    void designFiltersBecomeQtFilters_data();
    void designFiltersBecomeQtFilters();
    void f1RunsHelpWithTheWindowAndItsSection();
    void helpViewerShowsReadableFilesAndTheGuideOtherwise_data();
    void helpViewerShowsReadableFilesAndTheGuideOtherwise();
};

// At 96 dpi a pixel is 1440 / 96 = 15 twips. So 7 twips are 0.47 pixel and give 0, 8 are 0.53 and
// give 1, -8 gives -1, and 9615 / 15 is exactly 641.
void FormsTest::twipsBecomePixelsAtTheScreensDpi_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("an inch is 96 pixels") << 1440 << 96;
    QTest::newRow("15 twips make a pixel") << 15 << 1;
    QTest::newRow("less than half a pixel rounds down") << 7 << 0;
    QTest::newRow("half a pixel rounds up") << 8 << 1;
    QTest::newRow("a toolbar width") << 9615 << 641;
    QTest::newRow("negative places round away from zero") << -8 << -1;
    QTest::newRow("zero") << 0 << 0;
}

void FormsTest::twipsBecomePixelsAtTheScreensDpi() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    if (logicalDpi() != 96.0) {
        QSKIP("the figures are those of a 96 dpi screen");
    }
    QCOMPARE(twipsToPixels(twips), pixels);
    // The rectangle's position and size go through the same rounding as a single length, so one
    // value in all four places must give one pixel value in all four.
    QCOMPARE(twipsRect(twips, twips, twips, twips), QRect(pixels, pixels, pixels, pixels));
    // The way back starts from the rounded pixels, so the twips lost to rounding do not return: 8
    // twips become 1 pixel and then 15 twips.
    QCOMPARE(pixelsToTwips(pixels), pixels * 15.0);
}

void FormsTest::firstShowBuildsAndLoadsInsideTheShow() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c);
    QCOMPARE(c.built, 0);  // registering builds nothing

    // The caller's set-up reaches the new form before its load, and only the new form.
    const auto init = [this, &c](Form& form) {
        // Records how many loads had run at the moment of the call, which proves the order of
        // set-up and load without a second log.
        trace << QStringLiteral("init %1 after %2 loads").arg(form.objectName()).arg(c.loads);
    };
    Form* first = Forms::instance().show(QStringLiteral("frmProbe"), init);
    // Showing a loaded form again must give the same object and run neither the set-up nor the
    // load, though the set-up is passed again.
    Form* again = Forms::instance().show(QStringLiteral("frmProbe"), init);

    QVERIFY(first != nullptr);
    QCOMPARE(again, first);
    QCOMPARE(c.built, 1);
    QCOMPARE(c.loads, 1);
    QVERIFY(!c.shownDuringLoad);  // load runs before the form is shown
    QVERIFY(first->isVisible());
    // The "load" line is written before the set-up runs, while the form's own load() comes after
    // it: the set-up still sees 0 loads. Each call to show() adds a "show" line, even for a form
    // already visible.
    const QStringList expected = {"load frmProbe", "init frmProbe after 0 loads", "show frmProbe",
                                  "show frmProbe"};
    QCOMPARE(trace, expected);
}

void FormsTest::unknownNameOpensNothing() {
    // Counting the top-level windows catches a form that was built and then left behind, which a
    // null result alone would not reveal.
    const auto before = QApplication::topLevelWidgets().size();
    QCOMPARE(Forms::instance().show(QStringLiteral("frmNowhere")), nullptr);
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("frmNowhere")));
    QCOMPARE(QApplication::topLevelWidgets().size(), before);
    QVERIFY(trace.isEmpty());
}

void FormsTest::hideKeepsStateAndUnloadBuildsAfresh() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c);
    Form* form = Forms::instance().show(QStringLiteral("frmProbe"));
    // The box is added from outside and not by load(), so it marks this one instance. It must
    // survive a hide and be missing from a form built afresh.
    auto* box = place(new TextBox, form, QStringLiteral("Text1"), 0, 0, 1000, 300);
    box->setText(QStringLiteral("kept"));

    form->hideForm();
    QVERIFY(form->isHidden());
    QCOMPARE(Forms::instance().show(QStringLiteral("frmProbe")), form);
    QCOMPARE(form->findChild<TextBox*>(QStringLiteral("Text1"))->text(), QStringLiteral("kept"));

    // A QPointer turns null when its object is destroyed, so it can be asked about the form after
    // the unload, when the plain pointer no longer may be used.
    QPointer<Form> old(form);
    form->unloadForm();
    // The name leaves the registry at once, but the object goes only with the deferred delete sent
    // below.
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("frmProbe")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
    Form* fresh = Forms::instance().show(QStringLiteral("frmProbe"));
    // A new form may be given the old one's address, so the counts and the missing box show that
    // it is new, not a comparison of pointers.
    QCOMPARE(c.built, 2);
    QCOMPARE(c.loads, 2);
    QCOMPARE(fresh->findChild<TextBox*>(QStringLiteral("Text1")), nullptr);
}

void FormsTest::formMayUnloadItselfFromItsOwnTimer() {
    Counters c;
    registerProbe(QStringLiteral("Form2"), &c, [](ProbeForm& self) {
        // The timer is a child of the form and dies with it, so no timeout can reach a deleted
        // form.
        auto* timer = new QTimer(&self);
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, &self, [&self] {
            // The form must stay alive until this handler returns, because the next statement
            // still uses it. That is why an unload may not delete the object directly. A QVERIFY
            // that fails in here leaves only the lambda, but the test still counts as failed.
            self.unloadForm();
            // The handler goes on after the unload, as the splash timer's does.
            QVERIFY(self.isHidden());
        });
        timer->start();
    });
    QPointer<Form> form(Forms::instance().show(QStringLiteral("Form2")));
    // The waiting macros run the event loop, which fires the timer and then carries out the
    // deferred delete. The name is gone first and the object after it, so each has its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!Forms::instance().isLoaded(QStringLiteral("Form2")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWaitMs);
    // The timer is not single-shot, so the count checks that the form was unloaded once and not
    // again by a further timeout.
    QCOMPARE(trace.count(QStringLiteral("unload Form2")), 1);
}

void FormsTest::formUnloadedInsideItsLoadIsNotShown() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c, [](ProbeForm& self) { self.unloadForm(); });
    // The form unloads itself in the middle of show(), so the caller must get null and not a
    // pointer to a form about to be deleted.
    QCOMPARE(Forms::instance().show(QStringLiteral("frmProbe")), nullptr);
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("frmProbe")));
    QVERIFY(!trace.contains(QStringLiteral("show frmProbe")));
}

void FormsTest::screenPointerIsNotAStack() {
    Forms& forms = Forms::instance();
    forms.setScreenPointer(kPointerHourglass);
    forms.setScreenPointer(kPointerHourglass);
    // Has to come before overrideDepth(), which leaves no cursor to look at.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    forms.setScreenPointer(kPointerDefault);
    // One reset undoes any number of hourglasses.
    QCOMPARE(overrideDepth(), 0);
    // The second hourglass leaves no line: setting the value already in force does nothing. The
    // values are logged as numbers, 11 for the hourglass and 0 for the default.
    const QStringList expected = {"screen 11", "screen 0"};
    QCOMPARE(trace, expected);

    forms.setScreenPointer(kPointerHourglass);
    forms.unloadAll();  // ending the run resets it too
    QCOMPARE(overrideDepth(), 0);
}

// The values run in order over a cursor set by someone else. In the row 11, 1, 0 only the first
// puts up a cursor, so if both 1 and 0 took one off, the second would remove the foreign one. In
// 1, 0 there is nothing to take off at all.
void FormsTest::screenPointerLeavesOtherOverrideCursorsAlone_data() {
    QTest::addColumn<QList<int>>("pointers");
    QTest::newRow("hourglass, then default") << QList<int>{11, 0};
    QTest::newRow("a value with no cursor of its own, then default") << QList<int>{1, 0};
    QTest::newRow("hourglass, another value, default") << QList<int>{11, 1, 0};
    QTest::newRow("another value, hourglass, default") << QList<int>{1, 11, 0};
}

void FormsTest::screenPointerLeavesOtherOverrideCursorsAlone() {
    QFETCH(QList<int>, pointers);
    // Stands for a cursor set by other code. It lies lowest on Qt's stack, and the pointer values
    // may only add and remove their own above it.
    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    for (int p : pointers) {
        Forms::instance().setScreenPointer(p);
    }
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Exactly one cursor is left, so no hourglass stayed below or above the hand. The count also
    // removes the hand, which would otherwise last into the next row.
    QCOMPARE(overrideDepth(), 1);
}

void FormsTest::formPointerChangesOnlyOnNewValues() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c);
    Form* form = Forms::instance().show(QStringLiteral("frmProbe"));
    // Drops the load and show lines, so the comparison below sees the pointer changes alone.
    trace.clear();
    form->setMousePointer(kPointerHourglass);
    form->setMousePointer(kPointerHourglass);
    // This is the form's own cursor, not the application-wide override that the screen pointer
    // uses.
    QCOMPARE(form->cursor().shape(), Qt::WaitCursor);
    form->setMousePointer(kPointerDefault);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    const QStringList expected = {"pointer frmProbe 11", "pointer frmProbe 0"};
    QCOMPARE(trace, expected);
}

void FormsTest::closeRequestLeavesAFormShown() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c);
    Form* form = Forms::instance().show(QStringLiteral("frmProbe"));
    // QWidget::close() returns false when the widget refuses the close event. The form must then
    // stay visible and stay in the registry.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QVERIFY(Forms::instance().isLoaded(QStringLiteral("frmProbe")));
}

void FormsTest::autoSizeLabelFollowsItsCaption() {
    // The parent is never shown, so no layout pass can resize the label: setCaption() has to do it
    // itself.
    QWidget parent;
    // Place and size are in twips; at 96 dpi they make a label of 90 by 15 pixels at 16, 40.
    auto* label = place(new Label, &parent, QStringLiteral("Label3"), 240, 600, 1350, 225);
    label->setAutoSize(true);
    label->setCaption(QStringLiteral("Help"));
    const int shortWidth = label->width();
    label->setCaption(QStringLiteral("Vendors Database"));
    QVERIFY(label->width() > shortWidth);
    QCOMPARE(label->size(), label->sizeHint());
    QCOMPARE(label->pos(), twipsPoint(240, 600));  // auto-size keeps the place
}

namespace {

// The text of a PDF, page by page, through poppler's pdftotext; empty when that fails.
QStringList pdfPages(const QString& pdf) {
    QProcess p;
    // "-layout" keeps the lines as they stand on the page, and "-" sends the text to standard
    // output in place of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // False as well when the program could not be started, so a missing tool also ends in an empty
    // list. The limit is in milliseconds: two minutes.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        return {};
    }
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so the split leaves an empty piece after the
    // last one: "a\fb\f" gives "a", "b" and "". Only that piece is dropped; a blank page earlier
    // on still counts as a page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// Both the printed and the expected text go through here, so margins and blank lines do not matter
// to the comparison, while order and repeats do.
QStringList nonEmptyLines(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            out << line.trimmed();
        }
    }
    return out;
}

}  // namespace

void FormsTest::printerPrintsEachItemOnItsOwnLinesOverPages_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("severalPages");
    QTest::newRow("one item is one line") << QStringList{"Order 17 shipped"} << false;
    QTest::newRow("each item ends its own line")
        << QStringList{"First item", "Second item", "Third item"} << false;
    QTest::newRow("an item's own line ends are kept")
        << QStringList{"Top\nMiddle\nBottom"} << false;
    QStringList many;
    // Numbered lines make each one unique, so a line lost or printed twice at a page break shows
    // in the comparison. There are enough of them to need more than one page, which the test
    // checks too.
    for (int i = 1; i <= 150; ++i) {
        many << QStringLiteral("Entry %1").arg(i);
    }
    QTest::newRow("a long text runs on over pages, no line lost or doubled") << many << true;
}

void FormsTest::printerPrintsEachItemOnItsOwnLinesOverPages() {
    QFETCH(QStringList, items);
    QFETCH(bool, severalPages);
    // Without this check a missing tool would give no pages and look like a printing failure.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QSKIP("pdftotext (poppler-utils) is not installed");
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    TestPlatform::install().printToPdf(pdf);
    Printer& printer = Printer::instance();
    for (const QString& item : items) {
        printer.print(item);
    }
    QString error;
    QVERIFY2(printer.endDoc(&error), qPrintable(error));
    QVERIFY(printer.pending().isEmpty());

    const QStringList pages = pdfPages(pdf);
    QVERIFY(!pages.isEmpty());
    // Compares two truth values, so a short text that spills on to a second page fails just as a
    // long one squeezed on to one page does.
    QCOMPARE(pages.size() > 1, severalPages);
    QStringList printed;
    // The pages are joined in order before comparing, as where a page ends is no concern of this
    // test.
    for (const QString& page : pages) {
        printed << nonEmptyLines(page);
    }
    // Nothing but the text: no header, footer or page number.
    QCOMPARE(printed, nonEmptyLines(items.join(QLatin1Char('\n'))));
}

void FormsTest::printerThatCannotPrintSaysWhyAndKeepsNothing_data() {
    // The file: relative to a fresh folder (which holds a regular file "plain" and a file
    // "old.pdf" holding "old"), or absolute; empty for none.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sizeLimit");  // bytes a file may grow to; 0 for no limit
    // Only the start of the message: %1 takes the full path, and the cause that follows is left to
    // the test's other checks.
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file in a missing folder is named")
        << "no/such/folder/printed.pdf" << 0 << "Cannot write \"%1\": ";
    QTest::newRow("a folder that is a regular file")
        << "plain/printed.pdf" << 0 << "Cannot write \"%1\": ";
    QTest::newRow("a file of /proc takes no writing")
        << "/proc/version" << 0 << "Cannot write \"%1\": ";
    QTest::newRow("a device whose writes all fail (disk full)")
        << "/dev/full" << 0 << "Cannot write \"%1\": ";
    // The limit lets the writing begin and then stops it, so the failure comes after some output
    // was made. The old file must still hold "old".
    QTest::newRow("a disk that fills up part way keeps the file that was there")
        << "old.pdf" << 2000 << "Cannot write \"%1\": ";
    QTest::newRow("no printer and no file says so")
        << "" << 0 << "No printer is set up on this computer.";
}

void FormsTest::printerThatCannotPrintSaysWhyAndKeepsNothing() {
    QFETCH(QString, file);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(tally::testsupport::writeAll(dir.filePath(QStringLiteral("plain")), "plain"));
    QVERIFY(tally::testsupport::writeAll(dir.filePath(QStringLiteral("old.pdf")), "old"));
    // An empty name stays empty and "/dev/full" stays as it is, while "plain/printed.pdf" is put
    // under the fresh folder.
    const QString path = file.isEmpty() || QDir::isAbsolutePath(file) ? file : dir.filePath(file);
    TestPlatform& platform = TestPlatform::install();
    platform.printToPdf(path);
    platform.printer().setPrinterName(QString());
    Printer& printer = Printer::instance();
    printer.print(QStringLiteral("Lost"));
    QString error;
    bool printed = true;
    {
        // The limit object lives only to the end of this block, so it covers endDoc() but not the
        // checks that follow.
        std::unique_ptr<tally::testsupport::FileSizeLimit> limit;
        if (sizeLimit > 0) {
            limit = std::make_unique<tally::testsupport::FileSizeLimit>(sizeLimit);
            QVERIFY(limit->ok());
        }
        printed = printer.endDoc(&error);
    }
    QVERIFY(!printed);
    // The reason without a file has no %1, and QString::arg() would warn about a missing place
    // marker, so it is compared as it stands.
    QVERIFY2(error.startsWith(file.isEmpty() ? reason : reason.arg(path)), qPrintable(error));
    // A reason is given.
    QVERIFY2(!error.endsWith(QStringLiteral(": .")) && !error.contains(QStringLiteral("Unknown")),
             qPrintable(error));
    // The document is closed either way: the next one starts empty.
    QVERIFY(printer.pending().isEmpty());
    // Nothing is left half written: the folder holds what it held.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("old.pdf"), QStringLiteral("plain")}));
    QCOMPARE(tally::testsupport::readAll(dir.filePath(QStringLiteral("old.pdf"))),
             QByteArray("old"));
}

void FormsTest::returnWithoutAMainWindowStillHidesTheModule() {
    Counters c;
    registerProbe(QStringLiteral("frmProbe"), &c);
    Form* form = Forms::instance().show(QStringLiteral("frmProbe"));
    trace.clear();
    // There is no main window to show first, so the only line expected in the trace is the hiding
    // of the module.
    returnToMainWindow(form, ReturnOrder::ShowMainFirst);
    QVERIFY(form->isHidden());
    QCOMPARE(trace, QStringList{QStringLiteral("hide frmProbe")});
}

// The design form alternates descriptions and patterns between bars. Qt wants the patterns in
// brackets, parted by spaces, and ";;" between types, so "Documents|*.rtf;*.txt" becomes
// "Documents (*.rtf *.txt)".
void FormsTest::designFiltersBecomeQtFilters_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("qt");
    QTest::newRow("one type") << "Rich Text Format files|*.rtf"
                              << "Rich Text Format files (*.rtf)";
    QTest::newRow("two types") << "Rich Text|*.rtf|Text|*.txt"
                               << "Rich Text (*.rtf);;Text (*.txt)";
    QTest::newRow("several patterns in one type") << "Documents|*.rtf;*.txt"
                                                  << "Documents (*.rtf *.txt)";
    QTest::newRow("a description without patterns is dropped") << "Orphan"
                                                               << "";
    QTest::newRow("no filter") << ""
                               << "";
}

void FormsTest::designFiltersBecomeQtFilters() {
    QFETCH(QString, design);
    QFETCH(QString, qt);
    QCOMPARE(qtFilter(design), qt);
}

// F1 anywhere runs the help with the window it was pressed in; a window without a section of
// its own (a form's Find window) takes its form's; none while a modal box is up.
void FormsTest::f1RunsHelpWithTheWindowAndItsSection() {
    QStringList asked;
    tally::forms::installHelpKey([&asked](QWidget* window) {
        asked << window->objectName() + QLatin1Char('=') + tally::forms::helpSection(window);
    });
    // The handler writes to `asked`, so it must be taken out before that list goes. Being declared
    // later, the guard runs first, and it runs also when a check fails and returns early.
    auto restore = qScopeGuard([] { tally::forms::installHelpKey({}); });
    QWidget form;
    form.setObjectName(QStringLiteral("frmA"));
    tally::forms::setHelpSection(&form, QStringLiteral("editors"));
    auto* box = new QLineEdit(&form);
    form.show();
    // The dialog has no section of its own but is a child of the form, so it must answer with
    // "editors". The window named "alone" has neither a section nor a parent and gives an empty
    // one.
    QDialog find(&form);
    find.setObjectName(QStringLiteral("dlgFind"));
    auto* what = new QLineEdit(&find);
    find.show();
    QWidget alone;
    alone.setObjectName(QStringLiteral("alone"));
    alone.show();
    // The key goes to the line edit, yet the handler must be given the window around it.
    QTest::keyClick(box, Qt::Key_F1);
    QTest::keyClick(what, Qt::Key_F1);
    QTest::keyClick(&alone, Qt::Key_F1);
    QTest::keyClick(box, Qt::Key_F1, Qt::ShiftModifier);  // not F1 alone
    QCOMPARE(asked, QStringList({"frmA=editors", "dlgFind=editors", "alone="}));
    // While a box that blocks every window is open F1 does nothing: the guide could not be
    // used beside it. One that blocks only the form it lies over (the Reports window) lets it.
    for (const Qt::WindowModality modality : {Qt::ApplicationModal, Qt::WindowModal}) {
        QDialog modal(&form);
        modal.setObjectName(QStringLiteral("modal"));
        modal.setWindowModality(modality);
        // exec() does not return until the box closes, so the key press is queued to run inside
        // its event loop. accept() then ends that loop; without it the test would hang.
        QTimer::singleShot(0, &modal, [&] {
            QTest::keyClick(&modal, Qt::Key_F1);
            modal.accept();
        });
        modal.exec();
    }
    // Two boxes were opened but only one line was added: the application-modal box kept F1 quiet,
    // and the window-modal one took its section from the form.
    QCOMPARE(asked, QStringList({"frmA=editors", "dlgFind=editors", "alone=", "modal=editors"}));
}

void FormsTest::helpViewerShowsReadableFilesAndTheGuideOtherwise_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("shownAsItIs");
    QTest::newRow("a Windows Help file shows the built-in guide") << "Tally.hlp"
                                                                  << "binary help" << false;
    // Empty content means that no file is written, so the path leads nowhere.
    QTest::newRow("a missing file shows the built-in guide") << "Missing.html"
                                                             << "" << false;
    QTest::newRow("an HTML file is shown as it is") << "Tally.html"
                                                    << "<p>Own help</p>" << true;
    QTest::newRow("a text file is shown as it is") << "Tally.txt"
                                                   << "Own help" << true;
}

void FormsTest::helpViewerShowsReadableFilesAndTheGuideOtherwise() {
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(bool, shownAsItIs);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (!content.isEmpty()) {
        // The file object ends with this block, which closes the file and writes out its buffer
        // before the viewer reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    HelpViewer viewer;
    viewer.showGuide(path);
    QVERIFY(viewer.isVisible());
    // The guide is a resource built into the program, so it can be shown whatever is on the disk.
    // The page's address tells which of the two was chosen.
    const QString expected =
        shownAsItIs ? QUrl::fromLocalFile(path).toString() : QStringLiteral("qrc:/help/index.html");
    QCOMPARE(viewer.currentSource(), expected);
}

// Makes a QApplication, which the widgets need, and runs the private slots in the order they are
// declared, each once for every row of its _data slot.
QTEST_MAIN(FormsTest)
#include "tst_forms.moc"
