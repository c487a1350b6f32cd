// Peers: LibreOffice opens what the writer produces, and the reader loads what LibreOffice
// writes. Each run has its own LibreOffice profile, so these tests run beside others.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

#include "constructs_shape.h"
#include "docdump.h"
#include "longtable.h"
#include "records/rtf/rtf.h"
#include "support/files.h"

using namespace tally;

namespace {

// One run of text in a flat ODF document, with the properties of its paragraph and span
// styles merged (span wins).
struct OdfRun {
    // Index into OdfText::paragraphs. Several runs share it when one paragraph holds spans, tabs
    // or line breaks.
    int paragraph = 0;
    QString text;
    // Keyed by the qualified attribute name as it stands in the XML, such as fo:font-weight, which
    // is what the data rows of libreOfficeOpensOurFile look up.
    QMap<QString, QString> props;
};

// What readFodt gathers in one pass. paragraphs and alignments grow together, so an index into one
// is good for the other and for OdfRun::paragraph.
struct OdfText {
    QStringList paragraphs;
    QStringList alignments;  // fo:text-align of each paragraph's style
    QList<OdfRun> runs;

    // Gives the first run that contains s, or null. The pointer goes into runs, so it holds only
    // while runs isn't changed; libreOfficeOpensOurFile relies on that to find the run's
    // neighbour.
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

// Expects the reader on a style's start element and leaves it on that style's end. Text and
// paragraph properties go into one flat map, so a name set in both keeps the value read last.
void readStyleProps(QXmlStreamReader& xml, StyleMap& styles) {
    const QString name = xml.attributes().value(QStringLiteral("style:name")).toString();
    QMap<QString, QString>& props = styles[name];
    while (xml.readNextStartElement()) {
        if (xml.name() == u"text-properties" || xml.name() == u"paragraph-properties") {
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                props.insert(a.qualifiedName().toString(), a.value().toString());
            }
        }
        // Steps over the child with all it holds. Without this the next readNextStartElement would
        // meet the child's own end tag, return false and end the loop before the remaining
        // property elements.
        xml.skipCurrentElement();
    }
}

// Text of a <text:p>, run by run.
void readParagraph(QXmlStreamReader& xml, const StyleMap& styles, OdfText& out) {
    // Taken before the new paragraph is appended, so it is the index that paragraph is about to
    // get.
    const int index = static_cast<int>(out.paragraphs.size());
    // A style name that was never read gives an empty map, and so an empty alignment, not an
    // error.
    const QMap<QString, QString> paraProps =
        styles.value(xml.attributes().value(QStringLiteral("text:style-name")).toString());
    out.paragraphs << QString();
    out.alignments << paraProps.value(QStringLiteral("fo:text-align"));
    // The properties in force, innermost span last. The paragraph's own properties stay at the
    // bottom, since each span's end removes just what its start added, so back() always has an
    // entry.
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
                // Starts from what encloses the span, so nested spans add up: in a 12pt paragraph,
                // a 20pt span with a bold span in it gives the inner text both 20pt and bold.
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
                // The line separator that QTextDocument uses inside a block, so that a line break
                // compares equal on both sides.
                insert = QStringLiteral("\u2028");
            } else if (xml.name() == u"s") {
                // ODF collapses repeated blanks, so extra ones come as an element with a count. A
                // missing count reads as 0 and is raised to 1; a count of 3 gives three blanks.
                insert = QString(qMax(1, xml.attributes().value(QStringLiteral("text:c")).toInt()),
                                 u' ');
            }
            if (!insert.isEmpty()) {
                out.paragraphs.back() += insert;
                // Such a character is a run of its own: "a", a tab and "b" in one span make three
                // runs with the same properties.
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

// Reads styles and paragraphs in a single pass. A paragraph looks up its style the moment it is
// met, so this needs the styles to come before the body, as they do in flat ODF.
OdfText readFodt(const QByteArray& bytes) {
    OdfText out;
    StyleMap styles;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        // name() is the local name without its prefix, so the namespace is tested too, to keep out
        // elements of other vocabularies that share the name.
        if (xml.name() == u"style" && xml.namespaceUri().contains(u"style")) {
            readStyleProps(xml, styles);
        } else if ((xml.name() == u"p" || xml.name() == u"h") &&
                   xml.namespaceUri().contains(u"text")) {
            readParagraph(xml, styles, out);
        }
    }
    return out;
}

// The structure of a flat ODF text document in the terms of rtftest::shape: one line per
// paragraph with its table path, list level and kind, layout in twips and marked-up text.
class OdfShape {
public:
    // The result: one line per paragraph in document order, complete once the constructor returns.
    QStringList lines;

    explicit OdfShape(const QByteArray& bytes) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // Only the kinds that element() handles are read to their end there. Others are
                // merely stepped into, so the loop walks through the wrappers around the body's
                // content and meets the paragraphs inside them.
                element(xml);
            }
        }
    }

private:
    // Both counters are raised before they are used, so from -1 the first row and the first cell
    // become 0.
    struct Cell {
        int row = -1, col = -1;
    };
    QMap<QString, QMap<QString, QString>> styles_;  // name -> properties
    QMap<QString, QList<QString>> tabs_;            // paragraph style -> tab stops
    QMap<QString, QStringList> listKinds_;          // list style -> kind per level
    // One entry per open table, outermost first, holding the cell that is being read. Empty
    // outside tables.
    QList<Cell> cells_;
    QStringList listStyles_;  // open text:list elements' styles ("" inherits)

    // Converts an ODF length to twips, 1440 to the inch: "0.5in" gives 720, "2.54cm" gives 1440
    // and "6pt" gives 120. An empty length or one in another unit gives 0, the same as a true
    // zero.
    static int twips(const QString& length) {
        static const QRegularExpression re(QStringLiteral("^(-?[0-9.]+)(in|cm|mm|pt)$"));
        const QRegularExpressionMatch m = re.match(length);
        if (!m.hasMatch()) {
            return 0;
        }
        const double v = m.captured(1).toDouble();
        const QString u = m.captured(2);
        const double in = u == u"in" ? v : u == u"cm" ? v / 2.54 : u == u"mm" ? v / 25.4 : v / 72;
        // Rounding takes up what a length loses to its few decimals: 0.1665in is 239.76 twips and
        // comes out as 240.
        return qRound(in * 1440);
    }

    // Dispatches on a start element. Each handler reads through the matching end tag, and list()
    // and table() call back here for their contents, which is how tables and lists nest to any
    // depth.
    void element(QXmlStreamReader& xml) {
        const auto name = xml.name();
        if (name == u"style" || name == u"list-style") {
            readStyle(xml);
        } else if (name == u"p" || name == u"h") {
            paragraph(xml);
        } else if (name == u"table") {
            table(xml);
        } else if (name == u"list") {
            list(xml);
        }
    }

    // Reads a paragraph, text or list style to its end. Unlike readStyleProps it takes the
    // attributes of every descendant, at whatever depth, into the one map for that style.
    void readStyle(QXmlStreamReader& xml) {
        const QString styleName = xml.attributes().value(QStringLiteral("style:name")).toString();
        const bool isList = xml.name() == u"list-style";
        QMap<QString, QString>& props = styles_[styleName];
        // Counts the open elements below the style. An end tag met at depth 0 is the style's own
        // and ends the read.
        int depth = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                // Levels are appended in the order they stand in the style, so entry 0 is level 1;
                // paragraph() indexes them that way.
                if (isList && (xml.name() == u"list-level-style-bullet" ||
                               xml.name() == u"list-level-style-number")) {
                    listKinds_[styleName]
                        << (xml.name() == u"list-level-style-bullet" ? QStringLiteral("bullet")
                                                                     : QStringLiteral("number"));
                }
                if (xml.name() == u"tab-stop") {
                    // A left tab stop commonly leaves the type out, so an empty value falls
                    // through to L below.
                    const QString type =
                        xml.attributes().value(QStringLiteral("style:type")).toString();
                    const QString kind = type == u"right"    ? QStringLiteral("R")
                                         : type == u"center" ? QStringLiteral("C")
                                         : type == u"char"   ? QStringLiteral("D")
                                                             : QStringLiteral("L");
                    // Kind and position make one tag: a right stop at 3in becomes tabR4320.
                    tabs_[styleName] << QStringLiteral("tab%1%2").arg(kind).arg(
                        twips(xml.attributes().value(QStringLiteral("style:position")).toString()));
                }
                // The levels of a list style carry the same attribute names, so in one flat map
                // they would overwrite each other. Only their kinds are kept, in listKinds_.
                if (!isList) {
                    for (const QXmlStreamAttribute& a : xml.attributes()) {
                        props.insert(a.qualifiedName().toString(), a.value().toString());
                    }
                }
            } else if (xml.isEndElement()) {
                if (depth-- == 0) {
                    return;
                }
            }
        }
    }

    // Keeps the list's style on the stack while its contents are read. List items have no handler
    // and are stepped into. A nested list is consumed by its own call, so the first list end tag
    // seen here belongs to this one.
    void list(QXmlStreamReader& xml) {
        listStyles_ << xml.attributes().value(QStringLiteral("text:style-name")).toString();
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                element(xml);
            } else if (xml.isEndElement() && xml.name() == u"list") {
                break;
            }
        }
        listStyles_.removeLast();
    }

    // Same scheme as list(): a nested table is read whole through element(), so row and cell tags
    // met in this loop belong to this table, and the entry added here is the last one whenever
    // they are counted.
    void table(QXmlStreamReader& xml) {
        cells_ << Cell{};
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"table-row") {
                    ++cells_.back().row;
                    // Columns count afresh in each row.
                    cells_.back().col = -1;
                } else if (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell") {
                    // Covered cells count as well, so a column number is a place in the grid:
                    // after a cell at 0 that spans two columns, the next real cell is 2, not 1.
                    ++cells_.back().col;
                } else {
                    element(xml);
                }
            } else if (xml.isEndElement() && xml.name() == u"table") {
                break;
            }
        }
        // Brings the enclosing table's current cell back to the end, so text after a nested table
        // gets the outer path again.
        cells_.removeLast();
    }

    // Builds the line from left to right: table path, then either the list tag or the layout tags,
    // then a bar and the text. The expected lines depend on this order and on the single blanks
    // between parts.
    void paragraph(QXmlStreamReader& xml) {
        QStringList parts;
        QStringList path;
        for (const Cell& c : cells_) {
            // Outermost table first, so T(0,1)/T(0,0) is the first cell of a table that sits in
            // row 0, column 1 of another.
            path << QStringLiteral("T(%1,%2)").arg(c.row).arg(c.col);
        }
        if (!path.isEmpty()) {
            parts << path.join(u'/');
        }
        const QString style = xml.attributes().value(QStringLiteral("text:style-name")).toString();
        if (!listStyles_.isEmpty()) {
            QString listStyle;
            // The innermost named style wins and unnamed lists inherit it: with the stack L1, ""
            // the style is L1.
            for (const QString& ls : listStyles_) {
                listStyle = ls.isEmpty() ? listStyle : ls;
            }
            const QStringList kinds = listKinds_.value(listStyle);
            // The nesting depth is the level, so an item in a list within a list is level 2,
            // whatever its style is called.
            const qsizetype level = listStyles_.size();
            // kinds counts from 0 and levels from 1. A style without that level shows as "?",
            // which makes the comparison fail visibly instead of reading past the end.
            parts << QStringLiteral("list:%1%2")
                         .arg(kinds.value(level - 1, QStringLiteral("?")))
                         .arg(level);
        } else {
            // Layout is given only outside lists, so a list paragraph's indents never show in its
            // line.
            const auto props = styles_.value(style);
            // The order here is the order of the tags in the expected lines: li, ri, fi, sb, sa.
            for (const auto& [key, tag] : {std::pair{"fo:margin-left", "li"},
                                           {"fo:margin-right", "ri"},
                                           {"fo:text-indent", "fi"},
                                           {"fo:margin-top", "sb"},
                                           {"fo:margin-bottom", "sa"}}) {
                // Zero and absent are both left out, so only indents and spacing that do something
                // show. A text indent of -0.25in gives fi-360.
                if (const int t = twips(props.value(QString::fromLatin1(key)))) {
                    parts << QString::fromLatin1(tag) + QString::number(t);
                }
            }
            const QString lh = props.value(QStringLiteral("fo:line-height"));
            // Only proportional spacing other than single is shown: 150% gives lh150%, while 100%
            // or a fixed height gives nothing.
            if (lh.endsWith(u'%') && lh != u"100%") {
                parts << QStringLiteral("lh") + lh;
            }
            // Appends one part per tab stop, and nothing at all for a style without any.
            parts << tabs_.value(style);
        }
        QString text;
        QString open;  // the closing mark of the current span
        int depth = 0;
        // One entry for each open element inside the paragraph, empty where no closing mark is
        // needed. Because every element adds one, takeLast() always gives the mark that belongs to
        // the end tag just met.
        QList<QString> closers;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isCharacters()) {
                text += xml.text();
            } else if (xml.isStartElement()) {
                ++depth;
                const auto n = xml.name();
                QString closer;
                if (n == u"span") {
                    const auto props = styles_.value(
                        xml.attributes().value(QStringLiteral("text:style-name")).toString());
                    // Begins with super, sub or a signed percentage: "33% 58%" is raised and gets
                    // ^{, "-33% 58%" is lowered and gets _{, and "0% 100%" is on the base line and
                    // gets no mark.
                    const QString pos = props.value(QStringLiteral("style:text-position"));
                    // Tested first, so hidden text that is also raised or lowered shows only as
                    // hidden.
                    if (props.value(QStringLiteral("text:display")) == u"none") {
                        text += QStringLiteral("<hidden:");
                        closer = QStringLiteral(">");
                    } else if (pos.startsWith(u"super") ||
                               (!pos.isEmpty() && !pos.startsWith(u'-') &&
                                !pos.startsWith(u"sub") && !pos.startsWith(u'0'))) {
                        text += QStringLiteral("^{");
                        closer = QStringLiteral("}");
                    } else if (pos.startsWith(u"sub") || pos.startsWith(u'-')) {
                        text += QStringLiteral("_{");
                        closer = QStringLiteral("}");
                    }
                } else if (n == u"a") {
                    text += u'[';
                    // The target is known only at the start tag but belongs after the text, so it
                    // waits in the closer: the link reads [text](target).
                    closer = QStringLiteral("](") +
                             xml.attributes().value(QStringLiteral("xlink:href")).toString() + u')';
                } else if (n == u"tab") {
                    text += u'\t';
                } else if (n == u"s") {
                    text += QString(
                        qMax(1, xml.attributes().value(QStringLiteral("text:c")).toInt()), u' ');
                } else if (n == u"line-break") {
                    text += QChar(0x2028);
                } else if (n == u"frame") {
                    // Twips to pixels at 96 to the inch: 1440 / 96 = 15 twips each, so a width of
                    // 1in is 1440 / 15 = 96.
                    const auto px = [&](const char* a) {
                        return qRound(
                            twips(xml.attributes().value(QString::fromLatin1(a)).toString()) /
                            15.0);
                    };
                    text += QStringLiteral("<picture %1x%2>")
                                .arg(px("svg:width"))
                                .arg(px("svg:height"));
                    // Skips the image data and anything else in the frame. The skip also consumes
                    // the frame's end tag, so the depth is taken back here and no closer is
                    // stored; otherwise both would be one off for the rest of the paragraph.
                    xml.skipCurrentElement();
                    --depth;
                    continue;
                }
                closers << closer;
            } else if (xml.isEndElement()) {
                // At depth 0 the end tag is the paragraph's own.
                if (depth-- == 0) {
                    break;
                }
                text += closers.takeLast();
            }
        }
        // The bar is there even when no text or layout is, so an empty cell paragraph still gives
        // a line, such as "T(0,1) |".
        parts << u'|' + text;
        lines << parts.join(u' ');
    }
};

}  // namespace

// initTestCase makes all the input files and runs every soffice conversion; the tests then only
// examine the results, so they don't depend on each other. If it skips or fails, Qt Test runs none
// of them, which is why they may use ours_ and theirs_ unchecked.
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
    void libreOfficeReadsOurConstructs_data();
    void libreOfficeReadsOurConstructs();
    void libreOfficeCountsOurListsFromTheirFirstNumber();
    void weLoadLibreOfficeConstructs_data();
    void weLoadLibreOfficeConstructs();
    void libreOfficeSeesOurMerges();
    void libreOfficeSeesOurLongTableWhole();
    void weLoadLibreOfficeMerges();
    void unrtfReadsOurConstructs();

private:
    // Runs one LibreOffice conversion; the output files land in dir_/out.
    bool convert(const QStringList& inputs, const QString& to, const QString& infilter = {});
    QByteArray output(const QString& name) const;

    QString soffice_;
    // Holds the inputs, the LibreOffice profile and the out directory, and is removed with the
    // test object.
    QTemporaryDir dir_;
    // ours.fodt as parsed by readFodt: our own save as LibreOffice understood it.
    OdfText ours_;
    // Our reader's documents of LibreOffice's RTF, keyed by output file name. They are children of
    // the test object, which deletes them.
    QMap<QString, QTextDocument*> theirs_;
};

// inputs are names within dir_, and to is an extension, optionally followed by a colon and an
// export filter. False means soffice did not start or did not finish in time. True doesn't promise
// an output file, so callers have to look at the file itself.
bool TestPeers::convert(const QStringList& inputs, const QString& to, const QString& infilter) {
    // LibreOffice wants the profile location as a URL, not a path. With a profile of its own, this
    // process doesn't hand its work to an instance that is already running.
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(dir_.filePath("profile")).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--nolockcheck")};
    if (!infilter.isEmpty()) {
        // Names the import filter instead of leaving the choice to type detection. It applies to
        // every input of the run, so files that need different filters go in separate calls.
        args << QStringLiteral("--infilter=") + infilter;
    }
    // Output goes to a directory of its own because an input can have the same name as its result:
    // lists-ours.rtf is converted to RTF, and the source in dir_ must survive.
    args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir")
         << dir_.filePath("out");
    for (const QString& in : inputs) {
        args << dir_.filePath(in);
    }
    QProcess p;
    // Puts error output and normal output in one stream, so the warning below shows both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice_, args);
    // Five minutes for one run of several files; the first run has to set up the new profile as
    // well.
    if (!p.waitForFinished(300'000)) {
        // The second wait lets the killed process end before the QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        qWarning("soffice did not finish");
        return false;
    }
    // A failing exit code only warns; the checks on the output files decide.
    if (p.exitCode() != 0) {
        qWarning("soffice: %s", p.readAll().constData());
    }
    return true;
}

// Conversion failures surface here, so callers first test the bytes for being empty or for the RTF
// header.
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
    // The face that the "default face" row expects on a word that sets none of its own.
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
    QTextCursor c(&doc);
    // Inserts one formatted word and then a blank with a default format. libreOfficeOpensOurFile
    // inspects that blank for leaked formatting, and the last one is why the first paragraph is
    // expected to end in a space.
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
    // This word carries two formats, and the size and face rows each check one of them.
    put("Big", [](QTextCharFormat& f) {
        f.setFontPointSize(20);
        f.setFontFamilies({QStringLiteral("Liberation Serif")});
    });
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre);
    // Covers different encoding paths: Latin letters with diacritics, the euro sign, curly quotes,
    // Chinese, a character beyond 16 bits that takes a surrogate pair, a tab, and the braces and
    // backslash that are syntax in RTF and must be escaped.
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
    // Closing flushes the buffer, so the separate soffice process finds the whole file.
    h.close();
    QFile t(dir_.filePath("plain.txt"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    // The empty line has to survive as an empty paragraph, while the final newline must not add
    // one; weLoadLibreOfficeTextAndParagraphs checks both.
    t.write("first line\nsecond \xc3\xbc\xc3\xaf \xe2\x82\xac line\n\nafter empty\n");
    t.close();

    // Our saves of the construct fixtures, and LibreOffice's RTF of their ODF source now.
    for (const auto& [from, to] : {std::pair{"samples/word-constructs.rtf", "word-ours.rtf"},
                                   {"samples/libreoffice-constructs.rtf", "lo-ours.rtf"},
                                   {"samples/libreoffice-merges.rtf", "merges-ours.rtf"},
                                   {"samples/libreoffice-shapes.rtf", "shapes-ours.rtf"},
                                   {"samples/libreoffice-lists.rtf", "lists-ours.rtf"}}) {
        // A new document for each fixture, loaded by our reader and saved by our writer, so
        // LibreOffice is tested on our output and not on the fixture itself.
        QTextDocument fixture;
        fixture.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 12));
        QVERIFY(rtf::loadFile(QFINDTESTDATA(QString::fromLatin1(from)), &fixture).ok());
        QVERIFY(rtf::saveFile(dir_.filePath(QString::fromLatin1(to)), fixture).ok());
    }
    // The sources are copied because convert() looks for its inputs in dir_. QFile::copy does not
    // overwrite, so each target name may be used only once.
    QVERIFY(QFile::copy(QFINDTESTDATA("samples/libreoffice-constructs.fodt"),
                        dir_.filePath("constructs.fodt")));
    QVERIFY(QFile::copy(QFINDTESTDATA("samples/libreoffice-merges.html"),
                        dir_.filePath("merges.html")));
    QVERIFY(QFile::copy(QFINDTESTDATA("samples/libreoffice-shapes.fodt"),
                        dir_.filePath("shapes.fodt")));
    QVERIFY(
        QFile::copy(QFINDTESTDATA("samples/libreoffice-lists.fodt"), dir_.filePath("lists.fodt")));

    // Flat ODF is one plain XML file, which readFodt and OdfShape can parse without unpacking an
    // archive.
    QVERIFY(
        convert({"ours.rtf", "word-ours.rtf", "lo-ours.rtf", "shapes-ours.rtf", "lists-ours.rtf"},
                QStringLiteral("fodt")));
    // lists-ours.rtf goes through LibreOffice a second time here, now from RTF to RTF, for the
    // round trip row of weLoadLibreOfficeConstructs.
    QVERIFY(convert({"constructs.fodt", "shapes.fodt", "lists.fodt", "lists-ours.rtf"},
                    QStringLiteral("rtf:Rich Text Format")));
    // The HTML inputs get a call of their own because of their import filter.
    QVERIFY(convert({"theirs.html", "merges.html"}, QStringLiteral("rtf:Rich Text Format"),
                    QStringLiteral("HTML (StarWriter)")));
    // A long table, in parts in the pane, with a merge down across where its first part ends
    // and one across the next part's first row.
    {
        QTextDocument longTable;
        QVERIFY(
            rtf::read(
                rtftest::longTableRtf(
                    {.rows = 600, .mergeFrom = 250, .mergeTo = 261, .nestAt = 261, .border = 15}),
                &longTable)
                .ok());
        // Makes sure the table really is held in several parts. In one piece it would still
        // convert well, but the border between parts would go untested.
        QVERIFY(longTable.rootFrame()->childFrames().size() > 1);
        QVERIFY(rtf::saveFile(dir_.filePath("long-ours.rtf"), longTable).ok());
    }
    QVERIFY(
        convert({"merges-ours.rtf", "long-ours.rtf"}, QStringLiteral("html:HTML (StarWriter)")));
    // States the encoding and the line ending, so that reading the plain text doesn't depend on
    // the locale or on detection.
    QVERIFY(convert({"plain.txt"}, QStringLiteral("rtf:Rich Text Format"),
                    QStringLiteral("Text (encoded):UTF8,LF,,,")));

    // soffice exits 0 even when it converted nothing, so the files themselves are the test.
    const QByteArray fodt = output("ours.fodt");
    QVERIFY2(!fodt.isEmpty(), "LibreOffice wrote no ours.fodt");
    ours_ = readFodt(fodt);
    for (const QString& name : {QStringLiteral("theirs.rtf"), QStringLiteral("plain.rtf")}) {
        const QByteArray rtfBytes = output(name);
        // The header check comes first, so a conversion that wrote nothing is reported as such and
        // not as an error of our reader.
        QVERIFY2(rtfBytes.startsWith("{\\rtf"), qPrintable("LibreOffice wrote no " + name));
        auto* doc2 = new QTextDocument(this);
        const Status s = rtf::read(rtfBytes, doc2);
        QVERIFY2(s.ok(), s.message().c_str());
        theirs_.insert(name, doc2);
    }
}

// Each row names a word from the first paragraph of ours.rtf, a key of OdfRun::props and the value
// LibreOffice should give it.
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
    // "Bold" sets only a weight, so its face can only come from the document's default font.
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
        // The pointer lies in the storage of ours_.runs, so subtracting the start gives its index.
        // The face is exempt because the blank has a face too, and in the default face row it is
        // the very value expected.
        const qsizetype i = run - ours_.runs.constData();
        QVERIFY(i + 1 < ours_.runs.size());
        // The blank must be a run by itself; were it merged into the word's span, the format would
        // have spread to it.
        QCOMPARE(ours_.runs[i + 1].text, QStringLiteral(" "));
        // Compares with the value instead of expecting nothing, since plain text may state a
        // default such as a normal weight.
        QVERIFY(ours_.runs[i + 1].props.value(property) != value);
    }
}

void TestPeers::libreOfficeKeepsParagraphsAndText() {
    // One paragraph for the row of formatted words and one for each of the two inserted blocks.
    QCOMPARE(ours_.paragraphs.size(), 3);
    QCOMPARE(ours_.paragraphs[0], QStringLiteral("Bold Italic Under Struck Red Shaded Big "));
    QCOMPARE(ours_.paragraphs[1], QStringLiteral("Gr\u00FC\u00DFe \u20AC \u201Cq\u201D "
                                                 "\u4E2D\u6587 \U0001F600 a\tb {x} \\"));
    QCOMPARE(ours_.paragraphs[2], QStringLiteral("right"));
    QCOMPARE(ours_.alignments[1], QStringLiteral("center"));
    // LibreOffice writes right alignment as "end", the side where left-to-right text ends.
    QCOMPARE(ours_.alignments[2], QStringLiteral("end"));
}

// The expected value is a part of the string that rtftest::describeAt gives, so a row checks its
// own format and leaves the rest of the description open.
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
    // The raw text has one character per document position, so the index found can be used
    // directly as a position.
    const qsizetype pos = doc.toRawText().indexOf(probe);
    QVERIFY2(pos >= 0, qPrintable(rtftest::text(doc)));
    const QString d = rtftest::describeAt(doc, static_cast<int>(pos));
    QVERIFY2(d.contains(expected), qPrintable(d));
    // The plain space before a formatted word carries none of its format.
    if (probe == "Italic") {
        // The character at pos - 1 is the blank between "Bold" and "Italic", so a bold mark there
        // would mean the first word's format ran on.
        QVERIFY(!rtftest::describeAt(doc, static_cast<int>(pos - 1)).contains(u" b"));
    }
}

void TestPeers::weLoadLibreOfficeTextAndParagraphs() {
    const QTextDocument& html = *theirs_.value("theirs.rtf");
    // The <br> has to arrive as a line separator within the paragraph, not as a new paragraph.
    QVERIFY2(rtftest::text(html).contains(QStringLiteral("Gr\u00FC\u00DFe \u20AC \u4E2D\u6587 "
                                                         "\U0001F600 one\u2028two")),
             qPrintable(rtftest::text(html)));

    const QTextDocument& plain = *theirs_.value("plain.rtf");
    QCOMPARE(rtftest::text(plain),
             QStringLiteral("first line\nsecond \u00FC\u00EF \u20AC line\n\nafter empty"));
}

// The expected lines use the notation of OdfShape::paragraph. Layout is in twips, so li1440 is an
// indent of one inch and sb240 is 12pt above.
void TestPeers::libreOfficeReadsOurConstructs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("shape");
    // Lists as lists (each of our lists is a list of its own in LibreOffice, nested ones at
    // their level), tables with their cells, nested too, pictures at their size, links with
    // their targets, hidden text hidden, super- and subscript, indents and spacing to the twip.
    QTest::newRow("Word-style file")
        << "word-ours.fodt"
        << QStringList{"|E = mc^{2}, H_{2}O and x^{n}",
                       "li1440 ri720 fi-360 sb240 sa120 lh150% |Indented, "
                       "spaced, one and a half lines",
                       "tabL1440 tabR4320 tabC5760 |Name\tleft\tright\tcentre",
                       "list:bullet1 |Bullet one",
                       "list:bullet2 |Inner bullet",
                       "list:number1 |First",
                       "list:number2 |Sub item",
                       "list:number1 |Second",
                       "list:number2 |Restarted",
                       "T(0,0) |RCA",
                       "T(0,1) |",
                       "T(0,1)/T(0,0) |RCA 0",
                       "T(0,1)/T(0,1) |LM 0",
                       "T(0,1) |",
                       "|A picture <picture 96x72> and a metafile <picture 96x48>",
                       "|See [the site](https://example.com/word) or "
                       "[below](#section2).",
                       "|Shown<hidden: hidden words> text"};
    // Cell (1,1) holds a table between two paragraphs of its own, so its path appears alone, then
    // with the inner path added, then alone again.
    QTest::newRow("LibreOffice's file")
        << "lo-ours.fodt"
        << QStringList{"|E = mc^{2} and H_{2}O",
                       "li1440 ri720 fi-360 sb240 sa120 lh150% |Indented paragraph with spacing",
                       "tabL1440 tabR4320 tabC5760 |Name\tleft\tright\tcentre",
                       "list:bullet1 |Bullet one",
                       "list:bullet1 |Bullet two",
                       "list:bullet2 |Inner bullet",
                       "list:number1 |First",
                       "list:number1 |Second",
                       "T(0,0) |A1",
                       "T(0,1) |B1",
                       "T(1,0) |A2",
                       "T(1,1) |",
                       "T(1,1)/T(0,0) |RCA 0",
                       "T(1,1)/T(0,1) |LM 0",
                       "T(1,1) |after inner",
                       "|Picture <picture 96x72> here",
                       "|See [the link](https://example.com/x?a=1) now",
                       "|Shown<hidden: secret> text"};
    // These lines show kind and level but no numbers; where the counting starts is checked by
    // libreOfficeCountsOurListsFromTheirFirstNumber.
    QTest::newRow("LibreOffice's lists") << "lists-ours.fodt"
                                         << QStringList{"|Introduction",
                                                        "|Body text.",
                                                        "|Details",
                                                        "list:bullet1 |Flush bullet one",
                                                        "list:bullet1 |Flush bullet two",
                                                        "list:number1 |Flush number one",
                                                        "list:number1 |Flush number two",
                                                        "list:number1 |Third",
                                                        "list:number1 |Fourth",
                                                        "list:number1 |Item e",
                                                        "list:number1 |Item f"};
    // Sizes are in pixels: 48x48 is 720 twips each way, or half an inch.
    QTest::newRow("LibreOffice's images as shapes")
        << "shapes-ours.fodt"
        << QStringList{"|Inline <picture 96x72> as character", "|<picture 48x48>To paragraph here",
                       "|To character <picture 58x19> there", "|Shape <picture 29x29> end"};
}

void TestPeers::libreOfficeReadsOurConstructs() {
    QFETCH(QString, file);
    QFETCH(QStringList, shape);
    const QByteArray fodt = output(file);
    QVERIFY2(!fodt.isEmpty(), qPrintable("LibreOffice could not open our save: " + file));
    const QStringList actual = OdfShape(fodt).lines;
    // Prints the whole shape before the comparison, because QCOMPARE on lists reports only the
    // first difference.
    if (actual != shape) {
        qWarning("%s", qPrintable(actual.join(u'\n')));
    }
    QCOMPARE(actual, shape);
}

// Lists that start elsewhere than 1 start there for LibreOffice too.
void TestPeers::libreOfficeCountsOurListsFromTheirFirstNumber() {
    const QByteArray fodt = output("lists-ours.fodt");
    QVERIFY2(!fodt.isEmpty(), "LibreOffice could not open our save of the lists");
    // Searches the XML as text, since OdfShape keeps no start values. The lists fixture has one
    // list that begins at its third item and one that begins at e, the fifth letter.
    for (const char* start : {"text:start-value=\"3\"", "text:start-value=\"5\""}) {
        QVERIFY2(fodt.contains(start), start);
    }
}

// The ODF sources of the LibreOffice fixtures, converted by the LibreOffice installed here.
void TestPeers::weLoadLibreOfficeConstructs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("shape");
    // The expected shapes come from constructs_shape.h and are compared with rtftest::shape of
    // what our reader loaded.
    QTest::newRow("constructs") << "constructs.rtf" << rtftest::libreOfficeConstructsShape();
    QTest::newRow("images as shapes") << "shapes.rtf" << rtftest::libreOfficeShapesShape();
    QTest::newRow("lists") << "lists.rtf" << rtftest::libreOfficeListsShape();
    // Our save of the lists, opened and saved as RTF by LibreOffice: every label is still there.
    QTest::newRow("lists through LibreOffice and back")
        << "lists-ours.rtf" << rtftest::libreOfficeListsShape();
}

void TestPeers::weLoadLibreOfficeConstructs() {
    QFETCH(QString, file);
    QFETCH(QStringList, shape);
    // For the round trip row this is LibreOffice's file in the out directory, not our save of the
    // same name beside it.
    const QByteArray bytes = output(file);
    QVERIFY2(bytes.startsWith("{\\rtf"), qPrintable("LibreOffice wrote no " + file));
    QTextDocument doc;
    QVERIFY(rtf::read(bytes, &doc).ok());
    QCOMPARE(rtftest::shape(doc), shape);
}

// Cells that span columns or rows in our save are cells that span them for LibreOffice.
void TestPeers::libreOfficeSeesOurMerges() {
    const QString html = QString::fromUtf8(output("merges-ours.html"));
    QVERIFY2(!html.isEmpty(), "LibreOffice could not open our save of the merges");
    // A cell's contents can run over several lines, hence the dot that matches newlines. The lazy
    // match stops at the first closing tag, which is enough while no cell holds a table.
    static const QRegularExpression cell(QStringLiteral("<td([^>]*)>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression span(QStringLiteral("(colspan|rowspan)=\"?(\\d+)"));
    QStringList cells;
    for (auto m = cell.globalMatch(html); m.hasNext();) {
        const QRegularExpressionMatch c = m.next();
        // The text comes first, without tags and with its whitespace collapsed, so the markup
        // LibreOffice puts around it doesn't matter.
        QStringList spans{c.captured(2).remove(tag).simplified()};
        for (auto s = span.globalMatch(c.captured(1)); s.hasNext();) {
            const QRegularExpressionMatch a = s.next();
            spans << a.captured(1) + u'=' + a.captured(2);
        }
        // Sorts only the spans after the text, so the order of the attributes in the HTML has no
        // effect.
        std::sort(spans.begin() + 1, spans.end());
        cells << spans.join(u' ');
    }
    // Covered cells have no element in HTML and are absent here: A3 spans two rows, so the fourth
    // row starts with B4, and BC56 covers two columns of rows 5 and 6, so only A6 is left in the
    // last row.
    QCOMPARE(cells,
             (QStringList{"A1", "B1", "C1", "AB2 wide colspan=2", "C2", "A3 tall rowspan=2", "B3",
                          "C3", "B4", "C4", "A5", "BC56 big colspan=2 rowspan=2", "A6"}));
}

// A long table the pane holds in parts is one table for LibreOffice, its rows in order, its
// merge down across the parts' border whole.
void TestPeers::libreOfficeSeesOurLongTableWhole() {
    const QString html = QString::fromUtf8(output("long-ours.html"));
    QVERIFY2(!html.isEmpty(), "LibreOffice could not open our save of the long table");
    QCOMPARE(html.count(QStringLiteral("<table")), 2);  // the long one and the one nested in it
    // The 600 rows of the long table and the single row of the nested one.
    QCOMPARE(html.count(QStringLiteral("<tr")), 600 + 1);
    // The merge runs from row 250 up to but not including 261, which is 261 - 250 = 11 rows.
    QCOMPARE(html.count(QStringLiteral("rowspan=\"11\"")), 1);
    // With no other rowspan in the file, the merge was not broken in two at the border between
    // parts.
    QCOMPARE(html.count(QStringLiteral("rowspan")), 1);
    // Every row's first cell in order: the merged one holds its covered cells' text.
    qsizetype at = 0;
    for (int r = 0; r < 600 && at >= 0; ++r) {
        // Each search starts at the previous hit, so finding every label also proves the order.
        // The angle brackets make the match exact: r5 doesn't match in r50.
        at = html.indexOf(QStringLiteral(">r%1<").arg(r), at);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("r%1").arg(r)));
    }
    // The nested table's text has to follow the first cell of row 261, the row it was put in.
    QVERIFY(html.indexOf(QStringLiteral(">in261<")) > html.indexOf(QStringLiteral(">r261<")));
}

// The HTML source of the merges fixture, converted by the LibreOffice installed here.
void TestPeers::weLoadLibreOfficeMerges() {
    const QByteArray bytes = output("merges.rtf");
    QVERIFY2(bytes.startsWith("{\\rtf"), "LibreOffice wrote no merges.rtf");
    QTextDocument doc;
    QVERIFY(rtf::read(bytes, &doc).ok());
    QCOMPARE(rtftest::shape(doc), rtftest::libreOfficeMergesShape());
}

// unrtf knows no lists or nested tables, so it shows what a simple reader shows: the list
// labels we write for it, the cells, super- and subscript, the links' text and the pictures,
// which it extracts byte for byte. It shows a link's text where the pane does, though not as
// a link: unrtf makes no links of fields.
void TestPeers::unrtfReadsOurConstructs() {
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        QSKIP("unrtf is not installed");
    }
    // unrtf writes the pictures it extracts to its working directory, so it gets one of its own,
    // where pict001.png is looked for below.
    QDir work(dir_.filePath("unrtf"));
    QVERIFY(work.mkpath(QStringLiteral(".")));
    QProcess p;
    p.setWorkingDirectory(work.path());
    p.start(unrtf, {QStringLiteral("--html"), dir_.filePath("word-ours.rtf")});
    QVERIFY(p.waitForFinished(60'000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // The bullet, "1." and "a)" are the plain text labels in our save; a reader that understands
    // lists doesn't need them, but here they are all that shows a list.
    for (const char* expected :
         {"<sup>2</sup>", "<sub>2</sub>", "&bull;", "1.&nbsp;", "a)&nbsp;", "<td>", "RCA 0",
          ">the site<", ">below<", "<img src=\"pict001.png\">"}) {
        QVERIFY2(html.contains(QString::fromUtf8(expected)), expected);
    }
    QFile extracted(work.filePath("pict001.png"));
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    // If the fixture can't be opened this is empty, the search below gives -1 and the test fails
    // at its check.
    const QByteArray fixture = [] {
        QFile f(QFINDTESTDATA("samples/word-constructs.rtf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The first four bytes of the PNG signature in hex, as RTF stores picture data, so this is
    // where the fixture's first PNG begins.
    const qsizetype start = fixture.indexOf("89504e47");
    QVERIFY(start > 0);
    // The hex digits run up to the brace that closes the picture's group. fromHex passes over line
    // breaks among them, leaving the original bytes to compare.
    QCOMPARE(extracted.readAll(),
             QByteArray::fromHex(fixture.mid(start, fixture.indexOf('}', start) - start)));
}

// Fonts and text documents need a GUI application object, which this macro creates before it runs
// the tests.
QTEST_MAIN(TestPeers)
#include "tst_peers.moc"
