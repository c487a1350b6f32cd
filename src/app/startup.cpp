#include "app/startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

#include "core/version.h"

namespace tally::app {

namespace {

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}

// The standard options of every Qt application, which QApplication takes out of the command
// line itself (with one dash or two): a desktop restores a session with "-session ID", and a
// user may ask for a style, a display or a platform. Each takes the word after it as its
// value unless marked; style and stylesheet also take "-style=fusion".
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"visual", true},          {"session", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"nograb", false},
    {"dograb", false},         {"widgetcount", false},
    {"testability", false},
};

// How many words Qt takes from `arguments` at `at`: 0 when it is none of its options, 2 for an
// option with its value, 1 for one without; -1 for an option whose value is missing.
int qtOptionWords(const QStringList& arguments, qsizetype at) {
    QString word = arguments[at];
    if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") ||
        word == QLatin1String("--")) {
        return 0;
    }
    word.remove(0, word.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const char* attached : {"style=", "stylesheet=", "qmljsdebugger="}) {
        if (word.startsWith(QLatin1String(attached))) {
            return 1;
        }
    }
    for (const QtOption& option : kQtOptions) {
        if (word == QLatin1String(option.name)) {
            if (!option.takesValue) {
                return 1;
            }
            return at + 1 < arguments.size() ? 2 : -1;
        }
    }
    return 0;
}

}  // namespace

void setApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Tallymoor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

std::optional<int> readCommandLine(int argc, char** argv) {
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    // Qt's options are left for QApplication; the program's own are read from what remains.
    QStringList arguments;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const int qtWords = i == 0 || all[i - 1] == QLatin1String("--") ? 0 : qtOptionWords(all, i);
        if (qtWords < 0) {
            print(stderr, QStringLiteral("tallymoor: Missing value after '%1'.\nTry 'tallymoor "
                                         "--help'.\n")
                              .arg(all[i]));
            return 2;
        }
        if (qtWords == 0) {
            arguments << all[i];
            if (all[i] == QLatin1String("--")) {
                arguments << all.mid(i + 1);
                break;
            }
        }
        i += qtWords > 0 ? qtWords - 1 : 0;
    }

    // A core application only, for the parser's usage line; it is gone before the real one
    // comes. Its own argument list holds the program's name alone, as the help shows it.
    char name[] = "tallymoor";
    char* nameOnly[] = {name, nullptr};
    int one = 1;
    QCoreApplication core(one, nameOnly);
    setApplicationNames();

    QCommandLineParser parser;
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Keeps the records of a small business in the dBASE III tables of the data folder "
        "~/Tally.\nRun without options to start the program; see also tallydb(1).\nQt's "
        "standard options (-session, -style, -platform, -display, ...) are taken too."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    if (!parser.parse(arguments)) {
        print(stderr,
              QStringLiteral("tallymoor: %1\nTry 'tallymoor --help'.\n").arg(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("tallymoor %1\n").arg(QString::fromLatin1(kVersion)));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("tallymoor: unexpected argument '%1'\nTry 'tallymoor "
                                     "--help'.\n")
                          .arg(parser.positionalArguments().constFirst()));
        return 2;
    }
    return std::nullopt;
}

bool loadQtTranslations() {
    // A right-to-left translation would otherwise mirror every form, whose places are fixed.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // Parented to the application, so an installed translator lives as long as it does; one that
    // fails to load is deleted at once.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace tally::app
