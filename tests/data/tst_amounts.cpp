// Amounts read from text as the ledgers' boxes read them, kept exact and shown in the locale's
// format; a ledger's totals over such amounts; dates read from the forms people write them in.
#include <QLocale>
#include <QTest>
#include <optional>

#include "data/amount.h"
#include "data/datetext.h"
#include "data/ledgertotals.h"
#include "data/recordset.h"

using tally::data::Amount;
using tally::data::DateReader;
using tally::data::LedgerTotals;

// Checks the path from typed text to exact amounts and dates and back to text, and the totals a
// ledger builds from such entries. Slots ending in _data fill a table of rows; Qt Test then runs
// the slot of the same name once for each row, which fetches the columns by name. A refused text
// is written as "-", so one string column covers both outcomes. The slots share no state, and each
// names its locale outright, so results don't hang on the machine's settings.
class TestAmounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An entry reads as the number boxes read it in the locale, or is no amount; "-" for none.
    void readsAsTheBoxesRead_data() {
        // The values streamed into each row must follow the order of these columns, and the names
        // and types must match the QFETCH lines in both slots that use the table.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");  // toPlainString('.'), or "-" for no amount
        QTest::newRow("plain") << "en_US"
                               << "1250.75"
                               << "1250.75";
        QTest::newRow("grouped in threes") << "en_US"
                                           << "1,250.75"
                                           << "1250.75";
        // The group after the comma has two digits, so the text is refused rather than read as
        // 125.5.
        QTest::newRow("irregular group") << "en_US"
                                         << "1,25.5"
                                         << "-";
        // The last group has its three digits and only the middle one is wrong, so checking the
        // end of the number alone would not be enough.
        QTest::newRow("irregular middle group") << "en_US"
                                                << "1,2345,678"
                                                << "-";
        QTest::newRow("groups of two after the first, as India writes them") << "en_US"
                                                                             << "1,25,500"
                                                                             << "-";
        // Once a grouping sign is used, the first group is held to three digits too; without one,
        // "1250.75" above is fine.
        QTest::newRow("a first group of four") << "en_US"
                                               << "1250,750"
                                               << "-";
        QTest::newRow("blanks around") << "en_US"
                                       << "  -12.5 "
                                       << "-12.5";
        // The escape takes exactly four hex digits, so the text is U+2212 followed by "12". The
        // sign is one UTF-16 unit but three bytes in UTF-8, which matters to the byte reader.
        QTest::newRow("unicode minus") << "en_US"
                                       << "\u221212"
                                       << "-12";
        // A blank is no amount rather than zero; the ledger totals tell blanks, numbers and other
        // text apart.
        QTest::newRow("blank") << "en_US"
                               << "   "
                               << "-";
        QTest::newRow("currency sign") << "en_US"
                                       << "$12"
                                       << "-";
        QTest::newRow("words") << "en_US"
                               << "twelve"
                               << "-";
        QTest::newRow("two points") << "en_US"
                                    << "1.2.3"
                                    << "-";
        QTest::newRow("German decimal comma") << "de_DE"
                                              << "1.250,75"
                                              << "1250.75";
        // The point groups thousands here and only two digits follow it, so the text is neither
        // 1250 nor 12.5.
        QTest::newRow("German point is grouping") << "de_DE"
                                                  << "12.50"
                                                  << "-";
        QTest::newRow("French point as the boxes show") << "fr_FR"
                                                        << "12.50"
                                                        << "12.50";
        QTest::newRow("French comma") << "fr_FR"
                                      << "12,50"
                                      << "12.50";
        // The grouping sign is U+202F, three bytes in UTF-8; the digits "250" after the escape are
        // ordinary text.
        QTest::newRow("French narrow space grouping") << "fr_FR"
                                                      << "1\u202f250,5"
                                                      << "1250.5";
        // An amount keeps the decimals it was written with, so 7.500 does not come back as 7.5.
        QTest::newRow("trailing zeros shown") << "en_US"
                                              << "7.500"
                                              << "7.500";
        QTest::newRow("18 integer digits") << "en_US"
                                           << "123456789012345678"
                                           << "123456789012345678";
        // This value would still fit a signed 64-bit integer (at most about 9.22 x 10^18), so the
        // limit tested is the count of digits, not overflow.
        QTest::newRow("19 integer digits") << "en_US"
                                           << "1234567890123456789"
                                           << "-";
        QTest::newRow("leading zeros do not count") << "en_US"
                                                    << "000000000000000000001"
                                                    << "1";
        // Too many decimals are refused, not rounded. The zero right after the point counts: only
        // nine of the ten digits are significant.
        QTest::newRow("10 fraction digits") << "en_US"
                                            << "0.0123456789"
                                            << "-";
    }
    // Qt Test looks for data under the slot's own name plus _data, so this forwards to the other
    // table and holds both overloads of read to the same rows.
    void readsTheSameFromUtf8_data() { readsAsTheBoxesRead_data(); }
    // The table's bytes (UTF-8) read as the box's text does, blanks included.
    void readsTheSameFromUtf8() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        // toStdString encodes as UTF-8. The string is a named local because the view passed to
        // read only points at its bytes.
        const std::string utf8 = text.toStdString();
        const std::optional<Amount> a =
            Amount::read(std::string_view(utf8), tally::data::amountSyntax(QLocale(locale)));
        // The plain form is asked for with a point whatever the locale, so "12,50" read as French
        // compares equal to "12.50".
        QCOMPARE(a ? a->toPlainString(QLatin1Char('.')) : QStringLiteral("-"), plain);
    }
    void readsAsTheBoxesRead() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        const std::optional<Amount> a =
            Amount::read(text, tally::data::amountSyntax(QLocale(locale)));
        QCOMPARE(a ? a->toPlainString(QLatin1Char('.')) : QStringLiteral("-"), plain);
    }

    // Sums are exact where binary doubles are not, and keep the most decimals of their terms.
    void sumsAreExact() {
        const auto syntax = tally::data::amountSyntax(QLocale(QLocale::English));
        // Starts from a default Amount, which has to act as zero without adding decimals of its
        // own.
        Amount sum;
        for (int i = 0; i < 10; ++i) {
            // The optional is dereferenced unchecked, here and in the slots below, so these
            // literals must stay readable in the syntax used.
            sum += *Amount::read(QStringLiteral("0.1"), syntax);
        }
        // Ten additions of 0.1 in doubles give 0.9999999999999999. The one decimal of the terms
        // stays, hence "1.0" and not "1".
        QCOMPARE(sum.toPlainString(QLatin1Char('.')), QStringLiteral("1.0"));
        // The term has more decimals than the sum, so the sum must widen from one to three: 1.0 -
        // 1.005 = -0.005.
        sum -= *Amount::read(QStringLiteral("1.005"), syntax);
        QCOMPARE(sum.toPlainString(QLatin1Char('.')), QStringLiteral("-0.005"));
        // The second argument sets the decimals shown, padding 005 to 0050 without changing the
        // value.
        QCOMPARE(sum.toPlainString(QLatin1Char(','), 4), QStringLiteral("-0,0050"));
        QVERIFY(sum.isNegative());
    }

    // Shown with the locale's signs, grouping and decimal separator (a sum of the terms).
    void showsInTheLocalesFormat_data() {
        QTest::addColumn<QString>("locale");
        // A list of terms, because a single entry may have at most 18 integer digits; larger
        // amounts can only be reached by adding.
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("US") << "en_US" << QStringList{"-1234567.5"} << "-1,234,567.50";
        QTest::newRow("German") << "de_DE" << QStringList{"1234567.5"} << "1.234.567,50";
        QTest::newRow("Swiss") << "de_CH" << QStringList{"1234.5"} << "1’234.50";
        // The last group has three digits and those before it two: 678, then 45, 23 and 1.
        QTest::newRow("India groups by two")
            << "en_IN" << QStringList{"12345678"} << "1,23,45,678.00";
        // The whole part is 0, which carries no sign, so the minus has to come from the amount as
        // a whole.
        QTest::newRow("small negative") << "en_US" << QStringList{"-0.05"} << "-0.05";
        // The whole part, about 2 x 10^18, would fit 64 bits, but counted in tenths the sum is
        // 19999999999999999985, above the unsigned limit of about 1.84 x 10^19.
        QTest::newRow("a sum beyond 64 bits")
            << "en_US" << QStringList{"999999999999999999", "999999999999999999", "0.5"}
            << "1,999,999,999,999,999,998.50";
        // 1000 x (10^18 - 1) = 10^21 - 1000, which has 21 digits: seven full groups, so no
        // separator may appear in front of the first.
        QTest::newRow("a sum beyond 64 bits, in whole groups of three")
            << "en_US" << QStringList(1000, QStringLiteral("999999999999999999"))
            << "999,999,999,999,999,999,000.00";
    }
    void showsInTheLocalesFormat() {
        QFETCH(QString, locale);
        QFETCH(QStringList, terms);
        QFETCH(QString, shown);
        // Terms are read in the C locale for every row, so the row's locale affects only the
        // output.
        const auto syntax = tally::data::amountSyntax(QLocale(QLocale::C));
        Amount a;
        for (const QString& t : terms) {
            a += *Amount::read(t, syntax);
        }
        QCOMPARE(a.toString(QLocale(locale), 2), shown);
    }

    // A ledger's totals: entries, exact sums per column, entries that are no number counted
    // apart and named, blanks neither.
    void ledgerTotals() {
        // The order of these names fixes which column each value in the lists given to add belongs
        // to.
        LedgerTotals totals({QStringLiteral("DEPOSIT"), QStringLiteral("WITHDRAWL")},
                            tally::data::amountSyntax(QLocale(QLocale::English)));
        totals.add(1, {QStringLiteral("100.10"), QString()});
        totals.add(2, {QString(), QStringLiteral("20.05")});
        // Columns are judged one by one: the unreadable deposit does not keep the withdrawal of
        // the same record out of its sum.
        totals.add(3, {QStringLiteral("n/a"), QStringLiteral("1,000")});
        totals.add(4, {QStringLiteral(" 0.2 "), QStringLiteral("  ")});
        totals.add(5, {QStringLiteral("12,5"), QString()});
        // Every record added counts as an entry, whether its values are numbers, blanks or
        // neither.
        QCOMPARE(totals.entries(), 5);
        QCOMPARE(totals.sum(QStringLiteral("DEPOSIT")).toPlainString(QLatin1Char('.')),
                 QStringLiteral("100.30"));
        QCOMPARE(totals.sum(QStringLiteral("WITHDRAWL")).toPlainString(QLatin1Char('.')),
                 QStringLiteral("1020.05"));
        // The five deposits split into two numbers (100.10 and 0.2), two that are no number ("n/a"
        // and "12,5") and one blank, which is in neither count.
        QCOMPARE(totals.numbers(QStringLiteral("DEPOSIT")), 2);
        QCOMPARE(totals.notNumbers(QStringLiteral("DEPOSIT")), 2);
        QCOMPARE(totals.notNumbers(QStringLiteral("WITHDRAWL")), 0);
        QCOMPARE(totals.notNumberCount(), 2);
        QCOMPARE(totals.namedNotNumbers().size(), 2);
        QCOMPARE(totals.namedNotNumbers()[0].record, 3);
        QCOMPARE(totals.namedNotNumbers()[0].field, QStringLiteral("DEPOSIT"));
        QCOMPARE(totals.namedNotNumbers()[0].text, QStringLiteral("n/a"));
        QCOMPARE(totals.namedNotNumbers()[1].text, QStringLiteral("12,5"));
        // A column the totals were not given yields zero rather than a failure.
        QVERIFY(totals.sum(QStringLiteral("NOT_THERE")).isZero());
    }

    // Entries that are no number are named as they stand, less the blanks around them, the
    // first kNamedNotNumbers of them; all are counted.
    void ledgerTotalsNameTheEntriesThatAreNoNumbers() {
        LedgerTotals totals({QStringLiteral("DEPOSIT")},
                            tally::data::amountSyntax(QLocale(QLocale::English)));
        totals.add(1, {QStringLiteral("  n/a ")});
        // Together with record 1 this makes kNamedNotNumbers + 1 unreadable entries, one more than
        // are named.
        for (int r = 2; r <= LedgerTotals::kNamedNotNumbers + 1; ++r) {
            totals.add(r, {QStringLiteral("?")});
        }
        QCOMPARE(totals.notNumberCount(), LedgerTotals::kNamedNotNumbers + 1);
        QCOMPARE(totals.notNumbers(QStringLiteral("DEPOSIT")), LedgerTotals::kNamedNotNumbers + 1);
        QCOMPARE(totals.namedNotNumbers().size(), LedgerTotals::kNamedNotNumbers);
        QCOMPARE(totals.namedNotNumbers().first().text, QStringLiteral("n/a"));
        // The earliest entries are kept: the last one named is record kNamedNotNumbers, and the
        // record after it is only counted.
        QCOMPARE(totals.namedNotNumbers().last().record, LedgerTotals::kNamedNotNumbers);
    }

    // The four ledgers' columns name fields their tables have, in their grids' order.
    void ledgerColumns() {
        const auto* checking = tally::data::ledgerColumns(QStringLiteral("checking"));
        // QVERIFY leaves the slot on failure, so the pointer is not dereferenced below when the
        // lookup finds nothing.
        QVERIFY(checking != nullptr);
        QCOMPARE(checking->amounts,
                 (QStringList{QStringLiteral("DEPOSIT"), QStringLiteral("WITHDRAWL")}));
        QCOMPARE(checking->opening, QStringLiteral("BEGINNING_"));
        QVERIFY(tally::data::ledgerColumns(QStringLiteral("Loan")) != nullptr);
        QCOMPARE(tally::data::ledgerColumns(QStringLiteral("payroll"))->date,
                 QStringLiteral("STARTING_D"));
        QCOMPARE(tally::data::ledgerColumns(QStringLiteral("invest"))->amounts.size(), 3);
        QVERIFY(tally::data::ledgerColumns(QStringLiteral("Vendors")) == nullptr);
    }

    // Dates in each form people write them; "-" where the text is no date.
    void readsDates_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iso");
        QTest::newRow("US order") << "en_US"
                                  << "3/7/2024"
                                  << "2024-03-07";
        QTest::newRow("US order, padded") << "en_US"
                                          << "03/07/2024"
                                          << "2024-03-07";
        QTest::newRow("German order") << "de_DE"
                                      << "7.3.2024"
                                      << "2024-03-07";
        // The locale sets the order of day and month, but its usual slashes are not required.
        QTest::newRow("British order, dashes") << "en_GB"
                                               << "07-03-2024"
                                               << "2024-03-07";
        QTest::newRow("ISO in any locale") << "en_US"
                                           << "2024-03-07"
                                           << "2024-03-07";
        QTest::newRow("ISO with slashes") << "de_DE"
                                          << "2024/03/07"
                                          << "2024-03-07";
        QTest::newRow("stored form") << "en_US"
                                     << "20240307"
                                     << "2024-03-07";
        QTest::newRow("day month year in words") << "en_US"
                                                 << "7 March 2024"
                                                 << "2024-03-07";
        // A month in words settles which number is the day, even in a locale that puts the day
        // first.
        QTest::newRow("month day, year") << "en_GB"
                                         << "March 7, 2024"
                                         << "2024-03-07";
        QTest::newRow("short month, ordinal") << "en_US"
                                              << "Mar 7th 2024"
                                              << "2024-03-07";
        QTest::newRow("dashed short month, two digits") << "en_US"
                                                        << "07-Mar-24"
                                                        << "2024-03-07";
        QTest::newRow("with weekday") << "en_US"
                                      << "Thursday, 7 March 2024"
                                      << "2024-03-07";
        QTest::newRow("German month in words") << "de_DE"
                                               << "7. März 2024"
                                               << "2024-03-07";
        QTest::newRow("English beside German") << "de_DE"
                                               << "7 March 2024"
                                               << "2024-03-07";
        // "mar" is also the Spanish short form of martes, Tuesday; it must not be taken for a
        // weekday here.
        QTest::newRow("Spanish mar is March") << "es_ES"
                                              << "7 mar 2024"
                                              << "2024-03-07";
        QTest::newRow("Korean order, two-digit year first") << "ko_KR"
                                                            << "24. 3. 7."
                                                            << "2024-03-07";
        QTest::newRow("two-digit year, past") << "en_US"
                                              << "4/18/96"
                                              << "1996-04-18";
        // The reader is given 2026 as the current year, so 45 is 19 years ahead and the last to
        // fall in this century; 46 would be 20 ahead and becomes 1946.
        QTest::newRow("two-digit year, near future") << "en_US"
                                                     << "4/18/45"
                                                     << "2045-04-18";
        QTest::newRow("two-digit year beyond 19 ahead") << "en_US"
                                                        << "4/18/46"
                                                        << "1946-04-18";
        // Refused rather than carried over into March.
        QTest::newRow("no such day") << "en_US"
                                     << "2/30/2024"
                                     << "-";
        QTest::newRow("leap day") << "en_US"
                                  << "2/29/2024"
                                  << "2024-02-29";
        // The missing year is not filled in from the current one.
        QTest::newRow("no year") << "en_US"
                                 << "March 7"
                                 << "-";
        // There is no month 18, and the numbers are not swapped to make the date fit.
        QTest::newRow("order of another locale") << "en_US"
                                                 << "18/4/2024"
                                                 << "-";
        // The whole text has to be a date; a valid one at the start is not enough.
        QTest::newRow("time after it") << "en_US"
                                       << "2024-03-07 10:30"
                                       << "-";
        QTest::newRow("an ordinal suffix without its number") << "en_US"
                                                              << "th 7 March 2024"
                                                              << "-";
        QTest::newRow("three-digit year") << "en_US"
                                          << "3/7/202"
                                          << "-";
        QTest::newRow("words") << "en_US"
                               << "soon"
                               << "-";
        QTest::newRow("blank") << "en_US"
                               << "  "
                               << "-";
    }
    void readsDates() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, iso);
        const QLocale l(locale);
        // The current year is passed as a constant, so the two-digit-year rows give the same
        // results whenever the tests run.
        const DateReader reader(tally::data::userTextFormat(l), l, 2026);
        const std::optional<QDate> date = reader.read(text);
        QCOMPARE(date ? date->toString(Qt::ISODate) : QStringLiteral("-"), iso);
    }
};

// Runs the slots under a QCoreApplication, with no display needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAmounts)
#include "tst_amounts.moc"
