#include "forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "forms/accessibility.h"
#include "forms/twips.h"

namespace tally::forms {

// Watches a form's window for mouse presses: they reach the window before any widget, the
// menu bar and status bar included, and a disabled widget would drop them unseen.
class Form::WindowWatcher final : public QObject {
public:
    WindowWatcher(QObject* parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

    void watch(QWindow* window) {
        if (window != watched_) {
            if (watched_ != nullptr) {
                watched_->removeEventFilter(this);
            }
            watched_ = window;
            if (window != nullptr) {
                window->installEventFilter(this);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_ && event->type() == QEvent::MouseButtonPress) {
            onPress_();
        }
        return false;
    }

private:
    std::function<void()> onPress_;
    QPointer<QWindow> watched_;
};

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    installFormAccessibility();
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Form::~Form() {
    Forms::instance().forget(this);
}

void Form::setDesignGeometry(int left, int top, int width, int height) {
    move(twipsPoint(left, top));
    resize(twipsSize(width, height));
}

void Form::setNoTitleBar() {
    frameless_ = true;
    applyWindowFlags();
}

void Form::setOwnerForm(const QString& ownerName) {
    owner_ = ownerName;
    applyWindowFlags();
}

void Form::applyWindowFlags() {
    // X11 window managers are told the owner (WM_TRANSIENT_FOR) only for dialog-type windows,
    // so an owned form is one; the frameless hint keeps its look.
    Qt::WindowFlags flags = owner_.isEmpty() ? Qt::Window : Qt::Dialog;
    if (frameless_) {
        flags |= Qt::FramelessWindowHint;
    }
    if (flags != windowFlags()) {
        setWindowFlags(flags);
    }
}

void Form::attachToOwner() {
    QWindow* window = windowHandle();
    if (window == nullptr) {
        return;
    }
    QWindow* parent = nullptr;
    if (Form* owner = Forms::instance().find(owner_); owner != nullptr && owner != this) {
        if (owner->windowHandle() == nullptr) {
            owner->create();
        }
        parent = owner->windowHandle();
    }
    if (window->transientParent() != parent) {
        window->setTransientParent(parent);
    }
}

void Form::noteActivated() {
    activated_ = ++Forms::instance().activations_;
}

void Form::handOffActivation() {
    if (handOffPending_) {
        return;
    }
    handOffPending_ = true;
    // Not inside the activation itself: the handler that disabled this form may still be
    // running (a return protocol enables it again right after showing it).
    QTimer::singleShot(0, this, [this] {
        handOffPending_ = false;
        if (isEnabled() || !isVisible() || unloading_) {
            return;
        }
        // A modal box open over a form (a data error over its editor) is where the user is:
        // it comes to the front, never the form it blocks.
        QWidget* front = QApplication::activeModalWidget();
        if (front == nullptr) {
            front = Forms::instance().frontmostOwnedBy(*this);
        }
        if (front != nullptr) {
            front->raise();
            front->activateWindow();
        }
    });
}

void Form::setMousePointer(int pointer) {
    if (pointer == pointer_) {
        return;
    }
    pointer_ = pointer;
    Forms::instance().trace(QStringLiteral("pointer %1 %2").arg(objectName()).arg(pointer));
    if (pointer == kPointerHourglass) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void Form::showModeless() {
    Forms::instance().trace(QStringLiteral("show ") + objectName());
    show();
    noteActivated();
    raise();
    activateWindow();
}

void Form::hideForm() {
    Forms::instance().trace(QStringLiteral("hide ") + objectName());
    hide();
}

void Form::setFormEnabled(bool enabled) {
    Forms::instance().trace(QStringLiteral("enable %1 %2").arg(objectName()).arg(enabled ? 1 : 0));
    setEnabled(enabled);
}

void Form::unloadForm() {
    if (unloading_) {
        return;
    }
    Forms::instance().trace(QStringLiteral("unload ") + objectName());
    unloading_ = true;
    // The form may be unloaded from inside one of its own handlers (the splash timer), so it
    // is hidden and silenced now and destroyed once control is back in the event loop.
    for (QTimer* t : findChildren<QTimer*>()) {
        t->stop();
    }
    hide();
    Forms::instance().forget(this);
    deleteLater();
}

bool Form::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            // Sent after the window is created and before it is mapped: the window manager
            // reads the owner as the window appears, on every show.
            attachToOwner();
            if (windowWatcher_ == nullptr) {
                windowWatcher_ = new WindowWatcher(this, [this] {
                    if (!isEnabled()) {
                        handOffActivation();
                    }
                });
            }
            windowWatcher_->watch(windowHandle());
            break;
        case QEvent::WindowActivate:
            noteActivated();
            if (!isEnabled()) {
                handOffActivation();
            }
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    Q_EMIT mouseMoved(static_cast<int>(event->buttons()), static_cast<int>(event->modifiers()),
                      static_cast<float>(pixelsToTwips(p.x())),
                      static_cast<float>(pixelsToTwips(p.y())));
}

void Form::closeEvent(QCloseEvent* event) {
    // A close request from the window manager (a close box, Alt+F4) is refused: a form is
    // hidden or unloaded only by its own handlers. A bare hide would skip a module form's
    // return protocol and leave the main window disabled with nothing to give control back.
    // Subclasses may do otherwise.
    event->ignore();
}

Forms& Forms::instance() {
    static Forms registry;
    return registry;
}

void Forms::registerForm(const QString& name, Factory factory) {
    factories_[name] = std::move(factory);
}

bool Forms::isRegistered(const QString& name) const {
    return factories_.count(name) != 0;
}

Form* Forms::find(const QString& name) const {
    auto it = loaded_.find(name);
    return it == loaded_.end() ? nullptr : it->second;
}

Form* Forms::show(const QString& name, const std::function<void(Form&)>& init) {
    Form* form = find(name);
    if (form == nullptr) {
        auto f = factories_.find(name);
        if (f == factories_.end()) {
            return nullptr;
        }
        trace(QStringLiteral("load ") + name);
        std::unique_ptr<Form> created = f->second();
        form = created.release();
        loaded_[name] = form;
        if (init) {
            init(*form);
        }
        form->load();
        if (form->isUnloading()) {
            return nullptr;
        }
    }
    form->showModeless();
    return form;
}

Form* Forms::frontmostOwnedBy(const Form& owner) const {
    Form* front = nullptr;
    const Form* current = &owner;
    // Each step goes one level down; no chain is longer than the forms loaded (nor loops).
    for (std::size_t depth = 0; depth < loaded_.size(); ++depth) {
        Form* next = nullptr;
        for (const auto& [name, form] : loaded_) {
            if (form != current && form->isVisible() && !form->isUnloading() &&
                find(form->ownerForm()) == current &&
                (next == nullptr || form->activated_ > next->activated_)) {
                next = form;
            }
        }
        if (next == nullptr) {
            break;
        }
        front = next;
        current = next;
    }
    return front;
}

void Forms::forget(Form* form) {
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        if (it->second == form) {
            loaded_.erase(it);
            return;
        }
    }
}

void Forms::unloadAll() {
    while (!loaded_.empty()) {
        Form* form = loaded_.begin()->second;
        loaded_.erase(loaded_.begin());
        delete form;
    }
    setScreenPointer(kPointerDefault);
}

void Forms::reset() {
    unloadAll();
    factories_.clear();
    mainForm_.clear();
    trace_ = nullptr;
}

void Forms::setScreenPointer(int pointer) {
    if (pointer == screenPointer_) {
        return;
    }
    trace(QStringLiteral("screen %1").arg(pointer));
    // At most one override cursor of ours is on Qt's stack, whatever values come in turn.
    if (overrideCursorSet_) {
        QGuiApplication::restoreOverrideCursor();
        overrideCursorSet_ = false;
    }
    screenPointer_ = pointer;
    if (pointer == kPointerHourglass) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        overrideCursorSet_ = true;
    }
}

}  // namespace tally::forms
