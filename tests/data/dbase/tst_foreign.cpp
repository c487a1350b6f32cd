// Tables as other programs write them, built byte by byte: what is read leniently and said so,
// what is refused rather than misread, which code page the text is read in, and where writes
// are refused because the code page is only a guess.
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/check.h"
#include "data/dbase/table.h"
#include "fixtures.h"

using namespace tally::dbase;
using namespace fixtures;
using Code = tally::Status::Code;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped digit yields fewer bytes instead
// of an error and shifts what follows it in a record.
QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// A field of a dBASE 7 table: a 32-byte name, the type at 32, width 33, decimals 34.
struct Desc7 {
    // At most 32 bytes: dbase7() copies the name over the start of the descriptor without checking
    // its length, and the type follows at byte 32.
    QByteArray name;
    char type;
    // Stored in one byte, so at most 255, and also added to the record length in the header.
    int width;
    int decimals = 0;
};

// A dBASE 7 table (version 0x04, or 0x8C with a memo file): 68 bytes of header with the
// language driver's name, 48-byte descriptors, 0x0D, the records (flag ' ' added), 0x1A.
QByteArray dbase7(const QList<Desc7>& fields, const QList<QByteArray>& rows, int version = 0x04) {
    // Rows go in as given, without padding or a length check, so a caller has to make every row
    // exactly as long as the sum of the field widths. A shorter one would shift all records after
    // it.
    QByteArray d;
    // Starts at 1 because the record length counts the deletion flag in front of the fields:
    // widths of 4 and 10 give 15.
    int rl = 1;
    for (const auto& f : fields) {
        QByteArray one(48, '\0');
        // Replaces as many bytes as the name has, so the descriptor stays 48 bytes long and the
        // rest of the name slot stays NUL.
        one.replace(0, int(f.name.size()), f.name);
        one[32] = f.type;
        one[33] = static_cast<char>(f.width);
        one[34] = static_cast<char>(f.decimals);
        d += one;
        rl += f.width;
    }
    QByteArray h(68, '\0');
    h[0] = static_cast<char>(version);
    // Bytes 1 to 3 are the last-update date: the year less 1900, the month and the day.
    h[1] = 124;
    h[2] = 3;
    h[3] = 7;
    putU32(h, 4, quint32(rows.size()));
    // The header length counts the closing 0x0D: two fields give 68 + 96 + 1 = 165, the offset of
    // the first record's flag.
    putU16(h, 8, 68 + int(d.size()) + 1);
    putU16(h, 10, rl);
    // The language driver byte sits at the same offset as in older tables. The driver's name at
    // byte 32 takes exactly the 8 bytes it replaces, so the header keeps its 68.
    h[29] = 0x57;
    h.replace(32, 8, "DBWINUS0");
    QByteArray out = h + d + "\x0D";
    for (const auto& r : rows)
        out += ' ' + r;
    return out + '\x1A';
}

}  // namespace

// Drives the table reader, its writes and the checker over hand-built files. A slot ending in
// _data fills rows, and Qt Test runs the slot of the same name once per row. Each test writes its
// own files into one shared temporary directory and opens them from there, so what is judged is
// always bytes on disk.
class TestForeign : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Counts on through the tests and their rows, so no file name comes up twice. A reused name
    // could pick up the .cpg that an earlier row left beside its table.
    int serial_ = 0;

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so no test writes to a
    // path in a directory that was not made.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Each file opens (or is refused) with these field names and this first row, says what
    // was read leniently, and takes writes or refuses them.
    void readsWhatOtherReadersRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("cpg");  // empty: none
        QTest::addColumn<QString>("names");   // shown, '|' between; empty: refused
        QTest::addColumn<QString>("row");     // record 1 as text; or the refusal
        QTest::addColumn<QString>("said");    // a leniency or warning; "" for none
        QTest::addColumn<bool>("writable");

        // Values are padded to the field's full width here, because the records must line up with
        // the record length.
        const QList<QByteArray> ab = {pad("Alice", 10), pad("Bob", 10)};
        const QList<Desc> name10 = {{"NAME", 'C', 10}};
        QTest::newRow("a 0x0A in place of the 0x0D")
            << dbf(name10, ab, 0x03, "\x0A") << QByteArray() << "NAME"
            << "Alice"
            << "a 0x0A, not 0x0D, ends the field descriptors" << true;
        // With no terminator the header is 32 + 32 = 64 bytes, and byte 64 is already the first
        // record's deletion flag.
        QTest::newRow("nothing after the descriptors")
            << dbf(name10, ab, 0x03, "") << QByteArray() << "NAME"
            << "Alice"
            << "no 0x0D ends the field descriptors; the records start right after the last one, "
               "where the header length puts them"
            << true;
        // The length 2 is given outright because a QByteArray made from a plain literal stops at
        // the first NUL and would lose the very byte under test.
        QTest::newRow("a 0x00 after the 0x0D")
            << dbf(name10, ab, 0x03, QByteArray("\x0D\x00", 2)) << QByteArray() << "NAME"
            << "Alice"
            << "a 0x00 follows the 0x0D after the field descriptors" << true;
        QTest::newRow("a 0x00 in place of the 0x0D (javadbf's old tables)")
            << dbf(name10, ab, 0x03, QByteArray("\x00", 1)) << QByteArray() << "NAME"
            << "Alice"
            << "a 0x00, not 0x0D, ends the field descriptors" << true;
        // The fifth argument overrides the header length. One field needs 32 + 32 + 1 = 65; with
        // 64 the first record would start on the 0x0D itself, and every field would be read one
        // byte off.
        QTest::newRow("a header length one short of its 0x0D is refused")
            << dbf(name10, ab, 0x03, "\x0D", 64) << QByteArray() << ""
            << "header length is 64; 1 fields need 65"
            << "" << false;
        // Byte 64 is neither a terminator nor a deletion flag, so nothing confirms where the
        // records begin. This is what sets it apart from the row with nothing after the
        // descriptors, which opens.
        QTest::newRow("no 0x0D and no record where the header length says is refused")
            << dbf(name10, ab, 0x03, "X") << QByteArray() << ""
            << "no 0x0D ends the field descriptors (the header length 65 puts it at byte 64)"
            << "" << false;
        QTest::newRow("Cyrillic field names in code page 866")
            << dbf({{"\x88\xAC\xEF", 'C', 6}}, {pad("\x88\xA2\xA0\xAD", 6)}, 0x65) << QByteArray()
            << "Имя"
            << "Иван"
            << "field 1's name 'Имя' holds characters beyond A-Z, a-z, 0-9, _ and #" << true;
        // The second bytes 6D, 57 and 70 are ASCII letters on their own, so names and text have to
        // be decoded in pairs and not byte by byte.
        QTest::newRow("Big5 field names in code page 950")
            << dbf({{"\xA9\x6D\xA6\x57", 'C', 8}}, {pad("\xA4\xFD\xA4\x70\xA9\xFA", 8)}, 0x78)
            << QByteArray() << "姓名"
            << "王小明"
            << "field 1's name '姓名' holds characters beyond" << true;
        QTest::newRow("a hyphen in a field name")
            << dbf({{"my-field", 'C', 4}}, {"abcd"}) << QByteArray() << "my-field"
            << "abcd"
            << "field 1's name 'my-field' holds characters beyond" << true;
        // The .cpg governs the field names as well as the records. The text takes five bytes for
        // its three characters, and the sixth is padding.
        QTest::newRow("a snowman in a UTF-8 table's field name")
            << dbf({{"\xE2\x98\x83", 'C', 6}}, {pad("\xC3\xA9t\xC3\xA9", 6)}) << QByteArray("UTF-8")
            << "☃"
            << "été"
            << "field 1's name '☃' holds characters beyond" << true;
        // The suffix skips names that are taken later in the table too: NAME_2 belongs to field 3,
        // so field 2 becomes NAME_3 and the real NAME_2 keeps its name.
        QTest::newRow("a name given twice is shown with a suffix")
            << dbf({{"NAME", 'C', 3}, {"NAME", 'C', 3}, {"NAME_2", 'C', 3}}, {"aaabbbccc"})
            << QByteArray() << "NAME|NAME_3|NAME_2"
            << "aaa|bbb|ccc"
            << "field 2's name 'NAME' is the name of an earlier field; shown as NAME_3" << true;
        // Trailing spaces are dropped from the name, and this is not reported as a leniency.
        QTest::newRow("names padded with spaces, not NULs")
            << dbf({{"CITY       ", 'C', 3}}, {"Rye"}) << QByteArray() << "CITY"
            << "Rye"
            << "" << true;
        QTest::newRow("a numeric field wider than 32")
            << dbf({{"BIG", 'N', 40, 2}}, {QByteArray(36, ' ') + "1.50"}) << QByteArray() << "BIG"
            << "1.50"
            << "field BIG: a numeric field 40 wide (dBASE writes at most 20, others 32)" << true;
        // 44 + 256 x 1 = 300. The last character differs from the rest, so a field cut short would
        // show.
        QTest::newRow("a character field past 255 as Clipper writes it")
            << dbf({{"LONG", 'C', 44, 1}}, {QByteArray(299, 'x') + "y"}) << QByteArray() << "LONG"
            << QString(299, 'x') + "y"
            << "field LONG: a character field 300 wide (width byte 44 + 256 x decimals byte 1, as "
               "Clipper writes wide fields)"
            << true;
        // The sixth argument sets the record length to 5, the flag and 4 bytes. Read in Clipper's
        // way the field would be 4 + 256 x 2 = 516 wide and the record 517, so the decimals byte
        // cannot be part of the width.
        QTest::newRow("a decimals byte on a character field that the record length denies")
            << dbf({{"CODE", 'C', 4, 2}}, {"abcd"}, 0x03, "\x0D", -1, 5) << QByteArray() << "CODE"
            << "abcd"
            << "field CODE: a character field with decimals byte 2, which the record length "
               "shows to mean nothing"
            << true;
        QTest::newRow("GBK text by the driver byte 0x4D")
            << dbf(name10, {pad("\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4", 10)}, 0x4D) << QByteArray()
            << "NAME"
            << "测试中文"
            << "" << true;
        // The second character's trail byte 7B is '{' in ASCII, so this row also fails if trail
        // bytes are taken for characters of their own.
        QTest::newRow("Shift-JIS text by the driver byte 0x7B")
            << dbf(name10, {pad("\x93\xFA\x96\x7B\x8C\xEA", 10)}, 0x7B) << QByteArray() << "NAME"
            << "日本語"
            << "" << true;
        QTest::newRow("UHC text by the driver byte 0x79")
            << dbf(name10, {pad("\xC7\xD1\xB1\xB9\xBE\xEE", 10)}, 0x79) << QByteArray() << "NAME"
            << "한국어"
            << "" << true;
        // By the driver byte 0x57 alone these bytes would be read as 1252 accented letters and
        // signs. The line end after the name in the .cpg must not keep it from being recognised.
        QTest::newRow("a .cpg naming GBK wins over the driver byte")
            << dbf(name10, {pad("\xB2\xE2\xCA\xD4", 10)}, 0x57) << QByteArray("GBK\r\n") << "NAME"
            << "测试"
            << "" << true;
        // In 1252 the byte 0x80 is the euro sign, so it tells the two code pages apart; the é is
        // E9 in both and would not.
        QTest::newRow("a .cpg saying ISO 8859-1 is Latin-1: 0x80 is a control")
            << dbf(name10, {pad("\x80 caf\xE9", 10)}, 0x57) << QByteArray("ISO 88591") << "NAME"
            << QString(QChar(0x80)) + " café"
            << "" << true;
        QTest::newRow("an unknown driver byte is read as 1252 and takes no writes")
            << dbf(name10, {pad("\x80 caf\xE9", 10)}, 0xF0) << QByteArray() << "NAME"
            << "€ café"
            << "the language driver byte 0xF0 names no code page this program knows; the text "
               "is read as 1252 (Windows ANSI)"
            << false;
        // The same bytes and driver byte as in the row before. The .cpg settles the code page, so
        // there is no guess left to warn of and writes are allowed.
        QTest::newRow("an unknown driver byte with a .cpg takes writes")
            << dbf(name10, {pad("\x80 caf\xE9", 10)}, 0xF0) << QByteArray("1252") << "NAME"
            << "€ café"
            << "" << true;
        // The driver byte is known here, yet writes are refused, because a .cpg is present that
        // could not be understood. The expected letter is the Cyrillic А, which is 0x80 in 866,
        // and not the Latin A it looks like.
        QTest::newRow("a .cpg that names nothing falls back to the driver byte")
            << dbf(name10, {pad("\x80", 10)}, 0x65) << QByteArray("<html>\n<body>gone</body>")
            << "NAME"
            << "А"
            << "'<html>' names no code page this program knows; the text is read as 866 (the "
               "language driver 0x65)"
            << false;
    }

    void readsWhatOtherReadersRead() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, cpg);
        QFETCH(QString, names);
        QFETCH(QString, row);
        QFETCH(QString, said);
        QFETCH(bool, writable);
        const QString path = dir_.filePath(QString("f%1.dbf").arg(++serial_));
        QVERIFY(writeAll(path, file));
        // Has to be in place before the table is opened, since the code page that open() settles
        // on decodes the field names as well. Chopping 4 characters takes off ".dbf".
        if (!cpg.isEmpty())
            QVERIFY(writeAll(path.chopped(4) + ".cpg", cpg));

        auto t = Table::open(str(path));
        // An empty name list marks a refused file, and the row column then holds the message that
        // follows the path. The cpg, said and writable columns play no part in the comparison.
        if (names.isEmpty()) {
            QVERIFY(!t);
            QCOMPARE(QString::fromStdString(t.status().message()), path + ": " + row);
            return;
        }
        QVERIFY2(t, t.status().message().c_str());
        QStringList shown;
        for (const auto& f : (*t)->fields())
            shown << QString::fromStdString(f.name);
        QCOMPARE(shown.join('|'), names);
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), row);

        // Leniencies and warnings are pooled because the said column does not tell them apart. A
        // row that expects none fails on any note, while a row that expects one passes if its text
        // occurs among them, whatever else is there.
        QStringList notes;
        for (const auto& n : (*t)->leniencies())
            notes << QString::fromStdString(n);
        for (const auto& w : (*t)->warnings())
            notes << QString::fromStdString(w);
        if (said.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes.join('\n')));
        else
            QVERIFY2(notes.join('\n').contains(said), qPrintable(notes.join('\n')));

        // Reading touched nothing; check says the same and finds the file sound.
        QCOMPARE(readAll(path), file);
        auto report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY2(report->sound(), report->faults.empty() ? "" : report->faults[0].c_str());
        // The checker has to report a note exactly when the row expects one, and the soundness
        // test above shows that such notes do not count as faults.
        QCOMPARE(report->notes.empty(), said.isEmpty());

        // A write goes in, in the table's way, or is refused for the guessed code page.
        std::vector<std::string> values;
        // The rows that open hold character and numeric fields, so one digit or one letter fits
        // each of them, down to the 3-byte ones.
        for (std::size_t k = 0; k < (*t)->fields().size(); ++k)
            values.push_back((*t)->fields()[k].type == FieldType::Numeric ? "7" : "z");
        auto appended = (*t)->append(values, TextFormat::iso());
        // A refused append must leave the file byte for byte as it was: no changed record count
        // and no half-written record.
        if (!writable) {
            QCOMPARE(appended.status().code(), Code::NotSupported);
            QCOMPARE(readAll(path), file);
            return;
        }
        QVERIFY2(appended, appended.status().message().c_str());
        // Opened afresh so that the record count and the text come from the file and not from what
        // the first table object holds in memory. Record 1 must have survived the append.
        auto again = Table::open(str(path));
        QVERIFY(again);
        QCOMPARE(QString::fromStdString(rowText(**again, 1)), row);
        QCOMPARE((*again)->recordCount(), (*t)->recordCount());
        QVERIFY(QString::fromStdString(rowText(**again, (*again)->recordCount())).startsWith('z') ||
                QString::fromStdString(rowText(**again, (*again)->recordCount())).startsWith('7'));
    }

    // Entries in multi-byte and Latin-1 tables: widths are counted in bytes, and a character
    // the page lacks is refused.
    void entriesInOtherCodePages_data() {
        // The field is 12 bytes wide in every row, so stored values are 12 bytes long with their
        // padding.
        QTest::addColumn<int>("driver");
        QTest::addColumn<QByteArray>("cpg");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("stored");  // empty: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("GBK: six characters fill twelve bytes")
            << 0x4D << QByteArray() << "测试中文测试"
            << QByteArray("\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4") << "";
        // Seven characters would fit if the width were counted in characters; at two bytes each
        // they need 14. The entry is refused whole and not cut to fit.
        QTest::newRow("GBK: seven do not")
            << 0x4D << QByteArray() << "测试中文测试中" << QByteArray()
            << "NAME holds 12 bytes; the entry needs 14";
        QTest::newRow("GBK: a character GBK lacks")
            << 0x4D << QByteArray() << "ok ☃" << QByteArray()
            << "NAME: the character '☃' (U+2603) cannot be stored in code page 936";
        QTest::newRow("Latin-1 holds é")
            << 0x57 << QByteArray("ISO-8859-1") << "café" << QByteArray("caf\xE9        ") << "";
        QTest::newRow("Latin-1 lacks the euro sign")
            << 0x57 << QByteArray("ISO-8859-1") << "5 €" << QByteArray()
            << "NAME: the character '€' (U+20AC) cannot be stored in code page ISO-8859-1";
        // A further spelling of the code page's name in the .cpg, while the message gives the full
        // one. Of the two quotes that cannot be stored, the first is named.
        QTest::newRow("Latin-1 lacks curly quotes")
            << 0x57 << QByteArray("8859-1") << "“x”" << QByteArray()
            << "NAME: the character '“' (U+201C) cannot be stored in code page ISO-8859-1";
        // GDAL reads the driver byte 0x57 as ISO-8859-1, whose 0x80-0x9F are controls.
        QTest::newRow("1252 by driver 0x57 holds what ISO-8859-1 holds alike")
            << 0x57 << QByteArray() << "café ÿ" << QByteArray("caf\xE9 \xFF      ") << "";
        // The euro sign is 0x80 in 1252, inside the range the two code pages read differently. The
        // é (E9) and ÿ (FF) of the row before lie above it and are let through.
        QTest::newRow("1252 by driver 0x57 takes no euro sign: GDAL would read a control")
            << 0x57 << QByteArray() << "5 €" << QByteArray()
            << "NAME: the character '€' (U+20AC) is not written into this table: its language "
               "driver byte 0x57 makes GDAL read it as ISO-8859-1, where that byte is a control "
               "character (a .cpg file beside the table holding 1252 lets every program read it "
               "as 1252)";
        QTest::newRow("1252 by driver 0x57 takes no curly quotes")
            << 0x57 << QByteArray() << "“x”" << QByteArray()
            << "NAME: the character '“' (U+201C) is not written into this table: its language "
               "driver byte 0x57 makes GDAL read it as ISO-8859-1, where that byte is a control "
               "character (a .cpg file beside the table holding 1252 lets every program read it "
               "as 1252)";
        QTest::newRow("driver 0x57 with a .cpg naming 1252 holds the euro sign")
            << 0x57 << QByteArray("1252") << "5 €" << QByteArray("5 \x80         ") << "";
        // The same code page and the same stored byte as in the refused row above, but with driver
        // byte 0x03. The refusal hangs on the byte 0x57 and not on 1252 itself.
        QTest::newRow("1252 by driver 0x03 holds the euro sign")
            << 0x03 << QByteArray() << "5 €" << QByteArray("5 \x80         ") << "";
    }

    void entriesInOtherCodePages() {
        QFETCH(int, driver);
        QFETCH(QByteArray, cpg);
        QFETCH(QString, entry);
        QFETCH(QByteArray, stored);
        QFETCH(QString, message);
        const QString path = dir_.filePath(QString("e%1.dbf").arg(++serial_));
        // The table starts without records, so the append below creates record 1.
        QVERIFY(writeAll(path, dbf({{"NAME", 'C', 12}}, {}, driver)));
        if (!cpg.isEmpty())
            QVERIFY(writeAll(path.chopped(4) + ".cpg", cpg));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        auto bytes = (*t)->encode(0, str(entry), TextFormat::iso());
        // Empty stored bytes mean that the entry must be refused, and then the whole message is
        // compared.
        if (stored.isEmpty()) {
            QVERIFY(!bytes);
            QCOMPARE(QString::fromStdString(bytes.status().message()), message);
            return;
        }
        QVERIFY2(bytes, bytes.status().message().c_str());
        QCOMPARE(QByteArray::fromStdString(*bytes), stored);
        // And it reads back as typed.
        QVERIFY((*t)->append({str(entry)}, TextFormat::iso()));
        // The entry comes back without the spaces that filled it up to 12 bytes.
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), entry);
    }

    // What check takes for a number: the forms other programs store, exponents included.
    void checkJudgesStoredNumbers_data() {
        // Each value is exactly 9 bytes, the width of both fields it is put into.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("sound");
        QTest::newRow("a plain number") << QByteArray("   -12.50") << true;
        QTest::newRow("an exponent as floats are written") << QByteArray("  1.5E+03") << true;
        QTest::newRow("a lower-case exponent without sign") << QByteArray("     2e10") << true;
        QTest::newRow("a negative exponent") << QByteArray("  -3.1e-2") << true;
        // dBASE fills a numeric field with stars when a value does not fit. The checker accepts
        // them and does not call them text that is no number.
        QTest::newRow("all stars, a null") << QByteArray("*********") << true;
        QTest::newRow("an exponent without digits") << QByteArray("     1.5E") << false;
        QTest::newRow("an exponent without a number") << QByteArray("       E5") << false;
        QTest::newRow("two signs") << QByteArray("      --1") << false;
        QTest::newRow("a word") << QByteArray("      one") << false;
    }

    void checkJudgesStoredNumbers() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, sound);
        const QString path = dir_.filePath(QString("n%1.dbf").arg(++serial_));
        // One record holds the value twice, in an N field and in an F field, so a form accepted
        // for one type but not for the other makes a sound row fail.
        QVERIFY(writeAll(path, dbf({{"AMT", 'N', 9}, {"RATE", 'F', 9}}, {stored + stored})));
        auto report = checkTable(str(path));
        QVERIFY(report);
        QCOMPARE(report->sound(), sound);
        // AMT is the first field, so its fault comes first. The value is quoted without the spaces
        // around it.
        if (!sound)
            QCOMPARE(QString::fromStdString(report->faults[0]),
                     path + ": record 1: AMT holds '" + stored.trimmed() + "', not a number");
    }

    // Text another program stored in number, date and logical fields shows in the table's
    // code page, as the text of a character field does, and check names it so: never as bytes
    // that are no UTF-8.
    void otherTextInNumberDateAndLogicalFields_data() {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QByteArray>("stored");  // AMT (6), DAY (8), OK (1)
        QTest::addColumn<QString>("shown");
        // The literal is broken after \xE9 because a hex escape takes in every hex digit that
        // follows it, and the c, d, e and f of the text would become part of it.
        QTest::newRow("1252") << 0x03
                              << QByteArray(
                                     "  12\x80 ab\xE9"
                                     "cdefg\xE9")
                              << "12€|abécdefg|é";
        QTest::newRow("866") << 0x65 << QByteArray("\x88\xA2\xA0\xAD  \x88\xA2\xA0\xAD    \xAD")
                             << "Иван|Иван|н";
        // The '?' is a proper blank for a logical field, so it shows as nothing and gives no
        // fault, unlike the letters in the other two rows.
        QTest::newRow("GBK") << 0x4D << QByteArray("  \xB2\xE2  \xCA\xD4\xD6\xD0    ?")
                             << "测|试中|";
    }

    void otherTextInNumberDateAndLogicalFields() {
        QFETCH(int, driver);
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const QString path = dir_.filePath(QString("o%1.dbf").arg(++serial_));
        QVERIFY(writeAll(
            path, dbf({{"AMT", 'N', 6}, {"DAY", 'D', 8}, {"OK", 'L', 1}}, {stored}, driver)));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), shown);
        auto report = checkTable(str(path));
        QVERIFY(report);
        const QStringList parts = shown.split('|');
        QStringList faults;
        // Takes off the path and the ": " after it, which leaves the part that names the record
        // and the field.
        for (const auto& f : report->faults)
            faults << QString::fromStdString(f).mid(path.size() + 2);
        QStringList expected = {"record 1: AMT holds '" + parts[0] + "', not a number",
                                "record 1: DAY holds '" + parts[1] + "', not a date"};
        if (!parts[2].isEmpty())
            expected << "record 1: OK holds '" + parts[2] + "', not T, F or ?";
        // Comparing whole lists also checks the field order and that there is no further fault.
        QCOMPARE(faults, expected);
    }

    // Bytes a multi-byte page does not define show as U+FFFD, and check says where.
    // dBASE 7 (48-byte descriptors, names past 10 characters, I + O @ stored big-endian in the
    // order dBASE 7 sorts them): read field by field, written never. No peer at hand reads
    // dBASE 7, so the bytes are built here: the long 1 is 80 00 00 01, the double 1.5
    // BF F8 00 ..., -0.25 40 2F FF ..., a timestamp the milliseconds since the start of the
    // Julian Day count as such a double; all NULs is blank.
    void dbase7TablesAreReadNeverWritten() {
        // The widths add up to 46, so a record is 47 bytes with its flag, and both rows below have
        // to fill exactly that.
        const QList<Desc7> fields = {{"CUSTOMER_NAME_OF_DBASE7", 'C', 8},
                                     {"N", 'N', 5, 1},
                                     {"CNT", 'I', 4},
                                     {"ID", '+', 4},
                                     {"DBL", 'O', 8},
                                     {"WHEN", '@', 8},
                                     {"DAY", 'D', 8},
                                     {"OK", 'L', 1}};
        // Flipping the top bit makes positive values sort after negative ones as plain bytes: 42
        // is 80 00 00 2A, and 1.5 turns from 3F F8 into BF F8. The timestamp is day 2460377 x
        // 86,400,000 ms + 49,530,250 ms, which is 13:45:30.250 on that day.
        const QByteArray first = pad("Zo\xEB", 8) + QByteArray("  1.5") + hexBytes("80000001") +
                                 hexBytes("8000002a") + hexBytes("bff8000000000000") +
                                 hexBytes("c2e82acb41f83140") + "20240229" + "T";
        // The long -2 is FF FF FF FE with its top bit flipped. A negative double has all its bits
        // inverted: -0.25 is BF D0 00 ..., stored as 40 2F FF .... The last three fields are
        // blank, each in its own type's way: NULs, spaces and '?'.
        const QByteArray second = pad("Bob", 8) + QByteArray(" -2.0") + hexBytes("7ffffffe") +
                                  hexBytes("8000002b") + hexBytes("402fffffffffffff") +
                                  QByteArray(8, '\0') + "        " + "?";
        const QString path = dir_.filePath(QString("d7_%1.dbf").arg(++serial_));
        QVERIFY(writeAll(path, dbase7(fields, {first, second})));
        // Read-only has to be asked for, because the default mode refuses this format, as the end
        // of this test shows.
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->readOnlyKind()),
                 QString("a dBASE 7 table (version 0x04)"));
        QCOMPARE(describe((*t)->fields()[2]), std::string("I 4"));
        QCOMPARE(describe((*t)->fields()[3]), std::string("+ 4"));
        QCOMPARE(QString::fromStdString(rowText(**t, 1)),
                 QString("Zoë|1.5|1|42|1.5|2024-03-07 13:45:30.250|2024-02-29|T"));
        QCOMPARE(QString::fromStdString(rowText(**t, 2)), QString("Bob|-2.0|-2|43|-0.25|||"));
        QCOMPARE((*t)->fields()[0].name, std::string("CUSTOMER_NAME_OF_DBASE7"));
        QVERIFY((*t)->leniencies().empty());  // dBASE 7 names take 31 characters
        auto report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY2(report->sound(), report->faults.empty() ? "" : report->faults[0].c_str());
        QCOMPARE(report->live, 2u);

        // The refusal comes from open() itself, before there is a table to append to, and its
        // fault kind lets a caller tell a read-only format from other failures.
        auto writable = Table::open(str(path));
        QVERIFY(!writable);
        QCOMPARE(writable.status().code(), Code::NotSupported);
        QCOMPARE(writable.status().fault()->kind, tally::Fault::Kind::ReadOnlyFormat);
        QVERIFY(!repairTable(str(path), str(path + ".bak")));
    }

    // dBASE 7 with memos keeps them in a .dbt of dBASE IV's kind (a block head FF FF 08 00,
    // then the length with those 8 bytes).
    void dbase7MemosAreRead() {
        const QString path = dir_.filePath(QString("d7m_%1.dbf").arg(++serial_));
        // A memo field holds the number of its first block, right-aligned in 10 characters: Ann's
        // memo is in block 1, and Bob's blank field means no memo.
        QVERIFY(writeAll(path, dbase7({{"NAME", 'C', 4}, {"NOTES", 'M', 10}},
                                      {"Ann          1", "Bob           "}, 0x8C)));
        QByteArray dbt(512, '\0');
        // Block 0 is the file's header: the next free block at byte 0, which is 2 because the one
        // memo lies in block 1, and the block size at byte 20.
        putU32(dbt, 0, 2);
        putU16(dbt, 20, 512);
        const QByteArray memo = "a dBASE 7 memo \xFC";
        QByteArray block = hexBytes("ffff0800");
        block += QByteArray(4, '\0');
        // The memo has 16 bytes, so the stored length is 24. A reader that did not take off the
        // 8-byte head would run on into the padding.
        putU32(block, 4, quint32(memo.size() + 8));
        dbt += block + memo;
        // Fills block 1 up, so the file is two whole blocks of 512 bytes.
        dbt += QByteArray(1024 - dbt.size(), '\0');
        QVERIFY(writeAll(path.chopped(4) + ".dbt", dbt));
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->readOnlyKind()),
                 QString("a dBASE 7 table (version 0x8C)"));
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), QString("Ann|a dBASE 7 memo ü"));
        QCOMPARE(QString::fromStdString(rowText(**t, 2)), QString("Bob|"));
    }

    // Visual FoxPro's Varchar and Varbinary take their length from their last byte when the
    // _NullFlags bit for it is set, and a nullable field is blank when its null bit is, what
    // ever its bytes hold. The bits go in field order: a Varchar's length bit, then its null
    // bit. python's dbf module writes neither type, so the bytes are built here.
    void visualFoxProVarcharVarbinaryAndNulls() {
        // RAW is not nullable and so has one bit, which gives bit 0 for NAME's length, bit 1 for
        // NAME's null, bit 2 for RAW's length and bit 3 for N's null.
        QList<Desc> fields = {
            {"NAME", 'V', 10}, {"RAW", 'Q', 6}, {"N", 'I', 4}, {"_NullFlags", '0', 1}};
        // The flags 0x05 set both length bits: NAME's last byte says 3 and RAW's says 2, hence
        // "Zoë" and 01 02. The integer is little-endian here, unlike the longs of dBASE 7.
        QByteArray r1 = QByteArray("Zo\xEB") + QByteArray(6, '\0') + '\x03' +
                        QByteArray("\x01\x02\0\0\0\x02", 6) + QByteArray("\x05\0\0\0", 4) + '\x05';
        // The flags 0x0A set the two null bits, so NAME and N show blank although N holds 7. RAW's
        // length bit is clear, so all six of its bytes are data.
        QByteArray r2 =
            QByteArray(10, ' ') + QByteArray("abcdef") + QByteArray("\x07\0\0\0", 4) + '\x0A';
        // Visual FoxPro keeps 263 bytes after the 0x0D for the path of a database container, all
        // NUL in a free table. They count in the header length: 32 + 4 x 32 + 1 + 263 = 424.
        QByteArray file = dbf(fields, {r1, r2}, 0x03, "\x0D" + QByteArray(263, '\0'));
        file[0] = 0x30;
        // Field flags: NAME and N nullable, _NullFlags a system field.
        file[32 + 18] = 0x02;
        // The flags are byte 18 of a 32-byte descriptor, so field k's lie at 32 + 32k + 18. RAW's
        // stay as they are, since marking it nullable would move the null bit of N.
        file[32 + 2 * 32 + 18] = 0x02;
        file[32 + 3 * 32 + 18] = 0x05;
        const QString path = dir_.filePath(QString("vfp%1.dbf").arg(++serial_));
        QVERIFY(writeAll(path, file));
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE((*t)->fields().size(), std::size_t(3));  // _NullFlags is not shown
        QVERIFY((*t)->leniencies().empty());
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), QString("Zoë|0102|5"));
        QCOMPARE(QString::fromStdString(rowText(**t, 2)), QString("|616263646566|"));
        auto report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY2(report->sound(), report->faults.empty() ? "" : report->faults[0].c_str());

        // A length byte past the field is a fault, not a read past it.
        file[file.indexOf("Zo\xEB") + 9] = 12;
        // The byte just changed is the last of NAME in record 1, its length byte, and 12 is more
        // than the field's 10 bytes. Reading on that count would run into RAW.
        QVERIFY(writeAll(path, file));
        report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY(!report->sound());
        QVERIFY2(
            QString::fromStdString(report->faults[0]).contains("record 1: NAME: its length byte"),
            report->faults[0].c_str());
    }

    void undefinedMultiByteTextIsAFault() {
        const QString path = dir_.filePath("badgbk.dbf");
        // B2 E2 is a defined pair, but FF cannot start a character, so each FF becomes a U+FFFD of
        // its own and the good character before them is kept.
        QVERIFY(writeAll(path, dbf({{"NAME", 'C', 6}}, {pad("\xB2\xE2\xFF\xFF", 6)}, 0x4D)));
        auto t = Table::open(str(path));
        QVERIFY(t);
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), QString("测\uFFFD\uFFFD"));
        auto report = checkTable(str(path));
        QVERIFY(report);
        // One fault for the field, not one for each undefined byte.
        QCOMPARE(report->faults.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(report->faults[0]),
                 path + ": record 1: NAME holds bytes that code page 936 does not define");

        // glibc's UHC steps over A2 E8 before it refuses it: what follows is kept, and where
        // the field ends there, nothing past it is read.
        const QString uhc = dir_.filePath("baduhc.dbf");
        // NAME is the undefined pair and nothing more, so a decoder that steps too far would take
        // bytes from CITY. CITY has the same pair followed by good letters, which must all
        // survive, and an undefined byte at its very end.
        QVERIFY(writeAll(
            uhc, dbf({{"NAME", 'C', 2}, {"CITY", 'C', 6}}, {"\xA2\xE8\xA2\xE8Seo\xFF"}, 0x79)));
        auto u = Table::open(str(uhc));
        QVERIFY(u);
        // The pair A2 E8 counts as one undefined character and gives one U+FFFD, where the two FF
        // bytes in the GBK table gave two.
        QCOMPARE(QString::fromStdString(rowText(**u, 1)), QString("\uFFFD|\uFFFDSeo\uFFFD"));
    }
};

// Runs the tests without creating an application object, so a test that needs an event loop or a
// GUI does not work under this macro.
QTEST_APPLESS_MAIN(TestForeign)
#include "tst_foreign.moc"
