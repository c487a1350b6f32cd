// DBGrid1: the bound grid of a ledger form, a table view over its data control's record set.
//
// The rows are a LedgerGridModel's (ledgergridmodel.h). The table view shows a window of
// them as tall as the view (RowWindowModel, rowwindowmodel.h) and the grid's own scroll bar
// moves the window, so that neither the view nor its headers keep anything per row: a table
// of any size opens and scrolls in constant time and memory. The current row is the data
// control's current record in both directions: choosing a row is a user move of the data
// control, and every move of the data control moves the grid.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTableView>

#include "accounts/ledgergridmodel.h"
#include "data/catalogue.h"
#include "forms/rowwindowmodel.h"

class QScrollBar;

namespace tally::data {
class DataControl;
}  // namespace tally::data

namespace tally::forms {
class Label;
}

namespace tally::accounts {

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
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LedgerGrid;
    LedgerGrid* grid_ = nullptr;
    bool allowDelete_ = false;
    int keyTarget_ = -1;  // the window row the key being handled moves to, -1 for none
};

// The whole grid: single border, caption bar, column headers, record selectors, cells.
class LedgerGrid : public QFrame {
    Q_OBJECT
public:
    LedgerGrid(data::DataControl* dataControl, const data::FormTable& table,
               const QColor& background, double cellPoints, QWidget* parent = nullptr);

    LedgerGridView* view() const { return view_; }
    // All rows; the view shows a window of them (windowModel()).
    LedgerGridModel* model() const { return model_; }
    forms::RowWindowModel* windowModel() const { return window_; }
    QScrollBar* rowScrollBar() const { return scrollBar_; }
    forms::Label* captionBar() const { return caption_; }
    // A line under the rows, inside the grid's border (the ledger's totals): the rows take
    // the height it leaves.
    void setFooter(QWidget* footer);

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

    QPointer<data::DataControl> dataControl_;
    forms::Label* caption_ = nullptr;
    LedgerGridView* view_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    LedgerGridModel* model_ = nullptr;
    forms::RowWindowModel* window_ = nullptr;
    int column_ = 0;  // the current cell's column, kept while the record is scrolled away
    bool following_ = false;
    bool sizingRows_ = false;
};

}  // namespace tally::accounts
