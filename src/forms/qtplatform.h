// The real desktop behind Platform: Qt's dialogs, a QPrinter and the program's own help viewer.
#pragma once

#include <QPointer>
#include <memory>

#include "forms/platform.h"

namespace tally::forms {

class HelpViewer;

class QtPlatform final : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    void messageBox(QWidget* parent, const QString& text, int style, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title,
                  bool defaultYes) override;
    QString openFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override;
    PrintDialogResult printDialog(QWidget* parent, int flags) override;
    QPrinter& printer() override;
    void showHelp(const QString& helpFile) override;
    void endProgram() override;

private:
    std::unique_ptr<QPrinter> printer_;
    QPointer<HelpViewer> help_;
};

}  // namespace tally::forms
