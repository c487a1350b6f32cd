// Every way out of the whole program keeps what was typed: Exit stores pending records, then
// asks once about notes not saved to a file (Save, Discard, Cancel); the desktop's ends (a
// signal, the platform's quit) store the same without asking and report what they could not
// keep. The logout through a real session manager is seen end to end
// (tests/app/e2e/session_logout.sh).
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <csignal>
#include <cstdio>

#include "app/ending.h"
#include "binding/datacontrol.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "forms/commondialog.h"
#include "forms/controls.h"
#include "programfixture.h"
#include "records/recordeditor.h"
#include "support/waits.h"

using namespace programtest;
using tally::forms::SaveChoice;
using tally::records::RecordEditor;
using tally::testsupport::kWaitMs;

namespace {

// Standard error, as the program writes it, while it lives.
class CapturedStderr {
public:
    CapturedStderr() {
        if (file_.open()) {
            std::fflush(stderr);
            saved_ = ::dup(STDERR_FILENO);
            ::dup2(file_.handle(), STDERR_FILENO);
        }
    }
    ~CapturedStderr() { restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    QString text() {
        restore();
        QFile in(file_.fileName());
        return in.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(in.readAll()) : QString();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

class EndingTest : public QObject {
    Q_OBJECT
    ProgramFixture f;
    std::unique_ptr<QTemporaryDir> files_;

    // An editor opened from the main window, something typed into its notes, then closed
    // again, as the user leaves it before Exit.
    RecordEditor* typeNotes(const QString& form, const QString& notes) {
        auto* editor = qobject_cast<RecordEditor*>(f.open(form));
        if (editor == nullptr) {
            return nullptr;
        }
        editor->notesPane()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->notesPane(), notes);
        editor->closeEditor();
        return editor;
    }

    // A new record in the Vendors editor with `name` typed into NAME, left unstored.
    RecordEditor* typeNewVendor(const QString& name) {
        auto* editor = qobject_cast<RecordEditor*>(f.open(QStringLiteral("frmVendors"), 0));
        if (editor == nullptr) {
            return nullptr;
        }
        editor->add();
        QTest::keyClicks(editor->txtFields(0), name);
        return editor;
    }

    // The NAME of each stored record of the Vendors table, as another user reads them.
    QStringList storedVendors() const {
        auto rs = tally::data::RecordSet::open(f.folder->path(), QStringLiteral("Vendors"));
        if (!rs) {
            return {QStringLiteral("(no table)")};
        }
        QStringList names;
        for (int i = 0; i < (*rs)->count(); ++i) {
            if ((*rs)->moveTo(i)) {
                names << (*rs)->value(0);
            }
        }
        return names;
    }

    // The Vendors table with a NAME of 5 characters, fewer than the box takes.
    bool narrowVendorsTable() const {
        using tally::dbase::FieldType;
        std::vector<tally::dbase::FieldSpec> fields = {{"NAME", FieldType::Character, 5, 0}};
        for (const char* name : {"ADDRESS", "CITY", "STATE", "ZIP", "PHONE"}) {
            fields.push_back({name, FieldType::Character, 20, 0});
        }
        return tally::dbase::Table::create(
                   f.folder->tablePath(QStringLiteral("Vendors")).toStdString(), fields)
            .ok();
    }

    QString file(const QString& name) const { return files_->filePath(name); }

private slots:
    void init() {
        f.init();
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(files_->isValid());
    }
    void cleanup() { f.cleanup(); }

    void exitAsksOnceAboutEveryPaneWithUnsavedNotes_data();
    void exitAsksOnceAboutEveryPaneWithUnsavedNotes();
    void notesOpenedOrSavedAreNothingToAskAbout();
    void exitWhileLongNotesAreLaidOut();
    void aRecordThatCannotBeStoredIsToldBeforeTheNotes();
    void theDesktopEndsTheProgramAsExitDoesAskingNothing_data();
    void theDesktopEndsTheProgramAsExitDoesAskingNothing();
};

void EndingTest::exitAsksOnceAboutEveryPaneWithUnsavedNotes_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("saveDialogsAnswered");  // of the two, in turn; the rest cancelled
    QTest::addColumn<bool>("ends");
    QTest::newRow("Save runs each pane's Save Text, then the program ends")
        << int(SaveChoice::Save) << 2 << true;
    QTest::newRow("Save, then Cancel in a save dialog: the program stays")
        << int(SaveChoice::Save) << 1 << false;
    QTest::newRow("Discard ends the program without them") << int(SaveChoice::Discard) << 0 << true;
    QTest::newRow("Cancel keeps the program running") << int(SaveChoice::Cancel) << 0 << false;
}

void EndingTest::exitAsksOnceAboutEveryPaneWithUnsavedNotes() {
    QFETCH(int, choice);
    QFETCH(int, saveDialogsAnswered);
    QFETCH(bool, ends);
    RecordEditor* vendors = typeNotes(QStringLiteral("frmVendors"), QStringLiteral("Call Ann"));
    RecordEditor* customers = typeNotes(QStringLiteral("frmCustomer"), QStringLiteral("Owes 5"));
    QVERIFY(vendors != nullptr && customers != nullptr);
    // An editor opened and left as it was is nothing to ask about.
    QVERIFY(f.open(QStringLiteral("frmEmployee")) != nullptr);
    qobject_cast<RecordEditor*>(Forms::instance().find(QStringLiteral("frmEmployee")))
        ->closeEditor();
    f.platform->saveChoices.push_back(static_cast<SaveChoice>(choice));
    const QStringList paths = {file(QStringLiteral("vendors.rtf")),
                               file(QStringLiteral("customers.rtf"))};
    for (int i = 0; i < saveDialogsAnswered; ++i) {
        f.platform->saveAnswers << paths[i];
    }

    f.main()->exitProgram();

    QCOMPARE(f.platform->saveQuestions.size(), 1);
    const auto& q = f.platform->saveQuestions.constFirst();
    QCOMPARE(q.title, QStringLiteral("Tallymoor"));
    QCOMPARE(q.parent, QStringLiteral("Form1"));
    QVERIFY2(q.text.startsWith(QStringLiteral(
                 "The notes of Vendors and Customers have changes that are not saved to files.")),
             qPrintable(q.text));
    QVERIFY2(q.text.contains(QStringLiteral("Save them before Tallymoor ends?")),
             qPrintable(q.text));
    QCOMPARE(f.platform->endProgramCalls, ends ? 1 : 0);
    const bool saving = choice == int(SaveChoice::Save);
    QStringList titles;
    for (const auto& d : std::as_const(f.platform->fileDialogs)) {
        titles << d.kind + QLatin1Char(' ') + d.request.title;
    }
    QStringList expected;
    if (saving) {
        expected << QStringLiteral("save Save the notes of Vendors");
        if (saveDialogsAnswered > 0) {
            expected << QStringLiteral("save Save the notes of Customers");
        }
    }
    QCOMPARE(titles, expected);
    // What was saved is saved, and asked about no more; the dialogs keep no title of it.
    for (int i = 0; i < 2; ++i) {
        RecordEditor* editor = i == 0 ? vendors : customers;
        const bool saved = saving && i < saveDialogsAnswered;
        QCOMPARE(QFileInfo::exists(paths[i]), saved);
        QCOMPARE(editor->notesPane()->document()->isModified(), !saved);
        QCOMPARE(editor->fileDialogs()->dialogTitle, QString());
    }
    if (!ends) {
        QVERIFY(f.main()->isVisible() && f.main()->isEnabled());
        // The next Exit asks about what is still unsaved, and Discard ends.
        f.platform->saveChoices.push_back(SaveChoice::Discard);
        f.main()->exitProgram();
        QCOMPARE(f.platform->saveQuestions.size(), 2);
        QVERIFY2(f.platform->saveQuestions[1].text.startsWith(
                     saving ? QStringLiteral("The notes of Customers have changes that are not "
                                             "saved to a file.")
                            : QStringLiteral("The notes of Vendors and Customers")),
                 qPrintable(f.platform->saveQuestions[1].text));
        QCOMPARE(f.platform->endProgramCalls, 1);
    }
}

void EndingTest::notesOpenedOrSavedAreNothingToAskAbout() {
    RecordEditor* vendors = typeNotes(QStringLiteral("frmVendors"), QStringLiteral("Call Ann"));
    RecordEditor* sales = typeNotes(QStringLiteral("frmSales"), QStringLiteral("Spring offer"));
    QVERIFY(vendors != nullptr && sales != nullptr);
    // Save Text on the one, Open Text of that file on the other.
    f.platform->saveAnswers << file(QStringLiteral("notes.rtf"));
    QVERIFY(vendors->saveText());
    f.platform->openAnswers << file(QStringLiteral("notes.rtf"));
    sales->openText();
    QVERIFY(f.platform->messages.isEmpty());

    f.main()->exitProgram();

    QVERIFY(f.platform->saveQuestions.isEmpty());
    QCOMPARE(f.platform->endProgramCalls, 1);
}

// Long notes opened just before Exit are still being laid out in the background, a part or a
// few paragraphs at a time: Exit ends the program all the same, asking nothing, and its forms
// go with their notes' layouts under way (AddressSanitizer watches this in its build).
void EndingTest::exitWhileLongNotesAreLaidOut() {
    QByteArray paragraphs = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < 20000; ++i) {
        paragraphs += "\\pard{\\b Paragraph} " + QByteArray::number(i) + " of a long note\\par\r\n";
    }
    QByteArray table = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < 4000; ++i) {
        table += "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Row " + QByteArray::number(i) +
                 "\\cell text\\cell\\row\r\n";
    }
    const QList<std::pair<QString, QByteArray>> notes = {
        {QStringLiteral("frmVendors"), paragraphs + "}"},
        {QStringLiteral("frmCustomer"), table + "}"}};
    for (const auto& [form, note] : notes) {
        const QString path = file(form + QStringLiteral(".rtf"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(note) == note.size());
        out.close();
        auto* editor = qobject_cast<RecordEditor*>(f.open(form));
        QVERIFY(editor != nullptr);
        f.platform->openAnswers << path;
        editor->openText();
        QTextDocument* doc = editor->notesPane()->document();
        QVERIFY(doc->blockCount() > 4000);  // read whole
        // Not laid out to its end yet (a look at the last block's lines lays out nothing).
        QCOMPARE(doc->lastBlock().layout()->lineCount(), 0);
    }
    QVERIFY(f.platform->messages.isEmpty());

    f.main()->exitProgram();

    QVERIFY(f.platform->saveQuestions.isEmpty());
    QCOMPARE(f.platform->endProgramCalls, 1);
    QCOMPARE(Forms::instance()
                 .find(QStringLiteral("frmCustomer"))
                 ->findChild<QTextEdit*>()
                 ->document()
                 ->lastBlock()
                 .layout()
                 ->lineCount(),
             0);
    Forms::instance().reset();  // as the program's end takes its forms, layouts and all
}

void EndingTest::aRecordThatCannotBeStoredIsToldBeforeTheNotes() {
    QVERIFY(narrowVendorsTable());
    QVERIFY(typeNotes(QStringLiteral("frmCustomer"), QStringLiteral("Owes 5")) != nullptr);
    RecordEditor* vendors = typeNewVendor(QStringLiteral("Far Too Long"));
    QVERIFY(vendors != nullptr);
    f.platform->saveChoices.push_back(SaveChoice::Discard);

    vendors->closeEditor();
    f.main()->exitProgram();

    // The record's box, and nothing asked about the notes; the typing stays.
    QCOMPARE(f.platform->calls, QStringList{QStringLiteral("message Data Event Error")});
    QCOMPARE(f.platform->endProgramCalls, 0);
    QCOMPARE(vendors->txtFields(0)->text(), QStringLiteral("Far Too Long"));
}

void EndingTest::theDesktopEndsTheProgramAsExitDoesAskingNothing_data() {
    QTest::addColumn<int>("signal");  // 0: the platform's request to quit (a session's Die)
    QTest::addColumn<bool>("refused");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("the platform's quit") << 0 << false;
    QTest::newRow("SIGTERM and a record the table refuses") << int(SIGTERM) << true;
}

void EndingTest::theDesktopEndsTheProgramAsExitDoesAskingNothing() {
    QFETCH(int, signal);
    QFETCH(bool, refused);
    if (refused) {
        QVERIFY(narrowVendorsTable());
    }
    tally::app::DesktopEnding ending;
    QVERIFY(typeNotes(QStringLiteral("frmCustomer"), QStringLiteral("Owes 5")) != nullptr);
    const QString name = refused ? QStringLiteral("Far Too Long") : QStringLiteral("Bert Brown");
    QVERIFY(typeNewVendor(name) != nullptr);

    if (signal != 0) {
        std::raise(signal);
    } else {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    // The program ends from the event loop; nothing is stored until every loop has returned.
    QTRY_COMPARE_WITH_TIMEOUT(f.platform->endProgramCalls, 1, kWaitMs);
    QVERIFY(storedVendors().isEmpty());
    CapturedStderr err;
    ending.finish();
    const QString report = err.text();

    QCOMPARE(ending.endingSignal(), signal);
    QCOMPARE(f.platform->calls, QStringList{QStringLiteral("end")});
    QCOMPARE(storedVendors(), refused ? QStringList{} : QStringList{name});
    QVERIFY2(report.contains(QStringLiteral("tallymoor: The notes of Customers had changes not "
                                            "saved to a file; they end with the program.")),
             qPrintable(report));
    QCOMPARE(report.contains(QStringLiteral("could not be stored")), refused);
    if (refused) {
        QVERIFY2(
            report.contains(QStringLiteral("A record typed in Vendors could not be stored in ") +
                            f.folder->tablePath(QStringLiteral("Vendors"))),
            qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("NAME holds at most 5 characters")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("What was typed: NAME \"Far Too Long\"")),
                 qPrintable(report));
    }
}

QTEST_MAIN(EndingTest)
#include "tst_ending.moc"
