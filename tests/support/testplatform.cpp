/*
 * Stands in for the desktop's dialogs, printing, progress windows and help, so that tests run
 * unattended. A dialog call first records its arguments and adds a line to `calls`, then takes the
 * front answer of its queue, so answers must be queued in the order the dialogs will come.
 * Progress windows report back into the same object through a small recorder, and the printing
 * methods write PDF.
 */
#include "support/testplatform.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

namespace tally::testsupport {

TestPlatform& TestPlatform::install() {
    auto platform = std::make_unique<TestPlatform>();
    // Taken before the move empties `platform`; the object itself stays where it is on the heap,
    // so the reference holds while the installed platform lives.
    TestPlatform& ref = *platform;
    forms::Platform::install(std::move(platform));
    return ref;
}

TestPlatform::TestPlatform() = default;
// Defined where QPrinter is a complete type, which the unique_ptr `printer_` needs to delete it.
TestPlatform::~TestPlatform() = default;

void TestPlatform::messageBox(QWidget* parent, const QString& text, int style,
                              const QString& title) {
    // The callback gets this local copy, not the list's element, which could move if the callback
    // led to another message.
    RecordedMessage m{text, style, title, parent ? parent->objectName() : QString()};
    messages << m;
    calls << QStringLiteral("message ") + title;
    if (onMessage) {
        onMessage(m);
    }
}

bool TestPlatform::question(QWidget* parent, const QString& text, const QString& title,
                            bool defaultYes) {
    const RecordedQuestion q{text, title, defaultYes, parent ? parent->objectName() : QString()};
    questions << q;
    calls << QStringLiteral("question ") + title;
    // Runs before the queue is looked at, so the callback can still push the answer to this very
    // question.
    if (onQuestion) {
        onQuestion(q);
    }
    if (questionAnswers.empty()) {
        return false;
    }
    const bool yes = questionAnswers.front();
    questionAnswers.pop_front();
    return yes;
}

forms::SaveChoice TestPlatform::askToSave(QWidget* parent, const QString& text,
                                          const QString& title) {
    saveQuestions << RecordedSaveQuestion{text, title, parent ? parent->objectName() : QString()};
    calls << QStringLiteral("ask to save ") + title;
    if (saveChoices.empty()) {
        return forms::SaveChoice::Cancel;
    }
    const forms::SaveChoice choice = saveChoices.front();
    saveChoices.pop_front();
    return choice;
}

QString TestPlatform::openFileName(QWidget*, const forms::FileDialogRequest& request) {
    fileDialogs << RecordedFileDialog{QStringLiteral("open"), request};
    calls << QStringLiteral("open");
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

QString TestPlatform::saveFileName(QWidget*, const forms::FileDialogRequest& request) {
    fileDialogs << RecordedFileDialog{QStringLiteral("save"), request};
    calls << QStringLiteral("save");
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

forms::PrintDialogResult TestPlatform::printDialog(QWidget*, int flags) {
    printDialogFlags << flags;
    calls << QStringLiteral("print %1").arg(flags);
    if (printAnswers.empty()) {
        return {};
    }
    forms::PrintDialogResult r = printAnswers.front();
    printAnswers.pop_front();
    return r;
}

namespace {

class RecordingProgress final : public forms::Progress {
public:
    // Keeps an index, not a reference, because a later progress window may make the list
    // reallocate. The platform must outlive this object, whose destructor still writes to it.
    RecordingProgress(TestPlatform* platform, qsizetype index)
        : platform_(platform), index_(index) {}
    ~RecordingProgress() override { window().closed = true; }

    bool step(qint64 done) override {
        RecordedProgress& w = window();
        w.steps << done;
        // Once cancelled, the callback is not asked again, but steps are still recorded: if it
        // first returns true at 20, steps 10, 20, 30 return true, false, false.
        if (!w.cancelled && platform_->cancelProgress) {
            w.cancelled = platform_->cancelProgress(w);
        }
        return !w.cancelled;
    }

private:
    RecordedProgress& window() { return platform_->progressWindows[index_]; }
    TestPlatform* platform_;
    qsizetype index_;
};

}  // namespace

std::unique_ptr<forms::Progress> TestPlatform::progress(QWidget*, const QString& title,
                                                        const QString& label, qint64 work) {
    progressWindows << RecordedProgress{title, label, work, {}, false, false};
    calls << QStringLiteral("progress ") + title;
    return std::make_unique<RecordingProgress>(this, progressWindows.size() - 1);
}

QPrinter& TestPlatform::printer() {
    // Made on first use and then kept, so settings made through the returned reference last
    // between calls.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
    }
    return *printer_;
}

void TestPlatform::printPreview(QWidget*, QPrinter& printer, const QString& title,
                                const std::function<void(QPrinter*)>& paint) {
    calls << QStringLiteral("preview ") + title;
    // Declared before `pages`, so the folder is removed only after the printer writing into it is
    // destroyed.
    QTemporaryDir scratch;
    QPrinter pages(QPrinter::HighResolution);
    pages.setOutputFormat(QPrinter::PdfFormat);
    // Only the page layout is taken over; the resolution is that of `pages`.
    pages.setPageLayout(printer.pageLayout());
    pages.setOutputFileName(
        !previewPdf.isEmpty() ? previewPdf : scratch.filePath(QStringLiteral("preview.pdf")));
    paint(&pages);
}

void TestPlatform::printToPdf(const QString& path) {
    printer().setOutputFormat(QPrinter::PdfFormat);
    printer().setOutputFileName(path);
}

void TestPlatform::showHelp(QWidget* parent, const QString& helpFile, const QString& section) {
    helpCalls << helpFile;
    helpSections << section;
    // Names the top-level window, not the parent itself. A null parent adds an empty string, which
    // keeps the three help lists in step by index.
    helpParents << (parent != nullptr ? parent->window()->objectName() : QString());
    calls << QStringLiteral("help");
}

// Returns to the caller, so the test's process goes on running.
void TestPlatform::endProgram() {
    ++endProgramCalls;
    calls << QStringLiteral("end");
}

}  // namespace tally::testsupport
