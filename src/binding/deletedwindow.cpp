/*
 * Lists the records marked deleted in a form's table and clears the mark on the chosen ones. The
 * shortcut from installDeletedRecords() makes the window on first use and later finds it again by
 * object name; showWindow() then reloads and places it. reload() passes the file path to the
 * model, which keeps its own read-only handle for painting cells. Undeleting has a fixed order:
 * write through a second handle, close it, refresh the data control, move the form to the last
 * restored record, then reload the list and set the note.
 */
#include "binding/deletedwindow.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "binding/datacontrol.h"
#include "data/catalogue.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "forms/keys.h"

namespace tally::data {

namespace {

// The constructor sets this name and deletedWindowOf() searches for it. If the two differed, the
// next key press would make a second window.
const QString kWindowName = QStringLiteral("dlgDeleted");

// Returns the widget with its own type, so that a control can be created, named and stored in one
// expression.
template <typename W>
W* named(W* widget, const QString& name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// Keeps the order given: 3 and 7 become "3, 7".
QString recordList(const QList<std::uint32_t>& records) {
    QStringList numbers;
    for (std::uint32_t r : records) {
        numbers << QString::number(r);
    }
    return numbers.join(QStringLiteral(", "));
}

}  // namespace

// The deleted records of a table, read on a handle of its own: their numbers (four bytes
// each) and, for the rows a view paints, their fields.
class DeletedRecordsModel : public QAbstractTableModel {
public:
    explicit DeletedRecordsModel(QStringList fields, QObject* parent)
        : QAbstractTableModel(parent), fields_(std::move(fields)) {}

    // Replaces the whole content inside one model reset, so a view does not ask for rows halfway
    // through. After a failed open there is no table and there are no rows, and the caller words
    // the returned status. After a good open the handle stays open, because data() reads the
    // fields later, as cells are asked for.
    Status load(const QString& path, const dbase::TextFormat& format) {
        beginResetModel();
        table_.reset();
        records_.clear();
        // Zero means that nothing is cached. The same record number may hold other fields after a
        // reload, so the old copy must not be used again.
        cachedRecno_ = 0;
        format_ = format;
        Status status;
        auto opened = dbase::Table::open(path.toStdString(), dbase::OpenMode::ReadOnly);
        if (opened) {
            table_ = std::move(opened.value());
            status = table_->deletedRecords(records_);
        } else {
            status = opened.status();
        }
        columns_.clear();
        // Runs parallel to fields_: entry i is the table's index of form field i. It is -1 when no
        // table is open, and data() shows a negative index as an empty cell.
        for (const QString& f : fields_) {
            columns_ << (table_ ? table_->fieldIndex(f.toStdString()) : -1);
        }
        endResetModel();
        return status;
    }

    void clear() {
        beginResetModel();
        table_.reset();
        records_.clear();
        endResetModel();
    }

    const std::vector<std::uint32_t>& records() const { return records_; }

    // The model is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }
    // The extra column is the record number, so two form fields make three columns.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(fields_.size()) + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const std::uint32_t recno = records_[static_cast<std::size_t>(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == 0) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        // Accessible text takes the same path as display text, so a screen reader gets what the
        // cell shows.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
            return {};
        }
        if (index.column() == 0) {
            return QString::number(recno);
        }
        // Column 0 is the record number, so column 2 uses entry 1 of columns_. The default of -1
        // covers a column beyond the list.
        const int field = columns_.value(index.column() - 1, -1);
        if (field < 0 || !table_) {
            return QString();
        }
        // Views ask cell by cell, and this lets neighbouring cells of one row share a single read.
        // The cached number is zeroed before the read, so that after a failure the next cell tries
        // again instead of using a buffer that may be half filled.
        if (cachedRecno_ != recno) {
            cachedRecno_ = 0;
            if (!table_->readInto(recno, cached_)) {
                return QString();
            }
            cachedRecno_ = recno;
        }
        auto text = table_->text(cached_.view(), field, format_);
        return text ? QString::fromStdString(*text) : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        return section == 0 ? QStringLiteral("Record") : fields_.value(section - 1);
    }

private:
    QStringList fields_;
    QList<int> columns_;
    // Null until a load succeeds in opening the file, and again after clear().
    std::unique_ptr<dbase::Table> table_;
    dbase::TextFormat format_;
    // Row r of the view is records_[r]. The window turns selected rows back into record numbers
    // through this.
    std::vector<std::uint32_t> records_;
    // The cache is mutable because data() is const but fills it while painting.
    mutable std::uint32_t cachedRecno_ = 0;
    mutable dbase::RawRecord cached_;
};

// The model and the window are both owned through Qt parents: the model by the window, the window
// by the form. The form must not be null, since its title is read here.
DeletedWindow::DeletedWindow(forms::Form* form, DataControl* dataControl, const QStringList& fields)
    : QDialog(form), form_(form), dataControl_(dataControl) {
    setObjectName(kWindowName);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QString title = QStringLiteral("Deleted Records: %1").arg(form->windowTitle());
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(false);
    forms::setHelpSection(this, QStringLiteral("deleted"));

    count_ = named(new QLabel, QStringLiteral("lblDeletedCount"), QStringLiteral("Count"));
    model_ = new DeletedRecordsModel(fields, this);
    grid_ = named(new QTableView, QStringLiteral("grdDeleted"), QStringLiteral("Deleted records"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control instead of stepping through the cells.
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    undelete_ = named(new QPushButton(QStringLiteral("&Undelete")), QStringLiteral("cmdUndelete"),
                      QStringLiteral("Undelete"));
    undelete_->setDefault(true);
    undelete_->setToolTip(QStringLiteral("Undelete the chosen records (Enter)"));
    auto* refresh = named(new QPushButton(QStringLiteral("&Refresh")),
                          QStringLiteral("cmdDeletedRefresh"), QStringLiteral("Refresh"));
    auto* close = named(new QPushButton(QStringLiteral("&Close")),
                        QStringLiteral("cmdDeletedClose"), QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    note_ = named(new QLabel, QStringLiteral("lblDeletedNote"), QStringLiteral("Result"));
    note_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(undelete_);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(count_);
    layout->addWidget(grid_, 1);
    layout->addWidget(note_);
    layout->addLayout(buttons);
    resize(560, 320);

    connect(undelete_, &QPushButton::clicked, this, &DeletedWindow::undeleteChosen);
    connect(grid_, &QTableView::doubleClicked, this, &DeletedWindow::undeleteChosen);
    connect(refresh, &QPushButton::clicked, this, [this] {
        setNote(QString());
        reload();
    });
    // Hiding keeps the window and its size for the next time; the shortcut finds it again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // What the form deletes, adds or re-reads shows here while the window is open.
    connect(dataControl, &DataControl::rowsChanged, this, [this] {
        if (isVisible()) {
            reload();
        }
    });
    // Needed for eventFilter() to see the form's hide event.
    form->installEventFilter(this);
}

DeletedWindow::~DeletedWindow() = default;

// Fills the list, the count line and the Undelete button from the table as it is now. The note is
// left alone, so a result text survives a reload caused by rowsChanged.
void DeletedWindow::reload() {
    const RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    if (rs == nullptr) {
        model_->clear();
        count_->setText(kDeletedNoTable);
        undelete_->setEnabled(false);
        return;
    }
    const QString file = QFileInfo(rs->filePath()).fileName();
    const Status status = model_->load(rs->filePath(), rs->textFormat());
    const auto n = model_->records().size();
    if (!status) {
        count_->setText(
            QStringLiteral("%1 could not be read: %2").arg(file, dataControl_->explain(status)));
    } else if (n == 0) {
        count_->setText(QStringLiteral("No record of %1 is deleted.").arg(file));
    } else {
        count_->setText(n == 1 ? QStringLiteral("1 deleted record in %1").arg(file)
                               : QStringLiteral("%1 deleted records in %2").arg(n).arg(file));
    }
    undelete_->setEnabled(n > 0);
    // Resetting the model drops the selection, so the first row is chosen again and Enter has
    // something to act on.
    if (n > 0 && !grid_->selectionModel()->hasSelection()) {
        grid_->selectRow(0);
    }
}

// Returns a copy, which stays valid when a later reload replaces the model's list.
QList<std::uint32_t> DeletedWindow::records() const {
    return {model_->records().begin(), model_->records().end()};
}

void DeletedWindow::undeleteChosen() {
    QList<std::uint32_t> chosen;
    for (const QModelIndex& row : grid_->selectionModel()->selectedRows()) {
        chosen << model_->records()[static_cast<std::size_t>(row.row())];
    }
    // Selected rows need not come in file order. Sorting makes the last one the highest number:
    // choosing 7 and then 3 gives 3, 7, and undelete() moves the form to 7 if both succeed.
    std::sort(chosen.begin(), chosen.end());
    if (chosen.isEmpty()) {
        setNote(QStringLiteral("Choose the records to undelete first."));
        return;
    }
    undelete(chosen);
}

// Works through the records in the order given and stops at the first failure; those already
// restored stay restored. If 3 succeeds and 7 fails, the note says that record 3 is back and then
// why the rest was not undeleted.
void DeletedWindow::undelete(const QList<std::uint32_t>& records) {
    DataControl* control = dataControl_;
    const RecordSet* rs = control != nullptr ? control->recordset() : nullptr;
    if (rs == nullptr || records.isEmpty()) {
        setNote(rs == nullptr ? kDeletedNoTable : QString());
        return;
    }
    QList<std::uint32_t> back;
    Status failure;
    {
        // A handle of its own, closed with its locks before the form reads the table.
        auto table = dbase::Table::open(rs->filePath().toStdString(), dbase::OpenMode::ReadWrite);
        if (!table) {
            failure = table.status();
        }
        for (std::uint32_t recno : records) {
            // Status converts to true on success. A failed open also ends the loop here, before
            // the missing table could be dereferenced.
            if (!failure) {
                break;
            }
            failure = (*table)->setDeleted(recno, false);
            if (failure) {
                back << recno;
            }
        }
    }
    QString text;
    if (!back.isEmpty()) {
        text = back.size() == 1 ? QStringLiteral("Record %1 is back.").arg(back.front())
                                : QStringLiteral("Records %1 are back.").arg(recordList(back));
        // The form reads its table again, as its Refresh does, and shows the last of them.
        const Status refreshed = control->refresh();
        if (!refreshed) {
            control->reportError(refreshed);
            text += QStringLiteral(
                " The form shows it once the record you are editing is stored: correct it, "
                "then press Refresh there.");
        } else {
            // Taken from the records that were really restored, not from those asked for.
            const std::uint32_t show = back.back();
            control->userFind([show]() -> Result<Bookmark> { return Bookmark{show}; });
            text += QStringLiteral(" The form shows record %1 of the table.").arg(show);
        }
    }
    if (!failure) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) +
                QStringLiteral("Not undeleted: %1").arg(control->explain(failure));
    }
    // Reads the list again after a failure too, since some records may have been restored before
    // it.
    reload();
    setNote(text);
}

QString DeletedWindow::note() const {
    return note_->text();
}

void DeletedWindow::setNote(const QString& text) {
    note_->setText(text);
}

// Also serves a window that is already open: it is reloaded and brought to the front but not
// moved.
void DeletedWindow::showWindow() {
    setNote(QString());
    reload();
    if (!isVisible() && form_) {
        // Beside the form, on its screen, where there is room; else over it.
        const QRect owner = form_->frameGeometry();
        const QScreen* screen = form_->screen();
        const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
        const QSize size = frameGeometry().size();
        // Tried in order: right of the form, below it, left of it. QRect::right() is the last
        // pixel inside, hence the + 1: a form at x 100 and 400 wide has right() 499, so the window
        // starts at 500. Without a screen the room is empty, nothing fits and the window is not
        // moved.
        for (const QPoint at :
             {QPoint(owner.right() + 1, owner.top()), QPoint(owner.left(), owner.bottom() + 1),
              QPoint(owner.left() - size.width(), owner.top())}) {
            if (room.contains(QRect(at, size))) {
                move(at);
                break;
            }
        }
    }
    show();
    raise();
    activateWindow();
    grid_->setFocus(Qt::ShortcutFocusReason);
}

bool DeletedWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window goes with its form: hidden when the form is (its Close).
    if (event->type() == QEvent::Hide && watched == form_) {
        hide();
    }
    return QDialog::eventFilter(watched, event);
}

// The shortcut belongs to the form and goes with it. The data control is held weakly, so a key
// press after it is gone does nothing. The window is built on the first press; a form without a
// catalogue table gets only the record number column.
void installDeletedRecords(forms::Form* form, DataControl* dataControl) {
    const QPointer<DataControl> control(dataControl);
    auto* shortcut = new QShortcut(QKeySequence(kDeletedRecordsKey), form);
    QObject::connect(shortcut, &QShortcut::activated, form, [form, control] {
        if (!control) {
            return;
        }
        DeletedWindow* window = deletedWindowOf(form);
        if (window == nullptr) {
            const FormTable* table = tableForForm(form->objectName());
            window = new DeletedWindow(form, control,
                                       table != nullptr ? formFieldNames(*table) : QStringList());
        }
        window->showWindow();
    });
}

// Returns nullptr until the window was first made. Only direct children are searched, which
// suffices because the constructor makes the form its parent.
DeletedWindow* deletedWindowOf(const QWidget* form) {
    return form->findChild<DeletedWindow*>(kWindowName, Qt::FindDirectChildrenOnly);
}

}  // namespace tally::data
