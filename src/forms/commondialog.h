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

class CommonDialog : public QObject {
    Q_OBJECT
public:
    explicit CommonDialog(QObject* parent = nullptr,
                          const QString& name = QStringLiteral("CommonDialog1"));

    QString filter;      // "Description|*.ext"
    QString fileName;    // the last chosen path; empty after Cancel
    QString defaultExt;  // "rtf": the save dialog adds it to a name given without one
    QString dialogTitle;
    int flags = 0;
    QString helpFile;

    // Modal open and save dialogs. Return false on Cancel (fileName is then empty).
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
};

}  // namespace tally::forms
