// The RTF reader: tokens in, a QTextDocument out. The token loop, the group stack, the
// destinations and the text of the body; read() is the codec's entry.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include "records/rtf/reader/reader.h"
#include "records/rtf/rtf.h"

namespace tally::rtf::detail {

namespace {

// The character that text unit u puts into the document, or 0 for none: control characters
// and object placeholders carry nothing, and a paragraph separator inside text would split
// the block behind the reader's back, so it becomes a line break.
char16_t shown(char16_t u) {
    if (u == u'\t') {
        return u;
    }
    // U+FDD0 and U+FDD1 are the units Qt keeps inside a document for frame boundaries, so text
    // must not bring them in. Line ends in the data fall under the u < 0x20 test and vanish here.
    if (u < 0x20 || u == 0x7F || u == 0xFFFC || (u >= 0xFDD0 && u <= 0xFDD1)) {
        return 0;
    }
    return u == 0x2029 ? char16_t{0x2028} : u;
}

// A high surrogate is the first half of a UTF-16 pair. emitUnit() holds it back until the low half
// comes.
bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// Returns false just when progress asked to stop. A truncated file still counts as read: the loop
// ends at the End token and finish() closes what is open. Both ways out leave the edit block
// balanced.
bool Reader::run(QByteArrayView input, const ReadProgress& progress) {
    cursor_.beginEditBlock();
    input_ = input;
    Tokenizer tokens(input);
    bool open = true;
    bool stopped = false;
    qsizetype reported = 0;
    while (open) {
        Token t = tokens.next();
        consumed_ = tokens.position();
        if (t.kind == Token::Kind::End) {
            break;
        }
        // Progress is reported once at least kProgressStep bytes have gone by since the last
        // report, so a large token can make the step longer. The test stands before the skipping
        // below, which would otherwise pass it by with continue.
        if (progress && consumed_ - reported >= kProgressStep) {
            reported = consumed_;
            if (!progress(consumed_, input.size())) {
                stopped = true;
                break;
            }
        }
        if (skip_ > 0) {
            if (t.kind == Token::Kind::Open || t.kind == Token::Kind::Close) {
                // A brace ends the fallback even when units are still owed. Were it skipped as a
                // unit, the group stack would no longer match the braces.
                skip_ = 0;
            } else if (t.kind == Token::Kind::Text) {
                const qsizetype k = std::min<qsizetype>(skip_, t.data.size());
                skip_ -= static_cast<int>(k);
                t.data = t.data.sliced(k);
                if (t.data.isEmpty()) {
                    continue;
                }
            } else {
                --skip_;
                continue;
            }
        }
        if (stack_.empty() && t.kind != Token::Kind::Open) {
            continue;  // only the header's "{" gets here first; read() checked it
        }
        switch (t.kind) {
            case Token::Kind::Open:
                openGroup();
                break;
            case Token::Kind::Close:
                // False ends the loop once the outermost group has closed, so bytes after the last
                // brace are not read.
                open = closeGroup();
                break;
            case Token::Kind::Word:
                controlWord(t);
                break;
            case Token::Kind::Symbol:
                symbol(t.symbol);
                break;
            case Token::Kind::Hex: {
                const char b = static_cast<char>(t.hex);
                bytes(QByteArrayView(&b, 1));
                break;
            }
            case Token::Kind::Text:
                bytes(t.data);
                break;
            case Token::Kind::Bin:
                // Bytes waiting to be decoded stand before the binary block in the file, so they
                // are emitted first.
                flushBytes();
                if (state().dest == Dest::Pict) {
                    pict_.data.append(t.data);
                }
                break;  // binary data is never text
            case Token::Kind::End:
                break;
        }
    }
    // Reached with open groups at a premature end and after a stop by progress alike. finish()
    // needs state(), hence the test for an empty stack.
    if (!stack_.empty()) {
        finish();  // a truncated file: close what is open
    }
    cursor_.endEditBlock();
    return !stopped;
}

// A new group starts as a copy of the enclosing one, which is how formatting and destination are
// inherited; changes made in it vanish when closeGroup() pops it. Waiting bytes are flushed first,
// while the state they were read under is still on top.
void Reader::openGroup() {
    flushBytes();
    if (stack_.size() >= kMaxDepth) {
        // Groups past the cap push nothing. The count lets closeGroup() match their closing braces
        // without popping a real entry.
        ++overflow_;
        return;
    }
    GroupState g = stack_.empty() ? GroupState{} : stack_.back();
    // A "\*" applies to the group it stands in, so an inner group must not inherit it.
    g.starred = false;
    stack_.push_back(g);
}

bool Reader::closeGroup() {
    flushBytes();
    // Counted groups are the innermost ones, so their closing braces come first and are used up
    // before the stack shrinks.
    if (overflow_ > 0) {
        --overflow_;
        return true;
    }
    const GroupState& g = state();
    // Runs at the close of any group within the font table, so a name that lacks its ';' is still
    // ended.
    if (g.dest == Dest::FontTable) {
        endFontName();
    } else if (g.dest == Dest::ColorTable && colorSet_) {
        colors_.emplace_back(std::in_place, red_, green_, blue_);  // a last entry without its ';'
        colorSet_ = false;
    }
    // finish() reads the formatting and destination from state(), so it has to run before the last
    // entry is popped.
    if (stack_.size() == 1) {
        finish();
        stack_.pop_back();
        return false;
    }
    // g refers into stack_ and dangles after pop_back(), so the entry is copied first.
    const GroupState closed = g;
    stack_.pop_back();
    // Inner groups inherit the destination. It has ended only when the enclosing group has a
    // different one; a plain group inside \pict closes without ending the picture.
    if (closed.dest != state().dest) {
        endDestination(closed);
    }
    return true;
}

// The group that held destination closed.dest has ended; the enclosing group is state().
void Reader::endDestination(const GroupState& closed) {
    switch (closed.dest) {
        case Dest::ColorTable:
            colorSet_ = false;
            break;
        case Dest::Pict:
            endPicture();
            break;
        case Dest::Shape:
            endShape();
            break;
        case Dest::FldInst:
            endFieldInstruction();
            break;
        case Dest::Pn:
            // The numbering was gathered in pnBuilding_ and is now given to the enclosing group,
            // because properties set in the popped group are gone.
            state().para.pn = pnBuilding_;
            break;
        case Dest::LevelText:
            break;
        case Dest::ListLevel:
            // The test precedes the push, so levels 0 to kMaxListLevel fit, nine in all; further
            // ones are dropped.
            if (listBuilding_.levels.size() <= kMaxListLevel) {
                listBuilding_.levels.push_back(levelBuilding_);
            }
            break;
        case Dest::List:
            // A later list with the same id replaces the earlier one.
            listDefs_[listBuilding_.id] = listBuilding_;
            break;
        case Dest::ListOverride:
            if (overrideLs_ > 0) {
                overrides_[overrideLs_] = overrideId_;
            }
            break;
        default:
            break;
    }
}

// Flushes waiting text before the word can change the state it belongs to, then settles a pending
// "\*", then hands the word to the handler for the group's destination. Setting dest affects the
// rest of this group and the groups opened in it, and lapses when the group closes.
void Reader::controlWord(const Token& t) {
    flushBytes();
    GroupState& g = state();
    const WordEntry* e = findWord(t.word);
    if (g.starred) {
        g.starred = false;
        if (g.dest == Dest::Upr && t.word == "ud") {
            g.dest = g.uprOuter;
            return;
        }
        // An unknown or unread starred word turns the group into Skip, which inner groups inherit,
        // so the whole subtree is passed over.
        if (e == nullptr || !readsStarred(e->id) || g.dest == Dest::Skip) {
            g.dest = Dest::Skip;
            return;
        }
    }
    if (g.dest == Dest::Skip) {
        return;
    }
    if (e != nullptr && e->id == ControlWord::SkipDest) {
        g.dest = Dest::Skip;
        return;
    }
    switch (g.dest) {
        case Dest::FontTable:
            fontTableWord(e, t);
            break;
        case Dest::ColorTable:
            colorTableWord(e, t);
            break;
        case Dest::ListTable:
        case Dest::List:
        case Dest::ListLevel:
        case Dest::LevelText:
        case Dest::ListOverrideTable:
        case Dest::ListOverride:
            listTableWord(e, t);
            break;
        case Dest::Pn:
        case Dest::PnTextBefore:
        case Dest::PnTextAfter:
            pnWord(e, t);
            break;
        case Dest::Pict:
            pictWord(e, t);
            break;
        case Dest::Shape:
        case Dest::ShapeProperty:
        case Dest::ShapeValue:
            if (e != nullptr) {
                (void)shapeWord(e, t);
            }
            break;
        case Dest::ShapeName:
            break;
        case Dest::FldInst:
            // A field instruction takes its text from bytes() and unicode(); other control words
            // in it, such as formatting, are ignored.
            if (e != nullptr && e->id == ControlWord::U) {
                unicode(t.param);
            } else if (e != nullptr && e->id == ControlWord::Uc) {
                g.uc = t.hasParam ? std::max(0, t.param) : 1;
            }
            break;
        case Dest::Text:
        case Dest::Upr:
        case Dest::ListText:
            textWord(e, t);
            break;
        case Dest::Skip:
            break;
    }
}

// A control word in the body (or in an \upr or a \listtext group): one of the document's own,
// a paragraph or row property, character formatting, a destination, or content.
void Reader::textWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    // The order matters through short-circuiting: the first handler that returns true has used the
    // word, and the later ones do not see it.
    if (documentWord(e, t) || paragraphWord(e, t, state().para) || tableWord(e, t) ||
        characterWord(e, t) || destinationWord(e)) {
        return;
    }
    contentWord(e);
}

// The document's code page, default font, Unicode fallback and tables; true when e was one.
bool Reader::documentWord(const WordEntry* e, const Token& t) {
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::Ansi:
            // This only sets the fallback. docCodePage() prefers a given \ansicpgN whichever of
            // the two words comes first.
            charsetCodePage_ = 1252;
            return true;
        case ControlWord::Mac:
            charsetCodePage_ = kMacRomanCodePage;
            return true;
        case ControlWord::Pc:
            charsetCodePage_ = 437;
            return true;
        case ControlWord::Pca:
            charsetCodePage_ = 850;
            return true;
        case ControlWord::AnsiCpg:
            // Zero and negative numbers are ignored, since an ansiCodePage_ of 0 means that none
            // was given.
            if (t.hasParam && t.param > 0) {
                ansiCodePage_ = t.param;
            }
            return true;
        case ControlWord::Deff:
            if (t.hasParam) {
                deff_ = t.param;
            }
            return true;
        case ControlWord::Uc:
            // A missing number gives the default of one fallback unit. A negative one becomes 0,
            // so skip_ cannot start below zero.
            g.uc = t.hasParam ? std::max(0, t.param) : 1;
            return true;
        case ControlWord::U:
            unicode(t.param);
            return true;
        case ControlWord::FontTable:
            g.dest = Dest::FontTable;
            return true;
        case ControlWord::ColorTable:
            g.dest = Dest::ColorTable;
            colorSet_ = false;
            return true;
        case ControlWord::ListTable:
            g.dest = Dest::ListTable;
            return true;
        case ControlWord::ListOverrideTable:
            g.dest = Dest::ListOverrideTable;
            return true;
        default:
            return false;
    }
}

// Character formatting; true when e was one.
bool Reader::characterWord(const WordEntry* e, const Token& t) {
    // This is the group's own copy, so whatever is set here reverts at the closing brace.
    CharProps& c = state().chr;
    // A toggle word is on without a number: \b and \b1 switch bold on, \b0 switches it off.
    const bool on = !t.hasParam || t.param != 0;
    switch (e->id) {
        case ControlWord::F:
            if (t.hasParam) {
                c.font = t.param;
            }
            return true;
        case ControlWord::Fs:
            // Counts half-points: \fs28 is 14 points. A missing, zero or negative size falls back
            // to kDefaultHalfPoints, 12 points.
            c.halfPoints = (t.hasParam && t.param > 0) ? std::min(t.param, kMaxHalfPoints)
                                                       : kDefaultHalfPoints;
            return true;
        case ControlWord::B:
            c.bold = on;
            return true;
        case ControlWord::I:
            c.italic = on;
            return true;
        case ControlWord::Ul:
            c.underline = on;
            return true;
        case ControlWord::UlNone:
            c.underline = false;
            return true;
        case ControlWord::Strike:
            c.strike = on;
            return true;
        case ControlWord::V:
            c.hidden = on;
            return true;
        case ControlWord::Super:
            // Superscript and subscript share one field, so the later word replaces the earlier.
            c.vertical = 1;
            return true;
        case ControlWord::Sub:
            c.vertical = -1;
            return true;
        case ControlWord::NoSuperSub:
            c.vertical = 0;
            return true;
        case ControlWord::Up:
            // Raised by half-points: LibreOffice's superscript (\dn lowers: subscript).
            c.vertical = (!t.hasParam || t.param > 0) ? 1 : 0;
            return true;
        case ControlWord::Dn:
            c.vertical = (!t.hasParam || t.param > 0) ? -1 : 0;
            return true;
        case ControlWord::Cf:
            // -1 is the automatic colour. \cf0 is kept as index 0 and looked up like other
            // entries, unlike a background of 0.
            c.fg = t.hasParam ? t.param : -1;
            return true;
        case ControlWord::Cb:
            // \cb, \chcbpat and \highlight all index the colour table; 0 means none.
            c.bg = (t.hasParam && t.param > 0) ? t.param : -1;
            return true;
        case ControlWord::Plain: {
            const QString href = c.href;  // a link's text stays a link
            c = CharProps{};
            c.href = href;
            return true;
        }
        default:
            return false;
    }
}

// Words that start a destination or a part of one (fields, pictures, \upr, list labels, the
// old numbering); true when e was one.
bool Reader::destinationWord(const WordEntry* e) {
    GroupState& g = state();
    switch (e->id) {
        case ControlWord::Upr:
            g.uprOuter = g.dest == Dest::Upr ? g.uprOuter : g.dest;
            g.dest = Dest::Upr;
            return true;
        case ControlWord::Ud:
            if (g.dest == Dest::Upr) {
                g.dest = g.uprOuter;
            }
            return true;
        case ControlWord::FldInst:
            if (g.dest == Dest::Text) {
                g.dest = Dest::FldInst;
                fldInst_.clear();
            }
            return true;
        case ControlWord::FldRslt:
            // The result group inherited fieldHref from its \field group when it opened, so the
            // instruction has to come before the result for the link to reach the text.
            g.chr.href = g.fieldHref;
            return true;
        case ControlWord::Field:
            // Clears the inherited target, so a field nested in another does not pass on the outer
            // field's link as its own.
            g.fieldHref.clear();
            return true;
        case ControlWord::ShpPict:
            return true;  // a container: its \pict is the picture
        case ControlWord::Pict:
            if (g.dest == Dest::Text) {
                g.dest = Dest::Pict;
                pict_ = Picture{};
            } else {
                // Outside the body the picture is skipped as a whole; otherwise its data would be
                // read as text of the current destination, for example as part of a list label.
                g.dest = Dest::Skip;
            }
            return true;
        case ControlWord::Shp:
            if (g.dest == Dest::Text) {
                g.dest = Dest::Shape;
                shape_ = Shape{};
            } else {
                g.dest = Dest::Skip;
            }
            return true;
        case ControlWord::ShpInst:
        case ControlWord::ShpProperty:
        case ControlWord::ShpName:
        case ControlWord::ShpValue:
            g.dest = Dest::Skip;  // shape parts outside a shape
            return true;
        case ControlWord::NestTableProps:
            // Set in this group and inherited by those inside it, so it lapses at the closing
            // brace.
            g.nestProps = true;
            return true;
        case ControlWord::ListTextDest:
            g.dest = g.dest == Dest::Text ? Dest::ListText : Dest::Skip;
            return true;
        case ControlWord::Pn:
            if (g.dest == Dest::Text) {
                g.dest = Dest::Pn;
                pnBuilding_ = PnProps{};
            } else {
                g.dest = Dest::Skip;
            }
            return true;
        default:
            return false;
    }
}

// Words that put something into the text: paragraph and cell ends, breaks, characters.
void Reader::contentWord(const WordEntry* e) {
    const GroupState& g = state();
    // A label takes tabs and characters only; a paragraph or cell end in it must not touch the
    // document's structure.
    if (g.dest == Dest::ListText) {
        if (e->id == ControlWord::Tab) {
            emitUnit(u'\t');
        } else if (e->id == ControlWord::Char) {
            emitUnit(e->ch);
        }
        return;
    }
    if (g.dest != Dest::Text) {
        return;  // the ANSI half of an \upr: its content is the \ud part's
    }
    switch (e->id) {
        // A page break is read as a plain paragraph end.
        case ControlWord::Par:
        case ControlWord::Page:
            paragraph();
            break;
        case ControlWord::Sect:
            // A section end closes a paragraph that has text. After a \par, pendingPar_ is set and
            // nothing happens, so \par\sect adds no empty paragraph.
            if (!pendingPar_ && blockHasContent_) {
                paragraph();
            }
            break;
        case ControlWord::Line:
            // U+2028 breaks the line inside the block, so the paragraph and its properties go on.
            emitUnit(0x2028);
            break;
        case ControlWord::Tab:
            emitUnit(u'\t');
            break;
        case ControlWord::Cell:
            endCell(1);
            break;
        case ControlWord::NestCell:
            // A nested cell lies at least at depth 2, even where the paragraph's own \itap is
            // missing or smaller.
            endCell(std::max(2, g.para.depth()));
            break;
        case ControlWord::Row:
            endRow(1);
            break;
        case ControlWord::NestRow:
            endRow(std::max(2, g.para.depth()));
            break;
        case ControlWord::Char:
            emitUnit(e->ch);
            break;
        default:
            break;
    }
}

void Reader::symbol(char s) {
    GroupState& g = state();
    // Only marks the group. The next word, symbol or text decides whether it is read or skipped.
    if (s == '*') {
        g.starred = true;
        return;
    }
    switch (s) {
        case '{':
        case '}':
        case '\\': {
            // Escaped braces and backslashes are ordinary text bytes. They go through bytes()
            // without a flush, so they stay in one run with their neighbours and also reach field
            // instructions and font names.
            bytes(QByteArrayView(&s, 1));
            return;
        }
        default:
            break;
    }
    flushBytes();
    // A "\*" has to be followed by a destination word; a symbol names none, so the group is
    // skipped.
    if (g.starred) {
        g.starred = false;
        g.dest = Dest::Skip;
        return;
    }
    if (g.dest != Dest::Text && g.dest != Dest::ListText) {
        return;
    }
    switch (s) {
        case '~':
            emitUnit(0x00A0);
            break;
        case '-':
            emitUnit(0x00AD);
            break;
        case '_':
            emitUnit(0x2011);
            break;
        default:
            break;  // \: \| and unknown symbols carry nothing we show
    }
}

// Takes plain text and \'hh bytes alike and stores them as the destination asks. Body and label
// bytes are collected, not decoded at once, because one character may span several tokens: in code
// page 932, \'82\'a0 is a single kana.
void Reader::bytes(QByteArrayView data) {
    GroupState& g = state();
    if (g.starred) {
        g.starred = false;
        g.dest = Dest::Skip;
    }
    switch (g.dest) {
        case Dest::Text:
        case Dest::ListText: {
            const int cp = currentCodePage();
            // bytes_ holds bytes of one code page at a time; what was read under the former page
            // is decoded before the new page is noted.
            if (cp != bytesCodePage_ && !bytes_.isEmpty()) {
                flushBytes();
            }
            bytesCodePage_ = cp;
            bytes_.append(data);
            break;
        }
        case Dest::FontTable:
            for (const char c : data) {
                // One chunk may end one name and carry on past it. Bytes outside an open entry are
                // dropped.
                if (c == ';') {
                    endFontName();
                } else if (fontNameOpen_) {
                    fontBytes_.append(c);
                }
            }
            break;
        case Dest::ColorTable:
            for (const char c : data) {
                // Only the ';' counts here, and an entry's place in colors_ is its index. The ';'
                // right after \colortbl finds colorSet_ false and stores an empty entry, so the
                // next colour becomes index 1.
                if (c == ';') {
                    colors_.push_back(colorSet_ ? std::optional<QColor>(QColor(red_, green_, blue_))
                                                : std::nullopt);
                    red_ = green_ = blue_ = 0;
                    colorSet_ = false;
                }
            }
            break;
        case Dest::Pict:
            pictBytes(data);
            break;
        case Dest::ShapeName:
            if (shape_.property.size() < 64) {
                shape_.property += QString::fromLatin1(data);
            }
            break;
        case Dest::FldInst: {
            // At most kMaxFieldInstruction characters in all, however many chunks the text
            // comes in (a writer's line ends make many): each takes what room is left.
            const qsizetype room = kMaxFieldInstruction - fldInst_.size();
            if (room > 0) {
                fldInst_ +=
                    decoders_.decode(currentCodePage(), data.first(std::min(data.size(), room)))
                        .left(room);
            }
            break;
        }
        case Dest::LevelText:
            // The length and placeholder units are bytes, not text: keep them as they are.
            for (const char c : data) {
                // The cast through unsigned char keeps bytes above 0x7F from being sign-extended.
                // \'02\'00.; is stored as the three units 2, 0 and '.', and the closing ';' is
                // left out.
                if (c != ';' && levelBuilding_.text.size() < 64) {
                    levelBuilding_.text.append(QChar(char16_t(static_cast<unsigned char>(c))));
                }
            }
            break;
        case Dest::PnTextBefore:
        case Dest::PnTextAfter: {
            QString& s = g.dest == Dest::PnTextBefore ? pnBuilding_.before : pnBuilding_.after;
            if (s.size() < 16) {
                s += decoders_.decode(kDefaultCodePage, data);
            }
            break;
        }
        default:
            break;
    }
}

void Reader::unicode(int32_t param) {
    // Set before the destination is looked at: the fallback has to go even where the character
    // itself is not used.
    skip_ = state().uc;
    const Dest d = state().dest;
    // RTF writes the unit as a signed 16-bit number: -3913 becomes 61623, U+F0B7. What still lies
    // outside 0 to 0xFFFF, such as 70000, becomes U+FFFD.
    const int32_t v = param < 0 ? param + 65536 : param;
    const char16_t u = v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t{0xFFFD};
    if (d == Dest::FldInst) {
        if (fldInst_.size() < kMaxFieldInstruction) {
            fldInst_.append(QChar(u));
        }
        return;
    }
    if (d != Dest::Text && d != Dest::ListText) {
        return;
    }
    emitUnit(u);
}

// Decodes the collected bytes and emits them under the current state. It must therefore run before
// a group opens or closes, or a word changes font, formatting or destination. With nothing
// collected it returns without touching state(), which the first "{" relies on, as the stack is
// still empty then.
void Reader::flushBytes() {
    if (bytes_.isEmpty()) {
        return;
    }
    const QString s = decoders_.decode(bytesCodePage_, bytes_);
    bytes_.clear();
    emitDecoded(s);
}

void Reader::emitDecoded(const QString& s) {
    QString clean;
    clean.reserve(s.size());
    for (const QChar c : s) {
        if (const char16_t u = shown(c.unicode())) {
            clean.append(QChar(u));
        }
    }
    if (clean.isEmpty()) {
        return;
    }
    dropPendingHigh();
    appendText(clean);
}

void Reader::emitUnit(char16_t u) {
    if (isHighSurrogate(u)) {
        dropPendingHigh();
        pendingHigh_ = u;
        return;
    }
    if (isLowSurrogate(u)) {
        if (pendingHigh_ != 0) {
            const QChar pair[2] = {QChar(pendingHigh_), QChar(u)};
            pendingHigh_ = 0;
            // Both halves go in with one call, so they cannot land in runs of different
            // formatting.
            appendText(QStringView(pair, 2));
        } else {
            appendText(u"\uFFFD");
        }
        return;
    }
    dropPendingHigh();
    if (const char16_t v = shown(u)) {
        const QChar c(v);
        appendText(QStringView(&c, 1));
    }
}

void Reader::dropPendingHigh() {
    if (pendingHigh_ != 0) {
        // Cleared before the append, so the half is reported once.
        pendingHigh_ = 0;
        appendText(u"\uFFFD");  // a high surrogate without its low half
    }
}

void Reader::appendText(QStringView s) {
    if (state().dest == Dest::ListText) {
        // Holds at most 16 pieces of differing formatting; once that many are held, further label
        // text is dropped.
        if (listText_.size() < 16) {
            if (!listText_.empty() && listText_.back().second == state().chr) {
                listText_.back().first += s;
            } else {
                listText_.emplace_back(s.toString(), state().chr);
            }
        }
        return;
    }
    // A label held back is settled before the first body text that follows it goes in.
    resolveListText();
    appendRun(s, state().chr);
}

void Reader::appendRun(QStringView s, const CharProps& p) {
    // The order counts: the cursor first moves to the table depth the text belongs to, then a
    // paragraph owed by an earlier \par begins there, and then the text is added.
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();
    }
    // Text formatted alike gathers in run_ and goes in with one insertion. The old run is written
    // before runProps_ changes, as flushRun() formats it from there.
    if (!run_.isEmpty() && !(p == runProps_)) {
        flushRun();
    }
    runProps_ = p;
    run_.append(s);
    blockHasContent_ = true;
    // Kept because the group that set the properties may close before the paragraph ends. For {\qc
    // Title} at the end of the file, finish() still centres the paragraph, though state() is back
    // to the outer group's alignment.
    blockPara_ = state().para;
}

void Reader::flushRun() {
    if (run_.isEmpty()) {
        return;
    }
    if (runProps_.hidden) {
        // Hidden text: one object that takes no room, holding the text and its formatting;
        // hidden text right after hidden text formatted alike joins it.
        QTextCharFormat f = charFormat(runProps_);
        f.setObjectType(kHiddenTextObject);
        hasHidden_ = true;
        const int pos = cursor_.position();
        // The first test keeps the look back within the current block, so hidden text does not
        // join an object of the paragraph before.
        if (pos > cursor_.block().position() && doc_->characterAt(pos - 1) == QChar(0xFFFC)) {
            QTextCursor before(doc_);
            before.setPosition(pos - 1);
            before.setPosition(pos, QTextCursor::KeepAnchor);
            QTextCharFormat prev = before.charFormat();
            const QString text = prev.stringProperty(kHiddenText);
            // The stored text is taken out before the comparison, and f has none yet, so the two
            // formats differ only where the formatting does.
            prev.clearProperty(kHiddenText);
            if (prev.objectType() == kHiddenTextObject && prev == f) {
                f.setProperty(kHiddenText, text + run_);
                // The selection covers the old object, so this replaces it: "ab" followed by "cd"
                // leaves one object holding "abcd".
                before.insertText(QString(QChar(0xFFFC)), f);
                run_.clear();
                return;
            }
        }
        f.setProperty(kHiddenText, run_);
        cursor_.insertText(QString(QChar(0xFFFC)), f);
    } else {
        cursor_.insertText(run_, charFormat(runProps_));
    }
    run_.clear();
}

// Ends the document from whatever state the reader is in. Each step can feed the next: decoded
// bytes, a lone surrogate and a held label may all add to the run, so the run is written last and
// the paragraph formatting follows it.
void Reader::finish() {
    flushBytes();
    dropPendingHigh();
    resolveListText();
    flushRun();
    if (!tables_.empty()) {
        // The file ended inside a cell, so its last paragraph gets its properties while the cursor
        // is still in it.
        if (!pendingPar_ && blockHasContent_) {
            applyParagraph(blockPara_, state().chr);
        }
        // Tables are left one at a time from the innermost outwards, since tables_ holds the
        // outermost first.
        while (!tables_.empty()) {
            exitTable();
        }
        // The paragraph Qt keeps after a table: the file says nothing of it, so it takes the
        // formatting in effect, which text typed there gets, and names no other face.
        setMarkFormat(charFormat(state().chr));
        pendingPar_ = false;
        return;
    }
    // A final \par ends the last paragraph; no empty one follows it.
    if (!pendingPar_) {
        // A paragraph without text has no blockPara_ of its own, so it takes the properties in
        // effect at the end.
        applyParagraph(blockHasContent_ ? blockPara_ : state().para, state().chr);
    }
    pendingPar_ = false;
}

}  // namespace tally::rtf::detail

namespace tally::rtf {

Status read(const QByteArray& rtf, QTextDocument* doc, const ReadProgress& progress) {
    if (doc == nullptr) {
        return Status::invalidArgument("no document to read rich text into");
    }
    // Checked before the document is touched, so refused data leaves its contents as they were.
    // The match is at the first byte; even leading white space is refused.
    if (!rtf.startsWith("{\\rtf")) {
        return Status::notSupported("not rich text: the data does not begin with {\\rtf");
    }
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // a load is not an edit the user can undo
    doc->clear();
    // A document with a layout (one a view shows) lays out as it fills, so it needs the
    // hidden-text handler first; one without gets a layout only where hidden text needs the
    // handler, since making a layout lays the whole document out.
    const bool laidOut = doc->findChild<QAbstractTextDocumentLayout*>() != nullptr;
    if (laidOut) {
        registerObjectHandlers(doc);
    }
    bool hidden = false;
    bool whole = false;
    {
        // The inner scope ends the reader and its cursor before handlers are registered below, so
        // hasHidden() is copied out first.
        detail::Reader reader(doc);
        whole = reader.run(rtf, progress);
        hidden = reader.hasHidden();
    }
    if (hidden && !laidOut) {
        registerObjectHandlers(doc);
    }
    // Restored after a stopped read too, before the status is chosen.
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    // The document then holds what was read up to the stop, with its open tables and last
    // paragraph closed by finish().
    if (!whole) {
        return Status::ioError("reading the rich text was stopped");
    }
    return Status::OK();
}

}  // namespace tally::rtf
