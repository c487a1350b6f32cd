// DBGrid1 on its own: the model under Qt's model checker through a whole editing session,
// the current row following the data control both ways, and the grid's look per form. The
// window of rows, and the keys, wheel and focus over it, have their own test
// (rowwindow_test.cpp).
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "accounts/ledgerdesigns.h"
#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/twips.h"
#include "ledgerfixture.h"
#include "support/testplatform.h"
#include "support/waits.h"

using namespace tally;
using namespace tally::accounts;
using tally::accounts::testing::button;
using tally::accounts::testing::DataFolder;
using tally::accounts::testing::fixtureValue;
using tally::testsupport::kWaitMs;

namespace {

// A failed QVERIFY2 returns from this helper alone. The test is marked as failed, but its caller
// carries on with the next step.
void click(QWidget* parent, const QString& name) {
    QAbstractButton* b = button(parent, name);
    QVERIFY2(b != nullptr, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

class GridTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void modelPassesModelCheckerThroughEditingSession_data();
    void modelPassesModelCheckerThroughEditingSession();
    void currentRowFollowsDataControlBothWays();
    void refusedRowChangeLeavesTheGridOnTheRecord_data();
    void refusedRowChangeLeavesTheGridOnTheRecord();
    void longTableScrollsThroughWindowOfRows();
    void oneRowForANewRecord_data();
    void oneRowForANewRecord();
    void ctrlEndStoresATypedNewRecordAndStaysOnIt();
    void tabFromNewRecordsLastCell_data();
    void tabFromNewRecordsLastCell();
    void gridLooksAsDesigned_data();
    void gridLooksAsDesigned();

private:
    testing::LedgerFixture fixture_;
};

void GridTest::init() {
    fixture_.init();
}

void GridTest::cleanup() {
    fixture_.cleanup();
}

// The two rows cover both kinds of grid: one that offers an empty row for a new record and one
// that doesn't.
void GridTest::modelPassesModelCheckerThroughEditingSession_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("with a new-record row (checking)") << "frmchecking";
    QTest::newRow("without one (payroll)") << "frmpayroll";
}

void GridTest::modelPassesModelCheckerThroughEditingSession() {
    QFETCH(QString, form);
    LedgerForm* f = fixture_.open(form, 4);
    QVERIFY(f != nullptr);
    LedgerGrid* grid = f->grid();
    LedgerGridModel* model = grid->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester windowTester(grid->windowModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Moves, an edit in a cell and in a box, Add, Update, Delete, Refresh, other users' rows.
    click(f->dataControl(), QStringLiteral("Data1_last"));
    testing::typeIntoCell(grid, 1, 1, QStringLiteral("edited"));
    QTest::keyClicks(f->field(0), QStringLiteral("x"));
    click(f, QStringLiteral("cmdAdd"));
    QTest::keyClicks(f->field(1), QStringLiteral("new"));
    click(f, QStringLiteral("cmdAdd"));
    click(f->dataControl(), QStringLiteral("Data1_first"));
    click(f, QStringLiteral("cmdAdd"));
    click(f, QStringLiteral("cmdUpdate"));
    if (model->allowAddNew()) {
        testing::typeIntoCell(grid, model->addNewRow(), 2, QStringLiteral("row"));
        testing::clickRecordSelector(grid, 0);
        QTest::keyClick(grid->view(), Qt::Key_Delete);
    }
    click(f, QStringLiteral("cmdDelete"));
    QVERIFY(fixture_.data->appendAsOtherUser(f->table().table, {QStringLiteral("NUMBER=9")}));
    click(f, QStringLiteral("cmdRefresh"));
    // Down to an empty table and back.
    while (f->dataControl()->recordset()->count() > 0) {
        click(f, QStringLiteral("cmdDelete"));
    }
    QCOMPARE(model->storedRows(), 0);
    click(f, QStringLiteral("cmdAdd"));
    QTest::keyClicks(f->field(0), QStringLiteral("again"));
    click(f, QStringLiteral("cmdUpdate"));
    QCOMPARE(model->storedRows(), 1);
    QCOMPARE(model->rowCount(), model->allowAddNew() ? 2 : 1);
    QCOMPARE(model->currentRow(), 0);
    QVERIFY2(
        fixture_.platform->messages.isEmpty(),
        qPrintable(fixture_.platform->messages.isEmpty() ? QString()
                                                         : fixture_.platform->messages[0].text));
}

void GridTest::currentRowFollowsDataControlBothWays() {
    LedgerForm* f = fixture_.open(QStringLiteral("frminvest"), 6);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    QAbstractItemModel* model = grid->model();
    auto marked = [model] {
        QList<int> rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->headerData(r, Qt::Vertical).toString() == QStringLiteral("\u25B6")) {
                rows << r;
            }
        }
        return rows;
    };
    QCOMPARE(marked(), QList<int>{0});

    click(f->dataControl(), QStringLiteral("Data1_next"));
    click(f->dataControl(), QStringLiteral("Data1_next"));
    QCOMPARE(grid->viewCurrentRow(), 2);
    QCOMPARE(marked(), QList<int>{2});

    testing::clickCell(grid, 4, 3);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 5"));
    QCOMPARE(f->field(1)->text(),
             fixtureValue(QStringLiteral("invest"), QStringLiteral("SECURITY_N"), 5));
    QCOMPARE(marked(), QList<int>{4});
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 4"));

    // The empty row is reached with the arrow keys too, and left again without a trace.
    click(f->dataControl(), QStringLiteral("Data1_last"));
    QTest::keyClick(view, Qt::Key_Down);
    QVERIFY(f->dataControl()->recordset()->isNew());
    QCOMPARE(marked(), QList<int>{6});
    QCOMPARE(model->rowCount(), 7);  // the new record in the empty row's place
    QTest::keyClick(view, Qt::Key_Up);
    QVERIFY(!f->dataControl()->recordset()->isNew());
    QCOMPARE(model->rowCount(), 7);
    QCOMPARE(fixture_.data->stored(QStringLiteral("invest"), QStringLiteral("NUMBER")).size(), 6);
}

// A row change the data control does not make (the record being left is refused, or a validate
// handler cancels the move) leaves the grid's current row, and its selection, on the data
// control's record, by a click and by the keyboard alike.
void GridTest::refusedRowChangeLeavesTheGridOnTheRecord_data() {
    QTest::addColumn<bool>("cancel");  // a validate handler cancels; else the write is refused
    QTest::addColumn<bool>("byKey");   // Down; else a click on row 4
    QTest::newRow("write refused, a click") << false << false;
    QTest::newRow("write refused, Down") << false << true;
    QTest::newRow("move cancelled, a click") << true << false;
    QTest::newRow("move cancelled, Down") << true << true;
}

void GridTest::refusedRowChangeLeavesTheGridOnTheRecord() {
    QFETCH(bool, cancel);
    QFETCH(bool, byKey);
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), 6);
    LedgerGrid* grid = f->grid();
    data::DataControl* d = f->dataControl();
    QVERIFY(d->userMoveTo(1));
    if (cancel) {
        connect(d, &data::DataControl::validate, f,
                [](int& action, int&) { action = data::kActionCancel; });
    } else {
        f->field(4)->selectAll();
        QTest::keyClicks(f->field(4), QStringLiteral("lots"));  // DEPOSIT takes a number
    }
    grid->view()->setFocus();
    if (byKey) {
        QTest::keyClick(grid->view(), Qt::Key_Down);
    } else {
        testing::clickCell(grid, 4, 2);
    }
    QCOMPARE(fixture_.platform->messages.size(), cancel ? 0 : 1);
    QCOMPARE(d->caption(), QStringLiteral("Record: 2"));
    QCOMPARE(grid->viewCurrentRow(), 1);
    for (const QModelIndex& selected : grid->view()->selectionModel()->selectedIndexes()) {
        QCOMPARE(grid->windowModel()->toSource(selected.row()), 1);
    }
}

void GridTest::longTableScrollsThroughWindowOfRows() {
    constexpr int kRecords = 200;
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), kRecords);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    QScrollBar* bar = grid->rowScrollBar();
    const int page = grid->visibleRows();
    QVERIFY(page >= 2 && page < 20);
    // The view holds the rows that fit, never the table.
    QCOMPARE(grid->windowModel()->rowCount(), page);
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->maximum(), kRecords + 1 - page);  // the records and the empty row

    // Scrolling moves the window, not the current record.
    bar->setValue(50);
    QCOMPARE(grid->topRow(), 50);
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: 1"));
    QCOMPARE(grid->viewCurrentRow(), -1);
    QCOMPARE(grid->windowModel()->index(0, 0).data().toString(),
             fixtureValue(QStringLiteral("checking"), QStringLiteral("NUMBER"), 51));
    // The data control's moves bring the grid along (the keys, the wheel and focus: see the
    // row window's test).
    click(f->dataControl(), QStringLiteral("Data1_last"));
    QCOMPARE(grid->viewCurrentRow(), kRecords - 1);
    QCOMPARE(bar->value(), grid->topRow());
    QVERIFY(grid->topRow() > kRecords - 1 - page);

    // One row made taller makes them all taller; fewer fit, and the current one stays shown.
    view->setCurrentIndex(grid->viewIndex(page + 2, 0));
    QCOMPARE(grid->viewCurrentRow(), page + 2);
    QHeaderView* selectors = view->verticalHeader();
    const int before = selectors->sectionSize(0);
    selectors->resizeSection(1, before * 2);
    for (int r = 0; r < grid->windowModel()->rowCount(); ++r) {
        QCOMPARE(selectors->sectionSize(r), before * 2);
    }
    QVERIFY(grid->visibleRows() < page);
    QCOMPARE(grid->viewCurrentRow(), page + 2);
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("NUMBER")).size(),
             kRecords);
    QVERIFY(fixture_.platform->messages.isEmpty());
}

// However a new record is begun (a click on the empty row, Down from the last record, Add),
// it stands in the empty row's place: one row for a new record, marked as the current one.
// Typing into it brings a fresh empty row under it, which Down then enters: the typed record
// is stored and the next one begun.
void GridTest::oneRowForANewRecord_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a click on the empty row") << "click";
    QTest::newRow("Down from the last record") << "down";
    QTest::newRow("Add") << "add";
}

void GridTest::oneRowForANewRecord() {
    QFETCH(QString, how);
    // As many as the checking grid shows with the new record's row and its totals line.
    constexpr int kRecords = 2;
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), kRecords);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    LedgerGridModel* model = grid->model();
    auto marks = [model] {
        QStringList m;
        for (int r = 0; r < model->rowCount(); ++r) {
            m << model->headerData(r, Qt::Vertical).toString();
        }
        return m;
    };
    const QString current = QStringLiteral("\u25B6");
    const QString empty = QStringLiteral("*");
    QCOMPARE(marks(), (QStringList{current, "", empty}));
    if (how == QLatin1String("click")) {
        testing::clickCell(grid, kRecords, 1);
    } else if (how == QLatin1String("down")) {
        view->setCurrentIndex(grid->viewIndex(kRecords - 1, 1));
        QTest::keyClick(view, Qt::Key_Down);
    } else {
        click(f, QStringLiteral("cmdAdd"));
    }
    QVERIFY(f->dataControl()->recordset()->isNew());
    QCOMPARE(model->rowCount(), kRecords + 1);
    QCOMPARE(marks(), (QStringList{"", "", current}));
    QCOMPARE(grid->viewCurrentRow(), kRecords);
    QCOMPARE(grid->windowModel()->rowCount(), kRecords + 1);

    testing::typeIntoCell(grid, kRecords, 3, QStringLiteral("Typed Bank"));
    QCOMPARE(model->rowCount(), kRecords + 2);
    QCOMPARE(marks(), (QStringList{"", "", current, empty}));
    view->setCurrentIndex(grid->viewIndex(kRecords, 3));
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME")).size(),
             kRecords + 1);
    QVERIFY(f->dataControl()->recordset()->isNew());
    QCOMPARE(grid->viewCurrentRow(), kRecords + 1);
    QCOMPARE(marks(), (QStringList{"", "", "", current}));
    QVERIFY(fixture_.platform->messages.isEmpty());
}

// Ctrl+End from a record typed into the empty row stores it and goes to the last record,
// which is now that one; the caption follows and only the cell reached is highlighted.
void GridTest::ctrlEndStoresATypedNewRecordAndStaysOnIt() {
    constexpr int kRecords = 3;
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), kRecords);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    testing::typeIntoCell(grid, kRecords, 3, QStringLiteral("Typed Bank"));
    view->setCurrentIndex(grid->viewIndex(kRecords, 2));
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(!f->dataControl()->recordset()->isNew());
    QCOMPARE(f->dataControl()->caption(), QStringLiteral("Record: %1").arg(kRecords + 1));
    QCOMPARE(grid->viewCurrentRow(), kRecords);
    QCOMPARE(f->field(2)->text(), QStringLiteral("Typed Bank"));
    QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList{view->currentIndex()});
    QCOMPARE(grid->model()->rowCount(), kRecords + 2);
    QCOMPARE(fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME")).size(),
             kRecords + 1);
    QVERIFY(fixture_.platform->messages.isEmpty());
}

void GridTest::tabFromNewRecordsLastCell_data() {
    QTest::addColumn<bool>("typed");
    QTest::newRow("blank new record: Tab leaves the grid") << false;
    QTest::newRow("typed new record: Tab stores it and begins the next") << true;
}

void GridTest::tabFromNewRecordsLastCell() {
    QFETCH(bool, typed);
    constexpr int kRecords = 3;
    LedgerForm* f = fixture_.open(QStringLiteral("frmchecking"), kRecords);
    LedgerGrid* grid = f->grid();
    LedgerGridView* view = grid->view();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f, kWaitMs));
    view->setFocus();
    const int lastColumn = grid->model()->columnCount() - 1;
    // Tab from the last record's last cell goes on into the empty row: a new record.
    view->setCurrentIndex(grid->viewIndex(kRecords - 1, lastColumn));
    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(f->dataControl()->recordset()->isNew());
    QCOMPARE(grid->viewCurrentRow(), kRecords);
    if (typed) {
        testing::typeIntoCell(grid, kRecords, 3, QStringLiteral("Typed Bank"));
    }
    view->setCurrentIndex(grid->viewIndex(kRecords, lastColumn));
    QTest::keyClick(view, Qt::Key_Tab);

    const QStringList banks =
        fixture_.data->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME"));
    QVERIFY(f->dataControl()->recordset()->isNew());
    if (typed) {
        QCOMPARE(banks.size(), kRecords + 1);
        QCOMPARE(banks.back(), QStringLiteral("Typed Bank"));
        QCOMPARE(grid->viewCurrentRow(), kRecords + 1);
        QCOMPARE(view->currentIndex().column(), 0);
        QCOMPARE(QApplication::focusWidget(), view);
    } else {
        QCOMPARE(banks.size(), kRecords);
        QCOMPARE(grid->viewCurrentRow(), kRecords);
        QVERIFY(QApplication::focusWidget() != view);
        // The blank record stands in the empty row's place: there is nothing below it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(grid->viewCurrentRow(), kRecords);
        QCOMPARE(grid->model()->rowCount(), kRecords + 1);
    }
    QVERIFY(fixture_.platform->messages.isEmpty());
}

void GridTest::gridLooksAsDesigned_data() {
    QTest::addColumn<QString>("form");
    // The rows come from the design table itself, so a ledger added there is tested without a
    // change here.
    for (const LedgerDesign& d : ledgerDesigns()) {
        QTest::newRow(qPrintable(d.form)) << d.form;
    }
}

void GridTest::gridLooksAsDesigned() {
    QFETCH(QString, form);
    LedgerForm* f = fixture_.open(form, 2);
    const LedgerDesign& design = f->design();
    LedgerGridView* view = f->grid()->view();
    QCOMPARE(f->grid()->geometry(), forms::twipsRect(design.gridPlace));
    QCOMPARE(view->palette().color(QPalette::Base), design.gridBackground);
    QCOMPARE(view->palette().color(QPalette::Text), QColor(Qt::black));
    // The colour of the grid lines comes from the style, not the palette. The hint is a signed
    // int, and an opaque colour is negative in it, so it is cast to QRgb before it is read as a
    // colour.
    QCOMPARE(QColor::fromRgba(static_cast<QRgb>(
                 view->style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, view))),
             QColor(128, 128, 128));
    QCOMPARE(view->font().pointSizeF(), design.cellPoints);
    QCOMPARE(view->horizontalHeader()->font().pointSizeF(), 8.25);
    QCOMPARE(f->grid()->frameShape(), QFrame::Box);

    const auto& columns = f->table().gridColumns;
    for (int c = 0; c < columns.size(); ++c) {
        QCOMPARE(view->horizontalHeader()->sectionSize(c),
                 forms::twipsToPixels(columns[c].widthTwips));
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
        const auto align =
            Qt::Alignment(f->grid()->model()->index(0, c).data(Qt::TextAlignmentRole).toInt());
        // The role holds horizontal and vertical alignment in one number; the mask keeps the
        // horizontal part, which is compared with the column's design.
        QCOMPARE(align & Qt::AlignHorizontal_Mask, columns[c].alignment);
    }
    // Uniform rows the user may drag, never sized to their contents.
    QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(view->verticalHeader()->width() < forms::twipsToPixels(400));
    // Two records fit: no scroll bar for rows.
    QVERIFY(f->grid()->rowScrollBar()->isHidden());
}

QTEST_MAIN(GridTest)
#include "grid_test.moc"
