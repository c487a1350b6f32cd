// Other programs that read and write dBASE files agree with the engine, value for value:
// GDAL (ogr2ogr) and python's dbf module read what the engine reads, in tables other programs
// wrote in their own way and in the tables the engine writes itself; and the engine reads what
// they write, in every code page they write, and they read what it appends to their tables.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "data/dbase/check.h"
#include "data/dbase/table.h"
#include "fixtures.h"

using namespace tally::dbase;
using namespace fixtures;

namespace {

// Debian's python3 with its python3-dbf package (not whatever python3 comes first on PATH).
const char* const kPython = "/usr/bin/python3";

// Prints a table as python's dbf module reads it: field names, then each record with its
// deletion flag and its values as this engine writes them in ISO form (numbers with the
// field's decimals, dates YYYY-MM-DD, logicals T or F, text without its padding).
const char* const kDbfReader = R"(
import dbf, json, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
out = {"codepage": t.codepage.name, "fields": [n.upper() for n in t.field_names], "records": []}
for r in t:
    values = []
    for n in t.field_names:
        kind, length, decimals, _ = t.field_info(n)
        v = r[n]
        if v is None:
            s = ""
        elif kind in (ord("N"), ord("F")):
            s = "%.*f" % (decimals, v)
        elif kind == ord("D"):
            s = v.isoformat()
        elif kind == ord("L"):
            s = "T" if v else "F"
        elif kind == ord("C"):
            s = v.rstrip(" ")
        else:
            s = v
        values.append(s)
    out["records"].append({"deleted": dbf.is_deleted(r), "values": values})
t.close()
print(json.dumps(out, ensure_ascii=False))
)";

// Writes a table with python's dbf module: argv[1] the path, argv[2] a JSON object with the
// field list ("NAME C(12); AMT N(9,2)"), the code page, the rows (text as typed, "" blank)
// and the numbers (1-based) of the records to delete. With "append": true the table exists
// and the rows are added to it.
const char* const kDbfWriter = R"(
import dbf, json, sys, datetime
spec = json.loads(sys.argv[2])
if spec.get("append"):
    t = dbf.Table(sys.argv[1])
else:
    t = dbf.Table(sys.argv[1], spec["fields"], codepage=spec["codepage"], dbf_type="db3")
t.open(dbf.READ_WRITE)
for row in spec["rows"]:
    values = []
    for n, text in zip(t.field_names, row):
        kind = t.field_info(n)[0]
        if text == "":
            values.append(None if kind in (ord("N"), ord("D"), ord("L")) else "")
        elif kind == ord("N"):
            values.append(float(text))
        elif kind == ord("D"):
            values.append(datetime.date.fromisoformat(text))
        elif kind == ord("L"):
            values.append(text == "T")
        else:
            values.append(text)
    t.append(tuple(values))
for k in spec.get("delete", []):
    dbf.delete(t[k - 1])
t.close()
)";

// Prints a table as the dbfread module reads it (it reads every xBase format, Visual FoxPro
// and FoxPro's .fpt memos included): field names, then the live records and the deleted ones,
// each value as this engine shows it in ISO form: numbers as Python writes them (compared as
// numbers), dates YYYY-MM-DD, times "YYYY-MM-DD HH:MM:SS" (".mmm" with milliseconds),
// logicals T or F, bytes as upper-case hex digits, a null "". dbfread leaves Visual FoxPro's
// _NullFlags to its caller: the bits are applied here, a Varchar or Varbinary taking one for
// its length, then a nullable field one for its null.
const char* const kDbfreadReader = R"(
import dbfread, json, sys, datetime, decimal
t = dbfread.DBF(sys.argv[1], ignore_missing_memofile=True)
fields = [f for f in t.fields if f.type != '0']
def text(v):
    if v is None: return ""
    if isinstance(v, bool): return "T" if v else "F"
    if isinstance(v, datetime.datetime):
        s = v.strftime("%Y-%m-%d %H:%M:%S")
        return s + (".%03d" % (v.microsecond // 1000) if v.microsecond else "")
    if isinstance(v, datetime.date): return v.isoformat()
    if isinstance(v, bytes): return v.hex().upper()
    if isinstance(v, float): return repr(v)
    return str(v)
def values(r):
    flags = int.from_bytes(r.get("_NULLFLAGS", b""), "little")
    out, bit = [], 0
    for f in fields:
        v = r[f.name]
        if f.type in "VQ": bit += 1
        if t.header.dbversion in (0x30, 0x31, 0x32) and f.reserved1 & 2:
            if flags >> bit & 1: v = None
            bit += 1
        out.append(text(v))
    return out
print(json.dumps({"fields": [f.name for f in fields],
                  "live": [values(r) for r in t.records],
                  "deleted": [values(r) for r in t.deleted]}, ensure_ascii=False))
)";

// Writes a table with python's dbf module in the format it is given (argv[2], JSON: "type" as
// python names it, "fields", "codepage", "rows" of Python expressions, "delete" 1-based).
const char* const kDbfTypesWriter = R"(
import dbf, json, sys, datetime
from decimal import Decimal
from dbf import Null
spec = json.loads(sys.argv[2])
t = dbf.Table(sys.argv[1], spec["fields"], codepage=spec["codepage"], dbf_type=spec["type"])
t.open(dbf.READ_WRITE)
for row in spec["rows"]:
    t.append(tuple(eval(v) for v in row))
for k in spec.get("delete", []):
    dbf.delete(t[k - 1])
t.close()
)";

struct Run {
    int code = -1;
    QByteArray out;
    QString err;
};

Run run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// Rows of CSV as GDAL writes it (LF or CRLF, quotes doubled inside quoted fields).
QList<QStringList> parseCsv(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// The table as GDAL reads it: field names first, then the live records (dates as the engine
// writes them).
QList<QStringList> gdalRows(const QString& path) {
    const Run r = run("ogr2ogr", {"-f", "CSV", "/vsistdout/", path});
    if (r.code != 0) {
        qWarning("ogr2ogr: %s", qPrintable(r.err));
        return {};
    }
    QList<QStringList> rows = parseCsv(r.out);
    // GDAL ends the header of a one-column file with a comma.
    if (rows.size() > 1 && rows[0].size() == 2 && rows[0][1].isEmpty() && rows[1].size() == 1)
        rows[0].removeLast();
    static const QRegularExpression gdalDate("^(\\d{4})/(\\d\\d)/(\\d\\d)$");
    for (qsizetype k = 1; k < rows.size(); ++k)
        for (QString& v : rows[k])
            v.replace(gdalDate, "\\1-\\2-\\3");
    return rows;
}

// The same as the engine reads it: names, then the live records.
QList<QStringList> ourRows(const Table& t, bool deletedToo = false) {
    QList<QStringList> rows;
    QStringList names;
    for (const auto& f : t.fields())
        names << QString::fromStdString(f.name);
    rows << names;
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
        if (!deletedToo && t.read(r)->deleted())
            continue;
        rows << QString::fromStdString(rowText(t, r)).split('|');
    }
    return rows;
}

// The table as python's dbf module reads it: names, then every record, deleted ones marked by
// a "*" before their values.
QList<QStringList> pythonRows(const QString& path) {
    const Run r = run(kPython, {"-c", kDbfReader, path});
    if (r.code != 0) {
        qWarning("python dbf: %s", qPrintable(r.err));
        return {};
    }
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    QList<QStringList> rows;
    QStringList names;
    for (const auto& n : doc["fields"].toArray())
        names << n.toString();
    rows << names;
    for (const auto& rec : doc["records"].toArray()) {
        QStringList values;
        for (const auto& v : rec.toObject()["values"].toArray())
            values << v.toString();
        if (rec.toObject()["deleted"].toBool())
            values.prepend("*");
        rows << values;
    }
    return rows;
}

// Our rows of every record, deleted ones marked as pythonRows() marks them.
QList<QStringList> ourRowsMarked(const Table& t) {
    QList<QStringList> rows = ourRows(t, true);
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r)
        if (t.read(r)->deleted())
            rows[qsizetype(r)].prepend("*");
    return rows;
}

// The table as dbfread reads it: names, the live records, the deleted ones.
struct DbfreadTable {
    QStringList names;
    QList<QStringList> live, deleted;
};

DbfreadTable dbfreadRows(const QString& path) {
    DbfreadTable out;
    const Run r = run(kPython, {"-c", kDbfreadReader, path});
    if (r.code != 0) {
        qWarning("dbfread: %s", qPrintable(r.err));
        return out;
    }
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    for (const auto& n : doc["fields"].toArray())
        out.names << n.toString();
    for (const char* part : {"live", "deleted"}) {
        for (const auto& rec : doc[part].toArray()) {
            QStringList values;
            for (const auto& v : rec.toArray())
                values << v.toString();
            (QByteArray(part) == "live" ? out.live : out.deleted) << values;
        }
    }
    return out;
}

// The same as the engine reads it.
DbfreadTable engineRows(const Table& t) {
    DbfreadTable out;
    for (const auto& f : t.fields())
        out.names << QString::fromStdString(f.name);
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r)
        (t.read(r)->deleted() ? out.deleted : out.live)
            << QString::fromStdString(rowText(t, r)).split('|');
    return out;
}

bool writeTypesWithPython(const QString& path, const QJsonObject& spec) {
    const Run r =
        run(kPython, {"-c", kDbfTypesWriter, path,
                      QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    if (r.code != 0)
        qWarning("python dbf: %s", qPrintable(r.err));
    return r.code == 0;
}

bool writeWithPython(const QString& path, const QJsonObject& spec) {
    const Run r =
        run(kPython, {"-c", kDbfWriter, path,
                      QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    if (r.code != 0)
        qWarning("python dbf: %s", qPrintable(r.err));
    return r.code == 0;
}

const QString kMemo = QString(600, QChar('m')) + "\r\nÄnderung: € Ende";

// Rows of two readers agree: the same text, or numbers that are equal.
bool sameRows(const QList<QStringList>& ours, const QList<QStringList>& theirs) {
    if (ours.size() != theirs.size())
        return false;
    for (qsizetype r = 0; r < ours.size(); ++r) {
        if (ours[r].size() != theirs[r].size())
            return false;
        for (qsizetype k = 0; k < ours[r].size(); ++k) {
            bool a = false, b = false;
            const double x = ours[r][k].toDouble(&a), y = theirs[r][k].toDouble(&b);
            if (ours[r][k] != theirs[r][k] && !(a && b && x == y))
                return false;
        }
    }
    return true;
}

QString show(const QList<QStringList>& rows) {
    QStringList lines;
    for (const auto& r : rows)
        lines << r.join('|');
    return lines.join('\n');
}

}  // namespace

class TestPeers : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int serial_ = 0;

    QString freshPath(const QString& stem) {
        return dir_.filePath(QString("%1%2.dbf").arg(stem).arg(++serial_));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("ogr2ogr").isEmpty(),
                 "GDAL's ogr2ogr is needed (scripts/deps.sh --test)");
        QVERIFY2(run(kPython, {"-c", "import dbf"}).code == 0,
                 "python3-dbf is needed (scripts/deps.sh --test)");
        QVERIFY2(run(kPython, {"-c", "import dbfread"}).code == 0,
                 "python3-dbfread is needed (scripts/deps.sh --test)");
    }

    // Tables other programs wrote in their own way, and in other code pages: GDAL shows the
    // same field names and values.
    void gdalReadsWhatWeRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("cpg");  // empty: none
        const QList<QByteArray> ab = {pad("Alice", 10), pad("Bob", 10)};
        const QList<Desc> name10 = {{"NAME", 'C', 10}};
        QTest::newRow("a 0x0A in place of the 0x0D")
            << dbf(name10, ab, 0x03, "\x0A") << QByteArray();
        QTest::newRow("nothing after the descriptors") << dbf(name10, ab, 0x03, "") << QByteArray();
        QTest::newRow("a 0x00 after the 0x0D")
            << dbf(name10, ab, 0x03, QByteArray("\x0D\x00", 2)) << QByteArray();
        QTest::newRow("a 0x00 in place of the 0x0D")
            << dbf({{"NAME", 'C', 10}, {"N", 'N', 3}},
                   {pad("Alice", 10) + "  1", pad("Bob", 10) + "  2", pad("Cy", 10) + "  3"}, 0x03,
                   QByteArray("\x00", 1))
            << QByteArray();
        QTest::newRow("a hyphen in a field name")
            << dbf({{"my-field", 'C', 4}}, {"abcd"}) << QByteArray();
        QTest::newRow("a numeric field wider than 32")
            << dbf({{"BIG", 'N', 40, 2}}, {QByteArray(36, ' ') + "1.50"}) << QByteArray();
        QTest::newRow("1252 by the driver byte 0x03")
            << dbf(name10, {pad("\x80 caf\xE9 \x93q\x94", 10)}, 0x03) << QByteArray();
        QTest::newRow("Cyrillic names and text by the driver byte 0x65 (866)")
            << dbf({{"\x88\xAC\xEF", 'C', 6}}, {pad("\x88\xA2\xA0\xAD", 6)}, 0x65) << QByteArray();
        QTest::newRow("Big5 names and text by the driver byte 0x78")
            << dbf({{"\xA9\x6D\xA6\x57", 'C', 8}}, {pad("\xA4\xFD\xA4\x70\xA9\xFA", 8)}, 0x78)
            << QByteArray();
        QTest::newRow("GBK by the driver byte 0x4D")
            << dbf(name10, {pad("\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4", 10)}, 0x4D) << QByteArray();
        QTest::newRow("Shift-JIS by the driver byte 0x7B")
            << dbf(name10, {pad("\x93\xFA\x96\x7B\x8C\xEA", 10)}, 0x7B) << QByteArray();
        QTest::newRow("UHC by the driver byte 0x79")
            << dbf(name10, {pad("\xC7\xD1\xB1\xB9\xBE\xEE", 10)}, 0x79) << QByteArray();
        QTest::newRow("a .cpg naming GBK over the driver byte 0x57")
            << dbf(name10, {pad("\xB2\xE2\xCA\xD4", 10)}, 0x57) << QByteArray("GBK\r\n");
        QTest::newRow("a .cpg saying UTF-8")
            << dbf({{"\xE2\x98\x83", 'C', 12}}, {pad("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", 12)})
            << QByteArray("UTF-8");
        QTest::newRow("a .cpg saying ISO 8859-1: 0x80 is a control, not the euro sign")
            << dbf(name10, {pad("\x80 caf\xE9", 10)}, 0x03) << QByteArray("ISO 88591");
    }

    void gdalReadsWhatWeRead() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, cpg);
        const QString path = freshPath("g");
        QVERIFY(writeAll(path, file));
        if (!cpg.isEmpty())
            QVERIFY(writeAll(path.chopped(4) + ".cpg", cpg));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        const auto ours = ourRows(**t);
        QVERIFY(ours.size() > 1);
        QCOMPARE(gdalRows(path), ours);
    }

    // GDAL writes a table from CSV in a code page (by .cpg, or by the driver byte alone): the
    // engine reads the text it was given, and what the engine appends GDAL reads back, unless
    // the code page cannot hold it.
    void weReadWhatGdalWrites_data() {
        QTest::addColumn<QString>("encoding");  // GDAL's ENCODING; "" its default
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("codePage");  // as the engine names it
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("refusal");  // "" when the append goes in
        QTest::newRow("CP1252 by .cpg") << "CP1252"
                                        << "5 € “q” café"
                                        << "1252"
                                        << "Žalud €"
                                        << "";
        QTest::newRow("UTF-8 by .cpg") << "UTF-8"
                                       << "☃ 测试 Müller"
                                       << "UTF-8"
                                       << "€ 日本語"
                                       << "";
        QTest::newRow("ISO-8859-1 by .cpg: it holds no euro sign")
            << "ISO-8859-1"
            << "café Müller ÿ"
            << "ISO-8859-1"
            << "5 €"
            << "NAME: the character '€' (U+20AC) cannot be stored in code page ISO-8859-1";
        QTest::newRow("CP936 by .cpg") << "CP936"
                                       << "测试中文"
                                       << "936"
                                       << "北京"
                                       << "";
        QTest::newRow("CP866 by .cpg") << "CP866"
                                       << "Иван Петров"
                                       << "866"
                                       << "Ёлка"
                                       << "";
        QTest::newRow("GBK by the driver byte 0x4D alone") << "LDID/77"
                                                           << "测试"
                                                           << "936"
                                                           << "中文"
                                                           << "";
        QTest::newRow("GDAL's default, driver byte 0x57, read as 1252") << ""
                                                                        << "café Müller"
                                                                        << "1252"
                                                                        << "Zoë"
                                                                        << "";
        QTest::newRow("GDAL's default 0x57 takes no euro sign, which GDAL would read as a control")
            << ""
            << "café"
            << "1252"
            << "5 € “q”"
            << "NAME: the character '€' (U+20AC) is not written into this table: its language "
               "driver byte 0x57 makes GDAL read it as ISO-8859-1, where that byte is a control "
               "character (a .cpg file beside the table holding 1252 lets every program read it "
               "as 1252)";
    }

    void weReadWhatGdalWrites() {
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        QFETCH(QString, codePage);
        QFETCH(QString, appended);
        QFETCH(QString, refusal);
        QTemporaryDir folder;
        const QString csv = folder.filePath("in.csv");
        QVERIFY(writeAll(csv, ("NAME,CITY\n\"" + text + "\",Rye\n").toUtf8()));
        const QString path = folder.filePath("gdal.dbf");
        QStringList args{"-f", "ESRI Shapefile", path, csv};
        if (!encoding.isEmpty())
            args << "-lco"
                 << "ENCODING=" + encoding;
        const Run made = run("ogr2ogr", args);
        QVERIFY2(made.code == 0, qPrintable(made.err));

        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->codePageName()), codePage);
        QVERIFY((*t)->warnings().empty());
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), text + "|Rye");

        auto added = (*t)->append({str(appended), "Ely"}, TextFormat::iso());
        if (!refusal.isEmpty()) {
            QVERIFY(!added);
            QCOMPARE(QString::fromStdString(added.status().message()), refusal);
            QCOMPARE(gdalRows(path).size(), 2);
            return;
        }
        QVERIFY2(added, added.status().message().c_str());
        const auto rows = gdalRows(path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QStringList({text, "Rye"}));
        QCOMPARE(rows[2], QStringList({appended, "Ely"}));
    }

    // A table the engine creates (language driver 0x03), with text 1252 holds beyond Latin-1,
    // a change and a deletion: GDAL reads the same live records, python's dbf module the same
    // records with the same deletion flags and memos, and what python appends the engine reads.
    void peersReadTheTablesWeWrite() {
        const QString path = freshPath("ours");
        QVERIFY(makeTable(path, {{"NAME", FieldType::Character, 20},
                                 {"AMT", FieldType::Numeric, 12, 2},
                                 {"DAY", FieldType::Date},
                                 {"OK", FieldType::Logical},
                                 {"NOTES", FieldType::Memo}}));
        auto t = Table::open(str(path));
        QVERIFY(t);
        const TextFormat iso = TextFormat::iso();
        QVERIFY((*t)->appendMany({{"5 € “q” Müller", "1200.5", "2024-02-29", "T", str(kMemo)},
                                  {"Gone – Œuvre", "-1", "", "F", "gone"},
                                  {"Zoë", "", "1999-12-31", "", ""}},
                                 iso));
        QVERIFY((*t)->setDeleted(2, true));
        auto r = (*t)->read(3);
        QVERIFY((*t)->update(3, *r, {std::string("Zoë Œ"), std::string("0.01")}, iso));

        // GDAL reads no memos: their block numbers stand in its NOTES column. An unknown
        // logical it shows as '?', as stored; the engine shows it blank.
        QList<QStringList> gdal = gdalRows(path);
        QList<QStringList> live = ourRows(**t);
        QCOMPARE(gdal.size(), live.size());
        for (qsizetype k = 0; k < gdal.size(); ++k) {
            QCOMPARE(gdal[k].size(), 5);
            gdal[k].removeLast();
            live[k].removeLast();
            if (gdal[k][3] == "?")
                gdal[k][3].clear();
        }
        QCOMPARE(gdal, live);
        QCOMPARE(pythonRows(path), ourRowsMarked(**t));

        QJsonObject more{{"append", true},
                         {"rows", QJsonArray{QJsonArray{"Ärger €", "7.25", "2000-01-01", "F",
                                                        "from python ‰"}}}};
        QVERIFY(writeWithPython(path, more));
        auto again = Table::open(str(path));
        QVERIFY(again);
        QVERIFY((*again)->warnings().empty());
        QCOMPARE((*again)->recordCount(), 4u);
        QCOMPARE(rowText(**again, 4), std::string("Ärger €|7.25|2000-01-01|F|from python ‰"));
        QCOMPARE(pythonRows(path), ourRowsMarked(**again));
    }

    // python's dbf module writes dBASE III tables with memos in the code pages it knows: the
    // engine reads them by the driver byte python writes, deleted record and memo included,
    // and python reads what the engine appends.
    void weReadWhatPythonDbfWrites_data() {
        QTest::addColumn<QString>("codepage");  // python's name
        QTest::addColumn<QString>("ours");      // the engine's
        QTest::addColumn<QString>("name");
        QTest::newRow("Windows ANSI") << "cp1252"
                                      << "1252"
                                      << "Zoë € “q”";
        QTest::newRow("DOS US") << "cp437"
                                << "437"
                                << "Zoë ½ ░";
        QTest::newRow("DOS Latin 1") << "cp850"
                                     << "850"
                                     << "Zoë ø Ã";
        QTest::newRow("DOS Latin 2") << "cp852"
                                     << "852"
                                     << "Łódź ő";
        QTest::newRow("DOS Cyrillic") << "cp866"
                                      << "866"
                                      << "Иван Ё";
        QTest::newRow("Windows Cyrillic") << "cp1251"
                                          << "1251"
                                          << "Иван Ђ";
        QTest::newRow("Windows Central European") << "cp1250"
                                                  << "1250"
                                                  << "Łódź Ř";
    }

    void weReadWhatPythonDbfWrites() {
        QFETCH(QString, codepage);
        QFETCH(QString, ours);
        QFETCH(QString, name);
        const QString path = freshPath("py");
        const QString memo = QString(600, QChar('m')) + "\r\n" + name;
        const QJsonObject spec{
            {"fields", "NAME C(12); AMT N(9,2); DAY D; OK L; NOTES M"},
            {"codepage", codepage},
            {"rows", QJsonArray{QJsonArray{name, "12.5", "2024-03-07", "T", memo},
                                QJsonArray{"Gone", "-1", "", "F", ""},
                                QJsonArray{"Last", "", "", "", "short"}}},
            {"delete", QJsonArray{2}}};
        QVERIFY(writeWithPython(path, spec));
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->codePageName()), ours);
        QVERIFY((*t)->warnings().empty());
        QVERIFY((*t)->leniencies().empty());
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), name + "|12.50|2024-03-07|T|" + memo);
        QVERIFY((*t)->read(2)->deleted());
        QCOMPARE(QString::fromStdString(rowText(**t, 3)), QString("Last||||short"));

        QVERIFY((*t)->append({str(name), "-0.5", "1999-12-31", "F", str(name + " memo")},
                             TextFormat::iso()));
        QCOMPARE(pythonRows(path), ourRowsMarked(**t));
    }

    // Tables python's dbf module writes in the formats this program reads but does not write:
    // the engine shows the values dbfread reads, field by field, deleted records apart, and
    // refuses to open them for writing.
    void readOnlyFormatsReadAsDbfreadReadsThem_data() {
        QTest::addColumn<QJsonObject>("spec");
        QTest::addColumn<QString>("kind");
        QTest::newRow("Visual FoxPro: every type python writes, nulls, memos, a deleted record")
            << QJsonObject{{"type", "vfp"},
                           {"codepage", "cp1252"},
                           {"fields",
                            "NAME C(12) NULL; AMT Y; DBL B; CNT I NULL; WHEN T NULL; "
                            "DAY D; OK L; NUM N(8,2) NULL; FL F(10,3); NOTES M; PIC G"},
                           {"rows",
                            QJsonArray{
                                QJsonArray{"'Zoë € “q”'", "Decimal('-12.3456')", "1.5e-7", "-7",
                                           "datetime.datetime(2024,3,7,13,45,30)",
                                           "datetime.date(2024,2,29)", "True", "3.25", "0.125",
                                           "'memo ü ' * 40", "b'\\x00\\x01bin'"},
                                QJsonArray{"Null", "Decimal('0')", "0.0", "Null", "Null", "None",
                                           "None", "Null", "None", "''", "b''"},
                                QJsonArray{"'gone'", "Decimal('9999.99')", "-1e300", "-2147483647",
                                           "datetime.datetime(1999,12,31,23,59,59,"
                                           "5000)",
                                           "datetime.date(1900,1,1)", "False", "-0.5", "12345.678",
                                           "'gone memo'", "b'\\xff'"}}},
                           {"delete", QJsonArray{3}}}
            << "a Visual FoxPro table (version 0x30)";
        QTest::newRow("FoxPro with an .fpt memo file, code page 850")
            << QJsonObject{{"type", "fp"},
                           {"codepage", "cp850"},
                           {"fields", "NAME C(10); AMT N(9,2); DAY D; OK L; NOTES M; PIC G"},
                           {"rows",
                            QJsonArray{QJsonArray{"'Zoë ø'", "12.5", "datetime.date(2024,3,7)",
                                                  "True", "'fox ' * 300", "b'GIF89a'"},
                                       QJsonArray{"'Gone'", "-1", "None", "False", "''", "b''"}}},
                           {"delete", QJsonArray{2}}}
            << "a FoxPro table with an .fpt memo file (version 0xF5)";
    }

    void readOnlyFormatsReadAsDbfreadReadsThem() {
        QFETCH(QJsonObject, spec);
        QFETCH(QString, kind);
        const QString path = freshPath("ro");
        QVERIFY(writeTypesWithPython(path, spec));
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->readOnlyKind()), kind);
        QVERIFY((*t)->warnings().empty());
        const DbfreadTable theirs = dbfreadRows(path);
        const DbfreadTable ours = engineRows(**t);
        QCOMPARE(ours.names, theirs.names);
        QVERIFY2(sameRows(ours.live, theirs.live),
                 qPrintable(show(ours.live) + "\n--- dbfread ---\n" + show(theirs.live)));
        QVERIFY2(sameRows(ours.deleted, theirs.deleted),
                 qPrintable(show(ours.deleted) + "\n--- dbfread ---\n" + show(theirs.deleted)));
        QVERIFY(!ours.deleted.isEmpty());

        const QByteArray before = readAll(path);
        auto writable = Table::open(str(path));
        QVERIFY(!writable);
        QCOMPARE(writable.status().code(), tally::Status::Code::NotSupported);
        QVERIFY(writable.status().fault());
        QCOMPARE(writable.status().fault()->kind, tally::Fault::Kind::ReadOnlyFormat);
        QCOMPARE(QString::fromStdString(writable.status().fault()->entry), kind);
        QCOMPARE(readAll(path), before);
    }

    // Byte-built tables in code pages that only driver bytes name and in dBASE IV SQL's
    // versions: the engine reads what dbfread reads.
    void driverBytesAndVersionsAsDbfreadReadsThem_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("row");  // record 1 as the engine shows it
        const QList<Desc> name12 = {{"NAME", 'C', 12}};
        QTest::newRow("Mac Roman by the driver byte 0x04")
            << dbf(name12, {pad("M\x9Fller \xDB \xD2q\xD3", 12)}, 0x04) << "10000"
            << "Müller € “q”";
        QTest::newRow("Mac Cyrillic by the driver byte 0x96")
            << dbf(name12, {pad("\x8F\xF0\xE8\xE2\xE5\xF2", 12)}, 0x96) << "10007"
            << "Привет";
        QTest::newRow("Mac Central Europe by the driver byte 0x97") << dbf(name12,
                                                                           {pad("\xFC\x97"
                                                                                "d\x90",
                                                                                12)},
                                                                           0x97)
                                                                    << "10029"
                                                                    << "Łódź";
        QTest::newRow("Mac Greek by the driver byte 0x98")
            << dbf(name12, {pad("\xB6\xEC\xEC\xC0\xE4\xE1", 12)}, 0x98) << "10006"
            << "Ελλάδα";
        QByteArray sql = dbf({{"NAME", 'C', 6}, {"N", 'N', 4, 1}}, {"Ann    1.5", "Bob   -2.0"});
        sql[0] = 0x43;
        QTest::newRow("a dBASE IV SQL table (0x43)") << sql << "1252"
                                                     << "Ann|1.5";
        sql[0] = 0x63;
        QTest::newRow("a dBASE IV SQL system table (0x63)") << sql << "1252"
                                                            << "Ann|1.5";
    }

    void driverBytesAndVersionsAsDbfreadReadsThem() {
        QFETCH(QByteArray, file);
        QFETCH(QString, codePage);
        QFETCH(QString, row);
        const QString path = freshPath("drv");
        QVERIFY(writeAll(path, file));
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->codePageName()), codePage);
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), row);
        const DbfreadTable theirs = dbfreadRows(path);
        const DbfreadTable ours = engineRows(**t);
        QCOMPARE(ours.names, theirs.names);
        QVERIFY2(sameRows(ours.live, theirs.live),
                 qPrintable(show(ours.live) + "\n--- dbfread ---\n" + show(theirs.live)));
    }

    // Text in UTF-8 that no code-page mark names (python's dbf module writes the driver byte
    // 0xF0; GDAL, told no encoding, an empty .cpg) reads as written, with a warning; the
    // refusal to write names the .cpg that lets it be written, and once it is there, what the
    // engine appends GDAL reads back.
    void utf8ThatNothingNamesIsReadAsUtf8_data() {
        QTest::addColumn<QString>("writer");
        QTest::newRow("python's dbf module, driver byte 0xF0") << "python";
        QTest::newRow("GDAL without an encoding: driver 0x00 and an empty .cpg") << "gdal";
    }

    void utf8ThatNothingNamesIsReadAsUtf8() {
        QFETCH(QString, writer);
        QTemporaryDir folder;
        const QString path = folder.filePath("u8.dbf");
        const QString text = "Müller ☃ 测试";
        if (writer == "python") {
            QVERIFY(writeTypesWithPython(
                path, {{"type", "db3"},
                       {"codepage", "utf8"},
                       {"fields", "NAME C(24); CITY C(10)"},
                       {"rows", QJsonArray{QJsonArray{"'" + text + "'", "'Rye'"}}}}));
        } else {
            const QString csv = folder.filePath("in.csv");
            QVERIFY(writeAll(csv, ("NAME,CITY\n\"" + text + "\",Rye\n").toUtf8()));
            const Run made =
                run("ogr2ogr", {"-f", "ESRI Shapefile", path, csv, "-lco", "ENCODING="});
            QVERIFY2(made.code == 0, qPrintable(made.err));
            QCOMPARE(readAll(path.chopped(4) + ".cpg"), QByteArray());
        }
        auto t = Table::open(str(path));
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE(QString::fromStdString((*t)->codePageName()), QString("UTF-8"));
        QCOMPARE(QString::fromStdString(rowText(**t, 1)), text + "|Rye");
        QCOMPARE((*t)->warnings().size(), std::size_t(1));
        QVERIFY(QString::fromStdString((*t)->warnings()[0]).contains("valid UTF-8"));
        QVERIFY2(QString::fromStdString((*t)->writeRefusal()).contains("u8.cpg holding UTF-8") ||
                     QString::fromStdString((*t)->writeRefusal()).contains("(UTF-8, say)"),
                 (*t)->writeRefusal().c_str());
        QVERIFY(!(*t)->append({"x", "y"}, TextFormat::iso()));

        QVERIFY(writeAll(path.chopped(4) + ".cpg", "UTF-8"));
        auto named = Table::open(str(path));
        QVERIFY(named);
        QVERIFY((*named)->warnings().empty());
        QVERIFY((*named)->append({"Zoë €", "Ely"}, TextFormat::iso()));
        const auto rows = gdalRows(path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QStringList({text, "Rye"}));
        QCOMPARE(rows[2], QStringList({"Zoë €", "Ely"}));
    }

    // Without its memo file a table reads every other field: the same as dbfread (told to go
    // on without the memo file) and GDAL read.
    void missingMemoFileReadsTheOtherFields() {
        const QString path = freshPath("nomemo");
        QVERIFY(writeWithPython(path, {{"fields", "NAME C(12); AMT N(9,2); NOTES M"},
                                       {"codepage", "cp1252"},
                                       {"rows", QJsonArray{QJsonArray{"Zoë €", "12.5", "a memo"},
                                                           QJsonArray{"Bob", "", ""}}}}));
        QVERIFY(QFile::remove(path.chopped(4) + ".dbt"));
        auto t = Table::open(str(path), OpenMode::ReadOnly);
        QVERIFY2(t, t.status().message().c_str());
        QCOMPARE((*t)->warnings().size(), std::size_t(1));
        QVERIFY(QString::fromStdString((*t)->warnings()[0]).contains(".dbt is missing"));
        const DbfreadTable theirs = dbfreadRows(path);
        const DbfreadTable ours = engineRows(**t);
        QVERIFY2(sameRows(ours.live, theirs.live),
                 qPrintable(show(ours.live) + "\n--- dbfread ---\n" + show(theirs.live)));
        QList<QStringList> gdal = gdalRows(path);
        QCOMPARE(gdal.size(), 3);
        for (int r = 1; r <= 2; ++r)
            QCOMPARE(gdal[r].mid(0, 2), ours.live[r - 1].mid(0, 2));
    }

    // A memo file cut short (python's dbf module wrote it; then it lost its end, or all but
    // part of its header): appends with memos are refused, leaving both files as they were,
    // check names the faults, repair mends them, and new memos then go past every memo a
    // record points to. dbfread reads the old records' memos untouched by the new ones.
    void memosNeverLandOnARecordsMemo_data() {
        QTest::addColumn<int>("cutTo");
        QTest::addColumn<QString>("fault");
        QTest::newRow("cut to 900 bytes: record 1's memo open, record 2's gone")
            << 900
            << "the memo file ends inside a memo (no end marker 0x1A at its end), so a new memo "
               "would read as part of it";
        QTest::newRow("cut to 100 bytes, inside its header")
            << 100
            << "the memo file is cut short inside its header (100 bytes), so new memos would go "
               "where records' memos were";
    }

    void memosNeverLandOnARecordsMemo() {
        QFETCH(int, cutTo);
        QFETCH(QString, fault);
        const QString path = freshPath("cut");
        const QString dbt = path.chopped(4) + ".dbt";
        QVERIFY(writeWithPython(path, {{"fields", "NAME C(10); NOTES M"},
                                       {"codepage", "cp1252"},
                                       {"rows", QJsonArray{QJsonArray{"first", QString(600, 'm')},
                                                           QJsonArray{"second", "second memo"}}}}));
        QVERIFY(QFile::resize(dbt, cutTo));
        const QByteArray table = readAll(path), memo = readAll(dbt);
        {
            auto t = Table::open(str(path));
            QVERIFY(t);
            auto added = (*t)->append({"third", "first import"}, TextFormat::iso());
            QVERIFY(!added);
            QCOMPARE(added.status().code(), tally::Status::Code::Corruption);
            QVERIFY2(QString::fromStdString(added.status().message()).contains(fault),
                     added.status().message().c_str());
            QVERIFY(QString::fromStdString(added.status().message())
                        .endsWith("(tallydb check " + path + " --repair)"));
            QCOMPARE(readAll(path), table);
            QCOMPARE(readAll(dbt), memo);
        }
        auto report = checkTable(str(path));
        QVERIFY(report);
        QVERIFY(!report->sound());
        QVERIFY(report->memoFault);
        QVERIFY(std::any_of(report->faults.begin(), report->faults.end(), [](const auto& f) {
            return f.find("record 2: NOTES refers to memo block") != std::string::npos;
        }));
        auto repaired = repairTable(str(path), str(path + ".bak"));
        QVERIFY2(repaired, repaired.status().message().c_str());
        QCOMPARE(readAll(path + ".bak"), table);
        QCOMPARE(readAll(dbt + ".bak"), memo);
        report = checkTable(str(path));
        QVERIFY2(report && report->sound(),
                 report->faults.empty() ? "" : report->faults[0].c_str());

        const DbfreadTable before = dbfreadRows(path);
        for (const char* row : {"first import", "second import"}) {
            auto t = Table::open(str(path));
            QVERIFY(t);
            QVERIFY2((*t)->append({"new", row}, TextFormat::iso()), row);
        }
        const DbfreadTable after = dbfreadRows(path);
        QCOMPARE(after.live.mid(0, 2), before.live);
        QCOMPARE(after.live.mid(2),
                 QList<QStringList>({{"new", "first import"}, {"new", "second import"}}));
        auto t = Table::open(str(path));
        QVERIFY(sameRows(engineRows(**t).live, after.live));
    }
};

QTEST_GUILESS_MAIN(TestPeers)
#include "tst_peers.moc"
