/*
 * Keeps one browser widget in a top-level window and points it either at a readable local file or
 * at the guide compiled into the program.
 */
#include "forms/helpviewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tally::forms {

namespace {
const char* const kBuiltInGuide = "qrc:/help/index.html";
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(tr("Tallymoor Help"));
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(720, 640);
}

void HelpViewer::showGuide(const QString& helpFile) {
    const QFileInfo info(helpFile);
    const QString suffix = info.suffix().toLower();
    QUrl source(QString::fromLatin1(kBuiltInGuide));
    // The suffix is lower-cased first, so "GUIDE.HTM" passes; a folder or a missing file fails
    // isFile() and leaves the built-in guide chosen.
    if (info.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                          suffix == QLatin1String("txt"))) {
        source = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    // Reloading only on a change keeps the reader's scroll position when help is asked for again.
    if (browser_->source() != source) {
        browser_->setSource(source);
    }
    show();
    raise();
    activateWindow();
}

QString HelpViewer::currentSource() const {
    return browser_->source().toString();
}

}  // namespace tally::forms
