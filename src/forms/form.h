// Forms: windows built from a fixed design, each existing at most once per run.
//
// A Form is created by the registry (Forms) on its first show, never directly by program
// code, and lives until it is unloaded or the program ends. Its constructor builds the
// design's controls; load() is the form's load handler and runs inside that first show,
// before the show returns. Show, hide, unload, the enabled flag and the mouse pointers go
// through the methods here so that tests can trace their order.
//
// Window ownership: a form with an owner (setOwnerForm) is a transient of its owner's window
// (X11 WM_TRANSIENT_FOR, the xdg toplevel parent on Wayland), set again on every show, so no
// window manager stacks the owner above it. It keeps its place relative to its owner: its
// design place while the owner stands at its own, and as the user left it, moved as far as
// the owner has moved since.
//
// Activation, one rule: the window the user was last in comes forward. A disabled form that
// the desktop activates or clicks hands the activation on to the window, of those that lie
// over it (the forms it owns, directly or through other forms, and their own windows such as
// a Find window), that was shown or active last; while a modal box is open, that box. A window
// of the program that the user was in and that goes (a Find window closed, a ledger's Close,
// the help window) hands the keyboard back to the window the user was in before it.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "forms/twips.h"

namespace tally::forms {

// Mouse pointer values of the designs.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(const QString& name, QWidget* parent = nullptr);
    ~Form() override;

    // Places the form on the screen; twips, screen coordinates. For a form without a title
    // bar this is the window itself; for a framed form, its outer frame's top-left corner.
    void setDesignGeometry(int left, int top, int width, int height);
    void setDesignGeometry(const TwipsRect& rect) {
        setDesignGeometry(rect.left, rect.top, rect.width, rect.height);
    }
    // The form reaches its owner's right edge, as its design lies across the owner's whole
    // width (a record editor over the main window): no strip of the owner shows beside it.
    // Never narrower than its design.
    void setReachesOwnersRightEdge() { reachesOwnersRight_ = true; }
    // No caption, no control box, no minimize or maximize button: no title bar at all.
    void setNoTitleBar();
    // The form this one lies over; it is kept above that form's window. Set before the form's
    // window is created (in the constructor or before the first show): an owned form is a
    // dialog-type window, the kind window managers keep above its owner.
    void setOwnerForm(const QString& ownerName);
    const QString& ownerForm() const { return owner_; }

    // The form's own mouse pointer, 0 (default arrow) or 11 (hourglass).
    int mousePointer() const { return pointer_; }
    void setMousePointer(int pointer);

    // The operations of the forms engine on this form.
    void showModeless();
    void hideForm();
    void setFormEnabled(bool enabled);
    void unloadForm();

    bool isUnloading() const { return unloading_; }

Q_SIGNALS:
    // Raised while the pointer moves over the form's own background. x and y in twips.
    void mouseMoved(int button, int shift, float x, float y);

protected:
    // The form's load handler: runs once per load, inside the first show.
    virtual void load() {}
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class Forms;
    void applyWindowFlags();
    // Before a show that maps the form: its place relative to its owner (see above).
    void placeByOwner();
    // Makes this form's window a transient of its owner's, creating the owner's window when
    // the owner is loaded but has none yet. Runs on every show, before the window is mapped.
    void attachToOwner();
    // A disabled form was activated or clicked: once the event loop is back, if it is still
    // disabled, bring the frontmost form it owns to the front.
    void handOffActivation();
    class WindowWatcher;

    QString owner_;
    int pointer_ = kPointerDefault;
    bool unloading_ = false;
    bool frameless_ = false;
    bool handOffPending_ = false;
    bool reachesOwnersRight_ = false;
    QRect design_;                   // pixels, as setDesignGeometry() placed it; empty: none
    std::optional<QPoint> ownerAt_;  // the owner's place when this form was last placed
    WindowWatcher* windowWatcher_ = nullptr;
};

// The registry of forms: creates each on its first show and owns it.
class Forms {
public:
    using Factory = std::function<std::unique_ptr<Form>()>;

    static Forms& instance();

    // Makes a form known by name. A name that is not registered opens nothing.
    void registerForm(const QString& name, Factory factory);
    bool isRegistered(const QString& name) const;

    // Shows the named form modeless, loading it first when needed (its load handler runs
    // before this returns). A form this call creates is handed to `init` before it loads and
    // is first shown; one already loaded is shown as it is. Returns the form, or nullptr for
    // an unknown name.
    Form* show(const QString& name, const std::function<void(Form&)>& init = {});
    // The loaded form of that name, or nullptr.
    Form* find(const QString& name) const;
    template <typename T>
    T* find(const QString& name) const {
        return qobject_cast<T*>(find(name));
    }
    bool isLoaded(const QString& name) const { return find(name) != nullptr; }

    // The window the user was last in of those that lie over `owner`: the visible forms it owns,
    // directly or through other owned forms, and the windows of those forms (a Find window),
    // by when each was last shown or active. nullptr when none is visible.
    QWidget* frontmostOwnedBy(const Form& owner) const;

    // The main window's name: the form that module forms lie over and give control back to
    // (returnToMainWindow()). The shell names it when it registers its forms.
    void setMainForm(const QString& name) { mainForm_ = name; }
    const QString& mainForm() const { return mainForm_; }

    // Destroys every loaded form; the application does this as it ends, tests between cases.
    void unloadAll();
    // Drops every registration and the main form's name too (tests).
    void reset();

    // Screen-wide mouse pointer: while not 0 it overrides every form's own pointer.
    // Not a stack: setting the value it already has changes nothing.
    int screenPointer() const { return screenPointer_; }
    void setScreenPointer(int pointer);

    // Optional trace of form operations, for tests: "show Form1", "hide frmVendors",
    // "enable Form1 0", "pointer Form1 11", "screen 11", "load frmVendors", "unload Form2".
    void setTrace(std::function<void(const QString&)> trace) { trace_ = std::move(trace); }
    void trace(const QString& line) const {
        if (trace_) {
            trace_(line);
        }
    }

    // The user is in `window` now (it was shown active, or activated): it counts as the
    // window last in. The forms note their shows; activations of every window of the program
    // are noted as they come.
    void noteActivated(QWidget* window);
    // When `window` was last noted, 0 for never.
    quint64 lastActivated(const QWidget* window) const;

private:
    friend class Form;
    class ActivationWatcher;
    void forget(Form* form);
    void watchActivations();
    // `window` went away while the user was in it: once the event loop is back, the window the
    // user was in before it comes forward (a disabled form hands that on, as above).
    void returnFromWindow(const QWidget* window);

    std::map<QString, Factory> factories_;
    std::map<QString, Form*> loaded_;
    QString mainForm_;
    int screenPointer_ = kPointerDefault;
    bool overrideCursorSet_ = false;
    quint64 activations_ = 0;
    quint64 lastShown_ = 0;  // activations_ at the last show of a form
    // The window a returnFromWindow() due once the event loop is back activates, and
    // lastShown_ when it was chosen.
    QPointer<QWidget> returnTo_;
    quint64 returnShown_ = 0;
    QPointer<ActivationWatcher> activationWatcher_;
    std::function<void(const QString&)> trace_;
};

}  // namespace tally::forms
