// The three handlers every data form gives its data control's events, and the store of
// every pending record before the program ends.
#pragma once

#include <QStringList>

#include "data/catalogue.h"

namespace tally::forms {
class Form;
}

namespace tally::data {

class DataControl;

// The data forms' own messages, the first paragraph of every data-error box (title
// "Data Event Error", style 64).
extern const QString kRecordEditorDataError;
extern const QString kLedgerDataError;

// The record caption while a record begun by Add (or by typing into an empty table) is
// current: it has no position until it is stored.
extern const QString kNewRecordCaption;

// The text of the one data-error box: the form's message, a blank line, then the cause in
// plain words and what to do next (DataControl::explain()).
QString dataErrorText(const QString& formMessage, const QString& explanation);

// Connects reposition, validate and error of `dataControl` to the shared handlers on `form`:
// - reposition: screen-wide pointer to the default, then the caption "Record: " and the
//   1-based position, kNewRecordCaption on a new record, empty on an empty table; when the
//   position cannot be read otherwise the caption stays as it was;
// - validate: screen-wide pointer to the hourglass; the parameters are left as they came;
// - error: one message box over `form` with dataErrorText() of the kind's message and the
//   cause, then the form's own pointer to the default (record editors go through both steps
//   once more if either failed); it sets the response to 0, so the control shows no box of
//   its own. The hourglass stays until the next reposition, as the form's message says.
// It also gives the form its Find (binding/finddialog.h) and its List window
// (binding/listwindow.h).
void connectDataFormEvents(forms::Form* form, DataControl* dataControl, FormKind kind);

// Stores the pending record of every data control of every loaded form, as leaving it
// would. Returns false when one could not be stored; its error has then been shown and the
// caller should not end the program. Every other control is still stored.
bool storeAllPendingRecords();

// The same store for an end nobody can be asked about (a signal, a session that allows no
// questions): nothing is shown. Returns, for each record that could not be stored, a report in
// plain words: the form, the table file, the cause and what was typed.
QStringList storeAllPendingRecordsQuietly();

}  // namespace tally::data
