// The totals of a ledger's rows: how many entries, the sum of each amount column, and the
// entries that are not numbers, counted apart and named (never taken as 0). Amounts are read
// as the ledgers' number boxes read them (data/amount.h), so the sums are exact decimals. A
// blank cell is no entry: it is neither summed nor counted as a fault.
//
// Which columns a ledger adds up is ledgerColumns(): its date, its amount columns, the pair
// whose difference is its net (checking: deposits less withdrawals) and its balances.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/numbertext.h"
#include "data/amount.h"

namespace tally::data {

struct LedgerColumns {
    QString table;
    QString date;         // the field that dates an entry
    QStringList amounts;  // the fields summed, in the grid's order
    QStringList labels;   // what each of them sums, in words ("Deposits")
    // net = sum(netPlus) - sum(netMinus); both "" where the ledger has no net.
    QString netPlus = {};
    QString netMinus = {};
    QString netLabel = {};
    // The balance before and after each entry; "" where the ledger keeps none.
    QString opening = {};
    QString closing = {};
};

// The columns of the four ledger tables (checking, payroll, Loan, invest); nullptr for any
// other table.
const LedgerColumns* ledgerColumns(const QString& table);

// The fields of a table that hold amounts of money, which reports show in the locale's format:
// a ledger's amounts and balances, AMOUNT of Income and Zeft, VALUE of Invent, TOTAL of Sales.
QStringList amountFields(const QString& table);

class LedgerTotals {
public:
    // Of the entries that are not numbers, this many are kept by name; all are counted.
    static constexpr int kNamedNotNumbers = 1000;

    struct NotANumber {
        int record = 0;  // as the caller numbers its rows (the form's "Record: " number)
        QString field;
        QString text;  // as it stands in the table
    };

    LedgerTotals(QStringList fields, numbers::NumberSyntax syntax);

    // One entry: the texts of fields() in that order (missing ones count as blank).
    void add(int record, const QStringList& texts);
    // Takes back an entry added with these texts (its record's entries that are not numbers
    // leave the names too): how the totals follow a record that changed or went.
    void remove(int record, const QStringList& texts);

    const QStringList& fields() const { return fields_; }
    int entries() const { return entries_; }
    // The sum of a field's entries that are numbers; zero for a field not among fields().
    Amount sum(const QString& field) const;
    // How many of a field's entries are numbers, and how many are not.
    int numbers(const QString& field) const;
    int notNumbers(const QString& field) const;
    // Every field's entries that are not numbers, in the order added (the first
    // kNamedNotNumbers of them), and how many there were in all.
    const QList<NotANumber>& namedNotNumbers() const { return named_; }
    int notNumberCount() const { return notNumbers_; }

private:
    struct Column {
        Amount sum;
        int numbers = 0;
        int notNumbers = 0;
    };
    int indexOf(const QString& field) const { return static_cast<int>(fields_.indexOf(field)); }

    QStringList fields_;
    numbers::NumberSyntax syntax_;
    std::vector<Column> columns_;
    int entries_ = 0;
    int notNumbers_ = 0;
    QList<NotANumber> named_;
};

}  // namespace tally::data
