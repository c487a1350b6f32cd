// Tallymoor: starts on the splash screen, which hands over to the main window.
//
// The command line has --help and --version, read before any window opens, and Qt's standard
// options, which QApplication takes; the program reads no settings. Every module's forms are
// registered with the forms registry (app/program.h); the main window opens them by name.
#include <QApplication>
#include <QIcon>

#include "app/ending.h"
#include "app/program.h"
#include "app/startup.h"
#include "backups/dailybackup.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (const auto exitCode = tally::app::readCommandLine(argc, argv))
        return *exitCode;

    int status = 0;
    int endingSignal = 0;
    {
        // Takes Qt's own options (-session, -style, -platform, ...) out of argv.
        QApplication app(argc, argv);
        tally::app::setApplicationNames();
        tally::app::loadQtTranslations();
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.svg")));
        QGuiApplication::setDesktopFileName(QStringLiteral("tallymoor"));
        // The program ends by Exit (or the main window's close box) alone, or when the desktop
        // ends it: the splash screen leaves the screen empty for a moment as it hands over,
        // and that is no reason to stop.
        QApplication::setQuitOnLastWindowClosed(false);
        tally::forms::installFontSubstitutions();

        tally::app::setUpProgram();
        // The day's first start backs the data folder up, in the background.
        tally::shell::setAfterStartHook(&tally::backups::startDailyBackup);
        tally::app::DesktopEnding ending;

        tally::forms::Forms::instance().show(tally::shell::kSplash);

        status = QApplication::exec();
        ending.finish();
        endingSignal = ending.endingSignal();
        tally::forms::Forms::instance().unloadAll();
        // The help viewer and the printer go before the application object does.
        tally::forms::Platform::install(nullptr);
    }
    if (endingSignal != 0)
        tally::app::endBySignal(endingSignal);
    return status;
}
