// The notes pane of the record editors: Open Text, Save Text and Print Text through the
// form's dialog settings, with the dialogs answered by the test platform and printing done
// by the real QPrinter into a PDF file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <memory>
#include <optional>

#include "forms/commondialog.h"
#include "forms/form.h"
#include "forms/printer.h"
#include "records/recordeditor.h"
#include "records/registry.h"
#include "records/rtf/rtf.h"
#include "rtf/longtable.h"
#include "support/datafolder.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/mainstandin.h"
#include "support/testplatform.h"
#include "textselection.h"

using tally::forms::Forms;
using tally::records::RecordEditor;
using tally::recordstest::select;
using tally::testsupport::DataFolder;
using tally::testsupport::FileSizeLimit;
using tally::testsupport::readAll;
using tally::testsupport::TestPlatform;
using tally::testsupport::UnprivilegedUser;
using tally::testsupport::writeAll;

namespace {

// Formats the characters from `from` up to but not including `to`. It works through a cursor of
// its own, so the selection and typing position in the pane stay put, and merging changes the
// weight while leaving other formatting alone.
void setBold(QTextEdit* pane, int from, int to) {
    QTextCursor c(pane->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);
}

// Positions count from 0. In "Call Acme" with 5 to 9 made bold, position 5 puts the cursor at 6,
// just after the "A", and gives true, while position 0 looks at the "C" and gives false.
bool boldAt(QTextEdit* pane, int position) {
    QTextCursor c(pane->document());
    c.setPosition(position + 1);  // the format of the character before the cursor
    return c.charFormat().fontWeight() == QFont::Bold;
}

}  // namespace

class TestNotes : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataFolder> folder_;
    // Kept apart from folder_, so that a listing of this folder shows notes files and none of the
    // tables.
    std::unique_ptr<QTemporaryDir> files_;
    // Not owned: it points at the platform that install() returns, and init() sets it again before
    // each row.
    TestPlatform* platform_ = nullptr;

    RecordEditor* launch(const QString& form) {
        auto* e = qobject_cast<RecordEditor*>(Forms::instance().show(form));
        Forms::instance().find(QStringLiteral("Form1"))->setFormEnabled(false);
        return e;
    }
    static void click(RecordEditor* e, const QString& name) {
        auto* b = e->findChild<QAbstractButton*>(name);
        QVERIFY2(b != nullptr, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString file(const QString& name) const { return QDir(files_->path()).filePath(name); }
    // Saves the pane of `e` to `path` through Save Text.
    void save(RecordEditor* e, const QString& path) {
        platform_->saveAnswers << path;
        click(e, QStringLiteral("cmdUpdate"));
    }
    QString pdfText(const QString& pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            return QStringLiteral("<pdftotext failed>");
        }
        // The printed page carries its number in the footer; only the text above counts.
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n');
        if (!lines.isEmpty() && lines.last().trimmed() == QStringLiteral("1")) {
            lines.removeLast();
        }
        return lines.join('\n').trimmed();
    }

private Q_SLOTS:
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid() && files_->isValid());
        QVERIFY(folder_->createEditorTables(2));
        Forms::instance().reset();
        tally::testsupport::registerMainStandIn();
        tally::records::registerRecordEditors();
        Forms::instance().show(QStringLiteral("Form1"));
    }
    void cleanup() {
        // Forms first, then the folders, so that no editor is left open on files that are already
        // gone.
        Forms::instance().reset();
        files_.reset();
        folder_.reset();
    }

    // Cancel in the open or save dialog loads nothing, writes nothing and says nothing,
    // also when an earlier command of the form chose a file.
    void cancelIsSilent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("earlierChoice");
        QTest::newRow("open, Cancel") << "cmdRefresh" << false;
        QTest::newRow("save, Cancel") << "cmdUpdate" << false;
        QTest::newRow("open, Cancel after an earlier file") << "cmdRefresh" << true;
        QTest::newRow("save, Cancel after an earlier file") << "cmdUpdate" << true;
    }
    void cancelIsSilent() {
        QFETCH(QString, button);
        QFETCH(bool, earlierChoice);
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("kept"));
        const QString earlier = file(QStringLiteral("earlier.rtf"));
        if (earlierChoice) {
            save(e, earlier);
            platform_->openAnswers << earlier;
            click(e, QStringLiteral("cmdRefresh"));
            QCOMPARE(e->notesPane()->toPlainText(), QStringLiteral("kept"));
            e->notesPane()->moveCursor(QTextCursor::End);  // an opened note starts at its top
        }
        QTest::keyClicks(e->notesPane(), QStringLiteral(" more"));
        const QByteArray before = readAll(earlier);
        const QStringList listing = QDir(files_->path()).entryList(QDir::Files);
        platform_->fileDialogs.clear();

        click(e, button);
        QCOMPARE(platform_->fileDialogs.size(), 1);
        QCOMPARE(platform_->fileDialogs[0].kind,
                 button == "cmdRefresh" ? QStringLiteral("open") : QStringLiteral("save"));
        QCOMPARE(platform_->fileDialogs[0].request.filter,
                 QStringLiteral("Rich Text Format files|*.rtf"));
        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(e->notesPane()->toPlainText(), QStringLiteral("kept more"));
        QCOMPARE(QDir(files_->path()).entryList(QDir::Files), listing);
        QCOMPARE(readAll(earlier), before);
        QCOMPARE(e->fileDialogs()->filter, QStringLiteral("Rich Text Format files|*.rtf"));
    }

    // Open Text and Save Text start in the user's documents folder (the home folder when
    // there is none), never in the folder the program was started from; once a file was
    // chosen they start in its folder, also after a Cancel.
    void dialogsStartInTheDocumentsFolderThenTheLastOne_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("a documents folder") << true;
        QTest::newRow("no documents folder: home") << false;
    }
    void dialogsStartInTheDocumentsFolderThenTheLastOne() {
        QFETCH(bool, documents);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString oldCurrent = QDir::currentPath();
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
            QDir::setCurrent(oldCurrent);
        });
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
        const QString start = documents ? QDir(home.path()).filePath("Documents") : home.path();
        QVERIFY(QDir().mkpath(start));
        QVERIFY(QDir::setCurrent(files_->path()));  // a start from a terminal elsewhere

        RecordEditor* e = launch(QStringLiteral("frmCustomer"));
        click(e, QStringLiteral("cmdRefresh"));  // Open Text, cancelled
        click(e, QStringLiteral("cmdUpdate"));   // Save Text, cancelled
        QCOMPARE(platform_->fileDialogs.size(), 2);
        QCOMPARE(QDir(platform_->fileDialogs[0].request.fileName).canonicalPath(),
                 QDir(start).canonicalPath());
        QCOMPARE(platform_->fileDialogs[1].request.fileName,
                 platform_->fileDialogs[0].request.fileName);

        const QString folder = file(QStringLiteral("letters"));
        QVERIFY(QDir().mkpath(folder));
        save(e, QDir(folder).filePath(QStringLiteral("april.rtf")));
        click(e, QStringLiteral("cmdRefresh"));  // the file just saved is proposed; cancelled
        click(e, QStringLiteral("cmdUpdate"));   // after the Cancel: its folder
        QCOMPARE(platform_->fileDialogs.size(), 5);
        QCOMPARE(platform_->fileDialogs[3].request.fileName,
                 QDir(folder).filePath(QStringLiteral("april.rtf")));
        QCOMPARE(platform_->fileDialogs[4].request.fileName, folder);
        QVERIFY(platform_->messages.isEmpty());
    }

    // A file that cannot be loaded is reported with its name; the pane keeps its text and
    // its formatting.
    void openFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // null: no file; "<dir>": a directory
        QTest::newRow("missing file") << "missing.rtf" << QByteArray();
        QTest::newRow("not rich text") << "plain.rtf" << QByteArray("just some words\n");
        QTest::newRow("empty file") << "empty.rtf" << QByteArray("");
        QTest::newRow("a directory") << "folder.rtf" << QByteArray("<dir>");
        QTest::newRow("no permission to read") << "private.rtf" << QByteArray("<unreadable>");
    }
    void openFailures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        RecordEditor* e = launch(QStringLiteral("frmInvent"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("Shelf B is full"));
        setBold(e->notesPane(), 0, 5);
        // A file its owner may not read is made, and refused, as a user permissions bind.
        std::optional<UnprivilegedUser> user;
        QString path = file(name);
        if (content == "<unreadable>") {
            user.emplace();
            QVERIFY(user->isActive());
            path = user->filePath(name);
        }
        if (content == "<dir>") {
            QVERIFY(QDir().mkdir(path));
        } else if (content == "<unreadable>") {
            QVERIFY(writeAll(path, "{\\rtf1\\ansi secret\\par}"));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (!content.isNull()) {
            QVERIFY(writeAll(path, content));
        }
        platform_->openAnswers << path;
        click(e, QStringLiteral("cmdRefresh"));
        user.reset();

        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages[0].title, QStringLiteral("Open Text"));
        QCOMPARE(platform_->messages[0].parent, QStringLiteral("frmInvent"));
        QVERIFY2(platform_->messages[0].text.contains(name),
                 qPrintable(platform_->messages[0].text));
        QCOMPARE(e->notesPane()->toPlainText(), QStringLiteral("Shelf B is full"));
        QVERIFY(boldAt(e->notesPane(), 0));
        QVERIFY(!boldAt(e->notesPane(), 7));
    }

    // A long note is read into a document of its own, showing its progress as it goes, and
    // the pane shows it once it is read whole; Cancel in the progress window leaves the pane as
    // it was, with no message.
    void longNoteOpensWithItsProgress_data() {
        QTest::addColumn<int>("cancelAtStep");  // 0: never
        QTest::newRow("read to its end") << 0;
        QTest::newRow("cancelled at the first step") << 1;
        QTest::newRow("cancelled part-way") << 5;
    }
    void longNoteOpensWithItsProgress() {
        QFETCH(int, cancelAtStep);
        constexpr int kParagraphs = 20000;  // about 1.3 MB
        QByteArray note = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
        for (int i = 0; i < kParagraphs; ++i) {
            note += "\\pard{\\b Paragraph} " + QByteArray::number(i) +
                    " of a long note, with words enough to fill a line\\par\r\n";
        }
        note += "}";
        QVERIFY(writeAll(file(QStringLiteral("long.rtf")), note));

        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QTextEdit* pane = e->notesPane();
        QTest::keyClicks(pane, QStringLiteral("Shelf B is full"));
        setBold(pane, 0, 5);
        const QTextDocument* before = pane->document();
        if (cancelAtStep > 0) {
            platform_->cancelProgress = [cancelAtStep](const auto& w) {
                return w.steps.size() >= cancelAtStep;
            };
        }
        platform_->openAnswers << file(QStringLiteral("long.rtf"));
        click(e, QStringLiteral("cmdRefresh"));

        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(platform_->progressWindows.size(), 1);
        const auto& w = platform_->progressWindows.front();
        QCOMPARE(w.title, QStringLiteral("Open Text"));
        QCOMPARE(w.label, QStringLiteral("Reading long.rtf"));
        QCOMPARE(w.work, note.size());
        QVERIFY(w.closed);
        QVERIFY(w.steps.size() >= (cancelAtStep > 0 ? cancelAtStep : 16));
        for (qsizetype i = 1; i < w.steps.size(); ++i) {
            QVERIFY(w.steps[i] > w.steps[i - 1]);
        }
        QVERIFY(w.steps.back() <= w.work);
        if (cancelAtStep > 0) {
            QCOMPARE(w.steps.size(), cancelAtStep);  // no step after Cancel
            QCOMPARE(pane->document(), before);
            QCOMPARE(pane->toPlainText(), QStringLiteral("Shelf B is full"));
            QVERIFY(boldAt(pane, 0));
            QVERIFY(!boldAt(pane, 7));
            return;
        }
        QCOMPARE(pane->document()->blockCount(), kParagraphs);
        QCOMPARE(pane->document()->lastBlock().text(),
                 QStringLiteral("Paragraph %1 of a long note, with words enough to fill a line")
                     .arg(kParagraphs - 1));
        QVERIFY(boldAt(pane, 0));
        QVERIFY(!pane->document()->isUndoAvailable());
        QCOMPARE(pane->textCursor().position(), 0);
        // The pane shows the new document and types into it.
        QTest::keyClicks(pane, QStringLiteral("New "));
        QVERIFY(pane->document()->firstBlock().text().startsWith(u"New Paragraph 0"));
    }

    // A long table opens as a long note does, with its progress, and is shown at once: the
    // pane lays out its first rows, and the rest in the background, a part at a time, while
    // it takes typing; a save writes it back as it was.
    void aLongTableOpensAndIsLaidOutInTheBackground() {
        constexpr int kRows = 4000;  // about 0.4 MB
        const QByteArray note = rtftest::longTableRtf({.rows = kRows, .border = 15});
        QVERIFY(writeAll(file(QStringLiteral("table.rtf")), note));
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QTextEdit* pane = e->notesPane();
        platform_->openAnswers << file(QStringLiteral("table.rtf"));
        click(e, QStringLiteral("cmdRefresh"));

        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(platform_->progressWindows.size(), 1);
        QVERIFY(platform_->progressWindows.front().closed);
        QList<QTextTable*> parts;
        for (QTextFrame* f : pane->document()->rootFrame()->childFrames()) {
            parts << qobject_cast<QTextTable*>(f);
        }
        QCOMPARE(parts.size(), (kRows + 255) / 256);
        // (A cursor in a block would lay the document out down to it.)
        const auto laidOut = [pane](QTextTable* t) {
            const QTextBlock b = pane->document()->findBlock(t->cellAt(0, 0).firstPosition());
            return b.layout()->lineCount() > 0;
        };
        pane->viewport()->repaint();  // a paint lays out what it shows, no more
        QVERIFY(laidOut(parts.front()));
        QVERIFY(!laidOut(parts.back()));
        // A click beside the first row goes into it, not (as Qt would take it) to the end of
        // what is not laid out yet, which it would lay out then.
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {},
                          QPoint(pane->viewport()->width() - 4, 6));
        QCOMPARE(pane->textCursor().currentTable(), parts.front());
        QVERIFY(!laidOut(parts.back()));
        pane->setTextCursor(parts.front()->cellAt(0, 0).firstCursorPosition());
        QTest::keyClicks(pane, QStringLiteral("New "));
        QCOMPARE(pane->textCursor().block().text(), QStringLiteral("New r0"));
        QVERIFY(!laidOut(parts.back()));
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(parts.back()), 120000);

        const QString saved = file(QStringLiteral("saved.rtf"));
        save(e, saved);
        QByteArray expected = note;
        expected.replace(" r0\\cell", " New r0\\cell");
        QTextDocument back;
        QVERIFY(tally::rtf::loadFile(saved, &back).ok());
        QTextDocument original;
        QVERIFY(tally::rtf::read(expected, &original).ok());
        QCOMPARE(tally::rtf::write(back), tally::rtf::write(original));
    }

    // Ctrl+End before a long note is laid out whole waits for the layout down to the end: it
    // shows its progress, and Cancel leaves the cursor where it was.
    void ctrlEndWaitsForTheLayoutWithItsProgress_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled") << true;
    }
    void ctrlEndWaitsForTheLayoutWithItsProgress() {
        QFETCH(bool, cancel);
        QVERIFY(writeAll(file(QStringLiteral("table.rtf")), rtftest::longTableRtf({.rows = 4000})));
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QTextEdit* pane = e->notesPane();
        platform_->openAnswers << file(QStringLiteral("table.rtf"));
        click(e, QStringLiteral("cmdRefresh"));
        QCOMPARE(platform_->progressWindows.size(), 1);
        if (cancel) {
            platform_->cancelProgress = [](const auto& w) { return w.steps.size() >= 2; };
        }
        const int before = pane->textCursor().position();
        QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);

        QCOMPARE(platform_->progressWindows.size(), 2);
        const auto& w = platform_->progressWindows.back();
        QCOMPARE(w.title, QStringLiteral("Vendors"));
        QCOMPARE(w.label, QStringLiteral("Laying out the notes"));
        QCOMPARE(w.work, pane->document()->characterCount());
        QVERIFY(w.closed);
        QVERIFY(w.steps.size() >= 2);
        for (qsizetype i = 1; i < w.steps.size(); ++i) {
            QVERIFY(w.steps[i] > w.steps[i - 1]);
        }
        if (cancel) {
            QCOMPARE(w.steps.size(), 2);
            QCOMPARE(pane->textCursor().position(), before);
            QCOMPARE(pane->document()->lastBlock().layout()->lineCount(), 0);
            return;
        }
        QCOMPARE(pane->textCursor().block().text(), QStringLiteral("end"));
        QVERIFY(pane->textCursor().atEnd());
    }

    // A save that cannot be written is reported with the file's name; the pane keeps its
    // text and a file already there stays whole.
    void saveFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a directory") << "folder.rtf"
                                     << "dir";
        QTest::newRow("a folder that does not exist") << "nowhere/notes.rtf"
                                                      << "missing";
        QTest::newRow("the disk fills up over an earlier file") << "earlier.rtf"
                                                                << "full";
        QTest::newRow("no permission to replace an earlier file") << "earlier.rtf"
                                                                  << "readonly";
        QTest::newRow("no permission to write in the folder") << "locked/earlier.rtf"
                                                              << "locked";
    }
    void saveFailures() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        RecordEditor* e = launch(QStringLiteral("frmCustomer"));
        const QString text = QString(400, QLatin1Char('x')).repeated(50);  // ~20 kB of RTF
        e->notesPane()->setPlainText(text);
        const QByteArray earlier = "{\\rtf1\\ansi earlier notes\\par}";
        // Files and folders locked against writing are made, and refused, as a user the
        // permissions bind.
        const bool permissions = kind == "readonly" || kind == "locked";
        std::optional<UnprivilegedUser> user;
        QString path = file(name);
        if (permissions) {
            user.emplace();
            QVERIFY(user->isActive());
            path = user->filePath(name);
        }
        // The temporary folder can only be removed once the locked folder is writable again.
        const auto unlock = qScopeGuard([&] {
            if (kind == "locked") {
                QFile::setPermissions(QFileInfo(path).path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        });
        if (kind == "dir") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "locked") {
            QVERIFY(QDir().mkdir(QFileInfo(path).path()));
            QVERIFY(writeAll(path, earlier));
            QVERIFY(
                QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind != "missing") {
            QVERIFY(writeAll(path, earlier));
        }
        if (kind == "readonly") {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        }
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (kind == "full") {
                limit = std::make_unique<FileSizeLimit>(4096);
                QVERIFY(limit->ok());
            }
            save(e, path);
        }
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages[0].title, QStringLiteral("Save Text"));
        QVERIFY2(platform_->messages[0].text.contains(QFileInfo(name).fileName()),
                 qPrintable(platform_->messages[0].text));
        QCOMPARE(e->notesPane()->toPlainText(), text);
        if (kind == "full" || permissions) {
            QCOMPARE(readAll(path), earlier);
            QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files),
                     QStringList{"earlier.rtf"});
        }
    }

    // Saved on one editor and opened on another, the notes come back with their
    // formatting; a second save replaces the file without a question.
    void saveThenOpenElsewhere() {
        const QString path = file(QStringLiteral("notes.rtf"));
        QVERIFY(writeAll(path, "{\\rtf1\\ansi old content\\par}"));
        RecordEditor* vendors = launch(QStringLiteral("frmVendors"));
        QTest::keyClicks(vendors->notesPane(), QStringLiteral("Call Acme"));
        QTest::keyClick(vendors->notesPane(), Qt::Key_Return);
        QTest::keyClicks(vendors->notesPane(), QStringLiteral("about the late order"));
        setBold(vendors->notesPane(), 5, 9);  // "Acme"
        save(vendors, path);
        QVERIFY(platform_->messages.isEmpty());
        QVERIFY(readAll(path).startsWith("{\\rtf"));
        QVERIFY(!readAll(path).contains("old content"));
        click(vendors, QStringLiteral("Command1"));

        RecordEditor* customers = launch(QStringLiteral("frmCustomer"));
        platform_->openAnswers << path;
        click(customers, QStringLiteral("cmdRefresh"));
        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(customers->notesPane()->toPlainText(),
                 QStringLiteral("Call Acme\nabout the late order"));
        QVERIFY(!boldAt(customers->notesPane(), 0));
        QVERIFY(boldAt(customers->notesPane(), 5));
        QVERIFY(boldAt(customers->notesPane(), 8));
        QVERIFY(!boldAt(customers->notesPane(), 12));
    }

    // Save Text adds ".rtf" to a name typed without an extension. When the completed name is
    // a file that is there, which the dialog never showed as the user's choice, the user is
    // asked first (No the default): Yes replaces it, No leaves it and shows the dialog again
    // on that name. A file chosen whole in the dialog is replaced without a question.
    void saveCompletesTheName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");  // notes.rtf is there before the save
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");  // the file the notes went to; empty: none
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("no extension: .rtf added") << "notes" << false << ""
                                                  << "notes.rtf" << 0 << 1;
        QTest::newRow("a name ending in a dot") << "notes." << false << ""
                                                << "notes.rtf" << 0 << 1;
        QTest::newRow("an extension of its own is kept") << "notes.txt" << false << ""
                                                         << "notes.txt" << 0 << 1;
        QTest::newRow("a file chosen whole is replaced without a question")
            << "notes.rtf" << true << ""
            << "notes.rtf" << 0 << 1;
        QTest::newRow("completed onto a file that is there, Yes replaces it")
            << "notes" << true << "yes"
            << "notes.rtf" << 1 << 1;
        QTest::newRow("completed onto a file that is there, No keeps it and asks again")
            << "notes" << true << "no"
            << "" << 1 << 2;
        QTest::newRow("completed onto a file that is there, the default keeps it")
            << "notes" << true << ""
            << "" << 1 << 2;
    }
    void saveCompletesTheName() {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(int, questions);
        QFETCH(int, dialogs);
        const QByteArray old = "{\\rtf1\\ansi old content\\par}";
        const QString existing = file(QStringLiteral("notes.rtf"));
        if (exists) {
            QVERIFY(writeAll(existing, old));
        }
        if (!answer.isEmpty()) {
            platform_->questionAnswers.push_back(answer == QLatin1String("yes"));
        }
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("new content"));
        save(e, file(typed));  // a second dialog, if any, is cancelled

        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(platform_->questions.size(), questions);
        if (questions > 0) {
            const auto& q = platform_->questions.front();
            QCOMPARE(q.title, QStringLiteral("Confirm Save As"));
            QCOMPARE(q.text,
                     QStringLiteral("notes.rtf already exists.\nDo you want to replace it?"));
            QVERIFY(!q.defaultYes);
        }
        QCOMPARE(platform_->fileDialogs.size(), dialogs);
        if (dialogs > 1) {
            QCOMPARE(platform_->fileDialogs.last().request.fileName, existing);
        }
        QStringList files = QDir(files_->path()).entryList(QDir::Files);
        if (written.isEmpty()) {
            QCOMPARE(files, QStringList{"notes.rtf"});
            QCOMPARE(readAll(existing), old);
            QVERIFY(e->fileDialogs()->fileName.isEmpty());
        } else {
            QCOMPARE(files, QStringList{written});
            QVERIFY(readAll(file(written)).contains("new content"));
            QCOMPARE(e->fileDialogs()->fileName, file(written));
        }
    }

    // Print Text: flags 264, or 265 with a selection; Cancel prints nothing; the Selection
    // choice prints the selection only; otherwise the whole plain text is printed.
    void print_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("selFrom");  // -1: no selection
        QTest::addColumn<int>("selTo");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("selectionOnly");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("printed");  // null: no document at all

        const QString two = QStringLiteral("First line of notes\nSecond line here");
        QTest::newRow("whole text") << two << -1 << -1 << true << false << 264 << two;
        QTest::newRow("selection preset, all pages chosen: whole text")
            << two << 20 << 31 << true << false << 265 << two;
        QTest::newRow("Selection chosen: the selection only")
            << two << 20 << 31 << true << true << 265 << QStringLiteral("Second line");
        QTest::newRow("Cancel prints nothing")
            << two << -1 << -1 << false << false << 264 << QString();
        QTest::newRow("Cancel with a selection prints nothing")
            << two << 0 << 5 << false << false << 265 << QString();
        QTest::newRow("empty pane: one empty line")
            << QString() << -1 << -1 << true << false << 264 << QStringLiteral("");
    }
    void print() {
        QFETCH(QString, notes);
        QFETCH(int, selFrom);
        QFETCH(int, selTo);
        QFETCH(bool, accepted);
        QFETCH(bool, selectionOnly);
        QFETCH(int, flags);
        QFETCH(QString, printed);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed");
        }
        const QString pdf = file(QStringLiteral("notes.pdf"));
        platform_->printToPdf(pdf);
        RecordEditor* e = launch(QStringLiteral("frmcontacts"));
        QTest::keyClicks(e->notesPane(), notes.section(QLatin1Char('\n'), 0, 0));
        if (notes.contains(QLatin1Char('\n'))) {
            QTest::keyClick(e->notesPane(), Qt::Key_Return);
            QTest::keyClicks(e->notesPane(), notes.section(QLatin1Char('\n'), 1));
        }
        if (selFrom >= 0) {
            select(e->notesPane(), selFrom, selTo);
        }
        platform_->printAnswers.push_back({accepted, selectionOnly});
        click(e, QStringLiteral("Command1"));  // Print Text on frmcontacts

        QCOMPARE(platform_->printDialogFlags, QList<int>{flags});
        QCOMPARE(e->fileDialogs()->flags, flags);
        QVERIFY(platform_->messages.isEmpty());
        QVERIFY(tally::forms::Printer::instance().pending().isEmpty());
        if (printed.isNull()) {
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(pdfText(pdf), printed);
        QCOMPARE(e->notesPane()->toPlainText(), notes);
    }

    // The flags are set afresh on each Print Text, not added to what the last one left.
    void printFlagsSetAfresh() {
        platform_->printToPdf(file(QStringLiteral("a.pdf")));
        RecordEditor* e = launch(QStringLiteral("frmEmployee"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("abc"));
        select(e->notesPane(), 0, 2);
        click(e, QStringLiteral("cmdClose"));  // Print on frmEmployee; Cancel
        select(e->notesPane(), 3, 3);
        click(e, QStringLiteral("cmdClose"));
        QCOMPARE(platform_->printDialogFlags, (QList<int>{265, 264}));
    }

    // A printer that cannot take the document is reported, not passed over in silence: one
    // that refuses it at once, and one whose every write fails after it took it.
    void printerFailureIsReported_data() {
        QTest::addColumn<QString>("output");
        QTest::newRow("a folder that does not exist") << QStringLiteral("no/such/out.pdf");
        QTest::newRow("a device that is always full") << QStringLiteral("/dev/full");
    }
    void printerFailureIsReported() {
        QFETCH(QString, output);
        if (QDir::isRelativePath(output)) {
            output = file(output);
        }
        platform_->printToPdf(output);
        RecordEditor* e = launch(QStringLiteral("frmSales"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("report"));
        platform_->printAnswers.push_back({true, false});
        click(e, QStringLiteral("cmdClose"));
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages[0].title, QStringLiteral("Print Text"));
        QVERIFY2(platform_->messages[0].text.contains(output),
                 qPrintable(platform_->messages[0].text));
        QVERIFY(e->isVisible() && e->isEnabled());
    }

    // The notes belong to the form: moves, Add, Delete, Close and a new launch leave them
    // as they were, and so do the dialog settings.
    void notesAndSettingsBelongToTheForm() {
        platform_->printToPdf(file(QStringLiteral("n.pdf")));
        RecordEditor* e = launch(QStringLiteral("frmIncome"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("Quarterly tax due"));
        setBold(e->notesPane(), 0, 9);
        select(e->notesPane(), 0, 9);
        click(e, QStringLiteral("cmdClose"));    // print dialog, Cancel: flags 265 stay
        click(e, QStringLiteral("cmdRefresh"));  // open dialog, Cancel: the filter stays
        click(e, QStringLiteral("Data1_next"));
        click(e, QStringLiteral("cmdAdd"));
        click(e, QStringLiteral("Data1_first"));
        click(e, QStringLiteral("cmdDelete"));
        click(e, QStringLiteral("Command1"));
        QCOMPARE(launch(QStringLiteral("frmIncome")), e);
        QCOMPARE(e->notesPane()->toPlainText(), QStringLiteral("Quarterly tax due"));
        QVERIFY(boldAt(e->notesPane(), 0));
        QCOMPARE(e->fileDialogs()->flags, 265);
        QCOMPARE(e->fileDialogs()->filter, QStringLiteral("Rich Text Format files|*.rtf"));
        QVERIFY(platform_->messages.isEmpty());
    }
};

QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
