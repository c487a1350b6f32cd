#include "forms/navigation.h"

#include <QDir>

#include "forms/form.h"

namespace tally::forms {

void returnToMainWindow(Form* moduleForm, ReturnOrder order) {
    Form* main = Forms::instance().find(kMainWindow);
    auto showMain = [main] {
        if (main != nullptr) {
            main->showModeless();
        }
    };
    if (order == ReturnOrder::ShowMainFirst) {
        showMain();
        moduleForm->hideForm();
    } else {
        moduleForm->hideForm();
        showMain();
    }
    if (main != nullptr) {
        main->setFormEnabled(true);
    }
}

QString dataFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Tally");
#else
    const QByteArray home = qgetenv("HOME");
    const QString base = home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
    return QDir(base).filePath(QStringLiteral("Tally"));
#endif
}

}  // namespace tally::forms
