/*
 * Registers the two shell forms as factories and keeps two replaceable hooks, one for the
 * program's start and one for its end. Each hook lives in a function-local static, so its setter
 * and its run function share one object, and setting it again replaces the earlier hook.
 */
#include "shell/shell.h"

#include <memory>

#include "forms/form.h"
#include "forms/navigation.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"

namespace tally::shell {

namespace {
std::function<bool(Ending)>& beforeExit() {
    static std::function<bool(Ending)> hook;
    return hook;
}
std::function<void(QWidget*)>& afterStart() {
    static std::function<void(QWidget*)> hook;
    return hook;
}
}  // namespace

void registerShellForms(std::chrono::milliseconds splashTime) {
    auto& forms = forms::Forms::instance();
    forms.registerForm(kMainWindow, [] { return std::make_unique<MainWindow>(); });
    forms.setMainForm(kMainWindow);
    // Captured by value, as the factory can run after this function has returned.
    forms.registerForm(kSplash, [splashTime] { return std::make_unique<SplashForm>(splashTime); });
}

void setBeforeExitHook(std::function<bool(Ending)> hook) {
    beforeExit() = std::move(hook);
}

void setAfterStartHook(std::function<void(QWidget*)> hook) {
    afterStart() = std::move(hook);
}

void runAfterStartHook(QWidget* mainWindow) {
    if (const auto& hook = afterStart()) {
        hook(mainWindow);
    }
}

bool runBeforeExitHook(Ending ending) {
    const auto& hook = beforeExit();
    return !hook || hook(ending);
}

}  // namespace tally::shell
