// A ledger form: one account table shown twice, as labelled text boxes bound to the current
// record and as the grid DBGrid1 of all records, with the Add, Delete, Refresh, Update and
// Close commands. One class serves all four ledgers; each is built from its design.
#pragma once

#include <QList>
#include <QPushButton>

#include "accounts/ledgerdesigns.h"
#include "data/catalogue.h"
#include "forms/form.h"

namespace tally::data {
class DataControl;
}

namespace tally::forms {
class Label;
class TextBox;
}  // namespace tally::forms

namespace tally::accounts {

class LedgerGrid;

// The row of command buttons under the grid (twips): its top and its height. Other buttons
// of a ledger (Fill Balances) stand in it.
inline constexpr int kButtonRowTop = 4680;
inline constexpr int kButtonRowHeight = 300;

class LedgerForm : public forms::Form {
    Q_OBJECT
public:
    // `design` and `table` must outlive the form (both are static tables).
    LedgerForm(const LedgerDesign& design, const data::FormTable& table);
    ~LedgerForm() override;

    const LedgerDesign& design() const { return design_; }
    const data::FormTable& table() const { return table_; }
    data::DataControl* dataControl() const { return dataControl_; }
    LedgerGrid* grid() const { return grid_; }
    forms::TextBox* field(int index) const { return boxes_.value(index); }
    int fieldCount() const { return static_cast<int>(boxes_.size()); }

    // The five commands, as their buttons run them.
    void addRecord();
    void deleteRecord();
    void refreshRecords();
    void updateRecord();
    void closeLedger();

protected:
    void load() override;

private:
    QPushButton* addButton(const QString& name, const QString& caption, int left);

    const LedgerDesign& design_;
    const data::FormTable& table_;
    data::DataControl* dataControl_ = nullptr;
    LedgerGrid* grid_ = nullptr;
    QList<forms::TextBox*> boxes_;
};

}  // namespace tally::accounts
