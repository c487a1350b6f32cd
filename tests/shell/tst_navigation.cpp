// The launch protocols from every toolbar button and menu entry, and the return protocol.
#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include "forms/navigation.h"
#include "shellfixture.h"

using namespace shelltest;
using tally::forms::ReturnOrder;
using tally::forms::returnToMainWindow;
using tally::forms::SSCommand;

namespace {

// start() registers each of these names before it shows the main window. They are the same eleven
// names as in the target column of the launch table, so a row with a new target needs its name
// added here as well.
const QStringList kModules = {"frmVendors",  "frmCustomer", "frmEmployee", "frmInvent",
                              "frmcontacts", "frmProspect", "frmAppoint",  "frmSales",
                              "frmIncome",   "frmExpenses", "Form3"};

// Clicks a toolbar button or triggers a menu entry, by objectName.
void trigger(tally::shell::MainWindow* main, const QString& name) {
    // Buttons are looked up first. A menu name such as "mnuIncome" matches no SSCommand, so the
    // lookup gives null and the QAction branch takes it.
    if (auto* button = main->findChild<SSCommand*>(name)) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        auto* action = main->findChild<QAction*>(name);
        // A failed QVERIFY2 returns from this helper only. That keeps the null action from being
        // triggered, but the calling test still goes on to its own checks.
        QVERIFY2(action != nullptr, qPrintable(name));
        action->trigger();
    }
}

// The trace a launch leaves, loading the target on its first show.
QStringList launchTrace(const QString& target, const QString& kind) {
    // The first arg() fills %1 and the second %2, so a full launch of frmSales gives "loading
    // frmSales: pointer 11 enabled 1 logo 1". The main window is still enabled and the logo panel
    // still up at that moment, because both change only after the target is shown.
    const QString loading = QStringLiteral("loading %1: pointer %2 enabled 1 logo 1");
    // Seven lines: the pointer goes to 11 before the load and back to 0 as the very last step,
    // after the main window is disabled and the panel hidden.
    if (kind == QLatin1String("full")) {
        return {"pointer Form1 11", "load " + target, loading.arg(target).arg(11),
                "show " + target,   "enable Form1 0", "hide SSPanel2",
                "pointer Form1 0"};
    }
    // Five lines: the pointer is never touched, so the target sees pointer 0 while it loads.
    if (kind == QLatin1String("short")) {
        return {"load " + target, loading.arg(target).arg(0), "show " + target, "enable Form1 0",
                "hide SSPanel2"};
    }
    // Any other kind ends here, in practice "chooser": the full sequence without "hide SSPanel2",
    // so six lines.
    return {"pointer Form1 11", "load " + target, loading.arg(target).arg(11),
            "show " + target,   "enable Form1 0", "pointer Form1 0"};
}

}  // namespace

// QtTest runs init() and cleanup() around each test and each data row, so no row sees the forms or
// the trace of the one before. The tests work on f.trace, the ordered list of steps, and clear it
// midway when only the later steps matter.
class NavigationTest : public QObject {
    Q_OBJECT
    ShellFixture f;

    // The modules get the address of f.trace, so their load and show lines fall in the same list
    // as the main window's pointer and enable lines, in the order they happen. Tests compare the
    // whole trace right after a launch, so nothing may be left in it when this returns.
    tally::shell::MainWindow* start() {
        for (const QString& name : kModules) {
            registerModule(name, &f.trace);
        }
        return f.showMainWindow();
    }

private slots:
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    void launchRunsTheStepsOfItsKind_data();
    void launchRunsTheStepsOfItsKind();
    void buttonAndMenuOpenTheSameFormAsItWasLeft();
    void logoPanelHiddenForGoodByFullAndShortOnly();
    void targetThatIsNotThereOpensNothing_data();
    void targetThatIsNotThereOpensNothing();
    void returnProtocolEndsWithTheMainWindowEnabled_data();
    void returnProtocolEndsWithTheMainWindowEnabled();
};

// One row per way in: an objectName, the form it must open, and the kind that launchTrace() turns
// into the expected steps. A button and a menu entry for the same form need not be of the same
// kind.
void NavigationTest::launchRunsTheStepsOfItsKind_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");

    QTest::newRow("SSCommand1 opens vendors in full") << "SSCommand1"
                                                      << "frmVendors"
                                                      << "full";
    QTest::newRow("SSCommand2 opens customers in full") << "SSCommand2"
                                                        << "frmCustomer"
                                                        << "full";
    QTest::newRow("SSCommand3 opens employees in full") << "SSCommand3"
                                                        << "frmEmployee"
                                                        << "full";
    QTest::newRow("SSCommand4 opens inventory in full") << "SSCommand4"
                                                        << "frmInvent"
                                                        << "full";
    // The lower-case c belongs to the name: kModules registers it in this spelling and the trace
    // lines are compared exactly.
    QTest::newRow("SSCommand10 opens contacts in full") << "SSCommand10"
                                                        << "frmcontacts"
                                                        << "full";
    QTest::newRow("SSCommand5 opens prospects in full") << "SSCommand5"
                                                        << "frmProspect"
                                                        << "full";
    QTest::newRow("SSCommand6 opens appointments in full") << "SSCommand6"
                                                           << "frmAppoint"
                                                           << "full";
    QTest::newRow("SSCommand7 opens sales in full") << "SSCommand7"
                                                    << "frmSales"
                                                    << "full";
    QTest::newRow("SSCommand8 opens income in full") << "SSCommand8"
                                                     << "frmIncome"
                                                     << "full";
    QTest::newRow("SSCommand9 opens expenses in full") << "SSCommand9"
                                                       << "frmExpenses"
                                                       << "full";
    QTest::newRow("SSCommand11 opens the chooser") << "SSCommand11"
                                                   << "Form3"
                                                   << "chooser";
    // SSCommand1 opens this same form in full. Through the menu there are five steps instead of
    // seven, with no pointer change.
    QTest::newRow("menu Vendors is short") << "mnuCompanyVendors"
                                           << "frmVendors"
                                           << "short";
    QTest::newRow("menu Inventory is full") << "mnuInventory"
                                            << "frmInvent"
                                            << "full";
    QTest::newRow("menu Employees is full") << "mnuEmploy"
                                            << "frmEmployee"
                                            << "full";
    // The only other short entry; the remaining menu entries are full, apart from the chooser.
    QTest::newRow("menu Customers is short") << "mnuCustomers"
                                             << "frmCustomer"
                                             << "short";
    QTest::newRow("menu Contacts is full") << "mnuContact"
                                           << "frmcontacts"
                                           << "full";
    QTest::newRow("menu Sales Prospects is full") << "mnuProspect"
                                                  << "frmProspect"
                                                  << "full";
    QTest::newRow("menu Appointments is full") << "mnuAppointments"
                                               << "frmAppoint"
                                               << "full";
    QTest::newRow("menu Sales Record is full") << "mnuRecord"
                                               << "frmSales"
                                               << "full";
    QTest::newRow("menu Income is full") << "mnuIncome"
                                         << "frmIncome"
                                         << "full";
    QTest::newRow("menu Expenses is full") << "mnuExpense"
                                           << "frmExpenses"
                                           << "full";
    // Has the same kind as SSCommand11, so the logo panel must outlast this launch too.
    QTest::newRow("menu Account Manager opens the chooser") << "mnuAcct"
                                                            << "Form3"
                                                            << "chooser";
}

void NavigationTest::launchRunsTheStepsOfItsKind() {
    // This local variable hides the helper function of the same name, which is why the call below
    // is written with a leading "::".
    QFETCH(QString, trigger);
    QFETCH(QString, target);
    QFETCH(QString, kind);
    auto* main = start();

    ::trigger(main, trigger);

    // The whole list is compared, so an extra, missing or reordered step fails the row.
    QCOMPARE(f.trace, launchTrace(target, kind));
    Form* module = Forms::instance().find(target);
    QVERIFY(module != nullptr);
    QVERIFY(module->isVisible());
    QVERIFY(main->isVisible());
    // The main window stays visible but disabled while the module is open; the return protocol
    // enables it again.
    QVERIFY(!main->isEnabled());
    QCOMPARE(main->mousePointer(), tally::forms::kPointerDefault);
    // isVisibleTo() asks about the panel's own state relative to the main window. Only a chooser
    // launch leaves it up.
    QCOMPARE(main->logoPanel()->isVisibleTo(main), kind == QLatin1String("chooser"));
    // Exactly one module form was loaded.
    QCOMPARE(f.trace.filter(QRegularExpression(QStringLiteral("^load "))).size(), 1);
}

void NavigationTest::buttonAndMenuOpenTheSameFormAsItWasLeft() {
    auto* main = start();
    QTest::mouseClick(main->button(1), Qt::LeftButton);
    Form* vendors = Forms::instance().find(QStringLiteral("frmVendors"));
    // The line edit is a child of the form and lives only as long as the form does, so its text
    // shows whether the form was kept or built again.
    auto* typed = new QLineEdit(vendors);
    typed->setText(QStringLiteral("Acme Supplies"));
    returnToMainWindow(vendors, ReturnOrder::HideFirst);
    // Drops the steps of the first launch and of the return, leaving only the relaunch to compare.
    f.trace.clear();

    main->findChild<QAction*>(QStringLiteral("mnuCompanyVendors"))->trigger();

    // A short launch has five steps on first use. Here the form is already loaded and the first
    // launch has already hidden the panel, so only two of them leave a line.
    const QStringList shortAgain = {"show frmVendors", "enable Form1 0"};
    QCOMPARE(f.trace, shortAgain);
    // Checked before the text is read, because typed belongs to this very form.
    QCOMPARE(Forms::instance().find(QStringLiteral("frmVendors")), vendors);
    QVERIFY(vendors->isVisible());
    QCOMPARE(typed->text(), QStringLiteral("Acme Supplies"));
}

void NavigationTest::logoPanelHiddenForGoodByFullAndShortOnly() {
    auto* main = start();
    auto logoShown = [main] { return main->logoPanel()->isVisibleTo(main); };
    auto closeModule = [](const char* name) {
        returnToMainWindow(Forms::instance().find(QLatin1String(name)), ReturnOrder::ShowMainFirst);
    };

    // The chooser and the About box come first, while the panel is still up. After a full launch
    // it stays hidden, and they could no longer show that they leave it alone.
    QTest::mouseClick(main->button(11), Qt::LeftButton);
    closeModule("Form3");
    QVERIFY(logoShown());
    main->about();
    // The search starts at Form2 because the toolbar has a button called SSCommand1 too.
    QTest::mouseClick(Forms::instance()
                          .find(QStringLiteral("Form2"))
                          ->findChild<SSCommand*>(QStringLiteral("SSCommand1")),
                      Qt::LeftButton);
    QVERIFY(logoShown());

    // The first full launch of this test, and the step that takes the panel down.
    QTest::mouseClick(main->button(3), Qt::LeftButton);
    closeModule("frmEmployee");
    QVERIFY(!logoShown());
    // Neither the chooser nor the About box may bring the panel back once it is hidden.
    main->findChild<QAction*>(QStringLiteral("mnuAcct"))->trigger();
    closeModule("Form3");
    main->about();
    QVERIFY(!logoShown());
}

void NavigationTest::targetThatIsNotThereOpensNothing_data() {
    QTest::addColumn<bool>("registered");
    QTest::newRow("not registered") << false;
    QTest::newRow("unloads itself while loading") << true;
}

void NavigationTest::targetThatIsNotThereOpensNothing() {
    QFETCH(bool, registered);
    if (registered) {
        // The name is known here, but the form calls unloadForm() on itself during its load, so
        // the launch is left with no form to show.
        Forms::instance().registerForm(QStringLiteral("frmVendors"), [] {
            return std::make_unique<ModuleForm>(QStringLiteral("frmVendors"),
                                                [](ModuleForm& self) { self.unloadForm(); });
        });
    }
    // start() is not used, since it would register an ordinary frmVendors and defeat both rows.
    auto* main = f.showMainWindow();

    QTest::mouseClick(main->button(1), Qt::LeftButton);

    // The main window is never left disabled with nothing on screen to give control back.
    QVERIFY(main->isEnabled());
    // SSCommand1 is a full launch, which sets pointer 11 first, so the pointer has to be put back
    // even when the launch comes to nothing.
    QCOMPARE(main->mousePointer(), tally::forms::kPointerDefault);
    QVERIFY(main->logoPanel()->isVisibleTo(main));
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("frmVendors")));
    // isEnabled() sees only the final state; the trace also rules out a main window that was
    // disabled and then enabled again.
    QVERIFY(!f.trace.contains(QStringLiteral("enable Form1 0")));
}

void NavigationTest::returnProtocolEndsWithTheMainWindowEnabled_data() {
    QTest::addColumn<ReturnOrder>("order");
    QTest::addColumn<QStringList>("expected");
    // The two orders swap only the show and the hide. Enabling the main window comes last in both.
    QTest::newRow("first order shows the main window first")
        << ReturnOrder::ShowMainFirst
        << QStringList{"show Form1", "hide frmSales", "enable Form1 1"};
    QTest::newRow("second order hides the module form first")
        << ReturnOrder::HideFirst << QStringList{"hide frmSales", "show Form1", "enable Form1 1"};
}

void NavigationTest::returnProtocolEndsWithTheMainWindowEnabled() {
    QFETCH(ReturnOrder, order);
    QFETCH(QStringList, expected);
    auto* main = start();
    // A full launch, so the logo panel is already hidden when the return begins; the last check
    // relies on that.
    QTest::mouseClick(main->button(7), Qt::LeftButton);
    Form* sales = Forms::instance().find(QStringLiteral("frmSales"));
    f.trace.clear();

    returnToMainWindow(sales, order);

    // Neither the pointer nor the logo panel is touched, and nothing is unloaded.
    QCOMPARE(f.trace, expected);
    QVERIFY(main->isVisible());
    QVERIFY(main->isEnabled());
    QVERIFY(sales->isHidden());
    // The same pointer is still registered as loaded: the form was hidden, not unloaded, and a
    // later launch can show it as it was left.
    QCOMPARE(Forms::instance().find(QStringLiteral("frmSales")), sales);
    QVERIFY(!main->logoPanel()->isVisibleTo(main));
}

// The test class is declared in this .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
