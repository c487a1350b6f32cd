#include "accounts/ledgergrid.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "binding/datacontrol.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

constexpr int kSelectorWidthTwips = 270;

const QColor kGridLines(128, 128, 128);

// Draws the cell dividers dark grey, whatever the desktop style would choose.
class GridLineStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Table_GridLineColor) {
            return static_cast<int>(kGridLines.rgba());
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont headerFont() {
    return forms::designFont(QStringLiteral("MS Sans Serif"), 8.25);
}

}  // namespace

LedgerGridView::LedgerGridView(QWidget* parent) : QTableView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows scroll with the grid's own bar, which moves the window of rows shown.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setHighlightSections(false);
}

void LedgerGridView::commitEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // The cell editors are the viewport's only child widgets.
    const auto children = viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* editor : children) {
        if (!editor->isHidden()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

void LedgerGridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (allowDelete_ && selectionModel() != nullptr) {
            QList<int> rows;
            for (const QModelIndex& index : selectionModel()->selectedRows()) {
                rows << index.row();
            }
            std::sort(rows.begin(), rows.end());
            if (!rows.isEmpty()) {
                Q_EMIT deleteRowsRequested(rows);
            }
        }
        event->accept();
        return;
    }
    keyTarget_ = -1;
    QTableView::keyPressEvent(event);
    // The view selects the cell a key moved to after the move; where the data control did not
    // follow (the record being left was refused), that cell is not left selected.
    if (grid_ != nullptr && keyTarget_ >= 0) {
        grid_->settleSelection(keyTarget_);
    }
}

QModelIndex LedgerGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex at = currentIndex();
    if (grid_ == nullptr || !at.isValid()) {
        return QTableView::moveCursor(action, modifiers);
    }
    const int from = grid_->topRow() + at.row();
    const int page = std::max(1, grid_->visibleRows());
    const int lastColumn = model()->columnCount() - 1;
    int to = 0;  // the row moved to: every move below sets it
    int column = at.column();
    switch (action) {
        case MoveNext:
            // Tab goes on from the last cell of a row to the first of the next row.
            if (at.column() < lastColumn) {
                return QTableView::moveCursor(action, modifiers);
            }
            to = from + 1;
            column = 0;
            break;
        case MovePrevious:
            if (at.column() > 0) {
                return QTableView::moveCursor(action, modifiers);
            }
            to = from - 1;
            column = lastColumn;
            break;
        case MoveUp:
            to = from - 1;
            break;
        case MoveDown:
            to = from + 1;
            break;
        case MovePageUp:
            to = from - page;
            break;
        case MovePageDown:
            to = from + page;
            break;
        default:
            // Left, Right, Home and End move within the row. Ctrl+Home and Ctrl+End never get
            // here: the form's keys (binding/formkeys.h) take them for the first and last record.
            return QTableView::moveCursor(action, modifiers);
    }
    const int lastRow = grid_->model()->rowCount() - 1;
    if ((action == MoveNext || action == MovePrevious) && (to < 0 || to > lastRow)) {
        return at;
    }
    to = std::clamp(to, 0, std::max(0, lastRow));
    const QModelIndex target = grid_->viewIndex(to, column);
    keyTarget_ = target.row();
    return target;
}

QItemSelectionModel::SelectionFlags LedgerGridView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // A key with Ctrl moves to another record like any other key: the cell it reaches is the
    // one selected (the table view would move without selecting, leaving the cell that was
    // current highlighted).
    if (event != nullptr && event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        return QItemSelectionModel::ClearAndSelect;
    }
    return QTableView::selectionCommand(index, event);
}

void LedgerGridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
    if (grid_ != nullptr && pressed.isValid()) {
        grid_->settleSelection(pressed.row());
    }
}

void LedgerGridView::focusInEvent(QFocusEvent* event) {
    // Reached by the keyboard while the current record is scrolled away, the view would make
    // the first row it shows current, moving the data control. It scrolls back to the
    // current record instead. A click chooses its own row, so it is left alone.
    if (grid_ != nullptr && event->reason() != Qt::MouseFocusReason && !currentIndex().isValid()) {
        grid_->followDataControl();
    }
    QTableView::focusInEvent(event);
}

void LedgerGridView::wheelEvent(QWheelEvent* event) {
    if (grid_ != nullptr && event->angleDelta().y() != 0) {
        QCoreApplication::sendEvent(grid_->rowScrollBar(), event);
        return;
    }
    QTableView::wheelEvent(event);
}

void LedgerGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    Q_EMIT resized();
}

LedgerGrid::LedgerGrid(data::DataControl* dataControl, const data::FormTable& table,
                       const QColor& background, double cellPoints, QWidget* parent)
    : QFrame(parent), dataControl_(dataControl) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::WindowText, Qt::black);
    setPalette(framePalette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    caption_ = new forms::Label(this);
    caption_->setObjectName(QStringLiteral("DBGrid1Caption"));
    caption_->setFont(headerFont());
    caption_->setCaption(table.gridCaption);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFixedHeight(QFontMetrics(caption_->font()).height() + 4);
    layout->addWidget(caption_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);

    view_ = new LedgerGridView(this);
    view_->setObjectName(QStringLiteral("DBGrid1View"));
    // A screen reader names the grid by its caption, its columns by their headers.
    view_->setAccessibleName(table.gridCaption);
    view_->horizontalHeader()->setAccessibleName(QStringLiteral("Column headers"));
    view_->verticalHeader()->setAccessibleName(QStringLiteral("Record selectors"));
    // The corner above the record selectors selects nothing here; it heads their column.
    if (auto* corner = view_->findChild<QAbstractButton*>()) {
        corner->setAccessibleName(QStringLiteral("Record selectors"));
    }
    view_->grid_ = this;
    view_->setAllowDelete(table.allowDelete);
    auto* style = new GridLineStyle;
    style->setParent(view_);
    view_->setStyle(style);
    QPalette cells = view_->palette();
    cells.setColor(QPalette::Base, background);
    cells.setColor(QPalette::Text, Qt::black);
    view_->setPalette(cells);
    view_->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), cellPoints));
    view_->horizontalHeader()->setFont(headerFont());
    view_->verticalHeader()->setFont(headerFont());
    body->addWidget(view_, 1);

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("DBGrid1RowScrollBar"));
    scrollBar_->setSingleStep(1);
    scrollBar_->hide();
    body->addWidget(scrollBar_);

    model_ = new LedgerGridModel(dataControl, table.gridColumns, table.allowAddNew, this);
    window_ = new forms::RowWindowModel(model_, this);
    view_->setModel(window_);

    const int lineHeight = QFontMetrics(view_->font()).height();
    view_->verticalHeader()->setMinimumSectionSize(std::max(4, lineHeight / 2));
    view_->verticalHeader()->setDefaultSectionSize(lineHeight + 4);
    view_->verticalHeader()->setFixedWidth(forms::twipsToPixels(kSelectorWidthTwips));
    view_->verticalHeader()->viewport()->installEventFilter(this);
    view_->horizontalHeader()->setFixedHeight(QFontMetrics(headerFont()).height() + 6);
    for (int c = 0; c < table.gridColumns.size(); ++c) {
        view_->horizontalHeader()->resizeSection(
            c, forms::twipsToPixels(table.gridColumns[c].widthTwips));
    }

    if (dataControl != nullptr) {
        connect(dataControl, &data::DataControl::currentChanged, model_, &LedgerGridModel::sync);
        connect(dataControl, &data::DataControl::rowsChanged, model_, &LedgerGridModel::sync);
        // Whatever the data control is about to do (its arrows, a command), a cell still being
        // edited is an edit of the current record first, stored with it.
        connect(dataControl, &data::DataControl::validate, view_,
                [this](int& /*action*/, int& /*save*/) { view_->commitEditor(); });
    }
    connect(model_, &QAbstractItemModel::rowsInserted, this, &LedgerGrid::updateScrollBar);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &LedgerGrid::updateScrollBar);
    connect(model_, &LedgerGridModel::synced, this, &LedgerGrid::followDataControl);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &LedgerGrid::viewCurrentChanged);
    connect(view_, &LedgerGridView::deleteRowsRequested, this, &LedgerGrid::deleteRows);
    connect(view_, &LedgerGridView::resized, this, &LedgerGrid::fitRowsToView);
    connect(view_->verticalHeader(), &QHeaderView::sectionResized, this,
            &LedgerGrid::uniformRowHeight);
    connect(view_->verticalHeader(), &QHeaderView::sectionPressed, this,
            &LedgerGrid::settleSelection);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &LedgerGrid::setTopRow);
    model_->sync();
    fitRowsToView();
}

bool LedgerGrid::eventFilter(QObject* watched, QEvent* event) {
    // A row height dragged on a record selector applies once the drag ends: refitting the
    // window mid-drag could take away the row being dragged.
    if (watched == view_->verticalHeader()->viewport() &&
        event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, &LedgerGrid::fitRowsToView);
    }
    return QFrame::eventFilter(watched, event);
}

void LedgerGrid::setFooter(QWidget* footer) {
    footer->setParent(this);
    layout()->addWidget(footer);
}

int LedgerGrid::topRow() const {
    return window_->top();
}

int LedgerGrid::visibleRows() const {
    return window_->capacity();
}

int LedgerGrid::viewCurrentRow() const {
    const QModelIndex at = view_->currentIndex();
    return at.isValid() ? window_->toSource(at.row()) : -1;
}

QModelIndex LedgerGrid::viewIndex(int row, int column) {
    if (row < 0 || row >= model_->rowCount()) {
        return {};
    }
    ensureVisible(row);
    return window_->index(window_->fromSource(row), column);
}

void LedgerGrid::ensureVisible(int row) {
    const int top = window_->top();
    if (row < top) {
        setTopRow(row);
    } else if (row >= top + window_->capacity()) {
        setTopRow(row - window_->capacity() + 1);
    }
}

void LedgerGrid::setTopRow(int top) {
    const bool moves = window_->clampTop(top) != window_->top();
    following_ = true;
    if (moves) {
        // A cell editor and a selection belong to the record they were opened on.
        view_->commitEditor();
        view_->clearSelection();
    }
    window_->setWindow(top, window_->capacity());
    following_ = false;
    updateScrollBar();
    showCurrentRecord();
}

void LedgerGrid::fitRowsToView() {
    const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
    const int capacity = std::max(1, view_->viewport()->height() / rowHeight);
    if (capacity == window_->capacity() &&
        window_->rowCount() == std::min(capacity, model_->rowCount())) {
        return;
    }
    following_ = true;
    window_->setWindow(window_->top(), capacity);
    following_ = false;
    updateScrollBar();
    followDataControl();
}

void LedgerGrid::uniformRowHeight(int, int, int newSize) {
    // Rows are all one height: dragging one sets them all.
    if (sizingRows_) {
        return;
    }
    sizingRows_ = true;
    view_->verticalHeader()->setDefaultSectionSize(newSize);
    sizingRows_ = false;
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        fitRowsToView();
    }
}

void LedgerGrid::updateScrollBar() {
    const int capacity = window_->capacity();
    const int last = std::max(0, model_->rowCount() - capacity);
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, last);
    scrollBar_->setPageStep(capacity);
    scrollBar_->setValue(window_->top());
    scrollBar_->setVisible(last > 0);
}

void LedgerGrid::viewCurrentChanged(const QModelIndex& current, const QModelIndex&) {
    if (following_ || model_->isSyncing() || !current.isValid()) {
        return;
    }
    column_ = current.column();
    const int row = window_->toSource(current.row());
    if (row != model_->currentRow()) {
        model_->moveToRow(row);
    }
    // A refused move leaves the data control where it was; the grid goes back there too.
    followDataControl();
}

void LedgerGrid::followDataControl() {
    if (following_) {
        return;
    }
    const int row = model_->currentRow();
    if (row >= 0) {
        ensureVisible(row);
    }
    showCurrentRecord();
}

void LedgerGrid::showCurrentRecord() {
    if (following_) {
        return;
    }
    QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex at = selection->currentIndex();
    const int row = window_->fromSource(model_->currentRow());
    following_ = true;
    if (row < 0) {
        // Scrolled away from the current record: no cell of the window is current.
        if (at.isValid()) {
            selection->clearCurrentIndex();
        }
    } else if (!at.isValid() || at.row() != row) {
        const int column = at.isValid() ? at.column() : column_;
        selection->setCurrentIndex(window_->index(row, std::max(0, column)),
                                   QItemSelectionModel::ClearAndSelect);
    }
    following_ = false;
}

void LedgerGrid::settleSelection(int pressedRow) {
    // A click or a key on a row whose record could not be made current (the record being left
    // was refused) selects nothing there: only the current cell stays selected.
    if (window_->toSource(pressedRow) == model_->currentRow()) {
        return;
    }
    QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex at = selection->currentIndex();
    if (at.isValid()) {
        selection->select(at, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
}

void LedgerGrid::deleteRows(const QList<int>& windowRows) {
    if (!dataControl_) {
        return;
    }
    QList<int> rows;
    for (int w : windowRows) {
        rows << window_->toSource(w);
    }
    // From the last row up, so that the rows still to go keep their positions.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int row = *it;
        if (row >= model_->storedRows()) {
            continue;
        }
        if (row != model_->currentRow() && !model_->moveToRow(row)) {
            break;
        }
        Status status = dataControl_->deleteCurrent();
        if (status) {
            status = dataControl_->moveNext();
        }
        if (!status) {
            dataControl_->reportError(status);
            break;
        }
    }
    view_->clearSelection();
    followDataControl();
}

}  // namespace tally::accounts
