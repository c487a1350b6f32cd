// The program's own help viewer: a modeless rich-text browser window showing the user guide.
//
// It belongs to the window that asked for it (a transient of that window, so it is never
// buried under it), opens at a size that fits the screen it is on and keeps nothing between
// runs. Esc closes it; Ctrl+F opens a find bar over the page (Enter or F3 finds the next match,
// Shift+Enter or Shift+F3 the previous one, Esc in the bar closes the bar).
#pragma once

#include <QSize>
#include <QWidget>

class QLabel;
class QLineEdit;
class QRect;
class QTextBrowser;

namespace tally::forms {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the guide and brings the window to the front; returns at once.
    // helpFile is the file the caller asked for. Windows Help files (.hlp) cannot be shown on
    // this platform, so for those (and for any file that is missing) the guide built into the
    // program is shown; an existing HTML or text file is shown as it is. owner is the window
    // that asked: the viewer is kept above it and opens on its screen.
    // section: an anchor of the page to show (the guide's "editors", ...); empty for the top.
    void showGuide(const QString& helpFile, QWidget* owner = nullptr,
                   const QString& section = QString());

    QString currentSource() const;

    // The size the window opens at on a screen with this available geometry: nine tenths of
    // it, at most kLargestSize.
    static QSize openingSize(const QRect& available);
    static constexpr QSize kLargestSize{720, 640};

    // Find in the page: shows the find bar with its text selected, focused.
    void startFind();
    // Looks for the find bar's text after (or before) the current match, wrapping around the
    // page once; says in the bar when it wrapped or found nothing. Returns whether it found it.
    bool findNext();
    bool findPrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOnScreen(QWidget* owner);
    bool find(bool backward, bool fromSelectionStart);
    void closeFind();
    void escape();

    QTextBrowser* browser_;
    QWidget* findBar_;
    QLineEdit* findText_;
    QLabel* findNote_;
    bool placed_ = false;
    QSize placedSize_;  // the size the window was last opened at
};

}  // namespace tally::forms
