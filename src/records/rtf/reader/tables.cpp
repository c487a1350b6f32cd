// Tables, nested too: row definitions, the cursor's way through rows and cells, and the
// widths, borders, shading and merges applied when a table ends.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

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

// Qt's merges may hand a paragraph next to a removed cell another's formatting: put every
// cell's paragraph formats back as they were.
void restoreCellFormats(QTextTable* table, int rows, const std::vector<ParagraphFormats>& formats) {
    const int columns = table->columns();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                continue;
            }
            const auto& saved =
                formats[(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)) +
                        static_cast<std::size_t>(c)];
            std::size_t i = 0;
            for (auto it = cell.begin(); !it.atEnd() && i < saved.size(); ++it) {
                if (it.currentFrame() == nullptr) {
                    QTextCursor b(it.currentBlock());
                    b.setBlockFormat(saved[i].first);
                    if (i > 0) {  // the first one's is the cell's own, spans and all
                        b.setBlockCharFormat(saved[i].second);
                    }
                    ++i;
                }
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
    return std::min<int>(t.rowsUsed, static_cast<int>(t.rowCells.size()));
}

// The definition of cell (r, c), or nullptr where its row defines no such cell.
const CellDef* cellDef(const TableBuild& t, int r, int c) {
    if (r >= definedRows(t)) {
        return nullptr;
    }
    const auto& row = t.rowCells[static_cast<std::size_t>(r)];
    return c < static_cast<int>(row.size()) ? &row[static_cast<std::size_t>(c)] : nullptr;
}

struct Span {
    int rows = 1;
    int columns = 1;
};

// The cells a merge starting at (r, c) covers: 1 x 1 where none starts there.
Span mergeAt(const TableBuild& t, int r, int c) {
    Span span;
    const CellDef* d = cellDef(t, r, c);
    if (d == nullptr) {
        return span;
    }
    const int columns = t.table->columns();
    const int rows = definedRows(t);
    if (d->hFirst) {
        while (c + span.columns < columns && cellDef(t, r, c + span.columns) != nullptr &&
               cellDef(t, r, c + span.columns)->hMerge) {
            ++span.columns;
        }
    }
    if (d->vFirst) {
        while (r + span.rows < rows && cellDef(t, r + span.rows, c) != nullptr &&
               cellDef(t, r + span.rows, c)->vMerge) {
            ++span.rows;
        }
    }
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

// Border, alignment, padding, left edge and column widths from the row definitions.
void applyTableFormat(const TableBuild& t) {
    QTextTable* table = t.table;
    QTextTableFormat f = table->format();
    int border = 0;
    for (const auto& row : t.rowCells) {
        for (const CellDef& c : row) {
            border = std::max(border, c.border);
        }
    }
    if (border > 0) {
        f.setBorder(twipsToPixels(border));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
    }
    f.setAlignment(t.shape.align);
    const int pad = t.shape.padLeft >= 0 ? t.shape.padLeft : t.shape.gap;
    if (pad > 0) {
        f.setCellPadding(twipsToPixels(pad));
    }
    if (t.shape.left != 0) {
        f.setProperty(kTableLeft, t.shape.left);
    }
    if (static_cast<int>(t.widths.size()) == table->columns()) {
        QList<QTextLength> widths;
        int left = t.shape.left;
        for (const CellDef& c : t.widths) {
            const int w = std::min(c.right - left, kMaxTwips);
            widths << (w > 0 ? QTextLength(QTextLength::FixedLength, twipsToPixels(w))
                             : QTextLength());
            left = std::max(left, c.right);
        }
        f.setColumnWidthConstraints(widths);
    }
    table->setFormat(f);
}

}  // namespace

int Reader::rowTarget() const {
    const GroupState& g = stack_.back();
    return g.nestProps ? std::clamp(g.para.depth(), 2, kMaxTableDepth) : 1;
}

RowDef& Reader::rowDef(int depth) {
    if (static_cast<int>(rowDefs_.size()) < depth) {
        rowDefs_.resize(static_cast<std::size_t>(depth));
    }
    return rowDefs_[static_cast<std::size_t>(depth - 1)];
}

// Row definition words; true when e was one.
bool Reader::tableWord(const WordEntry* e, const Token& t) {
    switch (e->id) {
        case ControlWord::Trowd:
            rowDef(rowTarget()) = RowDef{};
            return true;
        case ControlWord::Trgaph:
            rowDef(rowTarget()).gap = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Trleft:
            rowDef(rowTarget()).left = clampTwips(t);
            return true;
        case ControlWord::Trql:
            rowDef(rowTarget()).align = Qt::AlignLeft;
            return true;
        case ControlWord::Trqc:
            rowDef(rowTarget()).align = Qt::AlignHCenter;
            return true;
        case ControlWord::Trqr:
            rowDef(rowTarget()).align = Qt::AlignRight;
            return true;
        case ControlWord::Trpaddl:
            rowDef(rowTarget()).padLeft = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Trpaddfl:
            if (t.param != 3) {
                rowDef(rowTarget()).padLeft = -1;  // not in twips: use \trgaph
            }
            return true;
        case ControlWord::Cellx: {
            RowDef& d = rowDef(rowTarget());
            // An edge far out is kept as it is, so that the columns before it keep their
            // widths; a column's own width is capped when the table ends.
            d.next.right = t.hasParam ? std::clamp(t.param, -kMaxEdgeTwips, kMaxEdgeTwips) : 0;
            if (d.cells.size() < kMaxColumns) {
                d.cells.push_back(d.next);
            }
            d.next = CellDef{};
            d.borderSide = false;
            return true;
        }
        case ControlWord::Clcbpat:
            rowDef(rowTarget()).next.bg = t.hasParam && t.param > 0 ? t.param : -1;
            return true;
        case ControlWord::Clmgf:
            rowDef(rowTarget()).next.hFirst = true;
            return true;
        case ControlWord::Clmrg:
            rowDef(rowTarget()).next.hMerge = true;
            return true;
        case ControlWord::Clvmgf:
            rowDef(rowTarget()).next.vFirst = true;
            return true;
        case ControlWord::Clvmrg:
            rowDef(rowTarget()).next.vMerge = true;
            return true;
        case ControlWord::Clbrdr:
            rowDef(rowTarget()).borderSide = true;
            return true;
        case ControlWord::BrdrNone:
            rowDef(rowTarget()).borderSide = false;
            return true;
        case ControlWord::BrdrStyle: {
            RowDef& d = rowDef(rowTarget());
            if (d.borderSide) {
                d.next.border = std::max(d.next.border, 15);
            }
            return true;
        }
        case ControlWord::Brdrw: {
            RowDef& d = rowDef(rowTarget());
            if (d.borderSide && d.next.border > 0) {
                d.next.border = std::max(15, std::min(clampTwips(t), 150));
            }
            return true;
        }
        default:
            return false;
    }
}

void Reader::enterDepth(int depth) {
    while (static_cast<int>(tables_.size()) > depth) {
        exitTable();
    }
    while (static_cast<int>(tables_.size()) < depth) {
        if (!tables_.empty()) {
            placeInCell(tables_.back());
        }
        beginTable();
    }
    if (!tables_.empty()) {
        placeInCell(tables_.back());
    }
}

void Reader::beginTable() {
    flushRun();
    const int depth = static_cast<int>(tables_.size()) + 1;
    const int columns = std::max<int>(1, static_cast<int>(rowDef(depth).cells.size()));
    if (!pendingPar_ && !blockHasContent_) {
        // The empty paragraph the table follows (a cell's or the document's first) takes the
        // formatting in effect, not the document's default.
        setMarkFormat(charFormat(state().chr));
    }
    QTextTableFormat f;
    f.setBorder(0);
    f.setCellSpacing(0);
    f.setCellPadding(0);
    TableBuild t;
    t.table = cursor_.insertTable(1, columns, f);
    tables_.push_back(std::move(t));
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::placeInCell(TableBuild& t) {
    QTextTable* table = t.table;
    if (!t.rowOpen) {
        flushRun();
        ++t.row;
        if (t.row >= table->rows()) {
            table->appendRows(std::max(1, table->rows()));  // doubling keeps long tables linear
        }
        t.rowsUsed = t.row + 1;
        t.col = 0;
        t.rowOpen = true;
        t.placed = false;
    }
    if (t.placed) {
        return;
    }
    flushRun();
    if (t.col >= table->columns()) {
        if (table->columns() >= kMaxColumns) {
            t.col = table->columns() - 1;
        } else {
            table->appendColumns(t.col + 1 - table->columns());
        }
    }
    cursor_ = table->cellAt(t.row, t.col).lastCursorPosition();
    t.placed = true;
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::exitTable() {
    flushRun();
    TableBuild t = std::move(tables_.back());
    tables_.pop_back();
    finishTable(t);
    rowDef(static_cast<int>(tables_.size()) + 1) = RowDef{};  // the next table's are its own
    cursor_.setPosition(t.table->lastPosition() + 1);
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::endCell(int depth) {
    dropPendingHigh();
    resolveListText();
    enterDepth(depth);
    if (pendingPar_) {
        materializeParagraph();
    }
    flushRun();
    applyParagraph(blockHasContent_ ? blockPara_ : state().para, state().chr);
    TableBuild& t = tables_.back();
    if (t.col < kMaxColumns - 1 || t.col + 1 < t.table->columns()) {
        ++t.col;
    }
    t.placed = false;
    pendingPar_ = false;
    blockHasContent_ = false;
}

void Reader::endRow(int depth) {
    if (static_cast<int>(tables_.size()) < depth) {
        return;  // a row mark outside any table
    }
    while (static_cast<int>(tables_.size()) > depth) {
        exitTable();
    }
    TableBuild& t = tables_.back();
    if (!t.rowOpen) {
        return;
    }
    flushRun();
    const RowDef& def = rowDef(depth);
    const int cells = static_cast<int>(def.cells.size());
    if (cells > t.table->columns()) {
        t.table->appendColumns(cells - t.table->columns());
    }
    if (static_cast<int>(t.rowCells.size()) <= t.row) {
        t.rowCells.resize(static_cast<std::size_t>(t.row) + 1);
    }
    t.rowCells[static_cast<std::size_t>(t.row)] = def.cells;
    if (def.cells.size() > t.widths.size()) {
        t.widths = def.cells;
        t.shape = def;
    }
    t.rowOpen = false;
    t.placed = false;
}

// The table as its row definitions describe it, once all its rows are in: its format, the
// cells' shading, then the merges.
void Reader::finishTable(TableBuild& t) {
    QTextTable* table = t.table;
    if (table->rows() > t.rowsUsed) {
        table->removeRows(t.rowsUsed, table->rows() - t.rowsUsed);
    }
    applyTableFormat(t);
    shadeCells(t);
    mergeCells(t);
}

// Shading: a cell's \clcbpat, where the colour table has that colour.
void Reader::shadeCells(const TableBuild& t) {
    const int rows = definedRows(t);
    for (int r = 0; r < rows; ++r) {
        const auto& row = t.rowCells[static_cast<std::size_t>(r)];
        for (int c = 0; c < std::min<int>(t.table->columns(), static_cast<int>(row.size())); ++c) {
            const int bg = row[static_cast<std::size_t>(c)].bg;
            if (bg >= 0 && static_cast<std::size_t>(bg) < colors_.size() &&
                colors_[static_cast<std::size_t>(bg)]) {
                QTextTableCell cell = t.table->cellAt(r, c);
                QTextCharFormat cf = cell.format();
                cf.setBackground(*colors_[static_cast<std::size_t>(bg)]);
                cell.setFormat(cf);
            }
        }
    }
}

// Merges: a run of \clmrg cells joins the \clmgf cell before it, a run of \clvmrg cells the
// \clvmgf cell above. The covered cells' empty paragraphs go with them.
void Reader::mergeCells(const TableBuild& t) {
    QTextTable* table = t.table;
    const int rows = definedRows(t);
    std::vector<ParagraphFormats> formats;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const Span span = mergeAt(t, r, c);
            if (span.rows == 1 && span.columns == 1) {
                continue;
            }
            int keep = 0;
            if (!mergeable(table, r, c, span, &keep)) {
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
