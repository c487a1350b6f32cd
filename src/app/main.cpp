// Tallymoor: starts on the splash screen, which hands over to the main window.
//
// The command line has --help and --version only, read before any window opens; the program
// reads no settings. Every module's forms are registered with the forms registry
// (app/program.h); the main window opens them by name.
#include <QApplication>
#include <QIcon>

#include "app/program.h"
#include "app/startup.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (const auto exitCode = tally::app::readCommandLine(argc, argv))
        return *exitCode;

    // Only the program's own name is passed on: no argument reaches Qt's option parsing.
    int ownNameOnly = argc > 0 ? 1 : 0;
    QApplication app(ownNameOnly, argv);
    tally::app::setApplicationNames();
    tally::app::loadQtTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallymoor"));
    // The program ends by Exit (or the main window's close box) alone: the splash screen
    // leaves the screen empty for a moment as it hands over, and that is no reason to stop.
    QApplication::setQuitOnLastWindowClosed(false);
    tally::forms::installFontSubstitutions();

    tally::app::setUpProgram();

    tally::forms::Forms::instance().show(tally::shell::kSplash);

    const int status = QApplication::exec();
    tally::forms::Forms::instance().unloadAll();
    // The help viewer and the printer go before the application object does.
    tally::forms::Platform::install(nullptr);
    return status;
}
