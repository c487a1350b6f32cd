#include "forms/qtplatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "forms/form.h"
#include "forms/helpviewer.h"

namespace tally::forms {

namespace {

// Seen on every widget's show, before its window is mapped: a dialog whose window has no
// owner on screen gets the one it belongs to. Qt gives a dialog its parent's window only when
// that window exists as the dialog is created, and never one that is not on screen.
class DialogOwnership final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            QWindow* window = dialog != nullptr ? dialog->windowHandle() : nullptr;
            if (window != nullptr && dialog->isWindow()) {
                const QWindow* current = window->transientParent();
                if (current == nullptr || !current->isVisible()) {
                    QWidget* owner = owningWindow(dialog->parentWidget());
                    if (owner != nullptr && owner != dialog && owner->windowHandle() != nullptr) {
                        window->setTransientParent(owner->windowHandle());
                    }
                }
            }
        }
        return false;
    }
};

// The print dialog without its page-range choice. On CUPS systems Qt offers "Pages from ... to"
// even with the PrintPageRange option off (it would have the server pick the pages), and it
// enables that choice again each time the dialog is shown; so the controls are taken out once
// the dialog is on screen. The document is always printed whole.
class PrintDialogWithoutPages final : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override {
        QPrintDialog::setVisible(visible);
        if (visible) {
            for (const char* name :
                 {"printRange", "from", "label_3", "to", "pagesRadioButton", "pagesLineEdit"}) {
                if (auto* w = findChild<QWidget*>(QLatin1String(name))) {
                    w->hide();
                }
            }
        }
    }
};

// A QProgressDialog in steps of a thousandth of the work, shown once the work looks like
// taking more than a second.
class ProgressWindow final : public Progress {
public:
    ProgressWindow(QWidget* parent, const QString& title, const QString& label, qint64 work)
        : work_(std::max<qint64>(1, work)),
          dialog_(label, QStringLiteral("Cancel"), 0, kSteps, owningWindow(parent)) {
        dialog_.setObjectName(QStringLiteral("ProgressDialog"));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(1000);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);  // starts the clock
    }

    bool step(qint64 done) override {
        const int value = static_cast<int>(std::clamp<qint64>(done * kSteps / work_, 0, kSteps));
        if (value != dialog_.value()) {
            dialog_.setValue(value);  // shows it when due; a shown one handles its events
        } else if (dialog_.isVisible()) {
            QCoreApplication::processEvents();
        }
        return !dialog_.wasCanceled();
    }

private:
    static constexpr int kSteps = 1000;
    qint64 work_;
    QProgressDialog dialog_;
};

}  // namespace

QWidget* owningWindow(QWidget* parent) {
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    // Up the owners; no chain is longer than the forms loaded, however they are named.
    for (int step = 0; window != nullptr && !window->isVisible() && step < 64; ++step) {
        auto* form = qobject_cast<Form*>(window);
        Form* owner = form != nullptr ? Forms::instance().find(form->ownerForm()) : nullptr;
        window = owner != nullptr ? owner->window() : nullptr;
    }
    if (window != nullptr && window->isVisible()) {
        return window;
    }
    if (Form* main = Forms::instance().find(Forms::instance().mainForm());
        main != nullptr && main->isVisible()) {
        return main;
    }
    return QApplication::activeWindow();
}

QtPlatform::QtPlatform() : dialogOwnership_(std::make_unique<DialogOwnership>()) {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(dialogOwnership_.get());
    }
}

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

bool QtPlatform::question(QWidget* parent, const QString& text, const QString& title,
                          bool defaultYes) {
    // Parented, so the box is a transient of the owner's window and stays above it.
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtPlatform::askToSave(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("SaveQuestionBox"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return SaveChoice::Save;
        case QMessageBox::Discard:
            return SaveChoice::Discard;
        default:
            return SaveChoice::Cancel;
    }
}

QString QtPlatform::openFileName(QWidget* parent, const FileDialogRequest& request) {
    return QFileDialog::getOpenFileName(parent, request.title, request.fileName,
                                        qtFilter(request.filter));
}

QString QtPlatform::saveFileName(QWidget* parent, const FileDialogRequest& request) {
    // An existing file chosen in the dialog is replaced without asking: the user chose it. A
    // name that the program completes afterwards (CommonDialog::defaultExt) is asked about
    // there.
    return QFileDialog::getSaveFileName(parent, request.title, request.fileName,
                                        qtFilter(request.filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

PrintDialogResult QtPlatform::printDialog(QWidget* parent, int flags) {
    QPrinter& p = printer();
    const bool pageRange = (flags & kPdNoPageNums) == 0;
    std::unique_ptr<QPrintDialog> dialog =
        pageRange ? std::make_unique<QPrintDialog>(&p, parent)
                  : std::make_unique<PrintDialogWithoutPages>(&p, parent);
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, pageRange);
    const bool hasSelection = (flags & kPdSelection) != 0;
    dialog->setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    // The selection flag presets the choice; without it the dialog opens on all pages, whatever
    // the last dialog left on the shared printer.
    p.setPrintRange(hasSelection ? QPrinter::Selection : QPrinter::AllPages);
    p.setFromTo(0, 0);
    PrintDialogResult result;
    result.accepted = dialog->exec() == QDialog::Accepted;
    result.selectionOnly = result.accepted && p.printRange() == QPrinter::Selection;
    return result;
}

std::unique_ptr<Progress> QtPlatform::progress(QWidget* parent, const QString& title,
                                               const QString& label, qint64 work) {
    return std::make_unique<ProgressWindow>(parent, title, label, work);
}

QPrinter& QtPlatform::printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *printer_;
}

void QtPlatform::printPreview(QWidget* parent, QPrinter& printer, const QString& title,
                              const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* p) { paint(p); });
    // Sized to show a page whole where the screen has room.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : nullptr) {
        const QRect room = screen->availableGeometry();
        dialog.resize(std::min(room.width() * 3 / 4, 900), room.height() * 9 / 10);
    }
    dialog.exec();
}

void QtPlatform::showHelp(QWidget* parent, const QString& helpFile, const QString& section) {
    if (!help_) {
        help_ = new HelpViewer();
    }
    help_->showGuide(helpFile, owningWindow(parent), section);
}

HelpViewer* QtPlatform::helpViewer() const {
    return help_.data();
}

void QtPlatform::endProgram() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
    }
    QCoreApplication::exit(0);
}

}  // namespace tally::forms
