// Reader and writer throughput at growing sizes, to show that both stay linear, and long notes
// (up to 50 MB of paragraphs or of table rows) opened in the notes pane: run by hand, e.g.
// `rtf_bench` or `rtf_bench 8` for eight times the default sizes of the first part, `rtf_bench
// 1 pane` for the notes in the pane alone.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>

#include "records/notespane.h"
#include "records/rtf/rtf.h"

namespace {

// A Word-like body: paragraphs of formatted runs, hex bytes and Unicode escapes.
QByteArray paragraphs(int n) {
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\r\n";
    for (int i = 0; i < n; ++i) {
        out +=
            "\\pard\\qc{\\b Bold} plain {\\i\\f1 italic caf\\'e9} {\\cf1 red \\u8364?} and "
            "some more ordinary words to make a line\\par\r\n";
    }
    return out + "}";
}

// One paragraph of n runs that alternate formatting: the most fragments per byte.
QByteArray tinyRuns(int n) {
    QByteArray out = "{\\rtf1 ";
    for (int i = 0; i < n; ++i) {
        out += (i % 2 != 0) ? "{\\b x}" : "{\\i y}";
    }
    return out + "}";
}

// A table of n rows, three cells each, every twentieth row with a nested table in its middle
// cell, as Word writes nested tables.
QByteArray tables(int n) {
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < n; ++i) {
        out +=
            "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\cellx5000\\cellx8000"
            "\\pard\\intbl {\\b Row} " +
            QByteArray::number(i) + "\\cell\\pard\\intbl some cell text\\par second line";
        if (i % 20 == 0) {
            out +=
                "\\par\\pard\\intbl\\itap2 in 1\\nestcell\\pard\\intbl\\itap2 in 2\\nestcell"
                "{\\*\\nesttableprops\\trowd\\cellx3000\\cellx4000\\nestrow}{\\nonesttables\\par}"
                "\\pard\\intbl";
        }
        out += "\\cell\\pard\\intbl {\\i caf\\'e9} \\u8364?\\cell\\row\r\n";
    }
    return out + "\\pard after\\par}";
}

// Paragraphs with a small PNG each, a metafile every tenth, and a link.
QByteArray pictures(int n) {
    static const QByteArray png =
        "89504e470d0a1a0a0000000d49484452000000040000000308020000003b963991000000104944415478"
        "9c63f8cfc000470c383900f5310bf5357bfb820000000049454e44ae426082";
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < n; ++i) {
        out +=
            "\\pard\\li720\\fi-360 Item with a picture "
            "{\\*\\shppict{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal1080 " +
            png + "}}";
        if (i % 10 == 0) {
            out +=
                " and {\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 "
                "0100090000030c0000000000030000000000030000000000}";
        }
        out +=
            " {\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}{\\fldrslt link}}\\par\r\n";
    }
    return out + "}";
}

// One numbered list of n items. Qt's QTextList touches every item of a list when one is
// added, so this one grows faster than linearly.
QByteArray listItems(int n) {
    QByteArray out =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel"
        "\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}{\\*\\listoverridetable{\\listoverride"
        "\\listid1\\ls1}}\r\n";
    for (int i = 0; i < n; ++i) {
        out += "{\\listtext 1.\\tab}\\pard\\ls1\\li720\\fi-360 An item of the list\\par\r\n";
    }
    return out + "}";
}

// Skipped destinations and deep nesting: work without output.
QByteArray skipped(int n) {
    QByteArray out = "{\\rtf1 ";
    for (int i = 0; i < n; ++i) {
        out +=
            "{\\*\\themedata 504b0304140006000800}{\\nonshppict{\\pict\\bin8 {{{{}}}}}}"
            "{{{{{a}}}}}";
    }
    return out + "}";
}

double secondsFor(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

void measure(const char* name, const std::function<QByteArray(int)>& make, int base) {
    std::printf("%-12s %10s %10s %12s %12s\n", name, "units", "bytes", "read MB/s", "write MB/s");
    for (int scale = 1; scale <= 16; scale *= 4) {
        const QByteArray input = make(base * scale);
        QTextDocument doc;
        const double r = secondsFor([&] { (void)tally::rtf::read(input, &doc); });
        QByteArray out;
        const double w = secondsFor([&] { out = tally::rtf::write(doc); });
        std::printf("%-12s %10d %10lld %12.1f %12.1f\n", "", base * scale,
                    static_cast<long long>(input.size()), input.size() / r / 1e6,
                    out.size() / w / 1e6);
    }
}

// One table of n plain rows of three cells, the kind a long list of records makes.
QByteArray tableRows(int n) {
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < n; ++i) {
        out += "\\trowd\\trgaph108\\cellx2000\\cellx5000\\cellx8000\\pard\\intbl {\\b Row} " +
               QByteArray::number(i) +
               "\\cell\\pard\\intbl some cell text\\cell\\pard\\intbl {\\i caf\\'e9} "
               "\\u8364?\\cell\\row\r\n";
    }
    return out + "\\pard after\\par}";
}

// Open Text of a long note: the file read into a document of its own and shown by the pane
// (the wait, with its progress window past a second); then the pane lays the note out in the
// background, a few paragraphs or a part of a table at a time, and what counts is the longest
// the event loop waits meanwhile (a key pressed then waits as long); then a key typed at the
// note's start once it is laid out whole, and what a save of it writes.
void openInPane(const char* name, const std::function<QByteArray(int)>& make, int perMB) {
    std::printf("%-12s %8s %6s %8s %6s %10s %9s %8s %7s\n", name, "units", "MB", "open s", "MB/s",
                "layout s", "pause ms", "key ms", "saved");
    QTemporaryDir dir;
    for (const int mb : {3, 12, 50}) {
        const QByteArray input = make(perMB * mb);
        const QString path = dir.filePath(QStringLiteral("note.rtf"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size()) {
            std::printf("cannot write %s\n", qPrintable(path));
            return;
        }
        f.close();
        tally::records::NotesPane pane;
        pane.resize(640, 480);
        pane.show();
        QApplication::processEvents();
        tally::Status s = tally::Status::OK();
        const double open = secondsFor([&] {
            s = pane.openFile(path);
            QApplication::processEvents();  // shown
        });
        // The last paragraph has lines once the layout has come to it; a look lays out nothing.
        const QTextDocument* doc = pane.document();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 pause = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            pause = std::max(pause, now - last);
            last = now;
            if (doc->lastBlock().layout()->lineCount() > 0) {
                QApplication::exit();
            }
        });
        tick.start(1);
        QApplication::exec();
        tick.stop();
        const double layout = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QTextCursor start(pane.document());
        start.movePosition(QTextCursor::NextBlock);
        pane.setTextCursor(start);
        const double key = secondsFor([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(&pane, &press);
            QApplication::processEvents();
        });
        const QByteArray saved = tally::rtf::write(*pane.document());
        std::printf("%-12s %8d %6.1f %8.2f %6.1f %10.2f %9.0f %8.1f %6.2fx%s\n", "", perMB * mb,
                    input.size() / 1e6, open, input.size() / open / 1e6, layout, pause / 1e6,
                    key * 1e3, double(saved.size()) / double(input.size()),
                    s.ok() ? "" : " (failed)");
    }
}

// Tables just below and just past a power of two in rows read alike.
void rowsAroundPowersOfTwo() {
    std::printf("%-16s %8s %10s %12s\n", "table rows", "rows", "read ms", "ms / 1000");
    for (const int rows : {8192, 8193, 16384, 16385, 65536, 65537}) {
        const QByteArray input = tableRows(rows);
        QTextDocument doc;
        const double r = secondsFor([&] { (void)tally::rtf::read(input, &doc); });
        std::printf("%-16s %8d %10.0f %12.1f\n", "", rows, r * 1e3, r * 1e6 / rows);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int factor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    if (argc <= 2 || std::strcmp(argv[2], "pane") != 0) {
        measure("paragraphs", paragraphs, 1000 * factor);
        measure("tiny runs", tinyRuns, 5000 * factor);
        measure("skipped", skipped, 5000 * factor);
        measure("tables", tables, 250 * factor);
        measure("pictures", pictures, 500 * factor);
        measure("list items", listItems, 250 * factor);
        rowsAroundPowersOfTwo();
    }
    openInPane("long note", paragraphs, 8700);  // paragraphs a megabyte
    openInPane("long table", tableRows, 7000);  // rows a megabyte
    return 0;
}
