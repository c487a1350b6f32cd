/*
 * Watches the raw X events of the program and steps in on two of them, leaving each event for Qt
 * to read as well. An offer of the keyboard is answered by setting the X input focus on the window
 * the `target` hook names, unless another of the program's windows has it. A focus that lands on a
 * window blocked by a modal box is reported through `blockedReached`. Built without
 * TALLY_HAVE_XCB, the install function does nothing.
 */
#include "forms/x11focus.h"

#include <QGuiApplication>

#if defined(TALLY_HAVE_XCB)
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace tally::forms {

#if defined(TALLY_HAVE_XCB)
namespace {

// xcb hands out replies from malloc, so they are released with free, not delete.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom if nobody has yet. Waiting for the reply costs a
    // round trip, and a failed request gives None.
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The program's window of that X id; nullptr for any other (PointerRoot, None, another
// program's window).
QWindow* programWindow(xcb_window_t id) {
    for (QWindow* w : QGuiApplication::allWindows()) {
        // The handle is tested first because winId() would create a native window for one that has
        // none yet.
        if (w->handle() != nullptr && static_cast<xcb_window_t>(w->winId()) == id) {
            return w;
        }
    }
    return nullptr;
}

// `w` lies over `owner`, through its transient parents.
bool liesOverThroughTransients(const QWindow* w, const QWindow* owner) {
    for (const QWindow* at = w->transientParent(); at != nullptr; at = at->transientParent()) {
        if (at == owner) {
            return true;
        }
    }
    return false;
}

// A modal box on screen blocks the window (as Qt counts it: a window over the box is free).
bool blockedByModal(const QWindow* window) {
    for (const QWindow* box : QGuiApplication::allWindows()) {
        if (box == window || !box->isVisible() || liesOverThroughTransients(window, box)) {
            continue;
        }
        if (box->modality() == Qt::ApplicationModal ||
            (box->modality() == Qt::WindowModal && liesOverThroughTransients(box, window))) {
            return true;
        }
    }
    return false;
}

// The atoms are looked up once, in the constructor, so that filtering an event needs no round trip
// for them.
class X11Focus final : public QObject, public QAbstractNativeEventFilter {
public:
    X11Focus(QObject* parent, xcb_connection_t* connection, X11FocusHooks hooks)
        : QObject(parent),
          connection_(connection),
          hooks_(std::move(hooks)),
          protocols_(internAtom(connection, "WM_PROTOCOLS")),
          takeFocus_(internAtom(connection, "WM_TAKE_FOCUS")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client, as a window manager's messages are;
        // masking it off makes 161 read as 33, a client message.
        switch (event->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                const auto* m = static_cast<const xcb_client_message_event_t*>(message);
                // Format 32 means the data are 32-bit words: the protocol's atom first, then the
                // time of the offer. If the lookup of WM_PROTOCOLS failed, no message matches.
                if (m->format == 32 && protocols_ != XCB_ATOM_NONE && m->type == protocols_ &&
                    m->data.data32[0] == takeFocus_) {
                    takeFocus(m->window, m->data.data32[1]);
                }
                break;
            }
            case XCB_FOCUS_IN: {
                const auto* f = static_cast<const xcb_focus_in_event_t*>(message);
                // The focus set on the window itself, not one that follows the pointer or a
                // keyboard grab.
                if (f->detail != XCB_NOTIFY_DETAIL_POINTER && f->mode == XCB_NOTIFY_MODE_NORMAL) {
                    focusIn(f->event);
                }
                break;
            }
            default:
                break;
        }
        return false;  // Qt reads every event too
    }

private:
    void takeFocus(xcb_window_t id, xcb_timestamp_t time) {
        QWindow* window = programWindow(id);
        if (window == nullptr || !window->isVisible() || blockedByModal(window)) {
            return;  // a blocked window: Qt's own answer gives the box the keyboard
        }
        QWindow* target = hooks_.target ? hooks_.target(window) : window;
        // The hook's choice counts only if it can take the keyboard, since X refuses the focus to
        // a window that isn't viewable; otherwise the offered window takes it.
        if (target == nullptr || target->handle() == nullptr || !target->isVisible()) {
            target = window;
        }
        // The server is asked where the focus is now, as changes may still lie unread in the event
        // queue.
        const ReplyPtr<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr),
            &std::free);
        if (focus == nullptr) {
            return;
        }
        const auto targetId = static_cast<xcb_window_t>(target->winId());
        const QWindow* focused = programWindow(focus->focus);
        // Focus on the offered window itself is no reason to stop when the target is another: it
        // is then passed on. Focus outside the program is taken.
        if (focus->focus == targetId || (focused != nullptr && focus->focus != id)) {
            return;  // the keyboard is where it should be, or was given on since
        }
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, targetId, time);
        // xcb buffers requests, so without the flush this one could wait until something else is
        // sent.
        xcb_flush(connection_);
    }

    void focusIn(xcb_window_t id) {
        QWindow* window = programWindow(id);
        if (window == nullptr || !hooks_.blockedReached || !blockedByModal(window)) {
            return;
        }
        // By the time the timer fires the window may be gone or the box closed, hence the QPointer
        // and the second test. With `this` as context, the call is dropped if the filter is
        // destroyed first.
        QTimer::singleShot(0, this, [this, w = QPointer<QWindow>(window)] {
            if (w != nullptr && blockedByModal(w)) {
                hooks_.blockedReached(w);
            }
        });
    }

    xcb_connection_t* connection_;
    X11FocusHooks hooks_;
    xcb_atom_t protocols_;
    xcb_atom_t takeFocus_;
};

}  // namespace
#endif

void installX11Focus(X11FocusHooks hooks) {
#if defined(TALLY_HAVE_XCB)
    // Only the first call with an application counts, and hooks passed later are ignored. A call
    // made before the application exists leaves the flag unset, so a later one can still install.
    static bool installed = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (installed || app == nullptr) {
        return;
    }
    installed = true;
    // Null when the program runs on a platform other than xcb.
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // Parented to the application: it goes with it, and leaves its filter list then.
    app->installNativeEventFilter(new X11Focus(app, x11->connection(), std::move(hooks)));
#else
    (void)hooks;
#endif
}

}  // namespace tally::forms
