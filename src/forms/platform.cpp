/*
 * Holds the single desktop object behind a replaceable pointer, and rewrites design file filters
 * into Qt's form.
 */
#include "forms/platform.h"

#include <QStringList>

#include "forms/qtplatform.h"

namespace tally::forms {

namespace {
std::unique_ptr<Platform>& current() {
    static std::unique_ptr<Platform> platform;
    return platform;
}
}  // namespace

Platform& Platform::instance() {
    auto& p = current();
    // Created only when nothing was installed before the first use.
    if (!p) {
        p = std::make_unique<QtPlatform>();
    }
    return *p;
}

void Platform::install(std::unique_ptr<Platform> platform) {
    current() = std::move(platform);
}

QString qtFilter(const QString& designFilter) {
    const QStringList parts = designFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs: "Text|*.txt;*.log" gives "Text (*.txt *.log)". A last description
    // without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace tally::forms
