// The table catalogue: names letter for letter, entry limits, key labels and ledger grids.
#include <QtTest>
#include <algorithm>

#include "data/catalogue.h"
#include "data/dbase/schema.h"

using tally::data::FormKind;
using tally::data::FormTable;

class TestCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formsAndTablesPairOneToOne();
    void fieldsFitTheInitSchema_data();
    void fieldsFitTheInitSchema();
    void fieldLimit_data();
    void fieldLimit();
    void keyLabel_data();
    void keyLabel();
    void gridColumn_data();
    void gridColumn();
    void gridPermissions_data();
    void gridPermissions();
    void gridOnlyNumber();
};

void TestCatalogue::formsAndTablesPairOneToOne() {
    const auto& all = tally::data::catalogue();
    QSet<QString> forms, tables;
    int editors = 0;
    for (const FormTable& t : all) {
        forms << t.form;
        tables << t.table;
        QVERIFY2(t.table.size() <= 8, qPrintable(t.table));
        for (const auto& f : t.fields) {
            QVERIFY2(f.name.size() <= 10 && f.name == f.name.toUpper(), qPrintable(f.name));
        }
        QCOMPARE(tally::data::tableForForm(t.form), &t);
        QCOMPARE(tally::data::tableByName(t.table), &t);
        editors += t.kind == FormKind::RecordEditor ? 1 : 0;
    }
    QCOMPARE(forms.size(), all.size());
    QCOMPARE(tables.size(), all.size());
    QCOMPARE(editors, 10);
    QCOMPARE(all.size() - editors, 4);
    // Table names are matched as written: no case folding.
    QVERIFY(tally::data::tableByName("Checking") == nullptr);
    QVERIFY(tally::data::tableByName("zeft") == nullptr);
    QVERIFY(tally::data::tableForForm("frmExpenses") != nullptr);
    QCOMPARE(tally::data::tableForForm("frmExpenses")->table, QString("Zeft"));
}

// What a form lets the user type fits the field `tallydb init` makes for it: every field the
// form binds is in the table, as wide as its entry limit or wider.
void TestCatalogue::fieldsFitTheInitSchema_data() {
    QTest::addColumn<QString>("table");
    for (const FormTable& t : tally::data::catalogue()) {
        QTest::newRow(qPrintable(t.table)) << t.table;
    }
}

void TestCatalogue::fieldsFitTheInitSchema() {
    QFETCH(QString, table);
    const FormTable* spec = tally::data::tableByName(table);
    const tally::dbase::TableSchema* schema = tally::dbase::schemaFor(table.toStdString());
    QVERIFY2(schema != nullptr, "tallydb init makes no such table");
    for (const tally::data::FormField& f : spec->fields) {
        const auto field =
            std::find_if(schema->fields.begin(), schema->fields.end(),
                         [&f](const auto& s) { return s.name == f.name.toStdString(); });
        QVERIFY2(field != schema->fields.end(), qPrintable(f.name + " is not in the table"));
        QVERIFY2(field->width >= f.entryLimit,
                 qPrintable(QStringLiteral("%1 takes %2 characters in a field %3 wide")
                                .arg(f.name)
                                .arg(f.entryLimit)
                                .arg(field->width)));
    }
}

void TestCatalogue::fieldLimit_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");  // 0 = no limit
    QTest::newRow("Vendors PHONE takes 24") << "Vendors" << 5 << "PHONE" << 24;
    QTest::newRow("Customer PHONE takes 20") << "Customer" << 5 << "PHONE" << 20;
    QTest::newRow("Invent spells RECIEPT_NU") << "Invent" << 5 << "RECIEPT_NU" << 20;
    QTest::newRow("Employee has SENIORITY_ eighth") << "Employee" << 7 << "SENIORITY_" << 20;
    QTest::newRow("Employee PHONE last of nine") << "Employee" << 8 << "PHONE" << 20;
    QTest::newRow("contacts ZIP has no limit") << "contacts" << 4 << "ZIP" << 0;
    QTest::newRow("Prospect key is NAME_") << "Prospect" << 0 << "NAME_" << 20;
    QTest::newRow("Income FROM 30") << "Income" << 1 << "FROM" << 30;
    QTest::newRow("Income FOR 24") << "Income" << 2 << "FOR" << 24;
    QTest::newRow("Income NOTES 74") << "Income" << 4 << "NOTES" << 74;
    QTest::newRow("Zeft TO 25") << "Zeft" << 1 << "TO" << 25;
    QTest::newRow("Zeft FOR 32") << "Zeft" << 2 << "FOR" << 32;
    QTest::newRow("Zeft NOTES 77") << "Zeft" << 4 << "NOTES" << 77;
    QTest::newRow("checking ACCT_# 20") << "checking" << 1 << "ACCT_#" << 20;
    QTest::newRow("checking BEGINNING_ no limit") << "checking" << 3 << "BEGINNING_" << 0;
    QTest::newRow("checking spells WITHDRAWL, no limit") << "checking" << 5 << "WITHDRAWL" << 0;
    QTest::newRow("checking ENDING_BAL no limit") << "checking" << 6 << "ENDING_BAL" << 0;
    QTest::newRow("payroll first box EMPLOYEE_N") << "payroll" << 0 << "EMPLOYEE_N" << 20;
    QTest::newRow("Loan ACCT_# no limit") << "Loan" << 1 << "ACCT_#" << 0;
    QTest::newRow("Loan spells BEGINNIG_B, no limit") << "Loan" << 3 << "BEGINNIG_B" << 0;
    QTest::newRow("Loan PAYMENT_AM no limit") << "Loan" << 4 << "PAYMENT_AM" << 0;
    QTest::newRow("invest NUMBER is a text box") << "invest" << 0 << "NUMBER" << 20;
    QTest::newRow("invest TOTAL_SHAR last") << "invest" << 6 << "TOTAL_SHAR" << 20;
}

void TestCatalogue::fieldLimit() {
    QFETCH(QString, table);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(int, limit);
    const FormTable* t = tally::data::tableByName(table);
    QVERIFY(t != nullptr);
    QVERIFY(index < t->fields.size());
    QCOMPARE(t->fields[index].name, field);
    QCOMPARE(t->fields[index].entryLimit, limit);
}

void TestCatalogue::keyLabel_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("fieldCount");
    QTest::newRow("Vendors") << "frmVendors"
                             << "Vendors" << 6;
    QTest::newRow("contacts") << "frmcontacts"
                              << "contacts" << 6;
    QTest::newRow("Employee nine fields") << "frmEmployee"
                                          << "Employee" << 9;
    QTest::newRow("Expenses is Zeft") << "frmExpenses"
                                      << "Zeft" << 5;
    QTest::newRow("Sales Record") << "frmSales"
                                  << "Sales" << 4;
    QTest::newRow("Inventory") << "frmInvent"
                               << "Invent" << 6;
}

void TestCatalogue::keyLabel() {
    QFETCH(QString, form);
    QFETCH(QString, table);
    QFETCH(int, fieldCount);
    const FormTable* t = tally::data::tableForForm(form);
    QVERIFY(t != nullptr);
    QCOMPARE(t->table, table);
    QCOMPARE(t->kind, FormKind::RecordEditor);
    QCOMPARE(t->fields.size(), fieldCount);
    QVERIFY(t->gridColumns.isEmpty());
}

void TestCatalogue::gridColumn_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("width");
    QTest::newRow("checking opens with NUMBER") << "frmchecking" << 0 << "NUMBER" << false << 2160;
    QTest::newRow("checking DEPOSIT right 1110") << "frmchecking" << 5 << "DEPOSIT" << true << 1110;
    QTest::newRow("checking WITHDRAWL right 1320")
        << "frmchecking" << 6 << "WITHDRAWL" << true << 1320;
    QTest::newRow("checking ENDING_BAL last") << "frmchecking" << 7 << "ENDING_BAL" << true << 1425;
    QTest::newRow("loans ACCT_# right 720") << "frmloans" << 2 << "ACCT_#" << true << 720;
    QTest::newRow("loans PAYEE left 1545") << "frmloans" << 3 << "PAYEE" << false << 1545;
    QTest::newRow("loans BEGINNIG_B right 1020") << "frmloans" << 4 << "BEGINNIG_B" << true << 1020;
    QTest::newRow("payroll AMOUNT_DUE last") << "frmpayroll" << 5 << "AMOUNT_DUE" << false << 2160;
    QTest::newRow("invest TOTAL_SHAR last") << "frminvest" << 6 << "TOTAL_SHAR" << false << 2160;
}

void TestCatalogue::gridColumn() {
    QFETCH(QString, form);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(bool, right);
    QFETCH(int, width);
    const FormTable* t = tally::data::tableForForm(form);
    QVERIFY(t != nullptr);
    QVERIFY(index < t->gridColumns.size());
    const auto& c = t->gridColumns[index];
    QCOMPARE(c.field, field);
    QCOMPARE(bool(c.alignment & Qt::AlignRight), right);
    QCOMPARE(c.widthTwips, width);
}

void TestCatalogue::gridPermissions_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("allow");
    QTest::newRow("checking adds and deletes") << "frmchecking"
                                               << "Checking Accounts" << 8 << true;
    QTest::newRow("payroll neither adds nor deletes") << "frmpayroll"
                                                      << "PAYROLL" << 6 << false;
    QTest::newRow("loans adds and deletes") << "frmloans"
                                            << "Loans" << 7 << true;
    QTest::newRow("invest adds and deletes") << "frminvest"
                                             << "Investments" << 7 << true;
}

void TestCatalogue::gridPermissions() {
    QFETCH(QString, form);
    QFETCH(QString, caption);
    QFETCH(int, columns);
    QFETCH(bool, allow);
    const FormTable* t = tally::data::tableForForm(form);
    QVERIFY(t != nullptr);
    QCOMPARE(t->kind, FormKind::Ledger);
    QCOMPARE(t->gridCaption, caption);
    QCOMPARE(t->gridColumns.size(), columns);
    QCOMPARE(t->allowAddNew, allow);
    QCOMPARE(t->allowDelete, allow);
}

void TestCatalogue::gridOnlyNumber() {
    // Every text-box field of a ledger is also a grid column; NUMBER is a grid-only column on
    // all but invest, where it is the first text box.
    for (const FormTable& t : tally::data::catalogue()) {
        if (t.kind != FormKind::Ledger) {
            continue;
        }
        QStringList gridFields;
        for (const auto& c : t.gridColumns) {
            gridFields << c.field;
        }
        QStringList boxFields;
        for (const auto& f : t.fields) {
            boxFields << f.name;
            QVERIFY2(gridFields.contains(f.name), qPrintable(t.table + " " + f.name));
        }
        QCOMPARE(boxFields.contains("NUMBER"), t.table == "invest");
        QCOMPARE(gridFields.size() - boxFields.size(), t.table == "invest" ? 0 : 1);
    }
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
