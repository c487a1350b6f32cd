// The font and colour tables, the code page of text, and the character formats they give.
#include <QTextCharFormat>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

// Words in the font table act on the entry that startFont made current in fontIndex_. The charset
// and \cpg words set the code page its name bytes are decoded with, and endFontName stores the
// finished face. Text reading comes back to these entries by font index, through currentCodePage
// and charFormat.
void Reader::fontTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    switch (e->id) {
        case ControlWord::F:
            if (t.hasParam) {
                startFont(t.param);
            }
            break;
        case ControlWord::FCharset:
            if (fontIndex_ >= 0 && t.hasParam) {
                int cp = codePageForCharset(t.param);
                // In a Mac document, the "ANSI" charset is the document's own (Mac Roman).
                if (t.param == 0 && charsetCodePage_ == kMacRomanCodePage) {
                    cp = kMacRomanCodePage;
                }
                // A result of 0 leaves the entry's code page as it was. An entry still at 0 falls
                // back to docCodePage().
                if (cp != 0) {
                    fonts_[fontIndex_].codePage = cp;
                }
            }
            break;
        case ControlWord::Cpg:
            if (fontIndex_ >= 0 && t.hasParam && t.param > 0) {
                fonts_[fontIndex_].codePage = t.param;
            }
            break;
        case ControlWord::Uc:
            state().uc = t.hasParam ? std::max(0, t.param) : 1;
            break;
        case ControlWord::U:
            if (fontNameOpen_) {
                // The bytes held so far stand before this character in the name, so they are
                // decoded first to keep the order.
                flushFontBytes();
                int32_t v = t.param < 0 ? t.param + 65536 : t.param;
                fontName_.append(QChar(char16_t(v >= 0 && v <= 0xFFFF ? v : 0xFFFD)));
            }
            skip_ = state().uc;
            break;
        default:
            break;
    }
}

// colorSet_ records that a component was given even when its value is 0, so explicit black differs
// from an entry that names no component.
void Reader::colorTableWord(const WordEntry* e, const Token& t) {
    if (e == nullptr) {
        return;
    }
    const int v = std::clamp(t.hasParam ? t.param : 0, 0, 255);
    switch (e->id) {
        case ControlWord::Red:
            red_ = v;
            colorSet_ = true;
            break;
        case ControlWord::Green:
            green_ = v;
            colorSet_ = true;
            break;
        case ControlWord::Blue:
            blue_ = v;
            colorSet_ = true;
            break;
        default:
            break;
    }
}

// The entry before is closed first, because endFontName still needs the old fontIndex_ to store
// its face.
void Reader::startFont(int index) {
    endFontName();
    fontIndex_ = index;
    fonts_[index];  // known from here on, even if its name never comes
    fontNameOpen_ = true;
}

// Uses the code page known at this moment, so a charset word counts only for name bytes not yet
// flushed.
void Reader::flushFontBytes() {
    if (fontBytes_.isEmpty()) {
        return;
    }
    const int cp = fonts_[fontIndex_].codePage;
    fontName_.append(decoders_.decode(cp != 0 ? cp : docCodePage(), fontBytes_));
    fontBytes_.clear();
}

// Does nothing when no name is open, so a second call cannot replace the face with one made from
// an empty name.
void Reader::endFontName() {
    if (!fontNameOpen_) {
        return;
    }
    flushFontBytes();
    fonts_[fontIndex_].face = fontTableName(fontName_);
    fontName_.clear();
    fontNameOpen_ = false;
}

// A negative font means the default one. Unlike charFormat, an index the table lacks goes straight
// to the document's code page, not to deff_.
int Reader::currentCodePage() const {
    const int index = stack_.back().chr.font < 0 ? deff_ : stack_.back().chr.font;
    const auto it = fonts_.find(index);
    if (it != fonts_.end() && it->second.codePage != 0) {
        return it->second.codePage;
    }
    return docCodePage();
}

QTextCharFormat Reader::charFormat(const CharProps& p) const {
    QTextCharFormat f;
    auto font = fonts_.find(p.font < 0 ? deff_ : p.font);
    if (font == fonts_.end()) {
        font = fonts_.find(deff_);  // an index the font table does not have
    }
    if (font != fonts_.end() && !font->second.face.isEmpty()) {
        f.setFontFamilies({font->second.face});
    }
    // Sizes are held in half points: 23 gives 11.5 pt.
    f.setFontPointSize(p.halfPoints / 2.0);
    f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic);
    f.setFontUnderline(p.underline);
    f.setFontStrikeOut(p.strike);
    if (p.vertical != 0) {
        f.setVerticalAlignment(p.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                              : QTextCharFormat::AlignSubScript);
    }
    // An index below 0 or past the table's end gives no colour, and the format then leaves that
    // property unset.
    const auto colour = [this](int index) -> std::optional<QColor> {
        if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) {
            return std::nullopt;
        }
        return colors_[static_cast<std::size_t>(index)];
    };
    if (const auto c = colour(p.fg)) {
        f.setForeground(*c);
    }
    if (const auto c = colour(p.bg)) {
        f.setBackground(*c);
    }
    if (!p.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(p.href);
    }
    return f;
}

}  // namespace tally::rtf::detail
