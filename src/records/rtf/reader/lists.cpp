// Lists: the \listtable and \listoverridetable, the older \pn numbering, and the list
// labels (\listtext, \pntext) written for readers without lists.
#include <QTextListFormat>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

namespace {

// Maps a level's number format code to a Qt list style. Codes without a case here, 0 among them,
// become decimal. Only bullets (23) look at the text, whose first unit is a length and is skipped.
QTextListFormat::Style styleForNfc(int nfc, const QString& text) {
    switch (nfc) {
        case 1:
            return QTextListFormat::ListUpperRoman;
        case 2:
            return QTextListFormat::ListLowerRoman;
        case 3:
            return QTextListFormat::ListUpperAlpha;
        case 4:
            return QTextListFormat::ListLowerAlpha;
        case 23: {
            // The bullet's character: Word's "o" in Courier New, Wingdings' square, or a dot.
            const QString body = text.mid(1);
            if (body.contains(u'o') || body.contains(QChar(0x25E6)) ||
                body.contains(QChar(0x25CB))) {
                return QTextListFormat::ListCircle;
            }
            if (body.contains(QChar(0xA7)) || body.contains(QChar(0x25AA)) ||
                body.contains(QChar(0x25A0)) || body.contains(QChar(0xF0A7))) {
                return QTextListFormat::ListSquare;
            }
            return QTextListFormat::ListDisc;
        }
        default:
            return QTextListFormat::ListDecimal;
    }
}

}  // namespace

// A word counts only in the destination it belongs to, and the words that open a nested part move
// g.dest one step on: ListTable, List, ListLevel, LevelText, or ListOverrideTable, ListOverride.
// The same word elsewhere changes nothing. levelFor later follows a paragraph's \ls through the
// override to the list and its level.
void Reader::listTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::List:
            if (g.dest == Dest::ListTable) {
                g.dest = Dest::List;
                listBuilding_ = ListDef{};
            }
            break;
        // \listid stands both in a list and in an override, and the destination tells which. The
        // shared id is what links the two.
        case ControlWord::ListId:
            if (g.dest == Dest::List) {
                listBuilding_.id = t.param;
            } else if (g.dest == Dest::ListOverride) {
                overrideId_ = t.param;
            }
            break;
        case ControlWord::ListLevel:
            if (g.dest == Dest::List) {
                g.dest = Dest::ListLevel;
                levelBuilding_ = LevelDef{};
            }
            break;
        case ControlWord::LevelNfc:
            if (g.dest == Dest::ListLevel) {
                levelBuilding_.nfc = t.param;
            }
            break;
        case ControlWord::LevelStartAt:
            if (g.dest == Dest::ListLevel) {
                levelBuilding_.start = t.param;
            }
            break;
        case ControlWord::LevelText:
            if (g.dest == Dest::ListLevel) {
                g.dest = Dest::LevelText;
                levelBuilding_.text.clear();
            }
            break;
        case ControlWord::ListOverride:
            if (g.dest == Dest::ListOverrideTable) {
                g.dest = Dest::ListOverride;
                // Both are reset so that an override lacking one of the words does not take over
                // the number of the override before it.
                overrideId_ = overrideLs_ = 0;
            }
            break;
        case ControlWord::Ls:
            if (g.dest == Dest::ListOverride) {
                overrideLs_ = t.param;
            }
            break;
        case ControlWord::U:
            if (g.dest == Dest::LevelText && levelBuilding_.text.size() < 64) {
                // Symbol characters come as negative numbers: -3929 becomes 61607 (0xF0A7), one of
                // the square bullets styleForNfc knows.
                const int32_t v = t.param < 0 ? t.param + 65536 : t.param;
                levelBuilding_.text.append(QChar(char16_t(std::clamp(v, 0, 0xFFFF))));
            }
            // Set outside the condition, so the fallback characters are skipped even when the text
            // is full or the word stands elsewhere.
            skip_ = g.uc;
            break;
        case ControlWord::Uc:
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        default:
            break;
    }
}

// The level also tells the kind: 1 to 9 are numbered levels, 10 a bullet, 11 body numbering and 0
// no list. Three of the level words reset the style, so a style word has to follow them:
// \pnlvlbody\pnucrm gives upper Roman, the reverse order decimal.
void Reader::pnWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::PnLvl:
            // The clamp keeps a numbered level off the special values: 0 becomes 1, and 12 becomes
            // 9.
            pnBuilding_.level = std::clamp(t.param, 1, 9);
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnLvlBlt:
            pnBuilding_.level = 10;
            pnBuilding_.style = QTextListFormat::ListDisc;
            break;
        case ControlWord::PnLvlBody:
            pnBuilding_.level = 11;
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnLvlCont:
            pnBuilding_.level = 0;  // continues the text without a number
            break;
        case ControlWord::PnDec:
            pnBuilding_.style = QTextListFormat::ListDecimal;
            break;
        case ControlWord::PnUcLtr:
            pnBuilding_.style = QTextListFormat::ListUpperAlpha;
            break;
        case ControlWord::PnLcLtr:
            pnBuilding_.style = QTextListFormat::ListLowerAlpha;
            break;
        case ControlWord::PnUcRm:
            pnBuilding_.style = QTextListFormat::ListUpperRoman;
            break;
        case ControlWord::PnLcRm:
            pnBuilding_.style = QTextListFormat::ListLowerRoman;
            break;
        case ControlWord::PnStart:
            pnBuilding_.start = t.param;
            break;
        case ControlWord::PnTxtA:
            g.dest = Dest::PnTextAfter;
            break;
        case ControlWord::PnTxtB:
            g.dest = Dest::PnTextBefore;
            break;
        default:
            break;
    }
}

// A list item's label (\listtext, \pntext) is what readers without lists show; it is dropped
// when the paragraph is in a list the file defines (one of a level without numbering too,
// which shows no label: LibreOffice's headings), and kept as text otherwise.
void Reader::resolveListText() {
    if (listText_.empty()) {
        return;
    }
    auto held = std::move(listText_);
    // A moved-from container has no promised content, so it is emptied explicitly. The label is
    // then used up whichever way the method goes on.
    listText_.clear();
    const ParaProps& p = state().para;
    // levelFor is asked, not isListParagraph, so that a level with nfc 255 drops its label too. An
    // \ls that leads to no definition keeps the label as text.
    if (p.pn.level != 0 || (p.ls > 0 && levelFor(p) != nullptr)) {
        return;  // the file defines the list: its label is the list's to show, or none
    }
    for (const auto& [text, props] : held) {
        appendRun(text, props);
    }
}

// Looks up \ls in the overrides for a list id, then the id in the definitions. The result is null
// when either is absent or the list has no levels. It points into listDefs_, so it must not be
// kept across changes there.
const LevelDef* Reader::levelFor(const ParaProps& p) const {
    const auto o = overrides_.find(p.ls);
    if (o == overrides_.end()) {
        return nullptr;
    }
    const auto l = listDefs_.find(o->second);
    if (l == listDefs_.end() || l->second.levels.empty()) {
        return nullptr;
    }
    const auto& levels = l->second.levels;
    // A level deeper than the list defines takes the last one: ilvl 3 in a one-level list gives
    // index 0. The cast needs ilvl to be 0 or more, which paragraphWord's clamp ensures, and the
    // check for empty levels keeps size() - 1 from wrapping.
    return &levels[std::min<std::size_t>(static_cast<std::size_t>(p.ilvl), levels.size() - 1)];
}

// The older \pn numbering wins over \ls. A level with nfc 255 has no number, so its paragraph is
// laid out as plain text.
bool Reader::isListParagraph(const ParaProps& p) const {
    if (p.pn.level != 0) {
        return true;
    }
    if (p.ls <= 0) {
        return false;
    }
    const LevelDef* level = levelFor(p);
    return level != nullptr && level->nfc != 255;
}

// Call only when isListParagraph(p) is true: without \pn numbering, the level found is used with
// no null check.
QTextListFormat Reader::listFormat(const ParaProps& p) const {
    QTextListFormat f;
    if (p.pn.level != 0) {
        f.setStyle(p.pn.style);
        // 10 and 11 are kinds, not depths, so they get the first indent.
        f.setIndent(p.pn.level <= 9 ? p.pn.level : 1);
        if (p.pn.level != 10) {
            f.setNumberPrefix(p.pn.before);
            f.setNumberSuffix(p.pn.after);
        }
        // The start is stored only when it differs from 1, so a list without kListStart begins at
        // 1.
        if (p.pn.start != 1) {
            f.setProperty(kListStart, p.pn.start);
        }
        return f;
    }
    const LevelDef* level = levelFor(p);
    // ilvl counts from 0, Qt's list indent from 1.
    f.setIndent(p.ilvl + 1);
    f.setStyle(styleForNfc(level->nfc, level->text));
    if (level->nfc != 23) {
        // \leveltext: a length, then text in which units below 9 stand for level numbers.
        // This level's own number is shown, between the text before and after it.
        const QString body =
            level->text.mid(1, level->text.isEmpty() ? 0 : level->text[0].unicode());
        // For the units 3, "(", 0, ")" the body is the last three, first and last are both 1, and
        // the prefix is "(" and the suffix ")". For a second level with the body 0, ".", 1, "."
        // they are 0 and 2: the prefix is empty, the suffix ".", and the higher level's number is
        // left out.
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i].unicode() < 9) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        // Without a level number in the text there is no point to split it at, so neither prefix
        // nor suffix is set.
        if (first >= 0) {
            QString before = body.left(first);
            QString after = body.mid(last + 1);
            f.setNumberPrefix(before);
            f.setNumberSuffix(after);
        }
    }
    if (level->start != 1) {
        f.setProperty(kListStart, level->start);
    }
    return f;
}

}  // namespace tally::rtf::detail
