// The window of rows the ledger grid shows: RowWindowModel over a plain table model, then the
// grid's view over a long table, whose keys, wheel and focus move through all rows and not
// only through the window's.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "forms/rowwindowmodel.h"
#include "ledgerfixture.h"
#include "support/testplatform.h"

using namespace tally;
using namespace tally::accounts;
using tally::accounts::testing::DataFolder;
using tally::forms::RowWindowModel;

namespace {

// A source of `rows` rows and three columns; cell (r, c) reads "r:c".
std::unique_ptr<QStandardItemModel> source(int rows) {
    // Starts with three columns even when `rows` is 0 and the loop adds nothing, so the column
    // count can be checked on an empty source too.
    auto model = std::make_unique<QStandardItemModel>(rows, 3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            // setItem() hands the item to the model, which deletes it with itself; the test keeps
            // no pointer to free.
            model->setItem(r, c, new QStandardItem(QStringLiteral("%1:%2").arg(r).arg(c)));
        }
        // Each row gets its own header text, so a window that shifts its headers by even one row
        // fails the header comparison.
        model->setHeaderData(r, Qt::Vertical, QStringLiteral("row %1").arg(r));
    }
    return model;
}

// Reads through index(), so an invalid index gives an empty string rather than a crash.
QString cell(const QAbstractItemModel& model, int row, int column) {
    return model.index(row, column).data().toString();
}

}  // namespace

// QtTest runs init() and cleanup() around every row of a _data table, not once per function. Each
// case therefore opens its form on fresh tables and cannot see the scroll position or current
// record the case before it left behind.
class RowWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void windowShowsRowsOfItsSource_data();
    void windowShowsRowsOfItsSource();
    void windowFollowsItsSource();

    void wheelScrollsRowsNotTheRecord_data();
    void wheelScrollsRowsNotTheRecord();
    void keysMoveThroughAllRows_data();
    void keysMoveThroughAllRows();
    void focusShowsTheCurrentRecordUnlessAClickChoosesARow_data();
    void focusShowsTheCurrentRecordUnlessAClickChoosesARow();

private:
    // QtTest uses one test object for all functions, so this member outlives each case; init() and
    // cleanup() are what separate the cases.
    testing::LedgerFixture fixture_;
};

void RowWindowTest::init() {
    fixture_.init();
}

void RowWindowTest::cleanup() {
    fixture_.cleanup();
}

void RowWindowTest::windowShowsRowsOfItsSource_data() {
    QTest::addColumn<int>("sourceRows");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("shownTop");
    QTest::addColumn<int>("shownRows");
    QTest::newRow("a window in the middle") << 100 << 40 << 10 << 40 << 10;
    QTest::newRow("the last full window") << 100 << 90 << 10 << 90 << 10;
    // A full window of 10 over 100 rows can start at row 90 at the latest (100 - 10), so a top of
    // 95 is pulled back to 90.
    QTest::newRow("a top past the end keeps the window full") << 100 << 95 << 10 << 90 << 10;
    QTest::newRow("a top before the first row") << 100 << -5 << 10 << 0 << 10;
    // With fewer rows than the capacity the only possible top is 0, and the row count is the
    // source's 4, not 10.
    QTest::newRow("fewer rows than the window holds") << 4 << 2 << 10 << 0 << 4;
    QTest::newRow("an empty source") << 0 << 0 << 10 << 0 << 0;
    // Only the capacity is raised, from 0 to 1; the requested top of 3 is kept.
    QTest::newRow("a window of no rows holds one") << 100 << 3 << 0 << 3 << 1;
}

void RowWindowTest::windowShowsRowsOfItsSource() {
    QFETCH(int, sourceRows);
    QFETCH(int, top);
    QFETCH(int, capacity);
    QFETCH(int, shownTop);
    QFETCH(int, shownRows);
    // Declared before the window, which is given a bare pointer to it: locals are destroyed in
    // reverse order, so the source outlives the window.
    auto rows = source(sourceRows);
    RowWindowModel window(rows.get());
    window.setWindow(top, capacity);

    QCOMPARE(window.top(), shownTop);
    QCOMPARE(window.rowCount(), shownRows);
    QCOMPARE(window.columnCount(), 3);
    // Checks that the two mappings are each other's inverse. With top 90, window row 4 is source
    // row 94 and source row 94 is window row 4. An empty source skips the loop and leaves the
    // checks after it.
    for (int r = 0; r < shownRows; ++r) {
        QCOMPARE(window.toSource(r), shownTop + r);
        QCOMPARE(window.fromSource(shownTop + r), r);
        QCOMPARE(cell(window, r, 1), cell(*rows, shownTop + r, 1));
        QCOMPARE(window.headerData(r, Qt::Vertical), rows->headerData(shownTop + r, Qt::Vertical));
    }
    // The source rows just outside either end have no window row. With a top of 0 this asks for
    // row -1, which has to give -1 as well.
    QCOMPARE(window.fromSource(shownTop - 1), -1);
    QCOMPARE(window.fromSource(shownTop + shownRows), -1);
    QCOMPARE(window.headerData(shownRows, Qt::Vertical), QVariant());
    QCOMPARE(window.headerData(2, Qt::Horizontal), rows->headerData(2, Qt::Horizontal));
}

void RowWindowTest::windowFollowsItsSource() {
    auto rows = source(30);
    RowWindowModel window(rows.get());
    QAbstractItemModelTester tester(&window,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The tester is attached before the window moves, so it also checks the signals and indexes of
    // this change and of every later one in the test.
    window.setWindow(20, 10);
    QCOMPARE(window.top(), 20);

    // Edits and flags pass through to the source row.
    QVERIFY(window.setData(window.index(1, 2), QStringLiteral("edited")));
    // Window row 1 under a top of 20 is source row 21.
    QCOMPARE(cell(*rows, 21, 2), QStringLiteral("edited"));
    // Disabling the item makes its flags differ from those of its neighbours, so the comparison
    // would notice a wrong row or default flags.
    rows->item(22, 0)->setEnabled(false);
    QCOMPARE(window.flags(window.index(2, 0)), rows->flags(rows->index(22, 0)));

    // A change inside the window is announced at its window row; one outside, not at all.
    QSignalSpy changed(&window, &QAbstractItemModel::dataChanged);
    rows->item(25, 1)->setText(QStringLiteral("inside"));
    QCOMPARE(changed.size(), 1);
    // Source row 25 less the top of 20 is window row 5.
    QCOMPARE(changed[0][0].toModelIndex().row(), 5);
    QCOMPARE(cell(window, 5, 1), QStringLiteral("inside"));
    changed.clear();
    rows->item(3, 1)->setText(QStringLiteral("outside"));
    QCOMPARE(changed.size(), 0);

    // Rows removed from the end pull the window back so that it stays full; rows added do not
    // move it.
    rows->removeRows(25, 5);
    // 25 rows are left, so the last full window starts at 25 - 10 = 15.
    QCOMPARE(window.top(), 15);
    QCOMPARE(window.rowCount(), 10);
    QCOMPARE(cell(window, 0, 0), QStringLiteral("15:0"));
    // Leaves rows 0 to 4, fewer than the capacity of 10, so the window shrinks to five rows and
    // its top can only be 0.
    rows->removeRows(5, 20);
    QCOMPARE(window.top(), 0);
    QCOMPARE(window.rowCount(), 5);
    // The capacity is still 10 while five rows are shown, so the new row appears in the window at
    // once, as row 5.
    rows->appendRow({new QStandardItem(QStringLiteral("new"))});
    QCOMPARE(window.top(), 0);
    QCOMPARE(window.rowCount(), 6);
    QCOMPARE(cell(window, 5, 0), QStringLiteral("new"));
}

void RowWindowTest::wheelScrollsRowsNotTheRecord_data() {
    QTest::addColumn<int>("top");  // -1: the last top there is
    // In Qt's wheel units, where 120 is one notch; a negative y turns the wheel down. `moved` has
    // the opposite sign, since turning down raises the top row.
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("moved");  // notches the rows move; 0: they stay
    QTest::newRow("a notch down") << 0 << QPoint(0, -120) << 1;
    QTest::newRow("two notches down") << 0 << QPoint(0, -240) << 2;
    QTest::newRow("a notch up") << 50 << QPoint(0, 120) << -1;
    QTest::newRow("up at the top stays") << 0 << QPoint(0, 120) << 0;
    QTest::newRow("down at the bottom stays") << -1 << QPoint(0, -120) << 0;
    QTest::newRow("a sideways wheel leaves the rows") << 50 << QPoint(-120, 0) << 0;
}

void RowWindowTest::wheelScrollsRowsNotTheRecord() {
    QFETCH(int, top);
    QFETCH(QPoint, angle);
    QFETCH(int, moved);
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), 200);
    QVERIFY(f != nullptr);
    LedgerGrid* grid = f->grid();
    QScrollBar* bar = grid->rowScrollBar();
    // The last top depends on how many rows fit the laid-out grid, so it is read from the bar and
    // not written in the table.
    bar->setValue(top < 0 ? bar->maximum() : top);
    const int before = grid->topRow();
    // The scroll bar's own rule: wheelScrollLines() rows a notch, at most a page at once.
    const int page = grid->visibleRows();
    // If a notch is 3 lines, two notches ask for 6 rows; a grid showing only 5 would move 5.
    const int rows = std::clamp(moved * QApplication::wheelScrollLines(), -page, page);

    // The event goes to the viewport, the widget a real wheel event reaches first. sendEvent()
    // returns after it is handled, so the results can be checked right away.
    QWidget* viewport = grid->view()->viewport();
    const QPointF at = QRectF(viewport->rect()).center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);

    QCOMPARE(grid->topRow(), before + rows);
    // The bar's value and the top row are the same number and must stay in step when the wheel
    // moves the rows.
    QCOMPARE(bar->value(), grid->topRow());
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
}

void RowWindowTest::keysMoveThroughAllRows_data() {
    // A checking table of 40 records: rows 0 to 39, then the empty row (40) for a new record.
    // -1 for a column: the last.
    QTest::addColumn<int>("top");  // the window's first row before the key; -1: any
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toColumn");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("Down from the window's last row goes on below it")
        << 0 << -1 << 2 << int(Qt::Key_Down) << none << -2 << 2;
    QTest::newRow("Up from the window's first row goes on above it")
        << 20 << 20 << 2 << int(Qt::Key_Up) << none << 19 << 2;
    QTest::newRow("Up from the first row stays")
        << 0 << 0 << 2 << int(Qt::Key_Up) << none << 0 << 2;
    // The table has 41 rows to move through, so row 39 is not the end for Down, though Ctrl+End
    // stops there.
    QTest::newRow("Down from the last record reaches the empty row")
        << -1 << 39 << 2 << int(Qt::Key_Down) << none << 40 << 2;
    QTest::newRow("PageDown moves a window's height")
        << 0 << 0 << 2 << int(Qt::Key_PageDown) << none << -3 << 2;
    QTest::newRow("PageUp moves a window's height back")
        << -1 << 25 << 2 << int(Qt::Key_PageUp) << none << -4 << 2;
    QTest::newRow("PageUp near the top stops at the first row")
        << 0 << 1 << 2 << int(Qt::Key_PageUp) << none << 0 << 2;
    QTest::newRow("Ctrl+End goes to the last record, not the empty row")
        << 0 << 0 << 2 << int(Qt::Key_End) << ctrl << 39 << 2;
    QTest::newRow("Ctrl+End from the empty row goes to the last record")
        << -1 << 40 << 2 << int(Qt::Key_End) << ctrl << 39 << 2;
    QTest::newRow("Ctrl+Home goes to the first row")
        << -1 << 35 << 2 << int(Qt::Key_Home) << ctrl << 0 << 2;
    QTest::newRow("Ctrl+Down moves one row like Down")
        << -1 << 5 << 2 << int(Qt::Key_Down) << ctrl << 6 << 2;
    QTest::newRow("Home alone goes to the row's first cell")
        << -1 << 35 << 2 << int(Qt::Key_Home) << none << 35 << 0;
    QTest::newRow("Tab inside a row goes to the next cell")
        << -1 << 5 << 2 << int(Qt::Key_Tab) << none << 5 << 3;
    QTest::newRow("Tab from a row's last cell goes to the next row's first")
        << -1 << 5 << -1 << int(Qt::Key_Tab) << none << 6 << 0;
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are given.
    QTest::newRow("Shift+Tab from a row's first cell goes to the previous row's last")
        << -1 << 5 << 0 << int(Qt::Key_Backtab) << shift << 4 << -1;
    QTest::newRow("Shift+Tab from the first cell of all stays")
        << 0 << 0 << 0 << int(Qt::Key_Backtab) << shift << 0 << 0;
}

void RowWindowTest::keysMoveThroughAllRows() {
    QFETCH(int, top);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, toRow);
    QFETCH(int, toColumn);
    constexpr int kRecords = 40;
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), kRecords);
    QVERIFY(f != nullptr);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    const int page = grid->visibleRows();
    // The table relies on these bounds. PageUp from row 1 reaches the top only if a page is at
    // least 2 rows, and with a page below 20 rows PageUp from row 25 lands on row 6 or later,
    // clear of the first row.
    QVERIFY(page >= 2 && page < 20);
    const int lastColumn = grid->model()->columnCount() - 1;
    // Rows given relative to the window: -1 its last row, -2 the row below it, -3 a page on
    // from the first row, -4 a page back from row 25.
    const auto resolve = [&](int r) {
        // With top 0 and ten rows visible, -1 gives 9, -2 gives 10, -3 gives 10 and -4 gives 15.
        // The first two use `top`, so a case with these codes has to set a real top, not -1.
        switch (r) {
            case -1:
                return top + page - 1;
            case -2:
                return top + page;
            case -3:
                return page;
            case -4:
                return 25 - page;
            default:
                return r;
        }
    };
    row = resolve(row);
    toRow = resolve(toRow);
    column = column < 0 ? lastColumn : column;
    toColumn = toColumn < 0 ? lastColumn : toColumn;

    if (top >= 0) {
        grid->rowScrollBar()->setValue(top);
    }
    // Row 39 cannot lie in a window of fewer than 20 rows that starts at row 0, so viewIndex()
    // must work for rows out of view too. The checks that follow confirm the starting state before
    // the key is pressed.
    view->setCurrentIndex(grid->viewIndex(row, column));
    // Making a cell current may scroll the view; where the case depends on the window's edge, the
    // top must not have moved.
    if (top >= 0) {
        QCOMPARE(grid->topRow(), top);
    }
    QCOMPARE(grid->viewCurrentRow(), row);
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(grid->viewCurrentRow(), toRow);
    QCOMPARE(view->currentIndex().column(), toColumn);
    QVERIFY(grid->topRow() <= toRow && toRow < grid->topRow() + grid->visibleRows());
    // Rows count from 0 and captions from 1, so row 39 reads "Record: 40". Row 40 is no record
    // yet, so the recordset is asked whether it is on a new one.
    if (toRow < kRecords) {
        QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: %1").arg(toRow + 1));
    } else {
        QVERIFY(f->dataControl()->recordset()->isNew());
    }
    // The cell reached is the one highlighted; the cell that was current is not any more.
    if (modifiers != Qt::ShiftModifier) {
        QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList{view->currentIndex()});
    }
    // Moving between rows must not have made the platform show a message.
    QVERIFY(fixture_.platform->messages.isEmpty());
}

void RowWindowTest::focusShowsTheCurrentRecordUnlessAClickChoosesARow_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("showsCurrent");
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("the window becoming active") << int(Qt::ActiveWindowFocusReason) << true;
    QTest::newRow("a click") << int(Qt::MouseFocusReason) << false;
}

void RowWindowTest::focusShowsTheCurrentRecordUnlessAClickChoosesARow() {
    QFETCH(int, reason);
    QFETCH(bool, showsCurrent);
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), 200);
    QVERIFY(f != nullptr);
    LedgerGrid* grid = f->grid();
    // The current record scrolled away: no cell of the window is current.
    grid->rowScrollBar()->setValue(50);
    QCOMPARE(grid->viewCurrentRow(), -1);

    // The event is built by hand and sent straight to the view, so the case controls the focus
    // reason and does not depend on the test window being active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::FocusReason(reason));
    QCoreApplication::sendEvent(grid->view(), &focusIn);

    // Focus never chooses another record; the keyboard brings the current one back into view.
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    // Record 1 is row 0, so bringing it into view puts the top back at 0; after a click the top
    // stays at 50, leaving the row under the pointer in place.
    QCOMPARE(grid->topRow(), showsCurrent ? 0 : 50);
    QCOMPARE(grid->viewCurrentRow(), showsCurrent ? 0 : -1);
}

// Creates the QApplication that the widgets need, then runs every private slot. The moc output is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(RowWindowTest)
#include "rowwindow_test.moc"
