#include "accounts/ledgergrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "data/datacontrol.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

// Record selector marks: the current row, and the empty row for a new record.
const QString kCurrentMark = QStringLiteral("\u25B6");
const QString kNewRowMark = QStringLiteral("*");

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

LedgerGridModel::LedgerGridModel(data::DataControl* data1, QList<data::GridColumn> columns,
                                 bool allowAddNew, QObject* parent)
    : QAbstractTableModel(parent),
      data1_(data1),
      columns_(std::move(columns)),
      allowAddNew_(allowAddNew) {}

data::RecordSet* LedgerGridModel::recordset() const {
    return data1_ ? data1_->recordset() : nullptr;
}

int LedgerGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int LedgerGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

int LedgerGridModel::storedRows() const {
    const data::RecordSet* rs = recordset();
    return rs != nullptr ? std::min(rs->count(), rows_) : 0;
}

int LedgerGridModel::fieldIndex(int column) const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return -1;
    }
    if (resolvedFor_ != rs) {
        fieldIndexes_.clear();
        for (const data::GridColumn& c : columns_) {
            fieldIndexes_.push_back(rs->fieldIndex(c.field));
        }
        resolvedFor_ = rs;
    }
    return fieldIndexes_[static_cast<std::size_t>(column)];
}

QVariant LedgerGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // The current row shows what the bound text boxes show, pending edits included.
            if (row == current_ && data1_) {
                return data1_->value(fieldOf(column));
            }
            const data::RecordSet* rs = recordset();
            if (rs == nullptr || row >= rs->count()) {
                return QString();
            }
            const int field = fieldIndex(column);
            if (field < 0) {
                return QString();
            }
            Result<QString> value = rs->valueAt(row, field);
            return value ? *value : QString();
        }
        case Qt::TextAlignmentRole:
            return static_cast<int>(columns_[column].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant LedgerGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns_.size()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return columns_[section].field;
        }
        if (role == Qt::TextAlignmentRole) {
            return static_cast<int>(columns_[section].alignment | Qt::AlignVCenter);
        }
        return {};
    }
    if (section < 0 || section >= rows_) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        if (section == current_) {
            return kCurrentMark;
        }
        if (section == addNewRow()) {
            return kNewRowMark;
        }
        return QString();
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags LedgerGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (recordset() != nullptr) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool LedgerGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !data1_ || !index.isValid() ||
        !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const int row = index.row();
    if (row != current_) {
        const bool beginsRecord = row == addNewRow();
        if (!moveToRow(row)) {
            return false;
        }
        sync();
        const data::RecordSet* rs = recordset();
        // A new record takes the place of the empty row, wherever the rows settled.
        const bool arrived = beginsRecord ? (rs != nullptr && rs->isNew()) : current_ == row;
        if (!arrived) {
            return false;
        }
    }
    data1_->setPendingValue(fieldOf(index.column()), value.toString());
    sync();
    return true;
}

bool LedgerGridModel::moveToRow(int row) {
    data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return false;
    }
    if (row == current_) {
        return true;
    }
    if (row >= 0 && row < rs->count()) {
        return data1_->userMoveTo(row);
    }
    if (row == addNewRow()) {
        const Status status = data1_->addNew();
        if (!status) {
            data1_->reportError(status);
            return false;
        }
        return true;
    }
    return false;
}

int LedgerGridModel::computeRows() const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr) {
        return 0;
    }
    int rows = rs->count();
    if (rs->isNew()) {
        ++rows;
    }
    if (allowAddNew_) {
        ++rows;
    }
    return rows;
}

int LedgerGridModel::computeCurrent() const {
    const data::RecordSet* rs = recordset();
    if (rs == nullptr || !rs->hasCurrent()) {
        return -1;
    }
    if (rs->isNew()) {
        return rs->count();
    }
    Result<int> position = rs->absolutePosition();
    return position ? *position : -1;
}

void LedgerGridModel::sync() {
    if (syncing_) {
        return;
    }
    syncing_ = true;
    // Rows come and go at the end: the model keeps no identity per row, and every cell is
    // announced as changed below, so the view re-reads whatever it shows.
    const int rows = computeRows();
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    const int previous = current_;
    current_ = computeCurrent();
    if (rows_ > 0 && !columns_.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
    }
    for (int section : {previous, current_, addNewRow()}) {
        if (section >= 0 && section < rows_) {
            Q_EMIT headerDataChanged(Qt::Vertical, section, section);
        }
    }
    syncing_ = false;
    Q_EMIT synced();
}

LedgerGridView::LedgerGridView(QWidget* parent) : QTableView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // Uniform rows that the user may still drag: never sized to contents, which would read
    // every record.
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setHighlightSections(false);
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
    QTableView::keyPressEvent(event);
}

LedgerGrid::LedgerGrid(data::DataControl* data1, const data::TableSpec& table,
                       const QColor& background, double cellPoints, QWidget* parent)
    : QFrame(parent), data1_(data1) {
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
    caption_->setDesignAlignment(2);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFixedHeight(QFontMetrics(caption_->font()).height() + 4);
    layout->addWidget(caption_);

    view_ = new LedgerGridView(this);
    view_->setObjectName(QStringLiteral("DBGrid1View"));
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
    layout->addWidget(view_);

    model_ = new LedgerGridModel(data1, table.gridColumns, table.allowAddNew, this);
    view_->setModel(model_);

    const int lineHeight = QFontMetrics(view_->font()).height();
    view_->verticalHeader()->setMinimumSectionSize(std::max(4, lineHeight / 2));
    view_->verticalHeader()->setDefaultSectionSize(lineHeight + 4);
    view_->verticalHeader()->setFixedWidth(forms::twipsToPixels(kSelectorWidthTwips));
    view_->horizontalHeader()->setFixedHeight(QFontMetrics(headerFont()).height() + 6);
    for (int c = 0; c < table.gridColumns.size(); ++c) {
        view_->horizontalHeader()->resizeSection(
            c, forms::twipsToPixels(table.gridColumns[c].widthTwips));
    }

    if (data1 != nullptr) {
        connect(data1, &data::DataControl::currentChanged, model_, &LedgerGridModel::sync);
        connect(data1, &data::DataControl::rowsChanged, model_, &LedgerGridModel::sync);
    }
    connect(model_, &LedgerGridModel::synced, this, &LedgerGrid::followDataControl);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &LedgerGrid::viewCurrentChanged);
    connect(view_, &LedgerGridView::deleteRowsRequested, this, &LedgerGrid::deleteRows);
    model_->sync();
}

void LedgerGrid::viewCurrentChanged(const QModelIndex& current, const QModelIndex&) {
    if (following_ || model_->isSyncing() || !current.isValid()) {
        return;
    }
    if (current.row() != model_->currentRow()) {
        model_->moveToRow(current.row());
    }
    // A refused move leaves the data control where it was; the grid goes back there too.
    followDataControl();
}

void LedgerGrid::followDataControl() {
    if (following_) {
        return;
    }
    QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex at = selection->currentIndex();
    const int row = model_->currentRow();
    following_ = true;
    if (row < 0) {
        if (at.isValid()) {
            selection->clearCurrentIndex();
        }
    } else if (!at.isValid() || at.row() != row) {
        const int column = at.isValid() ? at.column() : 0;
        selection->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    }
    following_ = false;
}

void LedgerGrid::deleteRows(const QList<int>& rows) {
    if (!data1_) {
        return;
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
        Status status = data1_->deleteCurrent();
        if (status) {
            status = data1_->moveNext();
        }
        if (!status) {
            data1_->reportError(status);
            break;
        }
    }
    view_->clearSelection();
    followDataControl();
}

}  // namespace tally::accounts
