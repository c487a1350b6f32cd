// DBGrid1: the bound grid of a ledger form, a table view over its data control's record set.
//
// Rows are the record set's live records in its order, then the record begun by addNew while
// it is current, then (where new records are allowed) one empty row for typing a new record.
// Cells are read on demand from the record set, so the model holds nothing per row. The table
// view shows a window of those rows as tall as the view (RowWindowModel) and the grid's own
// scroll bar moves the window, so that neither the view nor its headers keep anything per
// row either: a table of any size opens and scrolls in constant time and memory. The current
// row is the data control's current record in both directions: choosing a row is a user move
// of the data control, and every move of the data control moves the grid.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <vector>

class QScrollBar;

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
    // A record begun by addNew is current and nothing has been typed into it: leaving it
    // drops it, so moving on to the empty row would only begin the same blank record again.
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

// Rows top .. top + capacity - 1 of a LedgerGridModel (fewer at the end), as the view shows
// them. Everything passes through to the grid model; the window holds nothing per row.
class RowWindowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowWindowModel(LedgerGridModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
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
    // The grid model's row of a window row, and back (-1 outside the window).
    int toSource(int row) const { return top_ + row; }
    int fromSource(int row) const;

private:
    // Re-fits the window after the grid model's rows changed.
    void refit();

    LedgerGridModel* source_;
    int top_ = 0;
    int capacity_ = 1;
    int rows_ = 0;
};

class LedgerGrid;

// The table part of the grid: record selectors, cells, the Delete key for records, and the
// arrow and page keys and the wheel, which move through all rows, not only the window's.
class LedgerGridView : public QTableView {
    Q_OBJECT
public:
    explicit LedgerGridView(QWidget* parent = nullptr);
    void setAllowDelete(bool allow) { allowDelete_ = allow; }
    bool allowDelete() const { return allowDelete_; }
    // Closes an open cell editor, keeping what was typed in it.
    void commitEditor();

Q_SIGNALS:
    // The Delete key with whole rows selected by their record selectors (window rows,
    // ascending).
    void deleteRowsRequested(const QList<int>& rows);
    void resized();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LedgerGrid;
    LedgerGrid* grid_ = nullptr;
    bool allowDelete_ = false;
};

// The whole grid: single border, caption bar, column headers, record selectors, cells.
class LedgerGrid : public QFrame {
    Q_OBJECT
public:
    LedgerGrid(data::DataControl* data1, const data::FormTable& table, const QColor& background,
               double cellPoints, QWidget* parent = nullptr);

    LedgerGridView* view() const { return view_; }
    // All rows; the view shows a window of them (windowModel()).
    LedgerGridModel* model() const { return model_; }
    RowWindowModel* windowModel() const { return window_; }
    QScrollBar* rowScrollBar() const { return scrollBar_; }
    forms::Label* captionBar() const { return caption_; }

    // The first row shown, and the rows that fit the view.
    int topRow() const;
    int visibleRows() const;
    // Scrolls so that the row is shown and gives its index in the view (invalid for a row
    // that does not exist).
    QModelIndex viewIndex(int row, int column);
    // The row of the view's current cell, or -1 with none.
    int viewCurrentRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LedgerGridView;
    void viewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void followDataControl();
    void deleteRows(const QList<int>& windowRows);
    void showCurrentRecord();
    void settleSelection(int pressedRow);
    void setTopRow(int top);
    void ensureVisible(int row);
    void fitRowsToView();
    void uniformRowHeight(int logical, int oldSize, int newSize);
    void updateScrollBar();

    QPointer<data::DataControl> data1_;
    forms::Label* caption_ = nullptr;
    LedgerGridView* view_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    LedgerGridModel* model_ = nullptr;
    RowWindowModel* window_ = nullptr;
    int column_ = 0;  // the current cell's column, kept while the record is scrolled away
    bool following_ = false;
    bool sizingRows_ = false;
};

}  // namespace tally::accounts
