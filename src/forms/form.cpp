#include "forms/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "forms/twips.h"

namespace tally::forms {

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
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
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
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
    if (!owner_.isEmpty() && windowHandle() == nullptr) {
        if (Form* owner = Forms::instance().find(owner_)) {
            create();
            if (owner->windowHandle() != nullptr && windowHandle() != nullptr) {
                windowHandle()->setTransientParent(owner->windowHandle());
            }
        }
    }
    show();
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
