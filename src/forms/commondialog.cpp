/*
 * Turns stored settings into dialogs shown through Platform, and turns each answer back into
 * settings. The open and save paths build one request from the current fields, put the answer in
 * fileName, then call chose(), which works out the next starting folder from it. The order
 * matters, since chose() reads fileName. Printing and help pass their stored values straight on.
 */
#include "forms/commondialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tally::forms {

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The standard location may be empty or name a folder that was never created, so it has to
    // exist on disk before it is used.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

CommonDialog::CommonDialog(QObject* parent, const QString& name)
    : QObject(parent), initDir(documentsFolder()) {
    setObjectName(name);
}

FileDialogRequest CommonDialog::request() const {
    return {filter, fileName.isEmpty() ? initDir : fileName, dialogTitle};
}

void CommonDialog::chose() {
    // Cancel leaves fileName empty, and the last folder is kept. Choosing "/home/u/letters/a.rtf"
    // makes it "/home/u/letters".
    if (!fileName.isEmpty()) {
        initDir = QFileInfo(fileName).absolutePath();
    }
}

bool CommonDialog::showOpen(QWidget* parent) {
    fileName = Platform::instance().openFileName(parent, request());
    chose();
    return !fileName.isEmpty();
}

namespace {

// `name` with `ext` added when it has none: "notes" and "notes." become "notes.rtf". The last
// part of the path decides, so a folder "v1.2" gives no extension to the file in it.
QString withExtension(const QString& name, const QString& ext) {
    // An empty name must stay empty: showSave() takes it for Cancel, and adding ".rtf" would turn
    // Cancel into a file.
    if (name.isEmpty() || ext.isEmpty() || !QFileInfo(name).suffix().isEmpty()) {
        return name;
    }
    return name.endsWith(QLatin1Char('.')) ? name + ext : name + QLatin1Char('.') + ext;
}

}  // namespace

bool CommonDialog::showSave(QWidget* parent) {
    Platform& platform = Platform::instance();
    for (;;) {
        const QString chosen = platform.saveFileName(parent, request());
        fileName = withExtension(chosen, defaultExt);
        chose();
        if (fileName.isEmpty()) {
            return false;
        }
        // With defaultExt "rtf", "notes" becomes "notes.rtf", which differs from the choice, so
        // its existence is checked here. After a No, fileName still holds "notes.rtf" and
        // request() proposes it; accepting it unchanged then returns without this question.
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
    Platform::instance().showHelp(parent, helpFile, helpContext);
}

}  // namespace tally::forms
