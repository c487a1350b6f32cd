/*
 * Keeps a table view and a scroll bar outside it in step with a window of rows. The view hands
 * vertical wheel turns to the bar, while the free functions work out where the window must go and
 * write its position back to the bar.
 */
#include "forms/rowwindowview.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "forms/rowwindowmodel.h"

namespace tally::forms {

RowWindowView::RowWindowView(QWidget* parent) : QTableView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows scroll with the owner's bar, which moves the window of rows shown.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
}

int RowWindowView::rowsThatFit() const {
    // A row cut off at the bottom doesn't count: 110 pixels at 25 a row give 4.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

std::optional<int> RowWindowView::rowMovedTo(CursorAction action, int from, int page) {
    switch (action) {
        case MoveUp:
            return from - 1;
        case MoveDown:
            return from + 1;
        case MovePageUp:
            return from - page;
        case MovePageDown:
            return from + page;
        default:
            return std::nullopt;
    }
}

void RowWindowView::wheelEvent(QWheelEvent* event) {
    if (rowBar_ != nullptr && event->angleDelta().y() != 0) {
        QCoreApplication::sendEvent(rowBar_, event);
        return;
    }
    QTableView::wheelEvent(event);
}

// With top 10 and capacity 5, row 3 gives 3, row 12 gives 10, and row 17 gives 13, which shows it
// last.
int topShowing(const RowWindowModel& window, int row) {
    const int top = window.top();
    if (row < top) {
        return row;
    }
    if (row >= top + window.capacity()) {
        return row - window.capacity() + 1;
    }
    return top;
}

bool showWindowOn(QScrollBar* bar, const RowWindowModel& window, int rows) {
    const int capacity = window.capacity();
    const int last = std::max(0, rows - capacity);
    // The bar only follows the window here; unblocked, its valueChanged would move the window
    // again.
    const QSignalBlocker block(bar);
    bar->setRange(0, last);
    bar->setPageStep(capacity);
    bar->setValue(window.top());
    return last > 0;
}

}  // namespace tally::forms
