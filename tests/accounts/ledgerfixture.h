// Test fixture: small ledger tables in the shared test data folder, and helpers to drive the
// ledger forms' widgets.
#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <memory>

#include "support/datafolder.h"
#include "support/testplatform.h"

class QAbstractButton;
class QWidget;

namespace tally::accounts {
class LedgerForm;
class LedgerGrid;
}  // namespace tally::accounts

namespace tally::accounts::testing {

using testsupport::DataFolder;

// Creates the ledger table of `form` (checking, payroll, Loan, invest) in `folder` with
// `records` rows. Every field is text of 20 characters except on checking, where ACCT_# holds
// 8 characters (narrower than its entry limit) and the four amounts are numbers. Row i
// (1-based) holds "<FIELD> i" in text fields ("NUMBER 3") and i * 100 in amounts.
bool createLedger(DataFolder& folder, const QString& form, int records);

// The state every ledger test starts from: a fresh data folder, the scripted platform, and the
// account manager's forms as the only forms registered. init() and cleanup() run from the
// test's own.
struct LedgerFixture {
    std::unique_ptr<DataFolder> data;
    testsupport::TestPlatform* platform = nullptr;

    void init();
    void cleanup();
    // Creates the ledger table of `form` with `records` rows unless it is there, and shows
    // the form on it.
    LedgerForm* open(const QString& form, int records);
};

// The value a fixture row holds in a field (see createLedger).
QString fixtureValue(const QString& table, const QString& field, int row);

// Widgets of a ledger form, found by their object names.
QAbstractButton* button(QWidget* form, const QString& name);
LedgerGrid* grid(QWidget* form);

// Rows are the grid's rows (LedgerGrid::model()); each helper scrolls the row into view
// first, as the user would.
// Types `text` into a grid cell as the user does: make it current, F2, type, and press
// Return unless `leaveOpen`, which leaves the cell's editor open.
void typeIntoCell(LedgerGrid* grid, int row, int column, const QString& text,
                  bool leaveOpen = false);
// Selects a whole row by clicking its record selector (Ctrl adds it to the selection).
void clickRecordSelector(LedgerGrid* grid, int row,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Clicks a cell, which makes its row current.
void clickCell(LedgerGrid* grid, int row, int column);
// Whether the row is selected whole (by its record selector).
bool isRowSelected(LedgerGrid* grid, int row);

}  // namespace tally::accounts::testing
