/*
 * Holds the fixed descriptions of the ledger tables and keeps running totals over rows of text.
 * The descriptions are looked up by table name; LedgerTotals knows nothing of them and works on
 * whatever fields it is given. add() and remove() read each text under the same number syntax and
 * take the same branches, one counting up and the other down, so a changed row is followed by
 * removing its old texts and adding its new ones.
 */
#include "data/ledgertotals.h"

#include <algorithm>
#include <utility>

namespace tally::data {

const LedgerColumns* ledgerColumns(const QString& table) {
    // Built once, on the first call, so the pointers handed out stay valid for as long as the
    // program runs.
    static const QList<LedgerColumns> all = {
        {.table = QStringLiteral("checking"),
         .date = QStringLiteral("DATE"),
         .amounts = {QStringLiteral("DEPOSIT"), QStringLiteral("WITHDRAWL")},
         .labels = {QStringLiteral("Deposits"), QStringLiteral("Withdrawals")},
         .netPlus = QStringLiteral("DEPOSIT"),
         .netMinus = QStringLiteral("WITHDRAWL"),
         .netLabel = QStringLiteral("Net (deposits less withdrawals)"),
         .opening = QStringLiteral("BEGINNING_"),
         .closing = QStringLiteral("ENDING_BAL")},
        {.table = QStringLiteral("payroll"),
         .date = QStringLiteral("STARTING_D"),
         .amounts = {QStringLiteral("AMOUNT_DUE")},
         .labels = {QStringLiteral("Amounts due")}},
        {.table = QStringLiteral("Loan"),
         .date = QStringLiteral("DATE"),
         .amounts = {QStringLiteral("PAYMENT_AM")},
         .labels = {QStringLiteral("Payments")},
         .opening = QStringLiteral("BEGINNIG_B"),
         .closing = QStringLiteral("ENDING_BAL")},
        {.table = QStringLiteral("invest"),
         .date = QStringLiteral("LAST_ACTIO"),
         .amounts = {QStringLiteral("PRICE"), QStringLiteral("PURCHASE_C"),
                     QStringLiteral("TOTAL_SHAR")},
         .labels = {QStringLiteral("Prices"), QStringLiteral("Purchase costs"),
                    QStringLiteral("Total shares")}},
    };
    for (const LedgerColumns& c : all) {
        // The comparison heeds case: "Loan" is found, "loan" is not.
        if (c.table == table) {
            return &c;
        }
    }
    return nullptr;
}

QStringList amountFields(const QString& table) {
    if (const LedgerColumns* ledger = ledgerColumns(table)) {
        QStringList fields = ledger->amounts;
        // For checking this gives DEPOSIT, WITHDRAWL, BEGINNING_, ENDING_BAL; payroll names no
        // balances, so it gives AMOUNT_DUE alone.
        for (const QString& balance : {ledger->opening, ledger->closing}) {
            if (!balance.isEmpty()) {
                fields << balance;
            }
        }
        return fields;
    }
    if (table == QStringLiteral("Income") || table == QStringLiteral("Zeft")) {
        return {QStringLiteral("AMOUNT")};
    }
    if (table == QStringLiteral("Invent")) {
        return {QStringLiteral("VALUE")};
    }
    if (table == QStringLiteral("Sales")) {
        return {QStringLiteral("TOTAL")};
    }
    return {};
}

// The columns are sized from fields_, since the parameter has been moved from by then. This needs
// fields_ declared before columns_ in the class.
LedgerTotals::LedgerTotals(QStringList fields, numbers::NumberSyntax syntax)
    : fields_(std::move(fields)),
      syntax_(std::move(syntax)),
      columns_(static_cast<std::size_t>(fields_.size())) {}

void LedgerTotals::add(int record, const QStringList& texts) {
    // A row counts as an entry even when all its cells are blank.
    ++entries_;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        // value() gives an empty string past the end of a short list, which the next test takes as
        // blank.
        const QString text = texts.value(i);
        if (text.trimmed().isEmpty()) {
            continue;
        }
        Column& column = columns_[static_cast<std::size_t>(i)];
        if (const std::optional<Amount> amount = Amount::read(text, syntax_)) {
            column.sum += *amount;
            ++column.numbers;
            continue;
        }
        ++column.notNumbers;
        ++notNumbers_;
        // Only the names are capped; both counters above go on past the limit.
        if (named_.size() < kNamedNotNumbers) {
            named_.append({record, fields_[i], text.trimmed()});
        }
    }
}

// The texts must be those the row was added with, because they are read again to choose which
// counter goes down. When record 7 changes from "12" to "15", remove(7, "12") comes before add(7,
// "15").
void LedgerTotals::remove(int record, const QStringList& texts) {
    --entries_;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        const QString text = texts.value(i);
        if (text.trimmed().isEmpty()) {
            continue;
        }
        Column& column = columns_[static_cast<std::size_t>(i)];
        if (const std::optional<Amount> amount = Amount::read(text, syntax_)) {
            column.sum -= *amount;
            --column.numbers;
            continue;
        }
        --column.notNumbers;
        --notNumbers_;
        const QString& field = fields_[i];
        const auto named = std::find_if(named_.begin(), named_.end(), [&](const NotANumber& n) {
            return n.record == record && n.field == field;
        });
        // An entry added while the list was full has no name in it, so finding none is normal.
        if (named != named_.end()) {
            named_.erase(named);
        }
    }
}

Amount LedgerTotals::sum(const QString& field) const {
    const int i = indexOf(field);
    return i < 0 ? Amount() : columns_[static_cast<std::size_t>(i)].sum;
}

int LedgerTotals::numbers(const QString& field) const {
    const int i = indexOf(field);
    return i < 0 ? 0 : columns_[static_cast<std::size_t>(i)].numbers;
}

int LedgerTotals::notNumbers(const QString& field) const {
    const int i = indexOf(field);
    return i < 0 ? 0 : columns_[static_cast<std::size_t>(i)].notNumbers;
}

}  // namespace tally::data
