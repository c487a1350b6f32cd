// The program's part in an X11 window manager's focus changes, beyond what Qt does itself.
//
// WM_TAKE_FOCUS. Qt lists the protocol on every window but answers it only by handing the
// focus on to a modal box; it leaves the rest to window managers that set the focus
// themselves (openbox, every EWMH one). twm does that only for windows with a title bar: a
// window without one (every form the main window owns, every dialog: transients get none)
// is sent WM_TAKE_FOCUS alone as the pointer enters it, after twm took the keyboard off the
// window the pointer left. Unanswered, the keyboard then belongs to no window of the program
// and goes wherever the pointer is. So the program answers as ICCCM asks, with the message's
// time: it gives the keyboard to the window the offer is for, or to the one the program
// hands that window's activation on to (`target`: for a disabled form, the window the user
// was last in over it), unless the X input focus is already on another window of the
// program (the window manager, or the program, has given it since). An answer with the
// offer's time also outruns the program's own activation, which Qt sends with the time of
// the last event it saw: older than twm's own focus change after a title bar click, so the X
// server would refuse it.
//
// A window that a modal box blocks. Qt hands the focus on to the box, but does not raise it:
// under twm, which raises the main window alone over the forms it owns, the box would stay
// buried under the window the user clicked. When the window manager gives such a window the
// keyboard (an X FocusIn), `blockedReached` is called once the event loop is back.
//
// Nothing is done off the xcb platform (Wayland, offscreen).
#pragma once

#include <functional>

class QWindow;

namespace tally::forms {

struct X11FocusHooks {
    // The window that takes the keyboard offered to `window`: itself, or another.
    std::function<QWindow*(QWindow* window)> target;
    // The window manager gave the keyboard to `window`, which a modal box blocks.
    std::function<void(QWindow* window)> blockedReached;
};

// Installed once, by the first form made.
void installX11Focus(X11FocusHooks hooks);

}  // namespace tally::forms
