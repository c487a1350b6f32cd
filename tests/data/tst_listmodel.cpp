// The list of a table's records: every live record, filtered as Find matches, sorted by any
// column (text as QCollator orders it in the user's locale, numbers and dates by value), and
// read again on refresh with what other users did.
#include <QAbstractItemModelTester>
#include <QCollator>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

#include "data/listmodel.h"
#include "data/recordset.h"
#include "fixture.h"

using tally::data::FindQuery;
using tally::data::ListModel;

namespace {

QList<ListModel::Column> columnsOf(const QStringList& fields) {
    QList<ListModel::Column> out;
    for (const QString& f : fields) {
        out.append({f, Qt::AlignLeft});
    }
    return out;
}

// The texts of a column, row by row.
QStringList shown(const ListModel& m, int column = 0) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        out << m.text(r, column);
    }
    return out;
}

QList<std::uint32_t> records(const ListModel& m) {
    QList<std::uint32_t> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        out << m.recordAt(r);
    }
    return out;
}

// The texts in QCollator's order for the locale, equal ones in their given order.
QStringList collated(QStringList texts, const QLocale& locale) {
    const QCollator collator(locale);
    std::stable_sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return texts;
}

// A common start as long as the first bytes a sort keeps of a key (eleven letters, a byte
// each), then a few letters of a small alphabet: the texts part at every depth of their keys
// from the first byte after it on, and many are equal.
QStringList tiedTexts(int count) {
    QStringList texts;
    std::mt19937 random(7);
    const QString letters = QStringLiteral("abBá -");
    for (int i = 0; i < count; ++i) {
        QString t = QStringLiteral("Customer Ac");
        for (int n = static_cast<int>(random() % 9); n > 0; --n) {
            t += letters[static_cast<qsizetype>(random() % letters.size())];
        }
        while (t.endsWith(u' ')) {
            t.chop(1);  // as a character field keeps it
        }
        texts << t;
    }
    return texts;
}

std::vector<std::vector<std::string>> oneColumn(const QStringList& texts) {
    std::vector<std::vector<std::string>> rows;
    for (const QString& t : texts) {
        rows.push_back({t.toStdString()});
    }
    return rows;
}

}  // namespace

class TestListModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    // A model over a one-column table VALUE of these texts, under a locale.
    std::unique_ptr<ListModel> column(const QString& table, const QStringList& texts,
                                      const QLocale& locale, int width = 40) {
        if (!fixture::makeTable(dir_, table, {{"VALUE", width}}, oneColumn(texts))) {
            return nullptr;
        }
        auto m = std::make_unique<ListModel>();
        const tally::Status s = m->open(QString::fromStdString(fixture::path(dir_, table)),
                                        columnsOf({QStringLiteral("VALUE")}),
                                        tally::data::userTextFormat(locale), locale);
        return s ? std::move(m) : nullptr;
    }

private Q_SLOTS:
    void everyLiveRecordInFileOrder() {
        QVERIFY(fixture::makeTable(
            dir_, "Live", {{"NAME", 10}, {"CITY", 10}},
            {{"Ann", "Leeds"}, {"Bob", "York"}, {"Cy", "Hull"}, {"Dee", "Ely"}}));
        auto other = fixture::otherUser(dir_, "Live");
        QVERIFY(other && other->setDeleted(2, true));
        ListModel m;
        QAbstractItemModelTester tester(&m);
        QVERIFY(m.open(QString::fromStdString(fixture::path(dir_, "Live")),
                       columnsOf({"CITY", "NAME", "NO_SUCH"}), tally::dbase::TextFormat::iso())
                    .ok());
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.liveCount(), 3);
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(records(m), (QList<std::uint32_t>{1, 3, 4}));
        QCOMPARE(shown(m, 0), (QStringList{"Leeds", "Hull", "Ely"}));
        QCOMPARE(shown(m, 1), (QStringList{"Ann", "Cy", "Dee"}));
        QCOMPARE(m.text(0, 2), QString());
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
        QCOMPARE(m.rowOf(4), 2);
        QCOMPARE(m.rowOf(2), -1);
    }

    // The rows are the records Find would stop at: case folded, one field or all, whole field.
    void filtersAsFindMatches() {
        QVERIFY(fixture::makeTable(dir_, "Filter", {{"NAME", 12}, {"CITY", 12}},
                                   {{"Ann Smith", "Leeds"},
                                    {"Bob Jones", "Smithfield"},
                                    {"SMITH & CO", "Hull"},
                                    {"Dee Lane", "Ely"},
                                    {"smith", "Bath"}}));
        ListModel m;
        QAbstractItemModelTester tester(&m);
        QVERIFY(m.open(QString::fromStdString(fixture::path(dir_, "Filter")),
                       columnsOf({"NAME", "CITY"}), tally::dbase::TextFormat::iso())
                    .ok());
        FindQuery q;
        q.text = QStringLiteral("smith");
        q.fields = QStringList{"NAME", "CITY"};
        QVERIFY(m.setFilter(q).ok());
        QCOMPARE(records(m), (QList<std::uint32_t>{1, 2, 3, 5}));
        QCOMPARE(m.liveCount(), 5);
        QVERIFY(m.isFiltered());
        q.fields = QStringList{"NAME"};
        QVERIFY(m.setFilter(q).ok());
        QCOMPARE(records(m), (QList<std::uint32_t>{1, 3, 5}));
        q.wholeField = true;
        QVERIFY(m.setFilter(q).ok());
        QCOMPARE(records(m), (QList<std::uint32_t>{5}));
        q.wholeField = false;
        q.matchCase = true;
        q.text = QStringLiteral("Smith");
        q.fields = QStringList{"NAME", "CITY"};
        QVERIFY(m.setFilter(q).ok());
        QCOMPARE(records(m), (QList<std::uint32_t>{1, 2}));
        // Sorted while filtered, and the sort stays when the filter goes.
        QVERIFY(m.sortBy(0, Qt::DescendingOrder).ok());
        QCOMPARE(records(m), (QList<std::uint32_t>{2, 1}));
        QVERIFY(m.setFilter(FindQuery{}).ok());
        QCOMPARE(shown(m),
                 (QStringList{"smith", "SMITH & CO", "Dee Lane", "Bob Jones", "Ann Smith"}));
    }

    // Text sorts as QCollator orders it for the user's locale, and descending is its reverse.
    void sortsTextByCollation_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German: umlauts with their letters") << "de_DE";
        QTest::newRow("Swedish: å ä ö after z") << "sv_SE";
        QTest::newRow("US English") << "en_US";
        QTest::newRow("Czech: ch after h") << "cs_CZ";
        QTest::newRow("C: code points") << "C";
    }
    void sortsTextByCollation() {
        QFETCH(QString, locale);
        const QLocale l(locale);
        // Letters the tables' code page (Windows-1252) holds.
        const QStringList words = {
            "zebra",  "Äpfel",  "apple",   "Apple",      "äpfel",     "chata",  "hrad",   "Öl",
            "oil",    "Zürich", "Åsa",     "ostrich",    "éclair",    "eclair", "Eclair", "",
            "a-b",    "ab",     "a b",     "10 Main St", "9 Main St", "Šárka",  "Sarka",  "idle",
            "Ørsted", "Orsted", "naïve",   "naive",      "zz",        "Zz",     "œuvre",  "oeuvre",
            "fine",   "straße", "strasse", "Žofie",      "zofie"};
        auto m = column(QStringLiteral("C_") + locale.left(2), words, l);
        QVERIFY(m);
        QAbstractItemModelTester tester(m.get());
        QVERIFY(m->sortBy(0, Qt::AscendingOrder).ok());
        QCOMPARE(m->sortKind(), ListModel::Kind::Text);
        const QStringList expected = collated(words, l);
        QCOMPARE(shown(*m), expected);
        QVERIFY(m->sortBy(0, Qt::DescendingOrder).ok());
        QStringList reversed = expected;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(shown(*m), reversed);
        QVERIFY(m->sortBy(-1).ok());
        QCOMPARE(shown(*m), words);
    }

    // Many texts that share their first characters, more than one tie is settled with whole
    // keys: the sort reads further bytes of their keys, level by level. Equal texts keep the
    // table's order, in both directions.
    void sortsLongTiesBeyondTheirPrefix() {
        const QLocale l(QStringLiteral("en_US"));
        const QStringList texts = tiedTexts(6000);
        auto m = column(QStringLiteral("Ties"), texts, l);
        QVERIFY(m);
        QVERIFY(m->sortBy(0).ok());
        QCOMPARE(shown(*m), collated(texts, l));
        // Equal texts: in record order either way.
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QVERIFY(m->sortBy(0, order).ok());
            for (int r = 1; r < m->rowCount(); ++r) {
                if (m->text(r, 0) == m->text(r - 1, 0)) {
                    QVERIFY2(m->recordAt(r - 1) < m->recordAt(r), qPrintable(m->text(r, 0)));
                }
            }
        }
    }

    // Descending, texts that tie on their first bytes are in the exact reverse of collation
    // order too (equal ones in the table's order): settled with whole keys at once where they
    // are few, level by level where they are many.
    void sortsLongTiesDescending_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("few: whole keys") << 300;
        QTest::newRow("many: level by level") << 6000;
    }
    void sortsLongTiesDescending() {
        QFETCH(int, count);
        const QLocale l(QStringLiteral("en_US"));
        const QStringList texts = tiedTexts(count);
        auto m = column(QStringLiteral("TiesDown%1").arg(count), texts, l);
        QVERIFY(m);
        QVERIFY(m->sortBy(0, Qt::DescendingOrder).ok());
        QStringList expected = texts;
        const QCollator collator(l);
        std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            return collator.compare(b, a) < 0;
        });
        QCOMPARE(shown(*m), expected);
    }

    // A column of numbers sorts by value, read as the boxes read them; blanks first, entries
    // that are no number last; equal values keep the table's order.
    void sortsNumbersAndDatesByValue_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("numbers") << "en_US" << QStringList{"10", "9",   "1,250.50", "",    "n/a",
                                                           "-3", "2.5", "5",        "5.00"}
                                 << static_cast<int>(ListModel::Kind::Number)
                                 << QStringList{"",  "-3", "2.5",      "5",  "5.00",
                                                "9", "10", "1,250.50", "n/a"};
        QTest::newRow("German numbers") << "de_DE" << QStringList{"1.250,5", "99", "0,5", "-1"}
                                        << static_cast<int>(ListModel::Kind::Number)
                                        << QStringList{"-1", "0,5", "99", "1.250,5"};
        QTest::newRow("dates in many forms")
            << "en_US" << QStringList{"3/7/2024", "2024-01-15",  "7 March 2023", "soon",
                                      "",         "Feb 1, 2024", "12/31/99"}
            << static_cast<int>(ListModel::Kind::Date)
            << QStringList{"",         "12/31/99", "7 March 2023", "2024-01-15", "Feb 1, 2024",
                           "3/7/2024", "soon"};
        QTest::newRow("German dates")
            << "de_DE" << QStringList{"7.3.2024", "1.12.2023", "6. März 2024"}
            << static_cast<int>(ListModel::Kind::Date)
            << QStringList{"1.12.2023", "6. März 2024", "7.3.2024"};
        QTest::newRow("fractions by value")
            << "en_US" << QStringList{"2.5", "2.25", "2", "-0.5", "-0.75"}
            << static_cast<int>(ListModel::Kind::Number)
            << QStringList{"-0.75", "-0.5", "2", "2.25", "2.5"};
        QTest::newRow("blanks do not count: the numbers among the entries decide")
            << "en_US" << QStringList{"", "12", "", "5", ""}
            << static_cast<int>(ListModel::Kind::Number) << QStringList{"", "", "", "5", "12"};
        QTest::newRow("half numbers stays text")
            << "en_US" << QStringList{"10", "Oak", "9", "Elm"}
            << static_cast<int>(ListModel::Kind::Text) << QStringList{"10", "9", "Elm", "Oak"};
        QTest::newRow("numbers that read as dates too stay numbers")
            << "en_US" << QStringList{"20240307", "20231201", "5", "20220115"}
            << static_cast<int>(ListModel::Kind::Number)
            << QStringList{"5", "20220115", "20231201", "20240307"};
        QTest::newRow("no numbers alike at their start sort by all their letters")
            << "en_US"
            << QStringList{"7", "unknown amount, ask Bo", "3", "unknown amount, ask Al", "5"}
            << static_cast<int>(ListModel::Kind::Number)
            << QStringList{"3", "5", "7", "unknown amount, ask Al", "unknown amount, ask Bo"};
        QTest::newRow("mostly text stays text")
            << "en_US" << QStringList{"10 Main St", "9 Main St", "42", "Oak Lane"}
            << static_cast<int>(ListModel::Kind::Text)
            << QStringList{"10 Main St", "42", "9 Main St", "Oak Lane"};
    }
    void sortsNumbersAndDatesByValue() {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        QFETCH(int, kind);
        QFETCH(QStringList, ascending);
        const QLocale l(locale);
        static int tables = 0;
        auto m = column(QStringLiteral("Values%1").arg(++tables), texts, l);
        QVERIFY(m);
        QVERIFY(m->sortBy(0, Qt::AscendingOrder).ok());
        QCOMPARE(static_cast<int>(m->sortKind()), kind);
        QCOMPARE(shown(*m), ascending);
        QVERIFY(m->sortBy(0, Qt::DescendingOrder).ok());
        QStringList descending = shown(*m);
        std::reverse(descending.begin(), descending.end());
        // Reversed, but for equal values, which keep the table's order.
        if (texts.contains("5.00")) {
            std::swap(descending[descending.indexOf("5")], descending[descending.indexOf("5.00")]);
        }
        QCOMPARE(descending, ascending);
    }

    // A numeric field is numbers by its type, shown with the user's decimal separator.
    void numericFieldSortsByValue() {
        const std::string file = fixture::path(dir_, "Money");
        QVERIFY(
            tally::dbase::Table::create(file, {{"AMOUNT", tally::dbase::FieldType::Numeric, 12, 2}})
                .ok());
        {
            auto t = tally::dbase::Table::open(file);
            QVERIFY(t);
            QVERIFY((*t)->appendMany({{"100"}, {"-5.5"}, {"20.25"}, {""}},
                                     tally::dbase::TextFormat::iso())
                        .ok());
        }
        const QLocale de(QStringLiteral("de_DE"));
        ListModel m;
        QVERIFY(m.open(QString::fromStdString(file), columnsOf({"AMOUNT"}),
                       tally::data::userTextFormat(de), de)
                    .ok());
        QVERIFY(m.sortBy(0, Qt::DescendingOrder).ok());
        QCOMPARE(m.sortKind(), ListModel::Kind::Number);
        QCOMPARE(shown(m), (QStringList{"100,00", "20,25", "-5,50", ""}));
    }

    // Refresh reads what other users added, changed and deleted; filter and sort stay.
    void refreshFollowsOtherUsers() {
        QVERIFY(fixture::makeTable(dir_, "Shared", {{"NAME", 10}}, {{"Cy"}, {"Ann"}, {"Bob"}}));
        ListModel m;
        QAbstractItemModelTester tester(&m);
        QVERIFY(m.open(QString::fromStdString(fixture::path(dir_, "Shared")), columnsOf({"NAME"}),
                       tally::dbase::TextFormat::iso(), QLocale("en_US"))
                    .ok());
        QVERIFY(m.sortBy(0).ok());
        auto other = fixture::otherUser(dir_, "Shared");
        QVERIFY(other);
        QVERIFY(other->append({"Abe"}, tally::dbase::TextFormat::iso()).ok());
        QVERIFY(other->setDeleted(3, true).ok());
        QCOMPARE(shown(m), (QStringList{"Ann", "Bob", "Cy"}));  // until Refresh
        QVERIFY(m.refresh().ok());
        QCOMPARE(shown(m), (QStringList{"Abe", "Ann", "Cy"}));
        QCOMPARE(m.liveCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestListModel)
#include "tst_listmodel.moc"
