// The rows of a ledger's grid over its data control's record set: the live records in the
// record set's order, then the record begun by addNew while it is current, then (where new
// records are allowed) one empty row for typing a new record. There is one row for a new
// record, never two: a record begun by addNew takes the empty row's place, and a fresh empty
// row follows only once something is typed into it. Cells are read on demand from the record
// set, so the model holds nothing per row. Its current row is the data control's current
// record.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <vector>

#include "data/catalogue.h"
#include "forms/tailrowsmodel.h"

namespace tally::data {
class DataControl;
class RecordSet;
}  // namespace tally::data

namespace tally::accounts {

class LedgerGridModel : public forms::TailRowsModel {
    Q_OBJECT
public:
    LedgerGridModel(data::DataControl* dataControl, QList<data::GridColumn> columns,
                    bool allowAddNew, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit is a pending value of the row's record; editing another row than the current
    // one moves there first, and editing the empty last row begins a new record.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    bool allowAddNew() const { return allowAddNew_; }
    // The data control's current record as a row, or -1 with none current.
    int currentRow() const { return current_; }
    // The empty row for a new record (marked *), or -1 where there is none: without
    // AllowAddNew, and while a blank record begun by addNew stands in its place.
    int addNewRow() const;
    // Rows that hold stored records (0 .. storedRows()-1).
    int storedRows() const;
    // A record begun by addNew is current and nothing has been typed into it: leaving it
    // drops it, so it stands in the empty row's place.
    bool currentIsBlankNewRecord() const;
    QString fieldOf(int column) const { return columns_.value(column).field; }

    // Makes the row's record current as a user move of the data control; the empty last
    // row begins a new record. Failures are reported to the user by the data control.
    bool moveToRow(int row);

    // Brings rows and current row up to date with the data control; runs on its signals and
    // whenever the current record's shown values change.
    void sync();
    bool isSyncing() const { return syncing_; }

Q_SIGNALS:
    // After every sync(): the grid's view follows the data control's current record.
    void synced();

private:
    data::RecordSet* recordset() const;
    int fieldIndex(int column) const;
    int computeRows() const;
    int computeCurrent() const;

    QPointer<data::DataControl> dataControl_;
    QList<data::GridColumn> columns_;
    bool allowAddNew_;
    int current_ = -1;
    bool syncing_ = false;
    // Field positions per column, resolved once per record set (they do not change while
    // it is open).
    mutable const data::RecordSet* resolvedFor_ = nullptr;
    mutable std::vector<int> fieldIndexes_;
};

}  // namespace tally::accounts
