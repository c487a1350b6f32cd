// Fuzz entry for the reader: any bytes must load without a crash or a hang, what the writer
// makes of the result must read back to the same text in 7-bit RTF, and a second save of
// that must give the same bytes.
#include <QByteArray>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/rtf/rtf.h"

namespace {

QString blocksText(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += b.text();
        out += u'\n';
    }
    return out;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "rtf fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_read";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument doc;
    if (!tally::rtf::read(input, &doc).ok()) {
        return 0;
    }
    const QByteArray out = tally::rtf::write(doc);
    for (const char c : out) {
        check(static_cast<unsigned char>(c) < 0x80, "writer produced an 8-bit byte");
    }
    QTextDocument again;
    check(tally::rtf::read(out, &again).ok(), "writer output was refused");
    check(blocksText(again) == blocksText(doc), "text changed through write and read");
    check(tally::rtf::write(again) == out, "a second save of our own file changed it");
    return 0;
}
