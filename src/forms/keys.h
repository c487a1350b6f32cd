// The keyboard of a form as a whole, and the names a screen reader speaks for its controls.
//
// A FormKeyHandler sees every key press meant for a widget of its form's window before that
// widget does, so a form can take keys that a control would otherwise keep (Ctrl+Home in a
// text box) and leave alone the keys a control needs (a grid cell's Esc). Modal dialogs are
// windows of their own, so their keys never reach a form's handler.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QWidget;

namespace tally::forms {

class FormKeyHandler : public QObject {
    Q_OBJECT
public:
    // Handles the keys of `form`'s window; a child of the form, one per form.
    explicit FormKeyHandler(QWidget* form);
    ~FormKeyHandler() override;

    QWidget* form() const { return form_; }

    // A key press meant for `receiver` (the focus widget, or a widget the key propagates up
    // to when the one below left it). Returns true when the form took the key.
    virtual bool keyPress(QWidget* receiver, QKeyEvent* event) = 0;

    // The handler of the window `widget` belongs to, or nullptr.
    static FormKeyHandler* of(const QWidget* widget);

protected:
    // Enter or Return on a focused push button presses it, as Space does. True when it did.
    static bool pressFocusedButton(QWidget* receiver, const QKeyEvent* event);

private:
    QWidget* form_;
};

// The keys of a form without data: Enter (Return, or the keypad's Enter) presses a focused
// button, or else runs `enter`; Esc runs `escape`. An empty function leaves that key alone.
struct FormKeys {
    std::function<void()> enter;
    std::function<void()> escape;
};
void installFormKeys(QWidget* form, FormKeys keys);

// The section of the user guide that tells of a window (an anchor of the guide: "editors",
// "accounts", ...), where F1 opens it. A window without one of its own takes the section of
// the window it belongs to (its parent's, as a form's Find window), else none: the beginning.
void setHelpSection(QWidget* window, const QString& section);
QString helpSection(const QWidget* window);

// F1 in any window of the program runs `help` with the window it was pressed in (the window
// in front), unless a box that blocks every window is open: the guide could not be used then.
void installHelpKey(std::function<void(QWidget* window)> help);

// Whether a key press is Enter or Return (keypad too) or Esc, with no modifier but the
// keypad's.
bool isEnterKey(const QKeyEvent* event);
bool isEscapeKey(const QKeyEvent* event);

// Tab goes through `widgets` in this order and from the last back to the first; Shift+Tab the
// other way. Widgets that take no focus are passed over by Tab as always.
void setTabChain(const QList<QWidget*>& widgets);

// Moves the focus from `from` to the next (or previous) control that Tab reaches in its
// window, as Tab does from a control that does not keep Tab for itself.
void focusNeighbour(QWidget* from, bool next);

// A caption as a screen reader speaks it: without the access key's "&" ("&&" stays one "&")
// and without blanks at either end. "&Delete " is "Delete".
QString spokenCaption(const QString& caption);

// A push button's accessible name: its caption as spoken.
void nameButton(QAbstractButton* button);

// A box named by the label beside it: the label is its buddy, and its accessible name is
// `name` (a field name, without the label's colon).
void nameBox(QLabel* label, QWidget* box, const QString& name);

// A control with its objectName and the accessible name a screen reader speaks; returned, so
// that it can be made, named and kept in one expression.
template <typename W>
W* named(W* widget, const QString& name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

}  // namespace tally::forms
