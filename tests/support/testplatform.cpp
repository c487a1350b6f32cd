#include "support/testplatform.h"

#include <QPrinter>
#include <QWidget>

namespace tally::testsupport {

TestPlatform& TestPlatform::install() {
    auto platform = std::make_unique<TestPlatform>();
    TestPlatform& ref = *platform;
    forms::Platform::install(std::move(platform));
    return ref;
}

TestPlatform::TestPlatform() = default;
TestPlatform::~TestPlatform() = default;

void TestPlatform::messageBox(QWidget* parent, const QString& text, int style,
                              const QString& title) {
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

QPrinter& TestPlatform::printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
    }
    return *printer_;
}

void TestPlatform::printToPdf(const QString& path) {
    printer().setOutputFormat(QPrinter::PdfFormat);
    printer().setOutputFileName(path);
}

void TestPlatform::showHelp(QWidget* parent, const QString& helpFile) {
    Q_UNUSED(parent);
    helpCalls << helpFile;
    calls << QStringLiteral("help");
}

void TestPlatform::endProgram() {
    ++endProgramCalls;
    calls << QStringLiteral("end");
}

}  // namespace tally::testsupport
