/*
 * Shows the records of a form's table in a grid that sorts and filters, and moves the form to the
 * record picked there. The ListModel holds the rows; the window passes it the settings of its
 * controls and moves the form through the DataControl, whose signals in turn keep the cells and
 * the chosen row in step. The table is opened late, by ensureOpen(), which the steps that read it
 * call first. Sorting, filtering and refreshing change row numbers, so each notes the chosen
 * record's number beforehand and looks it up again afterwards.
 */
#include "binding/listwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "binding/datacontrol.h"
#include "data/recordset.h"
#include "forms/busypointer.h"
#include "forms/form.h"
#include "forms/keys.h"
#include "forms/windowedtableview.h"
#include "reports/reportdialog.h"
#include "reports/tablelistreport.h"

namespace tally::data {

namespace {

// Both the window's object name and the key by which listWindowOf() finds it again under its form.
const QString kWindowName = QStringLiteral("dlgList");
const QKeySequence kListKey(Qt::CTRL | Qt::Key_L);
const QKeySequence kReportKey(Qt::CTRL | Qt::Key_P);
const QKeySequence kRefreshKey(Qt::Key_F5);
// Up to this many records a filter applies as the user types; above it, once typing pauses.
constexpr int kFilterAsTyped = 50'000;
constexpr int kFilterPauseMs = 300;
// Pixels kept for a window manager's frame around the window.
constexpr int kFrameAllowance = 24;

using forms::BusyPointer;
using forms::named;

// Keeps a form to one List window: an existing one is reused with its sort, filter and place. A
// form without a table in the catalogue gets nullptr, and Ctrl+L then does nothing.
ListWindow* ensureWindow(forms::Form* form, DataControl* dataControl) {
    if (ListWindow* existing = listWindowOf(form)) {
        return existing;
    }
    const FormTable* table = tableForForm(form->objectName());
    return table != nullptr ? new ListWindow(form, dataControl, *table) : nullptr;
}

}  // namespace

// Builds the controls and connections but reads no records; that waits for ensureOpen(). A null
// dataControl is allowed here: the window then just follows no form.
ListWindow::ListWindow(forms::Form* form, DataControl* dataControl, const FormTable& table)
    : OwnedToolWindow(form, kWindowName, table.title + QStringLiteral(" List"),
                      QStringLiteral("lists"),
                      forms::kToolWindowFlags | Qt::WindowMaximizeButtonHint),
      dataControl_(dataControl),
      table_(table) {
    const QString title = windowTitle();
    setSizeGripEnabled(true);

    // The order of these fields is the order of the grid's columns, so a column number is also an
    // index into fields_; ensureOpen(), sortBy() and report() rely on it.
    const reports::ListColumns columns = reports::listColumns(table.table);
    fields_ = columns.fields;

    auto* filterLabel = named(new QLabel(QStringLiteral("&Filter:")),
                              QStringLiteral("lblListFilter"), QStringLiteral("Filter"));
    filter_ = named(new QLineEdit, QStringLiteral("txtListFilter"), QStringLiteral("Filter"));
    filter_->setClearButtonEnabled(true);
    filter_->setPlaceholderText(QStringLiteral("Text to look for, as Find looks"));
    filterLabel->setBuddy(filter_);
    auto* inLabel = named(new QLabel(QStringLiteral("&In:")), QStringLiteral("lblListIn"),
                          QStringLiteral("In"));
    in_ = named(new QComboBox, QStringLiteral("cboListIn"), QStringLiteral("In"));
    // Index 0 carries no field name as data; query() takes it to mean every field of the list.
    in_->addItem(QStringLiteral("All fields"));
    for (const QString& f : fields_) {
        in_->addItem(f, f);
    }
    inLabel->setBuddy(in_);
    matchCase_ = named(new QCheckBox(QStringLiteral("Match &case")),
                       QStringLiteral("chkListMatchCase"), QStringLiteral("Match case"));
    wholeField_ = named(new QCheckBox(QStringLiteral("W&hole field")),
                        QStringLiteral("chkListWholeField"), QStringLiteral("Whole field"));

    model_ = new ListModel(this);
    grid_ = named(new forms::WindowedTableView, QStringLiteral("grdList"), title);
    grid_->view()->setObjectName(QStringLiteral("grdListView"));
    grid_->view()->setAccessibleName(title);
    grid_->rowScrollBar()->setObjectName(QStringLiteral("grdListScrollBar"));
    grid_->rowScrollBar()->setAccessibleName(QStringLiteral("Rows of the list"));
    grid_->setSourceModel(model_);
    QHeaderView* header = grid_->view()->horizontalHeader();
    header->setSectionsClickable(true);
    // The rows start in the table's own order, so no heading is marked until sortBy() has sorted
    // by one.
    header->setSortIndicatorShown(false);
    header->setToolTip(QStringLiteral("Click a heading to sort by it; again to reverse"));
    const int charWidth = fontMetrics().averageCharWidth();

    count_ = named(new QLabel, QStringLiteral("lblListCount"), QStringLiteral("Records shown"));
    note_ = named(new QLabel, QStringLiteral("lblListNote"), QStringLiteral("List note"));
    note_->setWordWrap(true);

    auto button = [](const char* name, const QString& caption, const QString& spoken,
                     const QString& tip) {
        auto* b = named(new QPushButton(caption), QLatin1String(name), spoken);
        b->setToolTip(tip);
        // Push buttons in a QDialog are auto-default unless told otherwise: the focused one would
        // take over Enter from Go to Record.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* go =
        button("cmdListGo", QStringLiteral("&Go to Record"), QStringLiteral("Go to Record"),
               QStringLiteral("Make the chosen record current on the form (Enter)"));
    go->setDefault(true);
    QPushButton* refresh =
        button("cmdListRefresh", QStringLiteral("&Refresh"), QStringLiteral("Refresh"),
               QStringLiteral("Read the table again (F5)"));
    QPushButton* reportButton =
        button("cmdListReport", QStringLiteral("Re&port\u2026"), QStringLiteral("Report"),
               QStringLiteral("Preview, print or save the list as a report (Ctrl+P)"));
    QPushButton* close = button("cmdListClose", QStringLiteral("Close"), QStringLiteral("Close"),
                                QStringLiteral("Close (Esc)"));

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filter_, 1);
    filterRow->addWidget(inLabel);
    filterRow->addWidget(in_);
    filterRow->addWidget(matchCase_);
    filterRow->addWidget(wholeField_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count_, 1);
    buttons->addWidget(go);
    buttons->addWidget(refresh);
    buttons->addWidget(reportButton);
    buttons->addWidget(close);
    auto* all = new QVBoxLayout(this);
    all->addLayout(filterRow);
    all->addWidget(grid_, 1);
    all->addWidget(note_);
    all->addLayout(buttons);
    // With characters 7 pixels wide, four fields give 7 * 22 * 4 + 60 = 676 pixels; six would give
    // 984 and are held to 900.
    resize(std::min(charWidth * 22 * static_cast<int>(fields_.size()) + 60, 900), 420);

    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    connect(filterTimer_, &QTimer::timeout, this, &ListWindow::applyFilter);
    // textEdited reports the user's typing but not setText(), so code that fills the box itself
    // has to call applyFilter().
    connect(filter_, &QLineEdit::textEdited, this, &ListWindow::filterEdited);
    // Connected only after the box is filled: adding its first item changes the current index,
    // which would otherwise run applyFilter() and open the table during construction.
    connect(in_, &QComboBox::currentIndexChanged, this, &ListWindow::applyFilter);
    connect(matchCase_, &QCheckBox::toggled, this, &ListWindow::applyFilter);
    connect(wholeField_, &QCheckBox::toggled, this, &ListWindow::applyFilter);
    connect(header, &QHeaderView::sectionClicked, this, &ListWindow::headerClicked);
    connect(grid_, &forms::WindowedTableView::activated, this, [this] { goToCurrent(); });
    connect(go, &QPushButton::clicked, this, &ListWindow::goToCurrent);
    connect(refresh, &QPushButton::clicked, this, &ListWindow::refreshList);
    connect(reportButton, &QPushButton::clicked, this, &ListWindow::report);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* refreshKey = new QShortcut(kRefreshKey, this);
    connect(refreshKey, &QShortcut::activated, this, &ListWindow::refreshList);
    auto* reportKey = new QShortcut(kReportKey, this);
    connect(reportKey, &QShortcut::activated, this, &ListWindow::report);
    // The key that opens the window from the form leads to the filter box here, with its text
    // selected so that typing replaces it.
    auto* focusFilter = new QShortcut(kListKey, this);
    connect(focusFilter, &QShortcut::activated, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    if (dataControl != nullptr) {
        // A move follows every write of this form: the cells show what it stored.
        connect(dataControl, &DataControl::reposition, model_, &ListModel::rereadCells);
        // Qt calls slots in the order they were connected, so the cells are read again before the
        // form's record is chosen in the list.
        connect(dataControl, &DataControl::reposition, this, &ListWindow::followForm);
        // This form's own additions and deletions show at once.
        connect(dataControl, &DataControl::rowsChanged, this, [this] {
            // A hidden window does not read the table on each change, and a table not yet opened
            // is not opened just for this.
            if (isVisible() && model_->isOpen()) {
                refreshList();
            }
        });
    }
    updateCount();
}

// Read afresh from the controls at each call. The filter and the report both use it, so they share
// one set of search rules.
FindQuery ListWindow::query() const {
    FindQuery q;
    q.text = filter_->text();
    q.matchCase = matchCase_->isChecked();
    q.wholeField = wholeField_->isChecked();
    q.locale = QLocale();
    if (in_->currentIndex() > 0) {
        q.fields << in_->currentData().toString();
    } else {
        q.fields = fields_;
    }
    return q;
}

// Opens the model on first need and answers true at once when it is open already. On failure the
// note says why and the caller just returns; nothing is remembered, so the next step tries again.
bool ListWindow::ensureOpen() {
    if (model_->isOpen()) {
        return true;
    }
    const RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    if (rs == nullptr) {
        setNote(kListNoTable);
        return false;
    }
    const reports::ListColumns columns = reports::listColumns(table_.table);
    QList<ListModel::Column> modelColumns;
    // The two lists run in parallel: entry i of the alignments belongs to field i.
    for (qsizetype i = 0; i < columns.fields.size(); ++i) {
        modelColumns.append({columns.fields[i], columns.alignments[i]});
    }
    const BusyPointer busy;
    // dataControl_ needs no null test in this branch, because rs was obtained from it.
    if (Status s = model_->open(rs->filePath(), modelColumns, rs->textFormat(), QLocale()); !s) {
        setNote(dataControl_->explain(s));
        return false;
    }
    // Takes up text entered in the filter box before the table was open, so the first rows shown
    // already fit it.
    if (!filter_->text().isEmpty()) {
        (void)model_->setFilter(query());
    }
    // Each column as wide as its field holds, within reason.
    const dbase::Table* file = model_->table();
    QHeaderView* header = grid_->view()->horizontalHeader();
    const int charWidth = fontMetrics().averageCharWidth();
    for (qsizetype c = 0; c < fields_.size(); ++c) {
        const int field = file->fieldIndex(fields_[c].toStdString());
        const int chars = field >= 0 ? file->fields()[static_cast<std::size_t>(field)].width : 10;
        // The longer of field width and heading counts, held to 6 to 28 characters, plus 2 for
        // margins: a field of 40 gets 28 + 2 = 30, a field of 1 headed by a two-letter name gets 6
        // + 2 = 8. A field not in the file counts as 10 wide.
        const int wanted = std::clamp(std::max(chars, static_cast<int>(fields_[c].size())), 6, 28);
        header->resizeSection(static_cast<int>(c), charWidth * (wanted + 2));
    }
    updateCount();
    return true;
}

QString ListWindow::countText() const {
    return count_->text();
}

QString ListWindow::note() const {
    return note_->text();
}

// An empty text clears the note and hides its label, which gives the room back to the grid. The
// accessible name carries the message too, so a screen reader can speak it.
void ListWindow::setNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
    note_->setAccessibleName(text.isEmpty() ? QStringLiteral("List note") : text);
}

void ListWindow::updateCount() {
    const QLocale locale;
    // Both numbers are grouped as the locale has it: 1234 of 5000 reads "1,234 of 5,000" in US
    // English.
    const QString text =
        QStringLiteral("%1 of %2")
            .arg(locale.toString(model_->rowCount()), locale.toString(model_->liveCount()));
    count_->setText(text);
    count_->setAccessibleName(QStringLiteral("%1 records shown").arg(text));
}

// The window must be visible before followForm() is called, which does nothing for a hidden one.
// If the form's record is not listed and no row is current, the first row is chosen, so Enter has
// something to act on. When the table cannot be opened, the note from ensureOpen() stays.
void ListWindow::showList() {
    placeBesideForm();
    show();
    raise();
    activateWindow();
    if (ensureOpen()) {
        setNote(QString());
        followForm();
        if (grid_->currentRow() < 0 && model_->rowCount() > 0) {
            grid_->setCurrentRow(0);
        }
    }
    grid_->view()->setFocus(Qt::ShortcutFocusReason);
}

bool ListWindow::goToCurrent() {
    if (!dataControl_ || !model_->isOpen()) {
        return false;
    }
    int row = grid_->currentRow();
    if (row < 0 && model_->rowCount() > 0) {
        row = 0;
        grid_->setCurrentRow(0);
    }
    // Record number 0 stands for no record in this window.
    const std::uint32_t recno = model_->recordAt(row);
    if (recno == 0) {
        return false;
    }
    // Tells two failures apart: userFind() writes the pending edit first and runs the lambda only
    // if that succeeded. If ran is still false the write was refused; otherwise the result of the
    // move is returned. The lambda captures locals by reference, so it must be run before
    // userFind() returns.
    bool ran = false;
    const bool moved = dataControl_->userFind([&]() -> Result<Bookmark> {
        ran = true;
        return Bookmark{static_cast<std::int64_t>(recno)};
    });
    if (!ran) {
        // The pending record was refused; its error has been shown.
        setNote(kListStoppedWrite);
        return false;
    }
    setNote(QString());
    return moved;
}

// Chooses the row of a record after the rows have changed. If record 57 is now filtered out, or
// recno is 0, the first row is taken; an empty list gets -1, no current row.
void ListWindow::selectRecord(std::uint32_t recno) {
    const int row = recno != 0 ? model_->rowOf(recno) : -1;
    grid_->setCurrentRow(row >= 0 ? row : (model_->rowCount() > 0 ? 0 : -1));
}

// Chooses the form's current record in the list. Unlike selectRecord(), it leaves the current row
// alone when the record is not listed, so a move on the form does not throw the user's place back
// to the top.
void ListWindow::followForm() {
    if (!isVisible() || !model_->isOpen() || !dataControl_ ||
        dataControl_->recordset() == nullptr) {
        return;
    }
    const Bookmark mark = dataControl_->recordset()->bookmark();
    if (!mark.isValid()) {
        return;
    }
    const int row = model_->rowOf(static_cast<std::uint32_t>(mark.recno));
    if (row >= 0) {
        grid_->setCurrentRow(row);
    }
}

void ListWindow::refreshList() {
    if (!ensureOpen()) {
        return;
    }
    // Kept as a record number because rows shift: when the record in row 3 is gone, what stood in
    // row 12 is in row 11.
    const std::uint32_t chosen = model_->recordAt(grid_->currentRow());
    const BusyPointer busy;
    if (Status s = model_->refresh(); !s) {
        // The data control may be gone while the window still stands; the status's own message
        // then serves.
        setNote(dataControl_ ? dataControl_->explain(s) : QString::fromStdString(s.message()));
        return;
    }
    setNote(QString());
    selectRecord(chosen);
    updateCount();
}

void ListWindow::sortBy(int column, Qt::SortOrder order) {
    if (!ensureOpen()) {
        return;
    }
    const std::uint32_t chosen = model_->recordAt(grid_->currentRow());
    {
        const BusyPointer busy;
        if (Status s = model_->sortBy(column, order); !s) {
            setNote(dataControl_ ? dataControl_->explain(s) : QString::fromStdString(s.message()));
            return;
        }
    }
    QHeaderView* header = grid_->view()->horizontalHeader();
    header->setSortIndicatorShown(model_->sortColumn() >= 0);
    // The column and order are read back from the model, so the mark shows what the model holds.
    // Setting it does not raise sectionClicked, so headerClicked() is not run again. After a sort
    // by -1 the mark is hidden.
    if (model_->sortColumn() >= 0) {
        header->setSortIndicator(model_->sortColumn(), model_->sortOrder());
    }
    selectRecord(chosen);
}

// The first click on column 2 sorts ascending, the second descending, the third ascending again; a
// click on another column starts ascending. Clicks do not lead back to the table's order, which
// takes sortBy() with -1.
void ListWindow::headerClicked(int column) {
    const bool again = column == model_->sortColumn();
    sortBy(column, again && model_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                      : Qt::AscendingOrder);
}

void ListWindow::filterEdited() {
    // Each edit restarts the single-shot timer. With 50,000 records or fewer it fires as soon as
    // the event loop is reached again; with 80,000 it waits until 300 ms have passed without an
    // edit.
    filterTimer_->start(model_->liveCount() <= kFilterAsTyped ? 0 : kFilterPauseMs);
}

void ListWindow::applyFilter() {
    // A check box or the In box may call this during the typing pause. The text is taken along
    // now, so the waiting timer would only filter a second time.
    filterTimer_->stop();
    if (!ensureOpen()) {
        return;
    }
    const std::uint32_t chosen = model_->recordAt(grid_->currentRow());
    {
        const BusyPointer busy;
        if (Status s = model_->setFilter(query()); !s) {
            setNote(dataControl_ ? dataControl_->explain(s) : QString::fromStdString(s.message()));
            return;
        }
    }
    setNote(QString());
    selectRecord(chosen);
    updateCount();
}

void ListWindow::report() {
    reports::ReportRequest r;
    r.kind = reports::ReportKind::TableList;
    r.table = table_.table;
    // The request names the sort field rather than its column number. An unsorted list leaves
    // sortField and order at their defaults.
    if (model_->sortColumn() >= 0) {
        r.sortField = fields_.value(model_->sortColumn());
        r.order = model_->sortOrder();
    }
    r.filter = query();
    reports::showReportDialog(this, r);
}

// The first time it shows, the window stands beside its form (to its right, else under it,
// else to its left) where the screen has room, else where it covers the least of the form;
// after that it stays where the user left it.
void ListWindow::placeBesideForm() {
    // Without an owner placed_ stays false, so a later show can still place the window.
    if (placed_ || owner() == nullptr) {
        return;
    }
    placed_ = true;
    // A window of 600 by 420 asks for 624 by 468: one allowance in width, two in height.
    placeBesideOwner(size() + QSize(kFrameAllowance, 2 * kFrameAllowance), kFrameAllowance,
                     {forms::Beside::Right, forms::Beside::Below, forms::Beside::Left},
                     /*coverLeast=*/true);
}

// Call this once for each form: a second shortcut on the same key would make it ambiguous, and Qt
// then activates neither.
void installList(forms::Form* form, DataControl* dataControl) {
    // The shortcut lives as long as the form, but the control may go earlier; the QPointer then
    // turns null and the key does nothing.
    const QPointer<DataControl> control(dataControl);
    auto* list = new QShortcut(kListKey, form);
    QObject::connect(list, &QShortcut::activated, form, [form, control] {
        if (control) {
            if (ListWindow* w = ensureWindow(form, control)) {
                w->showList();
            }
        }
    });
    const FormTable* table = tableForForm(form->objectName());
    if (table != nullptr && table->kind == FormKind::Ledger) {
        auto* report = new QShortcut(kReportKey, form);
        // The lambda holds its own copy of the table's name, so it does not depend on the
        // catalogue entry later.
        QObject::connect(report, &QShortcut::activated, form, [form, name = table->table] {
            reports::ReportRequest r;
            r.kind = reports::ReportKind::Ledger;
            r.table = name;
            reports::showReportDialog(form, r);
        });
    }
}

ListWindow* listWindowOf(const QWidget* form) {
    return forms::toolWindowOf<ListWindow>(form, kWindowName);
}

}  // namespace tally::data
