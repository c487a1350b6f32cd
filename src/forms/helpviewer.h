// The program's own help viewer: a modeless rich-text browser window showing the user guide.
#pragma once

#include <QWidget>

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
    // that asked: the viewer is a transient of it, so it is never buried under it.
    void showGuide(const QString& helpFile, QWidget* owner = nullptr);

    QString currentSource() const;

private:
    QTextBrowser* browser_;
};

}  // namespace tally::forms
