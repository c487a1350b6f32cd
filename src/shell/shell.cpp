#include "shell/shell.h"

#include <memory>

#include "forms/form.h"
#include "forms/navigation.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"

namespace tally::shell {

namespace {
std::function<bool()>& beforeExit() {
    static std::function<bool()> hook;
    return hook;
}
}  // namespace

void registerShellForms(std::chrono::milliseconds splashTime) {
    auto& forms = forms::Forms::instance();
    forms.registerForm(kMainWindow, [] { return std::make_unique<MainWindow>(); });
    forms.setMainForm(kMainWindow);
    forms.registerForm(kSplash, [splashTime] { return std::make_unique<SplashForm>(splashTime); });
}

void setBeforeExitHook(std::function<bool()> hook) {
    beforeExit() = std::move(hook);
}

bool runBeforeExitHook() {
    const auto& hook = beforeExit();
    return !hook || hook();
}

}  // namespace tally::shell
