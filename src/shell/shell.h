// The application shell: registers the splash/About form and the main window, and holds the
// one place where the program's end can be delayed to store pending work.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

class QWidget;

#include "core/version.h"

namespace tally::shell {

// "Tallymoor v" and the version: the main window's title and the program's name on the splash
// screen and the logo panel.
inline QString programTitle() {
    return QStringLiteral("Tallymoor v") + QLatin1String(kVersion);
}

// The main window and the splash screen (which is also the About box), by registry name.
inline const QString kMainWindow = QStringLiteral("Form1");
inline const QString kSplash = QStringLiteral("Form2");
// How long the splash screen is shown before it hands over to the main window.
inline constexpr std::chrono::milliseconds kSplashTime{2000};

// Registers `Form1` (the main window) and `Form2` (the splash screen and About box) with the
// forms registry. The program starts by showing `Form2`, which hands over after
// `splashTime` (tests that are not about the splash screen shorten it).
void registerShellForms(std::chrono::milliseconds splashTime = kSplashTime);

// Who ends the program, and so whether the steps before the end may ask the user anything.
enum class Ending {
    ByUser,      // Exit, or the main window's close box
    BySession,   // the desktop session is ending (a logout) and lets the program ask first
    Unattended,  // a signal (SIGTERM, SIGINT, SIGHUP) or a session that lets nothing be asked
};

// Runs before the program ends, before anything ends. ByUser and BySession may show messages
// and questions, and return false to keep the program running (the session's end is then
// cancelled); Unattended asks nothing, and the program ends whatever it returns. The
// application installs here the store of pending record edits and the question about unsaved
// notes; an empty hook lets the program end.
void setBeforeExitHook(std::function<bool(Ending)> hook);
bool runBeforeExitHook(Ending ending = Ending::ByUser);

// Runs once at start, over the main window, after the first run's question (if any): the
// program installs here its automatic backup of the day; an empty hook does nothing.
void setAfterStartHook(std::function<void(QWidget* mainWindow)> hook);
void runAfterStartHook(QWidget* mainWindow);

}  // namespace tally::shell
