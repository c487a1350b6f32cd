// Every kind of window of the real program belongs to its owner: record editors, the account
// chooser and the About box to the main window, ledgers to the chooser, calculators to their
// editor, the help window to the main window. While the main window is disabled, the desktop
// activating it (a click on its title bar) brings the form the user was in to the front.
#include <QAction>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "accounts/registry.h"
#include "calculators/calculators.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/helpviewer.h"
#include "forms/platform.h"
#include "forms/qtplatform.h"
#include "records/registry.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "support/activation.h"
#include "support/datafolder.h"
#include "support/testplatform.h"

using tally::forms::Form;
using tally::forms::Forms;
using tally::testsupport::activateFromElsewhere;
using tally::testsupport::kWaitMs;

namespace {

Form* form(const char* name) {
    return Forms::instance().find(QString::fromLatin1(name));
}

// The owner's window this form's window is a transient of, by the owner's name.
QString ownerOf(const char* name) {
    Form* f = form(name);
    if (f == nullptr || f->windowHandle() == nullptr) {
        return QStringLiteral("(no window)");
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() != nullptr &&
            w->windowHandle() == f->windowHandle()->transientParent()) {
            return w->objectName();
        }
    }
    return QString();
}

void click(Form* on, const char* button) {
    auto* b = on->findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY2(b != nullptr, button);
    b->click();
}

}  // namespace

class OwnersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<tally::testsupport::DataFolder> folder_;
    tally::shell::MainWindow* main_ = nullptr;

private slots:
    void init() {
        tally::testsupport::TestPlatform::install();
        folder_ = std::make_unique<tally::testsupport::DataFolder>();
        QVERIFY(folder_->createEditorTables(2));
        for (const char* table : {"checking", "payroll", "Loan", "invest"}) {
            QVERIFY(folder_->createTable(QString::fromLatin1(table), {{"1"}}));
        }
        tally::shell::registerShellForms();
        tally::records::registerRecordEditors();
        tally::accounts::registerAccountForms();
        tally::calculators::registerCalculators();
        Forms::instance().show(QStringLiteral("Form1"));
        main_ = Forms::instance().find<tally::shell::MainWindow>(QStringLiteral("Form1"));
        QVERIFY(main_ != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(main_, kWaitMs));
    }
    void cleanup() {
        Forms::instance().reset();
        tally::forms::Platform::install(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        folder_.reset();
    }

    void everyKindOfWindowBelongsToItsOwner();
    void activatingTheDisabledMainWindowBringsTheFormInFront_data();
    void activatingTheDisabledMainWindowBringsTheFormInFront();
    void helpWindowBelongsToTheMainWindow();
};

void OwnersTest::everyKindOfWindowBelongsToItsOwner() {
    // A record editor, and a calculator it opens.
    main_->button(8)->click();  // Income
    QCOMPARE(ownerOf("frmIncome"), QStringLiteral("Form1"));
    click(form("frmIncome"), "Command4");  // Monthly
    QCOMPARE(ownerOf("Form7"), QStringLiteral("frmIncome"));
    // Closed and opened again: still the same owners.
    click(form("Form7"), "Command3");
    click(form("frmIncome"), "Command1");
    main_->button(8)->click();
    click(form("frmIncome"), "Command4");
    QCOMPARE(ownerOf("frmIncome"), QStringLiteral("Form1"));
    QCOMPARE(ownerOf("Form7"), QStringLiteral("frmIncome"));
    click(form("Form7"), "Command3");
    click(form("frmIncome"), "Command1");

    // The chooser and a ledger above it.
    main_->button(11)->click();
    QCOMPARE(ownerOf("Form3"), QStringLiteral("Form1"));
    click(form("Form3"), "Command1");
    QCOMPARE(ownerOf("frmchecking"), QStringLiteral("Form3"));
    click(form("frmchecking"), "cmdClose");
    click(form("Form3"), "Command5");

    // The About box, built afresh after start-up.
    main_->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
    QCOMPARE(ownerOf("Form2"), QStringLiteral("Form1"));
}

void OwnersTest::activatingTheDisabledMainWindowBringsTheFormInFront_data() {
    QTest::addColumn<QString>("steps");  // "button N" on the main window, "click F B", "about"
    QTest::addColumn<QString>("front");
    QTest::newRow("a record editor") << "button 1"
                                     << "frmVendors";
    QTest::newRow("a calculator above its editor") << "button 9,click frmExpenses Command3"
                                                   << "Form5";
    QTest::newRow("the editor the user went back to, under its calculator: the editor")
        << "button 9,click frmExpenses Command3,activate frmExpenses"
        << "frmExpenses";
    QTest::newRow("a ledger above the chooser") << "button 11,click Form3 Command2"
                                                << "frmpayroll";
    QTest::newRow("the chooser, its ledger closed") << "button 11,click Form3 Command2,click "
                                                       "frmpayroll cmdClose"
                                                    << "Form3";
    QTest::newRow("the About box") << "about"
                                   << "Form2";
}

void OwnersTest::activatingTheDisabledMainWindowBringsTheFormInFront() {
    QFETCH(QString, steps);
    QFETCH(QString, front);
    for (const QString& step : steps.split(QLatin1Char(','))) {
        const QStringList s = step.split(QLatin1Char(' '));
        if (s[0] == QLatin1String("button")) {
            main_->button(s[1].toInt())->click();
        } else if (s[0] == QLatin1String("click")) {
            click(form(qPrintable(s[1])), qPrintable(s[2]));
        } else if (s[0] == QLatin1String("activate")) {
            activateFromElsewhere(form(qPrintable(s[1])));
        } else {
            main_->about();
        }
    }
    QVERIFY(!main_->isEnabled());
    activateFromElsewhere(main_);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), form(qPrintable(front)), kWaitMs);
    QVERIFY(!main_->isEnabled());
}

void OwnersTest::helpWindowBelongsToTheMainWindow() {
    auto* platform = new tally::forms::QtPlatform;
    tally::forms::Platform::install(std::unique_ptr<tally::forms::Platform>(platform));
    main_->button(12)->click();  // Help
    tally::forms::HelpViewer* help = platform->helpViewer();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowHandle()->transientParent(), main_->windowHandle());
    // The main window stays usable beside it.
    QVERIFY(main_->isEnabled());
}

QTEST_MAIN(OwnersTest)
#include "tst_owners.moc"
