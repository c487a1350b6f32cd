// DBGrid1: the bound grid of a ledger form, a table view over its data control's record set.
//
// Rows are the record set's live records in its order, then the record begun by addNew while
// it is current, then (where new records are allowed) one empty row for typing a new record.
// Cells are read on demand from the record set, so the model holds nothing per row and a
// table of any size opens and scrolls in constant time and memory. The current row is the
// data control's current record in both directions: choosing a row is a user move of the
// data control, and every move of the data control moves the grid.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <vector>

#include "data/catalogue.h"

namespace tally::data {
class DataControl;
class RecordSet;
}  // namespace tally::data

namespace tally::forms {
class Label;
}

namespace tally::accounts {

class LedgerGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    LedgerGridModel(data::DataControl* data1, QList<data::GridColumn> columns, bool allowAddNew,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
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
    // The empty row for a new record, or -1 where there is none.
    int addNewRow() const { return allowAddNew_ && rows_ > 0 ? rows_ - 1 : -1; }
    // Rows that hold stored records (0 .. storedRows()-1).
    int storedRows() const;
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

    QPointer<data::DataControl> data1_;
    QList<data::GridColumn> columns_;
    bool allowAddNew_;
    int rows_ = 0;
    int current_ = -1;
    bool syncing_ = false;
    // Field positions per column, resolved once per record set (they do not change while
    // it is open).
    mutable const data::RecordSet* resolvedFor_ = nullptr;
    mutable std::vector<int> fieldIndexes_;
};

// The table part of the grid: the record-selector column, and the Delete key for records.
class LedgerGridView : public QTableView {
    Q_OBJECT
public:
    explicit LedgerGridView(QWidget* parent = nullptr);
    void setAllowDelete(bool allow) { allowDelete_ = allow; }
    bool allowDelete() const { return allowDelete_; }

Q_SIGNALS:
    // The Delete key with whole rows selected by their record selectors (rows ascending).
    void deleteRowsRequested(const QList<int>& rows);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool allowDelete_ = false;
};

// The whole grid: single border, caption bar, column headers, record selectors, cells.
class LedgerGrid : public QFrame {
    Q_OBJECT
public:
    LedgerGrid(data::DataControl* data1, const data::TableSpec& table, const QColor& background,
               double cellPoints, QWidget* parent = nullptr);

    LedgerGridView* view() const { return view_; }
    LedgerGridModel* model() const { return model_; }
    forms::Label* captionBar() const { return caption_; }

private:
    void viewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void followDataControl();
    void deleteRows(const QList<int>& rows);

    QPointer<data::DataControl> data1_;
    forms::Label* caption_ = nullptr;
    LedgerGridView* view_ = nullptr;
    LedgerGridModel* model_ = nullptr;
    bool following_ = false;
};

}  // namespace tally::accounts
