// A scripted Platform for tests: records every call and answers dialogs from queues.
//
// Install it with TestPlatform::install(), which returns the instance to script:
//   auto& p = TestPlatform::install();
//   p.openAnswers << "/tmp/notes.rtf";        // next open dialog picks this file
//   p.printAnswers.push_back({true, false});  // next print dialog: OK, all pages
//   p.questionAnswers.push_back(true);        // next question: Yes
//   p.saveChoices.push_back(SaveChoice::Save); // next question about unsaved work: Save
// An empty queue answers Cancel (a question: No). Messages are recorded, never shown.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "forms/platform.h"

namespace tally::testsupport {

struct RecordedMessage {
    QString text;
    int style = 0;
    QString title;
    QString parent;  // objectName of the parent widget, if any
};

struct RecordedQuestion {
    QString text;
    QString title;
    bool defaultYes = false;
    QString parent;  // objectName of the parent widget, if any
};

struct RecordedSaveQuestion {
    QString text;
    QString title;
    QString parent;  // objectName of the parent widget, if any
};

struct RecordedProgress {
    QString title;
    QString label;
    qint64 work = 0;
    QList<qint64> steps;     // each step() in order
    bool cancelled = false;  // a step answered Cancel
    bool closed = false;     // the window has gone
};

struct RecordedFileDialog {
    QString kind;  // "open" or "save"
    forms::FileDialogRequest request;
};

class TestPlatform final : public forms::Platform {
public:
    static TestPlatform& install();

    TestPlatform();
    ~TestPlatform() override;

    void messageBox(QWidget* parent, const QString& text, int style, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title,
                  bool defaultYes) override;
    forms::SaveChoice askToSave(QWidget* parent, const QString& text,
                                const QString& title) override;
    QString openFileName(QWidget* parent, const forms::FileDialogRequest& request) override;
    QString saveFileName(QWidget* parent, const forms::FileDialogRequest& request) override;
    forms::PrintDialogResult printDialog(QWidget* parent, int flags) override;
    std::unique_ptr<forms::Progress> progress(QWidget* parent, const QString& title,
                                              const QString& label, qint64 work) override;
    QPrinter& printer() override;
    // Records "preview <title>" and paints the pages into a PDF: previewPdf, else a file
    // of its own that is removed.
    void printPreview(QWidget* parent, QPrinter& printer, const QString& title,
                      const std::function<void(QPrinter*)>& paint) override;
    void showHelp(QWidget* parent, const QString& helpFile, const QString& section) override;
    void endProgram() override;

    // Points the printer at a PDF file (the real QPrinter, PDF output).
    void printToPdf(const QString& path);

    QStringList openAnswers;
    QStringList saveAnswers;
    std::deque<forms::PrintDialogResult> printAnswers;
    std::deque<bool> questionAnswers;
    std::deque<forms::SaveChoice> saveChoices;  // askToSave(); empty: Cancel

    QList<RecordedMessage> messages;
    QList<RecordedQuestion> questions;
    QList<RecordedSaveQuestion> saveQuestions;
    QList<RecordedFileDialog> fileDialogs;
    QList<int> printDialogFlags;
    // Every progress window, in order; a window's steps are recorded as they come.
    QList<RecordedProgress> progressWindows;
    // Called at each step of a progress window, as if the user watched it; true presses
    // Cancel. Unset: never cancelled.
    std::function<bool(const RecordedProgress&)> cancelProgress;
    QStringList helpCalls;
    QStringList helpSections;  // the section of each help call, empty for the beginning
    QStringList helpParents;   // objectName of the window each help call came from
    QString previewPdf;        // where printPreview() paints the pages, when set
    int endProgramCalls = 0;
    // Every call in order: "message <title>", "question <title>", "ask to save <title>",
    // "open", "save", "print <flags>", "preview <title>", "progress <title>", "help", "end".
    QStringList calls;
    // Called inside messageBox(), as if the user looked at the box before pressing OK.
    std::function<void(const RecordedMessage&)> onMessage;
    // Called inside question() before it answers, as if the user looked at the box first.
    std::function<void(const RecordedQuestion&)> onQuestion;

private:
    std::unique_ptr<QPrinter> printer_;
};

}  // namespace tally::testsupport
