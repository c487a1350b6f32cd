#include "forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "forms/accessibility.h"
#include "forms/placement.h"
#include "forms/twips.h"
#include "forms/x11focus.h"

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

namespace {

const char* const kActivated = "tallyActivated";

// The windows activation is about: ordinary windows and dialogs, not menus, tooltips or
// popups, which never take the user's place.
bool takesPart(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// The window that `w` lies over: a form's owner form, another window's parent's window (a
// Find window lies over its form). nullptr for the main window and the help window.
const QWidget* lying(const QWidget* w) {
    if (const auto* form = qobject_cast<const Form*>(w)) {
        return Forms::instance().find(form->ownerForm());
    }
    return w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
}

bool liesOver(const QWidget* w, const QWidget* owner) {
    // No chain is longer than the windows there are (nor loops).
    const QWidget* at = w;
    for (int step = 0; step < 64; ++step) {
        at = lying(at);
        if (at == nullptr || at == w) {
            return false;
        }
        if (at == owner) {
            return true;
        }
    }
    return false;
}

// The windows the user can be in now, with what `keep` says of them.
template <typename Keep>
QWidget* lastIn(Keep keep) {
    QWidget* best = nullptr;
    quint64 bestAt = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!takesPart(w) || !w->isVisible() || w->isMinimized() || !keep(w)) {
            continue;
        }
        const quint64 at = Forms::instance().lastActivated(w);
        if (best == nullptr || at > bestAt) {
            best = w;
            bestAt = at;
        }
    }
    return best;
}

// Where the keyboard goes when `window` is to come forward: a modal box while one is open;
// for a disabled form, the window the user was last in of those over it; else the window.
QWidget* frontOf(QWidget* window) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    auto* form = qobject_cast<Form*>(window);
    if (form != nullptr && !form->isEnabled()) {
        QWidget* over = Forms::instance().frontmostOwnedBy(*form);
        return over != nullptr ? over : window;
    }
    return window;
}

// The window that `w` lies over farthest down: the main window for every form and its own
// windows; `w` itself for one that lies over nothing.
QWidget* baseOf(QWidget* w) {
    QWidget* base = w;
    for (int step = 0; step < 64; ++step) {
        auto* below = const_cast<QWidget*>(lying(base));
        if (below == nullptr || below == w) {
            break;
        }
        base = below;
    }
    return base;
}

// The nearest of `shown` that `w` lies over, else `base`.
const QWidget* shownBelow(const QWidget* w, const QWidget* base,
                          const std::vector<QWidget*>& shown) {
    const QWidget* at = w;
    for (int step = 0; step < 64; ++step) {
        at = lying(at);
        if (at == nullptr || at == base) {
            break;
        }
        if (std::find(shown.begin(), shown.end(), at) != shown.end()) {
            return at;
        }
    }
    return base;
}

// Raises the windows of `shown` that lie over `at`, each followed by those over it: the
// branch that holds `front` last, the others by when the user was last in them.
void raiseBranch(const QWidget* at, const QWidget* base, const std::vector<QWidget*>& shown,
                 const QWidget* front) {
    std::vector<QWidget*> over;
    for (QWidget* w : shown) {
        if (shownBelow(w, base, shown) == at) {
            over.push_back(w);
        }
    }
    const auto rank = [&shown, front](const QWidget* w) {
        quint64 latest = Forms::instance().lastActivated(w);
        for (const QWidget* above : shown) {
            if (liesOver(above, w)) {
                latest = std::max(latest, Forms::instance().lastActivated(above));
            }
        }
        return std::pair(w == front || liesOver(front, w), latest);
    };
    std::stable_sort(over.begin(), over.end(),
                     [&rank](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    for (QWidget* w : over) {
        w->raise();
        raiseBranch(w, base, shown, front);
    }
}

// Brings `front` to the front with every window between it and the window it lies over
// farthest down, each above the window it lies over, and gives it the keyboard. A window
// manager that keeps owned windows above their owner (openbox) has them so already; twm
// raises a clicked main window alone, over the forms it owns.
void bringForward(QWidget* front) {
    QWidget* base = baseOf(front);
    if (base == front) {
        front->raise();
    } else {
        std::vector<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (takesPart(w) && w->isVisible() && !w->isMinimized() && liesOver(w, base)) {
                shown.push_back(w);
            }
        }
        raiseBranch(base, base, shown, front);
    }
    front->activateWindow();
}

QWidget* widgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window) {
            return w;
        }
    }
    return nullptr;
}

// What the program adds to an X11 window manager's focus changes (x11focus.h): the keyboard
// offered to a disabled form goes where its activation is handed on to; a window blocked by a
// modal box brings the box forward.
X11FocusHooks x11FocusHooks() {
    X11FocusHooks hooks;
    hooks.target = [](QWindow* window) -> QWindow* {
        auto* form = qobject_cast<Form*>(widgetOf(window));
        if (form == nullptr || form->isEnabled() || !form->isVisible()) {
            return window;
        }
        QWidget* front = frontOf(form);
        return front->windowHandle() != nullptr ? front->windowHandle() : window;
    };
    hooks.blockedReached = [](QWindow* /*window*/) {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            bringForward(modal);
        }
    };
    return hooks;
}

}  // namespace

// Notes every activation of a window of the program, and a window that goes while the user
// was in it.
class Forms::ActivationWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* w = static_cast<QWidget*>(watched);
        if (!takesPart(w)) {
            return false;
        }
        if (event->type() == QEvent::WindowActivate) {
            Forms::instance().noteActivated(w);
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            Forms::instance().returnFromWindow(w);
        }
        return false;
    }
};

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    installFormAccessibility();
    installX11Focus(x11FocusHooks());
    Forms::instance().watchActivations();
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Form::~Form() {
    Forms::instance().forget(this);
}

void Form::setDesignGeometry(int left, int top, int width, int height) {
    design_ = QRect(twipsPoint(left, top), twipsSize(width, height));
    ownerAt_.reset();
    move(design_.topLeft());
    resize(design_.size());
}

void Form::placeByOwner() {
    const Form* owner = Forms::instance().find(owner_);
    if (owner == nullptr || owner == this || !owner->isVisible() || owner->design_.isEmpty() ||
        design_.isEmpty()) {
        return;
    }
    // As far as the owner moved since this form was last placed (since the owner's own design
    // place, the first time), this form moves too.
    const QPoint ownerAt = owner->pos();
    QRect place(pos() + (ownerAt - ownerAt_.value_or(owner->design_.topLeft())), size());
    ownerAt_ = ownerAt;
    if (reachesOwnersRight_) {
        const int right = owner->geometry().left() + owner->design_.width();
        place.setWidth(std::max(design_.width(), right - place.left()));
    }
    if (const QScreen* screen = owner->screen()) {
        place = keptInside(place, screen->availableGeometry());
    }
    // The frame's place, as pos() gives it and move() takes it: geometry() is the client
    // area's, which lies inside the frame the window manager puts around the window, so
    // setting it would move the form by the frame's border on every show.
    if (place.topLeft() != pos()) {
        move(place.topLeft());
    }
    if (place.size() != size()) {
        resize(place.size());
    }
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
        QWidget* front = frontOf(this);
        if (front != this) {
            bringForward(front);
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
    if (!isVisible()) {
        placeByOwner();
    }
    show();
    Forms::instance().noteActivated(this);
    Forms::instance().lastShown_ = Forms::instance().activations_;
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

QWidget* Forms::frontmostOwnedBy(const Form& owner) const {
    return lastIn([&owner](const QWidget* w) {
        const auto* form = qobject_cast<const Form*>(w);
        return (form == nullptr || !form->isUnloading()) && liesOver(w, &owner);
    });
}

void Forms::noteActivated(QWidget* window) {
    window->setProperty(kActivated, ++activations_);
}

quint64 Forms::lastActivated(const QWidget* window) const {
    return window->property(kActivated).toULongLong();
}

void Forms::watchActivations() {
    if (activationWatcher_ == nullptr && QCoreApplication::instance() != nullptr) {
        activationWatcher_ = new ActivationWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(activationWatcher_);
    }
}

void Forms::returnFromWindow(const QWidget* window) {
    const quint64 at = lastActivated(window);
    QWidget* before = lastIn([window](const QWidget* w) { return w != window; });
    // Only a window the user was in, and never the end of the program.
    if (at == 0 || before == nullptr || lastActivated(before) > at ||
        QCoreApplication::closingDown()) {
        return;
    }
    // Chosen now, before the window manager gives the keyboard to a window of its choice; once
    // the event loop is back, unless the program has shown a window meanwhile (the main window,
    // in a return protocol that hides the module form first).
    const bool pending = !returnTo_.isNull();
    returnTo_ = before;
    returnShown_ = lastShown_;
    if (pending) {
        return;  // the return already due goes to the window chosen last
    }
    QTimer::singleShot(0, activationWatcher_.data(), [this] {
        QWidget* target = returnTo_.data();
        returnTo_.clear();
        if (target == nullptr || !target->isVisible() || lastShown_ != returnShown_) {
            return;
        }
        bringForward(frontOf(target));
    });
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
