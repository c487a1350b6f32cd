// Ends the desktop asks for: a session manager's logout, the platform's request to quit, and
// the signals SIGTERM, SIGINT and SIGHUP. Each does what Exit does before the program ends:
// it stores every pending record edit and settles unsaved notes (shell::runBeforeExitHook).
//
// - A logout that lets the program ask (QSessionManager::allowsInteraction) runs the hook as
//   Exit does, with its messages and questions; when something cannot be stored, or the user
//   cancels, the logout is cancelled and the program stays open with everything typed.
// - A logout that lets nothing be asked stores what it can at once, in case the session ends
//   without a word more; one that lets errors be shown shows each refused record's box and
//   cancels the logout.
// - The session's final request to quit (on X11 its Die) and a signal end the program: the
//   hook runs unattended once every event loop has returned (so no dialog or command is left
//   half way), and what could not be kept is written to standard error, which the desktop
//   keeps in its session log.
// A signal is only written to a pipe by its handler; the rest runs on the GUI thread.
#pragma once

#include <QObject>
#include <memory>

class QSessionManager;
class QSocketNotifier;

namespace tally::app {

class DesktopEnding : public QObject {
    Q_OBJECT
public:
    // Installs the signal handlers and listens to the session manager and the platform. One
    // at a time, made after the application object.
    DesktopEnding();
    ~DesktopEnding() override;
    DesktopEnding(const DesktopEnding&) = delete;
    DesktopEnding& operator=(const DesktopEnding&) = delete;

    // After the event loop has returned: when the desktop ended the program, stores what
    // can be stored without asking and reports the rest on standard error.
    void finish();

    // The signal that ended the program, or 0.
    int endingSignal() const { return signal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitData(QSessionManager& manager);
    void signalArrived();
    void endUnattended();

    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;
    bool unattended_ = false;
};

// Ends the process by `signal` with the signal's default action, so that whoever started it
// (a shell, a service manager) sees it end by that signal; for after everything is closed.
[[noreturn]] void endBySignal(int signal);

}  // namespace tally::app
