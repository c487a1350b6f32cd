// Paragraph properties, and the paragraphs they are applied to as each one ends.
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextTable>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

// Paragraph properties; true when e was one.
bool Reader::paragraphWord(const WordEntry* e, const Token& t, ParaProps& p) {
    switch (e->id) {
        case ControlWord::Pard:
            p = ParaProps{};
            return true;
        case ControlWord::Ql:
            p.align = Qt::AlignLeft;
            return true;
        case ControlWord::Qc:
            p.align = Qt::AlignHCenter;
            return true;
        case ControlWord::Qr:
            p.align = Qt::AlignRight;
            return true;
        case ControlWord::Qj:
            p.align = Qt::AlignJustify;
            return true;
        case ControlWord::Li:
            p.li = clampTwips(t);
            return true;
        case ControlWord::Ri:
            p.ri = clampTwips(t);
            return true;
        case ControlWord::Fi:
            p.fi = clampTwips(t);
            return true;
        case ControlWord::Sb:
            p.sb = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Sa:
            p.sa = std::max(0, clampTwips(t));
            return true;
        case ControlWord::Sl:
            p.sl = clampTwips(t);
            return true;
        case ControlWord::SlMult:
            p.slMult = t.hasParam && t.param != 0;
            return true;
        case ControlWord::Tqr:
            p.nextTab = QTextOption::RightTab;
            return true;
        case ControlWord::Tqc:
            p.nextTab = QTextOption::CenterTab;
            return true;
        case ControlWord::Tqdec:
            p.nextTab = QTextOption::DelimiterTab;
            return true;
        case ControlWord::Tx:
            if (p.tabs.size() < 64) {
                QTextOption::Tab tab(twipsToPixels(std::max(0, clampTwips(t))), p.nextTab);
                if (p.nextTab == QTextOption::DelimiterTab) {
                    tab.delimiter = u'.';
                }
                p.tabs.append(tab);
            }
            p.nextTab = QTextOption::LeftTab;
            return true;
        case ControlWord::Intbl:
            p.intbl = true;
            return true;
        case ControlWord::Itap:
            p.itap = t.hasParam ? std::max(0, t.param) : 1;
            return true;
        case ControlWord::Ls:
            p.ls = t.hasParam ? t.param : 0;
            return true;
        case ControlWord::Ilvl:
            p.ilvl = t.hasParam ? std::clamp(t.param, 0, kMaxListLevel) : 0;
            return true;
        default:
            return false;
    }
}

void Reader::paragraph() {
    dropPendingHigh();
    resolveListText();
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();  // the paragraph before this \par was empty
    }
    flushRun();
    applyParagraph(state().para, state().chr);
    pendingPar_ = true;
    blockHasContent_ = false;
}

void Reader::materializeParagraph() {
    pendingPar_ = false;
    QTextBlockFormat bf;
    bf.setAlignment(state().para.align);
    cursor_.insertBlock(bf, charFormat(state().chr));
    blockHasContent_ = false;
}

void Reader::applyParagraph(const ParaProps& p, const CharProps& mark) {
    QTextBlockFormat bf;
    bf.setAlignment(p.align);
    const bool isList = isListParagraph(p);
    QTextListFormat lf;
    QPointer<QTextList>* slot = nullptr;
    if (isList) {
        lf = listFormat(p);
        if (p.pn.level != 0) {
            if (pnList_ == nullptr || !(pnListProps_ == p.pn)) {
                pnList_ = nullptr;
                pnListProps_ = p.pn;
            }
            slot = &pnList_;
        } else {
            auto& levels = lists_[p.ls];
            // A deeper level starts afresh after an item of a higher one.
            for (std::size_t i = static_cast<std::size_t>(p.ilvl) + 1; i < levels.size(); ++i) {
                levels[i] = nullptr;
            }
            slot = &levels[static_cast<std::size_t>(p.ilvl)];
            pnList_ = nullptr;
        }
    } else {
        pnList_ = nullptr;
    }
    // A list item's text starts at the list's indent plus the block's margin. An item
    // indented less than that (\li0) starts at the list's indent, not at a negative margin
    // that would put its label off the left edge.
    const qreal listIndent = isList ? lf.indent() * doc_->indentWidth() : 0;
    if (isList) {
        bf.setLeftMargin(std::max(0.0, twipsToPixels(p.li) - listIndent));
    } else if (p.li != 0) {
        bf.setLeftMargin(twipsToPixels(p.li));
    }
    if (p.ri != 0) {
        bf.setRightMargin(twipsToPixels(p.ri));
    }
    if (isList) {
        bf.setProperty(kListFirstIndent, p.fi);  // the label sits in the hanging indent
        if (labelDrawnByPane(lf)) {
            bf.setProperty(QTextFormat::ListStyle, int{QTextListFormat::ListStyleUndefined});
        }
    } else if (p.fi != 0) {
        bf.setTextIndent(twipsToPixels(p.fi));
    }
    if (p.sb != 0) {
        bf.setTopMargin(twipsToPixels(p.sb));
    }
    if (p.sa != 0) {
        bf.setBottomMargin(twipsToPixels(p.sa));
    }
    if (p.sl > 0 && p.slMult) {
        bf.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    } else if (p.sl > 0) {
        bf.setLineHeight(twipsToPixels(p.sl), QTextBlockFormat::MinimumHeight);
    } else if (p.sl < 0) {
        bf.setLineHeight(twipsToPixels(-p.sl), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty()) {
        bf.setTabPositions(p.tabs);
    }
    const bool stays = slot != nullptr && *slot && cursor_.block().textList() == slot->data();
    if (stays) {
        bf.setObjectIndex((*slot)->objectIndex());  // already an item of its list
    }
    cursor_.setBlockFormat(bf);
    setMarkFormat(charFormat(mark));
    if (slot != nullptr && !stays) {
        if (*slot) {
            (*slot)->add(cursor_.block());
        } else {
            *slot = cursor_.createList(lf);
        }
    }
}

// The current paragraph's mark. In Qt the mark of a cell's first paragraph is the cell's own
// format, whose background shades the whole cell: only the row definition (\clcbpat) does
// that, so such a mark keeps no background.
void Reader::setMarkFormat(QTextCharFormat f) {
    if (f.hasProperty(QTextFormat::BackgroundBrush) && !tables_.empty()) {
        const QTextTableCell cell = tables_.back().table->cellAt(cursor_.position());
        if (cell.isValid() && cell.firstPosition() == cursor_.block().position()) {
            f.clearBackground();
        }
    }
    cursor_.setBlockCharFormat(f);
}

}  // namespace tally::rtf::detail
