// Tallymoor: starts on the splash screen, which hands over to the main window.
//
// The program reads no command line and no settings. Each module registers its forms with
// the forms registry here; the main window opens them by name.
#include <QApplication>
#include <QIcon>

#include "accounts/registry.h"
#include "calculators/calculators.h"
#include "core/version.h"
#include "data/events.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/platform.h"
#include "records/registry.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // Only the program's own name is passed on: no argument reaches Qt's option parsing.
    int ownNameOnly = argc > 0 ? 1 : 0;
    QApplication app(ownNameOnly, argv);
    QApplication::setApplicationName(QStringLiteral("Tallymoor"));
    QApplication::setApplicationVersion(QLatin1String(tally::kVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallymoor"));
    // The program ends by Exit (or the main window's close box) alone: the splash screen
    // leaves the screen empty for a moment as it hands over, and that is no reason to stop.
    QApplication::setQuitOnLastWindowClosed(false);
    tally::forms::installFontSubstitutions();

    tally::shell::registerShellForms();
    tally::records::registerRecordEditors();
    tally::accounts::registerAccountForms();
    tally::calculators::registerCalculators();
    // Exit stores every pending record edit first; one that cannot be stored keeps the
    // program open with its message shown.
    tally::shell::setBeforeExitHook([] { return tally::data::storeAllPendingRecords(); });

    tally::forms::Forms::instance().show(tally::shell::kSplash);

    const int status = QApplication::exec();
    tally::forms::Forms::instance().unloadAll();
    // The help viewer and the printer go before the application object does.
    tally::forms::Platform::install(nullptr);
    return status;
}
