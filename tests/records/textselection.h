// Selecting text in a text box as a drag of the mouse would: the anchor at `from`, the cursor
// at `to`.
#pragma once

#include <QTextCursor>
#include <QTextEdit>

namespace tally::recordstest {

inline void select(QTextEdit* pane, int from, int to) {
    QTextCursor c = pane->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
}

}  // namespace tally::recordstest
