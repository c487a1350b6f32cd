// The fourteen tables of the data folder as their forms see them: which form shows each, the
// fields it binds in screen order with their entry limits, and the ledger grids' columns. The
// files' own structure (field types and widths) is the engine's: dbase::TableSchema and
// dbase::FieldSpec. How each form looks is its design's (records/designs.h,
// accounts/ledgerdesigns.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

namespace tally::data {

// A field as a form binds it to a text box.
struct FormField {
    QString name;        // exact field name, e.g. "ACCT_#"
    int entryLimit = 0;  // the text box's MaxLength; 0 = no limit
};

struct GridColumn {
    QString field;
    Qt::Alignment alignment = Qt::AlignLeft;
    int widthTwips = 0;
};

enum class FormKind { RecordEditor, Ledger };

// A table as its form shows it.
struct FormTable {
    QString table;  // record source, e.g. "Zeft"
    QString form;   // e.g. "frmExpenses"
    // What people call it: the record editor's title, the ledger's name in the account
    // chooser ("Expenses", "Checking").
    QString title;
    FormKind kind = FormKind::RecordEditor;
    QList<FormField> fields;  // txtFields order; record editors' key label shows fields[0]
    // Ledgers: the grid.
    QString gridCaption;
    QList<GridColumn> gridColumns;
    bool allowAddNew = false;
    bool allowDelete = false;
};

// All fourteen, record editors first, in the order of the main window's menus.
const QList<FormTable>& catalogue();
// The table of a data form, by the form's name; nullptr when there is none.
const FormTable* tableForForm(const QString& form);
// A table by its name (the record source, "Zeft"); nullptr when there is none.
const FormTable* tableNamed(const QString& table);
// The fields a form shows, in screen order: its text boxes, then its grid's other columns.
QStringList formFieldNames(const FormTable& table);

}  // namespace tally::data
