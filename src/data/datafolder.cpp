/*
 * One process-wide path held in a function-local static backs the getter and setter; while it is
 * empty, dataFolder() falls back to the platform's default folder.
 */
#include "data/datafolder.h"

#include <QDir>

namespace tally::data {

namespace {

QString& chosenFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString defaultDataFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Tally");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("Tally"));
#endif
}

QString dataFolder() {
    const QString& chosen = chosenFolder();
    return chosen.isEmpty() ? defaultDataFolder() : chosen;
}

void setDataFolder(const QString& folder) {
    chosenFolder() = folder;
}

}  // namespace tally::data
