// The real desktop behind Platform: the Qt dialogs it shows and how it sets them up.
//
// Each dialog is answered by a watcher that waits for it to become the active modal widget,
// looks at it and closes it, so no test waits on a dialog nobody answers.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "forms/form.h"
#include "forms/platform.h"
#include "forms/qtplatform.h"
#include "support/waits.h"

using namespace tally::forms;
using tally::testsupport::kWaitMs;

namespace {

// Calls `answer` with the next modal dialog once it is on screen; `answer` closes it.
// Returns the watcher, so a test can stop one whose dialog never came.
QPointer<QTimer> whenModal(std::function<void(QWidget*)> answer) {
    // The timer belongs to the application, so it outlives this function. It can only tick while
    // events are processed, which for a modal dialog is the loop inside the call that shows it. So
    // the watcher has to be armed before that call: afterwards is too late, as the call returns
    // only once the dialog is closed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The watcher stops before it answers, because an answer may run an event loop of its
            // own and further ticks would then answer the same dialog again. The timer holds this
            // running lambda, so it is deleted later from the event loop and not here.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
    return timer;
}

// A watcher that has fired and been deleted leaves the QPointer null, and so does one that was
// never armed; both make this a no-op.
void stop(const QPointer<QTimer>& watcher) {
    if (watcher) {
        watcher->stop();
        watcher->deleteLater();
    }
}

// What a print dialog offered, copied out while it is open, since its widgets may be gone when the
// test compares. A radio button that is not found leaves its fields false, so a missing choice
// counts as not offered.
struct PrintDialogView {
    bool selectionOffered = false;
    bool selectionChecked = false;
    bool allChecked = false;
    bool pageRangeOffered = false;
};

// Finds the choices by the object names of the radio buttons inside Qt's own dialog. It asks
// isHidden(), which tells whether the button itself was hidden, and isEnabled(), so a choice that
// is shown but greyed out is not counted as offered.
PrintDialogView look(QWidget* dialog) {
    auto radio = [dialog](const char* name) {
        return dialog->findChild<QRadioButton*>(QLatin1String(name));
    };
    PrintDialogView v;
    if (QRadioButton* selection = radio("printSelection")) {
        v.selectionOffered = !selection->isHidden() && selection->isEnabled();
        v.selectionChecked = selection->isChecked();
    }
    if (QRadioButton* all = radio("printAll")) {
        v.allChecked = all->isChecked();
    }
    // The page range button is looked for under two names and either may be absent. The results
    // are joined with "or", so a hidden button found second does not undo an offered one found
    // first.
    for (const char* name : {"printRange", "pagesRadioButton"}) {
        if (QRadioButton* range = radio(name)) {
            v.pageRangeOffered = v.pageRangeOffered || (!range->isHidden() && range->isEnabled());
        }
    }
    return v;
}

}  // namespace

// The tests of blocking dialogs arm a watcher, make the call, and compare after it returns. The
// watchers only record what they see: a failing QCOMPARE returns from the function it stands in,
// so inside a watcher's lambda it would leave the lambda alone, with the dialog still open.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, also when the row failed. Forms is one instance
    // for the whole program, and the rows of dialogBelongsToTheWindowOfItsForm register the same
    // form names in it again.
    void cleanup() { Forms::instance().reset(); }

    void printDialogOffersWhatItsFlagsSay_data();
    void printDialogOffersWhatItsFlagsSay();
    void saveDialogReplacesAnExistingFileWithoutAsking();
    void messageBoxShowsInformationWithOneOkButton();
    void questionAsksYesOrNoOverItsOwner_data();
    void questionAsksYesOrNoOverItsOwner();
    void askToSaveOffersSaveDiscardAndCancel_data();
    void askToSaveOffersSaveDiscardAndCancel();
    void dialogBelongsToTheWindowOfItsForm_data();
    void dialogBelongsToTheWindowOfItsForm();
    void progressWindowShowsPastASecondAndCancels();
};

void QtPlatformTest::printDialogOffersWhatItsFlagsSay_data() {
    QTest::addColumn<int>("before");  // flags of an earlier dialog on the same printer, or -1
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("selectionOffered");
    QTest::addColumn<bool>("selectionPreset");
    QTest::addColumn<bool>("selectionOnly");

    const int noPages = kPdReturnDc | kPdNoPageNums;
    QTest::newRow("the selection flag offers the selection and presets it")
        << -1 << (noPages | kPdSelection) << true << true << true << true;
    QTest::newRow("without the selection flag all pages are printed")
        << -1 << noPages << true << false << false << false;
    // The first dialog is accepted with the selection preset, the second is shown without the flag
    // on the same QtPlatform. Expected in the second: no selection offered, "all" checked, and
    // selectionOnly false.
    QTest::newRow("a selection preset does not carry over to a dialog without one")
        << (noPages | kPdSelection) << noPages << true << false << false << false;
    // The dialog still shows the selection offered and checked; only the result differs, with
    // accepted and selectionOnly both false.
    QTest::newRow("cancel prints nothing, not even the preset selection")
        << -1 << (noPages | kPdSelection) << false << true << true << false;
}

void QtPlatformTest::printDialogOffersWhatItsFlagsSay() {
    QFETCH(int, before);
    QFETCH(int, flags);
    QFETCH(bool, accept);
    QFETCH(bool, selectionOffered);
    QFETCH(bool, selectionPreset);
    QFETCH(bool, selectionOnly);
    QtPlatform platform;
    // Flags are never negative, so -1 can stand for "no earlier dialog". The earlier dialog has to
    // be accepted, and through the same platform object, for its choice to have a chance to carry
    // over.
    if (before >= 0) {
        whenModal([](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
        QVERIFY(platform.printDialog(nullptr, before).accepted);
    }

    PrintDialogView seen;
    bool answered = false;
    whenModal([&](QWidget* d) {
        // Stays false when no dialog came or when it was of another kind, so the view compared
        // below is known to come from a print dialog.
        answered = qobject_cast<QPrintDialog*>(d) != nullptr;
        seen = look(d);
        accept ? static_cast<QDialog*>(d)->accept() : static_cast<QDialog*>(d)->reject();
    });
    const PrintDialogResult result = platform.printDialog(nullptr, flags);

    QVERIFY(answered);
    QCOMPARE(seen.selectionOffered, selectionOffered);
    QCOMPARE(seen.selectionChecked, selectionPreset);
    // One of the two choices is checked: "all" exactly when the selection is not preset.
    QCOMPARE(seen.allChecked, !selectionPreset);
    // With the no-page-numbers flag there is no page range to choose, on any print system.
    QVERIFY(!seen.pageRangeOffered);
    QCOMPARE(result.accepted, accept);
    QCOMPARE(result.selectionOnly, selectionOnly);
}

void QtPlatformTest::saveDialogReplacesAnExistingFileWithoutAsking() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("notes.rtf"));
    {
        // The file must exist before the dialog opens, or there would be nothing to ask about and
        // the test would pass for the wrong reason. The inner scope closes it first.
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 old}");
    }
    QtPlatform platform;
    bool asked = false;
    QString filter;
    QPointer<QTimer> prompt;
    whenModal([&](QWidget* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (dialog == nullptr) {
            // An unexpected dialog is closed too, so that the call returns and the compares fail
            // instead of the test hanging.
            static_cast<QDialog*>(d)->reject();
            return;
        }
        filter = dialog->selectedNameFilter();
        // Any question about replacing the file would be the next modal box.
        prompt = whenModal([&](QWidget* box) {
            asked = true;
            if (auto* question = qobject_cast<QMessageBox*>(box);
                question != nullptr && question->button(QMessageBox::Yes) != nullptr) {
                // Yes lets the save go through, so a question shows up as a failure of "asked" and
                // not as a missing file name.
                question->button(QMessageBox::Yes)->click();
            } else {
                static_cast<QDialog*>(box)->reject();
            }
        });
        dialog->selectFile(existing);
        // QFileDialog makes accept() protected; through QDialog it is public, and being virtual it
        // still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });

    const QString chosen = platform.saveFileName(
        nullptr, {QStringLiteral("Rich Text Format files|*.rtf"), dir.path(), QString()});
    // When all goes well no question comes and this watcher is still ticking. Left alone it would
    // answer a dialog of a later test and write to locals that no longer exist.
    stop(prompt);

    QCOMPARE(chosen, existing);
    QVERIFY(!asked);
    // The part before the bar becomes the description and the part after it the pattern in
    // brackets.
    QCOMPARE(filter, QStringLiteral("Rich Text Format files (*.rtf)"));
}

void QtPlatformTest::messageBoxShowsInformationWithOneOkButton() {
    QtPlatform platform;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QList<QAbstractButton*> buttons;
    whenModal([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        if (box == nullptr) {
            static_cast<QDialog*>(d)->reject();
            return;
        }
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        buttons = box->buttons();
        box->button(QMessageBox::Ok)->click();
    });

    platform.messageBox(nullptr, QStringLiteral("Record could not be written."), kMbInformation,
                        QStringLiteral("Data Event Error"));

    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(title, QStringLiteral("Data Event Error"));
    QCOMPARE(text, QStringLiteral("Record could not be written."));
    // Only the size of the list is used here: the buttons it points to belong to the box, which
    // has been closed.
    QCOMPARE(buttons.size(), 1);
}

void QtPlatformTest::questionAsksYesOrNoOverItsOwner_data() {
    QTest::addColumn<bool>("defaultYes");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter presses Yes, the default") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Enter presses No when that is the default")
        << false << int(Qt::Key_Return) << false;
    // Yes is the default in this row, so the answer No can only come from Esc.
    QTest::newRow("Esc answers No") << true << int(Qt::Key_Escape) << false;
}

void QtPlatformTest::questionAsksYesOrNoOverItsOwner() {
    QFETCH(bool, defaultYes);
    QFETCH(int, key);
    QFETCH(bool, answer);
    QWidget owner;
    owner.setObjectName(QStringLiteral("Form1"));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner, kWaitMs));
    QtPlatform platform;
    bool seen = false;
    bool transient = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    whenModal([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        if (box == nullptr) {
            static_cast<QDialog*>(d)->reject();
            return;
        }
        seen = true;
        // Checks both the widget parent and the native window's transient parent. The handle is
        // tested for null first because transientParent() is called on it.
        transient = box->parentWidget() == &owner && box->windowHandle() != nullptr &&
                    box->windowHandle()->transientParent() == owner.windowHandle();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        byDefault = box->standardButton(box->defaultButton());
        // The key closes the box, so it comes after everything has been read from it.
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });

    const bool yes = platform.question(&owner, QStringLiteral("Create the folder now?"),
                                       QStringLiteral("Tallymoor"), defaultYes);

    QVERIFY(seen);
    QVERIFY(transient);
    QCOMPARE(title, QStringLiteral("Tallymoor"));
    QCOMPARE(text, QStringLiteral("Create the folder now?"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(byDefault, defaultYes ? QMessageBox::Yes : QMessageBox::No);
    QCOMPARE(yes, answer);
}

void QtPlatformTest::askToSaveOffersSaveDiscardAndCancel_data() {
    // "Enter" and "Esc" are sent as keys. Of the rest, "Discard" clicks that button and any other
    // text clicks Cancel.
    QTest::addColumn<QString>("press");  // a key, or the button clicked
    QTest::addColumn<int>("answer");
    QTest::newRow("Enter saves, the default") << "Enter" << int(SaveChoice::Save);
    QTest::newRow("Esc cancels") << "Esc" << int(SaveChoice::Cancel);
    QTest::newRow("Discard lets the changes go") << "Discard" << int(SaveChoice::Discard);
    QTest::newRow("Cancel") << "Cancel" << int(SaveChoice::Cancel);
}

void QtPlatformTest::askToSaveOffersSaveDiscardAndCancel() {
    QFETCH(QString, press);
    QFETCH(int, answer);
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmVendors"));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner, kWaitMs));
    QtPlatform platform;
    bool transient = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    whenModal([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        if (box == nullptr) {
            static_cast<QDialog*>(d)->reject();
            return;
        }
        transient = box->windowHandle() != nullptr &&
                    box->windowHandle()->transientParent() == owner.windowHandle();
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        byDefault = box->standardButton(box->defaultButton());
        if (press == QLatin1String("Enter")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (press == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->button(press == QLatin1String("Discard") ? QMessageBox::Discard
                                                          : QMessageBox::Cancel)
                ->click();
        }
    });

    const SaveChoice choice = platform.askToSave(
        &owner, QStringLiteral("The notes of Vendors are not saved."), QStringLiteral("Tallymoor"));

    QVERIFY(transient);
    QCOMPARE(title, QStringLiteral("Tallymoor"));
    QCOMPARE(text, QStringLiteral("The notes of Vendors are not saved."));
    QCOMPARE(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(byDefault, QMessageBox::Save);
    QCOMPARE(int(choice), answer);
}

void QtPlatformTest::dialogBelongsToTheWindowOfItsForm_data() {
    QTest::addColumn<QString>("dialog");  // message, open, save, print
    QTest::addColumn<QString>("parent");  // shown, hidden, loading (never shown), none
    QTest::addColumn<QString>("owner");
    // Four dialogs with two rows each; the name of the row is built with printf-style formatting.
    for (const char* dialog : {"message", "open", "save", "print"}) {
        QTest::addRow("%s: the form on screen that shows it", dialog) << dialog << "shown"
                                                                      << "frmEditor";
        QTest::addRow("%s: a form hidden again lies under its owner", dialog) << dialog << "hidden"
                                                                              << "Form1";
    }
    QTest::newRow("message: a form still loading lies under its owner") << "message"
                                                                        << "loading"
                                                                        << "Form1";
    QTest::newRow("message: none given, the main window") << "message"
                                                          << "none"
                                                          << "Form1";
}

void QtPlatformTest::dialogBelongsToTheWindowOfItsForm() {
    QFETCH(QString, dialog);
    QFETCH(QString, parent);
    QFETCH(QString, owner);
    Forms& forms = Forms::instance();
    forms.registerForm("Form1", [] { return std::make_unique<Form>("Form1"); });
    forms.setMainForm("Form1");
    forms.registerForm("frmEditor", [] {
        auto f = std::make_unique<Form>("frmEditor");
        f->setNoTitleBar();
        f->setOwnerForm("Form1");
        return f;
    });
    forms.show("Form1");
    // Forms keeps the form; the test only borrows the pointer, and goes on using it as the parent
    // after hiding it.
    Form* editor = forms.show("frmEditor");
    // Shown once and hidden again: Qt itself would make the dialog a transient of its window.
    if (parent == QLatin1String("hidden")) {
        editor->hideForm();
    }
    // Made directly and never shown, as a form is while it loads; its owner is given by name.
    Form loading(QStringLiteral("frmLoading"));
    loading.setOwnerForm("Form1");

    QtPlatform platform;
    // Tells two failures apart: this text remains if no dialog came, while an empty string means a
    // dialog without a known window to belong to.
    QString seen = QStringLiteral("(no dialog)");
    whenModal([&](QWidget* d) {
        const QWindow* transient = d->windowHandle()->transientParent();
        seen.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Goes from the native window back to its widget, whose object name is the form's
            // name. Without the null test, a dialog with no transient parent would match any
            // widget that has no native window yet.
            if (transient != nullptr && w->windowHandle() == transient) {
                seen = w->objectName();
            }
        }
        static_cast<QDialog*>(d)->reject();
    });
    // "shown" and "hidden" both pass the editor; they differ only in the hideForm() call above.
    QWidget* p = parent == QLatin1String("none")      ? nullptr
                 : parent == QLatin1String("loading") ? &loading
                                                      : editor;
    if (dialog == QLatin1String("message")) {
        platform.messageBox(p, QStringLiteral("text"), kMbInformation, QStringLiteral("title"));
    } else if (dialog == QLatin1String("open")) {
        (void)platform.openFileName(p, {QStringLiteral("Rich Text Format files|*.rtf"), {}, {}});
    } else if (dialog == QLatin1String("save")) {
        (void)platform.saveFileName(p, {QStringLiteral("Rich Text Format files|*.rtf"), {}, {}});
    } else {
        (void)platform.printDialog(p, kPdNoPageNums);
    }
    QCOMPARE(seen, owner);
}

// A task's window is not shown at once: it shows once the task looks like taking more than a
// second (QProgressDialog's minimum duration), over the window of its form, with what is being
// done; its Cancel stops the task.
void QtPlatformTest::progressWindowShowsPastASecondAndCancels() {
    // No watcher is needed here: progress() returns at once and the test drives the task itself
    // through step().
    QtPlatform platform;
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmVendors"));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    std::unique_ptr<Progress> progress = platform.progress(
        &owner, QStringLiteral("Open Text"), QStringLiteral("Reading long.rtf"), 100'000);
    auto* dialog = owner.findChild<QProgressDialog*>(QStringLiteral("ProgressDialog"));
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->minimumDuration(), 1000);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(progress->step(1));
    QVERIFY(!dialog->isVisible());

    qint64 done = 1;
    // The macro evaluates the whole expression repeatedly, so each try reports another 1000 units
    // and then looks at the window. The step comes first because the dialog judges the time left
    // from the progress reported.
    QTRY_VERIFY_WITH_TIMEOUT(progress->step(done += 1000) && dialog->isVisible(), 20'000);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Text"));
    QCOMPARE(dialog->labelText(), QStringLiteral("Reading long.rtf"));
    // The bar counts in thousandths of the total: with 12001 of 100000 done, 12001 * 1000 / 100000
    // gives 120, rounded down.
    QCOMPARE(dialog->value(), static_cast<int>(done * 1000 / 100'000));
    auto* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel != nullptr);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // step() returns true while the task may go on and false once Cancel was pressed.
    QVERIFY(!progress->step(done + 1000));
    progress.reset();
    // No events are processed between the two lines, so the dialog must go together with the
    // Progress object; a deleteLater() would still leave it to be found here.
    QVERIFY(owner.findChild<QProgressDialog*>() == nullptr);
}

// Creates the QApplication that the widgets and the watchers' timers need, then runs the private
// slots in the order they are declared.
QTEST_MAIN(QtPlatformTest)
#include "tst_qtplatform.moc"
