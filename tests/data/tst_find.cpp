// Find below the forms: the byte-level search finds exactly the records that reading every
// field finds, over tables of tricky rows (case folding beyond ASCII, the Turkic i, Greek
// sigma, multi-byte code pages whose second bytes look like ASCII, UTF-8 outside the BMP and
// broken UTF-8, numbers with a decimal comma and dates in the German order); and a find over
// the record set goes round the table from the current record, passing over deleted records.
#include <QLocale>
#include <QSet>
#include <QtTest>
#include <algorithm>

#include "data/dbase/codepage.h"
#include "data/dbase/table.h"
#include "data/find.h"
#include "data/recordset.h"
#include "fixture.h"

using tally::data::Bookmark;
using tally::data::FindDirection;
using tally::data::FindMatcher;
using tally::data::FindQuery;
using tally::data::RecordSet;
using tally::dbase::CodePage;
using tally::dbase::FieldSpec;
using tally::dbase::FieldType;
using tally::dbase::Table;
using tally::dbase::TextFormat;

namespace {

// Bytes written over a field after the rows are appended: what another program may store.
struct Patch {
    // Record numbers count from 1, and makeSample subtracts 1 to find the record in the file. The
    // field below counts from 0: {3, 2, "12,5"} writes over AMOUNT, the third field, in the third
    // row.
    std::uint32_t recno;
    int field;
    std::string bytes;  // padded with spaces to the field's width
};

// One table for makeSample to build, with the setting in which it is searched. Rows become records
// 1, 2, 3 and so on in the order written here, and patches and deleted refer to them by that
// number, so a row put in the middle means renumbering both lists.
struct Sample {
    const char* name;
    const char* cpg;     // the .cpg beside the table; "" for none (code page 1252)
    const char* locale;  // whose number and date format and case folding
    std::vector<FieldSpec> fields;
    std::vector<std::vector<std::string>> rows;  // UTF-8; numbers and dates in ISO form
    std::vector<Patch> patches;
    std::vector<std::uint32_t> deleted;
};

// Shorthand for a character field, which has no decimals. The width is narrowed to eight bits, so
// it must stay at 255 or below.
FieldSpec c(const char* name, int width) {
    return {name, FieldType::Character, static_cast<std::uint8_t>(width), 0};
}

// Shared by the first two samples, so that the same rows are searched under German and US
// settings. Both mark record 10 as deleted, which makes "Müller gone" a row whose text would match
// but must not be found. Their patches also count on this order, so add rows with care.
const std::vector<std::vector<std::string>> kWestern = {
    {"Müller", "Köln", "1234.50", "0.125"},
    {"MÜLLER", "KÖLN", "-7.5", "3"},
    {"Straße", "STRASSE", "1000000", ""},
    {"œuvre", "ŒUVRE", "0.01", "1.5"},
    {"Ÿvonne ÿ", "µ micro", "12", "4.25"},
    {"naïve café", "NAÏVE CAFÉ", "99.99", ""},
    {"O'Brien-Smith", "ST. LOUIS", "", ""},
    {"\xC2\x81odd", "x", "5", "5"},  // U+0081: a byte code page 1252 leaves undefined
    {"Smith", "Smithfield", "2", "2"},
    {"Müller gone", "deleted", "4.5", "4.5"},
};

// The order of this list is part of the tests: strategyFollowsTheFields_data picks samples 0, 7,
// 8, 12 and 13 by index, and turkicRuleFollowsTheLanguage takes sample 2. Put a new sample at the
// end. The name serves both as the label of the test row and, with spaces turned to underscores,
// as the file name.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"code page 1252, German numbers",
         "",
         "de_DE",
         {c("NAME", 20),
          c("CITY", 20),
          {"AMOUNT", FieldType::Numeric, 12, 2},
          {"RATE", FieldType::Float, 10, 3}},
         kWestern,
         {{3, 2, "12,5"},
          {4, 2, "**********"},
          {6, 3,
           "\xC3\xBC"
           "4.5"},
          {7, 2, "  4.5.6"}},
         {10}},
        {"code page 1252, US numbers",
         "",
         "en_US",
         {c("NAME", 20),
          c("CITY", 20),
          {"AMOUNT", FieldType::Numeric, 12, 2},
          {"RATE", FieldType::Float, 10, 3}},
         kWestern,
         {{3, 2, "12,5"}, {4, 2, "**********"}},
         {10}},
        {"code page 1254, Turkish folding",
         "1254",
         "tr_TR",
         {c("NAME", 20), c("CITY", 20)},
         {{"İstanbul", "ISTANBUL"},
          {"istanbul", "ıspanak"},
          {"Iğdır", "DİYARBAKIR"},
          {"Çanakkale", "şeker"},
          {"ŞEKER", "Izmir"}},
         {},
         {}},
        {"code page 1254, English folding",
         "1254",
         "en_US",
         {c("NAME", 20), c("CITY", 20)},
         {{"İstanbul", "ISTANBUL"},
          {"istanbul", "ıspanak"},
          {"Iğdır", "DİYARBAKIR"},
          {"ŞEKER", "Izmir"}},
         {},
         {}},
        {"code page 1253, Greek sigma and mu",
         "1253",
         "el_GR",
         {c("NAME", 20)},
         {{"ΟΔΟΣ"}, {"οδος"}, {"Οδός"}, {"σίσυφος"}, {"ΣΊΣΥΦΟΣ"}, {"µ μ Μ"}},
         {},
         {}},
        {"code page 866, Cyrillic",
         "866",
         "ru_RU",
         {c("NAME", 20)},
         {{"Москва"}, {"МОСКВА"}, {"ёлка"}, {"ЁЛКА"}},
         {},
         {}},
        {"code page 437",
         "437",
         "en_US",
         {c("NAME", 20)},
         {{"Çedille"}, {"çedille"}, {"Über"}, {"über"}, {"╔═══╗"}, {"½ ¼"}},
         {},
         {}},
        {"UTF-8 beyond simple folding",
         "UTF-8",
         "en_US",
         {c("NAME", 24), c("CITY", 24)},
         {{"Kelvin 5\u212A", "kelvin 5k"},
          {"\u017Ftraße", "STRASSE"},
          {"Stra\u1E9Ee", "ǅemal"},
          {"Ǆ ǆ", "İzmir"},
          {"izmir", "ΟΔΟΣ"},
          {"οδος", "𐐀𐐁 Deseret"},
          {"𐐨𐐩", "😀 smile"},
          {"北京 Beijing", "\uFFFD literal"},
          {"plain", "plain"}},
         {{9, 0,
           "\xFF\xFE"
           "ab"},
          {9, 1,
           "x\xE2\x82"
           "y"}},
         {}},
        {"code page 936, second bytes that look like ASCII",
         "936",
         "zh_CN",
         {c("NAME", 20)},
         {{"北京"}, {"ABC北京def"}, {"abc北京DEF"}, {"x"}, {"y"}, {"z"}},
         {{4, 0, "\x81\x41\x81\x61XYZ"},
          {5, 0,
           "A\x81\x41"
           "a"},
          {6, 0, "\x80 euro"}},
         {}},
        {"code page 932, half-width kana and a 0x5C second byte",
         "932",
         "ja_JP",
         {c("NAME", 20)},
         {{"ｶﾀｶﾅ"}, {"表示"}, {"ソフト"}, {"ABCｱｲ表def"}, {"abc\\yen"}},
         {},
         {}},
        {"code page 950",
         "950",
         "zh_TW",
         {c("NAME", 20)},
         {{"許功蓋"}, {"ABC許"}, {"abc功"}},
         {},
         {}},
        {"code page 949, extended Hangul",
         "949",
         "ko_KR",
         {c("NAME", 20)},
         {{"가나다"}, {"x"}, {"abc가"}},
         {{2, 0,
           "\x81\x41"
           "ABC"}},
         {}},
        {"dates and logicals, German order",
         "",
         "de_DE",
         {c("NAME", 10),
          {"DATE", FieldType::Date, 8, 0},
          {"OK", FieldType::Logical, 1, 0},
          {"AMOUNT", FieldType::Numeric, 10, 2}},
         {{"x", "2024-05-17", "T", "17.05"}, {"y", "2023-12-01", "F", "1.5"}, {"z", "", "", ""}},
         {{3, 1, "2024xx17"}},
         {}},
        {"a code page known only by name",
         "GB2312",
         "zh_CN",
         {c("NAME", 20)},
         {{"北京"}, {"ABC北京def"}},
         {},
         {}},
    };
    return all;
}

// What Find is meant to do, stated again from scratch for the comparison.
QString foldedForTest(const QString& s, bool turkic) {
    QString out;
    // Going by code points and not by UTF-16 units lets a character outside the BMP, such as 𐐀,
    // fold as one. Folding a surrogate half alone would leave it unchanged, and "𐐀" would then not
    // match "𐐨".
    for (const uint ch : s.toUcs4()) {
        // This folding gives one character for one. ß stays ß and does not become ss, so "STRASSE"
        // is not meant to match "Straße".
        char32_t f = QChar::toCaseFolded(ch);
        if (turkic && ch == U'I') {
            f = U'\u0131';
        } else if (turkic && ch == U'\u0130') {
            f = U'i';
        }
        out += QString::fromUcs4(&f, 1);
    }
    return out;
}

// Both sides are folded by the same rule before they are compared, unless case counts. A part
// match uses contains, which is true for an empty needle in whatever text, so the caller must
// leave the empty needle out.
bool meantToMatch(const QString& shown, const QString& needle, bool matchCase, bool whole,
                  bool turkic) {
    const QString a = matchCase ? shown : foldedForTest(shown, turkic);
    const QString b = matchCase ? needle : foldedForTest(needle, turkic);
    return whole ? a == b : a.contains(b);
}

}  // namespace

class TestFind : public QObject {
    Q_OBJECT
private:
    // One directory serves the whole test object and goes when it is destroyed. Tests reuse file
    // names in it, which is why the helpers remove an old table before they create the next.
    QTemporaryDir dir_;

    std::unique_ptr<Table> makeSample(const Sample& s);
    std::unique_ptr<RecordSet> openNames(const std::vector<std::vector<std::string>>& rows);

private Q_SLOTS:
    void byteSearchFindsWhatReadingFinds_data();
    void byteSearchFindsWhatReadingFinds();
    void strategyFollowsTheFields_data();
    void strategyFollowsTheFields();
    void multiBytePagesKeepAsciiApart_data();
    void multiBytePagesKeepAsciiApart();
    void findGoesRoundFromTheCurrentRecord();
    void findInOneFieldWholeOrPart();
    void deletedRecordsAreNeverFound();
    void newRecordIsNotSearched();
    void scanBlocksCoversTheRangeInOrder();
    void aRecordBroughtBackBehindTheRecordSetIsNotFound();
    void turkicRuleFollowsTheLanguage_data();
    void turkicRuleFollowsTheLanguage();
    void matchInTheLastBytesOfTheTableIsFound_data();
    void matchInTheLastBytesOfTheTableIsFound();
};

// Builds the sample in stages: create the table, put the .cpg beside it, append the rows, set the
// deletion flags, write the patches straight into the file, and open the result read-only. The
// order matters, since a patch needs the record it overwrites to be there already. On failure it
// returns nullptr, so callers check the result before they use it.
std::unique_ptr<Table> TestFind::makeSample(const Sample& s) {
    const QString path =
        QDir(dir_.path())
            .filePath(QString::fromLatin1(s.name).replace(' ', '_') + QStringLiteral(".dbf"));
    // Several rows of strategyFollowsTheFields ask for the same sample, so a file of this name may
    // be left from an earlier call.
    QFile::remove(path);
    if (!Table::create(path.toStdString(), s.fields)) {
        return nullptr;
    }
    // Cutting four characters takes off ".dbf". The .cpg has to be there before the table is
    // opened for appending, so that the rows are written with the sample's code page in force.
    if (*s.cpg != '\0' && !tally::testsupport::writeAll(path.chopped(4) + ".cpg", s.cpg)) {
        return nullptr;
    }
    {
        // The inner block closes this writing table before the file is read and rewritten as plain
        // bytes below.
        auto t = Table::open(path.toStdString());
        if (!t) {
            qWarning("%s", t.status().message().c_str());
            return nullptr;
        }
        if (auto r = (*t)->appendMany(s.rows, TextFormat::iso()); !r) {
            qWarning("%s", r.status().message().c_str());
            return nullptr;
        }
        for (const std::uint32_t recno : s.deleted) {
            if (!(*t)->setDeleted(recno, true)) {
                return nullptr;
            }
        }
    }
    // The table is opened here only to ask for its layout: where the records begin, how long they
    // are, and where the patched field lies. The patch goes round the table's own writing, because
    // values such as "**********" in a number or broken UTF-8 are meant to land in the file byte
    // for byte.
    if (!s.patches.empty()) {
        auto t = Table::open(path.toStdString(), tally::dbase::OpenMode::ReadOnly);
        if (!t) {
            return nullptr;
        }
        QByteArray file = tally::testsupport::readAll(path);
        for (const Patch& p : s.patches) {
            const auto& f = (*t)->fields()[static_cast<std::size_t>(p.field)];
            QByteArray bytes = QByteArray::fromStdString(p.bytes);
            // Padding, and cutting if need be, to exactly the field's width keeps the file the
            // same size and the neighbouring fields untouched. "12,5" in the 12 wide AMOUNT
            // becomes four characters and eight spaces.
            bytes = bytes.leftJustified(f.width, ' ', true);
            // The offset of a field counts from the start of its record. For record 3 the place is
            // the header length, plus two record lengths, plus that offset.
            const qsizetype at =
                (*t)->headerLength() + (p.recno - 1) * (*t)->recordLength() + f.offset;
            file.replace(at, bytes.size(), bytes);
        }
        // The table lets go of the file before it is rewritten. The references to its fields end
        // with the loop above, so nothing still points into it.
        t.value().reset();
        if (!tally::testsupport::writeAll(path, file)) {
            return nullptr;
        }
    }
    auto t = Table::open(path.toStdString(), tally::dbase::OpenMode::ReadOnly);
    if (!t) {
        qWarning("%s", t.status().message().c_str());
        return nullptr;
    }
    return std::move(t.value());
}

void TestFind::byteSearchFindsWhatReadingFinds_data() {
    QTest::addColumn<int>("sample");
    for (std::size_t i = 0; i < samples().size(); ++i) {
        QTest::newRow(samples()[i].name) << static_cast<int>(i);
    }
}

// For every needle cut from the rows (and changed in case by Qt's full mappings, which fold
// differently), in every mode, in all fields and in each field: the records the search finds
// forward and backward are exactly those whose shown text matches.
void TestFind::byteSearchFindsWhatReadingFinds() {
    QFETCH(int, sample);
    const Sample& s = samples()[static_cast<std::size_t>(sample)];
    std::unique_ptr<Table> table = makeSample(s);
    QVERIFY(table);
    const QLocale locale(QString::fromLatin1(s.locale));
    // The same format goes to table->text, which gives the expected values, and to the matcher.
    // With two different formats a number shown as "4,5" on one side and "4.5" on the other would
    // fail without a fault in the search.
    const TextFormat fmt = tally::data::userTextFormat(locale);
    const bool turkic = tally::data::isTurkicLocale(locale);
    const std::uint32_t count = table->recordCount();
    const int fields = static_cast<int>(table->fields().size());

    // Records count from 1, so both lists have one entry more than there are records and entry 0
    // stays unused.
    std::vector<std::vector<QString>> shown(count + 1);
    std::vector<bool> deleted(count + 1);
    // These needles are tried on every sample, also where its text cannot hold them. The search
    // must then find nothing, just as the comparison does.
    QSet<QString> needles = {"ss",      "SS",     "ß", "k",  "K",  "i",   "I",   "ı", "İ",
                             "σ",       "ς",      "Σ", ",5", ".5", "4,5", "4.5", "5", "17.05",
                             "05.2024", "\uFFFD", "ǅ", "ǆ",  "𐐨",  "T",   "\\",  "A", "a"};
    for (std::uint32_t r = 1; r <= count; ++r) {
        auto raw = table->read(r);
        QVERIFY(raw);
        // Values of deleted records still yield needles. "Müller gone" stands only in record 10,
        // which is deleted, so the search for it has to come back empty although the bytes are in
        // the file.
        deleted[r] = raw->deleted();
        for (int f = 0; f < fields; ++f) {
            auto text = table->text(raw->view(), f, fmt);
            QVERIFY(text);
            const QString value = QString::fromStdString(*text);
            shown[r].push_back(value);
            // Cutting by code points keeps a surrogate pair whole, so that no needle is half a
            // character.
            const QList<uint> cps = value.toUcs4();
            needles << value;
            for (qsizetype at = 0; at < cps.size(); ++at) {
                // Cuts of one, two and three characters are taken from each position. "Köln" gives
                // 4 + 3 + 2 = 9 of them, besides the whole value.
                for (qsizetype n = 1; n <= 3 && at + n <= cps.size(); ++n) {
                    const QString cut = QString::fromUcs4(
                        reinterpret_cast<const char32_t*>(cps.constData() + at), n);
                    // The full mapping can change the length of a cut: toUpper turns "ß" into
                    // "SS", a needle that must not find "Straße". The locale's own toUpper can
                    // give something else again, as for the Turkish i.
                    needles << cut << cut.toUpper() << cut.toLower() << locale.toUpper(cut);
                }
            }
        }
    }
    // Empty fields put an empty needle in the set. By meantToMatch it would match every record,
    // while a find for nothing finds nothing, so it is left out here and tested in
    // findGoesRoundFromTheCurrentRecord.
    needles.remove(QString());

    QList<QStringList> fieldSets;
    QStringList all;
    for (const auto& f : table->fields()) {
        all << QString::fromStdString(f.name);
        fieldSets << QStringList{QString::fromStdString(f.name)};
    }
    fieldSets.prepend(all);

    int anchored = 0;
    int runs = 0;
    for (const QString& needle : needles) {
        // The two bits of mode run through the four combinations: 0 is neither option, 1 match
        // case, 2 whole field, 3 both. A table of four fields has five field sets, so each needle
        // is searched for in 20 ways.
        for (int mode = 0; mode < 4; ++mode) {
            const bool matchCase = (mode & 1) != 0;
            const bool whole = (mode & 2) != 0;
            for (const QStringList& set : fieldSets) {
                const FindQuery query{needle, set, matchCase, whole, locale};
                const FindMatcher matcher(*table, query, fmt);
                QList<std::uint32_t> expected;
                for (std::uint32_t r = 1; r <= count; ++r) {
                    // One matching field is enough, and the fields are compared one at a time.
                    // Text that only comes about where the bytes of one field run on into the next
                    // is therefore not expected, and a byte search that reported it would fail.
                    bool match = false;
                    for (const QString& name : set) {
                        const int f = table->fieldIndex(name.toStdString());
                        match = match || meantToMatch(shown[r][static_cast<std::size_t>(f)], needle,
                                                      matchCase, whole, turkic);
                    }
                    if (match && !deleted[r]) {
                        expected << r;
                    }
                }
                QList<std::uint32_t> forward;
                // The matcher returns one record or 0 for none, so the full list takes repeated
                // calls, each starting just past the last hit. For "müller" in the first sample
                // the hits are 1 and 2, and the call from 3 to 10 returns 0 since record 10 is
                // deleted.
                for (std::uint32_t from = 1; from <= count;) {
                    auto hit = matcher.find(from, count, false, {});
                    QVERIFY(hit);
                    if (*hit == 0) {
                        break;
                    }
                    forward << *hit;
                    from = *hit + 1;
                }
                QList<std::uint32_t> backward;
                // The numbers are unsigned, so the loop must end at 0 and not below: a hit on
                // record 1 sets the end to 0 and stops it. Prepending puts the hits in rising
                // order, ready to compare with the expected list.
                for (std::uint32_t to = count; to >= 1;) {
                    auto hit = matcher.find(1, to, true, {});
                    QVERIFY(hit);
                    if (*hit == 0) {
                        break;
                    }
                    backward.prepend(*hit);
                    to = *hit - 1;
                }
                const auto describe = [&](const QList<std::uint32_t>& l) {
                    QStringList out;
                    for (const std::uint32_t r : l) {
                        out << QString::number(r);
                    }
                    return out.join(',');
                };
                const QString why =
                    QStringLiteral(
                        "'%1' in %2, case %3, whole %4 (%5): expected [%6], forward "
                        "[%7], backward [%8]")
                        .arg(needle, set.join('+'))
                        .arg(matchCase)
                        .arg(whole)
                        .arg(QString::fromStdString(matcher.strategy()), describe(expected),
                             describe(forward), describe(backward));
                QVERIFY2(forward == expected && backward == expected, qPrintable(why));
                ++runs;
                // The strategy is counted because equal results alone prove little: a matcher that
                // decoded every record would pass the comparison too, without the byte search
                // having run.
                if (QString::fromStdString(matcher.strategy()).startsWith("anchor")) {
                    ++anchored;
                }
            }
        }
    }
    // The byte-level search was really put to the test where it applies.
    const bool decodes =
        std::any_of(s.fields.begin(), s.fields.end(),
                    [](const FieldSpec& f) {
                        // A single date or logical field exempts the whole sample from the count
                        // below, even though its text fields searched alone may still use an
                        // anchor.
                        return f.type == FieldType::Date || f.type == FieldType::Logical;
                    }) ||
        std::string_view(s.cpg) == "GB2312";
    if (!decodes) {
        // More than half of the runs must have used an anchor, so 50 of 100 is not enough and 51
        // is. The rest leaves room for needles that the sample's fields cannot show or that offer
        // no bytes to look for.
        QVERIFY2(
            anchored * 2 > runs,
            qPrintable(QStringLiteral("%1 of %2 runs used an anchor").arg(anchored).arg(runs)));
    }
}

// The number after "anchor" is the count of bytes the search can look for as they stand: 5 for
// "smith", 3 for "ABC北京" in code page 936. The first column is an index into samples().
void TestFind::strategyFollowsTheFields_data() {
    QTest::addColumn<int>("sample");
    QTest::addColumn<QString>("field");  // "" for all
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("strategy");
    QTest::newRow("letters in 1252: each one byte of two") << 0 << "NAME"
                                                           << "smith" << false << "anchor 5";
    QTest::newRow("numbers join the text fields") << 0 << ""
                                                  << "4,5" << false << "anchor 3";
    QTest::newRow("a character 1252 cannot show rules its text fields out")
        << 0 << "NAME"
        << "σ" << false << "none";
    // Without match case, k also stands for the Kelvin sign and s for the long s, which take three
    // and two bytes in UTF-8 instead of one. Of "kess" only the e is sure to be one byte, hence 1.
    QTest::newRow("UTF-8: the long s and the Kelvin sign break the anchor")
        << 7 << "NAME"
        << "kess" << false << "anchor 1";
    QTest::newRow("UTF-8, match case: every character stands for its bytes")
        << 7 << "NAME"
        << "kess" << true << "anchor 4";
    QTest::newRow("UTF-8: a character outside the BMP is four bytes") << 7 << "NAME"
                                                                      << "𐐨" << false << "anchor 4";
    QTest::newRow("936: ASCII only") << 8 << "NAME"
                                     << "ABC北京" << false << "anchor 3";
    QTest::newRow("936: no ASCII, no anchor") << 8 << "NAME"
                                              << "北京" << true << "decode";
    // A date is stored as year, month, day, so 17 May 2024 lies in the file as 20240517. The shown
    // "17.05" is nowhere among those bytes, and the field has to be turned into text before it can
    // be compared.
    QTest::newRow("a date is decoded") << 12 << ""
                                       << "17.05" << false << "decode";
    QTest::newRow("the text field alone is anchored") << 12 << "NAME"
                                                      << "x" << false << "anchor 1";
    QTest::newRow("a page known by name only is decoded") << 13 << "NAME"
                                                          << "ABC" << false << "decode";
}

void TestFind::strategyFollowsTheFields() {
    QFETCH(int, sample);
    QFETCH(QString, field);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(QString, strategy);
    const Sample& s = samples()[static_cast<std::size_t>(sample)];
    std::unique_ptr<Table> table = makeSample(s);
    QVERIFY(table);
    QStringList fields;
    for (const auto& f : table->fields()) {
        // An empty name in the data row takes all fields of the table, and another name takes just
        // the field so called.
        if (field.isEmpty() || field == QString::fromStdString(f.name)) {
            fields << QString::fromStdString(f.name);
        }
    }
    const QLocale locale(QString::fromLatin1(s.locale));
    // The fourth value turns whole-field matching off, so the strategies in the data rows hold for
    // part matches.
    const FindMatcher matcher(*table, {needle, fields, matchCase, false, locale},
                              tally::data::userTextFormat(locale));
    QCOMPARE(QString::fromStdString(matcher.strategy()), strategy);
}

void TestFind::multiBytePagesKeepAsciiApart_data() {
    QTest::addColumn<int>("page");
    for (const int page : {932, 936, 949, 950}) {
        QTest::newRow(qPrintable(QString::number(page))) << page;
    }
}

// What the anchor relies on in a multi-byte page: a pair of bytes that begins above ASCII
// never shows an ASCII character other than its own second byte, which then ends it.
void TestFind::multiBytePagesKeepAsciiApart() {
    QFETCH(int, page);
    auto cp = CodePage::get(page);
    QVERIFY(cp);
    QVERIFY((*cp)->isMultiByte());
    std::string out;
    // Starting at 0x80 takes in bytes that are a character by themselves. In code page 932 the
    // byte 0xB1 is the half-width ｱ, so 0xB1 0x41 shows "ｱA": there the A is the second byte read
    // on its own, which the check allows.
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0; trail < 0x100; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // decodeAppend adds to the string, so the text of the previous pair has to go first.
            out.clear();
            (*cp)->decodeAppend(out, std::string_view(pair, 2));
            QVERIFY(!out.empty());
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto b = static_cast<unsigned char>(out[i]);
                // In UTF-8 a byte below 0x80 is always an ASCII character of its own, never a part
                // of a longer one, so looking at single bytes is enough. For 0x95 0x5C in page
                // 932, which is 表, no such byte should turn up.
                if (b < 0x80) {
                    QVERIFY2(b == trail && i + 1 == out.size(),
                             qPrintable(QStringLiteral("%1 %2 shows ASCII %3")
                                            .arg(lead, 0, 16)
                                            .arg(trail, 0, 16)
                                            .arg(b, 0, 16)));
                }
            }
        }
    }
}

// Makes table T anew with two text fields and opens it as a record set, or returns nullptr if
// either step fails. Rows become records 1, 2, 3 and so on, while positions in the record set
// count from 0: the first row is record 1 at position 0.
std::unique_ptr<RecordSet> TestFind::openNames(const std::vector<std::vector<std::string>>& rows) {
    QFile::remove(QString::fromStdString(fixture::path(dir_, "T")));
    if (!fixture::makeTable(dir_, "T", {{"NAME", 20}, {"CITY", 20}}, rows)) {
        return nullptr;
    }
    auto rs = RecordSet::open(dir_.path(), "T");
    return rs ? std::move(rs.value()) : nullptr;
}

// Next from the current record to the last, then from the first round to the current record
// itself; Previous the other way; a wrap says so.
void TestFind::findGoesRoundFromTheCurrentRecord() {
    auto rs = openNames({{"Ann", "Leeds"},
                         {"Bob", "York"},
                         {"Smith", "Hull"},
                         {"Cy", "Bath"},
                         {"Dee", "Ely"},
                         {"smith", "Bury"},
                         {"Eve", "Smithy"},
                         {"Fay", "Ware"},
                         {"SMITH", "Wick"},
                         {"Gus", "Ross"}});
    QVERIFY(rs);
    const FindQuery q{"smith", {"NAME", "CITY"}, false, false, QLocale::c()};
    struct Step {
        FindDirection direction;
        int position;
        bool wrapped;
    };
    // The steps are one walk, each starting where the one before it stopped, so they cannot be
    // reordered. The matches stand at positions 2, 5, 6 (by its city, Smithy) and 8. Next from 8
    // goes round to 2, and Previous from 2 goes round to 8, both reported as wrapped.
    const std::vector<Step> steps = {
        {FindDirection::Next, 2, false},     {FindDirection::Next, 5, false},
        {FindDirection::Next, 6, false},     {FindDirection::Next, 8, false},
        {FindDirection::Next, 2, true},      {FindDirection::Previous, 8, true},
        {FindDirection::Previous, 6, false}, {FindDirection::Previous, 5, false},
        {FindDirection::Previous, 2, false}, {FindDirection::Previous, 8, true},
    };
    for (const Step& step : steps) {
        auto found = findRecord(*rs, q, step.direction);
        QVERIFY(found);
        QVERIFY(found->found());
        QCOMPARE(found->position, step.position);
        QCOMPARE(found->wrapped, step.wrapped);
        // findRecord only reports where the match is; the test itself moves there so that the next
        // step starts from it.
        QVERIFY(rs->setBookmark(found->bookmark));
    }
    // The only match is the current record: found again after going round.
    QVERIFY(rs->moveTo(3));
    const FindQuery only{"Bath", {"CITY"}, false, false, QLocale::c()};
    for (const FindDirection d : {FindDirection::Next, FindDirection::Previous}) {
        auto found = findRecord(*rs, only, d);
        QVERIFY(found);
        QCOMPARE(found->position, 3);
        QVERIFY(found->wrapped);
    }
    auto none = findRecord(*rs, {"Jones", {"NAME", "CITY"}, false, false, QLocale::c()},
                           FindDirection::Next);
    QVERIFY(none);
    QVERIFY(!none->found());
    // An empty needle finds nothing. Taken as a part of the text it would otherwise match the next
    // record, whatever it holds.
    auto empty = findRecord(*rs, {"", {"NAME"}, false, false, QLocale::c()}, FindDirection::Next);
    QVERIFY(empty && !empty->found());
}

void TestFind::findInOneFieldWholeOrPart() {
    auto rs = openNames({{"Hull", "York"}, {"Bob", "Hull"}, {"Hullam", "Hullbridge"}});
    QVERIFY(rs);
    QVERIFY(rs->moveFirst());
    struct Case {
        FindQuery query;
        int position;
    };
    // The record set stays on the first record throughout, so the cases do not depend on each
    // other. Position -1 means not found. In the second case the first record's own "Hull" comes
    // last in the round, so "Hullam" at position 2 is found before it.
    const std::vector<Case> cases = {
        {{"hull", {"NAME", "CITY"}, false, false, QLocale::c()}, 1},  // all fields, part
        {{"hull", {"NAME"}, false, false, QLocale::c()}, 2},          // one field
        {{"hull", {"NAME"}, false, true, QLocale::c()}, 0},           // whole: itself, wrapped
        {{"hull", {"CITY"}, false, true, QLocale::c()}, 1},
        {{"HULL", {"CITY"}, true, false, QLocale::c()}, -1},  // match case
        {{"Hull", {"CITY"}, true, false, QLocale::c()}, 1},
        {{"hull", {"PHONE"}, false, false, QLocale::c()}, -1},  // a field the table lacks
    };
    for (const Case& c : cases) {
        auto found = findRecord(*rs, c.query, FindDirection::Next);
        QVERIFY(found);
        QCOMPARE(found->position, c.position);
    }
}

// Records deleted through the record set, by another user after the index was built (found
// by their flag), and records the record set knows as deleted though another program has
// brought them back are all passed over.
void TestFind::deletedRecordsAreNeverFound() {
    // moveTo counts positions from 0 and bookmarks count records from 1, so moveTo(1) below
    // deletes record 2. The three Kims are then lost one by one: record 2 through this record set
    // and record 3 by the other user, which leaves record 4 as the first hit.
    auto rs = openNames({{"Ann", "x"}, {"Kim", "x"}, {"Kim", "y"}, {"Kim", "z"}, {"Lou", "x"}});
    QVERIFY(rs);
    QVERIFY(rs->moveTo(1));
    QVERIFY(rs->deleteCurrent());
    QVERIFY(rs->moveFirst());
    auto other = fixture::otherUser(dir_, "T");
    QVERIFY(other);
    QVERIFY(other->setDeleted(3, true));
    const FindQuery q{"kim", {"NAME"}, false, false, QLocale::c()};
    auto found = findRecord(*rs, q, FindDirection::Next);
    QVERIFY(found);
    QCOMPARE(found->bookmark.recno, 4);
    QVERIFY(other->setDeleted(4, true));
    QVERIFY(other->setDeleted(2, false));  // back in the file, not in this record set
    // Records 3 and 4 now carry the flag in the file. Record 2 no longer does, but this record set
    // still counts it as deleted, so neither source alone would give the right answer: both must
    // agree that a record is live.
    found = findRecord(*rs, q, FindDirection::Next);
    QVERIFY(found);
    QVERIFY(!found->found());
}

// A new record begun by Add is not looked at (its values are only pending); with it current
// the find looks through all stored records from the first, and Previous from the last.
void TestFind::newRecordIsNotSearched() {
    auto rs = openNames({{"Kim", "a"}, {"Ann", "b"}, {"Kim", "c"}});
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    rs->setPending(rs->fieldIndex("NAME"), "Zed");
    auto found =
        findRecord(*rs, {"zed", {"NAME"}, false, false, QLocale::c()}, FindDirection::Next);
    QVERIFY(found && !found->found());
    // The new record has no place among the stored ones, so the search starts at an end of the
    // table and not in its middle. Next meets the Kim at position 0 and Previous the one at
    // position 2, and neither counts as having gone round.
    found = findRecord(*rs, {"kim", {"NAME"}, false, false, QLocale::c()}, FindDirection::Next);
    QVERIFY(found);
    QCOMPARE(found->position, 0);
    QVERIFY(!found->wrapped);
    found = findRecord(*rs, {"kim", {"NAME"}, false, false, QLocale::c()}, FindDirection::Previous);
    QVERIFY(found);
    QCOMPARE(found->position, 2);
    QVERIFY(!found->wrapped);
    QVERIFY(rs->isNew());  // looking moved nothing
}

// The engine's block reads, both ways, with records of a length that does not divide the
// block: every record once, in runs that follow each other.
void TestFind::scanBlocksCoversTheRangeInOrder() {
    const QString path = QDir(dir_.path()).filePath("blocks.dbf");
    QFile::remove(path);
    // The widths add up to 503, and with the deletion flag a record takes 504 bytes. Records 7 to
    // 4990 are then about 2.5 million bytes, enough for the scan to need more than one run, which
    // is checked below.
    QVERIFY(Table::create(path.toStdString(), {c("NAME", 250), c("PAD", 250), c("X", 3)}));
    auto t = Table::open(path.toStdString());
    QVERIFY(t);
    std::vector<std::vector<std::string>> rows;
    // The first field holds the record's own number, so the bytes handed over show which record
    // they really are.
    for (int i = 1; i <= 5000; ++i) {
        rows.push_back({std::to_string(i), "", ""});
    }
    QVERIFY((*t)->appendMany(rows, TextFormat::iso()));
    const std::size_t rl = (*t)->recordLength();
    for (const bool backward : {false, true}) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
        // The callback has to return a bool, and QVERIFY would return without a value, so failures
        // are gathered here and checked after the scan.
        bool readRight = true;
        QVERIFY((*t)->scanBlocks(
            7, 4990, backward, [&](std::uint32_t recno, std::uint32_t n, std::string_view bytes) {
                runs.emplace_back(recno, n);
                readRight = readRight && bytes.size() == n * rl;
                for (std::uint32_t k = 0; k < n && readRight; ++k) {
                    // Inside a run the records stand in rising order in both directions; going
                    // backward changes only the order of the runs. The k-th record of the bytes
                    // must therefore be recno + k.
                    auto v = (*t)->text(bytes.substr(k * rl, rl), 0, TextFormat::iso());
                    readRight = v && *v == std::to_string(recno + k);
                }
                return true;
            }));
        QVERIFY(readRight);
        QVERIFY(runs.size() > 1);
        // The runs follow each other without a gap, from the first or from the last.
        std::uint32_t expect = backward ? 4990 : 7;
        // expect is the record number the next run has to touch. Going backward, a run of 91
        // records from 4900 ends at 4900 + 91 - 1 = 4990, and the next must end at 4899. A gap or
        // an overlap breaks the chain at once.
        for (const auto& [recno, n] : runs) {
            if (backward) {
                QCOMPARE(recno + n - 1, expect);
                expect = recno - 1;
            } else {
                QCOMPARE(recno, expect);
                expect = recno + n;
            }
        }
        // One past the far end of the range: 6 below record 7, or 4991 above record 4990. This
        // shows that the last run reached the end and did not go beyond it.
        QCOMPARE(expect, backward ? 6U : 4991U);
    }
}

// A record this record set deleted, which another program has since brought back in the
// file, stays out of the live records where it stands inside the records looked through.
void TestFind::aRecordBroughtBackBehindTheRecordSetIsNotFound() {
    // moveTo(2) deletes record 3, which the other user then restores in the file. It lies between
    // the live records 2 and 4, so a search over that stretch reads its bytes and finds "Kim"
    // there with no flag set. Only the record set's own knowledge keeps it out.
    auto rs = openNames({{"Ann", "x"}, {"Kim", "x"}, {"Kim", "y"}, {"Lou", "x"}, {"Kim", "z"}});
    QVERIFY(rs);
    QVERIFY(rs->moveTo(2));
    QVERIFY(rs->deleteCurrent());
    QVERIFY(fixture::otherUser(dir_, "T")->setDeleted(3, false));
    QVERIFY(rs->moveLast());
    const FindQuery q{"kim", {"NAME"}, false, false, QLocale::c()};
    auto found = findRecord(*rs, q, FindDirection::Previous);
    QVERIFY(found);
    QCOMPARE(found->bookmark.recno, 2);
    // Record 2 is at position 1. The search began at the last record, number 5, and came down past
    // record 3.
    QCOMPARE(found->position, 1);
    QVERIFY(rs->moveFirst());
    found = findRecord(*rs, q, FindDirection::Next);
    QVERIFY(found);
    QCOMPARE(found->bookmark.recno, 2);
    QVERIFY(rs->setBookmark(found->bookmark));
    found = findRecord(*rs, q, FindDirection::Next);
    QVERIFY(found);
    QCOMPARE(found->bookmark.recno, 5);
}

// Turkish and Azerbaijani fold I to the dotless ı (so "ISTANBUL" is not "istanbul" there);
// other languages fold I to i and leave İ as it is.
void TestFind::turkicRuleFollowsTheLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("turkic");
    QTest::newRow("Turkish") << "tr_TR" << true;
    QTest::newRow("Azerbaijani") << "az_AZ" << true;
    QTest::newRow("English") << "en_US" << false;
    QTest::newRow("German") << "de_DE" << false;
}

void TestFind::turkicRuleFollowsTheLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, turkic);
    const QLocale l(locale);
    QCOMPARE(tally::data::isTurkicLocale(l), turkic);
    QCOMPARE(tally::data::foldForFind(U'I', tally::data::isTurkicLocale(l)),
             turkic ? U'\u0131' : U'i');
    // NAME holds "İstanbul", "istanbul", ...: "ISTANBUL" finds the second only without the rule.
    std::unique_ptr<Table> table = makeSample(samples()[2]);
    QVERIFY(table);
    // Only NAME is searched, because the CITY of the first record is "ISTANBUL" and would match
    // under either rule. Without the Turkic rule the needle folds to "istanbul" and finds record
    // 2, while the İ of record 1 stays as it is. With the rule it folds to "ıstanbul", which no
    // name holds, so the result is 0.
    const FindMatcher matcher(*table, {"ISTANBUL", {"NAME"}, false, false, l},
                              tally::data::userTextFormat(l));
    auto found = matcher.find(1, table->recordCount(), false, {});
    QVERIFY(found);
    QCOMPARE(*found, turkic ? 0U : 2U);
}

// A match that ends with the last byte of the table is found, whichever bytes the scan looks
// for. The near misses around it (each one letter off) make the two rarest bytes common
// together, so that the scan looks for the whole word as a string.
void TestFind::matchInTheLastBytesOfTheTableIsFound_data() {
    QTest::addColumn<int>("nearMisses");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::newRow("a few rows, any case") << 3 << "smith" << false;
    QTest::newRow("a few rows, match case") << 3 << "Smith" << true;
    QTest::newRow("near misses, match case: the word as a string") << 2000 << "Smith" << true;
    QTest::newRow("near misses, any case") << 2000 << "smith" << false;
    QTest::newRow("the last letter alone") << 2000 << "h" << true;
}

void TestFind::matchInTheLastBytesOfTheTableIsFound() {
    QFETCH(int, nearMisses);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    const QString path = QDir(dir_.path()).filePath("lastbytes.dbf");
    QFile::remove(path);
    // The only field is exactly as wide as "Smith", so no padding follows the word and the match
    // in the last record ends with that record's last byte.
    QVERIFY(Table::create(path.toStdString(), {c("NAME", 5)}));
    {
        auto t = Table::open(path.toStdString());
        QVERIFY(t);
        // Each row has one letter replaced, so no miss matches the word, yet a given pair of its
        // letters stays in place in three of the five. With 2000 misses that makes 1200 rows in
        // which the two bytes stand together without a match.
        const char* misses[] = {"Xmith", "SXith", "SmXth", "SmiXh", "SmitX"};
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < nearMisses; ++i) {
            rows.push_back({misses[i % 5]});
        }
        rows.push_back({"Smith"});
        QVERIFY((*t)->appendMany(rows, TextFormat::iso()));
    }
    auto t = Table::open(path.toStdString(), tally::dbase::OpenMode::ReadOnly);
    QVERIFY(t);
    const std::uint32_t last = (*t)->recordCount();
    const FindMatcher matcher(**t, {needle, {"NAME"}, matchCase, false, QLocale::c()},
                              TextFormat::iso());
    for (const bool backward : {false, true}) {
        // Most of the near misses hold an h, so for that needle the search is confined to the last
        // record. The longer needles match no miss and are searched for from record 1, where the
        // only right answer is again the last.
        const std::uint32_t first = needle == "h" ? last : 1;
        auto found = matcher.find(first, last, backward, {});
        QVERIFY(found);
        QCOMPARE(*found, last);
    }
}

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
