/*
 * Builds small dBASE ledger tables in a temporary data folder, shows a ledger form over one and
 * drives its grid with simulated keys and clicks. init() has to run before open(), which needs the
 * data folder and the registered forms; open() creates the table on first use and then looks up
 * the form it has shown. createLedger() takes column types and cell texts from the same field
 * list, so a test can ask fixtureValue() what a record holds. The widget helpers take rows of the
 * whole table and turn them into rows of the visible window.
 */
#include "ledgerfixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "data/catalogue.h"
#include "forms/form.h"

namespace tally::accounts::testing {

namespace {

// Matched by exact text against the field names of the grid's columns. A field not listed here
// becomes a text column.
const QStringList kAmounts = {QStringLiteral("BEGINNING_"), QStringLiteral("DEPOSIT"),
                              QStringLiteral("WITHDRAWL"), QStringLiteral("ENDING_BAL")};

// The fields of a ledger table: the grid's columns hold every field the form uses.
QStringList ledgerFields(const data::FormTable& spec) {
    QStringList fields;
    for (const data::GridColumn& c : spec.gridColumns) {
        fields << c.field;
    }
    return fields;
}

}  // namespace

void LedgerFixture::init() {
    data = std::make_unique<DataFolder>();
    // QVERIFY returns from init() alone, so after a failure here the forms are not registered.
    QVERIFY(data->isValid());
    platform = &testsupport::TestPlatform::install();
    forms::Forms::instance().reset();
    registerAccountForms();
}

void LedgerFixture::cleanup() {
    // The forms are reset while the data folder still exists; only then is the folder released.
    forms::Forms::instance().reset();
    data.reset();
}

LedgerForm* LedgerFixture::open(const QString& form, int records) {
    const data::FormTable* table = data::tableForForm(form);
    // A table already in the folder is kept as it is and records is ignored, so a second open() in
    // one test sees earlier edits. The null test comes first because the path is built from table.
    if (table == nullptr || (!QFileInfo::exists(data->tablePath(table->table)) &&
                             !createLedger(*data, form, records))) {
        return nullptr;
    }
    forms::Forms::instance().show(form);
    return forms::Forms::instance().find<LedgerForm>(form);
}

// For checking, row 3 gives "300.00" in an amount and "A3" in ACCT_#; other fields give the field
// name and row, as in "NUMBER 3". An amount fits its 10 characters up to row 99999, which gives
// "9999900.00".
QString fixtureValue(const QString& table, const QString& field, int row) {
    if (table == QLatin1String("checking") && kAmounts.contains(field)) {
        return QString::number(row * 100) + QStringLiteral(".00");
    }
    if (table == QLatin1String("checking") && field == QLatin1String("ACCT_#")) {
        return QStringLiteral("A%1").arg(row);
    }
    return QStringLiteral("%1 %2").arg(field).arg(row);
}

// Returns false for a form without a table. The column specs and each row are filled by looping
// over the same list, so the value at position i belongs to column i.
bool createLedger(DataFolder& folder, const QString& form, int records) {
    const data::FormTable* spec = data::tableForForm(form);
    if (spec == nullptr) {
        return false;
    }
    const QStringList fields = ledgerFields(*spec);
    const bool checking = spec->table == QLatin1String("checking");
    std::vector<dbase::FieldSpec> specs;
    for (const QString& f : fields) {
        dbase::FieldSpec s{f.toStdString(), dbase::FieldType::Character, 20, 0};
        if (checking && kAmounts.contains(f)) {
            s = {f.toStdString(), dbase::FieldType::Numeric, 10, 2};
        } else if (checking && f == QLatin1String("ACCT_#")) {
            s.width = 8;
        }
        specs.push_back(s);
    }
    std::vector<std::vector<std::string>> rows;
    // Rows count from 1, so a row's values name its record number; records of 0 gives a table
    // without rows.
    for (int r = 1; r <= records; ++r) {
        std::vector<std::string> row;
        for (const QString& f : fields) {
            row.push_back(fixtureValue(spec->table, f, r).toStdString());
        }
        rows.push_back(std::move(row));
    }
    return folder.create(spec->table, specs, rows);
}

QAbstractButton* button(QWidget* form, const QString& name) {
    return form->findChild<QAbstractButton*>(name);
}

LedgerGrid* grid(QWidget* form) {
    return form->findChild<LedgerGrid*>(QStringLiteral("DBGrid1"));
}

// The QVERIFY checks return from this helper only; the calling test runs on after a failure.
void typeIntoCell(LedgerGrid* grid, int row, int column, const QString& text, bool leaveOpen) {
    LedgerGridView* view = grid->view();
    const QModelIndex index = grid->viewIndex(row, column);
    QVERIFY(index.isValid());
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);
    // The cell's editor is the one line edit shown inside the view (closed ones linger
    // hidden until they are deleted).
    QList<QLineEdit*> editors = view->viewport()->findChildren<QLineEdit*>();
    editors.removeIf([](const QLineEdit* e) { return e->isHidden(); });
    QVERIFY2(editors.size() == 1, "no cell editor opened");
    QLineEdit* editor = editors.first();
    // Selecting the old text first makes the typed text replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    if (leaveOpen) {
        return;
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits a Return through a queued call.
    QCoreApplication::processEvents();
}

void clickRecordSelector(LedgerGrid* grid, int row, Qt::KeyboardModifiers modifiers) {
    const QModelIndex index = grid->viewIndex(row, 0);
    QVERIFY(index.isValid());
    QHeaderView* selectors = grid->view()->verticalHeader();
    // The header knows only the window's sections, so index.row() is used and not row. A section
    // at 40 that is 20 high is clicked at 50.
    const int y =
        selectors->sectionViewportPosition(index.row()) + selectors->sectionSize(index.row()) / 2;
    QTest::mouseClick(selectors->viewport(), Qt::LeftButton, modifiers,
                      QPoint(selectors->width() / 2, y));
}

void clickCell(LedgerGrid* grid, int row, int column) {
    const QModelIndex index = grid->viewIndex(row, column);
    QVERIFY(index.isValid());
    // Brings the cell's column into view too; otherwise the centre of its rectangle could lie
    // outside the viewport and the click would miss.
    grid->view()->scrollTo(index);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->view()->visualRect(index).center());
}

// Does not scroll: a row outside the window has no window row (-1) and reads as not selected.
bool isRowSelected(LedgerGrid* grid, int row) {
    const int inWindow = grid->windowModel()->fromSource(row);
    return inWindow >= 0 && grid->view()->selectionModel()->isRowSelected(inWindow, QModelIndex());
}

}  // namespace tally::accounts::testing
