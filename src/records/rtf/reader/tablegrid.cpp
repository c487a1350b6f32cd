// A table once all its rows are in: the columns its rows' cell edges give, the cells moved to
// the columns they cover, the table's format, the cells' shading and the merges.
//
// Word and LibreOffice write a cell that spans columns as one cell whose right edge (\cellx)
// lies on the edge of a later column of the rows around it; \clmgf/\clmrg (across) and
// \clvmgf/\clvmrg (down) merge cells too. The cells are put into the Qt table in the order they
// come, one column each; here the edges of all rows make the table's columns, and a row whose
// cells do not each take the next column has them moved to the columns they start at and
// merged across the columns they cover.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

// Where a cell of a row definition lies among the table's columns.
struct GridCell {
    int column = 0;
    int span = 1;
};

struct Grid {
    // The edges of all rows make the columns: every row's cells have increasing edges right of
    // the row's left edge, no row has more cells than its definition, and there are at most
    // kMaxColumns columns. Otherwise each cell is its row's next column, as the cells came.
    bool valid = false;
    bool regular = true;                       // every row's i-th cell is column i, one column wide
    std::vector<int> points;                   // column edges from left to right, twips
    std::vector<std::vector<GridCell>> cells;  // per row with a definition
};

namespace {

using ParagraphFormats = std::vector<std::pair<QTextBlockFormat, QTextCharFormat>>;

// The formats of the paragraphs directly in each cell, row by row.
std::vector<ParagraphFormats> cellFormats(QTextTable* table) {
    std::vector<ParagraphFormats> out;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            auto& cell = out.emplace_back();
            const QTextTableCell x = table->cellAt(r, c);
            for (auto it = x.begin(); !it.atEnd(); ++it) {
                if (it.currentFrame() == nullptr) {
                    cell.emplace_back(it.currentBlock().blockFormat(),
                                      it.currentBlock().charFormat());
                }
            }
        }
    }
    return out;
}

const ParagraphFormats& savedFormats(const std::vector<ParagraphFormats>& formats, int columns,
                                     int r, int c) {
    return formats[(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)) +
                   static_cast<std::size_t>(c)];
}

// Gives a cell's paragraphs the formats saved; the first one's character format is the
// cell's own, spans and all, so it is given only where withCell.
void setFormats(const QTextTableCell& cell, const ParagraphFormats& saved, bool withCell) {
    std::size_t i = 0;
    for (auto it = cell.begin(); !it.atEnd() && i < saved.size(); ++it) {
        if (it.currentFrame() == nullptr) {
            QTextCursor b(it.currentBlock());
            b.setBlockFormat(saved[i].first);
            if (i > 0 || withCell) {
                b.setBlockCharFormat(saved[i].second);
            }
            ++i;
        }
    }
}

// Qt's merges may hand a paragraph next to a removed cell another's formatting: put every
// cell's paragraph formats back as they were.
void restoreCellFormats(QTextTable* table, int rows, const std::vector<ParagraphFormats>& formats) {
    const int columns = table->columns();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c) {
                setFormats(cell, savedFormats(formats, columns, r, c), false);
            }
        }
    }
}

// The paragraphs directly in a cell, not those of tables in it.
int topLevelBlocks(const QTextTableCell& cell) {
    int n = 0;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        n += it.currentFrame() == nullptr ? 1 : 0;
    }
    return n;
}

// The rows that have both a row definition and a row in the table.
int definedRows(const TableBuild& t) {
    return std::min<int>(t.rowsUsed, static_cast<int>(t.rows.size()));
}

// The columns the rows' cell edges make, and each cell's place among them.
Grid columnGrid(const TableBuild& t) {
    Grid g;
    const int rows = definedRows(t);
    std::vector<int> points;
    for (int r = 0; r < rows; ++r) {
        const RowShape& row = t.rows[static_cast<std::size_t>(r)];
        if (row.cells.empty()) {
            continue;
        }
        if (row.placed > static_cast<int>(row.cells.size())) {
            return g;  // more cells than the definition has edges for
        }
        int left = row.left;
        points.push_back(left);
        for (const CellDef& c : row.cells) {
            if (c.right <= left) {
                return g;
            }
            points.push_back(c.right);
            left = c.right;
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    const int columns = static_cast<int>(points.size()) - 1;
    if (columns < 1 || columns > kMaxColumns || t.table->columns() > columns) {
        return g;
    }
    const auto at = [&points](int edge) {
        return static_cast<int>(std::lower_bound(points.begin(), points.end(), edge) -
                                points.begin());
    };
    g.cells.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const RowShape& row = t.rows[static_cast<std::size_t>(r)];
        int left = at(row.left);
        for (const CellDef& c : row.cells) {
            const int right = at(c.right);
            const int i = static_cast<int>(g.cells[static_cast<std::size_t>(r)].size());
            g.regular = g.regular && left == i && right == i + 1;
            g.cells[static_cast<std::size_t>(r)].push_back({left, right - left});
            left = right;
        }
    }
    g.points = std::move(points);
    g.valid = true;
    return g;
}

// Where cell i of row r lies: on the grid, or, without one, in the column of its place.
GridCell place(const Grid& g, int r, int i) {
    if (!g.valid) {
        return {i, 1};
    }
    return g.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)];
}

// The cells of row r that the Qt table has a column for.
int cellsOf(const TableBuild& t, const Grid& g, int r) {
    const int defined = static_cast<int>(t.rows[static_cast<std::size_t>(r)].cells.size());
    return g.valid ? defined : std::min(defined, t.table->columns());
}

// Moves the content of cell `source` into the empty cell `target`, with its paragraphs'
// formats. Qt puts a fragment that starts with a list item after a paragraph of its own: the
// empty one the cell had goes.
void moveCell(const QTextTableCell& source, const QTextTableCell& target,
              const ParagraphFormats& formats) {
    QTextCursor content = source.firstCursorPosition();
    content.setPosition(source.lastPosition(), QTextCursor::KeepAnchor);
    if (content.hasSelection()) {
        QTextCursor to = target.firstCursorPosition();
        to.insertFragment(content.selection());
        content.removeSelectedText();
        QTextCursor first = target.firstCursorPosition();
        if (topLevelBlocks(target) > static_cast<int>(formats.size()) &&
            target.begin().currentFrame() == nullptr && first.block().length() == 1) {
            first.setPosition(first.block().next().position(), QTextCursor::KeepAnchor);
            first.removeSelectedText();
        }
    }
    setFormats(target, formats, true);
}

// Each row's cells into the columns they start at, right to left so that each goes into a
// cell already emptied: a cell never starts left of its place in the row.
void placeOnGrid(QTextTable* table, const Grid& g) {
    const int columns = static_cast<int>(g.points.size()) - 1;
    if (table->columns() < columns) {
        table->appendColumns(columns - table->columns());
    }
    const std::vector<ParagraphFormats> formats = cellFormats(table);
    for (std::size_t r = 0; r < g.cells.size(); ++r) {
        const auto& row = g.cells[r];
        for (int i = static_cast<int>(row.size()) - 1; i >= 0; --i) {
            const int column = row[static_cast<std::size_t>(i)].column;
            if (column != i) {
                moveCell(table->cellAt(static_cast<int>(r), i),
                         table->cellAt(static_cast<int>(r), column),
                         savedFormats(formats, columns, static_cast<int>(r), i));
            }
        }
    }
}

// The widest cell border of all the table's rows.
int widestBorder(const TableBuild& t) {
    int border = 0;
    for (const RowShape& row : t.rows) {
        for (const CellDef& c : row.cells) {
            border = std::max(border, c.border);
        }
    }
    return border;
}

// Border (the widest of all the table's rows, widestBorder), alignment, padding, left edge and
// column widths from the row definitions, for `table`, the table or one of its parts.
void applyTableFormat(const TableBuild& t, const Grid& g, QTextTable* table, int border) {
    QTextTableFormat f = table->format();
    if (border > 0) {
        f.setBorder(twipsToPixels(border));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
        if (f.boolProperty(kTableContinued)) {
            // Drawn up to the part before, as its rows would be in one table: Qt puts a
            // table's first row four border widths below its top in the flow. To the pixel
            // for the common one-pixel border; a wider one shows as thick as the table's edge.
            f.setTopMargin(-4 * f.border());
        }
    }
    f.setAlignment(t.shape.align);
    const int pad = t.shape.padLeft >= 0 ? t.shape.padLeft : t.shape.gap;
    if (pad > 0) {
        f.setCellPadding(twipsToPixels(pad));
    }
    // The edges: the grid's, or without one those of the table's first full row.
    std::vector<int> edges = g.points;
    if (!g.valid && static_cast<int>(t.widths.size()) == table->columns()) {
        edges = {t.shape.left};
        for (const CellDef& c : t.widths) {
            edges.push_back(std::max(edges.back(), c.right));
        }
    }
    const int left = edges.empty() ? t.shape.left : edges.front();
    if (left != 0) {
        f.setProperty(kTableLeft, left);
    }
    if (static_cast<int>(edges.size()) == table->columns() + 1) {
        QList<QTextLength> widths;
        for (std::size_t i = 1; i < edges.size(); ++i) {
            const int w = std::min(edges[i] - edges[i - 1], kMaxTwips);
            widths << (w > 0 ? QTextLength(QTextLength::FixedLength, twipsToPixels(w))
                             : QTextLength());
        }
        f.setColumnWidthConstraints(widths);
    }
    table->setFormat(f);
}

struct Span {
    int rows = 1;
    int columns = 1;
};

// The cells that cell i of row r covers: the columns of its edges, with a run of \clmrg cells
// after a \clmgf one, and a run of \clvmrg cells below a \clvmgf one in the same column.
Span spanOf(const TableBuild& t, const Grid& g, int r, int i) {
    const auto& row = t.rows[static_cast<std::size_t>(r)].cells;
    const CellDef& d = row[static_cast<std::size_t>(i)];
    const GridCell at = place(g, r, i);
    Span span{1, at.span};
    if (d.hFirst) {
        for (int k = i + 1; k < cellsOf(t, g, r) && row[static_cast<std::size_t>(k)].hMerge; ++k) {
            span.columns += place(g, r, k).span;
        }
    }
    if (d.vFirst) {
        for (int below = r + 1; below < definedRows(t); ++below) {
            const auto& next = t.rows[static_cast<std::size_t>(below)].cells;
            bool merged = false;
            for (int k = 0; k < cellsOf(t, g, below) && !merged; ++k) {
                merged = place(g, below, k).column == at.column &&
                         next[static_cast<std::size_t>(k)].vMerge;
            }
            if (!merged) {
                break;
            }
            ++span.rows;
        }
    }
    span.columns = std::min(span.columns, t.table->columns() - at.column);
    return span;
}

// A cell of its own: not covered by a merge and not merged itself.
bool isSingleCell(const QTextTableCell& x, int r, int c) {
    return x.row() == r && x.column() == c && x.rowSpan() == 1 && x.columnSpan() == 1;
}

// Whether the cells of span from (r, c) are all single cells, so that they can be merged;
// *keep is then the paragraphs the merged cell should hold: the first cell's and those of the
// covered cells that are not empty.
bool mergeable(QTextTable* table, int r, int c, Span span, int* keep) {
    *keep = 0;
    for (int rr = r; rr < r + span.rows; ++rr) {
        for (int cc = c; cc < c + span.columns; ++cc) {
            const QTextTableCell x = table->cellAt(rr, cc);
            if (!isSingleCell(x, rr, cc)) {
                return false;  // already inside another merge
            }
            if ((rr == r && cc == c) || x.firstPosition() != x.lastPosition()) {
                *keep += topLevelBlocks(x);
            }
        }
    }
    return true;
}

// Part by part from here: the rows of a table held in parts (docprops.h).
struct Slice {
    int first = 0;  // the part's first row in the table
    int rows = 0;
};

// The grid of the rows of a slice: the table's columns, those rows' cells.
Grid gridOf(const Grid& whole, Slice s) {
    Grid g;
    g.valid = whole.valid;
    g.points = whole.points;
    const auto from = std::min(whole.cells.size(), static_cast<std::size_t>(s.first));
    const auto to = std::min(whole.cells.size(), static_cast<std::size_t>(s.first + s.rows));
    g.cells.assign(whole.cells.begin() + static_cast<std::ptrdiff_t>(from),
                   whole.cells.begin() + static_cast<std::ptrdiff_t>(to));
    for (const auto& row : g.cells) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            g.regular = g.regular && row[i].column == static_cast<int>(i) && row[i].span == 1;
        }
    }
    return g;
}

// The merges mergeCells makes, over all the table's rows as if one Qt table held them: where
// one goes down across the start of a part, that part goes into the one before it (a merge
// cannot span two Qt tables). Flags, per part, the parts to join to the one before.
std::vector<bool> partsToJoin(const TableBuild& t, const Grid& grid, int parts) {
    std::vector<bool> join(static_cast<std::size_t>(parts), false);
    const int rows = definedRows(t);
    const auto columns = static_cast<std::size_t>(t.table->columns());
    std::vector<bool> taken(static_cast<std::size_t>(rows) * columns, false);
    const auto cell = [&](int r, int c) {
        return (static_cast<std::size_t>(r) * columns) + static_cast<std::size_t>(c);
    };
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < cellsOf(t, grid, r); ++i) {
            const Span span = spanOf(t, grid, r, i);
            const int c = place(grid, r, i).column;
            if ((span.rows == 1 && span.columns == 1) || static_cast<std::size_t>(c) >= columns) {
                continue;
            }
            bool free = true;  // as mergeable() finds it
            for (int rr = r; rr < r + span.rows && free; ++rr) {
                for (int cc = c; cc < c + span.columns && free; ++cc) {
                    free = !taken[cell(rr, cc)];
                }
            }
            if (!free) {
                continue;
            }
            for (int rr = r; rr < r + span.rows; ++rr) {
                for (int cc = c; cc < c + span.columns; ++cc) {
                    taken[cell(rr, cc)] = true;
                }
            }
            for (int p = (r / kTablePartRows) + 1; p <= (r + span.rows - 1) / kTablePartRows; ++p) {
                join[static_cast<std::size_t>(p)] = true;
            }
        }
    }
    return join;
}

// Moves the rows of `part` to the end of `head`, the part it continues, and removes it with
// the joint before it; the paragraph after it keeps its formats.
void joinPart(QTextTable* head, QTextTable* part) {
    const int base = head->rows();
    const int columns = part->columns();
    const std::vector<ParagraphFormats> formats = cellFormats(part);
    head->appendRows(part->rows());
    for (int r = 0; r < part->rows(); ++r) {
        for (int c = 0; c < columns; ++c) {
            moveCell(part->cellAt(r, c), head->cellAt(base + r, c),
                     savedFormats(formats, columns, r, c));
        }
    }
    QTextDocument* doc = part->document();
    const QTextBlock after = doc->findBlock(part->lastPosition() + 1);
    const QTextBlockFormat blockFormat = after.blockFormat();
    const QTextCharFormat charFormat = after.charFormat();
    const bool visible = after.isVisible();
    QTextCursor k(doc);
    k.setPosition(part->firstPosition() - 1);
    k.setPosition(part->lastPosition() + 1, QTextCursor::KeepAnchor);
    k.removeSelectedText();
    k.setBlockFormat(blockFormat);
    k.setBlockCharFormat(charFormat);
    k.block().setVisible(visible);
}

}  // namespace

// A table once all its rows are in: over all of them, the columns their edges give and the
// merges they ask for, where a merge down joins two parts; then the table, or each of its
// parts, gets its cells onto the columns, its format, shading and merges.
void Reader::finishTable(TableBuild& t) {
    if (t.table->rows() > t.rowsUsed) {
        t.table->removeRows(t.rowsUsed, t.table->rows() - t.rowsUsed);
    }
    std::vector<QTextTable*> parts = std::move(t.parts);
    t.parts.clear();
    parts.push_back(t.table);
    int columns = 0;
    for (QTextTable* part : parts) {
        columns = std::max(columns, part->columns());
    }
    for (QTextTable* part : parts) {
        if (part->columns() < columns) {
            part->appendColumns(columns - part->columns());
        }
    }
    // The whole table: all its rows, as wide as its widest part.
    t.rowsUsed += static_cast<int>(parts.size() - 1) * kTablePartRows;
    t.table = parts.front();
    const Grid grid = columnGrid(t);
    if (parts.size() == 1) {
        finishPart(t, grid);
        return;
    }
    const std::vector<bool> join = partsToJoin(t, grid, static_cast<int>(parts.size()));
    std::vector<Slice> slices{{0, 0}};
    std::vector<QTextTable*> kept{parts.front()};
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const int rows = parts[p]->rows();
        if (p > 0 && join[p]) {
            joinPart(kept.back(), parts[p]);
        } else if (p > 0) {
            slices.push_back({slices.back().first + slices.back().rows, 0});
            kept.push_back(parts[p]);
        }
        slices.back().rows += rows;
    }
    const int border = widestBorder(t);  // once: a pass over all rows for each part is quadratic
    for (std::size_t p = 0; p < kept.size(); ++p) {
        TableBuild part;
        part.table = kept[p];
        part.rowsUsed = slices[p].rows;
        part.widths = t.widths;
        part.shape = t.shape;
        const auto from = std::min(t.rows.size(), static_cast<std::size_t>(slices[p].first));
        const auto to =
            std::min(t.rows.size(), static_cast<std::size_t>(slices[p].first + slices[p].rows));
        part.rows.assign(t.rows.begin() + static_cast<std::ptrdiff_t>(from),
                         t.rows.begin() + static_cast<std::ptrdiff_t>(to));
        const Grid g = gridOf(grid, slices[p]);
        const int gridColumns = static_cast<int>(g.points.size()) - 1;
        if (g.valid && part.table->columns() < gridColumns) {
            part.table->appendColumns(gridColumns - part.table->columns());
        }
        if (g.valid && !g.regular) {
            placeOnGrid(part.table, g);
        }
        applyTableFormat(t, g, part.table, border);
        shadeCells(part, g);
        mergeCells(part, g);
    }
    t.table = kept.back();
}

// A table in one Qt table: its cells onto its columns, its format, shading and merges.
void Reader::finishPart(const TableBuild& t, const Grid& grid) {
    if (grid.valid && !grid.regular) {
        placeOnGrid(t.table, grid);
    }
    applyTableFormat(t, grid, t.table, widestBorder(t));
    shadeCells(t, grid);
    mergeCells(t, grid);
}

// Shading: a cell's \clcbpat, where the colour table has that colour.
void Reader::shadeCells(const TableBuild& t, const Grid& grid) {
    for (int r = 0; r < definedRows(t); ++r) {
        const auto& row = t.rows[static_cast<std::size_t>(r)].cells;
        for (int i = 0; i < cellsOf(t, grid, r); ++i) {
            const int bg = row[static_cast<std::size_t>(i)].bg;
            if (bg >= 0 && static_cast<std::size_t>(bg) < colors_.size() &&
                colors_[static_cast<std::size_t>(bg)]) {
                QTextTableCell cell = t.table->cellAt(r, place(grid, r, i).column);
                QTextCharFormat cf = cell.format();
                cf.setBackground(*colors_[static_cast<std::size_t>(bg)]);
                cell.setFormat(cf);
            }
        }
    }
}

// Merges each cell with the cells it covers; the covered cells' empty paragraphs go with them.
void Reader::mergeCells(const TableBuild& t, const Grid& grid) {
    QTextTable* table = t.table;
    const int rows = definedRows(t);
    std::vector<ParagraphFormats> formats;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < cellsOf(t, grid, r); ++i) {
            const Span span = spanOf(t, grid, r, i);
            const int c = place(grid, r, i).column;
            int keep = 0;
            if ((span.rows == 1 && span.columns == 1) || !mergeable(table, r, c, span, &keep)) {
                continue;
            }
            if (formats.empty()) {
                formats = cellFormats(table);
            }
            table->mergeCells(r, c, span.rows, span.columns);
            dropCoveredParagraphs(table->cellAt(r, c), keep);
        }
    }
    if (!formats.empty()) {
        restoreCellFormats(table, rows, formats);
    }
}

// Qt brings a merge's covered cells' empty paragraphs into the merged cell: drop them, from
// the end, until it holds the paragraphs it should (keep).
void Reader::dropCoveredParagraphs(const QTextTableCell& merged, int keep) {
    QTextCursor k(doc_);
    for (int extra = topLevelBlocks(merged) - keep; extra > 0; --extra) {
        k.setPosition(merged.lastPosition());
        const int at = k.block().position();
        if (!k.block().text().isEmpty() || at <= merged.firstPosition() ||
            doc_->characterAt(at - 1) != QChar::ParagraphSeparator) {
            break;
        }
        k.deletePreviousChar();
    }
}

}  // namespace tally::rtf::detail
