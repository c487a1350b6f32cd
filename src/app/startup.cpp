/*
 * Handles the steps around creating the application object. readCommandLine comes first and needs
 * no application from its caller, since it makes a short-lived core one that is gone on return;
 * its result is an exit code, or nothing when the start goes on. loadQtTranslations belongs after
 * the real application exists, because the translator is owned by it and installed in it.
 */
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

}  // namespace

void setApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Tallymoor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

std::optional<int> readCommandLine(int argc, char** argv) {
    // The user's arguments are gathered here because the core application below is given only the
    // name, so its own arguments() would lack them.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // A core application only, for the parser's usage line; it is gone before the real one
    // comes. Its own argument list holds the program's name alone, as the help shows it.
    char name[] = "tallymoor";
    // Qt expects argv to end in a null pointer, and argc and argv must stay valid while core
    // lives, so these locals are declared before it.
    char* nameOnly[] = {name, nullptr};
    int one = 1;
    QCoreApplication core(one, nameOnly);
    setApplicationNames();

    QCommandLineParser parser;
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Keeps the records of a small business in the dBASE III tables of the data folder "
        "~/Tally.\nRun without options to start the program; see also tallydb(1)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    // parse() only reports, where process() would print and exit by itself. An unknown option is
    // caught before --help is looked at, so the two together give 2.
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
