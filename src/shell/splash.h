// `Form2`: the splash screen at start-up, later the About box.
//
// Splash mode: `SSCommand1` hidden, `Timer1` running from the first show; once the form has
// been shown for 2000 ms (never less) the timer shows the main window, whose load handler
// unloads this form. About mode: the main window's "About" shows
// the form again (built afresh after start-up), makes `SSCommand1` ("OK!") visible and stops
// the timer; "OK!" hides the form and gives control back to the main window.
#pragma once

#include <QElapsedTimer>
#include <chrono>

#include "forms/form.h"
#include "shell/shell.h"

class QTimer;

namespace tally::forms {
class SSCommand;
class SSPanel;
}  // namespace tally::forms

namespace tally::shell {

// The box's title, which no title bar shows: window lists and screen readers name it so.
inline const QString kAboutTitle = QStringLiteral("About Tallymoor");

class SplashForm : public forms::Form {
    Q_OBJECT
public:
    // `shownFor` is kSplashTime in the program (shell/shell.h); tests that are not about the
    // splash screen shorten it.
    explicit SplashForm(std::chrono::milliseconds shownFor = kSplashTime,
                        QWidget* parent = nullptr);

    forms::SSCommand* okButton() const { return ok_; }
    QTimer* handOverTimer() const { return timer_; }

    // Timer1's event: show the main window, once the form has been shown for its time; once
    // that is on screen, ask the first run's question when there is no data folder
    // (shell/firstrun.h).
    void timerElapsed();
    // "OK!": hide this form, show the main window, enable it.
    void okClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    forms::SSCommand* ok_;
    QTimer* timer_;
    std::chrono::milliseconds shownFor_;
    QElapsedTimer shown_;  // since the first show
};

}  // namespace tally::shell
