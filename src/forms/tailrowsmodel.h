// A table model whose rows come and go only at the end and carry no identity of their own: it
// announces each change of its row count, and its views re-read the rows they show.
#pragma once

#include <QAbstractTableModel>

namespace tally::forms {

class TailRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : rows_;
    }

protected:
    // Inserts rows at the end, or removes them from the end, until there are `rows`.
    void resizeRows(int rows) {
        if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        } else if (rows < rows_) {
            beginRemoveRows(QModelIndex(), rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        }
    }

private:
    int rows_ = 0;
};

}  // namespace tally::forms
