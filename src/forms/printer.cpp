#include "forms/printer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

#include "forms/platform.h"

namespace tally::forms {

namespace {

// Plain text from the top of the printable area, broken into pages where it runs over;
// nothing is added (no headers, footers or page numbers).
void paint(QPainter& painter, QPagedPaintDevice& device, const QRectF& page, const QString& text) {
    QTextDocument doc;
    doc.setDefaultFont(painter.font());
    doc.setPlainText(text);
    doc.documentLayout()->setPaintDevice(&device);
    doc.setPageSize(page.size());
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            device.newPage();
        }
        painter.save();
        painter.translate(0, -page.height() * i);
        doc.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
        painter.restore();
    }
}

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write \"%1\": %2.").arg(path, reason);
}

// Why a write failed: the system's reason, or, for a write it cut short without giving one
// (Qt then says only what a device that never failed says), that.
QString writeFailure(const QFileDevice& file) {
    if (file.error() == QFileDevice::NoError || file.errorString() == QFile().errorString()) {
        return QStringLiteral("only part of it could be written (the disk may be full)");
    }
    return file.errorString();
}

}  // namespace

Printer& Printer::instance() {
    static Printer printer;
    return printer;
}

void Printer::print(const QString& text) {
    pending_ += text;
    pending_ += QLatin1Char('\n');
}

bool writePdf(const QString& path, const QPageLayout& layout, int resolution, const QString& title,
              const PagePainter& paintPages, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error != nullptr) {
            *error = cannotWrite(path, reason);
        }
        return false;
    };
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(resolution);
        pdf.setPageLayout(layout);
        pdf.setTitle(title);
        pdf.setCreator(QCoreApplication::applicationName());
        QPainter painter;
        if (!painter.begin(&pdf)) {
            return fail(QStringLiteral("the document could not be made"));
        }
        paintPages(painter, pdf, pdf.pageLayout().paintRectPixels(pdf.resolution()));
        if (!painter.end()) {
            return fail(QStringLiteral("the document could not be made"));
        }
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly) || device.write(bytes) != bytes.size() ||
            !device.flush()) {
            return fail(writeFailure(device));
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    // flush() before commit(): commit() alone misses a write the system cuts short as the
    // file is closed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = writeFailure(file);
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) {
        return fail(writeFailure(file));
    }
    return true;
}

bool printPages(QPrinter& device, const PagePainter& paintPages, QString* error) {
    if (device.outputFormat() == QPrinter::PdfFormat && !device.outputFileName().isEmpty()) {
        // QPrinter's own PDF output passes over a write that fails.
        return writePdf(device.outputFileName(), device.pageLayout(), device.resolution(),
                        device.docName(), paintPages, error);
    }
    QPainter painter;
    const QString name = device.printerName();
    const QString refused = name.isEmpty()
                                ? QStringLiteral("No printer is set up on this computer.")
                                : QStringLiteral("The printer \"%1\" cannot be used.").arg(name);
    if (!painter.begin(&device)) {
        if (error != nullptr) {
            *error = refused;
        }
        return false;
    }
    paintPages(painter, device, device.pageRect(QPrinter::DevicePixel));
    // The document goes to the printer as the painter ends; a printer that refuses it then
    // has not printed it.
    if (!painter.end() || device.printerState() == QPrinter::Error ||
        device.printerState() == QPrinter::Aborted) {
        if (error != nullptr) {
            *error =
                name.isEmpty()
                    ? refused
                    : QStringLiteral("The printer \"%1\" did not take the document.").arg(name);
        }
        return false;
    }
    return true;
}

bool Printer::endDoc(QString* error) {
    const QString text = pending_;
    pending_.clear();
    return printPages(
        Platform::instance().printer(),
        [&text](QPainter& painter, QPagedPaintDevice& device, const QRectF& page) {
            paint(painter, device, page, text);
        },
        error);
}

}  // namespace tally::forms
