// The account chooser Form3: its design, its four ledger buttons, its Close, and the ledger
// forms' Close as seen from the chooser and the main window.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include "accounts/chooserform.h"
#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/twips.h"
#include "ledgerfixture.h"
#include "support/mainstandin.h"
#include "support/testplatform.h"

using namespace tally;
using namespace tally::accounts;
using tally::accounts::testing::button;
using tally::accounts::testing::DataFolder;

namespace {

// The order carries meaning: ledgerCloseLeavesChooserUpAndMainWindowDisabled() pairs index i with
// the button Command<i+1>, so index 0 must be the ledger of Command1 and index 3 that of Command4.
const QStringList kLedgers = {QStringLiteral("frmchecking"), QStringLiteral("frmpayroll"),
                              QStringLiteral("frmloans"), QStringLiteral("frminvest")};

}  // namespace

// Qt Test calls init() and cleanup() around every test function and again around every data row,
// so each row starts with newly made ledgers and a newly shown main window. A slot ending in _data
// fills the table for the test of the same name, which then runs once per row and reads its values
// with QFETCH.
class ChooserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void facesAndColoursAsDesigned();
    void framesHoldCaptionlessButtonsWithDropShadows_data();
    void framesHoldCaptionlessButtonsWithDropShadows();
    void buttonOpensItsLedgerUnderTheHourglass_data();
    void buttonOpensItsLedgerUnderTheHourglass();
    void closeReturnsToAnEnabledMainWindow();
    void ledgerCloseLeavesChooserUpAndMainWindowDisabled();
    void reopenedLedgerKeepsRecordGridPositionAndPendingNewRecord();

private:
    // The main window's launch of the chooser: hourglass, show, disable, default pointer.
    ChooserForm* launchChooser();

    // Gives the tests their data folder (`data`) and the platform whose `messages` they inspect.
    testing::LedgerFixture fixture_;
    // The steps the forms registry reports, in order, as lines such as "load frmchecking" or "hide
    // Form3". Tests empty it just before the action they examine, so that a comparison covers that
    // action alone.
    QStringList trace_;
};

// Creates the ledgers before any form is shown, as a ledger form opens its table while it loads.
// Form1 must be up at the end, because launchChooser() looks it up by name and uses it at once. If
// a check in here fails, Qt Test skips the test function.
void ChooserTest::init() {
    fixture_.init();
    for (const QString& ledger : kLedgers) {
        // Five records in each ledger. The last test depends on this number: a new record then
        // stands at grid row 5, counted from 0, and five stored bank names mean that nothing was
        // added.
        QVERIFY(testing::createLedger(*fixture_.data, ledger, 5));
    }
    auto& forms = forms::Forms::instance();
    testsupport::registerMainStandIn();
    trace_.clear();
    // Set before Form1 is shown, so its lines are recorded too; launchChooser() discards them.
    forms.setTrace([this](const QString& line) { trace_ << line; });
    forms.show(QStringLiteral("Form1"));
}

// Qt Test runs this after a failed test as well, so one failure does not carry its data into the
// next row.
void ChooserTest::cleanup() {
    fixture_.cleanup();
}

// Leaves the state most tests start from: the chooser up, Form1 visible but disabled, the trace
// empty. It may be called again within a test; closeReturnsToAnEnabledMainWindow() does so to see
// that the same form comes back.
ChooserForm* ChooserTest::launchChooser() {
    auto& forms = forms::Forms::instance();
    forms::Form* main = forms.find(QStringLiteral("Form1"));
    main->setMousePointer(forms::kPointerHourglass);
    forms.show(QStringLiteral("Form3"));
    // Later checks rest on this: Form1 has to stay disabled while ledgers open and close, and
    // become enabled again through the chooser's own Close.
    main->setFormEnabled(false);
    main->setMousePointer(forms::kPointerDefault);
    // Drops the lines of the launch itself, so a test that clicks next compares just what the
    // click caused.
    trace_.clear();
    return forms.find<ChooserForm>(QStringLiteral("Form3"));
}

// One row per control: left, top, width and height in twips, counted from the corner of the
// container it stands in. The "screen" given for Form3 serves the row's name alone, since the test
// skips the parent check for the form itself.
void ChooserTest::controlsStandWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");  // the frame it stands in, or Form3
    QTest::addColumn<QRect>("twips");
    auto row = [](const char* name, const char* parent, int l, int t, int w, int h) {
        // Joins both names, as in "Shape3 in Frame1", so that a failure tells the control and its
        // container.
        QTest::newRow(
            qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(name), QLatin1String(parent))))
            << QString::fromLatin1(name) << QString::fromLatin1(parent) << QRect(l, t, w, h);
    };
    row("Form3", "screen", 1515, 1725, 6765, 4260);
    row("SSPanel1", "Form3", 600, 120, 5535, 615);
    row("Shape2", "Form3", 840, 720, 5295, 135);
    // Shape2 and Shape1 are the shadow of SSPanel1. The panel ends at 600 + 5535 = 6135 across and
    // 120 + 615 = 735 down; the strips end at 6120 + 135 = 6255 and 720 + 135 = 855, which is 120
    // twips further each way.
    row("Shape1", "Form3", 6120, 240, 135, 615);
    row("Picture1", "Form3", 600, 960, 855, 615);
    row("Label1", "Form3", 1680, 1080, 4575, 375);
    row("Frame1", "Form3", 600, 1560, 2535, 855);
    row("SSFrame1", "Form3", 600, 2520, 2535, 855);
    row("SSFrame2", "Form3", 3720, 1560, 2535, 855);
    row("SSFrame3", "Form3", 3720, 2520, 2535, 855);
    row("SSFrame4", "Form3", 1920, 3360, 3015, 855);
    row("Command1", "Frame1", 1080, 240, 975, 375);
    row("Command2", "SSFrame1", 1080, 240, 975, 375);
    row("Command3", "SSFrame2", 1080, 240, 975, 375);
    row("Command4", "SSFrame3", 1080, 240, 975, 375);
    row("Command5", "SSFrame4", 1080, 240, 1455, 375);
    // Each button's strips, along its bottom and its right edge, in the frames' order.
    row("Shape3", "Frame1", 1200, 600, 855, 135);
    // Worked for Command1, which ends at 1080 + 975 = 2055 across and 240 + 375 = 615 down. Shape3
    // starts at 600 down and Shape4 at 2040 across, so each lies 15 twips under the button,
    // leaving no gap between them. A change to a button's place or size needs the same change in
    // its two strips.
    row("Shape4", "Frame1", 2040, 360, 135, 375);
    row("Shape5", "SSFrame1", 1200, 600, 855, 135);
    row("Shape6", "SSFrame1", 2040, 360, 135, 375);
    row("Shape7", "SSFrame2", 1200, 600, 855, 135);
    row("Shape8", "SSFrame2", 2040, 360, 135, 375);
    row("Shape9", "SSFrame3", 1200, 600, 855, 135);
    row("Shape10", "SSFrame3", 2040, 360, 135, 375);
    row("Shape11", "SSFrame4", 1200, 600, 1335, 135);
    // The Close button is 480 twips wider than the others, so its bottom strip is longer and this
    // one stands further right by the same 480.
    row("Shape12", "SSFrame4", 2520, 360, 135, 375);
}

void ChooserTest::controlsStandWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, twips);
    ChooserForm* chooser = launchChooser();
    // findChild() searches below the chooser and never returns the chooser itself, hence the
    // separate case for Form3.
    QWidget* control =
        name == QLatin1String("Form3") ? chooser : chooser->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    if (control != chooser) {
        // findChild() searches all levels, so finding the control does not yet prove that it
        // stands in the right frame; this does.
        QCOMPARE(control->parentWidget()->objectName(), parentName);
    }
    // geometry() is in pixels relative to the parent, which is why the rows for buttons and strips
    // hold positions inside their frames.
    QCOMPARE(control->geometry(),
             forms::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

// Checks the look that the geometry rows leave out: captions, fonts and colours of the panel, the
// label, the frames and the strips.
void ChooserTest::facesAndColoursAsDesigned() {
    ChooserForm* chooser = launchChooser();
    auto* panel = chooser->findChild<forms::SSPanel*>(QStringLiteral("SSPanel1"));
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->caption(), QStringLiteral("Account Manager!"));
    QCOMPARE(panel->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(panel->font().pointSizeF(), 18.0);
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(192, 192, 192));
    auto* label = chooser->findChild<forms::Label*>(QStringLiteral("Label1"));
    QVERIFY(label != nullptr);
    QCOMPARE(label->caption(), QStringLiteral("Choose an account from the list below."));
    // QFont::family() returns the family that was asked for, not the one the system matched to it,
    // so this compares the design and not the installed fonts.
    QCOMPARE(label->font().family(), QStringLiteral("Moderne"));
    QCOMPARE(label->font().pointSizeF(), 12.0);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    const QList<forms::Frame*> frames = chooser->findChildren<forms::Frame*>();
    // Also keeps the loop below from passing on an empty list.
    QCOMPARE(frames.size(), 5);
    for (forms::Frame* frame : frames) {
        QCOMPARE(frame->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(frame->font().pointSizeF(), 9.75);
    }
    // The panel's strips and the ten of the buttons: Shape1 to Shape12, all dark grey.
    for (int i = 1; i <= 12; ++i) {
        auto* strip = chooser->findChild<forms::Shape*>(QStringLiteral("Shape%1").arg(i));
        // The loop has no row name to identify a strip, so the message carries its number.
        QVERIFY2(strip != nullptr, qPrintable(QString::number(i)));
        QCOMPARE(strip->fillColor(), QColor(128, 128, 128));
    }
    QVERIFY(chooser->findChild<forms::PictureBox*>(QStringLiteral("Picture1")) != nullptr);
}

// The caption is used twice by the test, as the frame's title and as the button's accessible name.
// Frame1 is the one plain frame; the other four are three-dimensional.
void ChooserTest::framesHoldCaptionlessButtonsWithDropShadows_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<bool>("threeD");
    QTest::newRow("Frame1 plain: Checking") << "Frame1"
                                            << "Checking"
                                            << "Command1" << false;
    QTest::newRow("SSFrame1: Payroll") << "SSFrame1"
                                       << "Payroll"
                                       << "Command2" << true;
    QTest::newRow("SSFrame2: Loans") << "SSFrame2"
                                     << "Loans"
                                     << "Command3" << true;
    QTest::newRow("SSFrame3: Investments") << "SSFrame3"
                                           << "Investments"
                                           << "Command4" << true;
    QTest::newRow("SSFrame4: Close") << "SSFrame4"
                                     << "Close"
                                     << "Command5" << true;
}

// The buttons show no text, so the frame's title names them to the eye and the accessible name
// does so for screen readers. Both must equal the row's caption.
void ChooserTest::framesHoldCaptionlessButtonsWithDropShadows() {
    QFETCH(QString, frame);
    QFETCH(QString, caption);
    QFETCH(QString, buttonName);
    QFETCH(bool, threeD);
    ChooserForm* chooser = launchChooser();
    QVERIFY(chooser != nullptr);
    QVERIFY(chooser->windowFlags().testFlag(Qt::FramelessWindowHint));

    auto* f = chooser->findChild<forms::Frame*>(frame);
    QVERIFY(f != nullptr);
    QCOMPARE(f->title(), caption);
    QCOMPARE(f->isThreeD(), threeD);
    QCOMPARE(f->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // Searched from the frame and not from the chooser, so a button placed in another frame is not
    // found.
    auto* b = f->findChild<QAbstractButton*>(buttonName);
    QVERIFY(b != nullptr);
    QVERIFY(b->text().isEmpty());
    QCOMPARE(b->accessibleName(), caption);
    // Two dark-grey strips in the frame draw the button's outline shifted down and right,
    // each reaching under the button's edge; they lie behind the button.
    const QList<forms::Shape*> strips = f->findChildren<forms::Shape*>();
    // Two strips exactly, as the outline below is the union of what is found here; a stray third
    // one could enlarge it.
    QCOMPARE(strips.size(), 2);
    QRect outline;
    for (forms::Shape* s : strips) {
        QCOMPARE(s->fillColor(), QColor(128, 128, 128));
        QVERIFY(s->geometry().intersects(b->geometry()));
        // Qt paints sibling widgets in the order of the child list, later ones on top. A strip
        // created after the button would cover the button's edge.
        QVERIFY(f->children().indexOf(s) < f->children().indexOf(b));
        outline |= s->geometry();
    }
    const int shift = forms::twipsToPixels(120);
    // Taken for Close: the button ends at 1080 + 1455 = 2535 twips across and its right strip at
    // 2520 + 135 = 2655, again 120 more. bottomRight() is a rectangle's last pixel on both sides
    // of the comparison, so no correction by one is needed.
    QCOMPARE(outline.bottomRight(), b->geometry().bottomRight() + QPoint(shift, shift));
}

void ChooserTest::buttonOpensItsLedgerUnderTheHourglass_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("ledger");
    QTest::newRow("Checking frame's button") << "Command1"
                                             << "frmchecking";
    QTest::newRow("Payroll frame's button") << "Command2"
                                            << "frmpayroll";
    QTest::newRow("Loans frame's button") << "Command3"
                                          << "frmloans";
    QTest::newRow("Investments frame's button") << "Command4"
                                                << "frminvest";
}

// Opens one ledger from a fresh chooser and checks the order of the steps, then the state both
// forms are left in.
void ChooserTest::buttonOpensItsLedgerUnderTheHourglass() {
    QFETCH(QString, command);
    QFETCH(QString, ledger);
    ChooserForm* chooser = launchChooser();
    QTest::mouseClick(button(chooser, command), Qt::LeftButton);

    // The ledger loads inside the show and its table opens; the hourglass spans it all.
    const QStringList expected = {
        QStringLiteral("pointer Form3 11"), QStringLiteral("load ") + ledger,
        QStringLiteral("show ") + ledger, QStringLiteral("pointer Form3 0")};
    // The whole list is compared, so an extra step fails as well as a missing or misplaced one.
    // The "load" line belongs to a first opening, which every row has because init() runs before
    // it.
    QCOMPARE(trace_, expected);

    auto* form = forms::Forms::instance().find<LedgerForm>(ledger);
    QVERIFY(form != nullptr);
    QVERIFY(form->isVisible());
    QCOMPARE(form->ownerForm(), QStringLiteral("Form3"));
    QCOMPARE(form->dataControl()->caption(), QStringLiteral("Record: 1"));
    // The ledger covers the chooser completely. The chooser still counts as visible, since
    // isVisible() tells whether a widget is shown, not whether another window hides it.
    QVERIFY(form->geometry().contains(chooser->geometry()));
    QVERIFY(chooser->isVisible());
    QVERIFY(chooser->isEnabled());
    QVERIFY(fixture_.platform->messages.isEmpty());
    // The other ledgers are not loaded by it.
    for (const QString& other : kLedgers) {
        QCOMPARE(forms::Forms::instance().isLoaded(other), other == ledger);
    }
}

// A ledger is opened first so that there is one for the chooser's Close to leave alone.
void ChooserTest::closeReturnsToAnEnabledMainWindow() {
    ChooserForm* chooser = launchChooser();
    QTest::mouseClick(button(chooser, QStringLiteral("Command1")), Qt::LeftButton);
    trace_.clear();
    QTest::mouseClick(button(chooser, QStringLiteral("Command5")), Qt::LeftButton);

    // The order is part of the check: Form1 is shown before Form3 is hidden, and enabled last. The
    // splash form's "OK!" goes the other way, with ReturnOrder::HideFirst.
    QCOMPARE(trace_, (QStringList{QStringLiteral("show Form1"), QStringLiteral("hide Form3"),
                                  QStringLiteral("enable Form1 1")}));
    forms::Form* main = forms::Forms::instance().find(QStringLiteral("Form1"));
    QVERIFY(main->isVisible());
    QVERIFY(main->isEnabled());
    QVERIFY(!chooser->isVisible());
    // The chooser's Close leaves an open ledger alone.
    QVERIFY(forms::Forms::instance().find(QStringLiteral("frmchecking"))->isVisible());

    // Shown again, it is the same chooser, unchanged.
    QCOMPARE(launchChooser(), chooser);
    // Getting the same pointer back depends on Close hiding the chooser; after an unload the
    // registry would have to build another.
    QVERIFY(chooser->isVisible());
}

// Takes the four ledgers in turn under one chooser, so each opens after the earlier ones were
// closed.
void ChooserTest::ledgerCloseLeavesChooserUpAndMainWindowDisabled() {
    ChooserForm* chooser = launchChooser();
    for (int i = 0; i < kLedgers.size(); ++i) {
        QTest::mouseClick(button(chooser, QStringLiteral("Command%1").arg(i + 1)), Qt::LeftButton);
        auto* form = forms::Forms::instance().find<LedgerForm>(kLedgers[i]);
        trace_.clear();
        QTest::mouseClick(button(form, QStringLiteral("cmdClose")), Qt::LeftButton);
        // Hiding itself is the ledger's single step. The chooser was never hidden or disabled, so
        // nothing has to be shown or enabled again.
        QCOMPARE(trace_, QStringList{QStringLiteral("hide ") + kLedgers[i]});
        QVERIFY(!form->isVisible());
        QVERIFY(chooser->isVisible());
        QVERIFY(chooser->isEnabled());
        QVERIFY(!forms::Forms::instance().find(QStringLiteral("Form1"))->isEnabled());
    }
}

// Closes and reopens one ledger twice, first with a stored record selected, then with a new record
// half entered. Both times the form must return as it was left.
void ChooserTest::reopenedLedgerKeepsRecordGridPositionAndPendingNewRecord() {
    ChooserForm* chooser = launchChooser();
    QAbstractButton* command1 = button(chooser, QStringLiteral("Command1"));
    QTest::mouseClick(command1, Qt::LeftButton);
    auto* form = forms::Forms::instance().find<LedgerForm>(QStringLiteral("frmchecking"));
    LedgerGrid* grid = testing::grid(form);
    testing::clickCell(grid, 3, 2);
    // Grid rows count from 0 and the caption from 1, so a click in row 3 gives "Record: 4", whose
    // first field holds "A4" below.
    QCOMPARE(form->dataControl()->caption(), QStringLiteral("Record: 4"));
    QTest::mouseClick(button(form, QStringLiteral("cmdClose")), Qt::LeftButton);

    QTest::mouseClick(command1, Qt::LeftButton);
    // The same form object answers, which is how position and typed text survive; `form` and
    // `grid` stay usable for the rest of the test.
    QCOMPARE(forms::Forms::instance().find<LedgerForm>(QStringLiteral("frmchecking")), form);
    QCOMPARE(form->dataControl()->caption(), QStringLiteral("Record: 4"));
    QCOMPARE(grid->viewCurrentRow(), 3);
    QCOMPARE(grid->view()->currentIndex().column(), 2);
    QCOMPARE(form->field(1)->text(), QStringLiteral("A4"));

    // A record begun by Add and typed into stays pending, hidden, and is still pending after.
    QTest::mouseClick(button(form, QStringLiteral("cmdAdd")), Qt::LeftButton);
    QTest::keyClicks(form->field(2), QStringLiteral("Pending Bank"));
    QTest::mouseClick(button(form, QStringLiteral("cmdClose")), Qt::LeftButton);
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(form->dataControl()->recordset()->isNew());
    QCOMPARE(form->field(2)->text(), QStringLiteral("Pending Bank"));
    // The five stored records fill rows 0 to 4, so the pending one is at row 5. Its text, typed
    // into field(2), appears there in column 3.
    QCOMPARE(grid->viewCurrentRow(), 5);
    QCOMPARE(grid->model()->index(5, 3).data().toString(), QStringLiteral("Pending Bank"));
    // Still five: neither Close nor reopening wrote the pending record to the table.
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME")).size(),
             5);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ChooserTest)
#include "chooser_test.moc"
