// The table catalogue against the rules it must keep: one form per table, names as dBASE
// allows them, and every field a form binds or a grid shows present in the table that
// `tallydb init` makes, wide enough for what the form lets the user type.
#include <QtTest>
#include <algorithm>

#include "data/catalogue.h"
#include "data/dbase/schema.h"
#include "support/lookup.h"

using tally::data::FormKind;
using tally::data::FormTable;

namespace {

// The init schema's field of that name, or nullptr.
const tally::dbase::FieldSpec* schemaField(const tally::dbase::TableSchema& schema,
                                           const QString& name) {
    const auto it = std::find_if(schema.fields.begin(), schema.fields.end(),
                                 [&name](const auto& f) { return f.name == name.toStdString(); });
    return it == schema.fields.end() ? nullptr : &*it;
}

void addTableRows(FormKind kind) {
    QTest::addColumn<QString>("table");
    for (const FormTable& t : tally::data::catalogue()) {
        if (t.kind == kind) {
            QTest::newRow(qPrintable(t.table)) << t.table;
        }
    }
}

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formsAndTablesPairOneToOne();
    void fieldsFitTheInitSchema_data();
    void fieldsFitTheInitSchema();
    void gridColumnsAreFieldsOfTheirTable_data();
    void gridColumnsAreFieldsOfTheirTable();
};

void TestCatalogue::formsAndTablesPairOneToOne() {
    const auto& all = tally::data::catalogue();
    QSet<QString> forms, tables;
    int editors = 0;
    for (const FormTable& t : all) {
        forms << t.form;
        tables << t.table;
        QVERIFY2(t.table.size() <= 8, qPrintable(t.table));
        QVERIFY2(!t.fields.isEmpty(), qPrintable(t.table));
        for (const auto& f : t.fields) {
            QVERIFY2(f.name.size() <= 10 && f.name == f.name.toUpper(), qPrintable(f.name));
            QVERIFY2(f.entryLimit >= 0, qPrintable(f.name));
        }
        QCOMPARE(tally::data::tableForForm(t.form), &t);
        QCOMPARE(tally::testsupport::tableByName(t.table), &t);
        if (t.kind == FormKind::RecordEditor) {
            ++editors;
            QVERIFY2(t.gridColumns.isEmpty() && t.gridCaption.isEmpty(), qPrintable(t.table));
        }
    }
    QCOMPARE(forms.size(), all.size());
    QCOMPARE(tables.size(), all.size());
    QCOMPARE(editors, 10);
    QCOMPARE(all.size() - editors, 4);
    // Table names are matched as written: no case folding.
    QVERIFY(tally::testsupport::tableByName("Checking") == nullptr);
    QVERIFY(tally::testsupport::tableByName("zeft") == nullptr);
    QVERIFY(tally::data::tableForForm("frmNowhere") == nullptr);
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
    const FormTable* spec = tally::testsupport::tableByName(table);
    const tally::dbase::TableSchema* schema = tally::dbase::schemaFor(table.toStdString());
    QVERIFY2(schema != nullptr, "tallydb init makes no such table");
    for (const tally::data::FormField& f : spec->fields) {
        const tally::dbase::FieldSpec* field = schemaField(*schema, f.name);
        QVERIFY2(field != nullptr, qPrintable(f.name + " is not in the table"));
        QVERIFY2(field->width >= f.entryLimit,
                 qPrintable(QStringLiteral("%1 takes %2 characters in a field %3 wide")
                                .arg(f.name)
                                .arg(f.entryLimit)
                                .arg(field->width)));
    }
}

// A ledger's grid shows fields of its own table, each once, in columns of some width; and
// every field its text boxes bind is among them, so that the grid shows what the boxes edit.
void TestCatalogue::gridColumnsAreFieldsOfTheirTable_data() {
    addTableRows(FormKind::Ledger);
}

void TestCatalogue::gridColumnsAreFieldsOfTheirTable() {
    QFETCH(QString, table);
    const FormTable* spec = tally::testsupport::tableByName(table);
    const tally::dbase::TableSchema* schema = tally::dbase::schemaFor(table.toStdString());
    QVERIFY2(schema != nullptr, "tallydb init makes no such table");
    QVERIFY(!spec->gridCaption.isEmpty());
    QStringList columns;
    for (const tally::data::GridColumn& c : spec->gridColumns) {
        QVERIFY2(schemaField(*schema, c.field) != nullptr,
                 qPrintable(c.field + " is not in the table"));
        QVERIFY2(!columns.contains(c.field), qPrintable(c.field + " is shown twice"));
        QVERIFY2(c.widthTwips > 0, qPrintable(c.field));
        columns << c.field;
    }
    for (const tally::data::FormField& f : spec->fields) {
        QVERIFY2(columns.contains(f.name), qPrintable(f.name + " has a box but no column"));
    }
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
