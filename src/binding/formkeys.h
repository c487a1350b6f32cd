// The keyboard of every data form, the same on the record editors and the ledgers.
//
// - Ctrl+Home, Ctrl+Page Up, Ctrl+Page Down and Ctrl+End: first, previous, next and last
//   record, from any control of the form, by the very steps of the data control's arrows
//   (validate, write, reposition), so every message and rule of a move holds. A text box keeps
//   its text and cursor; a multi-line text (the notes pane) keeps Ctrl+Home and Ctrl+End for
//   the start and end of its own text.
// - Esc: a grid cell being edited cancels that edit first (the grid's own Esc); otherwise the
//   data control's undoRecord(). When there was nothing to undo, `nothingToUndo` runs (a
//   ledger's Close); on a record editor Esc then does no more.
// - Tab runs through `tabOrder`; Ctrl+Tab and Ctrl+Shift+Tab go on to the next or previous
//   control from any control, so they also leave one that keeps Tab for itself (the notes
//   pane types a tab, the grid goes from cell to cell).
// - Enter on a focused button presses it.
// Ctrl+F, F3 and Shift+F3 are Find's, shortcuts of the form that connectDataFormEvents() gives
// it (binding/finddialog.h); this handler sees only the key presses no shortcut took.
#pragma once

#include <QList>
#include <functional>

class QWidget;

namespace tally::forms {
class Form;
}

namespace tally::data {

class DataControl;

struct DataFormKeys {
    QList<QWidget*> tabOrder;
    std::function<void()> nothingToUndo;
};

void installDataFormKeys(forms::Form* form, DataControl* dataControl, DataFormKeys keys);

}  // namespace tally::data
