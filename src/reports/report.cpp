/*
 * Holds a report's body as blocks of line-making functions and lays it out on the pages of a paint
 * device. A line is made when line() is asked for it, which paintPage() does for the lines of its
 * one page. The ReportLayout constructor settles type size, line height, lines per page and column
 * edges once, measured on the device it is given. The painting methods only read these, so pages
 * can be painted in any order, but the painter's device must have the same metrics or the text
 * would not fit its lines.
 */
#include "reports/report.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <utility>

namespace tally::reports {

namespace {

constexpr qreal kBodyPoints = 9;
constexpr qreal kTitlePoints = 13;
constexpr qreal kMinBodyPoints = 6.5;

QFont reportFont(qreal points, bool bold = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

QString reportDate(const QDate& date, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A format that already has "yyyy" must be left alone, as the replacement would double it;
    // "M/d/yy" becomes "M/d/yyyy".
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return locale.toString(date, format);
}

void Report::addLines(qint64 count, std::function<ReportLine(qint64)> line) {
    if (count <= 0) {
        return;
    }
    // The block starts at the count so far. Blocks of 3 and 5 lines start at 0 and 3 and leave
    // lines_ at 8. As empty blocks are turned away above, the starts rise strictly, which the
    // search in line() relies on.
    blocks_.append({lines_, count, std::move(line)});
    lines_ += count;
}

void Report::addLines(QList<ReportLine> lines) {
    // The size is taken before the list moves into the function, which then owns the lines.
    const qint64 count = lines.size();
    addLines(count, [held = std::move(lines)](qint64 i) { return held[i]; });
}

qint64 Report::lineCount() const {
    return lines_;
}

ReportLine Report::line(qint64 index) const {
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                     [](qint64 i, const Block& b) { return i < b.first; });
    // An index outside the report gives an empty line instead of reading past the blocks.
    if (it == blocks_.begin() || index < 0 || index >= lines_) {
        return ReportLine::space();
    }
    const Block& block = *(it - 1);
    return block.line(index - block.first);
}

qreal naturalWidthPoints(const Report& report) {
    const QFontMetricsF fm(reportFont(kBodyPoints));
    qreal chars = 0;
    for (const ReportColumn& c : report.columns) {
        // The extra character is the gap between columns; the layout's constructor counts the same
        // way.
        chars += c.width + 1;
    }
    // Font metrics at the screen's 72-dpi-equivalent points: the average character's width.
    return chars * fm.averageCharWidth() * 72.0 / 96.0;
}

// The layout keeps a reference to the report, so the report must outlive it. Lines added after
// this are not in the page count.
ReportLayout::ReportLayout(const Report& report, const QPaintDevice& device, const QRectF& page)
    : report_(report), page_(page) {
    const QPaintDevice* paintDevice = &device;
    // The body's size: as large as fits the columns across the page, down to a small print.
    qreal chars = 0;
    for (const ReportColumn& c : report.columns) {
        chars += c.width + 1;
    }
    // In half points, from the body's size down.
    const int steps = static_cast<int>((kBodyPoints - kMinBodyPoints) * 2);
    qreal points = kBodyPoints;
    // Five steps try 9, 8.5, 8, 7.5 and 7 points and stop at the first that fits. When 7 is still
    // too wide the size ends at 6.5 without a further test, and the cells' texts are elided where
    // they need more room.
    for (int step = 0; step < steps; ++step) {
        points = kBodyPoints - step * 0.5;
        const QFontMetricsF fm(reportFont(points), paintDevice);
        if (chars * fm.averageCharWidth() <= page.width()) {
            break;
        }
        points = kBodyPoints - (step + 1) * 0.5;
    }
    body_ = reportFont(points);
    bold_ = reportFont(points, true);
    title_ = reportFont(kTitlePoints, true);
    const QFontMetricsF fm(body_, paintDevice);
    const QFontMetricsF tm(title_, paintDevice);
    lineHeight_ = fm.lineSpacing() * 1.25;
    // Title, table and period, a gap, the headings with a rule under them.
    headHeight_ = tm.lineSpacing() + fm.lineSpacing() * 1.4 + lineHeight_ * 1.5;
    // The foot's text takes only the bottom of this height; the rest keeps the body clear of it.
    footHeight_ = lineHeight_ * 2;
    const qreal bodyHeight = page.height() - headHeight_ - footHeight_;
    // At least one line, even on a page shorter than its head and foot, so that the division below
    // never meets a zero.
    linesPerPage_ = std::max(1, static_cast<int>(bodyHeight / lineHeight_));
    // Rounds up: 101 lines at 50 a page take (101 + 49) / 50 = 3 pages. An empty report still has
    // one page, with its head and foot.
    pages_ = std::max<qint64>(1, (report.lineCount() + linesPerPage_ - 1) / linesPerPage_);

    // The columns share the page's width in proportion to what each wants.
    qreal x = page.left();
    for (const ReportColumn& c : report.columns) {
        // Columns of 10 and 20 characters get 11/32 and 21/32 of the width. The shares fill the
        // page exactly, as chars is the sum of the same terms.
        const qreal w = chars > 0 ? page.width() * (c.width + 1) / chars : 0;
        columnLeft_ << x;
        columnWidth_ << w;
        x += w;
    }
}

// Moves y down by exactly headHeight_: the title's line, 1.4 body lines, one heading line and half
// a line under the rule. A change to a step here needs the same change in the constructor, or the
// body runs into the foot.
void ReportLayout::paintHead(QPainter& painter, int index, qreal& y) const {
    const QFontMetricsF tm(title_, painter.device());
    const QFontMetricsF fm(body_, painter.device());
    painter.setFont(title_);
    painter.drawText(QRectF(page_.left(), y, page_.width(), tm.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     tm.elidedText(report_.title, Qt::ElideRight, page_.width()));
    y += tm.lineSpacing();
    painter.setFont(body_);
    const QString printed = QStringLiteral("Printed %1").arg(reportDate(report_.printed));
    // The print date shares its line with the table and period, which are elided two characters
    // short of it.
    const qreal printedWidth = fm.horizontalAdvance(printed) + fm.averageCharWidth() * 2;
    const QString about = report_.table + QStringLiteral(" \u2014 ") + report_.period;
    painter.drawText(QRectF(page_.left(), y, page_.width() - printedWidth, fm.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(about, Qt::ElideRight, page_.width() - printedWidth));
    painter.drawText(QRectF(page_.left(), y, page_.width(), fm.lineSpacing()),
                     Qt::AlignRight | Qt::AlignVCenter, printed);
    y += fm.lineSpacing() * 1.4;
    (void)index;
    painter.setFont(bold_);
    const QFontMetricsF bm(bold_, painter.device());
    const qreal pad = bm.averageCharWidth() / 2;
    for (qsizetype c = 0; c < report_.columns.size(); ++c) {
        const ReportColumn& column = report_.columns[c];
        const QRectF cell(columnLeft_[c] + pad, y, columnWidth_[c] - 2 * pad, lineHeight_);
        painter.drawText(cell, column.alignment | Qt::AlignVCenter,
                         bm.elidedText(column.header, Qt::ElideRight, cell.width()));
    }
    y += lineHeight_;
    painter.drawLine(QPointF(page_.left(), y), QPointF(page_.right(), y));
    y += lineHeight_ * 0.5;
}

void ReportLayout::paintLine(QPainter& painter, const ReportLine& line, qreal y) const {
    using Kind = ReportLine::Kind;
    // Nothing is drawn, but paintPage() still moves down a line.
    if (line.kind == Kind::Space) {
        return;
    }
    const bool bold = line.kind == Kind::Total || line.kind == Kind::Heading;
    painter.setFont(bold ? bold_ : body_);
    const QFontMetricsF fm(painter.font(), painter.device());
    const qreal pad = fm.averageCharWidth() / 2;
    if (line.kind == Kind::Heading || line.kind == Kind::Note) {
        const QRectF cell(page_.left() + pad, y, page_.width() - 2 * pad, lineHeight_);
        // value() gives an empty string for a missing cell, here and in the columns below, so a
        // line with too few cells leaves blanks.
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(line.cells.value(0), Qt::ElideRight, cell.width()));
        return;
    }
    if (line.kind == Kind::Total) {
        painter.drawLine(QPointF(page_.left(), y), QPointF(page_.right(), y));
    }
    for (qsizetype c = 0; c < report_.columns.size(); ++c) {
        const QRectF cell(columnLeft_[c] + pad, y, columnWidth_[c] - 2 * pad, lineHeight_);
        painter.drawText(cell, report_.columns[c].alignment | Qt::AlignVCenter,
                         fm.elidedText(line.cells.value(c), Qt::ElideRight, cell.width()));
    }
}

void ReportLayout::paintPage(QPainter& painter, int index) const {
    painter.save();
    painter.setPen(Qt::black);
    qreal y = page_.top();
    paintHead(painter, index, y);
    // Widened before the multiplication, so that a high page number does not overflow an int.
    const qint64 first = static_cast<qint64>(index) * linesPerPage_;
    const qint64 last = std::min(report_.lineCount(), first + linesPerPage_);
    for (qint64 i = first; i < last; ++i) {
        paintLine(painter, report_.line(i), y);
        y += lineHeight_;
    }
    painter.setFont(body_);
    const QFontMetricsF fm(body_, painter.device());
    const qreal footTop = page_.bottom() - fm.lineSpacing();
    painter.drawText(QRectF(page_.left(), footTop, page_.width(), fm.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(report_.table, Qt::ElideRight, page_.width() / 2));
    painter.drawText(QRectF(page_.left(), footTop, page_.width(), fm.lineSpacing()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(index + 1).arg(pages_));
    painter.restore();
}

}  // namespace tally::reports
