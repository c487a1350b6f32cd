#include "forms/keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <map>

namespace tally::forms {

namespace {

// The handlers by the form whose window they serve.
std::map<const QWidget*, FormKeyHandler*>& handlers() {
    static std::map<const QWidget*, FormKeyHandler*> map;
    return map;
}

// One filter on the application passes each key press to the handler of the window it is
// meant for, before the widget's own filters and handlers see it. Key presses that a widget
// leaves propagate to its parent and come by once more, with the parent as receiver.
class KeyDispatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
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
