// The application shell: registers the splash/About form and the main window, and holds the
// one place where the program's end can be delayed to store pending work.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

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

// Runs when the user ends the program (Exit, or closing the main window) before anything
// ends. Returning false keeps the program running. The application installs the data
// layer's store of pending record edits here; an empty hook lets the program end.
void setBeforeExitHook(std::function<bool()> hook);
bool runBeforeExitHook();

}  // namespace tally::shell
