// A read-only table view of a model of any size, one row current: it shows a window of the
// model's rows as tall as the view (RowWindowModel) and moves the window with its own scroll
// bar, so neither the view nor its headers keep anything per row. The arrow and page keys,
// Ctrl+Home and Ctrl+End and the wheel go through all rows, not only the window's; Enter and a
// double click activate the current row.
#pragma once

#include <QFrame>

#include "forms/rowwindowmodel.h"
#include "forms/rowwindowview.h"

class QScrollBar;

namespace tally::forms {

class WindowedTableView;

// The table part: the keys and the wheel move through the whole model.
class WindowedTableViewPart : public RowWindowView {
    Q_OBJECT
public:
    explicit WindowedTableViewPart(WindowedTableView* owner);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    WindowedTableView* owner_;
};

class WindowedTableView : public QFrame {
    Q_OBJECT
public:
    explicit WindowedTableView(QWidget* parent = nullptr);

    // The rows shown; the view does not own the model.
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const { return source_; }

    QTableView* view() const { return view_; }
    QScrollBar* rowScrollBar() const { return scrollBar_; }
    RowWindowModel* windowModel() const { return window_; }

    // The current row of the model, -1 with none; setting it scrolls it into view.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // The first row shown, and how many rows fit.
    int topRow() const;
    int visibleRows() const;
    // Scrolls so that the first row shown is `top` (clamped).
    void setTopRow(int top);

Q_SIGNALS:
    void currentRowChanged(int row);
    // Enter or a double click on the current row.
    void activated(int row);

private:
    friend class WindowedTableViewPart;
    void fitRows();
    void sourceReset();
    void updateScrollBar();
    void showCurrent();
    void viewCurrentChanged(const QModelIndex& current);

    QAbstractItemModel* source_ = nullptr;
    WindowedTableViewPart* view_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    RowWindowModel* window_ = nullptr;
    int current_ = -1;
    int column_ = 0;
    bool following_ = false;
};

}  // namespace tally::forms
