// The one door to the desktop: message boxes and questions, file and print dialogs, progress
// windows, the printer, the help viewer and ending the program.
//
// Program code never calls QMessageBox, QFileDialog, QPrintDialog or QApplication::exit
// itself; it asks Platform::instance(). The application installs QtPlatform; tests install
// their scripted platform (tests/support), which records every call and answers from a
// script, so no test ever waits on a modal dialog.
//
// `parent` is the form a dialog belongs to: the dialog (and the help viewer) is a transient of
// that form's window, or, while the form is not on screen, of the nearest form on screen that
// owns it, so no window manager puts the form above its dialog.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace tally::forms {

// Message box style 64: information icon and a single OK button.
inline constexpr int kMbInformation = 64;

struct FileDialogRequest {
    QString filter;    // "Description|*.ext", e.g. "Rich Text Format files|*.rtf"
    QString fileName;  // proposed name or folder; may be empty
    QString title;     // empty for the platform's default
};

// Print dialog flags, as the forms pass them.
inline constexpr int kPdSelection = 1;   // preset the choice to print the selection
inline constexpr int kPdNoPageNums = 8;  // no page-range choice
inline constexpr int kPdReturnDc = 256;  // return a device context (no effect here)

// The answers to askToSave().
enum class SaveChoice { Save, Discard, Cancel };

struct PrintDialogResult {
    bool accepted = false;       // false: the user cancelled
    bool selectionOnly = false;  // the user chose to print the selection
};

// The progress window of a long task: it shows once the task looks like taking more than a
// second, with a progress bar and a Cancel button, and goes when this object does.
class Progress {
public:
    virtual ~Progress() = default;
    // How far the task has come, out of the amount of work the window was made for; false
    // once the user has cancelled. Handles the window's events (Cancel) while it is shown.
    virtual bool step(qint64 done) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // A modal message box; returns when the user presses OK.
    virtual void messageBox(QWidget* parent, const QString& text, int style,
                            const QString& title) = 0;

    // A modal question with the buttons Yes and No; true when the user answers Yes. Enter
    // presses Yes when `defaultYes`, else No; closing the box answers No.
    virtual bool question(QWidget* parent, const QString& text, const QString& title,
                          bool defaultYes) = 0;

    // A modal question about work not yet saved, with the buttons Save (the default, Enter),
    // Discard and Cancel; closing the box (Esc) answers Cancel.
    virtual SaveChoice askToSave(QWidget* parent, const QString& text, const QString& title) = 0;

    // Modal file dialogs. Return the chosen path, or an empty string on Cancel.
    virtual QString openFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString saveFileName(QWidget* parent, const FileDialogRequest& request) = 0;

    // The modal print dialog on printer(). flags as above.
    virtual PrintDialogResult printDialog(QWidget* parent, int flags) = 0;

    // The progress window of a task of the form parent: title and label say what is done,
    // work is its amount (in any unit, as step() counts it).
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title,
                                               const QString& label, qint64 work) = 0;

    // The application's one printer, shared by the whole program.
    virtual QPrinter& printer() = 0;

    // The modal print preview of a document on `printer` (laid out as the caller set it):
    // `paint` draws every page on the printer it is given, each time the preview needs them,
    // and the preview's own Print button prints them there.
    virtual void printPreview(QWidget* parent, QPrinter& printer, const QString& title,
                              const std::function<void(QPrinter*)>& paint) = 0;

    // Starts the help viewer on the given file at a section of it (an anchor of the guide;
    // empty for its beginning) and returns at once. parent: the window that asked, which the
    // viewer's window belongs to and opens beside.
    virtual void showHelp(QWidget* parent, const QString& helpFile, const QString& section) = 0;

    // Ends the program at once; no further handler of any form runs.
    virtual void endProgram() = 0;

    static Platform& instance();
    // Installs the platform used from now on; the previous one is destroyed.
    static void install(std::unique_ptr<Platform> platform);
};

// Turns a "Description|*.ext|..." filter into Qt's "Description (*.ext);;...".
QString qtFilter(const QString& designFilter);

}  // namespace tally::forms
