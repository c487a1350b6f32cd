// The tables and tallydb with a real spreadsheet: LibreOffice Calc, in an English and in a
// German locale, opens a table in Windows-1252 and what export writes, with numbers as
// numbers and text whole, and what Calc saves as CSV imports back to the same record. Calc
// also opens the table files the engine writes, memos and all, and the dBase files it saves
// read here.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "data/dbase/schema.h"
#include "data/dbase/table.h"
#include "support/files.h"
#include "support/program.h"

using namespace tally::dbase;
using tally::testsupport::readAll;

namespace {

// Written exactly as export prints it in the default format, with two decimals and an ISO date,
// because the last check compares output with it byte for byte. No value holds a comma, so table()
// can split it on commas into the eight fields.
const char* const kRow = "101,2024-03-07,ACCT-1,Müller Bank,1200.50,99.99,0.01,1300.48";

}  // namespace

class TestSpreadsheets : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString soffice_;

    static tally::testsupport::ProgramRun tallydb(const QStringList& args) {
        return tally::testsupport::runProgram(QStringLiteral(TALLYDB), args);
    }

    // One conversion by LibreOffice under the given language, into dir_/out.
    bool calc(const QString& lang, const QString& input, const QString& to,
              const QString& infilter = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", lang);
        // LC_ALL outranks LANG and the other LC_ variables, so a locale set on the machine cannot
        // win over the one under test.
        env.insert("LC_ALL", lang);
        // A profile of its own for each language keeps the run away from the user's LibreOffice
        // settings and from an instance already open, which would otherwise take over the request.
        QStringList args{"-env:UserInstallation=" +
                             QUrl::fromLocalFile(dir_.filePath("profile-" + lang)).toString(),
                         "--headless", "--norestore", "--nolockcheck"};
        if (!infilter.isEmpty())
            args << "--infilter=" + infilter;
        args << "--convert-to" << to << "--outdir" << dir_.filePath("out") << input;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice_, args);
        if (!p.waitForFinished(300000)) {
            // After kill() the process still has to be waited for, or QProcess would be destroyed
            // with it running.
            p.kill();
            p.waitForFinished();
            return false;
        }
        return p.exitCode() == 0;
    }

    // Makes a checking table holding kRow alone; an empty path tells the caller that creating,
    // opening or appending failed. The table object is gone on return, before the tool opens the
    // file.
    QString table(const QString& name) {
        const QString path = dir_.filePath(name + ".dbf");
        if (!Table::create(path.toStdString(), schemaFor("checking")->fields))
            return {};
        auto t = Table::open(path.toStdString());
        const QStringList values = QString::fromUtf8(kRow).split(',');
        std::vector<std::string> row;
        for (const auto& v : values)
            row.push_back(v.toStdString());
        if (!t || !(*t)->append(row, TextFormat::iso()))
            return {};
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QVERIFY2(!soffice_.isEmpty(), "LibreOffice is needed (scripts/deps.sh --test)");
    }

    // Calc opens a table itself (File > Open, its dBASE filter) in the character set chosen
    // in its import dialog: "Western Europe (Windows-1252/WinLatin 1)", the tables' own code
    // page, gives the text whole and the amounts as numbers, in an English and a German Calc.
    // (Left at Calc's default, IBM 850, "Müller" comes out as "M³ller".)
    void calcOpensTheTableInWindows1252_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("English") << "en_US.UTF-8";
        QTest::newRow("German") << "de_DE.UTF-8";
    }

    void calcOpensTheTableInWindows1252() {
        QFETCH(QString, lang);
        const QString name = QString("table-%1").arg(lang.left(2));
        const QString path = table(name);
        QVERIFY(!path.isEmpty());
        QVERIFY(calc(lang, path, "fods", "dBase:ANSI"));
        const QString sheet = QString::fromUtf8(readAll(dir_.filePath("out/" + name + ".fods")));
        QVERIFY2(sheet.contains("<text:p>Müller Bank</text:p>"), "the text is not whole in Calc");
        QVERIFY2(sheet.contains("office:value-type=\"float\" office:value=\"1200.5\""),
                 "the amount is not a number in Calc");
        QVERIFY(sheet.contains("office:value=\"1300.48\""));
    }

    // Calc's dBase filter, with Windows ANSI as its dialog offers it for a table in code page
    // 1252, opens a table the engine wrote: text whole, amounts as numbers, dates as dates,
    // logicals as booleans, memos whole. A table Calc saves as dBase reads here with its values.
    void calcOpensOurTablesAndWritesOnesWeRead() {
        const QString path = dir_.filePath("mixed.dbf");
        QVERIFY(Table::create(path.toStdString(), {{"NAME", FieldType::Character, 20},
                                                   {"AMT", FieldType::Numeric, 12, 2},
                                                   {"DAY", FieldType::Date},
                                                   {"OK", FieldType::Logical},
                                                   {"NOTES", FieldType::Memo}}));
        {
            auto t = Table::open(path.toStdString());
            QVERIFY(t);
            QVERIFY((*t)->appendMany(
                {{"5 € “q” Müller", "1200.5", "2024-03-07", "T", "long memo €\r\nsecond line"},
                 {"Zoë", "-0.01", "1999-12-31", "F", ""}},
                TextFormat::iso()));
        }
        QVERIFY(calc("en_US.UTF-8", path, "fods", "dBase:ANSI"));
        const QString sheet = QString::fromUtf8(readAll(dir_.filePath("out/mixed.fods")));
        for (const char* cell :
             {"<text:p>NAME,C,20</text:p>", "<text:p>AMT,N,12,2</text:p>",
              "<text:p>5 € “q” Müller</text:p>", "office:value=\"1200.5\"",
              "office:date-value=\"2024-03-07\"", "office:boolean-value=\"true\"",
              "<text:p>long memo €</text:p>", "<text:p>second line</text:p>",
              "<text:p>Zoë</text:p>", "office:value=\"-0.01\"", "office:date-value=\"1999-12-31\"",
              "office:boolean-value=\"false\""})
            QVERIFY2(sheet.contains(QString::fromUtf8(cell)), cell);

        const QString csv = dir_.filePath("fromcalc.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("NAME,AMT,CITY\n5 € “q” Müller,1200.5,Zürich\nBob,-3,Köln\n");
        }
        QVERIFY(calc("en_US.UTF-8", csv, "dbf:dBase:ANSI", "CSV:44,34,76,1"));
        const std::string saved = dir_.filePath("out/fromcalc.dbf").toStdString();
        auto t = Table::open(saved);
        QVERIFY2(t, t.status().message().c_str());
        QVERIFY((*t)->warnings().empty());
        QVERIFY((*t)->leniencies().empty());
        QCOMPARE((*t)->codePage(), 1252);
        QCOMPARE((*t)->recordCount(), 2u);
        QStringList rows;
        for (std::uint32_t r = 1; r <= 2; ++r) {
            QStringList values;
            for (int k = 0; k < 3; ++k)
                values << QString::fromStdString(
                    *(*t)->text((*t)->read(r)->view(), k, TextFormat::iso()));
            rows << values.join('|');
        }
        QCOMPARE(rows, QStringList({"5 € “q” Müller|1200.5|Zürich", "Bob|-3.0|Köln"}));
        QCOMPARE(tallydb({"check", QString::fromStdString(saved)}).code, 0);
    }

    // A one-column table's empty value is exported as "", which Calc reads as one empty
    // cell: the row is kept (a blank line would be no row to other readers).
    void calcKeepsTheEmptyRowOfAOneColumnTable() {
        const QString path = dir_.filePath("column.dbf");
        QVERIFY(Table::create(path.toStdString(), {{"NAME", FieldType::Character, 5}}));
        QVERIFY((*Table::open(path.toStdString()))
                    ->appendMany({{"A"}, {""}, {"B"}}, TextFormat::iso()));
        const auto r = tallydb({"export", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray("NAME\r\nA\r\n\"\"\r\nB\r\n"));
        const QString csv = dir_.filePath("column.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.out);
        }
        QVERIFY(calc("en_US.UTF-8", csv, "fods", "CSV:44,34,76,1"));
        const QString sheet = QString::fromUtf8(readAll(dir_.filePath("out/column.fods")));
        QStringList rows;
        const QRegularExpression row("<table:table-row[^>]*>(.*?)</table:table-row>",
                                     QRegularExpression::DotMatchesEverythingOption);
        for (auto it = row.globalMatch(sheet); it.hasNext();) {
            const QString cells = it.next().captured(1);
            const auto text = QRegularExpression("<text:p>(.*?)</text:p>").match(cells);
            rows << (text.hasMatch() ? text.captured(1) : QString());
        }
        QCOMPARE(rows, QStringList({"NAME", "A", "", "B"}));
    }

    // LANG, the export's options, Calc's CSV filter (separator, quote, UTF-8, first line).
    void calcOpensWhatExportWrites_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");  // how Calc writes the amount back
        QTest::newRow("English") << "en_US.UTF-8" << QStringList{"--bom"} << "44,34,76,1"
                                 << "1200.5";
        // 59 is the code of the semicolon, which export has to choose by itself from de_DE, where
        // the comma is the decimal sign; the English row has 44, the comma.
        QTest::newRow("German") << "de_DE.UTF-8" << QStringList{"--locale", "de_DE", "--bom"}
                                << "59,34,76,1"
                                << "1200,5";
    }

    void calcOpensWhatExportWrites() {
        QFETCH(QString, lang);
        QFETCH(QStringList, options);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        const QString name = QString("ledger-%1").arg(lang.left(2));
        const QString path = table(name);
        QVERIFY(!path.isEmpty());
        const QString csv = dir_.filePath(name + ".csv");
        auto r = tallydb(QStringList{"export", path} + options);
        QCOMPARE(r.code, 0);
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.out);
        }

        // Calc, in that language, reads the amounts as numbers and the text whole.
        QVERIFY(calc(lang, csv, "fods", "CSV:" + filter));
        const QString sheet = QString::fromUtf8(readAll(dir_.filePath("out/" + name + ".fods")));
        QVERIFY2(sheet.contains("office:value-type=\"float\" office:value=\"1200.5\""),
                 "the amount is not a number in Calc");
        QVERIFY(sheet.contains("office:value=\"1300.48\""));
        QVERIFY(sheet.contains("<text:p>Müller Bank</text:p>"));

        // Calc saves it as CSV the way that language writes numbers; that imports back.
        QVERIFY(QFile::rename(dir_.filePath("out/" + name + ".fods"),
                              dir_.filePath(name + "-calc.fods")));
        QVERIFY(calc(lang, dir_.filePath(name + "-calc.fods"),
                     "csv:Text - txt - csv (StarCalc):" + filter));
        const QString back = dir_.filePath("out/" + name + "-calc.csv");
        const QByteArray written = readAll(back);
        QVERIFY2(written.contains(saved.toUtf8()), written.constData());
        options.removeAll("--bom");
        r = tallydb(QStringList{"import", path, back} + options);
        QVERIFY2(r.code == 0, r.err.constData());
        r = tallydb({"export", path});
        QCOMPARE(r.out, QByteArray("NUMBER,DATE,ACCT_#,BANK_NAME,BEGINNING_,DEPOSIT,WITHDRAWL,"
                                   "ENDING_BAL\r\n") +
                            kRow + "\r\n" + kRow + "\r\n");
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheets)
#include "tst_spreadsheets.moc"
