// The List window on the real data forms, driven as a user drives it: Ctrl+L opens the form's
// own window with the form's fields as columns; a header click sorts, a second one reverses;
// the filter box keeps what Find would find and the count says how many; Enter or a double
// click makes the record current on the form through the data control (a pending edit written
// first, a refused write stopping with the data error); Refresh reads what other users did.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <memory>

#include "accounts/ledgerfixture.h"
#include "accounts/ledgerform.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "binding/events.h"
#include "binding/listwindow.h"
#include "calculators/calculators.h"
#include "data/catalogue.h"
#include "data/dbase/table.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/windowedtableview.h"
#include "records/recordeditor.h"
#include "records/registry.h"
#include "reports/reportdialog.h"
#include "support/datafolder.h"
#include "support/mainstandin.h"
#include "support/testplatform.h"

using tally::data::ListWindow;
using tally::forms::Forms;
using tally::records::RecordEditor;
using tally::testsupport::DataFolder;
using tally::testsupport::TestPlatform;

namespace {

// Vendors, in catalogue order: NAME, ADDRESS, CITY, STATE, ZIP, PHONE.
const QList<QStringList> kVendors = {
    {"Cy Brown", "3 Mill Ln", "York", "", "900"},
    {"ann smith", "1 High St", "Leeds", "", "1,200"},
    {"Bob Jones", "2 Low St", "Smithfield", "", "35"},
    {"Äda Lane", "5 Smith Rd", "Ely", "", ""},
    {"SMITH & CO", "4 Quay", "Hull", "", "n/a"},
    {"Eve Smith", "6 Moor", "Bath", "", "-2"},
};

QString caption(const QWidget* form) {
    return form->findChild<tally::data::DataControl*>(QStringLiteral("Data1"))->caption();
}

template <typename W>
W* part(QWidget* window, const char* name) {
    return window->findChild<W*>(QLatin1String(name));
}

// The texts of a column as the window shows them, row by row of its model.
QStringList column(ListWindow* w, int c) {
    QStringList out;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
        out << w->model()->text(r, c);
    }
    return out;
}

void clickHeader(ListWindow* w, int section) {
    QHeaderView* header = w->grid()->view()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

class TestListWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DataFolder> folder_;
    TestPlatform* platform_ = nullptr;

    RecordEditor* vendors(const QMap<QString, int>& widths = {}) {
        if (!folder_->createTable(QStringLiteral("Vendors"), kVendors, widths)) {
            return nullptr;
        }
        return show<RecordEditor>(QStringLiteral("frmVendors"));
    }
    template <typename F>
    F* show(const QString& name) {
        auto* f = qobject_cast<F*>(Forms::instance().show(name));
        if (f != nullptr) {
            f->activateWindow();
            if (!QTest::qWaitFor([f] { return QApplication::activeWindow() == f; })) {
                return nullptr;
            }
        }
        return f;
    }
    // Ctrl+L where the user is typing on the form.
    static ListWindow* ctrlL(QWidget* form) {
        QWidget* at = form->focusWidget() != nullptr ? form->focusWidget() : form;
        QTest::keyClick(at, Qt::Key_L, Qt::ControlModifier);
        ListWindow* w = tally::data::listWindowOf(form);
        // The window takes the keyboard as it shows, as a desktop gives it.
        const bool active = w != nullptr && w->isVisible() &&
                            QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
        return active ? w : nullptr;
    }
    static void typeFilter(ListWindow* w, const QString& text) {
        auto* box = part<QLineEdit>(w, "txtListFilter");
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    static QString count(ListWindow* w) { return part<QLabel>(w, "lblListCount")->text(); }

private Q_SLOTS:
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        QVERIFY(folder_->isValid());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        Forms::instance().reset();
        tally::testsupport::registerMainStandIn();
        tally::records::registerRecordEditors();
        tally::calculators::registerCalculators();
        tally::accounts::registerAccountForms();
        Forms::instance().show(QStringLiteral("Form1"));
    }
    void cleanup() {
        Forms::instance().reset();
        folder_.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Every data form has its List window: its own child and transient, titled after it,
    // every live record with the form's fields as columns, Esc closing it, gone with its form.
    void everyDataFormHasItsList_data() {
        QTest::addColumn<QString>("form");
        for (const tally::data::FormTable& t : tally::data::catalogue()) {
            QTest::newRow(qPrintable(t.form)) << t.form;
        }
    }
    void everyDataFormHasItsList() {
        QFETCH(QString, form);
        const tally::data::FormTable* table = tally::data::tableForForm(form);
        if (table->kind == tally::data::FormKind::Ledger) {
            QVERIFY(tally::accounts::testing::createLedger(*folder_, form, 12));
        } else {
            QVERIFY(folder_->createEditorTables(12));
        }
        if (table->kind == tally::data::FormKind::Ledger) {
            Forms::instance().show(QStringLiteral("Form3"));
        }
        auto* f = show<tally::forms::Form>(form);
        QVERIFY(f);
        ListWindow* w = ctrlL(f);
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), f);
        QVERIFY(w->isWindow() && !w->isModal());
        QCOMPARE(w->windowTitle(), table->title + QStringLiteral(" List"));
        QCOMPARE(w->windowHandle()->transientParent(), f->windowHandle());
        QStringList headers;
        for (int c = 0; c < w->model()->columnCount(); ++c) {
            headers << w->model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, tally::data::formFieldNames(*table));
        QCOMPARE(count(w), QStringLiteral("12 of 12"));
        for (const char* name :
             {"lblListFilter", "txtListFilter", "lblListIn", "cboListIn", "chkListMatchCase",
              "chkListWholeField", "grdList", "grdListView", "grdListScrollBar", "lblListCount",
              "cmdListGo", "cmdListRefresh", "cmdListReport", "cmdListClose"}) {
            auto* widget = part<QWidget>(w, name);
            QVERIFY2(widget != nullptr, name);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(a != nullptr && !a->text(QAccessible::Name).isEmpty(), name);
        }
        QVERIFY(part<QPushButton>(w, "cmdListGo")->isDefault());
        QTest::keyClick(part<QLineEdit>(w, "txtListFilter"), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        f->activateWindow();
        QVERIFY(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }));
        QVERIFY(ctrlL(f) == w);  // the same window again
        f->hide();
        QVERIFY(!w->isVisible());
    }

    // A header click sorts by that column (text in the user's collation, numbers by value), a
    // second click reverses it, and the chosen record stays chosen.
    void headerClicksSort() {
        RecordEditor* e = vendors();
        QVERIFY(e);
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        clickHeader(w, 0);
        QCOMPARE(column(w, 0), (QStringList{"Äda Lane", "ann smith", "Bob Jones", "Cy Brown",
                                            "Eve Smith", "SMITH & CO"}));
        QHeaderView* header = w->grid()->view()->horizontalHeader();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        clickHeader(w, 0);
        QCOMPARE(column(w, 0).first(), QStringLiteral("SMITH & CO"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // ZIP holds mostly numbers: by value, blanks first and the entry that is none last.
        clickHeader(w, 4);
        QCOMPARE(column(w, 4), (QStringList{"", "-2", "35", "900", "1,200", "n/a"}));
        // The form's current record (the first) is the one chosen in the list.
        QCOMPARE(w->model()->recordAt(w->grid()->currentRow()), 1U);
    }

    // The filter keeps what Find finds (case folded, all fields or one), the count follows, and
    // Match case narrows it.
    void filterMatchesAsFind() {
        RecordEditor* e = vendors();
        QVERIFY(e);
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        typeFilter(w, QStringLiteral("smith"));
        QTRY_COMPARE(count(w), QStringLiteral("5 of 6"));
        auto* in = part<QComboBox>(w, "cboListIn");
        in->setCurrentIndex(in->findText(QStringLiteral("NAME")));
        QTRY_COMPARE(count(w), QStringLiteral("3 of 6"));
        QCOMPARE(column(w, 0), (QStringList{"ann smith", "SMITH & CO", "Eve Smith"}));
        part<QCheckBox>(w, "chkListMatchCase")->setChecked(true);
        QTRY_COMPARE(count(w), QStringLiteral("1 of 6"));
        typeFilter(w, QString());
        QTRY_COMPARE(count(w), QStringLiteral("6 of 6"));
    }

    // Enter in the filter box goes to the first record listed; Enter in the grid and a double
    // click to the chosen one: the form shows it, as after any move.
    void enterMakesTheRecordCurrent() {
        RecordEditor* e = vendors();
        QVERIFY(e);
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        typeFilter(w, QStringLiteral("eve"));
        QTRY_COMPARE(count(w), QStringLiteral("1 of 6"));
        QTest::keyClick(part<QLineEdit>(w, "txtListFilter"), Qt::Key_Return);
        QCOMPARE(caption(e), QStringLiteral("Record: 6"));
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Eve Smith"));
        typeFilter(w, QString());
        QTRY_COMPARE(count(w), QStringLiteral("6 of 6"));
        QTableView* view = w->grid()->view();
        view->setFocus();
        w->grid()->setCurrentRow(0);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(caption(e), QStringLiteral("Record: 3"));
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Bob Jones"));
        const QModelIndex first = w->grid()->windowModel()->index(0, 1);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                           view->visualRect(first).center());
        QCOMPARE(caption(e), QStringLiteral("Record: 1"));
        QVERIFY(platform_->messages.isEmpty());
        // The form's own moves choose their record in the list.
        QTest::keyClick(e->txtFields(0), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(caption(e), QStringLiteral("Record: 6"));
        QCOMPARE(w->model()->recordAt(w->grid()->currentRow()), 6U);
    }

    // A pending edit is written before the move; one the table refuses brings the data error,
    // and the form stays on its record with the typing kept.
    void pendingEditWrittenFirst() {
        RecordEditor* e = vendors({{QStringLiteral("NAME"), 10}});
        QVERIFY(e);
        e->txtFields(0)->selectAll();
        QTest::keyClicks(e->txtFields(0), QStringLiteral("Zed"));
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        w->grid()->setCurrentRow(3);
        QVERIFY(w->goToCurrent());
        QCOMPARE(folder_->records(QStringLiteral("Vendors"))[0][0], QStringLiteral("Zed"));
        QCOMPARE(caption(e), QStringLiteral("Record: 4"));
        QCOMPARE(w->model()->text(0, 0), QStringLiteral("Zed"));  // read live from the file

        e->txtFields(0)->selectAll();
        QTest::keyClicks(e->txtFields(0), QStringLiteral("Far too long a name"));
        w->grid()->setCurrentRow(1);
        QVERIFY(!w->goToCurrent());
        QVERIFY(!platform_->messages.isEmpty());
        QCOMPARE(platform_->messages[0].title, tally::data::kDataErrorTitle);
        QVERIFY(platform_->messages[0].text.contains(tally::data::kRecordEditorDataError));
        QCOMPARE(caption(e), QStringLiteral("Record: 4"));
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Far too long a name"));
        QCOMPARE(w->note(), tally::data::kListStoppedWrite);
    }

    // Other users' records show on Refresh (F5); this form's own additions at once.
    void refreshFollowsOtherUsers() {
        RecordEditor* e = vendors();
        QVERIFY(e);
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        QVERIFY(folder_->appendAsOtherUser(QStringLiteral("Vendors"), {"NAME=Abe Other"}));
        QCOMPARE(count(w), QStringLiteral("6 of 6"));
        QTest::keyClick(w->grid()->view(), Qt::Key_F5);
        QCOMPARE(count(w), QStringLiteral("7 of 7"));
        QCOMPARE(w->model()->text(6, 0), QStringLiteral("Abe Other"));
        QTest::mouseClick(e->button(QStringLiteral("cmdAdd")), Qt::LeftButton);
        QTest::keyClicks(e->txtFields(0), QStringLiteral("Mine"));
        QTest::keyClick(e->txtFields(0), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(count(w), QStringLiteral("8 of 8"));
    }

    // A ledger's Refresh reads the table afresh for its List window too, also when another
    // user's delete and addition leave the count as it was: the deleted record goes.
    void ledgerRefreshReadsItsListAgain() {
        QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 3));
        Forms::instance().show(QStringLiteral("Form3"));
        auto* ledger = show<tally::accounts::LedgerForm>(QStringLiteral("frmchecking"));
        QVERIFY(ledger);
        ListWindow* w = ctrlL(ledger);
        QVERIFY(w);
        {
            auto other = tally::dbase::Table::open(
                folder_->tablePath(QStringLiteral("checking")).toStdString());
            QVERIFY(other);
            QVERIFY((*other)->setDeleted(2, true));
        }
        QVERIFY(folder_->appendAsOtherUser(QStringLiteral("checking"), {"BANK_NAME=Other bank"}));
        QTest::mouseClick(tally::accounts::testing::button(ledger, QStringLiteral("cmdRefresh")),
                          Qt::LeftButton);
        QCOMPARE(count(w), QStringLiteral("3 of 3"));
        int bank = -1;
        for (int c = 0; c < w->model()->columnCount(); ++c) {
            if (w->model()->headerData(c, Qt::Horizontal).toString() == "BANK_NAME") {
                bank = c;
            }
        }
        QCOMPARE(column(w, bank),
                 (QStringList{"BANK_NAME 1", "BANK_NAME 3", QStringLiteral("Other bank")}));
    }

    // On a table of thousands of records the view holds only the rows it shows, and the keys
    // go through all of them.
    void largeTableKeepsAWindowOfRows() {
        QVERIFY(
            tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmchecking"), 5000));
        Forms::instance().show(QStringLiteral("Form3"));
        auto* ledger = show<tally::accounts::LedgerForm>(QStringLiteral("frmchecking"));
        QVERIFY(ledger);
        ListWindow* w = ctrlL(ledger);
        QVERIFY(w);
        QCOMPARE(count(w), QStringLiteral("5,000 of 5,000"));
        QTableView* view = w->grid()->view();
        QVERIFY(view->model()->rowCount() <= w->grid()->visibleRows());
        QVERIFY(view->model()->rowCount() < 100);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->grid()->currentRow(), 4999);
        QCOMPARE(w->grid()->rowScrollBar()->value(), w->grid()->rowScrollBar()->maximum());
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(caption(ledger), QStringLiteral("Record: 5000"));
    }

    // A form whose table could not be opened has nothing to list: the window says so, and
    // no further message comes up.
    void noTableToList() {
        auto* e = show<RecordEditor>(QStringLiteral("frmCustomer"));
        QVERIFY(e);
        const auto messages = platform_->messages.size();
        QVERIFY(messages > 0);  // the missing table, told as the form opened
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        QCOMPARE(w->note(), tally::data::kListNoTable);
        QCOMPARE(count(w), QStringLiteral("0 of 0"));
        QVERIFY(!w->goToCurrent());
        QCOMPARE(platform_->messages.size(), messages);
    }

    // Report (Ctrl+P) in the List window opens the Reports window on the list as it stands; a
    // ledger's Ctrl+P opens it on the ledger for a period; a record editor keeps Ctrl+P clear.
    void reportOpensOnTheList() {
        RecordEditor* e = vendors();
        QVERIFY(e);
        ListWindow* w = ctrlL(e);
        QVERIFY(w);
        clickHeader(w, 2);
        clickHeader(w, 2);
        typeFilter(w, QStringLiteral("smith"));
        QTRY_COMPARE(count(w), QStringLiteral("5 of 6"));
        QTest::keyClick(w->grid()->view(), Qt::Key_P, Qt::ControlModifier);
        auto* dialog = w->findChild<tally::reports::ReportDialog*>(QStringLiteral("dlgReport"));
        QVERIFY(dialog && dialog->isVisible());
        const tally::reports::ReportRequest r = dialog->request();
        QCOMPARE(r.kind, tally::reports::ReportKind::TableList);
        QCOMPARE(r.table, QStringLiteral("Vendors"));
        QCOMPARE(r.sortField, QStringLiteral("CITY"));
        QCOMPARE(r.order, Qt::DescendingOrder);
        QCOMPARE(r.filter.text, QStringLiteral("smith"));
        dialog->close();

        e->activateWindow();
        QVERIFY(QTest::qWaitFor([e] { return QApplication::activeWindow() == e; }));
        QTest::keyClick(e->txtFields(0), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(e->findChild<tally::reports::ReportDialog*>(QString(),
                                                            Qt::FindDirectChildrenOnly) == nullptr);

        QVERIFY(tally::accounts::testing::createLedger(*folder_, QStringLiteral("frmloans"), 3));
        Forms::instance().show(QStringLiteral("Form3"));
        auto* loans = show<tally::accounts::LedgerForm>(QStringLiteral("frmloans"));
        QVERIFY(loans);
        QTest::keyClick(loans->field(0), Qt::Key_P, Qt::ControlModifier);
        auto* ledgerReport =
            loans->findChild<tally::reports::ReportDialog*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(ledgerReport && ledgerReport->isVisible());
        QCOMPARE(ledgerReport->request().kind, tally::reports::ReportKind::Ledger);
        QCOMPARE(ledgerReport->request().table, QStringLiteral("Loan"));
    }
};

QTEST_MAIN(TestListWindow)
#include "tst_listwindow.moc"
