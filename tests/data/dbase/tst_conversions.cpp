// The one pair of conversions per field type, and the code pages the text goes through.
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/table.h"
#include "fixtures.h"

using namespace tally::dbase;
using namespace fixtures;

// Checks that entries become the exact stored bytes and show again as text, and that text passes
// through the code page its table names. One table opened in initTestCase serves the entry, fault
// and stored-byte tests; they call encode and text on it and build records in memory, so no row is
// written to it and no case depends on another. The code page tests use files of their own,
// because the driver byte and the .cpg have to be on disk before the table is opened. The cases
// are rows of the _data slots, and Qt runs the slot of the same name once per row.
Q_DECLARE_METATYPE(std::string)

namespace {

// Maps the short names used in the test rows to a format: decimal sign, date order, date
// separator, whether day and month are padded to two digits, and the grouping sign. A name not
// listed here falls through to the default format without an error, so a misspelt name in a row
// tests "us".
TextFormat formatNamed(const QString& name) {
    if (name == "de")  // as userTextFormat() makes it for de_DE
        return {',', TextFormat::DateOrder::DMY, '.', true, "."};
    if (name == "fr")  // a decimal comma, grouping with a narrow no-break space
        return {',', TextFormat::DateOrder::DMY, '/', true, "\u202f"};
    if (name == "us-grouping")  // as userTextFormat() makes it for en_US
        return {'.', TextFormat::DateOrder::MDY, '/', true, ","};
    // Differs from the default in the padding flag, which is what turns 03/07/2024 into 3/7/2024
    // when shown.
    if (name == "us-short")
        return {'.', TextFormat::DateOrder::MDY, '/', false, {}};
    if (name == "iso")
        return TextFormat::iso();
    return {};  // "us": MM/DD/YYYY, '.', no grouping (tallydb's)
}

}  // namespace

// Expected messages and byte strings below depend on the field names, widths and decimals set in
// initTestCase; changing one of those fields means changing its rows too.
class TestConversions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Declared after dir_ so that it is destroyed first: the table is closed before the temporary
    // folder with its file is removed.
    std::unique_ptr<Table> table_;

    // Builds a one-record table with a chosen driver byte by patching the bytes of an empty one,
    // so that the record can hold bytes the engine itself might not write. The name must be new
    // for each call, or a .cpg left by an earlier one would apply here too. Returns null if the
    // table cannot be made or opened.
    std::unique_ptr<Table> tableWithDriver(const QString& name, char driver, const QByteArray& cpg,
                                           const QByteArray& nameBytes) {
        const QString path = dir_.filePath(name + ".dbf");
        if (!makeTable(path, {{"NAME", FieldType::Character, 10}}))
            return nullptr;
        QByteArray b = readAll(path);
        // Offset 29 of the dBASE header is the language driver byte.
        b[29] = driver;
        // One record holding nameBytes, padded.
        QByteArray rec = " " + nameBytes.leftJustified(10, ' ');
        // The last byte comes off so that the record follows the header directly, and 0x1A then
        // closes the file again. The record is 11 bytes: the blank that marks it as not deleted,
        // then the ten of NAME. leftJustified does not cut, so nameBytes must not be longer than
        // ten.
        b.chop(1);
        b += rec + '\x1A';
        // The record count is a little-endian 32-bit number at offset 4; left at zero, the added
        // record would lie outside the table.
        putU32(b, 4, 1);
        writeAll(path, b);
        // Written before the open below, which has to find it beside the table. An empty cpg means
        // no such file, leaving the driver byte to decide.
        if (!cpg.isEmpty())
            writeAll(dir_.filePath(name + ".cpg"), cpg);
        auto t = Table::open(str(path));
        if (!t) {
            qWarning("%s", t.status().message().c_str());
            return nullptr;
        }
        // The result holds a unique_ptr, which cannot be copied, so ownership is moved out to the
        // caller.
        return std::move(*t);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath("conv.dbf");
        // AMT is 8 wide with 2 decimals, so its largest entry is 12345.67; the sign and the point
        // both count towards the width. QTY has no decimals and so takes whole numbers.
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 10},
                                 {"AMT", FieldType::Numeric, 8, 2},
                                 {"QTY", FieldType::Numeric, 5, 0},
                                 {"RATE", FieldType::Float, 10, 3},
                                 {"DAY", FieldType::Date},
                                 {"OK", FieldType::Logical},
                                 {"NOTES", FieldType::Memo}}));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        table_ = std::move(*t);
    }

    // An entry becomes exactly the stored bytes, and the stored bytes show as the text; an
    // entry that does not fit is refused with a message naming the field and why.
    void entryRoundTrip_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("entry");
        // Empty is free to mean a refusal because an accepted blank entry still has bytes: spaces
        // for a number or a date, '?' for a logical.
        QTest::addColumn<QByteArray>("stored");  // empty: refused
        QTest::addColumn<QString>("shown");      // for refusals: the message
        // Takes the stored bytes as a QByteArray so that values such as 0x80 are kept raw; the
        // entry and the shown text are QStrings read from UTF-8 literals.
        auto row = [](const char* name, const char* field, const char* fmt, const QString& entry,
                      const QByteArray& stored, const QString& shown) {
            QTest::newRow(name) << field << fmt << entry << stored << shown;
        };
        row("C is shown without its right padding", "NAME", "us", "Bob", "Bob       ", "Bob");
        row("C keeps leading spaces", "NAME", "us", "  x", "  x       ", "  x");
        row("C trailing spaces are padding", "NAME", "us", "ab   ", "ab        ", "ab");
        row("C exactly the width fits", "NAME", "us", "abcdefghij", "abcdefghij", "abcdefghij");
        // The entry has 13 characters, but the three blanks at its end are dropped before the
        // width of 10 is checked.
        row("C trailing spaces past the width are padding too", "NAME", "us", "abcdefghij   ",
            "abcdefghij", "abcdefghij");
        row("C one character over is refused", "NAME", "us", "abcdefghijk", "",
            "NAME holds 10 characters; the entry has 11");
        // Ten letters that take 20 bytes in UTF-8 and ten in 1252: checking the length before the
        // conversion would refuse them.
        row("C counts characters, not UTF-8 bytes", "NAME", "us", "ÄÖÜäöüßéèê",
            "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9\xE8\xEA", "ÄÖÜäöüßéèê");
        // The literal is split after \x80 because 5 is a hex digit too, and would otherwise be
        // read as part of the escape.
        row("C euro sign is byte 0x80 in 1252", "NAME", "us", "€5",
            "\x80"
            "5        ",
            "€5");
        // None of the three letters is in 1252; the message names the first.
        row("C a character 1252 cannot hold is refused", "NAME", "us", "Жук", "",
            "NAME: the character 'Ж' (U+0416) cannot be stored in code page 1252");
        row("N right-aligned with exactly its decimals", "AMT", "us", "12.5", "   12.50", "12.50");
        row("N negative", "AMT", "us", "-3", "   -3.00", "-3.00");
        row("N sign and spaces around", "AMT", "us", " +7 ", "    7.00", "7.00");
        row("N the user's decimal comma", "AMT", "de", "12,5", "   12.50", "12,50");
        // The "fr" format groups with U+202F, so a point cannot be a grouping sign there and is
        // taken as the decimal point. In "de" it is the grouping sign, and the next row's 12.5 is
        // refused because a group needs three digits; dropping the point would have stored 125.
        row("N the point with a comma locale that does not group with it", "AMT", "fr", "12.5",
            "   12.50", "12,50");
        row("N the point groups where the locale groups with it", "AMT", "de", "12.5", "",
            "AMT: '12.5' is not a number");
        // Grouping is accepted in an entry but not put back: 1.250,75 is stored as 1250.75 and
        // shown as 1250,75.
        row("N de regular grouping", "AMT", "de", "1.250,75", " 1250.75", "1250,75");
        // One point followed by three digits is a group in "de", so this is minus one thousand two
        // hundred and thirty-four, not a number with three decimals.
        row("N de grouped with a sign", "AMT", "de", "-1.234", "-1234.00", "-1234,00");
        row("N de irregular grouping is refused", "AMT", "de", "12.34,5", "",
            "AMT: '12.34,5' is not a number");
        row("N en_US regular grouping", "AMT", "us-grouping", "1,250.75", " 1250.75", "1250.75");
        // Groups are checked from the left as well: the last one has its three digits, but the
        // first may have at most three and has four.
        row("N en_US a first group of four is refused", "AMT", "us-grouping", "1250,750", "",
            "AMT: '1250,750' is not a number");
        row("N en_US a comma is no decimal separator", "AMT", "us-grouping", "1,5", "",
            "AMT: '1,5' is not a number");
        // In "us-grouping" the point starts the decimals, so a comma after it cannot be grouping.
        row("N en_US no grouping in the decimals", "AMT", "us-grouping", "1.250,75", "",
            "AMT: '1.250,75' is not a number");
        // The format's sign is U+202F, which is hard to type; an ordinary space in its place is
        // accepted.
        row("N fr a plain space stands for the narrow no-break space", "AMT", "fr", "1 250,5",
            " 1250.50", "1250,50");
        row("N leading point", "AMT", "us", ".5", "    0.50", "0.50");
        // The sign is dropped when the value is zero, so that zero has one stored form.
        row("N minus zero is zero", "AMT", "us", "-0", "    0.00", "0.00");
        row("N blank is empty", "AMT", "us", "", "        ", "");
        row("N widest that fits", "AMT", "us", "12345.67", "12345.67", "12345.67");
        row("N too wide is refused", "AMT", "us", "123456.78", "",
            "AMT holds numbers of 8 characters with 2 decimals; the entry '123456.78' needs 9");
        // Five digits, the point, two decimals and the sign make 9 characters for a width of 8.
        // The next accepted row has one digit fewer and fills the field exactly.
        row("N the minus sign takes a place of the width", "AMT", "us", "-12345.67", "",
            "AMT holds numbers of 8 characters with 2 decimals; the entry '-12345.67' needs 9");
        row("N widest negative that fits", "AMT", "us", "-1234.56", "-1234.56", "-1234.56");
        // Zeros at the end are dropped before the decimals are counted: 1.2300 counts as two and
        // fits, while 1.234 in the next row counts as three and is refused.
        row("N trailing zero decimals are no decimals", "AMT", "us", "1.2300", "    1.23", "1.23");
        row("N too many decimals are refused, not rounded", "AMT", "us", "1.234", "",
            "AMT holds 2 decimals; the entry '1.234' has 3");
        row("N letters are refused", "AMT", "us", "abc", "", "AMT: 'abc' is not a number");
        row("N two points are refused", "AMT", "us", "1.2.3", "", "AMT: '1.2.3' is not a number");
        // The default format has no grouping sign, so a comma is refused even where the groups are
        // regular.
        row("N thousands separators are refused", "AMT", "us", "1,234.50", "",
            "AMT: '1,234.50' is not a number");
        row("N a lone point is refused", "AMT", "us", ".", "", "AMT: '.' is not a number");
        row("N whole field drops leading zeros", "QTY", "us", "007", "    7", "7");
        row("N whole field takes .0", "QTY", "us", "2.0", "    2", "2");
        row("N whole field refuses decimals", "QTY", "us", "1.5", "",
            "QTY holds whole numbers; the entry '1.5' has decimals");
        row("F as N", "RATE", "us", "3.142", "     3.142", "3.142");
        // Read month first, this is 7 March; the "de" row below writes the same day as 07.03.2024,
        // and both are stored as 20240307.
        row("D in the user's order", "DAY", "us", "03/07/2024", "20240307", "03/07/2024");
        row("D ISO is always accepted", "DAY", "us", "2024-03-07", "20240307", "03/07/2024");
        row("D day first with dots", "DAY", "de", "07.03.2024", "20240307", "07.03.2024");
        row("D single digits accepted", "DAY", "us", "3/7/2024", "20240307", "03/07/2024");
        row("D shown unpadded when the user's format is", "DAY", "us-short", "03/07/2024",
            "20240307", "3/7/2024");
        row("D leap day", "DAY", "iso", "2024-02-29", "20240229", "2024-02-29");
        row("D no leap day in 2023", "DAY", "iso", "2023-02-29", "",
            "DAY: '2023-02-29' is a date that does not exist");
        // 1900 divides by 4 but also by 100 and not by 400, so it is no leap year; 2000 in the
        // next row divides by 400 and is one.
        row("D no leap day in a century", "DAY", "iso", "1900-02-29", "",
            "DAY: '1900-02-29' is a date that does not exist");
        row("D a leap day every fourth century", "DAY", "iso", "2000-02-29", "20000229",
            "2000-02-29");
        row("D April has 30 days", "DAY", "iso", "2024-04-31", "",
            "DAY: '2024-04-31' is a date that does not exist");
        row("D December has 31", "DAY", "iso", "2024-12-31", "20241231", "2024-12-31");
        // Month 13 is refused, not taken as 13 January by swapping day and month.
        row("D month 13 does not exist", "DAY", "us", "13/01/2024", "",
            "DAY: '13/01/2024' is a date that does not exist");
        row("D two-digit year is refused", "DAY", "us", "03/07/24", "",
            "DAY: '03/07/24' is not a date; write MM/DD/YYYY or YYYY-MM-DD");
        row("D words are refused", "DAY", "us", "soon", "",
            "DAY: 'soon' is not a date; write MM/DD/YYYY or YYYY-MM-DD");
        row("D blank is an empty date", "DAY", "us", "", "        ", "");
        row("L y is true", "OK", "us", "y", "T", "T");
        row("L T is true", "OK", "us", "T", "T", "T");
        row("L n is false", "OK", "us", "n", "F", "F");
        row("L f is false", "OK", "us", "f", "F", "F");
        // An unknown value is stored as '?' but shown as nothing, so the shown text is not the
        // stored byte.
        row("L blank is unknown", "OK", "us", "", "?", "");
        row("L a word is refused", "OK", "us", "yes", "", "OK: 'yes' is not T, F, Y or N");
    }

    // Encodes the entry, then either compares the refusal's message or lays the bytes into a blank
    // record and reads them back with the same format.
    void entryRoundTrip() {
        QFETCH(QString, field);
        QFETCH(QString, format);
        QFETCH(QString, entry);
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const TextFormat fmt = formatNamed(format);
        const int k = table_->fieldIndex(str(field));
        // k is cast to an unsigned index further down, so a field name that is not found has to
        // stop the case here.
        QVERIFY(k >= 0);
        auto bytes = table_->encode(k, str(entry), fmt);
        if (stored.isEmpty()) {
            QVERIFY(!bytes);
            // The code is checked as well as the words, so that a failure of another kind cannot
            // pass as a refused entry.
            QCOMPARE(bytes.status().code(), tally::Status::Code::InvalidArgument);
            QCOMPARE(QString::fromStdString(bytes.status().message()), shown);
            return;
        }
        QVERIFY2(bytes, bytes.status().message().c_str());
        QCOMPARE(QByteArray::fromStdString(*bytes), stored);
        // text() takes a whole record and finds the field by its offset, so the bytes are placed
        // in one of full length whose other fields are blank.
        std::string record(table_->recordLength(), ' ');
        record.replace(table_->fields()[static_cast<std::size_t>(k)].offset, bytes->size(), *bytes);
        auto text = table_->text(record, k, fmt);
        QVERIFY(text);
        QCOMPARE(QString::fromStdString(*text), shown);
    }

    // Every refusal of an entry says what it is about as data, beside its message: the kind,
    // the field and the numbers the user's words are made of.
    void refusalsCarryTheirFault_data() {
        using Kind = tally::Fault::Kind;
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("kind");
        // limit is the field's width. actual is what the entry has or needs: its length for text,
        // its decimals for TooManyDecimals, its full width for NumberTooWide. decimals is what the
        // field allows. Numbers that do not apply are 0.
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("actual");
        QTest::addColumn<int>("decimals");
        auto row = [](const char* name, const char* field, const QString& entry, Kind kind,
                      int limit, int actual, int decimals) {
            // The kind is converted because a value passed to a row must have exactly the type its
            // column was declared with.
            QTest::newRow(name) << field << entry << int(kind) << limit << actual << decimals;
        };
        row("too long: the width and the length", "NAME", "abcdefghijkl", Kind::TooLong, 10, 12, 0);
        row("not a number: the width and decimals", "AMT", "12a", Kind::NotANumber, 8, 0, 2);
        // Here actual is 3, the decimals typed, although limit is still the width of 8.
        row("too many decimals: allowed and typed", "AMT", "1.234", Kind::TooManyDecimals, 8, 3, 2);
        row("decimals in a whole field", "QTY", "1.5", Kind::TooManyDecimals, 5, 1, 0);
        row("too wide: the width and what it needs", "AMT", "123456.78", Kind::NumberTooWide, 8, 9,
            2);
        row("not a date", "DAY", "soon", Kind::NotADate, 0, 0, 0);
        row("no such date", "DAY", "02/30/2024", Kind::NoSuchDate, 0, 0, 0);
        row("not a logical", "OK", "yes", Kind::NotLogical, 0, 0, 0);
        // The three zeros fill the columns; the test does not compare them for this kind.
        row("a character the code page cannot hold", "NAME", "Жук", Kind::UnstorableText, 0, 0, 0);
    }
    void refusalsCarryTheirFault() {
        QFETCH(QString, field);
        QFETCH(QString, entry);
        QFETCH(int, kind);
        QFETCH(int, limit);
        QFETCH(int, actual);
        QFETCH(int, decimals);
        auto bytes = table_->encode(table_->fieldIndex(str(field)), str(entry), TextFormat{});
        QVERIFY(!bytes);
        const tally::Fault* fault = bytes.status().fault();
        // Checked before the pointer is used below, since a status can be without a fault.
        QVERIFY(fault != nullptr);
        QCOMPARE(int(fault->kind), kind);
        QCOMPARE(QString::fromStdString(fault->field), field);
        // This kind describes the character and the code page instead of repeating the whole
        // entry, so it is compared apart and the numbers are skipped.
        if (fault->kind == tally::Fault::Kind::UnstorableText) {
            QCOMPARE(QString::fromStdString(fault->codePage), QString("1252"));
            QVERIFY(QString::fromStdString(fault->entry).contains("U+0416"));
            return;
        }
        QCOMPARE(QString::fromStdString(fault->entry), entry);
        QCOMPARE(fault->limit, limit);
        QCOMPARE(fault->actual, actual);
        QCOMPARE(fault->decimals, decimals);
    }

    // Bytes another program wrote that are not what the type says are shown as stored.
    void storedBytesShown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("N all stars is blank (a null)") << "AMT" << QByteArray("********") << "";
        // The padding on the left still goes; what remains is shown unchanged because it does not
        // read as a number.
        QTest::newRow("N other bytes as stored") << "AMT" << QByteArray("  12-4.x") << "12-4.x";
        // The length is given because the bytes start with NULs, which would end a plain C string
        // at once. The literal is split so that \0 followed by 12 is not read as the octal escape
        // \012.
        QTest::newRow("N padded with NULs") << "AMT"
                                            << QByteArray(
                                                   "\0\0\0"
                                                   "12.50",
                                                   8)
                                            << "12.50";
        QTest::newRow("D all zeros is empty") << "DAY" << QByteArray("00000000") << "";
        QTest::newRow("D impossible date as stored")
            << "DAY" << QByteArray("20241399") << "20241399";
        QTest::newRow("L question mark is unknown") << "OK" << QByteArray("?") << "";
        QTest::newRow("L space is unknown") << "OK" << QByteArray(" ") << "";
        QTest::newRow("C NUL padding") << "NAME" << QByteArray("ab\0\0\0\0\0\0\0\0", 10) << "ab";
    }

    // Bypasses encode, which would not produce these bytes, and puts them straight into a blank
    // record for text() to read.
    void storedBytesShown() {
        QFETCH(QString, field);
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const int k = table_->fieldIndex(str(field));
        std::string record(table_->recordLength(), ' ');
        record.replace(table_->fields()[static_cast<std::size_t>(k)].offset,
                       static_cast<std::size_t>(stored.size()), stored.toStdString());
        auto text = table_->text(record, k, TextFormat{});
        QVERIFY(text);
        QCOMPARE(QString::fromStdString(*text), shown);
    }

    // The language-driver byte picks the code page; a .cpg file beside the table wins.
    void codePageReads_data() {
        QTest::addColumn<char>("driver");
        QTest::addColumn<QByteArray>("cpg");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("codePage");
        QTest::newRow("437 box drawing and accents")
            << '\x01' << QByteArray() << QByteArray("\xC4\xB3\xDA\x82\x81") << "─│┌éü" << 437;
        QTest::newRow("850") << '\x02' << QByteArray() << QByteArray("\x90") << "É" << 850;
        QTest::newRow("852") << '\x64' << QByteArray() << QByteArray("\xA5") << "ą" << 852;
        // The driver numbers run against the page numbers here: 0x66 is 865 and 0x65, in the next
        // row, is 866.
        QTest::newRow("865 is driver 0x66")
            << '\x66' << QByteArray() << QByteArray("\x9B") << "ø" << 865;
        QTest::newRow("866 is driver 0x65")
            << '\x65' << QByteArray() << QByteArray("\x80") << "А" << 866;
        QTest::newRow("1250") << '\xC8' << QByteArray() << QByteArray("\xB9") << "ą" << 1250;
        // The other pages the driver byte names, each by a letter only it has there.
        const struct {
            // Several pages give the same byte different letters, so a mix-up shows: 0x84 is ã in
            // 860 and Â in 863. The Greek and Cyrillic capitals that look like a Latin A are
            // separate characters and must stay as they are.
            char driver;
            const char* byte;
            const char* shown;
            int page;
        } others[] = {
            {'\xC9', "\xC0", "А", 1251}, {'\xCB', "\xC1", "Α", 1253}, {'\xCA', "\xD0", "Ğ", 1254},
            {'\x7D', "\xE0", "א", 1255}, {'\x7E', "\xC7", "ا", 1256}, {'\x6A', "\x80", "Α", 737},
            {'\x6B', "\x9E", "Ş", 857},  {'\x24', "\x84", "ã", 860},  {'\x67', "\x8B", "Ð", 861},
            {'\x1C', "\x84", "Â", 863},  {'\x7C', "\xA1", "ก", 874}};
        // The driver goes through unsigned char first: where char is signed, 0xC9 would otherwise
        // widen to FFFFFFC9 in the row's name.
        for (const auto& o : others)
            QTest::addRow("%d is driver 0x%02X", o.page,
                          unsigned(static_cast<unsigned char>(o.driver)))
                << o.driver << QByteArray() << QByteArray(o.byte) << QString::fromUtf8(o.shown)
                << o.page;
        QTest::newRow("1252 by driver 0x03")
            << '\x03' << QByteArray() << QByteArray("\x80") << "€" << 1252;
        QTest::newRow("no driver byte means 1252")
            << '\x00' << QByteArray() << QByteArray("\xE9") << "é" << 1252;
        // Driver 0x01 alone would mean 437, where byte 0x80 is Ç and not the Cyrillic letter. The
        // newline after the number must not matter.
        QTest::newRow("a .cpg wins over the driver byte")
            << '\x01' << QByteArray("866\n") << QByteArray("\x80") << "А" << 866;
        // Two stored bytes make one shown character here, and going back the field is still filled
        // to ten bytes, not ten characters.
        QTest::newRow("a .cpg naming UTF-8")
            << '\x57' << QByteArray("UTF-8") << QByteArray("\xC3\xA9") << "é" << 65001;
        // Mapping the undefined byte to the control character of the same number lets it be
        // written back unchanged; a replacement character would lose it.
        QTest::newRow("a byte 1252 leaves undefined survives as U+0081")
            << '\x03' << QByteArray() << QByteArray("\x81") << QString(QChar(0x81)) << 1252;
    }

    void codePageReads() {
        QFETCH(char, driver);
        QFETCH(QByteArray, cpg);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(int, codePage);
        // The row's name, without its blanks, becomes the file name, so rows need different names
        // to keep one row's .cpg away from another's table.
        auto t = tableWithDriver(QString("cp%1").arg(QTest::currentDataTag()).remove(' '), driver,
                                 cpg, bytes);
        QVERIFY(t);
        // Compared apart from the text because many pages share letters, and the right text alone
        // would not prove the page.
        QCOMPARE(t->codePage(), codePage);
        auto r = t->read(1);
        QVERIFY(r);
        auto text = t->text(r->view(), 0, TextFormat{});
        QVERIFY(text);
        QCOMPARE(QString::fromStdString(*text), shown);
        // And the text goes back to the same bytes.
        auto again = t->encode(0, *text, TextFormat{});
        QVERIFY2(again, again.status().message().c_str());
        // The encoded value has the field's full width, so the expected bytes are padded the same
        // way before they are compared.
        QCOMPARE(QByteArray::fromStdString(*again), bytes.leftJustified(10, ' '));
    }

    void codePageRefusesWhatItCannotHold() {
        // Driver 0x01 is page 437, which has é at 0x82 and the box line at 0xC4 but no euro sign.
        // The first entry shows that the page is in use, so the refusal after it is about the
        // character.
        auto t = tableWithDriver("cp437refuse", '\x01', {}, "x");
        QVERIFY(t);
        auto ok = t->encode(0, "é─", TextFormat{});
        QVERIFY(ok);
        QCOMPARE(QByteArray::fromStdString(*ok), QByteArray("\x82\xC4        "));
        auto euro = t->encode(0, "5 €", TextFormat{});
        QVERIFY(!euro);
        QCOMPARE(QString::fromStdString(euro.status().message()),
                 "NAME: the character '€' (U+20AC) cannot be stored in code page 437");
        // A lone 0xC3 is the first half of a two-byte UTF-8 character. The entry is malformed
        // before any code page comes into it, hence a different message.
        auto broken = t->encode(0, "\xC3", TextFormat{});
        QVERIFY(!broken);
        QVERIFY(broken.status().message().find("not valid text") != std::string::npos);
    }

    // A .cpg that names nothing known (here a web page saved in its place) does not keep
    // the table from opening: it is read by its driver byte, said so with one short line of
    // the .cpg, and takes no writes until the .cpg names its code page.
    void unknownCpgFallsBackAndRefusesWrites() {
        const QString path = dir_.filePath("klingon.dbf");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 10}}, {{"Caf\u00e9"}}));
        // Well over 2000 bytes with a line break inside, to show that the warning neither repeats
        // the whole file nor runs over several lines: it quotes 40 characters, up to "404 No", and
        // then three dots.
        writeAll(dir_.filePath("klingon.cpg"),
                 "<!DOCTYPE html><html><head><title>404 Not Found</title></head>\n<body>" +
                     QByteArray(2000, 'x'));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE((*t)->codePage(), 1252);
        // The é, stored as one byte, comes back right, so the fallback to the driver byte is
        // really used for reading and not just reported.
        QCOMPARE(rowText(**t, 1), std::string("Caf\u00e9"));
        QCOMPARE(int((*t)->warnings().size()), 1);
        QCOMPARE(QString::fromStdString((*t)->warnings()[0]),
                 dir_.filePath("klingon.cpg") +
                     ": '<!DOCTYPE html><html><head><title>404 No...' names no code page this "
                     "program knows; the text is read as 1252 (the language driver 0x03)");
        // A plain x would be the same byte in the fallback page and in nearly any other, so it is
        // the unknown page that refuses the write, not the text.
        auto append = (*t)->append({"x"}, TextFormat{});
        QCOMPARE(append.status().code(), tally::Status::Code::NotSupported);
        QVERIFY2(append.status().message().find("until the .cpg names the code page") !=
                     std::string::npos,
                 append.status().message().c_str());
    }
};

// Runs the tests without creating an application object; nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
