/*
 * Turns key presses on a data form into record moves and undo on its DataControl, focus steps
 * between controls, and presses of the focused button. installDataFormKeys() links the tab chain
 * and makes one handler for the form. Its keyPress() tries the keys in turn: true says the key is
 * used up, false leaves it to the control that received it.
 */
#include "binding/formkeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "binding/datacontrol.h"
#include "forms/form.h"
#include "forms/keys.h"

namespace tally::data {

namespace {

// A text of several lines, whose Ctrl+Home and Ctrl+End move within it.
bool keepsDocumentKeys(const QWidget* w) {
    return qobject_cast<const QTextEdit*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr;
}

// A cell editor of a grid: it lies in the view's viewport.
bool isCellEditor(const QWidget* w) {
    // The nearest view above the widget decides. The viewport itself is no editor, nor is a header
    // or scroll bar, which lies in the view but outside its viewport.
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (const auto* view = qobject_cast<const QAbstractItemView*>(p)) {
            return w != view->viewport() && view->viewport()->isAncestorOf(w);
        }
    }
    return false;
}

class DataFormKeyHandler final : public forms::FormKeyHandler {
public:
    DataFormKeyHandler(forms::Form* form, DataControl* dataControl,
                       std::function<void()> nothingToUndo)
        : FormKeyHandler(form),
          dataControl_(dataControl),
          nothingToUndo_(std::move(nothingToUndo)) {}

    bool keyPress(QWidget* receiver, QKeyEvent* event) override {
        if (dataControl_.isNull()) {
            return false;
        }
        // Without the keypad flag, Ctrl+Home on the numeric pad equals Ctrl+Home on the main
        // block. Other modifiers still count, so Ctrl+Shift+Home is no record move.
        const QKeyCombination key(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
        if (key == kFirstRecordKey || key == kLastRecordKey) {
            if (keepsDocumentKeys(receiver)) {
                return false;
            }
            (void)(key == kFirstRecordKey ? dataControl_->userMoveFirst()
                                          : dataControl_->userMoveLast());
            return true;
        }
        if (key == kPreviousRecordKey) {
            (void)dataControl_->userMovePrevious();
            return true;
        }
        if (key == kNextRecordKey) {
            (void)dataControl_->userMoveNext();
            return true;
        }
        if (key == (Qt::CTRL | Qt::Key_Tab)) {
            forms::focusNeighbour(receiver, true);
            return true;
        }
        // Shift+Tab usually arrives from Qt as Key_Backtab, but Key_Tab with Shift is possible
        // too, so both are taken.
        if (key == (Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) ||
            key == (Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)) {
            forms::focusNeighbour(receiver, false);
            return true;
        }
        if (forms::isEscapeKey(event)) {
            if (isCellEditor(receiver)) {
                return false;  // the grid cancels the cell's edit
            }
            // An empty nothingToUndo_ is tested for, since calling an empty std::function throws.
            // The key is used up whatever the outcome.
            if (!dataControl_->undoRecord() && nothingToUndo_) {
                nothingToUndo_();
            }
            return true;
        }
        return pressFocusedButton(receiver, event);
    }

private:
    QPointer<DataControl> dataControl_;
    std::function<void()> nothingToUndo_;
};

}  // namespace

void installDataFormKeys(forms::Form* form, DataControl* dataControl, DataFormKeys keys) {
    forms::setTabChain(keys.tabOrder);
    new DataFormKeyHandler(form, dataControl, std::move(keys.nothingToUndo));
}

}  // namespace tally::data
