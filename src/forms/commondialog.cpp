/*
 * Each command passes the stored settings to the shared Platform and returns its answer, and the
 * two file dialogs also overwrite fileName with the path they get back.
 */
#include "forms/commondialog.h"

namespace tally::forms {

CommonDialog::CommonDialog(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

bool CommonDialog::showOpen(QWidget* parent) {
    fileName = Platform::instance().openFileName(parent, {filter, fileName, dialogTitle});
    return !fileName.isEmpty();
}

bool CommonDialog::showSave(QWidget* parent) {
    // A cancelled dialog loses the earlier path too.
    fileName = Platform::instance().saveFileName(parent, {filter, fileName, dialogTitle});
    return !fileName.isEmpty();
}

PrintDialogResult CommonDialog::showPrinter(QWidget* parent) {
    return Platform::instance().printDialog(parent, flags);
}

void CommonDialog::showHelp() {
    Platform::instance().showHelp(helpFile);
}

}  // namespace tally::forms
