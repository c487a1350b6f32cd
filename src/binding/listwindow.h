// The List window of a data form: every live record of the form's table in a grid, the
// form's fields as columns, to look through, sort, filter, report on, and pick a record from.
//
// Ctrl+L on the form opens it: a modeless window that belongs to the form (its child and a
// transient window of it, hidden with it; Esc closes it). A click on a column's header sorts
// by that column, a second click the other way round (data/listmodel.h: text in the user's
// collation, numbers and dates by value). The filter box keeps the records that Find would
// find, in all fields or one. The count says how many records are shown of how many live
// ones ("37 of 412").
//
// Enter, a double click or Go to Record makes the chosen record current on the form as a
// user move of its data control (DataControl::userFind): a pending edit is written first, and
// a write the table refuses is told as on any move and leaves the form where it was. The list
// reads the table on a handle of its own; Refresh (F5) reads it again with what other users
// added, changed or deleted, and it reads it again by itself when this form adds or deletes a
// record. The window's Report (Ctrl+P) opens the Reports window on the list as it shows it.
//
// Controls (objectNames): `dlgList`; `lblListFilter`, `txtListFilter`; `lblListIn`,
// `cboListIn` ("All fields", then the form's fields); `chkListMatchCase`,
// `chkListWholeField`; `grdList` (its table `grdListView`, its scroll bar
// `grdListScrollBar`); `lblListCount`; `cmdListGo` (the default button), `cmdListRefresh`,
// `cmdListReport`, `cmdListClose`; `lblListNote`.
#pragma once

#include <QPointer>
#include <QStringList>

#include "data/catalogue.h"
#include "data/find.h"
#include "data/listmodel.h"
#include "forms/toolwindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tally::forms {
class Form;
class WindowedTableView;
}  // namespace tally::forms

namespace tally::data {

class DataControl;

// The notes the window shows.
inline const QString kListNoTable = QStringLiteral("There is no table to list.");
inline const QString kListStoppedWrite =
    QStringLiteral("The record on the form could not be stored, so it stays current.");

class ListWindow : public forms::OwnedToolWindow {
    Q_OBJECT
public:
    ListWindow(forms::Form* form, DataControl* dataControl, const FormTable& table);

    ListModel* model() const { return model_; }
    forms::WindowedTableView* grid() const { return grid_; }
    // "37 of 412".
    QString countText() const;
    QString note() const;

    // Ctrl+L: shows the window in front, its table read on the first show, the form's current
    // record chosen in the list.
    void showList();
    // Makes the record of the list's current row current on the form; false when there is
    // none or the form's data control did not move.
    bool goToCurrent();
    // Reads the table again; filter and sort stay, and so does the chosen record where it is
    // still listed.
    void refreshList();
    // Sorts by a column (-1: the table's order).
    void sortBy(int column, Qt::SortOrder order);
    // The filter as the controls say, applied now.
    void applyFilter();
    // The Reports window on the list: its table, sort and filter.
    void report();

private:
    FindQuery query() const;
    bool ensureOpen();
    void headerClicked(int column);
    void filterEdited();
    void selectRecord(std::uint32_t recno);
    void followForm();
    void updateCount();
    void setNote(const QString& text);
    void placeBesideForm();

    QPointer<DataControl> dataControl_;
    FormTable table_;
    QStringList fields_;
    ListModel* model_ = nullptr;
    forms::WindowedTableView* grid_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QComboBox* in_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeField_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* note_ = nullptr;
    QTimer* filterTimer_ = nullptr;
    bool placed_ = false;
};

// Gives a data form its List window (Ctrl+L) and, on a ledger, the Reports window on its
// ledger for a period (Ctrl+P; a record editor keeps Ctrl+P clear of its Print Text).
void installList(forms::Form* form, DataControl* dataControl);

// The form's List window once Ctrl+L has made it, else nullptr.
ListWindow* listWindowOf(const QWidget* form);

}  // namespace tally::data
