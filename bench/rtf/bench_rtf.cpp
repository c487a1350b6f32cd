// Reader and writer throughput at growing sizes, to show that both stay linear: run by hand,
// e.g. `rtf_bench` or `rtf_bench 8` for eight times the default sizes.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <functional>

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

// Skipped destinations and deep nesting: work without output.
QByteArray skipped(int n) {
    QByteArray out = "{\\rtf1 ";
    for (int i = 0; i < n; ++i) {
        out += "{\\*\\themedata 504b0304140006000800}{\\pict\\bin8 {{{{}}}}}{{{{{a}}}}}";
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int factor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    measure("paragraphs", paragraphs, 1000 * factor);
    measure("tiny runs", tinyRuns, 5000 * factor);
    measure("skipped", skipped, 5000 * factor);
    return 0;
}
