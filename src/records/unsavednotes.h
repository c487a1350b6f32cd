// Notes typed into a notes pane and not saved to a file, before the program ends.
//
// The notes belong to the editor, not to a record: the table never holds them, so ending the
// program loses what was not saved with Save Text. A pane's document says whether it changed
// since the form was built or since its last Open Text or Save Text.
#pragma once

#include <QStringList>

class QWidget;

namespace tally::records {

// The loaded record editors whose notes changed since they were last opened from or saved to
// a file, by their titles ("Vendors", "Sales Prospects"), in the order of the toolbar.
QStringList editorsWithUnsavedNotes();

// When some pane holds unsaved notes, asks once for all of them, over the window the user is
// in: Save runs each pane's Save Text in turn, Discard lets them go, Cancel keeps them.
// `sessionEnding` says the question comes from the desktop session's end rather than Exit.
// True when the program may end: nothing unsaved, Discard, or every pane saved; false on
// Cancel, or when a Save Text was cancelled or failed (its message told why).
bool settleUnsavedNotes(bool sessionEnding);

}  // namespace tally::records
