// Tables, nested too: row definitions and the cursor's way through rows and cells. What a
// table's definitions say of its columns, shading and merges is applied when it ends
// (tablegrid.cpp).
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <limits>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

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
    // A top-level table's rows are seen part by part (docprops.h), as the reading comes to them.
    t.expectedRows =
        rowsAhead(depth, depth == 1 ? kTablePartRows : std::numeric_limits<int>::max());
    tables_.push_back(std::move(t));
    pendingPar_ = false;
    blockHasContent_ = false;
}

namespace {

// What the row scan follows of a group: its paragraph's table depth, and whether the group is
// a destination that holds no text of the body.
struct ScanGroup {
    bool intbl = false;
    int itap = -1;
    bool skipped = false;
    int depth() const {
        const int d = itap > 0 ? itap : (intbl ? 1 : 0);
        return std::clamp(d, 0, kMaxTableDepth);
    }
};

// Counts the rows of a table ahead in the input (Reader::rowsAhead), token by token. Each step
// is false once the table has ended.
class RowScan {
public:
    RowScan(int depth, const std::vector<GroupState>& outer)
        : depth_(depth), outer_(outer), unclosed_(outer.size()) {
        const ParaProps& p = outer.back().para;
        g_ = ScanGroup{.intbl = p.intbl, .itap = p.itap, .skipped = false};
    }

    int rows() const { return rows_; }

    bool step(const Token& t) {
        const bool first = std::exchange(opened_, false);
        switch (t.kind) {
            case Token::Kind::Open:
                groups_.push_back(g_);
                opened_ = true;
                starred_ = false;
                return true;
            case Token::Kind::Close:
                return close();
            case Token::Kind::Symbol:
                starred_ = starred_ || (first && t.symbol == '*');
                opened_ = first && t.symbol == '*';
                return true;
            case Token::Kind::Text:
            case Token::Kind::Hex:
                return content();
            case Token::Kind::Word:
                return word(t, first);
            case Token::Kind::Bin:
            case Token::Kind::End:
                return true;
        }
        return true;
    }

private:
    // A group ends: the scan's own, or one the reader had open when the table began.
    bool close() {
        if (!groups_.empty()) {
            g_ = groups_.back();
            groups_.pop_back();
            return true;
        }
        if (unclosed_ <= 1) {
            return false;  // the end of the document
        }
        --unclosed_;
        const ParaProps& p = outer_[unclosed_ - 1].para;
        g_ = ScanGroup{.intbl = p.intbl, .itap = p.itap, .skipped = false};
        return true;
    }

    // Content in a paragraph: a row of the table has some, or the table has ended.
    bool content() {
        if (g_.skipped) {
            return true;
        }
        if (g_.depth() < depth_) {
            return false;
        }
        rowHasContent_ = true;
        return true;
    }

    bool word(const Token& t, bool first) {
        if (g_.skipped) {
            return true;
        }
        const WordEntry* e = findWord(t.word);
        if (first && skips(e)) {
            g_.skipped = true;
            return true;
        }
        if (e == nullptr) {
            return true;
        }
        switch (e->id) {
            case ControlWord::Pard:
                g_.intbl = false;
                g_.itap = -1;
                return true;
            case ControlWord::Intbl:
                g_.intbl = true;
                return true;
            case ControlWord::Itap:
                g_.itap = t.hasParam ? std::max(0, t.param) : 1;
                return true;
            case ControlWord::Row:
            case ControlWord::NestRow:
                rowMark(e->id);
                return true;
            case ControlWord::Par:
            case ControlWord::Cell:
            case ControlWord::NestCell:
            case ControlWord::Tab:
            case ControlWord::Line:
            case ControlWord::Char:
                return content();
            default:
                return true;
        }
    }

    // A group whose first word makes it a destination the body's text is not in: one to
    // skip, or a starred one other than a nested table's row properties.
    bool skips(const WordEntry* e) const {
        if (e == nullptr) {
            return starred_;
        }
        return e->id == ControlWord::SkipDest || (starred_ && e->id != ControlWord::NestTableProps);
    }

    // \row ends a row of a table, \nestrow one of a nested table at the paragraph's depth.
    void rowMark(ControlWord id) {
        const bool ours = depth_ == 1 ? id == ControlWord::Row
                                      : id == ControlWord::NestRow && g_.depth() == depth_;
        if (ours && rowHasContent_) {
            ++rows_;
            rowHasContent_ = false;
        }
    }

    int depth_;
    const std::vector<GroupState>& outer_;
    std::size_t unclosed_;  // the reader's groups the scan has not closed
    std::vector<ScanGroup> groups_;
    ScanGroup g_;
    bool opened_ = false;  // a group has just opened: its first word may make it skipped
    bool starred_ = false;
    bool rowHasContent_ = true;  // the row the table begins with is open
    int rows_ = 0;
};

}  // namespace

// The rows of the table of the given depth that begins at the reader's position: its row
// marks (\row, or \nestrow for a nested table) that end a row with content, up to where a
// paragraph outside the table has content, or up to `most`. Only sizes the table's growth, so
// a guess that is off costs time, never content.
int Reader::rowsAhead(int depth, int most) const {
    Tokenizer tokens(input_.sliced(consumed_));
    RowScan scan(depth, stack_);
    for (Token t = tokens.next(); t.kind != Token::Kind::End && scan.rows() < most && scan.step(t);
         t = tokens.next()) {
    }
    return scan.rows();
}

void Reader::placeInCell(TableBuild& t) {
    const bool topLevel = &t == &tables_.front();
    if (!t.rowOpen && topLevel && t.rowsUsed >= kTablePartRows) {
        startTablePart();  // the new part's first cell holds the cursor
        return;
    }
    QTextTable* table = t.table;
    if (!t.rowOpen) {
        flushRun();
        ++t.row;
        if (t.row >= t.capacity) {
            // Qt goes over all of a table's cells after each change of its rows, and removing
            // rows costs each one a pass over them: rows come in doubling steps, up to as many
            // as the table was seen to have (and a part holds), so a long table grows in linear
            // time and rarely has any to remove.
            int more = std::max(1, std::min(t.capacity, t.expectedRows - t.capacity));
            if (topLevel && t.capacity < kTablePartRows) {
                more = std::min(more, kTablePartRows - t.capacity);
            }
            table->appendRows(more);
            t.capacity += more;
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

// The table at depth 1 has a part's rows: the rows that follow go into a new part right after
// it, which continues it (docprops.h). The parts are finished together when the table ends.
void Reader::startTablePart() {
    flushRun();
    TableBuild& t = tables_.front();
    const int joint = t.table->lastPosition() + 1;
    cursor_.setPosition(joint);
    QTextTableFormat f;
    f.setBorder(0);
    f.setCellSpacing(0);
    f.setCellPadding(0);
    f.setProperty(kTableContinued, true);
    t.parts.push_back(t.table);
    t.table = cursor_.insertTable(1, t.table->columns(), f);
    t.row = 0;
    t.col = 0;
    t.rowsUsed = 1;
    t.capacity = 1;
    t.expectedRows = std::max(1, rowsAhead(1, kTablePartRows));
    t.rowOpen = true;
    t.placed = true;
    // The joint holds nothing and shows nothing: hidden, the cursor steps over it.
    doc_->findBlock(joint).setVisible(false);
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
    const int tableRow = t.firstRow() + t.row;  // of all its parts
    const auto row = static_cast<std::size_t>(tableRow);
    if (t.rows.size() <= row) {
        t.rows.resize(row + 1);
    }
    RowShape& shape = t.rows[row];
    shape.cells = def.cells;
    shape.left = def.left;
    shape.placed = t.col + (t.placed ? 1 : 0);
    if (def.cells.size() > t.widths.size()) {
        t.widths = def.cells;
        t.shape = def;
    }
    t.rowOpen = false;
    t.placed = false;
}

}  // namespace tally::rtf::detail
