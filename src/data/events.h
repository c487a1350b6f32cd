// The three handlers every data form gives its data control's events, and the store of
// every pending record before the program ends.
#pragma once

#include "data/catalogue.h"

namespace tally::forms {
class Form;
}

namespace tally::data {

class DataControl;

// The data-error messages, shown with the title "Data Event Error" and style 64.
extern const QString kRecordEditorDataError;
extern const QString kLedgerDataError;

// Connects reposition, validate and error of `data1` to the shared handlers on `form`:
// - reposition: screen-wide pointer to the default, then the caption "Record: " and the
//   1-based position; when the position cannot be read the caption stays as it was;
// - validate: screen-wide pointer to the hourglass; the parameters are left as they came;
// - error: the kind's message in a message box over `form`, then the form's own pointer to
//   the default (record editors go through both steps once more if either failed).
// The error handler leaves the response alone, so the control then shows the cause itself.
// It also gives the form its Find (data/finddialog.h).
void connectDataFormEvents(forms::Form* form, DataControl* data1, FormKind kind);

// Stores the pending record of every data control of every loaded form, as leaving it
// would. Returns false when one could not be stored; its error has then been shown and the
// caller should not end the program. Every other control is still stored.
bool storeAllPendingRecords();

}  // namespace tally::data
