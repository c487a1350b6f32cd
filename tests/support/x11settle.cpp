// x11settle [--click] WINDOW [SECONDS]: returns once the program that owns WINDOW has
// handled every input event the X server had for it when x11settle was called, so that an
// end-to-end script checks what a key or a click did (or did not do) only after it was done.
// It sends WINDOW a _NET_WM_PING, which the program answers (to the root window) in turn with
// the events before it, and then a second one (see main).
//
// After a click, --click first waits until no client holds the pointer grabbed: a window
// manager that focuses on click holds each click until it has handled it, then passes it on,
// and the program that gets a press holds the pointer until the release. (Not while a menu is
// open: a menu holds the pointer as long as it is open.)
//
// Exit status: 0 when settled, 1 when not within SECONDS (default 60), 2 on wrong usage or
// no display, 3 when there is no such window (the program closed it, or ended).
#include <X11/Xlib.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool badWindow = false;

int onError(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow)
        badWindow = true;
    return 0;
}

// The innermost window the pointer is in.
Window underPointer(Display* dpy, Window root) {
    Window at = root;
    for (int depth = 0; depth < 64; ++depth) {
        Window rootReturn = None;
        Window child = None;
        int rx = 0;
        int ry = 0;
        int wx = 0;
        int wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy, at, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) ||
            child == None) {
            break;
        }
        at = child;
    }
    return at;
}

// Waits until no client holds the pointer grabbed: false when the deadline passed first.
// The test grab is taken on the window the pointer is in, so that it moves the pointer out
// of no window: a grab elsewhere sends crossing events, and twm gives the keyboard to the
// window the pointer "enters" again as the grab ends.
bool pointerFree(Display* dpy, Window root, Clock::time_point deadline) {
    for (;;) {
        const Window under = underPointer(dpy, root);
        const int status = XGrabPointer(dpy, under, False, 0, GrabModeAsync, GrabModeAsync, None,
                                        None, CurrentTime);
        XSync(dpy, False);
        // A window that went meanwhile fails with BadWindow (and Xlib returns GrabSuccess).
        if (badWindow) {
            badWindow = false;
        } else if (status == GrabSuccess) {
            XUngrabPointer(dpy, CurrentTime);
            XSync(dpy, False);
            return true;
        }
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

enum class Answer { Answered, Gone, Silent };

// Sends `window` a _NET_WM_PING of time `stamp` and waits for the answer, which its program
// sends to the root window (where the window manager's pings are answered too, with their
// own times). A program that ends, or closes the window, destroys it instead.
Answer pingOnce(Display* dpy, Window root, Window window, long stamp, Clock::time_point deadline) {
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(dpy, window, False, NoEventMask, &e);
    XSync(dpy, False);
    if (badWindow)
        return Answer::Gone;
    const int fd = ConnectionNumber(dpy);
    while (Clock::now() < deadline) {
        while (XPending(dpy)) {
            XEvent got;
            XNextEvent(dpy, &got);
            if (got.type == DestroyNotify && got.xdestroywindow.window == window)
                return Answer::Gone;
            if (got.type == ClientMessage && got.xclient.window == root &&
                got.xclient.message_type == protocols &&
                static_cast<Atom>(got.xclient.data.l[0]) == ping &&
                got.xclient.data.l[1] == stamp &&
                static_cast<Window>(got.xclient.data.l[2]) == window)
                return Answer::Answered;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 100000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    return Answer::Silent;
}

}  // namespace

int main(int argc, char** argv) {
    const bool click = argc > 1 && std::string_view(argv[1]) == "--click";
    if (click) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: x11settle [--click] WINDOW [SECONDS]\n");
        return 2;
    }
    char* end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    const double seconds = argc == 3 ? std::atof(argv[2]) : 60;
    if (*end != '\0' || window == 0 || seconds <= 0) {
        std::fprintf(stderr, "x11settle: '%s' is no window id, or '%s' no time\n", argv[1],
                     argc == 3 ? argv[2] : "");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11settle: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(onError);
    const Window root = DefaultRootWindow(dpy);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    if (click && !pointerFree(dpy, root, deadline)) {
        std::fprintf(stderr, "x11settle: the pointer stayed grabbed for %g s\n", seconds);
        return 1;
    }
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    XSelectInput(dpy, window, StructureNotifyMask);
    // Qt answers a ping as soon as it reads it, but hands the input it read along with it to
    // the widgets only afterwards: the second answer comes once that input was handled.
    const long stamp = (getpid() & 0x3fffffff) << 1;
    for (long k = 0; k < 2; ++k) {
        switch (pingOnce(dpy, root, window, stamp + k, deadline)) {
            case Answer::Answered:
                break;
            case Answer::Gone:
                std::fprintf(stderr, "x11settle: no window 0x%lx (any more)\n", window);
                return 3;
            case Answer::Silent:
                std::fprintf(stderr, "x11settle: window 0x%lx did not answer within %g s\n", window,
                             seconds);
                return 1;
        }
    }
    return 0;
}
