/*
 * Drives a small window of rows over a large model and keeps three things in step with it: the
 * view's selection, the scroll bar and the current row, which is held as a row of the source
 * model. Keys, the bar and resizing move the window through setCurrentRow, setTopRow and fitRows,
 * which then rewrite the bar and the selection. While they do so `following_` is set, so that
 * viewCurrentChanged takes up only the changes the user makes in the view.
 */
#include "forms/windowedtableview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "forms/keys.h"

namespace tally::forms {

WindowedTableViewPart::WindowedTableViewPart(WindowedTableView* owner)
    : RowWindowView(owner), owner_(owner) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of walking through its cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Moves are reckoned in source rows, so they can leave the window. A page is one row less than the
// window, which keeps one row in sight: with 10 visible rows, Page Down from 95 of 100 gives 104,
// clamped to 99.
QModelIndex WindowedTableViewPart::moveCursor(CursorAction action,
                                              Qt::KeyboardModifiers modifiers) {
    const QModelIndex at = currentIndex();
    const int rows = owner_->source_ != nullptr ? owner_->source_->rowCount() : 0;
    if (rows == 0) {
        return QTableView::moveCursor(action, modifiers);
    }
    const int from = owner_->current_ >= 0 ? owner_->current_ : owner_->topRow();
    const int page = std::max(1, owner_->visibleRows() - 1);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    int to = 0;
    if (const std::optional<int> moved = rowMovedTo(action, from, page)) {
        to = *moved;
    } else if (action == MoveHome && ctrl) {
        to = 0;
    } else if (action == MoveEnd && ctrl) {
        to = rows - 1;
    } else {
        return QTableView::moveCursor(action, modifiers);
    }
    to = std::clamp(to, 0, rows - 1);
    owner_->setCurrentRow(to);
    // setCurrentRow has already moved the window, so the row is looked up only now. The caller
    // makes the returned index current, which changes nothing more as it is current already.
    const int windowRow = owner_->window_->fromSource(to);
    return windowRow < 0 ? at : owner_->window_->index(windowRow, std::max(0, at.column()));
}

void WindowedTableViewPart::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(event)) {
        if (owner_->current_ >= 0) {
            Q_EMIT owner_->activated(owner_->current_);
        }
        // Accepted even with no current row, so that Enter doesn't travel on to a parent such as a
        // dialog with a default button.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void WindowedTableViewPart::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    owner_->fitRows();
}

void WindowedTableViewPart::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid()) {
        Q_EMIT owner_->activated(owner_->window_->toSource(at.row()));
    }
}

void WindowedTableViewPart::focusInEvent(QFocusEvent* event) {
    // Reached by the keyboard with no row current, the first row shown becomes current, so the
    // keys have a row to move from.
    QTableView::focusInEvent(event);
    if (owner_->current_ < 0 && owner_->source_ != nullptr && owner_->source_->rowCount() > 0) {
        owner_->setCurrentRow(owner_->topRow());
    }
}

WindowedTableView::WindowedTableView(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    view_ = new WindowedTableViewPart(this);
    layout->addWidget(view_, 1);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setSingleStep(1);
    layout->addWidget(scrollBar_);
    view_->setRowScrollBar(scrollBar_);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &WindowedTableView::setTopRow);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
}

void WindowedTableView::setSourceModel(QAbstractItemModel* model) {
    RowWindowModel* old = window_;
    source_ = model;
    window_ = new RowWindowModel(model, this);
    view_->setModel(window_);
    // The old window goes only after the view has let go of it in setModel.
    delete old;
    connect(model, &QAbstractItemModel::modelReset, this, &WindowedTableView::sourceReset);
    connect(model, &QAbstractItemModel::rowsInserted, this, &WindowedTableView::sourceReset);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &WindowedTableView::sourceReset);
    // setModel gives the view a new selection model, so this connection has to be made after it,
    // and again for each new source.
    connect(
        view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { viewCurrentChanged(current); });
    current_ = -1;
    fitRows();
}

int WindowedTableView::topRow() const {
    return window_ != nullptr ? window_->top() : 0;
}

int WindowedTableView::visibleRows() const {
    return window_ != nullptr ? window_->capacity() : 1;
}

void WindowedTableView::setTopRow(int top) {
    if (window_ == nullptr) {
        return;
    }
    // Shrinking or refilling the window can make Qt move the view's current index by itself; the
    // flag keeps that from passing for the user's choice.
    following_ = true;
    window_->setWindow(top, window_->capacity());
    following_ = false;
    updateScrollBar();
    showCurrent();
}

void WindowedTableView::setCurrentRow(int row) {
    const int rows = source_ != nullptr ? source_->rowCount() : 0;
    const int next = row >= 0 && row < rows ? row : -1;
    if (next >= 0) {
        // The window moves first, since showCurrent can select only a row that lies inside it.
        if (const int top = topShowing(*window_, next); top != window_->top()) {
            setTopRow(top);
        }
    }
    const bool changed = next != current_;
    current_ = next;
    showCurrent();
    // Sent last, when window, bar and selection agree, so a slot may call back into the view.
    if (changed) {
        Q_EMIT currentRowChanged(current_);
    }
}

void WindowedTableView::fitRows() {
    if (window_ == nullptr) {
        return;
    }
    following_ = true;
    // A taller view near the end pulls the top back: with 100 rows and top 90, growing from 10 to
    // 15 rows gives top 85.
    window_->setWindow(window_->top(), view_->rowsThatFit());
    following_ = false;
    updateScrollBar();
    showCurrent();
}

void WindowedTableView::sourceReset() {
    // The rows are others now: none is current until the owner says which.
    current_ = -1;
    following_ = true;
    window_->setWindow(0, window_->capacity());
    following_ = false;
    updateScrollBar();
    showCurrent();
    // Sent even if no row was current before, unlike in setCurrentRow.
    Q_EMIT currentRowChanged(-1);
}

void WindowedTableView::updateScrollBar() {
    const int rows = source_ != nullptr ? source_->rowCount() : 0;
    scrollBar_->setEnabled(showWindowOn(scrollBar_, *window_, rows));
}

void WindowedTableView::showCurrent() {
    if (window_ == nullptr || view_->selectionModel() == nullptr) {
        return;
    }
    QItemSelectionModel* selection = view_->selectionModel();
    const int row = window_->fromSource(current_);
    following_ = true;
    // A current row scrolled out of the window loses its highlight but stays in `current_`, so
    // scrolling back shows it again.
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex at = selection->currentIndex();
        // clear() drops the view's current index too; the column then comes from the last one the
        // user chose.
        const int column = at.isValid() ? at.column() : column_;
        selection->setCurrentIndex(window_->index(row, std::max(0, column)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    following_ = false;
}

void WindowedTableView::viewCurrentChanged(const QModelIndex& current) {
    if (following_ || !current.isValid()) {
        return;
    }
    column_ = current.column();
    const int row = window_->toSource(current.row());
    if (row != current_) {
        current_ = row;
        Q_EMIT currentRowChanged(row);
    }
}

}  // namespace tally::forms
