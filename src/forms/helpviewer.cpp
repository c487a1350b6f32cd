#include "forms/helpviewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace tally::forms {

namespace {
const char* const kBuiltInGuide = "qrc:/help/index.html";
}

// A dialog-type window, as X11 window managers are told the owner of those alone; it keeps
// the title bar buttons of an ordinary window.
HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      browser_(new QTextBrowser) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(tr("Tallymoor Help"));
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(720, 640);
}

void HelpViewer::showGuide(const QString& helpFile, QWidget* owner) {
    const QFileInfo info(helpFile);
    const QString suffix = info.suffix().toLower();
    QUrl source(QString::fromLatin1(kBuiltInGuide));
    if (info.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                          suffix == QLatin1String("txt"))) {
        source = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    if (browser_->source() != source) {
        browser_->setSource(source);
    }
    if (!isVisible() && owner != nullptr && owner->window() != this) {
        create();
        QWidget* ownerWindow = owner->window();
        if (ownerWindow->windowHandle() == nullptr) {
            (void)ownerWindow->winId();  // creates its window
        }
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

QString HelpViewer::currentSource() const {
    return browser_->source().toString();
}

}  // namespace tally::forms
