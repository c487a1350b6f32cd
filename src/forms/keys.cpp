#include "forms/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QWidget>
#include <map>

namespace tally::forms {

namespace {

// The handlers by the form whose window they serve.
std::map<const QWidget*, FormKeyHandler*>& handlers() {
    static std::map<const QWidget*, FormKeyHandler*> map;
    return map;
}

// A button's access key (Alt+A) on a form presses the button at once. Qt would press it a tenth
// of a second later, after showing it down, and what the user typed meanwhile would go to the
// box used last, not to the box Add puts the focus in.
bool pressAtOnce(QObject* watched, const QShortcutEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || event->isAmbiguous() || FormKeyHandler::of(button) == nullptr ||
        !button->isEnabled()) {
        return false;
    }
    button->click();
    return true;
}

// One filter on the application passes each key press to the handler of the window it is
// meant for, before the widget's own filters and handlers see it. Key presses that a widget
// leaves propagate to its parent and come by once more, with the parent as receiver.
class KeyDispatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            return pressAtOnce(watched, static_cast<QShortcutEvent*>(event));
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* receiver = static_cast<QWidget*>(watched);
        FormKeyHandler* handler = FormKeyHandler::of(receiver);
        return handler != nullptr && handler->keyPress(receiver, static_cast<QKeyEvent*>(event));
    }
};

void ensureDispatcher() {
    static QPointer<KeyDispatcher> dispatcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (dispatcher.isNull() && app != nullptr) {
        dispatcher = new KeyDispatcher(app);
        app->installEventFilter(dispatcher);
    }
}

Qt::KeyboardModifiers plainModifiers(const QKeyEvent* event) {
    return event->modifiers() & ~Qt::KeypadModifier;
}

class SimpleFormKeys final : public FormKeyHandler {
public:
    SimpleFormKeys(QWidget* form, FormKeys keys) : FormKeyHandler(form), keys_(std::move(keys)) {}

    bool keyPress(QWidget* receiver, QKeyEvent* event) override {
        if (isEnterKey(event)) {
            if (pressFocusedButton(receiver, event)) {
                return true;
            }
            if (keys_.enter) {
                keys_.enter();
                return true;
            }
        } else if (isEscapeKey(event) && keys_.escape) {
            keys_.escape();
            return true;
        }
        return false;
    }

private:
    FormKeys keys_;
};

const char* const kHelpSection = "tallyHelpSection";

// F1, seen before any widget of any window: no control has a use of its own for it.
class HelpKey final : public QObject {
public:
    HelpKey(QObject* parent, std::function<void(QWidget*)> help)
        : QObject(parent), help_(std::move(help)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || plainModifiers(key) != Qt::NoModifier) {
            return false;
        }
        // A box that blocks every window (a message box) would block the guide too; one that
        // blocks only the window it lies over (the Reports window) leaves it usable.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->windowModality() == Qt::ApplicationModal) {
            return false;
        }
        help_(static_cast<QWidget*>(watched)->window());
        return true;
    }

private:
    std::function<void(QWidget*)> help_;
};

bool reachedByTab(const QWidget* w, const QWidget* window) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
           w->isEnabled() && w->isVisibleTo(window) && w->window() == window;
}

}  // namespace

FormKeyHandler::FormKeyHandler(QWidget* form) : QObject(form), form_(form) {
    ensureDispatcher();
    handlers()[form] = this;
}

FormKeyHandler::~FormKeyHandler() {
    auto it = handlers().find(form_);
    if (it != handlers().end() && it->second == this) {
        handlers().erase(it);
    }
}

FormKeyHandler* FormKeyHandler::of(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    auto it = handlers().find(widget->window());
    return it == handlers().end() ? nullptr : it->second;
}

bool FormKeyHandler::pressFocusedButton(QWidget* receiver, const QKeyEvent* event) {
    // Keys go to the focus widget: a button that receives one has the focus.
    auto* button = qobject_cast<QPushButton*>(receiver);
    if (button == nullptr || !isEnterKey(event)) {
        return false;
    }
    button->click();
    return true;
}

void installFormKeys(QWidget* form, FormKeys keys) {
    new SimpleFormKeys(form, std::move(keys));
}

bool isEnterKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           plainModifiers(event) == Qt::NoModifier;
}

bool isEscapeKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape && plainModifiers(event) == Qt::NoModifier;
}

void setTabChain(const QList<QWidget*>& widgets) {
    for (qsizetype i = 1; i < widgets.size(); ++i) {
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
    }
}

void focusNeighbour(QWidget* from, bool next) {
    QWidget* window = from->window();
    QWidget* w = from;
    // The focus chain is a ring over every widget of the window: one round at most.
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == nullptr || w == from) {
            return;
        }
        if (reachedByTab(w, window)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void setHelpSection(QWidget* window, const QString& section) {
    window->setProperty(kHelpSection, section);
}

QString helpSection(const QWidget* window) {
    // Up the windows it belongs to; no chain is longer than a few windows.
    for (const QWidget* w = window; w != nullptr;
         w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr) {
        const QVariant section = w->property(kHelpSection);
        if (section.isValid()) {
            return section.toString();
        }
    }
    return {};
}

void installHelpKey(std::function<void(QWidget* window)> help) {
    static QPointer<HelpKey> installed;
    QCoreApplication* app = QCoreApplication::instance();
    delete installed.data();
    if (app != nullptr && help) {
        installed = new HelpKey(app, std::move(help));
        app->installEventFilter(installed);
    }
}

QString spokenCaption(const QString& caption) {
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                spoken += u'&';
                ++i;
            }
            continue;
        }
        spoken += caption[i];
    }
    return spoken.trimmed();
}

void nameButton(QAbstractButton* button) {
    button->setAccessibleName(spokenCaption(button->text()));
}

void nameBox(QLabel* label, QWidget* box, const QString& name) {
    label->setBuddy(box);
    box->setAccessibleName(name);
}

}  // namespace tally::forms
