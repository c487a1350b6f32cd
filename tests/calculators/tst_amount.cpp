// The conversion of one calculator box's text to a 16-bit amount, under several locales.
#include <QLocale>
#include <QTest>

#include "calculators/amount.h"

using tally::calculators::parseAmount;

namespace {

// Rows of the tables below: a text taken as `value`, or one refused.
void good(const char* name, const QString& text, int value) {
    // Taking the text as a QString parameter lets the rows pass plain literals. The streamed order
    // must match columns(): text, ok, value.
    QTest::newRow(name) << text << true << value;
}
void bad(const char* name, const QString& text) {
    // The 0 merely fills the value column. check() compares the value only where ok is true.
    QTest::newRow(name) << text << false << 0;
}

}  // namespace

class TestAmount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dotLocale_data();
    // Qt Test runs this slot once for each row of dotLocale_data(), pairing the two by name.
    // Passing the locale explicitly keeps the result independent of the machine's settings.
    void dotLocale() { check(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void commaLocale_data();
    void commaLocale() { check(QLocale(QLocale::German, QLocale::Germany)); }
    void otherSeparators_data();
    void otherSeparators();
    void rejectGroupSeparatorOption();
    void defaultLocaleDecides();
    void failureNamesTheText();

private:
    static void columns();
    static void check(const QLocale& locale);
};

void TestAmount::columns() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
}

// QFETCH reads the row of the running test, so this works from any slot that calls it. A failed
// QCOMPARE returns from check() alone, which is enough while the call is the caller's last
// statement.
void TestAmount::check(const QLocale& locale) {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    const auto r = parseAmount(text, locale);
    // Compared before the value is read, so that *r is reached only when a result exists.
    QCOMPARE(r.ok(), ok);
    if (ok) {
        QCOMPARE(int(*r), value);
    } else {
        QVERIFY(!r.status().message().empty());
    }
}

// "." decimal separator, "," grouping.
void TestAmount::dotLocale_data() {
    columns();
    good("plain digits", "123", 123);
    good("zero", "0", 0);
    good("leading zeros", "000042", 42);
    good("many leading zeros do not overflow", "0000000000000000000000000007", 7);
    good("blanks around are ignored", "  17 \t", 17);
    good("minus sign", "-5", -5);
    good("plus sign", "+5", 5);
    good("unicode minus sign", QString::fromUtf8("\u22125"), -5);
    good("minus zero is zero", "-0", 0);
    good("grouped thousands", "1,234", 1234);
    good("grouped with sign and blanks", " -32,768 ", -32768);
    good("grouping with leading zero group", "0,001", 1);
    // A tie goes to the even neighbour: 0.5 lies between 0 and 1 and gives 0, while 1.5 and 2.5
    // both give 2.
    good("half rounds to even 0.5", "0.5", 0);
    good("half rounds to even 1.5", "1.5", 2);
    good("half rounds to even 2.5", "2.5", 2);
    good("half rounds to even -1.5", "-1.5", -2);
    good("half rounds to even -2.5", "-2.5", -2);
    good("half with trailing zeros is still a half", "3.50000", 4);
    // Read as a double, this text would become exactly 2.5 and round to 2. The expected 3 needs
    // the digits after the 5 to count, as the next row needs them below 1.5.
    good("just above a half rounds up", "2.5000000000000001", 3);
    good("just below a half rounds down", "1.49999999999999999", 1);
    good("below a half rounds down", "7.4", 7);
    good("above a half rounds up", "7.6", 8);
    good("negative above a half rounds away", "-7.6", -8);
    good("small negative rounds to zero", "-0.4", 0);
    good("fraction without integer digits", ".7", 1);
    good("decimal separator without fraction", "12.", 12);
    good("grouped integer with fraction", "1,234.5", 1234);
    good("top edge", "32767", 32767);
    good("bottom edge", "-32768", -32768);
    // The range applies to the rounded number: 32767.4 becomes 32767 and fits, and -32768.5 goes
    // to the even -32768. In the refused rows 32767.5 becomes 32768 and -32768.6 becomes -32769.
    good("top edge with fraction below half", "32767.4", 32767);
    good("bottom edge rounding to even", "-32768.5", -32768);
    bad("empty", "");
    bad("blanks only", "   ");
    bad("tab only", "\t");
    bad("word", "ten");
    bad("digits then word", "12abc");
    bad("one above top edge", "32768");
    bad("one below bottom edge", "-32769");
    bad("top edge half rounds out of range", "32767.5");
    bad("bottom edge rounding out of range", "-32768.6");
    // These 23 digits exceed even a 64-bit integer, so the conversion must refuse the text and not
    // wrap round to some number in range.
    bad("huge number", "99999999999999999999999");
    bad("decimal separator alone", ".");
    bad("sign alone", "-");
    bad("two signs", "--5");
    bad("blank between sign and digits", "- 5");
    bad("trailing sign", "5-");
    bad("inner blank", "1 234");
    bad("comma is not the decimal separator here", "1,5");
    // From here on the rows fix the grouping rule: one to three digits first, then exactly three
    // after each separator, and none in the fraction.
    bad("group of four after a separator", "1,2345");
    bad("first group longer than three", "1234,567");
    bad("leading group separator", ",123");
    bad("trailing group separator", "123,");
    bad("doubled group separator", "1,,234");
    bad("group separator in the fraction", "1.234,5");
    bad("two decimal separators", "1.2.3");
    bad("exponent", "1e3");
    bad("currency sign", "$5");
    bad("percent sign", "5%");
    bad("parentheses", "(5)");
    bad("hexadecimal", "0x10");
}

// "," decimal separator, "." grouping (de_DE).
void TestAmount::commaLocale_data() {
    columns();
    good("plain digits", "250", 250);
    good("grouped with fraction, half to even", "1.234,5", 1234);
    good("half rounds to even 0,5", "0,5", 0);
    good("half rounds to even 1,5", "1,5", 2);
    good("half rounds to even 2,5", "2,5", 2);
    good("half rounds to even -1,5", "-1,5", -2);
    good("just above a half rounds up", "2,5000000000000001", 3);
    good("blanks and sign", "  -12.345  ", -12345);
    good("top edge grouped", "32.767", 32767);
    good("top edge with fraction below half", "32767,4", 32767);
    good("bottom edge", "-32.768", -32768);
    // The dot groups here, and a group of one digit is refused, so the text is neither 1.5 nor 15.
    bad("dot is not the decimal separator here", "1.5");
    bad("dot fraction of a grouped number", "1,234.5");
    // Read as 32768, since the dot groups. The same text under the dot locale would be a fraction.
    bad("one above top edge", "32.768");
    bad("top edge half rounds out of range", "32767,5");
    bad("one below bottom edge", "-32769");
    bad("empty", "");
    bad("blanks only", "  ");
    bad("word", "zehn");
}

// Locales whose grouping character is not on every keyboard, and native digits.
void TestAmount::otherSeparators_data() {
    // Added before columns(), so a row streams its locale first, then text, ok and value.
    QTest::addColumn<QString>("locale");
    columns();
    // The value is 12345.5, a tie that goes to the even 12346.
    QTest::newRow("fr: narrow no-break space groups")
        << "fr_FR" << QString::fromUtf8("12\u202f345,5") << true << 12346;
    QTest::newRow("fr: plain space stands for it") << "fr_FR"
                                                   << "12 345" << true << 12345;
    QTest::newRow("fr: no-break space stands for it")
        << "fr_FR" << QString::fromUtf8("1\u00a0234") << true << 1234;
    QTest::newRow("fr: space grouping still needs groups of three") << "fr_FR"
                                                                    << "1 23" << false << 0;
    QTest::newRow("sv: locale minus sign")
        << "sv_SE" << QString::fromUtf8("\u22123,5") << true << -4;
    QTest::newRow("de_CH: apostrophe stands for its quote") << "de_CH"
                                                            << "12'345.5" << true << 12346;
    QTest::newRow("de_CH: its own quote")
        << "de_CH" << QString::fromUtf8("1\u2019000") << true << 1000;
    QTest::newRow("ar_EG: native digits and separators")
        << "ar_EG" << QString::fromUtf8("\u0661\u0662\u066c\u0663\u0664\u0665\u066b\u0665") << true
        << 12346;
    // The text comes from QLocale itself, so whatever sign and marks it writes for this locale
    // must be read back.
    QTest::newRow("ar_EG: its minus sign round-trips")
        << "ar_EG" << QLocale("ar_EG").toString(-42) << true << -42;
    QTest::newRow("ar_EG: ASCII digits too") << "ar_EG"
                                             << "-42" << true << -42;
}

void TestAmount::otherSeparators() {
    QFETCH(QString, locale);
    check(QLocale(locale));
}

void TestAmount::rejectGroupSeparatorOption() {
    QLocale l(QLocale::English, QLocale::UnitedStates);
    // This option tells QLocale to refuse grouping. The parser must honour it, while the same
    // digits without a separator still convert.
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    QVERIFY(!parseAmount("1,234", l).ok());
    QCOMPARE(int(*parseAmount("1234", l)), 1234);
}

void TestAmount::defaultLocaleDecides() {
    // A default-constructed QLocale copies the current default. It is put back before the first
    // QVERIFY, because a failed check leaves the function at once and would let German leak into
    // later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto comma = parseAmount("1.234,5");
    const auto dot = parseAmount("1.5");
    QLocale::setDefault(before);
    QVERIFY(comma.ok());
    QCOMPARE(int(*comma), 1234);
    QVERIFY(!dot.ok());
}

void TestAmount::failureNamesTheText() {
    // The message must tell the causes apart: a word is quoted, an amount out of range names both
    // limits, and blank text is worded differently from empty text.
    const QLocale c = QLocale::c();
    QVERIFY(QString::fromStdString(parseAmount("ten", c).status().message()).contains("\"ten\""));
    QVERIFY(QString::fromStdString(parseAmount("40000", c).status().message())
                .contains("outside -32768 to 32767"));
    QVERIFY(QString::fromStdString(parseAmount("  ", c).status().message()).contains("blank"));
    QVERIFY(QString::fromStdString(parseAmount("", c).status().message()).contains("empty"));
}

// No QGuiApplication is created, as the conversion needs neither widgets nor a display.
QTEST_GUILESS_MAIN(TestAmount)
#include "tst_amount.moc"
