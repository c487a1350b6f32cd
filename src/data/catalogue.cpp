/*
 * Holds the fixed description of every data form as one list, built on first use and then only
 * read. build() fills it through two helpers, editor() for forms that have just text boxes and
 * ledger() for those that also have a grid. The lookups search that list by form or table name and
 * hand out pointers into it, and formFieldNames() merges a form's boxes and grid columns into one
 * list of names.
 */
#include "data/catalogue.h"

namespace tally::data {

namespace {

// Passed as FormField::entryLimit, where 0 lets the box take text of any length.
constexpr int kNoLimit = 0;
constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// Leaves the grid caption and columns empty and both allow flags false, as FormTable's defaults
// have them. The order of `fields` matters: the first one feeds the form's key label.
FormTable editor(const char* table, const char* form, const char* title, QList<FormField> fields) {
    FormTable t;
    t.table = QString::fromLatin1(table);
    t.form = QString::fromLatin1(form);
    t.title = QString::fromLatin1(title);
    t.kind = FormKind::RecordEditor;
    t.fields = std::move(fields);
    return t;
}

// One flag sets both allowAddNew and allowDelete, so a ledger that permits just one of them cannot
// be described through this helper.
FormTable ledger(const char* table, const char* form, const char* title, QList<FormField> fields,
                 const char* gridCaption, QList<GridColumn> columns, bool allowAddNewAndDelete) {
    FormTable t;
    t.table = QString::fromLatin1(table);
    t.form = QString::fromLatin1(form);
    t.title = QString::fromLatin1(title);
    t.kind = FormKind::Ledger;
    t.fields = std::move(fields);
    t.gridCaption = QString::fromLatin1(gridCaption);
    t.gridColumns = std::move(columns);
    t.allowAddNew = allowAddNewAndDelete;
    t.allowDelete = allowAddNewAndDelete;
    return t;
}

// Every ledger grid but checking's and loans' has equal left-aligned columns.
QList<GridColumn> evenColumns(const QStringList& fields) {
    QList<GridColumn> columns;
    for (const QString& f : fields) {
        // 2160 twips is one and a half inches, at 1440 twips to the inch.
        columns.push_back({f, kLeft, 2160});
    }
    return columns;
}

// The order of the entries is the order callers see when they walk catalogue(), so a new table
// belongs at its menu or chooser position, with record editors before ledgers. Table and form
// names must stay unique, because the lookups stop at the first match.
QList<FormTable> build() {
    QList<FormTable> all;
    // Record editors, in the order of the Databases menu: company data, sales, financial.
    all << editor(
        "Vendors", "frmVendors", "Vendors",
        {{"NAME", 20}, {"ADDRESS", 20}, {"CITY", 20}, {"STATE", 20}, {"ZIP", 20}, {"PHONE", 24}});
    // Field names are exact keys, not labels: "RECIEPT_NU" has to keep its spelling, and so do the
    // shortened names in the other entries.
    all << editor("Invent", "frmInvent", "Inventory",
                  {{"ITEM", 20},
                   {"SERIAL_NUM", 20},
                   {"VALUE", 20},
                   {"DATE_PURCH", 20},
                   {"VENDOR", 20},
                   {"RECIEPT_NU", 20}});
    all << editor("Employee", "frmEmployee", "Employees",
                  {{"NAME", 20},
                   {"SOCIAL_SEC", 20},
                   {"POSITION", 20},
                   {"ADDRESS", 20},
                   {"CITY", 20},
                   {"STATE", 20},
                   {"ZIP", 20},
                   {"SENIORITY_", 20},
                   {"PHONE", 20}});
    all << editor("Customer", "frmCustomer", "Customers",
                  {{"NAME", 20},
                   {"ADDRESS", 20},
                   {"CITY", 20},
                   {"STATE", 20},
                   {"ZIP", 20},
                   {"PHONE", 20},
                   {"FAX", 20}});
    // ZIP here is the one record editor field without an entry limit.
    all << editor("contacts", "frmcontacts", "Contacts",
                  {{"NAME", 20},
                   {"ADDRESS", 20},
                   {"CITY", 20},
                   {"STATE", 20},
                   {"ZIP", kNoLimit},
                   {"PHONE", 20}});
    // The first field is "NAME_" with an underscore, unlike "NAME" in the other tables of people
    // and firms.
    all << editor("Prospect", "frmProspect", "Sales Prospects",
                  {{"NAME_", 20},
                   {"ADDRESS", 20},
                   {"CITY", 20},
                   {"STATE", 20},
                   {"ZIP", 20},
                   {"PRODUCT", 20}});
    all << editor("Appoint", "frmAppoint", "Appointments",
                  {{"NAME", 20}, {"COMPANY", 20}, {"DATE", 20}, {"TIME", 20}});
    all << editor("Sales", "frmSales", "Sales Record",
                  {{"PRODUCT", 20}, {"UNITS", 20}, {"DATE", 20}, {"TOTAL", 20}});
    all << editor("Income", "frmIncome", "Income",
                  {{"AMOUNT", 20}, {"FROM", 30}, {"FOR", 24}, {"DATE", 20}, {"NOTES", 74}});
    // Table and form names differ here: tableNamed() finds this entry as "Zeft", tableForForm() as
    // "frmExpenses".
    all << editor("Zeft", "frmExpenses", "Expenses",
                  {{"AMOUNT", 20}, {"TO", 25}, {"FOR", 32}, {"DATE", 20}, {"NOTES", 77}});

    // Ledgers, in the account chooser's order.
    all << ledger("checking", "frmchecking", "Checking",
                  {{"DATE", 20},
                   {"ACCT_#", 20},
                   {"BANK_NAME", 20},
                   {"BEGINNING_", kNoLimit},
                   {"DEPOSIT", kNoLimit},
                   {"WITHDRAWL", kNoLimit},
                   {"ENDING_BAL", kNoLimit}},
                  "Checking Accounts",
                  {{"NUMBER", kLeft, 2160},
                   {"DATE", kLeft, 2160},
                   {"ACCT_#", kLeft, 2160},
                   {"BANK_NAME", kLeft, 2160},
                   {"BEGINNING_", kRight, 1425},
                   {"DEPOSIT", kRight, 1110},
                   {"WITHDRAWL", kRight, 1320},
                   {"ENDING_BAL", kRight, 1425}},
                  true);
    // The one ledger whose grid allows neither adding nor deleting. NUMBER is a grid column
    // without a text box, so formFieldNames() lists it last, after AMOUNT_DUE.
    all << ledger("payroll", "frmpayroll", "Payroll",
                  {{"EMPLOYEE_N", 20},
                   {"STARTING_D", 20},
                   {"HOURLY_RAT", 20},
                   {"HOURS_WORK", 20},
                   {"AMOUNT_DUE", 20}},
                  "PAYROLL",
                  evenColumns({"NUMBER", "EMPLOYEE_N", "STARTING_D", "HOURLY_RAT", "HOURS_WORK",
                               "AMOUNT_DUE"}),
                  false);
    // ACCT_# differs from checking's: no entry limit, and right-aligned in a narrower column. The
    // opening balance is spelled "BEGINNIG_B" here but "BEGINNING_" there, so code shared by the
    // two ledgers cannot use one name for both.
    all << ledger("Loan", "frmloans", "Loans",
                  {{"DATE", 20},
                   {"ACCT_#", kNoLimit},
                   {"PAYEE", 20},
                   {"BEGINNIG_B", kNoLimit},
                   {"PAYMENT_AM", kNoLimit},
                   {"ENDING_BAL", kNoLimit}},
                  "Loans",
                  {{"NUMBER", kLeft, 1545},
                   {"DATE", kLeft, 1545},
                   {"ACCT_#", kRight, 720},
                   {"PAYEE", kLeft, 1545},
                   {"BEGINNIG_B", kRight, 1020},
                   {"PAYMENT_AM", kRight, 1020},
                   {"ENDING_BAL", kRight, 1020}},
                  true);
    // NUMBER has a text box here, unlike in the other ledgers, so the grid adds no further name to
    // formFieldNames().
    all << ledger("invest", "frminvest", "Investments",
                  {{"NUMBER", 20},
                   {"SECURITY_N", 20},
                   {"TYPE", 20},
                   {"PRICE", 20},
                   {"LAST_ACTIO", 20},
                   {"PURCHASE_C", 20},
                   {"TOTAL_SHAR", 20}},
                  "Investments",
                  evenColumns({"NUMBER", "SECURITY_N", "TYPE", "PRICE", "LAST_ACTIO", "PURCHASE_C",
                               "TOTAL_SHAR"}),
                  true);
    return all;
}

}  // namespace

// The static is built once, on the first call, even if several threads arrive together. Being
// const, it never reallocates, so references and pointers into it stay valid until the program's
// static objects are destroyed.
const QList<FormTable>& catalogue() {
    static const QList<FormTable> all = build();
    return all;
}

// Compares case-sensitively: "frmcontacts" is found, "frmContacts" is not. The pointer refers to
// the shared list, so the caller must not delete it.
const FormTable* tableForForm(const QString& form) {
    const auto it = std::ranges::find(catalogue(), form, &FormTable::form);
    return it == catalogue().end() ? nullptr : &*it;
}

// Matches the record source and not the title, so "Expenses" gives nullptr. Case counts here too:
// "Loan" but "checking".
const FormTable* tableNamed(const QString& table) {
    const auto it = std::ranges::find(catalogue(), table, &FormTable::table);
    return it == catalogue().end() ? nullptr : &*it;
}

QStringList formFieldNames(const FormTable& table) {
    QStringList names;
    for (const FormField& f : table.fields) {
        names << f.name;
    }
    for (const GridColumn& c : table.gridColumns) {
        // Most grid columns repeat a text box, and each name is listed once, at its first place.
        // Record editors have no grid columns, so their names come from the boxes alone.
        if (!names.contains(c.field)) {
            names << c.field;
        }
    }
    return names;
}

}  // namespace tally::data
