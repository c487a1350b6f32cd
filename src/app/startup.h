// What the program does before its first window: its command line, its name and version,
// and Qt's own translations for the desktop's language.
#pragma once

#include <optional>

namespace tally::app {

// Reads the command line before any window system is touched, so that --help and --version
// work without a display. Prints what was asked for (errors on standard error) and returns
// the exit code when the program is to end at once: 0 after --help or --version, 2 for an
// unknown option, an argument or a Qt option without its value. Qt's standard options
// (-session ID, -style NAME, -platform NAME, -display HOST:N, -reverse, ...) are passed over:
// QApplication takes them from argv. Returns nothing when the program is to start.
[[nodiscard]] std::optional<int> readCommandLine(int argc, char** argv);

// Names the program and its version for Qt (--version, the desktop, the About box).
void setApplicationNames();

// Loads Qt's own translations (qtbase_<language>.qm from Qt's translations folder) for the
// desktop's language, so the standard buttons of the print, file and message dialogs follow
// it. The program's own captions and messages are not translated, and its forms keep their
// left-to-right layout in every language. False when Qt has no translation for the language.
bool loadQtTranslations();

}  // namespace tally::app
