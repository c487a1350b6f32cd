// The record editors behind the real main window: each toolbar button and its menu entry
// open the same single editor, found as its last Close left it.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>

#include "binding/datacontrol.h"
#include "data/catalogue.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "records/recordeditor.h"
#include "records/registry.h"
#include "shell/shell.h"
#include "support/datafolder.h"
#include "support/testplatform.h"

using tally::forms::Forms;
using tally::records::RecordEditor;

// Drives ten record editors through the main window, one data row per editor. Each run clicks the
// toolbar button, moves to the second record, types a note and closes the editor, then triggers
// the menu entry and expects the same object back with its record and note intact. The main window
// must be disabled while the editor is open and enabled again after each close. Qt Test calls init
// and cleanup around every row, so an editor's kept state can only come from the first half of the
// same run.
class TestLaunch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tally::testsupport::DataFolder> folder_;

private Q_SLOTS:
    void init() {
        tally::testsupport::TestPlatform::install();
        folder_ = std::make_unique<tally::testsupport::DataFolder>();
        QVERIFY(folder_->createEditorTables(3));
        // The reset comes before both registrations, and these before show(), which asks for Form1
        // by name. A failed check in init makes Qt Test skip the test body for that row.
        Forms::instance().reset();
        tally::shell::registerShellForms();
        tally::records::registerRecordEditors();
        QVERIFY(Forms::instance().show(QStringLiteral("Form1")) != nullptr);
    }
    void cleanup() {
        // The forms are reset while the data folder object still exists; the test's own folder
        // goes last.
        Forms::instance().reset();
        folder_.reset();
    }

    void toolbarAndMenuOpenOneForm_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("close");
        QTest::newRow("Vendors") << "SSCommand1"
                                 << "mnuCompanyVendors"
                                 << "frmVendors"
                                 << "Command1";
        QTest::newRow("Customers") << "SSCommand2"
                                   << "mnuCustomers"
                                   << "frmCustomer"
                                   << "Command1";
        QTest::newRow("Employees") << "SSCommand3"
                                   << "mnuEmploy"
                                   << "frmEmployee"
                                   << "Command1";
        QTest::newRow("Inventory") << "SSCommand4"
                                   << "mnuInventory"
                                   << "frmInvent"
                                   << "Command1";
        // The close column differs here because Command1 on frmcontacts is Print Text; clicking it
        // would leave the editor open.
        QTest::newRow("Contacts") << "SSCommand10"
                                  << "mnuContact"
                                  << "frmcontacts"
                                  << "cmdClose";
        QTest::newRow("Sales Prospects") << "SSCommand5"
                                         << "mnuProspect"
                                         << "frmProspect"
                                         << "Command1";
        QTest::newRow("Appointments") << "SSCommand6"
                                      << "mnuAppointments"
                                      << "frmAppoint"
                                      << "Command1";
        QTest::newRow("Sales Record") << "SSCommand7"
                                      << "mnuRecord"
                                      << "frmSales"
                                      << "Command1";
        QTest::newRow("Income") << "SSCommand8"
                                << "mnuIncome"
                                << "frmIncome"
                                << "Command1";
        QTest::newRow("Expenses") << "SSCommand9"
                                  << "mnuExpense"
                                  << "frmExpenses"
                                  << "Command1";
    }
    void toolbarAndMenuOpenOneForm() {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(QString, form);
        QFETCH(QString, close);
        // Used without a null check because init has already verified that Form1 could be shown.
        auto* main = Forms::instance().find(QStringLiteral("Form1"));
        auto* toolbarButton = main->findChild<tally::forms::SSCommand*>(button);
        QVERIFY(toolbarButton != nullptr);
        QTest::mouseClick(toolbarButton, Qt::LeftButton);

        auto* editor = Forms::instance().find<RecordEditor>(form);
        QVERIFY(editor != nullptr && editor->isVisible());
        QVERIFY(!main->isEnabled());
        // The starting point for the later check: a fresh editor stands on record 1, so finding
        // record 2 after the reopening proves the position was kept.
        QCOMPARE(editor->dataControl()->caption(), QStringLiteral("Record: 1"));
        QCOMPARE(editor->keyLabel()->caption(), editor->table().table + QStringLiteral(" 1"));
        QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("Data1_next")),
                          Qt::LeftButton);
        // Typed after the move, but the notes belong to the form and not to the record.
        QTest::keyClicks(editor->notesPane(), QStringLiteral("note"));
        QTest::mouseClick(editor->findChild<QPushButton*>(close), Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QVERIFY(main->isEnabled() && main->isVisible());

        auto* entry = main->findChild<QAction*>(menu);
        QVERIFY(entry != nullptr);
        // Runs the entry's handler directly, without opening the menu. A disabled action would
        // ignore the call.
        entry->trigger();
        // Compares pointers, so a second editor with equal contents would fail. Close must
        // therefore hide the form, not destroy it.
        QCOMPARE(Forms::instance().find<RecordEditor>(form), editor);
        QVERIFY(editor->isVisible());
        QVERIFY(!main->isEnabled());
        QCOMPARE(editor->dataControl()->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(editor->notesPane()->toPlainText(), QStringLiteral("note"));
        QTest::mouseClick(editor->findChild<QPushButton*>(close), Qt::LeftButton);
        QVERIFY(main->isEnabled());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
