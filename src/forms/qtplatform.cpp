#include "forms/qtplatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "forms/helpviewer.h"

namespace tally::forms {

QtPlatform::QtPlatform() = default;
QtPlatform::~QtPlatform() {
    delete help_.data();
}

void QtPlatform::messageBox(QWidget* parent, const QString& text, int style, const QString& title) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon((style & kMbInformation) != 0 ? QMessageBox::Information : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString QtPlatform::openFileName(QWidget* parent, const FileDialogRequest& request) {
    return QFileDialog::getOpenFileName(parent, request.title, request.fileName,
                                        qtFilter(request.filter));
}

QString QtPlatform::saveFileName(QWidget* parent, const FileDialogRequest& request) {
    // The notes commands replace an existing file without asking, as designed.
    return QFileDialog::getSaveFileName(parent, request.title, request.fileName,
                                        qtFilter(request.filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

PrintDialogResult QtPlatform::printDialog(QWidget* parent, int flags) {
    QPrinter& p = printer();
    QPrintDialog dialog(&p, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, (flags & kPdNoPageNums) == 0);
    const bool hasSelection = (flags & kPdSelection) != 0;
    dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    p.setPrintRange(hasSelection ? QPrinter::Selection : QPrinter::AllPages);
    PrintDialogResult result;
    result.accepted = dialog.exec() == QDialog::Accepted;
    result.selectionOnly = result.accepted && p.printRange() == QPrinter::Selection;
    return result;
}

QPrinter& QtPlatform::printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *printer_;
}

void QtPlatform::showHelp(const QString& helpFile) {
    if (!help_) {
        help_ = new HelpViewer();
    }
    help_->showGuide(helpFile);
}

void QtPlatform::endProgram() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
    }
    QCoreApplication::exit(0);
}

}  // namespace tally::forms
