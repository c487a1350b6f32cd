// Find on the real data forms, driven from the keyboard: Ctrl+F opens the form's own dialog,
// Enter finds the next record, Esc closes, F3 and Shift+F3 repeat on the form; the note says
// when a find went round or found nothing; a pending edit is written first, and a write the
// table refuses stops the find with the data error. A record editor and a ledger, whose grid
// follows the record found.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>

#include "accounts/ledgerfixture.h"
#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/events.h"
#include "binding/finddialog.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "records/recordeditor.h"
#include "support/datafolder.h"
#include "support/dataforms.h"
#include "support/testplatform.h"

#include "support/waits.h"

using tally::data::FindDialog;
using tally::forms::Forms;
using tally::records::RecordEditor;
using tally::testsupport::dataCaption;
using tally::testsupport::DataFolder;
using tally::testsupport::kWaitMs;
using tally::testsupport::part;
using tally::testsupport::TestPlatform;

namespace {

// Vendors, in catalogue order: NAME, ADDRESS, CITY, STATE, ZIP, PHONE.
const QList<QStringList> kVendors = {
    {"Ann Smith", "1 High St", "Leeds"}, {"Bob Jones", "2 Low St", "Smithfield"},
    {"Cy Brown", "3 Mill Ln", "York"},   {"SMITH & CO", "4 Quay", "Hull"},
    {"Dee Lane", "5 Smith Rd", "Ely"},   {"Eve Smith", "6 Moor", "Bath"},
};

}  // namespace

class TestFindDialog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DataFolder> folder_;
    TestPlatform* platform_ = nullptr;

    RecordEditor* vendors(const QMap<QString, int>& widths = {}) {
        if (!folder_->createTable(QStringLiteral("Vendors"), kVendors, widths)) {
            return nullptr;
        }
        return tally::testsupport::showActive<RecordEditor>(QStringLiteral("frmVendors"));
    }

    // Ctrl+F where the user is typing on the form.
    static FindDialog* ctrlF(QWidget* form) {
        tally::testsupport::pressOnForm(form, Qt::Key_F, Qt::ControlModifier);
        auto* dialog = form->findChild<FindDialog*>(QStringLiteral("dlgFind"));
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }
    // Types the text to find as the user does, replacing what was there, and sets the options.
    static void ask(FindDialog* d, const QString& text,
                    const QString& in = QStringLiteral("All fields"), bool matchCase = false,
                    bool whole = false) {
        tally::testsupport::retype(part<QLineEdit>(d, "txtFindWhat"), text);
        auto* combo = part<QComboBox>(d, "cboFindIn");
        combo->setCurrentIndex(combo->findText(in));
        part<QCheckBox>(d, "chkMatchCase")->setChecked(matchCase);
        part<QCheckBox>(d, "chkWholeField")->setChecked(whole);
    }
    static void enter(FindDialog* d) {
        QTest::keyClick(part<QLineEdit>(d, "txtFindWhat"), Qt::Key_Return);
    }
    static QString note(FindDialog* d) { return part<QLabel>(d, "lblFindNote")->text(); }

private Q_SLOTS:
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        QVERIFY(folder_->isValid());
        tally::testsupport::openDataForms(tally::accounts::registerAccountForms);
    }
    void cleanup() {
        Forms::instance().reset();
        folder_.reset();
    }

    void dialogBelongsToItsForm();
    void findsAsAsked_data();
    void findsAsAsked();
    void nextPreviousRoundTheTable();
    void repeatWithTheDialogClosed();
    void pendingEditIsWrittenFirst();
    void refusedWriteStopsTheFind();
    void newRecordIsNotSearched();
    void ledgerGridFollows();
    void noTableToLookIn();
};

// The dialog is the form's child and a transient window of it, named and spoken; Enter is
// Find Next, Esc closes it, and it goes when its form closes. On a ledger it lists the text
// boxes' fields, then the grid's own column.
void TestFindDialog::dialogBelongsToItsForm() {
    RecordEditor* e = vendors();
    QVERIFY(e);
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    QCOMPARE(d->parentWidget(), e);
    QVERIFY(d->isWindow());
    QVERIFY(!d->isModal());
    QCOMPARE(d->windowTitle(), QStringLiteral("Find"));
    QVERIFY(d->windowHandle() != nullptr);
    QCOMPARE(d->windowHandle()->transientParent(), e->windowHandle());
    for (const char* name :
         {"lblFindWhat", "txtFindWhat", "lblFindIn", "cboFindIn", "chkMatchCase", "chkWholeField",
          "cmdFindNext", "cmdFindPrevious", "cmdFindClose", "lblFindNote"}) {
        auto* w = part<QWidget>(d, name);
        QVERIFY2(w != nullptr, name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(a != nullptr && !a->text(QAccessible::Name).isEmpty(), name);
    }
    QVERIFY(part<QPushButton>(d, "cmdFindNext")->isDefault());
    // Where the screen has room it stands beside the form, over none of its boxes.
    for (int i = 0; i < e->fieldCount(); ++i) {
        const QRect box(e->txtFields(i)->mapToGlobal(QPoint(0, 0)), e->txtFields(i)->size());
        QVERIFY2(!d->frameGeometry().intersects(box), qPrintable(QString::number(i)));
    }
    QStringList items;
    auto* combo = part<QComboBox>(d, "cboFindIn");
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    QCOMPARE(items,
             QStringList({"All fields", "NAME", "ADDRESS", "CITY", "STATE", "ZIP", "PHONE"}));
    // Nothing to look for: the buttons wait for a text.
    QVERIFY(!part<QPushButton>(d, "cmdFindNext")->isEnabled());

    QTest::keyClick(part<QLineEdit>(d, "txtFindWhat"), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QCOMPARE(ctrlF(e), d);  // the same dialog again, as it was left
    QTest::mouseClick(e->button(QStringLiteral("Command1")), Qt::LeftButton);  // Close
    QVERIFY(!e->isVisible());
    QVERIFY(!d->isVisible());

    QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 3));
    auto* ledger = qobject_cast<QWidget*>(Forms::instance().show(QStringLiteral("frmchecking")));
    QVERIFY(ledger);
    ledger->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ledger, kWaitMs));
    FindDialog* ld = ctrlF(ledger);
    QVERIFY(ld);
    QCOMPARE(ld->parentWidget(), ledger);
    QVERIFY(ld != d);
    combo = part<QComboBox>(ld, "cboFindIn");
    items.clear();
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    QCOMPARE(items, QStringList({"All fields", "DATE", "ACCT_#", "BANK_NAME", "BEGINNING_",
                                 "DEPOSIT", "WITHDRAWL", "ENDING_BAL", "NUMBER"}));
}

void TestFindDialog::findsAsAsked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("caption");  // after one Find Next from record 1
    QTest::addColumn<QString>("note");
    QTest::newRow("all fields, any part, any case") << "smith"
                                                    << "All fields" << false << false << "Record: 2"
                                                    << "";
    QTest::newRow("one field") << "smith"
                               << "NAME" << false << false << "Record: 4"
                               << "";
    QTest::newRow("match case") << "Smith"
                                << "NAME" << true << false << "Record: 6"
                                << "";
    QTest::newRow("whole field") << "smith & co"
                                 << "NAME" << false << true << "Record: 4"
                                 << "";
    QTest::newRow("whole field, not a part") << "smith"
                                             << "NAME" << false << true << "Record: 1"
                                             << "\"smith\" was not found.";
    QTest::newRow("not found") << "nobody"
                               << "All fields" << false << false << "Record: 1"
                               << "\"nobody\" was not found.";
    QTest::newRow("the only match is the current record")
        << "leeds"
        << "CITY" << false << false << "Record: 1" << tally::data::kFindWrappedNext;
}

void TestFindDialog::findsAsAsked() {
    QFETCH(QString, text);
    QFETCH(QString, in);
    QFETCH(bool, matchCase);
    QFETCH(bool, whole);
    QFETCH(QString, caption);
    QFETCH(QString, note);
    RecordEditor* e = vendors();
    QVERIFY(e);
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, text, in, matchCase, whole);
    enter(d);
    QCOMPARE(dataCaption(e), caption);
    QCOMPARE(TestFindDialog::note(d), note);
    QVERIFY(platform_->messages.isEmpty());
    QCOMPARE(Forms::instance().screenPointer(), 0);  // validate's hourglass, reposition's reset
}

// Find Next and Find Previous in turn, round the end and the start with a note each time.
void TestFindDialog::nextPreviousRoundTheTable() {
    RecordEditor* e = vendors();
    QVERIFY(e);
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, QStringLiteral("smith"), QStringLiteral("NAME"));
    struct Step {
        const char* how;
        int record;
        QString note;
    };
    const QList<Step> steps = {
        {"enter", 4, ""},
        {"enter", 6, ""},
        {"enter", 1, tally::data::kFindWrappedNext},
        {"previous", 6, tally::data::kFindWrappedPrevious},
        {"previous", 4, ""},
        {"shift+f3", 1, ""},
        {"f3", 4, ""},
    };
    for (const Step& s : steps) {
        const QString how = QLatin1String(s.how);
        if (how == QLatin1String("enter")) {
            enter(d);
        } else if (how == QLatin1String("previous")) {
            QTest::mouseClick(part<QPushButton>(d, "cmdFindPrevious"), Qt::LeftButton);
        } else {
            QTest::keyClick(part<QLineEdit>(d, "txtFindWhat"), Qt::Key_F3,
                            how == QLatin1String("f3") ? Qt::NoModifier : Qt::ShiftModifier);
        }
        QCOMPARE(dataCaption(e), QStringLiteral("Record: %1").arg(s.record));
        QCOMPARE(note(d), s.note);
        QCOMPARE(e->keyLabel()->text(), e->txtFields(0)->text());
    }
}

// F3 and Shift+F3 on the form repeat the last find while the dialog is closed; a find that
// goes round or finds nothing shows the dialog with its note and leaves the typing where it
// was. F3 before any find opens the dialog.
void TestFindDialog::repeatWithTheDialogClosed() {
    RecordEditor* e = vendors();
    QVERIFY(e);
    e->txtFields(2)->setFocus();
    QTest::keyClick(e->txtFields(2), Qt::Key_F3);
    FindDialog* d = e->findChild<FindDialog*>(QStringLiteral("dlgFind"));
    QVERIFY(d && d->isVisible());
    ask(d, QStringLiteral("smith"), QStringLiteral("NAME"));
    QTest::keyClick(part<QLineEdit>(d, "txtFindWhat"), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e, kWaitMs));
    e->txtFields(2)->setFocus();

    QTest::keyClick(e->txtFields(2), Qt::Key_F3);
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 4"));
    QVERIFY(!d->isVisible());
    QTest::keyClick(e->txtFields(2), Qt::Key_F3);
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 6"));
    QTest::keyClick(e->txtFields(2), Qt::Key_F3);
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 1"));
    QVERIFY(d->isVisible());
    QCOMPARE(note(d), tally::data::kFindWrappedNext);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), e);
    QCOMPARE(QApplication::focusWidget(), e->txtFields(2));
    QTest::keyClick(e->txtFields(2), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 6"));
    QCOMPARE(note(d), tally::data::kFindWrappedPrevious);
}

// The edit pending on the current record is written before the find looks: the record, now
// holding the typed name, is the one found after going round.
void TestFindDialog::pendingEditIsWrittenFirst() {
    RecordEditor* e = vendors();
    QVERIFY(e);
    e->txtFields(0)->selectAll();
    QTest::keyClicks(e->txtFields(0), QStringLiteral("Zed Able"));
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, QStringLiteral("zed"));
    enter(d);
    QCOMPARE(folder_->records(QStringLiteral("Vendors"))[0][0], QStringLiteral("Zed Able"));
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 1"));
    QCOMPARE(note(d), tally::data::kFindWrappedNext);
    QVERIFY(platform_->messages.isEmpty());
}

// A pending edit the table cannot hold: the data control's error path runs (the data-error
// message), the find stops where it was, the typing stays, and the note says why.
void TestFindDialog::refusedWriteStopsTheFind() {
    RecordEditor* e = vendors({{QStringLiteral("NAME"), 10}});
    QVERIFY(e);
    e->txtFields(0)->selectAll();
    QTest::keyClicks(e->txtFields(0), QStringLiteral("Far too long a name"));
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, QStringLiteral("smith"));
    enter(d);
    QVERIFY(!platform_->messages.isEmpty());
    QCOMPARE(platform_->messages[0].title, tally::data::kDataErrorTitle);
    QVERIFY(platform_->messages[0].text.contains(tally::data::kRecordEditorDataError));
    QCOMPARE(platform_->messages[0].parent, QStringLiteral("frmVendors"));
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 1"));
    QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Far too long a name"));
    QCOMPARE(folder_->records(QStringLiteral("Vendors"))[0][0], QStringLiteral("Ann Smith"));
    QCOMPARE(note(d), tally::data::kFindStoppedWrite);
}

// A record begun by Add and left untouched is not looked at, and the find starts at the first
// record; the empty record is dropped as any move drops it.
void TestFindDialog::newRecordIsNotSearched() {
    RecordEditor* e = vendors();
    QVERIFY(e);
    QTest::mouseClick(e->button(QStringLiteral("cmdAdd")), Qt::LeftButton);
    QVERIFY(e->txtFields(0)->text().isEmpty());
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, QStringLiteral("smith"), QStringLiteral("NAME"));
    enter(d);
    QCOMPARE(dataCaption(e), QStringLiteral("Record: 1"));
    QCOMPARE(note(d), QString());
    QCOMPARE(folder_->records(QStringLiteral("Vendors")).size(), kVendors.size());
}

// On a ledger the grid's current row follows the record found, and F3 / Shift+F3 on the form
// go on from it.
void TestFindDialog::ledgerGridFollows() {
    QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 60));
    Forms::instance().show(QStringLiteral("frmchecking"));
    auto* ledger =
        Forms::instance().find<tally::accounts::LedgerForm>(QStringLiteral("frmchecking"));
    QVERIFY(ledger);
    ledger->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ledger, kWaitMs));
    FindDialog* d = ctrlF(ledger);
    QVERIFY(d);
    ask(d, QStringLiteral("4200"), QStringLiteral("ENDING_BAL"));  // 4200.00, record 42
    enter(d);
    QCOMPARE(dataCaption(ledger), QStringLiteral("Record: 42"));
    tally::accounts::LedgerGrid* grid = ledger->grid();
    QCOMPARE(grid->model()->currentRow(), 41);
    QVERIFY(grid->topRow() <= 41 && 41 < grid->topRow() + grid->visibleRows());
    QCOMPARE(ledger->field(6)->text(), QStringLiteral("4200.00"));

    ask(d, QStringLiteral("number 5"), QStringLiteral("NUMBER"));  // the grid's own column
    QTest::keyClick(part<QLineEdit>(d, "txtFindWhat"), Qt::Key_Escape);
    ledger->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ledger, kWaitMs));
    ledger->field(0)->setFocus();
    QTest::keyClick(ledger->field(0), Qt::Key_F3);
    QCOMPARE(dataCaption(ledger), QStringLiteral("Record: 50"));
    QCOMPARE(grid->model()->currentRow(), 49);
    QTest::keyClick(ledger->field(0), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(dataCaption(ledger), QStringLiteral("Record: 5"));
    QCOMPARE(grid->model()->currentRow(), 4);
    QVERIFY(grid->topRow() <= 4 && 4 < grid->topRow() + grid->visibleRows());
}

// A form whose table could not be opened has nothing to look through: the note says so, and
// no further message comes up.
void TestFindDialog::noTableToLookIn() {
    auto* e = qobject_cast<RecordEditor*>(Forms::instance().show(QStringLiteral("frmCustomer")));
    QVERIFY(e);
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e, kWaitMs));
    const auto messages = platform_->messages.size();
    QVERIFY(messages > 0);  // the missing table, told as the form opened
    FindDialog* d = ctrlF(e);
    QVERIFY(d);
    ask(d, QStringLiteral("smith"));
    enter(d);
    QCOMPARE(note(d), tally::data::kFindNoTable);
    QCOMPARE(platform_->messages.size(), messages);
}

QTEST_MAIN(TestFindDialog)
#include "tst_finddialog.moc"
