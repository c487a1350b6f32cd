/*
 * Answers the view by reading the record set when asked, and passes edits on to the data control
 * as pending values. Only sync() recomputes the cached current row and resizes the rows; the other
 * methods compare row numbers against that state, so a change in the record set has to be followed
 * by a sync. An edit runs from setData() through moveToRow(), when it is for another row, to the
 * data control, with a sync after the move and another after the value is set.
 */
#include "accounts/ledgergridmodel.h"

#include <algorithm>

#include "binding/datacontrol.h"
#include "data/recordset.h"

namespace tally::accounts {

namespace {

// Record selector marks: the current row, and the empty row for a new record.
const QString kCurrentMark = QStringLiteral("\u25B6");
const QString kNewRowMark = QStringLiteral("*");

}  // namespace

LedgerGridModel::LedgerGridModel(data::DataControl* dataControl, QList<data::GridColumn> columns,
                                 bool allowAddNew, QObject* parent)
    : forms::TailRowsModel(parent),
      dataControl_(dataControl),
      columns_(std::move(columns)),
      allowAddNew_(allowAddNew) {}

// Null once the data control is destroyed, since dataControl_ is a QPointer, so callers test the
// result before using it.
data::RecordSet* LedgerGridModel::recordset() const {
    return dataControl_ ? dataControl_->recordset() : nullptr;
}

int LedgerGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

int LedgerGridModel::storedRows() const {
    const data::RecordSet* rs = recordset();
    // The record set's count is live while rowCount() dates from the last sync, so the smaller
    // keeps the result within rows the model has announced: 10 records against 8 rows gives 8.
    return rs != nullptr ? std::min(rs->count(), rowCount()) : 0;
}

int LedgerGridModel::addNewRow() const {
    // A blank new record is itself the last row, so without that test its row would be taken for
    // the empty one.
    return allowAddNew_ && !currentIsBlankNewRecord() && rowCount() > 0 ? rowCount() - 1 : -1;
}

bool LedgerGridModel::currentIsBlankNewRecord() const {
    const data::RecordSet* rs = recordset();
    return rs != nullptr && rs->isNew() && !rs->isDirty();
}

int LedgerGridModel::fieldIndex(int column) const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return -1;
    }
    // Filled on first use and again when the record set's address differs. Clearing first keeps
    // each entry at its column's number.
    if (resolvedFor_ != rs) {
        fieldIndexes_.clear();
        for (const data::GridColumn& c : columns_) {
            fieldIndexes_.push_back(rs->fieldIndex(c.field));
        }
        resolvedFor_ = rs;
    }
    return fieldIndexes_[static_cast<std::size_t>(column)];
}

QVariant LedgerGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // The current row shows what the bound text boxes show, pending edits included.
            if (row == current_ && dataControl_) {
                // This has to come before the count test below: a new record's row equals count(),
                // so its typed values would otherwise show as blank.
                return dataControl_->value(fieldOf(column));
            }
            const data::RecordSet* rs = recordset();
            if (rs == nullptr || row >= rs->count()) {
                return QString();
            }
            const int field = fieldIndex(column);
            if (field < 0) {
                return QString();
            }
            Result<QString> value = rs->valueAt(row, field);
            // A failed read leaves the cell blank and is not reported.
            return value ? *value : QString();
        }
        case Qt::TextAlignmentRole:
            return static_cast<int>(columns_[column].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant LedgerGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns_.size()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return columns_[section].field;
        }
        if (role == Qt::TextAlignmentRole) {
            return static_cast<int>(columns_[section].alignment | Qt::AlignVCenter);
        }
        return {};
    }
    if (section < 0 || section >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        if (section == current_) {
            return kCurrentMark;
        }
        if (section == addNewRow()) {
            return kNewRowMark;
        }
        return QString();
    }
    // The storedRows() test also catches a new record already begun, which addNewRow() does not
    // return. With 5 stored records, section 4 is "Record 5" and section 5, while being typed in,
    // is "New record, current".
    if (role == Qt::AccessibleTextRole) {
        // What a screen reader speaks for a record selector.
        QString name = section == addNewRow() || section >= storedRows()
                           ? QStringLiteral("New record")
                           : QStringLiteral("Record %1").arg(section + 1);
        if (section == current_) {
            name += QStringLiteral(", current");
        }
        return name;
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags LedgerGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The empty last row is editable too, because typing there is what begins a record.
    if (recordset() != nullptr) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool LedgerGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !dataControl_ || !index.isValid() ||
        !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const int row = index.row();
    if (row != current_) {
        // Noted before the move, because addNewRow() gives -1 once a blank new record is current.
        const bool beginsRecord = row == addNewRow();
        if (!moveToRow(row)) {
            return false;
        }
        sync();
        const data::RecordSet* rs = recordset();
        // A new record takes the place of the empty row, wherever the rows settled.
        const bool arrived = beginsRecord ? (rs != nullptr && rs->isNew()) : current_ == row;
        // The pending value goes to whichever record is current, so without this check the text
        // could land in a different record.
        if (!arrived) {
            return false;
        }
    }
    dataControl_->setPendingValue(fieldOf(index.column()), value.toString());
    sync();
    return true;
}

bool LedgerGridModel::moveToRow(int row) {
    data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return false;
    }
    // Tested first because a blank new record's row is neither stored nor the addNewRow(), and
    // would otherwise be refused below.
    if (row == current_) {
        return true;
    }
    if (row >= 0 && row < rs->count()) {
        return dataControl_->userMoveTo(row);
    }
    if (row == addNewRow()) {
        const Status status = dataControl_->addNew();
        if (!status) {
            dataControl_->reportError(status);
            return false;
        }
        return true;
    }
    return false;
}

int LedgerGridModel::computeRows() const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return 0;
    }
    // A record begun by Add stands in the empty row's place; a fresh empty row follows it
    // once something is typed into it (leaving a blank one would only drop it).
    int rows = rs->count();
    // With 5 stored records and new ones allowed, there are 6 rows normally, 6 with a blank new
    // record and 7 once it is dirty. Where they are not allowed, the counts are 5, 6 and 6.
    if (rs->isNew()) {
        ++rows;
    }
    if (allowAddNew_ && !currentIsBlankNewRecord()) {
        ++rows;
    }
    return rows;
}

int LedgerGridModel::computeCurrent() const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr || !rs->hasCurrent()) {
        return -1;
    }
    // A new record sits just after the stored ones, so with 5 of them its row is 5.
    if (rs->isNew()) {
        return rs->count();
    }
    Result<int> position = rs->absolutePosition();
    return position ? *position : -1;
}

void LedgerGridModel::sync() {
    if (syncing_) {
        return;
    }
    // Row changes can make the view pick another current cell; LedgerGrid ignores that while
    // isSyncing() is true, so it does not move the data control. A nested sync() is dropped, not
    // queued.
    syncing_ = true;
    // Rows come and go at the end: the model keeps no identity per row, and every cell is
    // announced as changed below, so the view re-reads whatever it shows.
    const int rows = computeRows();
    resizeRows(rows);
    const int previous = current_;
    current_ = computeCurrent();
    if (rowCount() > 0 && !columns_.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0),
                           index(rowCount() - 1, static_cast<int>(columns_.size()) - 1));
    }
    // Repaints the selector that loses the mark as well as those that gain one. The range test
    // skips -1 and a previous row that has just been removed.
    for (int section : {previous, current_, addNewRow()}) {
        if (section >= 0 && section < rowCount()) {
            Q_EMIT headerDataChanged(Qt::Vertical, section, section);
        }
    }
    // Cleared before the signal so that a slot of synced() can call sync() again and have it run.
    syncing_ = false;
    Q_EMIT synced();
}

}  // namespace tally::accounts
