// The table view of a RowWindowModel (rowwindowmodel.h): the view shows the window's rows and
// never scrolls them itself; a scroll bar beside it moves the window, and the wheel turns that
// bar. The List window's view (windowedtableview.h) and the ledger grid build on it.
#pragma once

#include <QTableView>
#include <optional>

class QScrollBar;

namespace tally::forms {

class RowWindowModel;

class RowWindowView : public QTableView {
    Q_OBJECT
public:
    explicit RowWindowView(QWidget* parent);

    // The bar that moves the window; the wheel's vertical turns go to it.
    void setRowScrollBar(QScrollBar* bar) { rowBar_ = bar; }
    // How many rows of the default height fit the viewport (at least one).
    int rowsThatFit() const;

protected:
    // The row that Up, Down, Page Up or Page Down moves to from `from`, a page being `page`
    // rows (not clamped); none for any other move.
    static std::optional<int> rowMovedTo(CursorAction action, int from, int page);

    void wheelEvent(QWheelEvent* event) override;

private:
    QScrollBar* rowBar_ = nullptr;
};

// The top row that brings `row` into the window at its nearer edge; the window's own top when
// the row is in it already.
int topShowing(const RowWindowModel& window, int row);

// Sets `bar` to the window over `rows` rows: its range, page and value. Returns whether there
// is anything to scroll.
bool showWindowOn(QScrollBar* bar, const RowWindowModel& window, int rows);

}  // namespace tally::forms
