// The main window: menus, toolbar and hover captions, status bar, help and exit.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "data/datafolder.h"
#include "forms/commondialog.h"
#include "forms/keys.h"
#include "forms/navigation.h"
#include "forms/qtplatform.h"
#include "shellfixture.h"
#include "support/waits.h"

using namespace shelltest;
using tally::forms::Label;
using tally::forms::SSCommand;
using tally::forms::twipsPoint;
using tally::forms::twipsSize;
using tally::forms::twipsToPixels;
using tally::shell::MainWindow;
using tally::testsupport::kWaitMs;

namespace {

// Turns each action into "name=text", or "name=-" for a separator, so a whole menu compares as one
// list of strings and a failure shows which entry differs. The ampersand stays in the text, so a
// moved access key fails the comparison as well: E&xit gives "mnuFILEexit=E&xit".
QStringList describe(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) {
        out << a->objectName() + QLatin1Char('=') +
                   (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

// Collects, in number order, the captions that are up. Captions share the numbers 1 to 13 with the
// toolbar buttons. Comparing the result with a list of one caption therefore proves two things at
// once: that caption shows and the other twelve do not. isVisibleTo() asks about the caption
// relative to the main window, so the answer does not depend on whether the window itself is on
// screen.
QList<Label*> visibleCaptions(MainWindow* main) {
    QList<Label*> shown;
    for (int n = 1; n <= 13; ++n) {
        if (main->captionOf(n)->isVisibleTo(main)) {
            shown << main->captionOf(n);
        }
    }
    return shown;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, if there is one. init() and cleanup() run around every row, not just around every
// test, so each row starts from a newly prepared fixture and shows its own main window.
class MainWindowTest : public QObject {
    Q_OBJECT
    ShellFixture f;

private slots:
    void init() { f.init(); }
    // The status bar tests change the process-wide default locale. Putting the system's back here,
    // and not at the end of those tests, works even when a failed check makes one of them return
    // early.
    void cleanup() {
        f.cleanup();
        QLocale::setDefault(QLocale::system());
    }

    void windowHasItsDesign();
    void logoPanelAndToolbarFollowTheirDesign_data();
    void logoPanelAndToolbarFollowTheirDesign();
    void toolbarButtonsShowTheirGroupsPicture_data();
    void toolbarButtonsShowTheirGroupsPicture();
    void menusHoldTheirEntriesInOrder_data();
    void menusHoldTheirEntriesInOrder();
    void ctrlQExits();
    void f1OpensTheGuideAtTheWindowsSection();
    void menuBarAccessKeysOpenTheirMenus_data();
    void menuBarAccessKeysOpenTheirMenus();
    void reportsEntriesOpenTheReportsWindow_data();
    void reportsEntriesOpenTheReportsWindow();

    void buttonShowsItsOwnCaptionOnly_data();
    void buttonShowsItsOwnCaptionOnly();
    void moveElsewhereHidesOrKeepsTheCaption_data();
    void moveElsewhereHidesOrKeepsTheCaption();
    void clickedButtonsCaptionOutlastsLaunchAndReturn();
    void keyboardFocusShowsTheCaption();

    void statusBarShowsTheMachinesDateAndTime_data();
    void statusBarShowsTheMachinesDateAndTime();
    void statusBarTimeMovesOnWithTheClock();

    void helpCallsTheViewerBetweenHourglassAndDefault_data();
    void helpCallsTheViewerBetweenHourglassAndDefault();
    void helpOpensTheBuiltInGuideBesideTheProgram();
    void guideLinksAllLeadSomewhere();

    void exitStoresThenEndsTheProgram_data();
    void exitStoresThenEndsTheProgram();
    void exitKeepsRunningWhenTheStoreFails();
    void titleBarCloseIsIgnoredWhileTheWindowIsDisabled();
};

void MainWindowTest::windowHasItsDesign() {
    auto* main = f.showMainWindow();
    QCOMPARE(main->windowTitle(), QStringLiteral("Tallymoor v3.12"));
    QVERIFY(!main->windowIcon().isNull());
    QVERIFY(!main->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The client area has no accessor used here, so it is reached as the toolbar's parent. The
    // toolbar and logo panel rectangles below are relative to it, not to the window with its menu
    // bar.
    QWidget* client = main->toolbar()->parentWidget();
    QCOMPARE(client->palette().color(QPalette::Window), QColor(224, 224, 224));
    // The form's 6690 twips are the client area under the menu bar, status bar included.
    QCOMPARE(client->width(), twipsToPixels(9570));
    QCOMPARE(client->height() + main->statusBar()->height(), twipsToPixels(6690));
    // The toolbar is 9615 twips wide in a client area of 9570, so it runs 45 twips past the right
    // edge and leaves no strip of background beside it.
    QCOMPARE(main->toolbar()->geometry(), tally::forms::twipsRect(0, 0, 9615, 615));
    QCOMPARE(main->logoPanel()->geometry(), tally::forms::twipsRect(1320, 1080, 6975, 4335));
    auto* title = main->logoPanel()->findChild<Label*>(QStringLiteral("Label1"));
    auto* purpose = main->logoPanel()->findChild<Label*>(QStringLiteral("Label2"));
    QCOMPARE(title->caption(), QStringLiteral("Tallymoor v3.12"));
    // The colours and sizes read here come from the label's own palette and font, so a style set
    // on the panel alone would have to reach the label to pass.
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(title->font().pointSizeF(), 27.75);
    QCOMPARE(purpose->caption(), QStringLiteral("Front End Data Storage for Business!"));
    QCOMPARE(purpose->font().pointSizeF(), 18.0);
    QVERIFY(main->logoPanel()->findChild<QWidget*>(QStringLiteral("Picture1")) != nullptr);
}

// A row names a control and gives the parent it must sit in, then its rectangle in twips relative
// to that parent. Empty braces and a size of 0 stand in the rows for panels and the picture, which
// have no caption, text colour or font to compare. Label1 at 1320, 1440 inside SSPanel2, itself at
// 1320, 1080, thus lies at 2640, 2520 in the client area.
void MainWindowTest::logoPanelAndToolbarFollowTheirDesign_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ControlDesign>("design");
    const QColor green(0, 128, 0);
    const QColor black(0, 0, 0);
    QTest::newRow("SSPanel1 is the toolbar along the top")
        << "SSPanel1" << ControlDesign{"client", {0, 0, 9615, 615}, {}, {}, {}, 0, false};
    QTest::newRow("SSPanel2 is the logo panel")
        << "SSPanel2" << ControlDesign{"client", {1320, 1080, 6975, 4335}, {}, {}, {}, 0, false};
    QTest::newRow("Picture1 shows the logo on the logo panel")
        << "Picture1" << ControlDesign{"SSPanel2", {360, 360, 1335, 975}, {}, {}, {}, 0, false};
    QTest::newRow("Label1 names the program in green Broadview 27.75")
        << "Label1"
        << ControlDesign{
               "SSPanel2", {1320, 1440, 4935, 975}, "Tallymoor v3.12", green, "Broadview", 27.75,
               true};
    QTest::newRow("Label2 says what it is for in MS Sans Serif 18")
        << "Label2"
        << ControlDesign{
               "SSPanel2", {480, 2640, 6255, 1095}, "Front End Data Storage for Business!",
               black,      "MS Sans Serif",         18,
               true};
}

void MainWindowTest::logoPanelAndToolbarFollowTheirDesign() {
    QFETCH(QString, name);
    QFETCH(ControlDesign, design);
    auto* main = f.showMainWindow();
    checkDesign(main, name, design);
    // A failed QCOMPARE inside checkDesign() returns from that helper only, not from this test.
    // Without this check the test would go on and use a control that may not have been found.
    if (QTest::currentTestFailed()) {
        return;
    }
    auto* w = main->findChild<QWidget*>(name);
    // What follows depends on the class of the control the row names: panels must be grey and the
    // picture box must hold the logo. Rows for other controls end with checkDesign().
    if (qobject_cast<tally::forms::SSPanel*>(w) != nullptr) {
        QCOMPARE(w->palette().color(QPalette::Window), QColor(192, 192, 192));
    }
    if (auto* picture = qobject_cast<tally::forms::PictureBox*>(w)) {
        QCOMPARE(picture->picture(), QStringLiteral(":/pictures/logo.svg"));
    }
}

// Rows stand in the order of the buttons along the toolbar, not by number: button 10 sits between
// 4 and 5. Buttons of a group share one picture, so a changed picture file affects the whole
// group. The size is the icon size in pixels, while positions elsewhere in these tests are in
// twips.
void MainWindowTest::toolbarButtonsShowTheirGroupsPicture_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("pixels");
    const QSize small(16, 16);
    const QSize wide(24, 22);
    QTest::newRow("SSCommand1 form sheet with a pencil") << 1 << "toolbar-form" << small;
    QTest::newRow("SSCommand2 the same sheet") << 2 << "toolbar-form" << small;
    QTest::newRow("SSCommand3 the same sheet") << 3 << "toolbar-form" << small;
    QTest::newRow("SSCommand4 the same sheet") << 4 << "toolbar-form" << small;
    QTest::newRow("SSCommand10 open book") << 10 << "toolbar-book" << wide;
    QTest::newRow("SSCommand5 two overlapping squares") << 5 << "toolbar-squares" << small;
    QTest::newRow("SSCommand6 the same squares") << 6 << "toolbar-squares" << small;
    QTest::newRow("SSCommand7 the same squares") << 7 << "toolbar-squares" << small;
    QTest::newRow("SSCommand8 paper sheet") << 8 << "toolbar-paper" << wide;
    QTest::newRow("SSCommand9 the same paper sheet") << 9 << "toolbar-paper" << wide;
    QTest::newRow("SSCommand11 open folder") << 11 << "toolbar-folder" << QSize(13, 13);
    QTest::newRow("SSCommand12 arrow with question mark") << 12 << "toolbar-help" << small;
    QTest::newRow("SSCommand13 large X") << 13 << "toolbar-exit" << wide;
}

// Checks the picture in three steps: the button names the right resource, the resource parses as
// SVG, and the icon made from it leaves at least one pixel that is not fully transparent. The last
// step catches a valid file that draws nothing.
void MainWindowTest::toolbarButtonsShowTheirGroupsPicture() {
    QFETCH(int, button);
    QFETCH(QString, picture);
    QFETCH(QSize, pixels);
    auto* main = f.showMainWindow();
    SSCommand* b = main->button(button);
    const QString resource = QStringLiteral(":/pictures/%1.svg").arg(picture);
    QCOMPARE(b->picture(), resource);
    QCOMPARE(b->iconSize(), pixels);
    // The picture is there and draws something: a missing file would still give a non-null icon.
    QVERIFY2(QSvgRenderer(resource).isValid(), qPrintable(resource));
    const QImage drawn = b->icon().pixmap(pixels).toImage();
    bool inked = false;
    // Both loops also test inked, so the search ends at the first pixel with any alpha. An icon
    // that gives an empty image has no pixels to visit, leaves inked false and fails.
    for (int y = 0; y < drawn.height() && !inked; ++y) {
        for (int x = 0; x < drawn.width() && !inked; ++x) {
            inked = qAlpha(drawn.pixel(x, y)) != 0;
        }
    }
    QVERIFY(inked);
}

// An empty menu name stands for the menu bar itself. The submenus Company Data, Sales and
// Financial have rows of their own, and their names serve twice: as the entry in the Databases row
// and as the menu to open up in their own row. The name must therefore be set on both the QMenu
// and its action.
void MainWindowTest::menusHoldTheirEntriesInOrder_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("menu bar") << QString()
                              << QStringList{"mnuFile=&File", "mnuDATABASES=&Databases",
                                             "mnuTools=&Tools", "mnuReports=&Reports",
                                             "mnuHelp=&Help"};
    // Every entry has an access key of its own in its menu.
    QTest::newRow("File") << "mnuFile"
                          << QStringList{"mnuFileBackup=Back Up &Now", "mnuFileRestore=&Restore...",
                                         "bar10=-", "mnuFILEexit=E&xit"};
    QTest::newRow("Databases") << "mnuDATABASES"
                               << QStringList{"mnuDataCompany=&Company Data", "bar1=-",
                                              "mnuDataSales=&Sales", "bar9=-",
                                              "mnuFinance=&Financial"};
    // Vendors, Inventory and Employees use their first letters. Customers and Contacts both begin
    // with C, so they take U and O to keep the keys in this menu distinct.
    QTest::newRow("Company Data") << "mnuDataCompany"
                                  << QStringList{"mnuCompanyVendors=&Vendors", "bar2=-",
                                                 "mnuInventory=&Inventory",    "bar3=-",
                                                 "mnuEmploy=&Employees",       "bar4=-",
                                                 "mnuCustomers=C&ustomers",    "bar43=-",
                                                 "mnuContact=C&ontacts"};
    QTest::newRow("Sales") << "mnuDataSales"
                           << QStringList{"mnuProspect=Sales &Prospects", "bar5=-",
                                          "mnuAppointments=&Appointments", "bar6=-",
                                          "mnuRecord=Sales &Record"};
    QTest::newRow("Financial") << "mnuFinance"
                               << QStringList{"mnuIncome=&Income", "bar7=-",
                                              "mnuExpense=&Expenses"};
    QTest::newRow("Tools") << "mnuTools" << QStringList{"mnuAcct=&Account Manager"};
    QTest::newRow("Reports") << "mnuReports"
                             << QStringList{"mnuReportsTable=&Table List...",
                                            "mnuReportsLedger=&Ledger for a Period...",
                                            "mnuReportsMonths=&Income and Expenses by Month..."};
    QTest::newRow("Help") << "mnuHelp"
                          << QStringList{"mnuHelpIndex=&Index", "bar8=-", "mnuHelpAbout=&About"};
}

void MainWindowTest::menusHoldTheirEntriesInOrder() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    auto* main = f.showMainWindow();
    // The type in findChild<QMenu*> matters, because a submenu's action carries the same name as
    // the menu and must not be found in its place.
    const QList<QAction*> actions =
        menu.isEmpty() ? main->menuBar()->actions() : main->findChild<QMenu*>(menu)->actions();
    QCOMPARE(describe(actions), entries);
    // Access keys need to be unique within one menu only, so the set starts empty for each row.
    // File in the menu bar and Financial under Databases can both use F.
    QSet<QChar> keys;
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            continue;
        }
        // Takes the character after the first ampersand as the access key. In "E&xit" the
        // ampersand is at 1 and the key is x. The check before at() rejects a text without an
        // ampersand and one that ends in it, which would read past the end. Lower case makes &S
        // and &s count as the same key.
        const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0 && amp + 1 < a->text().size(), qPrintable(a->objectName()));
        const QChar key = a->text().at(amp + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(a->objectName()));
        keys.insert(key);
        // Exit alone has a shortcut: Ctrl+Q.
        QCOMPARE(a->shortcut(), a->objectName() == QLatin1String("mnuFILEexit")
                                    ? QKeySequence(Qt::CTRL | Qt::Key_Q)
                                    : QKeySequence());
    }
}

// Ctrl+Q is File > Exit: the pending records are stored first, then the program ends.
void MainWindowTest::ctrlQExits() {
    auto* main = f.showMainWindow();
    int hooks = 0;
    // The hook runs before the program ends, and returning true lets the ending go on. Its
    // parameter tells how the program is ending, which this test does not look at.
    tally::shell::setBeforeExitHook([&hooks](tally::shell::Ending) {
        ++hooks;
        return true;
    });
    // Qt matches shortcuts against the active window, so a key sent before the window is active
    // could go unnoticed and fail the test for no real reason.
    QVERIFY(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(hooks, 1);
    QCOMPARE(f.platform->endProgramCalls, 1);
    // The hook holds a reference to the local counter, so an empty hook takes its place before the
    // counter goes out of scope.
    tally::shell::setBeforeExitHook({});
}

// F1 opens the guide at the section of the window it is pressed in, beside that window;
// Help > Index at the beginning.
void MainWindowTest::f1OpensTheGuideAtTheWindowsSection() {
    // Makes the name known as a module, so that launch() below can create the form and Forms can
    // find it.
    registerModule(QStringLiteral("frmVendors"), &f.trace);
    auto* main = f.showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    // Three requests follow in a fixed order, and the lists at the end compare them by position:
    // F1 in the main window gives "main", Help > Index gives the empty section, F1 in the editor
    // gives "editors". The test platform records the requests, so no viewer opens and takes the
    // activation away between them.
    QTest::keyClick(main, Qt::Key_F1);
    main->findChild<QAction*>(QStringLiteral("mnuHelpIndex"))->trigger();
    main->launch(QStringLiteral("frmVendors"), tally::shell::LaunchKind::Full);
    Form* editor = Forms::instance().find(QStringLiteral("frmVendors"));
    // The section belongs to the window it is set on, so it has to be in place before F1 is
    // pressed there.
    tally::forms::setHelpSection(editor, QStringLiteral("editors"));
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(editor, Qt::Key_F1);
    QCOMPARE(f.platform->helpSections, QStringList({"main", "", "editors"}));
    QCOMPARE(f.platform->helpParents, QStringList({"Form1", "Form1", "frmVendors"}));
}

void MainWindowTest::menuBarAccessKeysOpenTheirMenus_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F opens File") << Qt::Key_F << "mnuFile";
    QTest::newRow("Alt+D opens Databases") << Qt::Key_D << "mnuDATABASES";
    QTest::newRow("Alt+T opens Tools") << Qt::Key_T << "mnuTools";
    QTest::newRow("Alt+R opens Reports") << Qt::Key_R << "mnuReports";
    QTest::newRow("Alt+H opens Help") << Qt::Key_H << "mnuHelp";
}

// Each Reports entry opens the Reports window over the main window on its kind of report.
void MainWindowTest::reportsEntriesOpenTheReportsWindow_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::newRow("Table List") << "mnuReportsTable"
                                << "Table list";
    QTest::newRow("Ledger for a Period") << "mnuReportsLedger"
                                         << "Ledger for a period";
    QTest::newRow("Income and Expenses by Month") << "mnuReportsMonths"
                                                  << "Income and expenses by month";
}

// trigger() returns while the dialog is still open, so the entry must show it without running a
// nested event loop; otherwise the checks below would not be reached until someone closed it. The
// dialog is looked up under the main window, which therefore has to be its ancestor.
void MainWindowTest::reportsEntriesOpenTheReportsWindow() {
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    auto* main = f.showMainWindow();
    main->findChild<QAction*>(entry)->trigger();
    auto* dialog = main->findChild<QDialog*>(QStringLiteral("dlgReport"));
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Reports"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // The shared dialog tells the three entries apart by the kind already chosen in its combo box,
    // so the row compares the box's current text and not just its contents.
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("cboReportKind"))->currentText(), kind);
    dialog->close();
}

void MainWindowTest::menuBarAccessKeysOpenTheirMenus() {
    QFETCH(Qt::Key, key);
    QFETCH(QString, menu);
    auto* main = f.showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main, kWaitMs));
    QTest::keyClick(main, key, Qt::AltModifier);
    auto* popup = main->findChild<QMenu*>(menu);
    // The popup may appear only after events have been handled, so the check repeats until the
    // time limit and does not look just once.
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kWaitMs);
    // An open popup takes keyboard and mouse input for itself, so it is closed before the fixture
    // takes the window down.
    popup->hide();
}

// All positions are in twips. Buttons are 375 wide but stand 360 apart within a group, so
// neighbours overlap by 15: button 1 spans 120 to 495 and button 2 starts at 480. Between groups
// there is a gap, as from 1575 to 1680 before button 10. Label numbers do not follow button
// numbers: buttons 1 to 9 have Label3 to Label11, but button 10 has Label14 and button 11 has
// Label15.
void MainWindowTest::buttonShowsItsOwnCaptionOnly_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("captionLeft");
    QTest::addColumn<QSize>("designSize");  // twips
    QTest::newRow("SSCommand1") << 1 << 120 << "Label3"
                                << "Vendors Database" << 240 << QSize(1350, 225);
    QTest::newRow("SSCommand2") << 2 << 480 << "Label4"
                                << "Customer Database" << 720 << QSize(1425, 225);
    QTest::newRow("SSCommand3") << 3 << 840 << "Label5"
                                << "Employee Database" << 960 << QSize(1455, 225);
    QTest::newRow("SSCommand4") << 4 << 1200 << "Label6"
                                << "Inventory Database" << 1320 << QSize(1425, 225);
    QTest::newRow("SSCommand10") << 10 << 1680 << "Label14"
                                 << "Contacts" << 1800 << QSize(690, 255);
    QTest::newRow("SSCommand5") << 5 << 2160 << "Label7"
                                << "Sales Prospects" << 2280 << QSize(1170, 225);
    QTest::newRow("SSCommand6") << 6 << 2520 << "Label8"
                                << "Sales Appointments" << 2520 << QSize(1425, 225);
    QTest::newRow("SSCommand7") << 7 << 2880 << "Label9"
                                << "Sales Record" << 3000 << QSize(990, 225);
    QTest::newRow("SSCommand8") << 8 << 3360 << "Label10"
                                << "Income" << 3480 << QSize(555, 225);
    QTest::newRow("SSCommand9") << 9 << 3720 << "Label11"
                                << "Expenses" << 3840 << QSize(720, 225);
    QTest::newRow("SSCommand11") << 11 << 4200 << "Label15"
                                 << "Account Manager" << 4320 << QSize(1305, 225);
    QTest::newRow("SSCommand12") << 12 << 4680 << "Label12"
                                 << "Help" << 4800 << QSize(360, 225);
    QTest::newRow("SSCommand13") << 13 << 5040 << "Label13"
                                 << "Exit" << 5280 << QSize(285, 225);
}

void MainWindowTest::buttonShowsItsOwnCaptionOnly() {
    QFETCH(int, button);
    QFETCH(int, left);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(int, captionLeft);
    QFETCH(QSize, designSize);
    auto* main = f.showMainWindow();
    SSCommand* b = main->button(button);
    QCOMPARE(b->objectName(), QStringLiteral("SSCommand%1").arg(button));
    QCOMPARE(b->pos(), twipsPoint(left, 120));
    QCOMPARE(b->size(), twipsSize(375, 375));
    QVERIFY(b->text().isEmpty());
    QVERIFY(!b->icon().isNull());

    // Coming from a neighbour, the neighbour's caption gives way.
    moveOver(main->button(button == 1 ? 2 : 1));
    moveOver(b);

    auto* shown = main->findChild<Label*>(label);
    // Ties the two ways of naming a caption together: the label found by its object name must be
    // the one visible among captionOf(1) to captionOf(13), and the only one.
    QCOMPARE(visibleCaptions(main), QList<Label*>{shown});
    QCOMPARE(shown->caption(), caption);
    QCOMPARE(shown->pos(), twipsPoint(captionLeft, 600));
    // The caption's real size depends on the font found on the machine, so no fixed size is
    // expected. It must equal the label's own size hint and stay within the design size as an
    // upper limit.
    QCOMPARE(shown->size(), shown->sizeHint());
    // Auto-sized to its caption, and still within its design size.
    const QSize most = twipsSize(designSize.width(), designSize.height());
    QVERIFY2(shown->width() <= most.width() && shown->height() <= most.height(),
             qPrintable(QStringLiteral("%1x%2 px, design %3x%4 px")
                            .arg(shown->width())
                            .arg(shown->height())
                            .arg(most.width())
                            .arg(most.height())));
    QCOMPARE(shown->palette().color(QPalette::Window), QColor(255, 255, 192));
    // The background is a fixed pale yellow, but the text follows the application's palette, so
    // the expected colour is read from there and not written out.
    QCOMPARE(shown->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(shown->frameShape(), QFrame::Box);
    QCOMPARE(shown->frameShadow(), QFrame::Plain);
    QCOMPARE(shown->lineWidth(), 1);
    // The toolbar, stacked above the captions, covers their top 15 twips.
    QWidget* client = main->toolbar()->parentWidget();
    // Qt paints siblings in the order of their parent's child list, later ones on top. A higher
    // index for the toolbar therefore means it covers the caption where they overlap, from 600 to
    // 615 twips.
    QVERIFY(client->children().indexOf(main->toolbar()) > client->children().indexOf(shown));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so 1 is
    // added to get the edge.
    QCOMPARE(main->toolbar()->geometry().bottom() + 1, twipsToPixels(615));
}

// Toolbar and form background take the caption away; the logo panel, its picture, both bars and
// the caption itself leave it as it is. A change to which widgets react to the pointer shows up as
// a changed row here.
void MainWindowTest::moveElsewhereHidesOrKeepsTheCaption_data() {
    QTest::addColumn<QString>("area");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("toolbar panel right of the buttons hides") << "toolbar end" << false;
    QTest::newRow("toolbar panel between two groups hides") << "toolbar gap" << false;
    QTest::newRow("form background hides") << "background" << false;
    QTest::newRow("logo panel keeps") << "logo panel" << true;
    QTest::newRow("logo picture keeps") << "logo picture" << true;
    QTest::newRow("status bar keeps") << "status bar" << true;
    QTest::newRow("menu bar keeps") << "menu bar" << true;
    QTest::newRow("the caption itself keeps") << "caption" << true;
}

void MainWindowTest::moveElsewhereHidesOrKeepsTheCaption() {
    QFETCH(QString, area);
    QFETCH(bool, keeps);
    auto* main = f.showMainWindow();
    // Button 4 puts up the one caption that the move below either hides or leaves. It ends at 1575
    // twips, right beside the gap used by the "toolbar gap" row.
    moveOver(main->button(4));
    Label* caption = main->captionOf(4);
    QVERIFY(caption->isVisibleTo(main));

    QPoint at;
    if (area == QLatin1String("toolbar end")) {
        // The last button starts at 5040 and ends at 5415, so 6000 lies on the bare toolbar to the
        // right of it.
        at = clientPoint(main, 6000, 300);
    } else if (area == QLatin1String("toolbar gap")) {
        // Button 4 ends at 1200 + 375 = 1575 and button 10 starts at 1680, so 1620 falls between
        // them. At height 300 the point is level with the buttons, which reach from 120 to 495.
        at = clientPoint(main, 1620, 300);
    } else if (area == QLatin1String("background")) {
        // Left of the logo panel, which starts at 1320, and well below the toolbar's lower edge at
        // 615.
        at = clientPoint(main, 400, 3000);
    } else if (area == QLatin1String("logo panel")) {
        // 100 twips inside the panel's corner at 1320, 1080. The picture starts 360 twips in, so
        // the point is still on the panel itself.
        at = clientPoint(main, 1420, 1180);
    } else if (area == QLatin1String("logo picture")) {
        // Adds an offset within the logo panel to the panel's own corner. The picture covers 360
        // to 1695 across and 360 to 1335 down inside the panel, so 700, 700 is on it.
        at = clientPoint(main, 1320 + 700, 1080 + 700);
    } else if (area == QLatin1String("status bar")) {
        at = main->statusBar()->mapTo(main, main->statusBar()->rect().center());
    } else if (area == QLatin1String("menu bar")) {
        at = main->menuBar()->mapTo(main, QPoint(main->menuBar()->width() - 20, 5));
    } else {
        // The remaining row aims at the middle of the caption, below the part the toolbar covers.
        at = caption->mapTo(main, caption->rect().center());
    }
    moveAt(main, at);

    QCOMPARE(visibleCaptions(main).size(), keeps ? 1 : 0);
}

// A toolbar button reached by Tab or Shift+Tab shows its caption as the pointer over it does,
// one caption at a time; the pointer's moves go on showing and hiding as before. Enter on a
// button presses it.
void MainWindowTest::keyboardFocusShowsTheCaption() {
    auto* main = f.showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main, kWaitMs));
    main->button(1)->setFocus();
    QVERIFY(main->button(1)->hasFocus());
    // Puts another button's caption up first, so Tab has one to replace and the check below can
    // tell replacing from merely adding.
    moveOver(main->button(5));
    QTest::keyClick(main->button(1), Qt::Key_Tab);
    QVERIFY(main->button(2)->hasFocus());
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(2)});
    QTest::keyClick(main->button(2), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(1)});
    // Shift+Tab from the first button goes round to Exit, the last.
    QTest::keyClick(main->button(1), Qt::Key_Backtab, Qt::ShiftModifier);
    // Going straight from button 1 to 13 also shows that no other widget in the window takes a
    // place in the Tab order between them.
    QVERIFY(main->button(13)->hasFocus());
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(13)});
    moveOver(main->button(7));
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(7)});
    moveAt(main, clientPoint(main, 400, 3000));
    QVERIFY(visibleCaptions(main).isEmpty());
    // The window coming back to the front gives the focus back, not the caption.
    main->button(13)->clearFocus();
    main->button(13)->setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(visibleCaptions(main).isEmpty());

    // Enter on a button reached by the keyboard presses it, as Space does.
    QTest::keyClick(main->button(12), Qt::Key_Return);
    // The recorded help call is the proof that button 12 was really pressed, since pressing it
    // leaves no other trace that this test reads.
    QCOMPARE(f.platform->helpCalls.size(), 1);
}

// Follows one caption through a launch: shown by the pointer, kept while the main window is
// disabled, kept again on return, and hidden only by the next real move. That last move also shows
// the window takes mouse events again.
void MainWindowTest::clickedButtonsCaptionOutlastsLaunchAndReturn() {
    registerModule(QStringLiteral("frmIncome"), &f.trace);
    auto* main = f.showMainWindow();
    moveOver(main->button(8));
    QTest::mouseClick(main->button(8), Qt::LeftButton);
    Form* income = Forms::instance().find(QStringLiteral("frmIncome"));
    QVERIFY(income != nullptr && !main->isEnabled());

    // A disabled window raises no mouse events.
    moveOver(main->button(9));
    moveAt(main, clientPoint(main, 400, 3000));
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(8)});

    tally::forms::returnToMainWindow(income, tally::forms::ReturnOrder::ShowMainFirst);
    QCOMPARE(visibleCaptions(main), QList<Label*>{main->captionOf(8)});
    moveAt(main, clientPoint(main, 400, 3000));
    QVERIFY(visibleCaptions(main).isEmpty());
}

// The date, 5 March, has a day and month that differ, so a swapped order cannot pass. The time is
// a pattern anchored at both ends: the clock stands at 30 seconds, so text with seconds, such as
// 09:41:30, fails. The space before AM is optional. The C row asks Qt for its date text and does
// not spell it out.
void MainWindowTest::statusBarShowsTheMachinesDateAndTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // The time is to the minute even where the locale's short form carries seconds.
    QTest::newRow("US English") << "en_US"
                                << "3/5/24"
                                << "^9:41\\s?AM$";
    QTest::newRow("German") << "de_DE"
                            << "05.03.24"
                            << "^09:41$";
    QTest::newRow("C") << "C" << QLocale::c().toString(QDate(2024, 3, 5), QLocale::ShortFormat)
                       << "^09:41$";
}

void MainWindowTest::statusBarShowsTheMachinesDateAndTime() {
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // Locale and clock are set before the window is shown, so even its first status bar text is
    // built from them.
    QLocale::setDefault(QLocale(locale));
    MainWindow::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 41, 30)); });
    auto* main = f.showMainWindow();
    auto panel = [main](const char* name) {
        return main->statusBar()->findChild<QLabel*>(QLatin1String(name))->text();
    };
    QCOMPARE(panel("Panel1"), QStringLiteral("Tallymoor Data Storage"));
    QCOMPARE(panel("Panel2"), date);
    QVERIFY2(QRegularExpression(time).match(panel("Panel3")).hasMatch(),
             qPrintable(panel("Panel3")));
    QCOMPARE(main->statusBar()->font().pointSizeF(), 13.5);
    // Panel 1 springs: it takes the width the date and time leave.
    QVERIFY(main->statusBar()->findChild<QLabel*>(QStringLiteral("Panel1"))->width() >
            main->statusBar()->width() / 2);
}

void MainWindowTest::statusBarTimeMovesOnWithTheClock() {
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QDateTime now(QDate(2024, 3, 5), QTime(23, 58, 30));
    // The clock reads the local variable by reference, so assigning to now moves the time the
    // window sees. It stands still between assignments, which keeps the intervals below
    // predictable.
    MainWindow::setClock([&now] { return now; });
    auto* main = f.showMainWindow();
    auto* timePanel = main->statusBar()->findChild<QLabel*>(QStringLiteral("Panel3"));
    auto* datePanel = main->statusBar()->findChild<QLabel*>(QStringLiteral("Panel2"));
    auto* clock = main->findChild<QTimer*>(QStringLiteral("StatusClock"));
    QCOMPARE(timePanel->text(), QStringLiteral("23:58"));
    // The clock wakes just after the next minute begins.
    QVERIFY(clock->isActive());
    // From 23:58:30 the next minute is 30000 ms away. The interval must be a little longer, so
    // that the timer does not fire while the old minute is still running and leave the panel
    // unchanged.
    QVERIFY(clock->interval() > 30000 && clock->interval() <= 30100);

    // Close to the minute's end the clock's own timer turns the panel over.
    now = QDateTime(QDate(2024, 3, 5), QTime(23, 58, 59, 950));
    main->refreshStatusBar();
    QVERIFY(clock->interval() <= 100);
    // Moves the clock into the new minute before the timer can fire, since no events are handled
    // until the wait below. That wait runs the event loop, and the timer alone brings the panel to
    // 23:59.
    now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 0, 20));
    QTRY_COMPARE_WITH_TIMEOUT(timePanel->text(), QStringLiteral("23:59"), kWaitMs);
    // At 20 ms past the minute, 59980 ms remain. An interval near that shows the timer is measured
    // anew from the clock each time, so lateness does not add up.
    QVERIFY(clock->interval() > 59900 && clock->interval() <= 60000);

    // Crossing midnight has to change both panels in the same refresh: the time to 00:00 and the
    // date to the 6th.
    now = QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0, 20));
    main->refreshStatusBar();
    QCOMPARE(timePanel->text(), QStringLiteral("00:00"));
    QCOMPARE(datePanel->text(), QStringLiteral("06.03.24"));
}

void MainWindowTest::helpCallsTheViewerBetweenHourglassAndDefault_data() {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("toolbar Help") << "SSCommand12";
    QTest::newRow("menu Index") << "mnuHelpIndex";
}

void MainWindowTest::helpCallsTheViewerBetweenHourglassAndDefault() {
    QFETCH(QString, trigger);
    auto* main = f.showMainWindow();
    // Tries the name as a toolbar button first. mnuHelpIndex is no SSCommand, so the lookup gives
    // null and the name is then used for the menu action.
    auto run = [main, &trigger] {
        if (auto* b = main->findChild<SSCommand*>(trigger)) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            main->findChild<QAction*>(trigger)->trigger();
        }
    };
    // Running it twice shows that the first call leaves nothing behind that blocks or alters the
    // second. The trace must hold exactly two pairs of pointer changes, 11 and then back to 0,
    // with nothing else in between.
    run();
    run();
    const QString helpFile = QDir(tally::data::dataFolder()).filePath(QStringLiteral("Tally.hlp"));
    QCOMPARE(f.platform->helpCalls, QStringList({helpFile, helpFile}));
    const QStringList pointers = {"pointer Form1 11", "pointer Form1 0", "pointer Form1 11",
                                  "pointer Form1 0"};
    QCOMPARE(f.trace, pointers);
    QVERIFY(main->isEnabled());
    QVERIFY(main->isVisible());
}

void MainWindowTest::helpOpensTheBuiltInGuideBesideTheProgram() {
    // The platform is shared by the whole process. Here the Qt one takes the place of the
    // recording one, so results are read from real windows and not from f.platform.
    tally::forms::Platform::install(std::make_unique<tally::forms::QtPlatform>());
    auto* main = f.showMainWindow();
    QTest::mouseClick(main->button(12), Qt::LeftButton);
    // The second click must reuse the viewer already open; the count below would otherwise be 2.
    QTest::mouseClick(main->button(12), Qt::LeftButton);

    QList<QWidget*> viewers;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("HelpViewer") && w->isVisible()) {
            viewers << w;
        }
    }
    QCOMPARE(viewers.size(), 1);
    auto* browser = viewers.first()->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
    const QString text = browser->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Tallymoor")), qPrintable(text.left(200)));
    QVERIFY(text.contains(QStringLiteral("Tally.hlp")));
    // The guide may not be modal: the main window has to stay usable with the guide open beside
    // it.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(main->isEnabled());
    QCOMPARE(main->mousePointer(), tally::forms::kPointerDefault);
    // Puts the recording platform back, so that later tests do not open real windows through the
    // shared one.
    tally::testsupport::TestPlatform::install();
}

void MainWindowTest::guideLinksAllLeadSomewhere() {
    QFile guide(QStringLiteral(":/help/index.html"));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(guide.readAll());
    // All anchors are gathered before any link is looked at, because a link may point to a section
    // further down the page.
    QSet<QString> anchors;
    for (const auto& m :
         QRegularExpression(QStringLiteral("(?:id|name)=\"([^\"]+)\"")).globalMatch(html)) {
        // Each place once: a section that stood twice would make its links ambiguous.
        QVERIFY2(!anchors.contains(m.captured(1)), qPrintable(m.captured(1)));
        anchors << m.captured(1);
    }
    int links = 0;
    for (const auto& m :
         QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        ++links;
        QVERIFY2(anchors.contains(m.captured(1)), qPrintable(m.captured(1)));
    }
    // A page with no links, or links written in a form the pattern does not match, would pass the
    // loop without one check. The count rules that out, as the picture count does below.
    QVERIFY(links > 0);
    // Every picture is in the guide's resources beside it, and is one.
    int pictures = 0;
    for (const auto& m :
         QRegularExpression(QStringLiteral("<img src=\"([^\"]+)\"")).globalMatch(html)) {
        ++pictures;
        // Loading the file proves both that it exists in the resources and that Qt can read it as
        // an image. The path in the page is relative, so the guide's folder is put in front.
        QVERIFY2(!QImage(QStringLiteral(":/help/") + m.captured(1)).isNull(),
                 qPrintable(m.captured(1)));
    }
    QVERIFY(pictures > 0);
}

void MainWindowTest::exitStoresThenEndsTheProgram_data() {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("toolbar Exit") << "SSCommand13";
    QTest::newRow("menu File Exit") << "mnuFILEexit";
    QTest::newRow("title bar close") << "close";
}

void MainWindowTest::exitStoresThenEndsTheProgram() {
    QFETCH(QString, trigger);
    registerModule(QStringLiteral("frmVendors"), &f.trace);
    auto* main = f.showMainWindow();
    // A module form loaded and hidden does not hold the program back.
    QTest::mouseClick(main->button(1), Qt::LeftButton);
    tally::forms::returnToMainWindow(Forms::instance().find(QStringLiteral("frmVendors")),
                                     tally::forms::ReturnOrder::HideFirst);
    // Drops what launching and returning recorded, so that the trace compared below starts at the
    // exit itself.
    f.trace.clear();
    // Writes the pointer's state and the kind of ending into the same trace as the pointer
    // changes, which fixes their order: the pointer is at 11 before the store begins. An ending
    // that is not the user's would add words to the entry and fail the comparison.
    tally::shell::setBeforeExitHook([this, main](tally::shell::Ending ending) {
        f.trace << QStringLiteral("store, pointer %1%2")
                       .arg(main->mousePointer())
                       .arg(ending == tally::shell::Ending::ByUser ? "" : ", not by the user");
        // A second exit while the store runs (say, behind its message box) changes nothing.
        main->exitProgram();
        return true;
    });

    if (trigger == QLatin1String("close")) {
        // close() returns false because the window refuses the close event even though the exit
        // goes ahead. The program ends through the platform's call, not by the window closing.
        QVERIFY(!main->close());
    } else if (auto* b = main->findChild<SSCommand*>(trigger)) {
        QTest::mouseClick(b, Qt::LeftButton);
    } else {
        main->findChild<QAction*>(trigger)->trigger();
    }

    // One pointer change and one store are the whole trace. The nested exitProgram() call would
    // add a second of either if it were let through, and the pointer is not set back once the
    // program is ending.
    const QStringList steps = {"pointer Form1 11", "store, pointer 11"};
    QCOMPARE(f.trace, steps);
    QCOMPARE(f.platform->endProgramCalls, 1);
    QCOMPARE(f.platform->calls, QStringList{"end"});
}

void MainWindowTest::exitKeepsRunningWhenTheStoreFails() {
    auto* main = f.showMainWindow();
    bool stored = false;
    // The hook returns the variable's present value, so the test can let the first attempt fail
    // and the second succeed without setting another hook.
    tally::shell::setBeforeExitHook([&stored](tally::shell::Ending) { return stored; });

    QTest::mouseClick(main->button(13), Qt::LeftButton);
    QCOMPARE(f.platform->endProgramCalls, 0);
    // A refused exit has to undo what it began: the pointer returns to default and the window
    // stays visible and enabled, so the user can go on working.
    QCOMPARE(main->mousePointer(), tally::forms::kPointerDefault);
    QVERIFY(main->isVisible() && main->isEnabled());

    // The second attempt must run in full. If the state that blocks nested exits were kept after a
    // failure, the program could no longer be ended.
    stored = true;
    QTest::mouseClick(main->button(13), Qt::LeftButton);
    QCOMPARE(f.platform->endProgramCalls, 1);
}

void MainWindowTest::titleBarCloseIsIgnoredWhileTheWindowIsDisabled() {
    registerModule(QStringLiteral("Form3"), &f.trace);
    auto* main = f.showMainWindow();
    bool asked = false;
    // The assignment is meant: it notes that the hook was called and also returns true. If the
    // close did get as far as the hook, the ending would go on and the count of endProgram calls
    // would show it too.
    tally::shell::setBeforeExitHook([&asked](tally::shell::Ending) { return asked = true; });
    // Button 11 opens the module registered as Form3, and that disables the main window.
    QTest::mouseClick(main->button(11), Qt::LeftButton);
    QVERIFY(!main->isEnabled());

    // The refusal must come before the hook, so nothing is stored for a close that will not
    // happen. In an enabled window close() returns false as well, so the checks on the hook and
    // the end count tell the two cases apart.
    QVERIFY(!main->close());
    QVERIFY(!asked);
    QCOMPARE(f.platform->endProgramCalls, 0);
    QVERIFY(main->isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
