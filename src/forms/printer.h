// The application's printer, as the forms use it: print one item, then end the document.
#pragma once

#include <QString>
#include <functional>

class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

namespace tally::forms {

// Paints a document's pages: on `device`, whose printable area (in device pixels) is `page`;
// device.newPage() between pages.
using PagePainter =
    std::function<void(QPainter& painter, QPagedPaintDevice& device, const QRectF& page)>;

// Writes a PDF of the pages to `path`, whole or not at all: made in memory, then written under
// a temporary name and put in place (a device or pipe is written as it is), so that a write the
// system refuses or cuts short (a full disk) is seen and a file that was there stays as it was.
// False with the reason ("Cannot write "...": ...") in `error`.
bool writePdf(const QString& path, const QPageLayout& layout, int resolution, const QString& title,
              const PagePainter& paint, QString* error = nullptr);

// Prints the pages on `device`: a printer, or, where it prints to a PDF file, that file through
// writePdf(). False with the reason when the printer cannot take the document.
bool printPages(QPrinter& device, const PagePainter& paint, QString* error = nullptr);

class Printer {
public:
    static Printer& instance();

    // Adds the text at the current position, followed by a line end.
    void print(const QString& text);
    // Lays out what was printed since the last endDoc and sends it to Platform::printer().
    // Returns false with a reason when the printer cannot take the document, and when a print
    // to a PDF file could not be written whole (then a file that was there stays as it was).
    bool endDoc(QString* error = nullptr);
    // What has been printed since the last endDoc.
    const QString& pending() const { return pending_; }

private:
    QString pending_;
};

}  // namespace tally::forms
