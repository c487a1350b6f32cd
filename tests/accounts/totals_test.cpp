// The ledgers' totals line and Fill Balances, on the real ledger forms: the line adds up the
// amount columns as the boxes read them, names the entries that are not numbers, follows
// typing, stores, Add, Delete and Refresh without reading the table again for this form's own
// changes; Fill Balances fills empty balances from the current row down through the data
// control's moves, leaves typed ones alone, and stops, told, where a balance cannot be worked
// out or a row cannot be stored.
#include <QAbstractButton>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "accounts/fillbalances.h"
#include "accounts/ledgerfixture.h"
#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "accounts/ledgertotalsline.h"
#include "binding/datacontrol.h"
#include "data/dbase/schema.h"
#include "data/recordset.h"

using tally::accounts::LedgerForm;
using tally::accounts::LedgerTotalsLine;
using tally::accounts::testing::LedgerFixture;
using tally::data::DataControl;
namespace dbase = tally::dbase;

namespace {

// checking in its real structure: NUMBER, DATE, ACCT_#, BANK_NAME, BEGINNING_, DEPOSIT,
// WITHDRAWL, ENDING_BAL (the four amounts numbers with two decimals).
std::vector<std::string> checkingRow(const std::string& opening, const std::string& deposit,
                                     const std::string& withdrawal, const std::string& closing) {
    return {"1", "2027-01-04", "77", "Bank", opening, deposit, withdrawal, closing};
}

LedgerTotalsLine* totalsOf(QWidget* form) {
    return form->findChild<LedgerTotalsLine*>(QStringLiteral("DBGrid1Totals"));
}

QLineEdit* box(QWidget* form, int i) {
    return form->findChild<QLineEdit*>(QStringLiteral("txtFields_%1").arg(i));
}

// The form in front, taking the keyboard, as the user has it when typing there.
bool activate(QWidget* form) {
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

void retype(QLineEdit* b, const QString& text) {
    b->setFocus();
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
}

}  // namespace

class TotalsTest : public QObject {
    Q_OBJECT
    LedgerFixture fixture_;

    LedgerForm* openChecking(const std::vector<std::vector<std::string>>& rows) {
        const dbase::TableSchema* schema = dbase::schemaFor("checking");
        if (schema == nullptr ||
            !fixture_.data->create(QStringLiteral("checking"), schema->fields, rows)) {
            return nullptr;
        }
        return fixture_.open(QStringLiteral("frmchecking"), 0);
    }
    QStringList stored(const QString& field) {
        return fixture_.data->stored(QStringLiteral("checking"), field);
    }

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { fixture_.init(); }
    void cleanup() { fixture_.cleanup(); }

    // The line under the grid: entries, each amount column's sum and the net, in the
    // locale's format; it follows typing at once, and a store, Add and Delete without a scan.
    void totalsFollowTheLedger() {
        LedgerForm* f =
            openChecking({checkingRow("", "100", "", ""), checkingRow("", "1250.25", "20", ""),
                          checkingRow("", "", "10.5", "")});
        QVERIFY(f != nullptr);
        LedgerTotalsLine* line = totalsOf(f);
        QVERIFY(line != nullptr);
        QCOMPARE(line->parentWidget(), f->grid());
        QTRY_COMPARE(line->text(), QString("3 entries \u00B7 Deposits 1,350.25 \u00B7 "
                                           "Withdrawals 30.50 \u00B7 Net 1,319.75"));
        DataControl* data = f->dataControl();

        // Typing counts at once; storing it by a move reads nothing more.
        retype(box(f, 4), QStringLiteral("200"));
        QCOMPARE(line->totals()->sum("DEPOSIT").toString(QLocale(), 2), QString("1,450.25"));
        QVERIFY(data->userMoveNext());
        QVERIFY(!line->scanning());
        QCOMPARE(line->totals()->sum("DEPOSIT").toString(QLocale(), 2), QString("1,450.25"));
        QCOMPARE(stored("DEPOSIT").front(), QString("200.00"));

        // A new record counts once something is typed, and stays counted when stored.
        tally::accounts::testing::button(f, QStringLiteral("cmdAdd"))->click();
        QCOMPARE(line->totals()->entries(), 3);
        retype(box(f, 5), QStringLiteral("4.5"));
        QCOMPARE(line->totals()->entries(), 4);
        QCOMPARE(line->totals()->sum("WITHDRAWL").toString(QLocale(), 2), QString("35.00"));
        tally::accounts::testing::button(f, QStringLiteral("cmdUpdate"))->click();
        QVERIFY(!line->scanning());
        QCOMPARE(line->text(), QString("4 entries \u00B7 Deposits 1,450.25 \u00B7 Withdrawals "
                                       "35.00 \u00B7 Net 1,415.25"));

        // Delete takes the record out.
        QVERIFY(data->userMoveFirst());
        tally::accounts::testing::button(f, QStringLiteral("cmdDelete"))->click();
        QVERIFY(!line->scanning());
        QCOMPARE(line->text(), QString("3 entries \u00B7 Deposits 1,250.25 \u00B7 Withdrawals "
                                       "35.00 \u00B7 Net 1,215.25"));

        // Another user's record shows on Refresh, which reads the table again.
        QVERIFY(fixture_.data->appendAsOtherUser(QStringLiteral("checking"),
                                                 {"DEPOSIT=1000", "WITHDRAWL=0.05"}));
        tally::accounts::testing::button(f, QStringLiteral("cmdRefresh"))->click();
        QTRY_COMPARE(line->text(), QString("4 entries \u00B7 Deposits 2,250.25 \u00B7 "
                                           "Withdrawals 35.05 \u00B7 Net 2,215.20"));
        QVERIFY(fixture_.platform->messages.isEmpty());
    }

    // Entries that are not numbers are counted apart and named by the record the strip shows,
    // never taken as 0; correcting one takes it out of the names.
    void entriesThatAreNotNumbersAreNamed() {
        QVERIFY(fixture_.data->createTable(QStringLiteral("Loan"),
                                           {{"2027-01-01", "7", "Bank", "", "100", ""},
                                            {"2027-02-01", "7", "Bank", "", "abc", ""},
                                            {"2027-03-01", "7", "Bank", "", "12,5", ""},
                                            {"2027-04-01", "7", "Bank", "", "50.75", ""}}));
        LedgerForm* f = fixture_.open(QStringLiteral("frmloans"), 0);
        QVERIFY(f != nullptr);
        LedgerTotalsLine* line = totalsOf(f);
        QTRY_COMPARE(line->text(), QString("4 entries \u00B7 Payments 150.75; 2 entries are not "
                                           "numbers: record 2 PAYMENT_AM \"abc\", record 3 "
                                           "PAYMENT_AM \"12,5\""));
        QVERIFY(
            line->toolTip().contains("Not a number, left out of the sums: record 2, "
                                     "PAYMENT_AM \"abc\""));
        QVERIFY(f->dataControl()->userMoveNext());
        retype(box(f, 4), QStringLiteral("9.25"));
        QCOMPARE(line->text(), QString("4 entries \u00B7 Payments 160.00; 1 entry is not a "
                                       "number: record 3 PAYMENT_AM \"12,5\""));
    }

    // Fill Balances from the current row down: an empty opening takes the closing before it,
    // an empty closing is the opening plus deposits less withdrawals; a typed balance stays,
    // and the next row goes on from it. Everything is stored, and the message says what.
    void fillBalancesFillsFromTheCurrentRowDown() {
        LedgerForm* f =
            openChecking({checkingRow("5", "", "", "5"), checkingRow("100", "50", "20", ""),
                          checkingRow("", "10.5", "", ""), checkingRow("", "", "40", "99"),
                          checkingRow("", "1", "", "")});
        QVERIFY(f != nullptr);
        DataControl* data = f->dataControl();
        QVERIFY(activate(f));
        QVERIFY(data->userMoveNext());
        retype(box(f, 5), QStringLiteral("30"));  // a withdrawal typed, not yet stored
        QTest::keyClick(box(f, 5), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(fixture_.platform->messages.size(), 1);
        QCOMPARE(fixture_.platform->messages.front().title, QString("Fill Balances"));
        QCOMPARE(fixture_.platform->messages.front().text,
                 QString("Filled in the balances of 4 rows, record 2 to record 5. It went on to "
                         "the last record."));
        QCOMPARE(stored("BEGINNING_"),
                 QStringList({"5.00", "100.00", "120.00", "130.50", "99.00"}));
        QCOMPARE(stored("ENDING_BAL"),
                 QStringList({"5.00", "120.00", "130.50", "99.00", "100.00"}));
        QCOMPARE(stored("WITHDRAWL").at(1), QString("30.00"));
        QCOMPARE(data->caption(), QString("Record: 5"));
        QVERIFY(!data->recordset()->isDirty());

        // Once more: nothing is left to fill.
        QVERIFY(data->userMoveFirst());
        tally::accounts::testing::button(f, QStringLiteral("cmdFillBalances"))->click();
        QCOMPARE(fixture_.platform->messages.back().text,
                 QString("Every row from record 1 down has its balances already; nothing was "
                         "filled in."));
    }

    // Where a balance cannot be worked out the fill stops there, makes that row current and
    // says why; the rows before it are filled and stored.
    void fillBalancesStopsWhereItCannotGoOn_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("a payment that is not a number")
            << QList<QStringList>{{"2027-01-01", "7", "Bank", "500", "100", ""},
                                  {"2027-02-01", "7", "Bank", "", "abc", ""}}
            << 0
            << "Filled in the balances of 1 row, record 1. Stopped at record 2: its PAYMENT_AM "
               "\"abc\" is not a number. Correct it, then press Fill Balances again to go on "
               "from there."
            << "Record: 2";
        QTest::newRow("no opening balance on the first row")
            << QList<QStringList>{{"2027-01-01", "7", "Bank", "", "100", ""}} << 0
            << "No balance was filled in. Stopped at record 1: its BEGINNIG_B is empty and no "
               "row comes before it; type its opening balance. Correct it, then press Fill "
               "Balances again to go on from there."
            << "Record: 1";
        QTest::newRow("a closing balance before that is not a number")
            << QList<QStringList>{{"2027-01-01", "7", "Bank", "500", "100", "n/a"},
                                  {"2027-02-01", "7", "Bank", "", "50", ""}}
            << 1
            << "No balance was filled in. Stopped at record 2: its BEGINNIG_B is empty, and "
               "ENDING_BAL of record 1 before it, \"n/a\", is not a number. Correct it, then "
               "press Fill Balances again to go on from there."
            << "Record: 2";
    }
    void fillBalancesStopsWhereItCannotGoOn() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, start);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QVERIFY(fixture_.data->createTable(QStringLiteral("Loan"), rows));
        LedgerForm* f = fixture_.open(QStringLiteral("frmloans"), 0);
        QVERIFY(f != nullptr);
        QVERIFY(f->dataControl()->userMoveTo(start));
        const tally::accounts::FillOutcome outcome = tally::accounts::fillBalances(f);
        QCOMPARE(outcome.message, message);
        QCOMPARE(f->dataControl()->caption(), caption);
        if (rows.size() == 2 && start == 0) {
            QCOMPARE(
                fixture_.data->stored(QStringLiteral("Loan"), QStringLiteral("ENDING_BAL")).front(),
                QString("400"));
        }
    }

    // A balance the table refuses is told in the data-error box, as typing it would be; the
    // row stays current with what was filled in, and the message says the fill stopped there.
    void fillBalancesStoresAsTypingDoes() {
        QVERIFY(fixture_.data->createTable(QStringLiteral("Loan"),
                                           {{"2027-01-01", "7", "Bank", "1000", "0.45", ""},
                                            {"2027-02-01", "7", "Bank", "", "1", ""}},
                                           {{QStringLiteral("ENDING_BAL"), 5}}));
        LedgerForm* f = fixture_.open(QStringLiteral("frmloans"), 0);
        QVERIFY(f != nullptr);
        const tally::accounts::FillOutcome outcome = tally::accounts::fillBalances(f);
        QCOMPARE(fixture_.platform->messages.size(), 2);
        QCOMPARE(fixture_.platform->messages.front().title, QString("Data Event Error"));
        QVERIFY(fixture_.platform->messages.front().text.contains("ENDING_BAL holds at most 5"));
        QCOMPARE(outcome.stoppedAt, 1);
        QVERIFY(
            outcome.message.startsWith("Filled in the balances of 1 row, record 1. Stopped "
                                       "at record 1: it could not be stored"));
        QCOMPARE(box(f, 5)->text(), QString("999.55"));
        QCOMPARE(f->dataControl()->caption(), QString("Record: 1"));
        QVERIFY(f->dataControl()->recordset()->isDirty());
    }

    // Payroll and investments keep no balances: no button, and Ctrl+B does nothing.
    void fillBalancesOnlyWhereThereAreBalances_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("offered");
        QTest::newRow("checking") << "frmchecking" << true;
        QTest::newRow("loans") << "frmloans" << true;
        QTest::newRow("payroll") << "frmpayroll" << false;
        QTest::newRow("investments") << "frminvest" << false;
    }
    void fillBalancesOnlyWhereThereAreBalances() {
        QFETCH(QString, form);
        QFETCH(bool, offered);
        LedgerForm* f = fixture_.open(form, 2);
        QVERIFY(f != nullptr);
        QAbstractButton* fill = tally::accounts::testing::button(f, "cmdFillBalances");
        QCOMPARE(fill != nullptr, offered);
        if (fill != nullptr) {
            QCOMPARE(fill->text(), QString("Fill &Balances"));
            // Beside the button row, within the form.
            QVERIFY(f->rect().contains(fill->geometry()));
            QVERIFY(!fill->geometry().intersects(f->grid()->geometry()));
        }
        QVERIFY(activate(f));
        QTest::keyClick(box(f, 0), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(fixture_.platform->messages.size(), offered ? 1 : 0);
        QVERIFY(totalsOf(f) != nullptr);
    }
};

QTEST_MAIN(TotalsTest)
#include "totals_test.moc"
