// The fourteen tables of the data folder: which form shows each, its fields in screen order
// with their entry limits, and the ledger grids' columns. How each form looks is its design's
// (records/designs.h, accounts/ledgerdesigns.h).
#pragma once

#include <QList>
#include <QString>
#include <Qt>

namespace tally::data {

struct FieldSpec {
    QString name;        // exact field name, e.g. "ACCT_#"
    int entryLimit = 0;  // the text box's MaxLength; 0 = no limit
};

struct GridColumn {
    QString field;
    Qt::Alignment alignment = Qt::AlignLeft;
    int widthTwips = 0;
};

enum class FormKind { RecordEditor, Ledger };

struct TableSpec {
    QString table;  // record source, e.g. "Zeft"
    QString form;   // e.g. "frmExpenses"
    FormKind kind = FormKind::RecordEditor;
    QList<FieldSpec> fields;  // txtFields order; record editors' key label shows fields[0]
    // Ledgers: the grid.
    QString gridCaption;
    QList<GridColumn> gridColumns;
    bool allowAddNew = false;
    bool allowDelete = false;
};

// All fourteen, record editors first, in the order of the main window's menus.
const QList<TableSpec>& catalogue();
// By form name or by table name; nullptr when there is none.
const TableSpec* tableForForm(const QString& form);
const TableSpec* tableByName(const QString& table);

}  // namespace tally::data
