/*
 * Sends a finished report to the preview, the printer, a PDF or a CSV file. The three paged
 * outputs share one page layout and one painting routine, so they differ only in the device they
 * hand over. CSV goes another way: it walks the report's lines with no pages at all and uses the
 * cells made for it. The printer belongs to the platform and is shared, so layout and document
 * name are set on it before each use.
 */
#include "reports/output.h"

#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

#include "core/csvfield.h"
#include "forms/platform.h"
#include "forms/printer.h"
#include "reports/reading.h"

namespace tally::reports {

namespace {

// Used for all four margins and again for the width that decides the orientation.
constexpr qreal kMarginMm = 15;

// `page`: the printable area as the device gives it; the painter's origin is its top left.
void paintAll(const Report& report, QPainter& painter, QPagedPaintDevice& device,
              const QRectF& page) {
    const ReportLayout layout(report, device, QRectF(QPointF(0, 0), page.size()));
    for (int i = 0; i < layout.pageCount(); ++i) {
        // The painter already stands on the first page, so a new page is started only before the
        // later ones; starting one after each page would leave a blank sheet at the end.
        if (i > 0) {
            device.newPage();
        }
        layout.paintPage(painter, i);
    }
}

QString documentName(const Report& report) {
    return report.title + QStringLiteral(" \u2014 ") + report.period;
}

}  // namespace

QPageSize::PageSizeId localePaper(const QLocale& locale) {
    if (locale.measurementSystem() == QLocale::ImperialUSSystem) {
        return QPageSize::Letter;
    }
    // Reached only when the locale does not use US measures, so the list adds countries where
    // Letter is the usual paper although the measures may be metric.
    switch (locale.territory()) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::Chile:
        case QLocale::Colombia:
        case QLocale::Venezuela:
        case QLocale::CostaRica:
        case QLocale::Guatemala:
        case QLocale::Panama:
        case QLocale::PuertoRico:
        case QLocale::DominicanRepublic:
        case QLocale::ElSalvador:
        case QLocale::Nicaragua:
        case QLocale::Philippines:
            return QPageSize::Letter;
        default:
            return QPageSize::A4;
    }
}

QPageLayout reportPageLayout(const Report& report, const QLocale& locale) {
    const QPageSize size(localePaper(locale));
    const QMarginsF margins(kMarginMm, kMarginMm, kMarginMm, kMarginMm);
    // The margins are turned from millimetres to points, 72 to the inch of 25.4 mm. Letter is 612
    // points wide and loses about 85, which leaves about 527; a report wider than that is turned
    // to landscape.
    const qreal portraitWidth = size.size(QPageSize::Point).width() - 2 * kMarginMm * 72 / 25.4;
    const auto orientation =
        naturalWidthPoints(report) > portraitWidth ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

int reportPageCount(const Report& report, const QPageLayout& layout, int resolution) {
    // This printer only supplies measures for the layout. Nothing is painted on it, so counting
    // pages produces no output.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setResolution(resolution);
    probe.setPageLayout(layout);
    return ReportLayout(report, probe,
                        QRectF(QPointF(0, 0), layout.paintRectPixels(resolution).size()))
        .pageCount();
}

void previewReport(QWidget* parent, const Report& report) {
    forms::Platform& platform = forms::Platform::instance();
    QPrinter& printer = platform.printer();
    printer.setPageLayout(reportPageLayout(report));
    printer.setDocName(documentName(report));
    // The callback holds the report by reference, so the report must live for as long as the
    // preview may paint. Each call makes its own painter and lays the report out afresh for the
    // device it is given.
    platform.printPreview(
        parent, printer, QStringLiteral("Print Preview"), [&report](QPrinter* device) {
            QPainter painter(device);
            paintAll(report, painter, *device, device->pageRect(QPrinter::DevicePixel));
        });
}

bool printReport(QWidget* parent, const Report& report, QString* error) {
    forms::Platform& platform = forms::Platform::instance();
    QPrinter& printer = platform.printer();
    printer.setPageLayout(reportPageLayout(report));
    printer.setDocName(documentName(report));
    if (!platform.printDialog(parent, 0).accepted) {
        // Nothing is written to error here, so false with error left as it was means that the
        // dialog was not accepted.
        return false;
    }
    return forms::printPages(
        printer,
        [&report](QPainter& painter, QPagedPaintDevice& device, const QRectF& page) {
            paintAll(report, painter, device, page);
        },
        error);
}

Status saveReportPdf(const Report& report, const QString& path) {
    QString error;
    const bool written = forms::writePdf(
        path, reportPageLayout(report), 300, documentName(report),
        [&report](QPainter& painter, QPagedPaintDevice& device, const QRectF& page) {
            paintAll(report, painter, device, page);
        },
        &error);
    return written ? Status::OK() : Status::ioError(error.toStdString());
}

void writeReportCsv(const Report& report, QIODevice& out, const QLocale& locale) {
    // Where the decimal point is a comma, a semicolon parts the fields, so that 1234,50 does not
    // clash with the separator.
    const char separator = csvDecimalPoint(locale) == QLatin1Char(',') ? ';' : ',';
    std::string line;
    auto writeRow = [&](const QStringList& cells) {
        line.clear();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                line.push_back(separator);
            }
            tally::appendCsvField(line, cells[i].toStdString(), separator);
        }
        line += "\r\n";
        out.write(line.data(), static_cast<qint64>(line.size()));
    };
    // The UTF-8 byte order mark must come before everything else; spreadsheet programs use it to
    // recognise the encoding.
    out.write("\xEF\xBB\xBF");
    QStringList headers;
    for (const ReportColumn& c : report.columns) {
        headers << c.header;
    }
    writeRow(headers);
    for (qint64 i = 0; i < report.lineCount(); ++i) {
        const ReportLine l = report.line(i);
        switch (l.kind) {
            case ReportLine::Kind::Row:
            case ReportLine::Kind::Total:
                // A line without cells of its own for CSV is written with the cells shown on
                // paper.
                writeRow(l.csv.isEmpty() ? l.cells : l.csv);
                break;
            case ReportLine::Kind::Heading:
            case ReportLine::Kind::Note:
                // Headings and notes have one text, written as a row with a single field; value
                // gives an empty field if there is no cell.
                writeRow({l.cells.value(0)});
                break;
            case ReportLine::Kind::Space:
                // An empty list writes just the line ending, which keeps the gap as an empty row.
                writeRow({});
                break;
        }
    }
}

Status saveReportCsv(const Report& report, const QString& path, const QLocale& locale) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Status::ioError("Cannot write \"" + path.toStdString() +
                               "\": " + file.errorString().toStdString() + ".");
    }
    writeReportCsv(report, file, locale);
    // Writing the CSV returns no result, so errors are picked up from the file here. The flush
    // pushes out buffered data first, so that a full disk, for instance, shows up before the
    // commit.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // The reason is copied before writing is cancelled, so the message tells of the original
        // failure.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return Status::ioError("Cannot write \"" + path.toStdString() + "\": " + reason + ".");
    }
    if (!file.commit()) {
        return Status::ioError("Cannot write \"" + path.toStdString() +
                               "\": " + file.errorString().toStdString() + ".");
    }
    return Status::OK();
}

}  // namespace tally::reports
