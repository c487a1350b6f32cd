/*
 * Shows a run of consecutive rows of a source model as a model of its own, with the columns
 * unchanged. Reads, flags and edits are translated to source rows and passed on, while the
 * source's change signals come back cut to the window and renumbered from its top. setWindow() and
 * changes in the source's row count or a reset all end in refit(), which settles the top before
 * the number of rows.
 */
#include "forms/rowwindowmodel.h"

#include <algorithm>

namespace tally::forms {

RowWindowModel::RowWindowModel(QAbstractItemModel* source, QObject* parent)
    : TailRowsModel(parent), source_(source) {
    connect(source, &QAbstractItemModel::rowsInserted, this, &RowWindowModel::refit);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &RowWindowModel::refit);
    connect(source, &QAbstractItemModel::modelReset, this, &RowWindowModel::refit);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                // The changed range is cut to the window: with top_ 80 and 20 rows, source rows 70
                // to 85 become rows 0 to 5 here. A change wholly outside, or an empty window,
                // leaves first above last and nothing is emitted.
                const int first = std::max(topLeft.row(), top_);
                const int last = std::min(bottomRight.row(), top_ + rowCount() - 1);
                if (first <= last) {
                    Q_EMIT dataChanged(index(first - top_, topLeft.column()),
                                       index(last - top_, bottomRight.column()), roles);
                }
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                // Columns are the same in both models, so only vertical sections need cutting and
                // shifting.
                if (orientation == Qt::Horizontal) {
                    Q_EMIT headerDataChanged(orientation, first, last);
                    return;
                }
                first = std::max(first, top_);
                last = std::min(last, top_ + rowCount() - 1);
                if (first <= last) {
                    Q_EMIT headerDataChanged(orientation, first - top_, last - top_);
                }
            });
    refit();
}

int RowWindowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_->columnCount();
}

QVariant RowWindowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return source_->data(source_->index(toSource(index.row()), index.column()), role);
}

QVariant RowWindowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        return source_->headerData(section, orientation, role);
    }
    if (section < 0 || section >= rowCount()) {
        return {};
    }
    return source_->headerData(toSource(section), orientation, role);
}

Qt::ItemFlags RowWindowModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    return source_->flags(source_->index(toSource(index.row()), index.column()));
}

bool RowWindowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // Emits nothing itself: views learn of the edit when the source's dataChanged comes back
    // through the constructor's connection.
    return source_->setData(source_->index(toSource(index.row()), index.column()), value, role);
}

int RowWindowModel::clampTop(int top) const {
    // The last full window is the limit: of 100 rows with a capacity of 20, top 95 becomes 80.
    // With 5 rows the limit is -15, and the outer max makes it 0.
    return std::max(0, std::min(top, source_->rowCount() - capacity_));
}

int RowWindowModel::fromSource(int row) const {
    // -1 stands for a source row outside the window.
    return row >= top_ && row < top_ + rowCount() ? row - top_ : -1;
}

void RowWindowModel::setWindow(int top, int capacity) {
    // At least 1, which also keeps the bounds of refit()'s std::clamp in order.
    capacity_ = std::max(1, capacity);
    top_ = top;
    refit();
}

void RowWindowModel::refit() {
    top_ = clampTop(top_);
    const int rows = std::clamp(source_->rowCount() - top_, 0, capacity_);
    resizeRows(rows);
    // The window may have moved: every row it shows may be another record now.
    if (rowCount() > 0 && columnCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }
}

}  // namespace tally::forms
