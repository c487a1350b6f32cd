/*
 * Collects printed lines in one shared buffer until endDoc() takes them, lays them out as a text
 * document and paints that page by page on the platform's printer.
 */
#include "forms/printer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include "forms/platform.h"

namespace tally::forms {

Printer& Printer::instance() {
    static Printer printer;
    return printer;
}

void Printer::print(const QString& text) {
    pending_ += text;
    pending_ += QLatin1Char('\n');
}

bool Printer::endDoc(QString* error) {
    QPrinter& device = Platform::instance().printer();
    const QString text = pending_;
    // Emptied before the printer is tried, so a document that fails is not printed again in front
    // of the next one.
    pending_.clear();
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error != nullptr) {
            if (!device.outputFileName().isEmpty()) {
                *error = QStringLiteral("Cannot write \"%1\".").arg(device.outputFileName());
            } else if (device.printerName().isEmpty()) {
                *error = QStringLiteral("No printer is set up on this computer.");
            } else {
                *error =
                    QStringLiteral("The printer \"%1\" cannot be used.").arg(device.printerName());
            }
        }
        return false;
    }
    // Plain text from the top of the printable area, broken into pages where it runs over;
    // nothing is added (no headers, footers or page numbers).
    QTextDocument doc;
    doc.setDefaultFont(painter.font());
    doc.setPlainText(text);
    // The layout must measure in the printer's own resolution, because the page size set below is
    // in device pixels.
    doc.documentLayout()->setPaintDevice(&device);
    const QRectF page = device.pageRect(QPrinter::DevicePixel);
    doc.setPageSize(page.size());
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        // Painter's begin() has already opened the first page.
        if (i > 0) {
            device.newPage();
        }
        painter.save();
        // Moves slice i up to the top of the sheet: with pages 3000 high, the third is shifted by
        // -6000.
        painter.translate(0, -page.height() * i);
        doc.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
        painter.restore();
    }
    painter.end();
    return true;
}

}  // namespace tally::forms
