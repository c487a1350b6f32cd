// The Deleted Records window of a data form: the records of the form's table that are marked
// deleted (Delete on a form marks a record, it never removes it), with Undelete.
//
// Ctrl+Shift+D on the form opens it: a modeless window that belongs to the form (its child and
// a transient window of it, hidden with it; Esc closes it). Each row is one deleted record:
// its record number in the table file, as `tallydb deleted` numbers it, then the form's fields
// as the boxes show them. The list is read on a handle of its own, again when the form adds,
// deletes or re-reads records, and on Refresh.
//
// Undelete clears the mark of the chosen records (under each record's lock, as any change),
// then re-reads the form's table as its Refresh does (a pending edit is stored first; a write
// the table refuses is told as on any move) and makes the last of them the form's current
// record, so the form shows it at once.
//
// Controls (objectNames): `dlgDeleted`; `lblDeletedCount`; `grdDeleted`; `cmdUndelete` (the
// default button), `cmdDeletedRefresh`, `cmdDeletedClose`; `lblDeletedNote`.
#pragma once

#include <QDialog>
#include <QKeyCombination>
#include <QPointer>
#include <QStringList>
#include <cstdint>

#include "core/status.h"

class QAbstractTableModel;
class QLabel;
class QPushButton;
class QTableView;

namespace tally::forms {
class Form;
}

namespace tally::data {

class DataControl;
class DeletedRecordsModel;

// The key that opens the window on every data form.
inline constexpr QKeyCombination kDeletedRecordsKey = Qt::CTRL | Qt::SHIFT | Qt::Key_D;

// The notes the window shows.
inline const QString kDeletedNoTable = QStringLiteral("There is no table to look in.");

class DeletedWindow : public QDialog {
    Q_OBJECT
public:
    // `fields`: the form's fields in screen order.
    DeletedWindow(forms::Form* form, DataControl* dataControl, const QStringList& fields);
    ~DeletedWindow() override;

    // Reads the deleted records again.
    void reload();
    // The record numbers shown, in file order.
    QList<std::uint32_t> records() const;
    // Undeletes the records of the chosen rows; the note says how it went.
    void undeleteChosen();
    // Undeletes these records (numbers in the table file).
    void undelete(const QList<std::uint32_t>& records);
    QString note() const;
    QTableView* grid() const { return grid_; }

    // Shows the window beside its form, with the list read afresh.
    void showWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setNote(const QString& text);

    // Held as a widget, which it still is while it is being destroyed (its children go then).
    QPointer<QWidget> form_;
    QPointer<DataControl> dataControl_;
    DeletedRecordsModel* model_ = nullptr;
    QLabel* count_ = nullptr;
    QTableView* grid_ = nullptr;
    QPushButton* undelete_ = nullptr;
    QLabel* note_ = nullptr;
};

// Gives a data form its Deleted Records window (Ctrl+Shift+D).
void installDeletedRecords(forms::Form* form, DataControl* dataControl);
// The form's window, or nullptr before it was first opened.
DeletedWindow* deletedWindowOf(const QWidget* form);

}  // namespace tally::data
