// `Form1`: the main window with its toolbar, hover captions, logo panel, menus and status bar.
//
// Loaded once, by the splash screen's timer; its load handler unloads the splash screen.
// Every toolbar button and menu entry runs one command below. Module forms come back through
// returnToMainWindow() (forms/navigation.h); nothing here hides or unloads the main window.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "forms/form.h"
#include "shell/launch.h"

class QLabel;
class QMenuBar;
class QStatusBar;
class QTimer;

namespace tally::forms {
class CommonDialog;
class Label;
class SSCommand;
class SSPanel;
}  // namespace tally::forms

namespace tally::shell {

class MainWindow : public forms::Form {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The commands of the toolbar and the menus.
    void launch(const QString& target, LaunchKind kind);
    // Help: the guide from its beginning, beside the main window.
    void help();
    // F1: the guide at the section of `window` (forms::helpSection()), beside that window.
    void helpFor(QWidget* window);
    void about();
    void exitProgram();

    // Hover captions. A button (1..13, as in `SSCommand<n>`) shows the caption that names it
    // and hides the other twelve; the toolbar panel and the form's background hide all.
    void showCaptionOf(int button);
    void hideCaptions();

    // Writes the current date and time into the status bar and sets the clock timer to the
    // start of the next minute.
    void refreshStatusBar();
    // The clock the status bar reads; tests pin it. An empty function is the system clock.
    static void setClock(std::function<QDateTime()> clock);

    forms::SSPanel* toolbar() const { return toolbar_; }
    forms::SSPanel* logoPanel() const { return logo_; }
    forms::SSCommand* button(int n) const;
    forms::Label* captionOf(int button) const;
    QMenuBar* menuBar() const { return menuBar_; }
    QStatusBar* statusBar() const { return statusBar_; }
    forms::CommonDialog* fileDialogs() const { return dialog_; }

protected:
    void load() override;
    // The title bar's close ends the program as Exit does, so no process is left running
    // without a window.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar(QWidget* client);
    void buildLogoPanel(QWidget* client);
    void buildMenus();
    void buildStatusBar();
    // The steps of Help: hourglass, the viewer on the help file at `section`, default pointer.
    void showGuide(QWidget* window, const QString& section);

    QWidget* client_ = nullptr;
    forms::SSPanel* toolbar_ = nullptr;
    forms::SSPanel* logo_ = nullptr;
    QList<forms::SSCommand*> buttons_;  // index n-1 holds SSCommand<n>
    QList<forms::Label*> captions_;     // index n-1 holds the caption of SSCommand<n>
    QMenuBar* menuBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* datePanel_ = nullptr;
    QLabel* timePanel_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    forms::CommonDialog* dialog_ = nullptr;
    bool exiting_ = false;
};

}  // namespace tally::shell
