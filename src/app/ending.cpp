#include "app/ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "binding/events.h"
#include "forms/platform.h"
#include "shell/shell.h"

namespace tally::app {

namespace {

constexpr std::array kEndingSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the signal handler to the GUI thread: [0] read, [1] write.
int signalPipe[2] = {-1, -1};

extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end; one more changes nothing.
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool makePipe() {
    if (::pipe(signalPipe) != 0) {
        return false;
    }
    for (const int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

DesktopEnding::DesktopEnding() {
    if (makePipe()) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &DesktopEnding::signalArrived);
        for (const int signal : kEndingSignals) {
            setHandler(signal, onEndingSignal);
        }
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Direct: the session manager waits for the answer inside this call.
        connect(app, &QGuiApplication::commitDataRequest, this, &DesktopEnding::commitData,
                Qt::DirectConnection);
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

DesktopEnding::~DesktopEnding() {
    if (notifier_ != nullptr) {
        for (const int signal : kEndingSignals) {
            setHandler(signal, SIG_DFL);
        }
        delete notifier_;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void DesktopEnding::commitData(QSessionManager& manager) {
    if (unattended_) {
        return;
    }
    if (manager.allowsInteraction()) {
        // As Exit: messages and questions; anything left open cancels the session's end.
        if (shell::runBeforeExitHook(shell::Ending::BySession)) {
            manager.release();
        } else {
            manager.cancel();
        }
        return;
    }
    // Nothing may be asked: store what can be stored now, in case the session ends without
    // a word more; what cannot is reported as the session's quit ends the program.
    if (data::storeAllPendingRecordsQuietly().isEmpty()) {
        return;
    }
    // Unless errors may be shown: then each refusal's box tells it, and the logout is
    // cancelled with the typing kept.
    if (manager.allowsErrorInteraction()) {
        (void)data::storeAllPendingRecords();
        manager.cancel();
    }
}

bool DesktopEnding::eventFilter(QObject* watched, QEvent* event) {
    // The platform's request to quit: on X11 the session manager's last word (Die), after the
    // commit above. No close of a window is asked for, as no window may refuse it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        endUnattended();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopEnding::signalArrived() {
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
        if (signal_ == 0) {
            signal_ = byte;
        }
    }
    endUnattended();
}

void DesktopEnding::endUnattended() {
    if (unattended_) {
        return;
    }
    unattended_ = true;
    // Every event loop returns, dialogs' included, before anything is stored.
    forms::Platform::instance().endProgram();
}

void DesktopEnding::finish() {
    if (!unattended_) {
        return;
    }
    // A second signal while the store runs ends the program at once, as a user pressing
    // Ctrl+C twice expects; a table write cut short leaves every stored record whole.
    for (const int signal : kEndingSignals) {
        setHandler(signal, SIG_DFL);
    }
    (void)shell::runBeforeExitHook(shell::Ending::Unattended);
}

void endBySignal(int signal) {
    setHandler(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tally::app
