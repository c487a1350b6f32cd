// The real desktop behind Platform: Qt's dialogs, a QPrinter and the program's own help viewer.
//
// Every dialog the program shows (each QDialog: message boxes, file and print dialogs and the
// dialogs they open) is made a transient of the window it belongs to as it is shown: its
// parent's window, or while that is not on screen the nearest form on screen that owns it;
// one without a parent belongs to the main window. A dialog added here later is covered
// without further code.
#pragma once

#include <QPointer>
#include <memory>

#include "forms/platform.h"

class QObject;
class QWindow;

namespace tally::forms {

class HelpViewer;

// The window a dialog or the help viewer with this parent belongs to: parent's window while it
// is on screen, else the nearest form on screen that owns it (a form still loading lies under
// its owner), else the main window if it is on screen, else the active window. May be nullptr.
QWidget* owningWindow(QWidget* parent);

class QtPlatform final : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    void messageBox(QWidget* parent, const QString& text, int style, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title,
                  bool defaultYes) override;
    SaveChoice askToSave(QWidget* parent, const QString& text, const QString& title) override;
    QString openFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override;
    PrintDialogResult printDialog(QWidget* parent, int flags) override;
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                       qint64 work) override;
    QPrinter& printer() override;
    void printPreview(QWidget* parent, QPrinter& printer, const QString& title,
                      const std::function<void(QPrinter*)>& paint) override;
    void showHelp(QWidget* parent, const QString& helpFile, const QString& section) override;
    void endProgram() override;

    // The help viewer, once showHelp has made it (tests).
    HelpViewer* helpViewer() const;

private:
    std::unique_ptr<QPrinter> printer_;
    QPointer<HelpViewer> help_;
    std::unique_ptr<QObject> dialogOwnership_;
};

}  // namespace tally::forms
