// A window of rows over a table model, so that a view of a table of any size holds only the
// rows it shows: the view's own rows, its headers' sections and its selection are the
// window's, and whoever scrolls moves the window instead of the view.
#pragma once

#include <QAbstractTableModel>

#include "forms/tailrowsmodel.h"

namespace tally::forms {

// Rows top .. top + capacity - 1 of a table model (fewer at the end), as a view shows them.
// Everything passes through to the source model; the window holds nothing per row.
class RowWindowModel : public TailRowsModel {
    Q_OBJECT
public:
    explicit RowWindowModel(QAbstractItemModel* source, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int top() const { return top_; }
    int capacity() const { return capacity_; }
    // The top row as it would be clamped: the window stays full while there are rows enough.
    int clampTop(int top) const;
    // Moves and sizes the window; `top` is clamped.
    void setWindow(int top, int capacity);
    // The source model's row of a window row, and back (-1 outside the window).
    int toSource(int row) const { return top_ + row; }
    int fromSource(int row) const;

private:
    // Re-fits the window after the source model's rows changed.
    void refit();

    QAbstractItemModel* source_;
    int top_ = 0;
    int capacity_ = 1;
};

}  // namespace tally::forms
