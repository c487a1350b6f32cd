// DataControl (`Data1`): opens one table of the data folder, keeps its record set and
// current record, binds text boxes, labels and a grid to that record, and raises the
// validate, reposition and error events.
//
// Contract, as every data form relies on it:
// - open() runs when the form is first loaded. On success the first live record is current
//   (none for an empty table) and reposition is raised. On failure the control has no record
//   set, error is raised, and every later operation fails with a Status.
// - A user move (the arrow buttons, a grid row change) raises validate(action, save); then, if
//   the bound values of the current record changed, writes them; then moves and raises
//   reposition. If the write fails it raises error(cause, response), then, unless the handler
//   set the response to 0, tells the user the cause (message box "Data Event Error" with
//   explain(cause)); it stays on the record and keeps every typed value. The hourglass set by
//   validate stays until the next reposition.
// - A new record (addNew) left without any change is dropped, not stored blank. On a record
//   another user deleted (RecordSet::currentWasDeleted()), addNew writes nothing: the new
//   record holds what the boxes show, so the entries refused there can be stored.
// - With no current record (an empty table) the bound text boxes are read-only, and a key that
//   types text into one begins a new record first (addNew; a failure raises error), so the
//   typing lands in that record and nothing typed vanishes. A box that takes no typing at all
//   (no record set, a field the table lacks, readOnly) shows the form's background.
// - The caption's tooltip (and accessible description) gives the current record's position
//   among the records and its record number in the table file, the number tallydb uses.
// - The command operations (addNew, deleteCurrent, moveNext, updateRecord, refresh,
//   setBookmark) raise validate/reposition like a move but do NOT raise error: they return the
//   Status, and the form decides (drop it, or reportError()).
// - A bound field that the opened table lacks raises error and its cause once, after the
//   opening reposition; the table stays open and only that control stays empty and read-only.
// - A validate handler may cancel an action by setting it to kActionCancel, or drop the edits
//   by setting save to 0; an error handler that sets the response to 0 suppresses the
//   control's own message. The program's error handler does (it shows one box with the
//   form's message and explain(cause)); its validate handler changes neither parameter.
// - The strip's parts are named after the control: <name>_first, _prev, _next, _last and
//   _caption. The arrows never leave the table while it has records. On an empty table an
//   arrow looks for records other users have added: none, and nothing is raised; some, and
//   the first becomes current (validate, reposition). Each arrow has a key (kFirstRecordKey
//   .. kLastRecordKey; binding/formkeys.h installs them) that runs the same user move, and a
//   tooltip naming it.
// - undoRecord() (Esc) drops what the current record holds unwritten and raises reposition;
//   it writes nothing and raises neither validate nor error.
// All of it is synchronous, on the GUI thread.
#pragma once

#include <QKeyCombination>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace tally::data {

class RecordSet;
struct Bookmark;

// The title of every data-error message: the control's own and the data forms' handlers'.
inline const QString kDataErrorTitle = QStringLiteral("Data Event Error");

// Validate actions, as the events pass them (validate()'s action).
inline constexpr int kActionCancel = 0;
inline constexpr int kActionMoveFirst = 1;
inline constexpr int kActionMovePrevious = 2;
inline constexpr int kActionMoveNext = 3;
inline constexpr int kActionMoveLast = 4;
inline constexpr int kActionAddNew = 5;
inline constexpr int kActionUpdate = 6;
inline constexpr int kActionDelete = 7;
inline constexpr int kActionFind = 8;
inline constexpr int kActionBookmark = 9;
inline constexpr int kActionClose = 10;
inline constexpr int kActionUnload = 11;

// The keys of the four arrows: keys a text box has no use for beyond its own line.
inline constexpr QKeyCombination kFirstRecordKey = Qt::CTRL | Qt::Key_Home;
inline constexpr QKeyCombination kPreviousRecordKey = Qt::CTRL | Qt::Key_PageUp;
inline constexpr QKeyCombination kNextRecordKey = Qt::CTRL | Qt::Key_PageDown;
inline constexpr QKeyCombination kLastRecordKey = Qt::CTRL | Qt::Key_End;

class DataControl : public QWidget {
    Q_OBJECT
public:
    explicit DataControl(QWidget* parent = nullptr);
    ~DataControl() override;

    // Design settings.
    QString databaseName;  // the data folder
    QString recordSource;  // the table name
    bool readOnly = false;

    // Opens recordSource in databaseName (see contract above).
    Status open();
    // Lets go of the table (its record set, its locks), so that its folder can be restored:
    // pending edits are dropped (store them first), the bound controls go blank and
    // read-only, and every operation fails until open() takes the table again.
    void close();
    // The file operations of this control's table (the system's unless set): for the next
    // open() and the record set open now alike. For tests that make the table's writes fail;
    // `env` must outlive the control.
    void setEnv(dbase::Env& env);
    // The open record set, or nullptr when the table could not be opened.
    RecordSet* recordset() const;

    QString caption() const;
    void setCaption(const QString& caption);

    // Bindings by field name. A text box's entry limit is set by the form, not here.
    void bind(QLineEdit* box, const QString& field);
    void bind(QLabel* label, const QString& field);

    // The value the bound controls show for a field of the current record (pending edits
    // included), and a pending edit from any bound control (text box or grid cell).
    QString value(const QString& field) const;
    void setPendingValue(const QString& field, const QString& text);

    // User moves: the arrow buttons call these. Return false when the move did not happen.
    bool userMoveFirst();
    bool userMovePrevious();
    bool userMoveNext();
    bool userMoveLast();
    // Makes the record at this 0-based live position current, as a user move (the grid).
    bool userMoveTo(int position);
    // Find as a user move (validate's action kActionFind): the pending record is written
    // first, and a write that fails raises error and stops the find (false); then `locate`
    // runs over the stored records and names the record to make current (an invalid
    // bookmark: none, the current record stays); reposition follows. On an empty table it
    // first picks up the records other users have added, as an arrow does, and looks there.
    bool userFind(const std::function<Result<Bookmark>()>& locate);

    // Command operations (see contract above).
    Status addNew();
    // Gives the keyboard focus to the first bound box, in the order bound, that takes typing
    // now (the forms' Add puts it there). False when none does.
    bool focusFirstTypingBox();
    Status deleteCurrent();
    Status moveNext();
    Status updateRecord();  // the save-record operation: pending values into the current record
    Status refresh();       // re-read the table; the first record becomes current
    Status setBookmarkToLastModified();

    // Esc: the current record's edits not yet written are dropped, and the bound controls
    // show the stored values again; a record begun by Add is dropped, and the record that was
    // current before it becomes current again (the last record when that one is gone, none in
    // an empty table). Then reposition is raised, whatever there was to drop, as after a move
    // (the forms' handler resets there the hourglass a refused write left). Nothing is
    // written. Returns whether there was anything to drop; false too without a record set,
    // and nothing is raised then.
    bool undoRecord();

    // Writes the pending record as leaving it would (used before the program ends). On
    // failure raises error and shows the cause, like a failed move, and returns false.
    bool storePending();
    // The same write, raising no error and showing nothing, for an end nobody can be asked
    // about: the caller tells the cause. The typed values stay pending on failure.
    Status storePendingQuietly();

    // Raises error for a failed command operation, then shows the cause (unless the handler
    // set the response to 0).
    void reportError(const Status& status);
    // The cause of a data error of this control in plain words with what to do next
    // (explainDataError() in the record set's format, the user's when none is open).
    QString explain(const Status& cause) const;
    dbase::TextFormat textFormat() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void validate(int& action, int& save);
    void reposition();
    void error(const tally::Status& cause, int& response);
    // The current record or its shown values changed (bound controls were refreshed).
    void currentChanged();
    // Rows were added, removed or re-read (the grid re-counts).
    void rowsChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tally::data
