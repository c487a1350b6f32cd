// Peers: LibreOffice opens what the writer produces, and the reader loads what LibreOffice
// writes. Each run has its own LibreOffice profile, so these tests run beside others.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

#include "docdump.h"
#include "records/rtf/rtf.h"
#include "support/files.h"

using namespace tally;

namespace {

// One run of text in a flat ODF document, with the properties of its paragraph and span
// styles merged (span wins).
struct OdfRun {
    int paragraph = 0;
    QString text;
    QMap<QString, QString> props;
};

struct OdfText {
    QStringList paragraphs;
    QStringList alignments;  // fo:text-align of each paragraph's style
    QList<OdfRun> runs;

    const OdfRun* runWith(const QString& s) const {
        for (const OdfRun& r : runs) {
            if (r.text.contains(s)) {
                return &r;
            }
        }
        return nullptr;
    }
};

using StyleMap = QMap<QString, QMap<QString, QString>>;

void readStyleProps(QXmlStreamReader& xml, StyleMap& styles) {
    const QString name = xml.attributes().value(QStringLiteral("style:name")).toString();
    QMap<QString, QString>& props = styles[name];
    while (xml.readNextStartElement()) {
        if (xml.name() == u"text-properties" || xml.name() == u"paragraph-properties") {
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                props.insert(a.qualifiedName().toString(), a.value().toString());
            }
        }
        xml.skipCurrentElement();
    }
}

// Text of a <text:p>, run by run.
void readParagraph(QXmlStreamReader& xml, const StyleMap& styles, OdfText& out) {
    const int index = static_cast<int>(out.paragraphs.size());
    const QMap<QString, QString> paraProps =
        styles.value(xml.attributes().value(QStringLiteral("text:style-name")).toString());
    out.paragraphs << QString();
    out.alignments << paraProps.value(QStringLiteral("fo:text-align"));
    QList<QMap<QString, QString>> spanStack{paraProps};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            OdfRun r{index, xml.text().toString(), spanStack.back()};
            out.paragraphs.back() += r.text;
            out.runs << r;
        } else if (xml.isStartElement()) {
            QString insert;
            if (xml.name() == u"span") {
                QMap<QString, QString> merged = spanStack.back();
                const auto span = styles.value(
                    xml.attributes().value(QStringLiteral("text:style-name")).toString());
                for (auto it = span.begin(); it != span.end(); ++it) {
                    merged.insert(it.key(), it.value());
                }
                spanStack << merged;
                continue;
            }
            if (xml.name() == u"tab") {
                insert = QStringLiteral("\t");
            } else if (xml.name() == u"line-break") {
                insert = QStringLiteral("\u2028");
            } else if (xml.name() == u"s") {
                insert = QString(qMax(1, xml.attributes().value(QStringLiteral("text:c")).toInt()),
                                 u' ');
            }
            if (!insert.isEmpty()) {
                out.paragraphs.back() += insert;
                out.runs << OdfRun{index, insert, spanStack.back()};
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"span") {
                spanStack.removeLast();
            } else if (xml.name() == u"p" || xml.name() == u"h") {
                return;
            }
        }
    }
}

OdfText readFodt(const QByteArray& bytes) {
    OdfText out;
    StyleMap styles;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"style" && xml.namespaceUri().contains(u"style")) {
            readStyleProps(xml, styles);
        } else if ((xml.name() == u"p" || xml.name() == u"h") &&
                   xml.namespaceUri().contains(u"text")) {
            readParagraph(xml, styles, out);
        }
    }
    return out;
}

}  // namespace

class TestPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void libreOfficeOpensOurFile_data();
    void libreOfficeOpensOurFile();
    void libreOfficeKeepsParagraphsAndText();
    void weLoadLibreOfficeRtf_data();
    void weLoadLibreOfficeRtf();
    void weLoadLibreOfficeTextAndParagraphs();

private:
    // Runs one LibreOffice conversion; the output files land in dir_/out.
    bool convert(const QStringList& inputs, const QString& to, const QString& infilter = {});
    QByteArray output(const QString& name) const;

    QString soffice_;
    QTemporaryDir dir_;
    OdfText ours_;
    QMap<QString, QTextDocument*> theirs_;
};

bool TestPeers::convert(const QStringList& inputs, const QString& to, const QString& infilter) {
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(dir_.filePath("profile")).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--nolockcheck")};
    if (!infilter.isEmpty()) {
        args << QStringLiteral("--infilter=") + infilter;
    }
    args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir")
         << dir_.filePath("out");
    for (const QString& in : inputs) {
        args << dir_.filePath(in);
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice_, args);
    if (!p.waitForFinished(300'000)) {
        p.kill();
        p.waitForFinished();
        qWarning("soffice did not finish");
        return false;
    }
    if (p.exitCode() != 0) {
        qWarning("soffice: %s", p.readAll().constData());
    }
    return true;
}

QByteArray TestPeers::output(const QString& name) const {
    return testsupport::readAll(dir_.filePath("out/" + name));
}

void TestPeers::initTestCase() {
    soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice_.isEmpty()) {
        QSKIP("LibreOffice (soffice) is not installed: the peer checks are skipped");
    }
    QVERIFY(dir_.isValid());

    // Our file: every carried format, and text beyond ASCII.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    QTextCursor c(&doc);
    const auto put = [&c](const QString& text, const auto& setUp) {
        QTextCharFormat f;
        setUp(f);
        c.insertText(text, f);
        c.insertText(QStringLiteral(" "), QTextCharFormat());
    };
    put("Bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    put("Italic", [](QTextCharFormat& f) { f.setFontItalic(true); });
    put("Under", [](QTextCharFormat& f) { f.setFontUnderline(true); });
    put("Struck", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    put("Red", [](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); });
    put("Shaded", [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); });
    put("Big", [](QTextCharFormat& f) {
        f.setFontPointSize(20);
        f.setFontFamilies({QStringLiteral("Liberation Serif")});
    });
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre);
    c.insertText(
        QStringLiteral("Gr\u00FC\u00DFe \u20AC \u201Cq\u201D \u4E2D\u6587 \U0001F600 "
                       "a\tb {x} \\"));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(QStringLiteral("right"));
    QVERIFY(rtf::saveFile(dir_.filePath("ours.rtf"), doc).ok());

    // Theirs: small files LibreOffice writes from HTML and from plain text.
    const QByteArray html =
        "<html><head><meta charset=\"utf-8\"></head><body>"
        "<p><b>Bold</b> <i>Italic</i> <u>Under</u> <s>Struck</s> "
        "<span style=\"color:#ff0000\">Red</span> "
        "<span style=\"background:#ffff00\">Shaded</span> "
        "<span style=\"font-family:'DejaVu Sans Mono'; font-size:20pt\">Big</span></p>"
        "<p align=\"center\">Centre</p><p align=\"right\">Right</p>"
        "<p align=\"justify\">Justify</p>"
        "<p>Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 "
        "one<br>two</p></body></html>";
    QFile h(dir_.filePath("theirs.html"));
    QVERIFY(h.open(QIODevice::WriteOnly) && h.write(html) == html.size());
    h.close();
    QFile t(dir_.filePath("plain.txt"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("first line\nsecond \xc3\xbc\xc3\xaf \xe2\x82\xac line\n\nafter empty\n");
    t.close();

    QVERIFY(convert({"ours.rtf"}, QStringLiteral("fodt")));
    QVERIFY(convert({"theirs.html"}, QStringLiteral("rtf:Rich Text Format"),
                    QStringLiteral("HTML (StarWriter)")));
    QVERIFY(convert({"plain.txt"}, QStringLiteral("rtf:Rich Text Format"),
                    QStringLiteral("Text (encoded):UTF8,LF,,,")));

    // soffice exits 0 even when it converted nothing, so the files themselves are the test.
    const QByteArray fodt = output("ours.fodt");
    QVERIFY2(!fodt.isEmpty(), "LibreOffice wrote no ours.fodt");
    ours_ = readFodt(fodt);
    for (const QString& name : {QStringLiteral("theirs.rtf"), QStringLiteral("plain.rtf")}) {
        const QByteArray rtfBytes = output(name);
        QVERIFY2(rtfBytes.startsWith("{\\rtf"), qPrintable("LibreOffice wrote no " + name));
        auto* doc2 = new QTextDocument(this);
        const Status s = rtf::read(rtfBytes, doc2);
        QVERIFY2(s.ok(), s.message().c_str());
        theirs_.insert(name, doc2);
    }
}

void TestPeers::libreOfficeOpensOurFile_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::newRow("bold") << "Bold"
                          << "fo:font-weight"
                          << "bold";
    QTest::newRow("italic") << "Italic"
                            << "fo:font-style"
                            << "italic";
    QTest::newRow("underline") << "Under"
                               << "style:text-underline-style"
                               << "solid";
    QTest::newRow("strike-through") << "Struck"
                                    << "style:text-line-through-style"
                                    << "solid";
    QTest::newRow("text colour") << "Red"
                                 << "fo:color"
                                 << "#ff0000";
    QTest::newRow("background colour") << "Shaded"
                                       << "fo:background-color"
                                       << "#ffff00";
    QTest::newRow("font size") << "Big"
                               << "fo:font-size"
                               << "20pt";
    QTest::newRow("font face") << "Big"
                               << "style:font-name"
                               << "Liberation Serif";
    QTest::newRow("default face") << "Bold"
                                  << "style:font-name"
                                  << "MS Sans Serif";
}

void TestPeers::libreOfficeOpensOurFile() {
    QFETCH(QString, word);
    QFETCH(QString, property);
    QFETCH(QString, value);
    const OdfRun* run = ours_.runWith(word);
    QVERIFY2(run != nullptr, qPrintable(word));
    QCOMPARE(run->props.value(property), value);
    // And no format leaks onto the plain space after it.
    if (property != "style:font-name") {
        const qsizetype i = run - ours_.runs.constData();
        QVERIFY(i + 1 < ours_.runs.size());
        QCOMPARE(ours_.runs[i + 1].text, QStringLiteral(" "));
        QVERIFY(ours_.runs[i + 1].props.value(property) != value);
    }
}

void TestPeers::libreOfficeKeepsParagraphsAndText() {
    QCOMPARE(ours_.paragraphs.size(), 3);
    QCOMPARE(ours_.paragraphs[0], QStringLiteral("Bold Italic Under Struck Red Shaded Big "));
    QCOMPARE(ours_.paragraphs[1], QStringLiteral("Gr\u00FC\u00DFe \u20AC \u201Cq\u201D "
                                                 "\u4E2D\u6587 \U0001F600 a\tb {x} \\"));
    QCOMPARE(ours_.paragraphs[2], QStringLiteral("right"));
    QCOMPARE(ours_.alignments[1], QStringLiteral("center"));
    QCOMPARE(ours_.alignments[2], QStringLiteral("end"));
}

void TestPeers::weLoadLibreOfficeRtf_data() {
    QTest::addColumn<QString>("probe");  // substring whose first character is described
    QTest::addColumn<QString>("expected");
    QTest::newRow("bold") << "Bold"
                          << "b";
    QTest::newRow("italic") << "Italic"
                            << "i";
    QTest::newRow("underline") << "Under"
                               << "u";
    QTest::newRow("strike-through") << "Struck"
                                    << "s";
    QTest::newRow("text colour") << "Red"
                                 << "fg=#ff0000";
    QTest::newRow("background colour") << "Shaded"
                                       << "bg=#ffff00";
    QTest::newRow("font face and size") << "Big"
                                        << "DejaVu Sans Mono 20";
    QTest::newRow("centred paragraph") << "Centre"
                                       << "centre";
    QTest::newRow("right-aligned paragraph") << "Right"
                                             << "right";
    QTest::newRow("justified paragraph") << "Justify"
                                         << "justify";
}

void TestPeers::weLoadLibreOfficeRtf() {
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    const QTextDocument& doc = *theirs_.value("theirs.rtf");
    const qsizetype pos = doc.toRawText().indexOf(probe);
    QVERIFY2(pos >= 0, qPrintable(rtftest::text(doc)));
    const QString d = rtftest::describeAt(doc, static_cast<int>(pos));
    QVERIFY2(d.contains(expected), qPrintable(d));
    // The plain space before a formatted word carries none of its format.
    if (probe == "Italic") {
        QVERIFY(!rtftest::describeAt(doc, static_cast<int>(pos - 1)).contains(u" b"));
    }
}

void TestPeers::weLoadLibreOfficeTextAndParagraphs() {
    const QTextDocument& html = *theirs_.value("theirs.rtf");
    QVERIFY2(rtftest::text(html).contains(QStringLiteral("Gr\u00FC\u00DFe \u20AC \u4E2D\u6587 "
                                                         "\U0001F600 one\u2028two")),
             qPrintable(rtftest::text(html)));

    const QTextDocument& plain = *theirs_.value("plain.rtf");
    QCOMPARE(rtftest::text(plain),
             QStringLiteral("first line\nsecond \u00FC\u00EF \u20AC line\n\nafter empty"));
}

QTEST_MAIN(TestPeers)
#include "tst_peers.moc"
