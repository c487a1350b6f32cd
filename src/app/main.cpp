// Tallymoor: starts on the splash screen, which hands over to the main window.
//
// The program reads no command line and no settings. Each module registers its forms with
// the forms registry here; a module that is not built simply opens nothing.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <type_traits>

#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/platform.h"
#include "shell/shell.h"

#if defined(TALLY_HAVE_RECORDS) && __has_include("records/registry.h")
#include "records/registry.h"
#define TALLY_REGISTER_RECORDS 1
#endif
#if defined(TALLY_HAVE_ACCOUNTS) && __has_include("accounts/registry.h")
#include "accounts/registry.h"
#define TALLY_REGISTER_ACCOUNTS 1
#endif
#if defined(TALLY_HAVE_CALCULATORS) && __has_include("calculators/calculators.h")
#include "calculators/calculators.h"
#define TALLY_REGISTER_CALCULATORS 1
#endif
#if defined(TALLY_HAVE_DATA) && __has_include("data/events.h")
#include "data/events.h"
#define TALLY_STORE_PENDING 1
#endif

namespace {

// Whether the program may end after `store` ran: a store that reports failure (false, or a
// Status that is not ok) keeps the program running, with the unstored edits still on screen.
template <typename Store>
bool storedAll(Store&& store) {
    using R = std::invoke_result_t<Store>;
    if constexpr (std::is_void_v<R>) {
        store();
        return true;
    } else if constexpr (std::is_same_v<std::decay_t<R>, bool>) {
        return store();
    } else {
        return store().isOk();
    }
}

void registerModules() {
    tally::shell::registerShellForms();
#ifdef TALLY_REGISTER_RECORDS
    tally::records::registerRecordEditors();
#endif
#ifdef TALLY_REGISTER_ACCOUNTS
    tally::accounts::registerAccountForms();
#endif
#ifdef TALLY_REGISTER_CALCULATORS
    tally::calculators::registerCalculators();
#endif
#ifdef TALLY_STORE_PENDING
    tally::shell::setBeforeExitHook(
        [] { return storedAll([] { return tally::data::storeAllPendingRecords(); }); });
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Only the program's own name is passed on: no argument reaches Qt's option parsing.
    int ownNameOnly = argc > 0 ? 1 : 0;
    QApplication app(ownNameOnly, argv);
    QApplication::setApplicationName(QStringLiteral("Tallymoor"));
    QApplication::setApplicationVersion(QStringLiteral("3.12"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallymoor"));
    // The program ends by Exit (or the main window's close box) alone: the splash screen
    // leaves the screen empty for a moment as it hands over, and that is no reason to stop.
    QApplication::setQuitOnLastWindowClosed(false);
    tally::forms::installFontSubstitutions();

    registerModules();
    tally::forms::Forms::instance().show(tally::shell::kSplash);

    const int status = QApplication::exec();
    tally::forms::Forms::instance().unloadAll();
    // The help viewer and the printer go before the application object does.
    tally::forms::Platform::install(nullptr);
    return status;
}
