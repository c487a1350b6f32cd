// The ledger forms' commands, their text boxes and grid bound to one data control, the grid's
// new-record row and Delete key, and refused entries.
#include <QAbstractButton>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <cstdlib>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/events.h"
#include "data/catalogue.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/twips.h"
#include "ledgerfixture.h"
#include "support/testplatform.h"

using namespace tally;
using namespace tally::accounts;
using tally::accounts::testing::button;
using tally::accounts::testing::DataFolder;
using tally::accounts::testing::fixtureValue;

namespace {

// How many records the ledgers are opened with. Rows and positions count from 0 and fixtureValue's
// records from 1, so row 4 holds record 5 and row kRecords is the empty new-record row where a
// grid has one. Several data tables and row numbers below are written for exactly five.
constexpr int kRecords = 5;

// The parent may be the form or the data control, as the arrows are looked up under the latter. A
// missing button fails the test, but QVERIFY2 returns from this helper only, so the calling test
// runs on.
void click(QWidget* form, const QString& name) {
    QAbstractButton* b = button(form, name);
    QVERIFY2(b != nullptr, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Finds a grid column by field name, since the index of a text box in fields need not be that
// field's index in gridColumns. Gives -1 for a field that the grid has no column for.
int columnOf(const LedgerForm* form, const QString& field) {
    const auto& columns = form->table().gridColumns;
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].field == field) {
            return c;
        }
    }
    return -1;
}

}  // namespace

// Each test opens one ledger, works it through real clicks and key presses, then compares up to
// four views of the same record: the text boxes, the grid's model, the data control's caption and
// the table as the fixture reads it back. Message boxes collect in fixture_.platform->messages, so
// a test can show that none came, or exactly one. The _data functions give the rows for the test
// of the same name.
class LedgerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showsFieldsOfFirstRecordAndAllRecordsInGrid_data();
    void showsFieldsOfFirstRecordAndAllRecordsInGrid();
    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void titleShowsWholeInsideItsLabel_data();
    void titleShowsWholeInsideItsLabel();
    void addTypeUpdateStoresNewRecordAndKeepsItCurrent_data();
    void addTypeUpdateStoresNewRecordAndKeepsItCurrent();
    void updateWithoutChangeStaysOnRecord();
    void deleteShowsTheRecordAfterIt_data();
    void deleteShowsTheRecordAfterIt();
    void gridEditShowsInTextBoxAndIsStoredOnLeavingRow();
    void textBoxEditShowsInGridOnceStored_data();
    void textBoxEditShowsInGridOnceStored();
    void newRecordRowAndDeleteKey_data();
    void newRecordRowAndDeleteKey();
    void payrollGridAddsAndDeletesNothing();
    void refusedEntryBringsOneBoxWithTheCause_data();
    void refusedEntryBringsOneBoxWithTheCause();
    void numbersTakeTheLocalesGrouping_data();
    void numbersTakeTheLocalesGrouping();
    void refreshShowsRecordsOfOtherUsers();
    void failingCommandIsReportedAndFormStaysUsable();
    void missingTableIsReportedAndFormStillShows();

private:
    LedgerForm* open(const QString& form);

    // Shared by all the tests and renewed around each of them. It holds the data folder and the
    // platform that records messages.
    testing::LedgerFixture fixture_;
};

// Qt Test runs this once, before the first init(). It has to come before a form is drawn, because
// titleShowsWholeInsideItsLabel counts lines of text in pixels, and where a title wraps depends on
// the face.
void LedgerTest::initTestCase() {
    // The faces the program draws with, as it maps them at start-up.
    forms::installFontSubstitutions();
}

// Qt Test calls this before every data row as well as every test function. The tests compare
// absolute counts of messages and records, so they count on starting afresh here.
void LedgerTest::init() {
    fixture_.init();
}

void LedgerTest::cleanup() {
    fixture_.cleanup();
}

LedgerForm* LedgerTest::open(const QString& form) {
    // As the chooser opens a ledger: the chooser first.
    forms::Forms::instance().show(QStringLiteral("Form3"));
    return fixture_.open(form, kRecords);
}

void LedgerTest::showsFieldsOfFirstRecordAndAllRecordsInGrid_data() {
    QTest::addColumn<QString>("form");
    // QTestData turns a plain literal into a QString for a QString column, so these rows need no
    // QStringLiteral.
    QTest::newRow("checking") << "frmchecking";
    QTest::newRow("payroll") << "frmpayroll";
    QTest::newRow("loans") << "frmloans";
    QTest::newRow("investments") << "frminvest";
}

// Reads the form's FormTable for what to expect, so one body serves all four ledgers. The boxes
// are checked against record 1 only, the grid against every record.
void LedgerTest::showsFieldsOfFirstRecordAndAllRecordsInGrid() {
    QFETCH(QString, form);
    LedgerForm* f = open(form);
    QVERIFY(f != nullptr);
    const data::FormTable& spec = f->table();
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    for (int i = 0; i < spec.fields.size(); ++i) {
        const QString field = spec.fields[i].name;
        // The boxes and their labels are numbered by the field's place in the table's field list,
        // beginning with txtFields_0 and lblLabels_0.
        auto* box = f->findChild<forms::TextBox*>(QStringLiteral("txtFields_%1").arg(i));
        auto* label = f->findChild<forms::Label*>(QStringLiteral("lblLabels_%1").arg(i));
        QVERIFY(box != nullptr && label != nullptr);
        QCOMPARE(label->caption(), field + QLatin1Char(':'));
        QCOMPARE(box->entryLimit(), spec.fields[i].entryLimit);
        QCOMPARE(box->text(), fixtureValue(spec.table, field, 1));
    }
    LedgerGrid* grid = testing::grid(f);
    QAbstractItemModel* model = grid->model();
    // Six rows where the ledger takes new records through the grid, five for payroll, which does
    // not.
    QCOMPARE(model->rowCount(), kRecords + (spec.allowAddNew ? 1 : 0));
    QCOMPARE(f->grid()->captionBar()->caption(), spec.gridCaption);
    for (int c = 0; c < spec.gridColumns.size(); ++c) {
        const QString field = spec.gridColumns[c].field;
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), field);
        for (int r = 0; r < kRecords; ++r) {
            // Model row r shows fixture record r + 1: row 0 is record 1 and row 4 is record 5.
            QCOMPARE(model->index(r, c).data().toString(), fixtureValue(spec.table, field, r + 1));
        }
    }
    QCOMPARE(grid->viewCurrentRow(), 0);
    QVERIFY(fixture_.platform->messages.isEmpty());
}

// All places are in twips, 1440 to the inch, as x, y, width and height. The window's place is on
// the screen, the others are inside the form.
void LedgerTest::controlsStandWhereDesigned_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("title");
    QTest::addColumn<QColor>("titleColor");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<int>("boxLeft");
    QTest::addColumn<int>("boxWidth");
    // The tops are listed one by one because their steps are uneven: checking goes 45, 360, 675,
    // 1005, steps of 315, 315 and 330, and investments has one of 285 followed by one of 360. The
    // length of the list is also the number of boxes expected.
    QTest::addColumn<QList<int>>("boxTops");
    QTest::newRow("frmchecking") << "frmchecking" << QRect(1110, 1275, 7245, 5400)
                                 << QRect(4560, 0, 2670, 750) << QColor(0, 128, 128)
                                 << QRect(4560, 1080, 2535, 855) << 1560 << 2895
                                 << QList<int>{45, 360, 675, 1005, 1320, 1635, 1965};
    QTest::newRow("frmpayroll") << "frmpayroll" << QRect(1110, 1290, 7275, 5415)
                                << QRect(4800, 120, 2295, 495) << QColor(255, 0, 0)
                                << QRect(4800, 600, 2175, 975) << 1560 << 3015
                                << QList<int>{45, 360, 675, 1005, 1320};
    QTest::newRow("frmloans") << "frmloans" << QRect(1110, 1290, 7245, 5400)
                              << QRect(4680, 120, 2415, 615) << QColor(0, 0, 255)
                              << QRect(4680, 720, 2415, 1215) << 2040 << 2415
                              << QList<int>{40, 360, 680, 1000, 1320, 1640};
    QTest::newRow("frminvest") << "frminvest" << QRect(1365, 1245, 6975, 5445)
                               << QRect(4560, 120, 2175, 975) << QColor(0, 128, 0)
                               << QRect(4440, 960, 2415, 1335) << 1440 << 2895
                               << QList<int>{45, 360, 675, 960, 1320, 1635, 1965};
}

void LedgerTest::controlsStandWhereDesigned() {
    QFETCH(QString, form);
    QFETCH(QRect, window);
    QFETCH(QRect, title);
    QFETCH(QColor, titleColor);
    QFETCH(QRect, picture);
    QFETCH(int, boxLeft);
    QFETCH(int, boxWidth);
    QFETCH(QList<int>, boxTops);
    LedgerForm* f = open(form);
    // Expected places go through the forms' own conversion from twips, so no pixel numbers, which
    // would depend on it, are written here.
    auto px = [](const QRect& t) { return forms::twipsRect(t.x(), t.y(), t.width(), t.height()); };
    // A control that is not found gives an empty rectangle, so the comparison fails and prints it
    // instead of the test crashing on a null pointer. The geometry is relative to the control's
    // parent.
    auto at = [f](const QString& name) {
        QWidget* w = f->findChild<QWidget*>(name);
        return w != nullptr ? w->geometry() : QRect();
    };
    // geometry() leaves out a window frame. Without a frame it is the whole window and can be
    // compared with the designed place directly.
    QVERIFY(f->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The check after this one needs the window to enclose the chooser. Checking spans 1110 to
    // 8355 across and 1275 to 6675 down, around the chooser's 1515 to 8280 and 1725 to 5985.
    QCOMPARE(f->geometry(), px(window));
    // It covers the chooser.
    QVERIFY(f->geometry().contains(forms::twipsRect(1515, 1725, 6765, 4260)));

    auto* label1 = f->findChild<forms::Label*>(QStringLiteral("Label1"));
    QVERIFY(label1 != nullptr);
    QCOMPARE(label1->geometry(), px(title));
    // family() gives the name that was asked for, not the face substituted for it, so this holds
    // on a machine without Impact.
    QCOMPARE(label1->font().family(), QStringLiteral("Impact"));
    QCOMPARE(label1->font().pointSizeF(), 15.75);
    QCOMPARE(label1->palette().color(QPalette::WindowText), titleColor);
    // Only the horizontal part is compared, because the alignment may carry vertical flags as
    // well.
    QCOMPARE(label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(at(QStringLiteral("Picture1")), px(picture));

    // Checked before the loop, so that a box too many or too few is caught and not merely left out
    // of the comparison.
    QCOMPARE(f->fieldCount(), boxTops.size());
    for (int i = 0; i < boxTops.size(); ++i) {
        QCOMPARE(at(QStringLiteral("txtFields_%1").arg(i)),
                 px({boxLeft, boxTops[i], boxWidth, 285}));
        // The labels step evenly by 320 twips while the boxes do not. In checking, label 2 stands
        // at 60 + 640 = 700 beside a box at 675.
        QCOMPARE(at(QStringLiteral("lblLabels_%1").arg(i)), px({120, 60 + 320 * i, 1815, 255}));
    }

    // The button row in front of its panel, and the data control along the bottom.
    QCOMPARE(at(QStringLiteral("SSFrame1")), px({120, 4440, 5055, 615}));
    const QStringList buttons = {QStringLiteral("cmdAdd"), QStringLiteral("cmdDelete"),
                                 QStringLiteral("cmdRefresh"), QStringLiteral("cmdUpdate"),
                                 QStringLiteral("cmdClose")};
    const QStringList captions = {QStringLiteral("&Add"), QStringLiteral("&Delete"),
                                  QStringLiteral("&Refresh"), QStringLiteral("&Update"),
                                  QStringLiteral("&Close")};
    QWidget* panel = f->findChild<QWidget*>(QStringLiteral("SSFrame1"));
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* b = button(f, buttons[i]);
        QVERIFY(b != nullptr);
        // The buttons are the form's children and not the panel's, so their places are in the
        // form's coordinates and they could be hidden behind the panel.
        QCOMPARE(b->parentWidget(), f);
        QCOMPARE(b->text(), captions[i]);
        // The step of 960 is less than the width of 975, so neighbours overlap by 15 twips. The
        // last button begins at 240 + 3840 = 4080 and ends at 5055, inside the panel's right edge
        // at 5175.
        QCOMPARE(b->geometry(), px({240 + 960 * i, 4680, 975, 300}));
        // Qt paints sibling widgets in the order of children(), later ones on top. The panel must
        // come before each button or it would cover it and take its clicks.
        QVERIFY(f->children().indexOf(panel) < f->children().indexOf(b));
    }
    // For checking, 5400 high, the data control starts at 5100 and runs the full 7245 across.
    QCOMPARE(at(QStringLiteral("Data1")), px({0, window.height() - 300, window.width(), 300}));

    auto* sources = f->findChild<forms::Label*>(QStringLiteral("Label2"));
    // Only the loans form has this label, so on the other three the search must come back with
    // null.
    QCOMPARE(sources != nullptr, form == QLatin1String("frmloans"));
    if (sources != nullptr) {
        QCOMPARE(sources->parentWidget()->objectName(), QStringLiteral("Picture1"));
        QCOMPARE(sources->caption(), QStringLiteral("Financial Sources"));
        QCOMPARE(sources->geometry(), px({600, 240, 1215, 615}));
        QCOMPARE(sources->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        // An unfilled background lets the picture show through behind the white text.
        QVERIFY(!sources->autoFillBackground());
    }
}

void LedgerTest::titleShowsWholeInsideItsLabel_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("lines");
    QTest::newRow("checking: two lines") << "frmchecking" << 2;
    QTest::newRow("payroll: one line") << "frmpayroll" << 1;
    QTest::newRow("loans: one line") << "frmloans" << 1;
    QTest::newRow("investments: two lines") << "frminvest" << 2;
}

// Draws the label into an image and counts the separate horizontal bands of title-coloured pixels.
// This catches a title that wraps differently or is cut off, which its caption and geometry alone
// would not show.
void LedgerTest::titleShowsWholeInsideItsLabel() {
    QFETCH(QString, form);
    QFETCH(int, lines);
    LedgerForm* f = open(form);
    auto* title = f->findChild<forms::Label*>(QStringLiteral("Label1"));
    QVERIFY(title != nullptr);
    QCOMPARE(title->caption(), f->design().title);
    QCOMPARE(title->palette().color(QPalette::WindowText), f->design().titleColor);
    const QImage image = title->grab().toImage();
    const QColor ink = f->design().titleColor;
    // Tells whether pixel row y has a pixel near the title's colour. The differences in red, green
    // and blue are added and must stay under 96, which lets in slightly blended edge pixels. For
    // the teal (0, 128, 128), a pixel (20, 140, 140) differs by 44 and counts, while black differs
    // by 256 and does not.
    auto inked = [&image, &ink](int y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                    std::abs(c.blue() - ink.blue()) <
                96) {
                return true;
            }
        }
        return false;
    };
    // Ink bands from top to bottom: one per line, and none cut off by the label's bottom edge.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool now = inked(y);
        // Counts only the step from a blank row to an inked one. Rows that read blank, ink, ink,
        // blank, ink, blank therefore make two bands.
        bands += now && !inBand ? 1 : 0;
        inBand = now;
    }
    QCOMPARE(bands, lines);
    // Ink in the very last pixel row would mean that a line runs on past the label's edge.
    QVERIFY(!inked(image.height() - 1));
}

// The same four forms, under the same names, as the first test.
void LedgerTest::addTypeUpdateStoresNewRecordAndKeepsItCurrent_data() {
    showsFieldsOfFirstRecordAndAllRecordsInGrid_data();
}

// Fills only the first and the last box of a new record, and expects Update to append it at the
// end of the table and stay on it.
void LedgerTest::addTypeUpdateStoresNewRecordAndKeepsItCurrent() {
    QFETCH(QString, form);
    LedgerForm* f = open(form);
    const data::FormTable& spec = f->table();
    click(f, QStringLiteral("cmdAdd"));
    for (int i = 0; i < f->fieldCount(); ++i) {
        QVERIFY(f->field(i)->text().isEmpty());
    }
    const QString first = spec.fields[0].name;
    const QString last = spec.fields.back().name;
    QTest::keyClicks(f->field(0), QStringLiteral("17"));
    QTest::keyClicks(f->field(f->fieldCount() - 1), QStringLiteral("42"));
    click(f, QStringLiteral("cmdUpdate"));

    QStringList firsts = fixture_.data->stored(spec.table, first);
    QCOMPARE(firsts.size(), kRecords + 1);
    QCOMPARE(firsts.back(), QStringLiteral("17"));
    // Compared by its beginning, since a numeric column may be stored with decimals, 42 as 42.00
    // for instance.
    QVERIFY(fixture_.data->stored(spec.table, last).back().startsWith(QStringLiteral("42")));
    QVERIFY(!f->dataControl()->recordset()->isNew());
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: %1").arg(kRecords + 1));
    LedgerGrid* grid = testing::grid(f);
    // The sixth record: row 5 in the grid, but "Record: 6" in the caption.
    QCOMPARE(grid->viewCurrentRow(), kRecords);
    QCOMPARE(grid->model()->index(kRecords, columnOf(f, first)).data().toString(),
             QStringLiteral("17"));
    QCOMPARE(grid->model()->headerData(kRecords, Qt::Vertical).toString(),
             QStringLiteral("\u25B6"));
    QVERIFY(fixture_.platform->messages.isEmpty());
}

void LedgerTest::updateWithoutChangeStaysOnRecord() {
    LedgerForm* f = open(QStringLiteral("frmloans"));
    const QStringList before =
        fixture_.data->stored(QStringLiteral("Loan"), QStringLiteral("PAYEE"));
    // Change record 2 and leave it, so that it is the record last modified; then Update on
    // record 3 without a change must stay on record 3.
    click(f->dataControl(), QStringLiteral("Data1_next"));
    // Typing without selecting first adds to the end of the payee, which is why the expected list
    // below gains only an exclamation mark in its second entry.
    QTest::keyClicks(f->field(2), QStringLiteral("!"));
    click(f->dataControl(), QStringLiteral("Data1_next"));
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 3"));
    click(f, QStringLiteral("cmdUpdate"));

    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 3"));
    QCOMPARE(f->field(2)->text(), fixtureValue(QStringLiteral("Loan"), QStringLiteral("PAYEE"), 3));
    QCOMPARE(testing::grid(f)->viewCurrentRow(), 2);
    // Comparing the whole column also shows that the Update on record 3 wrote nothing into another
    // record.
    QStringList expected = before;
    expected[1] += QLatin1Char('!');
    QCOMPARE(fixture_.data->stored(QStringLiteral("Loan"), QStringLiteral("PAYEE")), expected);
}

// position and shownPosition count from 0, shownRecord from 1. Take the middle case: deleting
// position 2 removes record 3 and leaves 1, 2, 4, 5, so record 4 now stands at position 2 and the
// caption reads "Record: 3". In the last case nothing follows record 5, so record 4 is shown at
// position 3.
void LedgerTest::deleteShowsTheRecordAfterIt_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shownRecord");  // the fixture row then current
    QTest::addColumn<int>("shownPosition");
    QTest::newRow("first record: the second follows") << "frmchecking" << 0 << 2 << 0;
    QTest::newRow("middle record: the one after it") << "frminvest" << 2 << 4 << 2;
    QTest::newRow("last record: the new last") << "frmloans" << 4 << 4 << 3;
    QTest::newRow("payroll's Delete button deletes") << "frmpayroll" << 1 << 3 << 1;
}

void LedgerTest::deleteShowsTheRecordAfterIt() {
    QFETCH(QString, form);
    QFETCH(int, position);
    QFETCH(int, shownRecord);
    QFETCH(int, shownPosition);
    LedgerForm* f = open(form);
    const QString table = f->table().table;
    const QString field = f->table().fields[0].name;
    // Read before the deletion, so that removing one entry from it gives exactly the table
    // expected afterwards.
    QStringList expected = fixture_.data->stored(table, field);
    QVERIFY(f->dataControl()->userMoveTo(position));
    click(f, QStringLiteral("cmdDelete"));

    expected.removeAt(position);
    QCOMPARE(fixture_.data->stored(table, field), expected);
    QCOMPARE(f->field(0)->text(), fixtureValue(table, field, shownRecord));
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: %1").arg(shownPosition + 1));
    LedgerGrid* grid = testing::grid(f);
    QCOMPARE(grid->viewCurrentRow(), shownPosition);
    // Four records are left, with one more row where the grid has its empty one: 5 for checking, 4
    // for payroll.
    QCOMPARE(grid->model()->rowCount(), kRecords - 1 + (f->table().allowAddNew ? 1 : 0));
    QVERIFY(fixture_.platform->messages.isEmpty());
}

// Follows one edit through its stages. A cell that has been typed into shows in the text box at
// once, but reaches the table only when the record is left.
void LedgerTest::gridEditShowsInTextBoxAndIsStoredOnLeavingRow() {
    LedgerForm* f = open(QStringLiteral("frmchecking"));
    LedgerGrid* grid = testing::grid(f);
    const int bank = columnOf(f, QStringLiteral("BANK_NAME"));
    testing::typeIntoCell(grid, 1, bank, QStringLiteral("Grid Bank"));

    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 2"));
    QCOMPARE(f->field(2)->text(), QStringLiteral("Grid Bank"));
    // Index 1 is record 2. The table must still hold the old value here, or the check after the
    // click would prove nothing about leaving the row.
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME"))[1],
             QStringLiteral("BANK_NAME 2"));

    testing::clickCell(grid, 3, 0);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 4"));
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME"))[1],
             QStringLiteral("Grid Bank"));
    QCOMPARE(grid->model()->index(1, bank).data().toString(), QStringLiteral("Grid Bank"));

    // A cell still being edited when the data control's arrow moves on is stored too.
    testing::typeIntoCell(grid, 3, bank, QStringLiteral("Open Cell"), true);
    // This click lands outside the grid, so the open cell's text has to be taken into record 4
    // before the data control leaves it. Otherwise "Open Cell" would be missing from entry 3.
    click(f->dataControl(), QStringLiteral("Data1_next"));
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 5"));
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME"))[3],
             QStringLiteral("Open Cell"));
    QCOMPARE(grid->viewCurrentRow(), 4);
    QVERIFY(fixture_.platform->messages.isEmpty());
}

void LedgerTest::textBoxEditShowsInGridOnceStored_data() {
    QTest::addColumn<QString>("storedBy");
    QTest::newRow("stored by Update") << "cmdUpdate";
    QTest::newRow("stored by moving to the next record") << "Data1_next";
}

void LedgerTest::textBoxEditShowsInGridOnceStored() {
    QFETCH(QString, storedBy);
    LedgerForm* f = open(QStringLiteral("frmpayroll"));
    LedgerGrid* grid = testing::grid(f);
    const int rate = columnOf(f, QStringLiteral("HOURLY_RAT"));
    // Cleared first, because typed keys would otherwise be added to the rate already shown.
    f->field(2)->clear();
    QTest::keyClicks(f->field(2), QStringLiteral("31.50"));
    // Update is looked up under the form and the arrow under the data control. The cast gives both
    // branches of the conditional the common type QWidget*.
    click(storedBy == QLatin1String("cmdUpdate") ? static_cast<QWidget*>(f) : f->dataControl(),
          storedBy);

    QCOMPARE(fixture_.data->stored(QStringLiteral("payroll"), QStringLiteral("HOURLY_RAT"))[0],
             QStringLiteral("31.50"));
    // Row 0 in both cases: the arrow has moved on to record 2, but the edited record keeps its
    // place.
    QCOMPARE(grid->model()->index(0, rate).data().toString(), QStringLiteral("31.50"));
}

// Payroll is left out, since its grid neither adds nor deletes. payrollGridAddsAndDeletesNothing
// covers it.
void LedgerTest::newRecordRowAndDeleteKey_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("checking") << "frmchecking";
    QTest::newRow("loans") << "frmloans";
    QTest::newRow("investments") << "frminvest";
}

// One long session on one table. The list named expected is changed in step with each deletion, so
// the order of the steps matters.
void LedgerTest::newRecordRowAndDeleteKey() {
    QFETCH(QString, form);
    LedgerForm* f = open(form);
    const QString table = f->table().table;
    const QString field = f->table().fields[0].name;
    LedgerGrid* grid = testing::grid(f);
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->headerData(kRecords, Qt::Vertical).toString(), QStringLiteral("*"));
    QVERIFY(model->index(kRecords, 0).data().toString().isEmpty());

    // Typing into the empty last row begins a record, with a fresh empty row below it.
    testing::typeIntoCell(grid, kRecords, columnOf(f, field), QStringLiteral("99"));
    QVERIFY(f->dataControl()->recordset()->isNew());
    QCOMPARE(f->field(0)->text(), QStringLiteral("99"));
    // Seven rows: the five stored records, the one being typed and the fresh empty row. The table
    // itself still holds five.
    QCOMPARE(model->rowCount(), kRecords + 2);
    QCOMPARE(fixture_.data->stored(table, field).size(), kRecords);
    // Leaving the row stores it.
    testing::clickCell(grid, 0, 0);
    QStringList expected = fixture_.data->stored(table, field);
    QCOMPARE(expected.size(), kRecords + 1);
    QCOMPARE(expected.back(), QStringLiteral("99"));

    // The Delete key deletes the record whose whole row is selected by its selector.
    testing::clickRecordSelector(grid, 1);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 2"));
    QVERIFY(testing::isRowSelected(grid, 1));
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    // Record 2 goes, leaving 1, 3, 4, 5 and the new 99. Record 3 moves up into row 1 and becomes
    // the current one.
    expected.removeAt(1);
    QCOMPARE(fixture_.data->stored(table, field), expected);
    QCOMPARE(f->field(0)->text(), fixtureValue(table, field, 3));
    QCOMPARE(grid->viewCurrentRow(), 1);

    // A single selected cell is not a record: Delete leaves it alone.
    testing::clickCell(grid, 2, 1);
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    QCOMPARE(fixture_.data->stored(table, field), expected);

    // Rows selected together go together.
    testing::clickRecordSelector(grid, 0);
    testing::clickRecordSelector(grid, 2, Qt::ControlModifier);
    QVERIFY(testing::isRowSelected(grid, 0) && testing::isRowSelected(grid, 2));
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    // The higher index goes first, because removing entry 0 would shift the other one down to 1.
    // Records 1 and 4 go, leaving 3, 5 and 99, so the grid has four rows with its empty one.
    expected.removeAt(2);
    expected.removeAt(0);
    QCOMPARE(fixture_.data->stored(table, field), expected);
    QCOMPARE(grid->model()->rowCount(), static_cast<int>(expected.size()) + 1);
    QVERIFY(fixture_.platform->messages.isEmpty());
}

// Down past the end and the Delete key must both leave the table as it was. Only the grid is
// restricted: the form's Delete button does delete, as deleteShowsTheRecordAfterIt checks.
void LedgerTest::payrollGridAddsAndDeletesNothing() {
    LedgerForm* f = open(QStringLiteral("frmpayroll"));
    LedgerGrid* grid = testing::grid(f);
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), kRecords);
    for (int r = 0; r < kRecords; ++r) {
        QVERIFY(model->headerData(r, Qt::Vertical).toString() != QLatin1String("*"));
    }
    // Past the last row there is nothing to move to.
    testing::clickCell(grid, kRecords - 1, 0);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    QVERIFY(!f->dataControl()->recordset()->isNew());
    QCOMPARE(model->rowCount(), kRecords);

    testing::clickRecordSelector(grid, 2);
    // Makes sure that the row really is selected, so that Delete doing nothing is the grid's
    // refusal and not a missed click.
    QVERIFY(testing::isRowSelected(grid, 2));
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    QCOMPARE(fixture_.data->stored(QStringLiteral("payroll"), QStringLiteral("NUMBER")).size(),
             kRecords);
    QCOMPARE(model->rowCount(), kRecords);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 3"));
}

// storedBy is a button's name, or "grid" for a click on another row. The too-long entry has 14
// characters, so the box with its limit of 20 takes all of it and the refusal comes only on
// storing.
void LedgerTest::refusedEntryBringsOneBoxWithTheCause_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("storedBy");
    QTest::addColumn<QString>("cause");
    // ACCT_# holds 8 characters in the fixture table, fewer than its entry limit of 20.
    QTest::newRow("too-long ACCT_#, Update") << 1 << "ACCT-123456789"
                                             << "cmdUpdate"
                                             << "ACCT_#";
    QTest::newRow("too-long ACCT_#, choosing another grid row") << 1 << "ACCT-123456789"
                                                                << "grid"
                                                                << "ACCT_#";
    QTest::newRow("non-number DEPOSIT, Update") << 4 << "lots"
                                                << "cmdUpdate"
                                                << "DEPOSIT";
    QTest::newRow("non-number DEPOSIT, the next-record arrow") << 4 << "lots"
                                                               << "Data1_next"
                                                               << "DEPOSIT";
}

// Tries to store a bad entry in each of several ways, checks that nothing moved or was lost, then
// corrects the entry and leaves the record normally.
void LedgerTest::refusedEntryBringsOneBoxWithTheCause() {
    QFETCH(int, box);
    QFETCH(QString, entry);
    QFETCH(QString, storedBy);
    QFETCH(QString, cause);
    LedgerForm* f = open(QStringLiteral("frmchecking"));
    LedgerGrid* grid = testing::grid(f);
    const QString field = f->table().fields[box].name;
    const QStringList before = fixture_.data->stored(QStringLiteral("checking"), field);
    f->field(box)->selectAll();
    QTest::keyClicks(f->field(box), entry);
    f->setMousePointer(forms::kPointerHourglass);  // a pointer the error handler resets
    if (storedBy == QLatin1String("grid")) {
        testing::clickCell(grid, 3, 0);
    } else {
        click(storedBy == QLatin1String("cmdUpdate") ? static_cast<QWidget*>(f) : f->dataControl(),
              storedBy);
    }

    // One box: the ledgers' message, then the cause.
    QCOMPARE(fixture_.platform->messages.size(), 1);
    const QString text = fixture_.platform->messages[0].text;
    QVERIFY(text.startsWith(data::kLedgerDataError + QStringLiteral("\n\n")));
    QCOMPARE(fixture_.platform->messages[0].title, QStringLiteral("Data Event Error"));
    QCOMPARE(fixture_.platform->messages[0].style, 64);
    // Searches only behind the ledgers' general message, so a match must come from the cause.
    QVERIFY2(text.mid(data::kLedgerDataError.size()).contains(cause), qPrintable(text));
    // Nothing lost, nothing stored, still on the record, hourglass until the next reposition.
    QCOMPARE(f->field(box)->text(), entry);
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), field), before);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    QCOMPARE(grid->viewCurrentRow(), 0);
    // The grid shows the pending entry too, although the table still has the old value.
    QCOMPARE(grid->model()->index(0, columnOf(f, field)).data().toString(), entry);
    // Nothing of the refused row is left selected either.
    for (const QModelIndex& selected : grid->view()->selectionModel()->selectedIndexes()) {
        // The view's rows are those of the window on the table, so they are mapped back to the
        // model's rows before comparing.
        QCOMPARE(grid->windowModel()->toSource(selected.row()), 0);
    }
    QCOMPARE(forms::Forms::instance().screenPointer(), forms::kPointerHourglass);
    QCOMPARE(f->mousePointer(), forms::kPointerDefault);

    // Corrected and moved on: stored, and the pointer is back.
    f->field(box)->selectAll();
    QTest::keyClicks(f->field(box), QStringLiteral("7"));
    click(f->dataControl(), QStringLiteral("Data1_next"));
    // Still the one box from the refusal: the corrected entry brought no other.
    QCOMPARE(fixture_.platform->messages.size(), 1);
    QCOMPARE(forms::Forms::instance().screenPointer(), forms::kPointerDefault);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 2"));
    QVERIFY(
        fixture_.data->stored(QStringLiteral("checking"), field)[0].startsWith(QLatin1Char('7')));
}

// An amount typed into a ledger box is read as the calculators read theirs: the locale's
// decimal separator, and its grouping separator in regular groups of three; anything else is
// refused in one box that says how to write it.
void LedgerTest::numbersTakeTheLocalesGrouping_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("entry");
    // The test asks isNull(), so a refused case needs QString() here and not an empty literal,
    // which would count as a value to be stored.
    QTest::addColumn<QString>("stored");  // null: refused
    QTest::newRow("en_US: grouped with commas") << "en_US"
                                                << "1,250.75"
                                                << "1250.75";
    QTest::newRow("en_US: ungrouped") << "en_US"
                                      << "1250.75"
                                      << "1250.75";
    QTest::newRow("en_US: grouped with a sign") << "en_US"
                                                << "-123,456.7"
                                                << "-123456.70";
    QTest::newRow("en_US: an irregular group is refused") << "en_US"
                                                          << "12,50.75" << QString();
    QTest::newRow("en_US: a comma is no decimal separator") << "en_US"
                                                            << "1250,75" << QString();
    QTest::newRow("de_DE: grouped with points") << "de_DE"
                                                << "1.250,75"
                                                << "1250.75";
    QTest::newRow("de_DE: ungrouped") << "de_DE"
                                      << "1250,75"
                                      << "1250.75";
    QTest::newRow("de_DE: grouped millions") << "de_DE"
                                             << "1.234.567,8"
                                             << "1234567.80";
    QTest::newRow("de_DE: an irregular group is refused") << "de_DE"
                                                          << "1.25,5" << QString();
    QTest::newRow("de_DE: a point is no decimal separator") << "de_DE"
                                                            << "1.5" << QString();
}

void LedgerTest::numbersTakeTheLocalesGrouping() {
    QFETCH(QString, locale);
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    // A default-made QLocale takes the default in force at this moment, so this keeps it for
    // putting back.
    const QLocale before;
    // Has to come before the form opens, because the locale is taken up when the table is opened.
    QLocale::setDefault(QLocale(locale));
    LedgerForm* f = open(QStringLiteral("frmchecking"));
    // Put back before the first check, since a failing check returns at once and would leave the
    // later tests in this row's locale.
    QLocale::setDefault(before);  // the table was opened in the user's locale
    constexpr int kDeposit = 4;
    // Guards the fixed index. If the fields were reordered, the test would stop here instead of
    // typing an amount into some other box.
    QCOMPARE(f->table().fields[kDeposit].name, QStringLiteral("DEPOSIT"));
    f->field(kDeposit)->selectAll();
    QTest::keyClicks(f->field(kDeposit), entry);
    click(f, QStringLiteral("cmdUpdate"));
    const QString now =
        fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("DEPOSIT"))[0];
    if (stored.isNull()) {
        QCOMPARE(fixture_.platform->messages.size(), 1);
        QVERIFY2(fixture_.platform->messages[0].text.contains(
                     QStringLiteral("DEPOSIT takes a number; \"%1\" is not one.").arg(entry)),
                 qPrintable(fixture_.platform->messages[0].text));
        // The fixture's own DEPOSIT for record 1, unchanged. The entry itself stays in the box to
        // be corrected.
        QCOMPARE(now, QStringLiteral("100.00"));
        QCOMPARE(f->field(kDeposit)->text(), entry);
        return;
    }
    QVERIFY(fixture_.platform->messages.isEmpty());
    // The stored form has a point and two decimals in either locale. In de_DE, 1.234.567,8 is
    // stored as 1234567.80 and shown back as 1234567,80.
    QCOMPARE(now, stored);
    // Shown back in the user's own decimal separator, without grouping.
    QCOMPARE(f->field(kDeposit)->text(),
             locale == QLatin1String("de_DE") ? QString(stored).replace('.', ',') : stored);
}

void LedgerTest::refreshShowsRecordsOfOtherUsers() {
    LedgerForm* f = open(QStringLiteral("frminvest"));
    // Starts from record 4, so that the "Record: 1" at the end shows that Refresh went back to the
    // first record.
    QVERIFY(f->dataControl()->userMoveTo(3));
    QVERIFY(fixture_.data->appendAsOtherUser(
        QStringLiteral("invest"), {QStringLiteral("NUMBER=6"), QStringLiteral("TYPE=Bond")}));
    click(f, QStringLiteral("cmdRefresh"));
    QAbstractItemModel* model = testing::grid(f)->model();
    // Seven rows: five records, the other user's and the empty one. The added record is at row 5,
    // after those that were there.
    QCOMPARE(model->rowCount(), kRecords + 2);
    QCOMPARE(model->index(kRecords, columnOf(f, QStringLiteral("TYPE"))).data().toString(),
             QStringLiteral("Bond"));
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    QCOMPARE(testing::grid(f)->viewCurrentRow(), 0);
}

void LedgerTest::failingCommandIsReportedAndFormStaysUsable() {
    // Creates the table empty before open() is called. The single grid row checked next, the empty
    // one, shows that opening did not fill it with the usual records.
    QVERIFY(testing::createLedger(*fixture_.data, QStringLiteral("frmloans"), 0));
    LedgerForm* f = open(QStringLiteral("frmloans"));
    QCOMPARE(testing::grid(f)->model()->rowCount(), 1);
    // There is no record to delete, so this is the command that fails.
    click(f, QStringLiteral("cmdDelete"));
    QCOMPARE(fixture_.platform->messages.size(), 1);
    QVERIFY(fixture_.platform->messages[0].text.startsWith(data::kLedgerDataError));

    click(f, QStringLiteral("cmdAdd"));
    QTest::keyClicks(f->field(2), QStringLiteral("First payee"));
    click(f, QStringLiteral("cmdUpdate"));
    QCOMPARE(fixture_.data->stored(QStringLiteral("Loan"), QStringLiteral("PAYEE")),
             QStringList{QStringLiteral("First payee")});
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    // The count has not grown, so adding and storing worked without another report.
    QCOMPARE(fixture_.platform->messages.size(), 1);
}

// Goes through Forms directly instead of open(), so that the fixture makes no payroll table.
void LedgerTest::missingTableIsReportedAndFormStillShows() {
    forms::Forms::instance().show(QStringLiteral("Form3"));
    LedgerForm* f =
        qobject_cast<LedgerForm*>(forms::Forms::instance().show(QStringLiteral("frmpayroll")));
    // The cast gives null both when no form is shown and when it is of another class.
    QVERIFY(f != nullptr);
    QVERIFY(f->isVisible());
    QCOMPARE(fixture_.platform->messages.size(), 1);
    QVERIFY(fixture_.platform->messages[0].text.startsWith(data::kLedgerDataError));
    QVERIFY2(fixture_.platform->messages[0].text.contains(QStringLiteral("payroll.dbf")),
             qPrintable(fixture_.platform->messages[0].text));
    // Not even an empty row, as payroll has none.
    QCOMPARE(testing::grid(f)->model()->rowCount(), 0);
    QVERIFY(f->field(0)->isReadOnly());
    // Every command reports the same cause; Close still closes.
    click(f, QStringLiteral("cmdAdd"));
    // Add brings a second box instead of failing silently. Close must then work without the table.
    QCOMPARE(fixture_.platform->messages.size(), 2);
    click(f, QStringLiteral("cmdClose"));
    QVERIFY(!f->isVisible());
}

// Makes a main() with a QApplication, which widgets need, and runs the private slots above. The
// .moc include after it is needed because a Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(LedgerTest)
#include "ledger_test.moc"
