// CommonDialog: one form's dialog settings, and the dialogs shown with them.
//
// Settings persist on the form between commands: the filter once set stays set, and the
// print flags stay as the last print command left them. The dialogs themselves are shown
// through Platform, so tests answer them in advance.
#pragma once

#include <QObject>
#include <QString>

#include "forms/platform.h"

namespace tally::forms {

// The user's documents folder (QStandardPaths::DocumentsLocation) when it is there, else the
// home folder: never the folder the program was started from.
QString documentsFolder();

class CommonDialog : public QObject {
    Q_OBJECT
public:
    explicit CommonDialog(QObject* parent = nullptr,
                          const QString& name = QStringLiteral("CommonDialog1"));

    QString filter;    // "Description|*.ext"
    QString fileName;  // the last chosen path; empty after Cancel
    // The folder the open and save dialogs start in while no file is chosen: the user's
    // documents folder at first (documentsFolder()), then the folder of the last file chosen.
    QString initDir;
    QString defaultExt;  // "rtf": the save dialog adds it to a name given without one
    QString dialogTitle;
    int flags = 0;
    QString helpFile;
    QString helpContext;  // the section of the help file to open at; empty for its beginning

    // Modal open and save dialogs, proposing fileName, or initDir when no file is chosen.
    // Return false on Cancel (fileName is then empty, initDir stays).
    bool showOpen(QWidget* parent);
    // A name given without an extension gets defaultExt. When that names an existing file,
    // which the dialog never showed as the user's choice, the user is asked before it is
    // replaced ("Confirm Save As", No the default); No shows the dialog again on that name.
    // A file chosen as it is in the dialog is taken without a question.
    bool showSave(QWidget* parent);
    // The modal print dialog with the current flags.
    PrintDialogResult showPrinter(QWidget* parent);
    // Starts the help viewer on helpFile and returns at once; its window belongs to parent's.
    void showHelp(QWidget* parent);

private:
    FileDialogRequest request() const;
    void chose();
};

}  // namespace tally::forms
