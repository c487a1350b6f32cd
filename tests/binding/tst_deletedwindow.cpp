// The Deleted Records window on the real data forms: Ctrl+Shift+D lists the records the form
// deleted by their numbers in the table file, with the fields as the boxes show them; it
// follows the form's own deletes; Undelete brings records back and the form shows the last of
// them at once; a pending edit the table refuses is told as on any move, and the record is
// back all the same.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "accounts/ledgerfixture.h"
#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/deletedwindow.h"
#include "data/dbase/table.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "records/recordeditor.h"
#include "support/datafolder.h"
#include "support/dataforms.h"
#include "support/testplatform.h"

using tally::data::DataControl;
using tally::data::DeletedWindow;
using tally::forms::Forms;
using tally::testsupport::DataFolder;
using tally::testsupport::showActive;
using tally::testsupport::TestPlatform;

namespace {

const QList<QStringList> kVendors = {
    {"Ann Smith", "1 High St", "Leeds"}, {"Bob Jones", "2 Low St", "York"},
    {"Cy Brown", "3 Mill Ln", "Hull"},   {"Dee Lane", "4 Quay", "Ely"},
    {"Eve Stone", "5 Moor", "Bath"},
};

DataControl* data1(QWidget* form) {
    return form->findChild<DataControl*>(QStringLiteral("Data1"));
}

QString box(QWidget* form, int i) {
    return form->findChild<QLineEdit*>(QStringLiteral("txtFields_%1").arg(i))->text();
}

void click(QWidget* form, const char* name) {
    auto* b = form->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(b != nullptr, name);
    b->click();
}

// Ctrl+Shift+D where the user is typing on the form.
DeletedWindow* ctrlShiftD(QWidget* form) {
    tally::testsupport::pressOnForm(form, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    auto* window = form->findChild<DeletedWindow*>(QStringLiteral("dlgDeleted"));
    return window != nullptr && window->isVisible() ? window : nullptr;
}

QString cell(DeletedWindow* w, int row, int column) {
    return w->grid()->model()->index(row, column).data().toString();
}

QString text(DeletedWindow* w, const char* name) {
    return w->findChild<QLabel*>(QLatin1String(name))->text();
}

}  // namespace

class TestDeletedWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<DataFolder> folder_;
    TestPlatform* platform_ = nullptr;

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

    // Records deleted on the form are listed by their numbers in the file, even where records
    // before them are deleted too; the list follows the form's Delete while open. Undelete
    // brings the chosen ones back and the form shows the last of them at once.
    void undeleteShowsTheRecordOnTheForm() {
        QVERIFY(folder_->createTable(QStringLiteral("Vendors"), kVendors));
        QWidget* form = showActive(QStringLiteral("frmVendors"));
        QVERIFY(form != nullptr);
        DataControl* data = data1(form);
        // Delete records 2 and 4 (Bob, then Dee, which is then the third record shown).
        QVERIFY(data->userMoveNext());
        click(form, "cmdDelete");
        QCOMPARE(box(form, 0), QString("Cy Brown"));
        DeletedWindow* w = ctrlShiftD(form);
        QVERIFY(w != nullptr);
        QCOMPARE(w->windowTitle(), QString("Deleted Records: Vendors"));
        QCOMPARE(w->records(), QList<std::uint32_t>{2});
        QCOMPARE(text(w, "lblDeletedCount"), QString("1 deleted record in Vendors.dbf"));
        QVERIFY(data->userMoveNext());
        click(form, "cmdDelete");
        QCOMPARE(w->records(), (QList<std::uint32_t>{2, 4}));
        QCOMPARE(cell(w, 1, 0), QString("4"));
        QCOMPARE(cell(w, 1, 1), QString("Dee Lane"));
        QCOMPARE(cell(w, 1, 3), QString("Ely"));
        QCOMPARE(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QString("NAME"));

        // Both chosen, then Undelete (Enter, its default button).
        w->grid()->selectAll();
        QTest::keyClick(w->grid(), Qt::Key_Return);
        QTRY_VERIFY(w->records().isEmpty());
        QCOMPARE(w->note(),
                 QString("Records 2, 4 are back. The form shows record 4 of the table."));
        QCOMPARE(box(form, 0), QString("Dee Lane"));
        QCOMPARE(data->caption(), QString("Record: 4"));
        QCOMPARE(folder_->stored(QStringLiteral("Vendors"), QStringLiteral("NAME")),
                 QStringList({"Ann Smith", "Bob Jones", "Cy Brown", "Dee Lane", "Eve Stone"}));
        QCOMPARE(text(w, "lblDeletedCount"), QString("No record of Vendors.dbf is deleted."));
        QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("cmdUndelete"))->isEnabled());
        QVERIFY(platform_->messages.isEmpty());

        // Esc closes it; the form's Close hides it with the form.
        QTest::keyClick(w->grid(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // On a ledger: the grid and the boxes show the record undeleted, and the window goes with
    // the ledger when it closes.
    void ledgerShowsTheRecordInItsGrid() {
        QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 5));
        QWidget* form = showActive(QStringLiteral("frmchecking"));
        QVERIFY(form != nullptr);
        DataControl* data = data1(form);
        QVERIFY(data->userMoveLast());
        click(form, "cmdDelete");
        QCOMPARE(data->recordset()->count(), 4);
        DeletedWindow* w = ctrlShiftD(form);
        QVERIFY(w != nullptr);
        QCOMPARE(w->records(), QList<std::uint32_t>{5});
        // The grid's own NUMBER column comes after the boxes' fields.
        QCOMPARE(w->grid()->model()->headerData(8, Qt::Horizontal).toString(), QString("NUMBER"));
        QCOMPARE(cell(w, 0, 8), QString("NUMBER 5"));
        w->undelete({5});
        QCOMPARE(data->recordset()->count(), 5);
        QCOMPARE(data->caption(), QString("Record: 5"));
        auto* ledger = qobject_cast<tally::accounts::LedgerForm*>(form);
        QCOMPARE(ledger->grid()->viewCurrentRow(), 4);
        click(form, "cmdClose");
        QVERIFY(!w->isVisible());
    }

    // A record typed on the form that the table refuses is told as on any move; the record
    // undeleted is back in the file all the same, and the form keeps what was typed.
    void refusedPendingEditIsTold() {
        QVERIFY(folder_->createTable(QStringLiteral("Vendors"), kVendors,
                                     {{QStringLiteral("CITY"), 5}}));
        QWidget* form = showActive(QStringLiteral("frmVendors"));
        QVERIFY(form != nullptr);
        click(form, "cmdDelete");  // Ann Smith, record 1
        auto* city = form->findChild<QLineEdit*>(QStringLiteral("txtFields_2"));
        city->selectAll();
        QTest::keyClicks(city, "Scarborough");
        DeletedWindow* w = ctrlShiftD(form);
        QVERIFY(w != nullptr);
        w->undelete({1});
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(platform_->messages.front().title, QString("Data Event Error"));
        QCOMPARE(w->note(), QString("Record 1 is back. The form shows record 1 once the record "
                                    "you are editing is stored: correct it, then press Refresh "
                                    "here."));
        QCOMPARE(city->text(), QString("Scarborough"));
        QCOMPARE(folder_->stored(QStringLiteral("Vendors"), QStringLiteral("NAME")).size(), 5);
    }

    // After such a refusal the window's Refresh shows the record undeleted on the form once
    // the entry is stored; it offers that again while the table still refuses it, and not for
    // a record deleted again meanwhile, nor once the window has been opened anew (its note,
    // which offered it, is gone).
    void refreshShowsTheRecordOnceStored_data() {
        QTest::addColumn<QString>("city");  // typed over "Scarborough" before Refresh
        QTest::addColumn<bool>("deleteAgain");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QString>("shown");  // the form's NAME box after Refresh
        QTest::addColumn<QString>("note");
        const QString offer = QStringLiteral(
            "The form shows record 1 once the record you are editing is stored: correct it, "
            "then press Refresh here.");
        QTest::newRow("entry corrected: the record shown")
            << "Hull" << false << false << "Ann Smith"
            << "The form shows record 1 of the table.";
        QTest::newRow("still refused: offered again")
            << "Whitby Bay" << false << false << "Bob Jones" << offer;
        QTest::newRow("deleted again: not shown") << "Hull" << true << false << "Bob Jones"
                                                  << "";
        QTest::newRow("window opened anew: not shown") << "Hull" << false << true << "Bob Jones"
                                                       << "";
    }
    void refreshShowsTheRecordOnceStored() {
        QFETCH(QString, city);
        QFETCH(bool, deleteAgain);
        QFETCH(bool, reopen);
        QFETCH(QString, shown);
        QFETCH(QString, note);
        QVERIFY(folder_->createTable(QStringLiteral("Vendors"), kVendors,
                                     {{QStringLiteral("CITY"), 5}}));
        QWidget* form = showActive(QStringLiteral("frmVendors"));
        QVERIFY(form != nullptr);
        DataControl* data = data1(form);
        click(form, "cmdDelete");  // Ann Smith, record 1; Bob Jones is current
        auto* cityBox = form->findChild<QLineEdit*>(QStringLiteral("txtFields_2"));
        cityBox->selectAll();
        QTest::keyClicks(cityBox, "Scarborough");
        DeletedWindow* w = ctrlShiftD(form);
        QVERIFY(w != nullptr);
        // Enter at once: the window opens with its first row chosen.
        QTest::keyClick(w->grid(), Qt::Key_Return);
        QCOMPARE(platform_->messages.size(), 1);
        QCOMPARE(box(form, 0), QString("Bob Jones"));

        cityBox->selectAll();
        QTest::keyClicks(cityBox, city);
        if (deleteAgain) {
            auto table = tally::dbase::Table::open(data->recordset()->filePath().toStdString(),
                                                   tally::dbase::OpenMode::ReadWrite);
            QVERIFY(table);
            QVERIFY((*table)->setDeleted(1, true));
        }
        if (reopen) {
            w->showWindow();
        }
        click(w, "cmdDeletedRefresh");
        QCOMPARE(box(form, 0), shown);
        QCOMPARE(w->note(), note);
        // Only a retry asks the table again (and a refusal is told again).
        QCOMPARE(platform_->messages.size(), city.size() > 5 ? 2 : 1);
        if (shown == QLatin1String("Ann Smith")) {
            QCOMPARE(data->caption(), QString("Record: 1"));
            QCOMPARE(cityBox->text(), QString("Leeds"));
            QCOMPARE(folder_->stored(QStringLiteral("Vendors"), QStringLiteral("CITY")).at(1),
                     city);  // Bob's, stored first
        } else {
            QCOMPARE(cityBox->text(), city);  // still pending on Bob's record
        }
        QCOMPARE(w->records(), deleteAgain ? QList<std::uint32_t>{1} : QList<std::uint32_t>{});
    }
};

QTEST_MAIN(TestDeletedWindow)
#include "tst_deletedwindow.moc"
