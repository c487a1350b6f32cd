// A report as the program prints it: a title, the business table it is about, the period (or
// the selection) it covers, columns, and a body of lines made as they are painted, so a report
// of a table of any size holds nothing per line.
//
// On paper every page carries the title, the table, the period, the print date and "Page N of
// M", then the column headings; amounts stand right-aligned in the locale's format. As CSV the
// report is the heading row and its lines, amounts written without grouping and with the
// locale's decimal separator (reports/output.h).
#pragma once

#include <QDate>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class QPaintDevice;
class QPainter;

namespace tally::reports {

struct ReportColumn {
    QString header;
    Qt::Alignment alignment = Qt::AlignLeft;
    int width = 10;  // the characters it is given, before the page's width shares them out
};

struct ReportLine {
    enum class Kind {
        Row,      // a cell per column
        Total,    // a cell per column, set off by a rule above and bold type
        Heading,  // one text across the page, bold
        Note,     // one text across the page
        Space,    // an empty line
    };
    Kind kind = Kind::Row;
    QStringList cells;  // Row, Total: one per column; Heading, Note: the text
    // What the CSV holds where it differs from what is printed (amounts without grouping).
    QStringList csv = {};

    static ReportLine row(QStringList cells, QStringList csv = {}) {
        return {Kind::Row, std::move(cells), std::move(csv)};
    }
    static ReportLine total(QStringList cells, QStringList csv = {}) {
        return {Kind::Total, std::move(cells), std::move(csv)};
    }
    static ReportLine heading(const QString& text) { return {Kind::Heading, {text}}; }
    static ReportLine note(const QString& text) { return {Kind::Note, {text}}; }
    static ReportLine space() { return {Kind::Space, {}}; }
};

class Report {
public:
    QString title;   // "Customers", "Checking: ledger"
    QString table;   // the business table(s): "Table Customer", "Tables Income and Zeft"
    QString period;  // the period, or what a list shows
    QDate printed = QDate::currentDate();
    QList<ReportColumn> columns;

    // Adds `count` lines, each made when it is painted or written.
    void addLines(qint64 count, std::function<ReportLine(qint64)> line);
    // Adds lines held as they are.
    void addLines(QList<ReportLine> lines);
    void addLine(ReportLine line) { addLines(QList<ReportLine>{std::move(line)}); }

    qint64 lineCount() const;
    ReportLine line(qint64 index) const;

private:
    struct Block {
        qint64 first = 0;  // index of its first line
        qint64 count = 0;
        std::function<ReportLine(qint64)> line;
    };
    QList<Block> blocks_;
    qint64 lines_ = 0;
};

// A report laid out on pages of one size: the lines that fit under the page's head, the
// columns' widths shared out over the page's width.
class ReportLayout {
public:
    // `page`: the printable area of the device, in its pixels.
    ReportLayout(const Report& report, const QPaintDevice& device, const QRectF& page);

    int pageCount() const { return pages_; }
    // Paints page `index` (0-based) with the painter on the device.
    void paintPage(QPainter& painter, int index) const;

private:
    void paintHead(QPainter& painter, int index, qreal& y) const;
    void paintLine(QPainter& painter, const ReportLine& line, qreal y) const;

    const Report& report_;
    QRectF page_;
    QFont body_;
    QFont bold_;
    QFont title_;
    qreal lineHeight_ = 0;
    qreal headHeight_ = 0;
    qreal footHeight_ = 0;
    int linesPerPage_ = 1;
    int pages_ = 1;
    QList<qreal> columnLeft_;
    QList<qreal> columnWidth_;
};

// A date in the locale's short form, with a four-digit year.
QString reportDate(const QDate& date, const QLocale& locale = QLocale());

// The width in points a report's columns want at the body's size, to choose the page's
// orientation.
qreal naturalWidthPoints(const Report& report);

}  // namespace tally::reports
