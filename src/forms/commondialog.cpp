#include "forms/commondialog.h"

#include <QFileInfo>

namespace tally::forms {

CommonDialog::CommonDialog(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

bool CommonDialog::showOpen(QWidget* parent) {
    fileName = Platform::instance().openFileName(parent, {filter, fileName, dialogTitle});
    return !fileName.isEmpty();
}

namespace {

// `name` with `ext` added when it has none: "notes" and "notes." become "notes.rtf". The last
// part of the path decides, so a folder "v1.2" gives no extension to the file in it.
QString withExtension(const QString& name, const QString& ext) {
    if (name.isEmpty() || ext.isEmpty() || !QFileInfo(name).suffix().isEmpty()) {
        return name;
    }
    return name.endsWith(QLatin1Char('.')) ? name + ext : name + QLatin1Char('.') + ext;
}

}  // namespace

bool CommonDialog::showSave(QWidget* parent) {
    Platform& platform = Platform::instance();
    for (;;) {
        const QString chosen = platform.saveFileName(parent, {filter, fileName, dialogTitle});
        fileName = withExtension(chosen, defaultExt);
        if (fileName.isEmpty()) {
            return false;
        }
        if (fileName == chosen || !QFileInfo::exists(fileName)) {
            return true;
        }
        const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(fileName).fileName());
        if (platform.question(parent, question, QStringLiteral("Confirm Save As"), false)) {
            return true;
        }
    }
}

PrintDialogResult CommonDialog::showPrinter(QWidget* parent) {
    return Platform::instance().printDialog(parent, flags);
}

void CommonDialog::showHelp(QWidget* parent) {
    Platform::instance().showHelp(parent, helpFile);
}

}  // namespace tally::forms
