// The RTF writer: a QTextDocument as 7-bit RTF that word processors open with the same
// formatting: character formatting, paragraph layout, lists, tables (nested too), pictures,
// links and hidden text.
//
// The body is written first; the font, colour and list tables, which name only what the body
// used, are written before it once it is known.
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "records/rtf/codepage.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"

namespace tally::rtf {
namespace {

constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kSoftBreakColumn = 64;  // from here on, a space starts a new line
constexpr int kTextWidthTwips = 9360;       // 6.5 inches: what columns without a width share
constexpr int kHexLine = 128;               // picture data per line

struct Style {
    QString face;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0;  // 1 superscript, -1 subscript
    std::optional<QColor> fg;
    std::optional<QColor> bg;
};

bool sameColour(const std::optional<QColor>& a, const std::optional<QColor>& b) {
    return a.has_value() == b.has_value() && (!a || (a->rgb() & 0xFFFFFF) == (b->rgb() & 0xFFFFFF));
}

// Whether a and b are written alike.
bool sameStyle(const Style& a, const Style& b) {
    return a.face == b.face && a.halfPoints == b.halfPoints && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
           a.vertical == b.vertical && sameColour(a.fg, b.fg) && sameColour(a.bg, b.bg);
}

// v rounded within [lo, hi]; lo for NaN. Lengths and sizes in pasted HTML can be anything.
int bounded(qreal v, qreal lo, qreal hi) {
    return std::isnan(v) ? qRound(lo) : qRound(std::clamp(v, lo, hi));
}

std::optional<QColor> brushColour(const QTextFormat& f, int p) {
    if (!f.hasProperty(p)) {
        return std::nullopt;
    }
    const QBrush b = f.brushProperty(p);
    if (b.style() == Qt::NoBrush) {
        return std::nullopt;
    }
    return b.color();
}

QString plainUnits(QStringView s);

// The formatting of f, with what f leaves unset taken from the document's default font.
Style styleOf(const QTextCharFormat& f, const QFont& def) {
    Style s;
    const QStringList families = f.fontFamilies().toStringList();
    // As the font table can hold it: a face it cannot is the default face.
    s.face = families.isEmpty() ? QString() : fontTableName(families.front());
    if (s.face.isEmpty()) {
        s.face = def.family();
    }
    qreal pt = def.pointSizeF();
    if (f.hasProperty(QTextFormat::FontPointSize)) {
        pt = f.fontPointSize();
    } else if (f.hasProperty(QTextFormat::FontPixelSize) ||
               f.hasProperty(QTextFormat::FontSizeAdjustment)) {
        // Rich text pasted into the pane sizes its text in pixels ("font-size:16px") or in
        // steps from the default (<h1>, <font size=5>); write the size the pane shows.
        const QFont shown = f.font();
        pt = shown.pointSizeF() > 0 ? shown.pointSizeF() : shown.pixelSize() * 72.0 / 96.0;
    }
    if (pt <= 0) {
        pt = 12;
    }
    s.halfPoints = bounded(pt * 2, 1, 3276);
    s.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold
                                                    : def.weight() >= QFont::DemiBold;
    s.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic();
    if (f.hasProperty(QTextFormat::TextUnderlineStyle)) {
        const auto u = f.underlineStyle();
        s.underline =
            u != QTextCharFormat::NoUnderline && u != QTextCharFormat::SpellCheckUnderline;
    } else {
        s.underline =
            f.hasProperty(QTextFormat::FontUnderline) ? f.fontUnderline() : def.underline();
    }
    s.strike = f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : def.strikeOut();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
        s.vertical = 1;
    } else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        s.vertical = -1;
    }
    s.fg = brushColour(f, QTextFormat::ForegroundBrush);
    s.bg = brushColour(f, QTextFormat::BackgroundBrush);
    return s;
}

QByteArray hexByte(unsigned char b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QByteArray out("\\'");
    out.append(kDigits[b >> 4]);
    out.append(kDigits[b & 0xF]);
    return out;
}

QByteArray num(qint64 n) {
    return QByteArray::number(n);
}

// One UTF-16 unit as RTF, or empty when it is not written at all.
QByteArray escapeUnit(char16_t c) {
    switch (c) {
        case u'\\':
            return "\\\\";
        case u'{':
            return "\\{";
        case u'}':
            return "\\}";
        case u'\t':
            return "\\tab ";
        case u'\n':
        case u'\r':
        case 0x2028:
        case 0x2029:
            return "\\line ";
        case 0x00A0:
            return "\\~";
        case 0x00AD:
            return "\\-";
        case 0x2011:
            return "\\_";
        case 0xFFFC:
        case 0xFDD0:
        case 0xFDD1:
            return {};  // an object or frame mark, which has no text
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        return {};
    }
    if (c < 0x80) {
        return QByteArray(1, static_cast<char>(c));
    }
    // \u takes a signed 16-bit number; the fallback is the cp1252 byte for readers
    // without Unicode.
    const int n = c > 32767 ? int{c} - 65536 : int{c};
    const unsigned char fallback = cp1252Byte(c);
    return "\\u" + QByteArray::number(n) + hexByte(fallback != 0 ? fallback : '?');
}

// s without what escapeUnit writes as a control word or symbol (\tab, \line, \~, ...) or
// drops: in the font and list tables such words carry nothing, so they would not come back.
QString plainUnits(QStringView s) {
    QString out;
    for (const QChar c : s) {
        const QByteArray e = escapeUnit(c.unicode());
        if (!e.isEmpty() &&
            (e.size() == 1 || e.startsWith("\\u") || e == "\\\\" || e == "\\{" || e == "\\}")) {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString fontTableName(QStringView name) {
    return plainUnits(name).remove(u';').trimmed();  // ';' ends a name in the font table
}

namespace {

// A numbered list's text before and after the number, as the list table holds them.
std::pair<QString, QString> listAffixes(const QTextListFormat& f) {
    const QString suffix =
        f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
    return {plainUnits(f.numberPrefix()).remove(u';').left(8),
            plainUnits(suffix).remove(u';').left(8)};
}

class Output {
public:
    void put(const QByteArray& token) {
        if (column_ > 0 && column_ + token.size() > kLineLimit) {
            newline();
        }
        out_.append(token);
        column_ += token.size();
    }
    void putText(QStringView text) {
        for (const QChar c : text) {
            const QByteArray e = escapeUnit(c.unicode());
            if (e.isEmpty()) {
                continue;
            }
            if (e == " " && column_ >= kSoftBreakColumn) {
                newline();
            }
            put(e);
        }
    }
    // Binary data as hex, in lines of their own.
    void putHex(const QByteArray& data) {
        static constexpr char kDigits[] = "0123456789abcdef";
        newline();
        QByteArray line;
        line.reserve(kHexLine);
        for (const char ch : data) {
            const auto b = static_cast<unsigned char>(ch);
            line.append(kDigits[b >> 4]);
            line.append(kDigits[b & 0xF]);
            if (line.size() >= kHexLine) {
                out_.append(line);
                out_.append("\r\n");
                line.clear();
            }
        }
        out_.append(line);
        column_ = line.size();
    }
    void newline() {
        out_.append("\r\n");
        column_ = 0;
    }
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
    qsizetype column_ = 0;
};

QByteArray listNfc(QTextListFormat::Style s) {
    switch (s) {
        case QTextListFormat::ListDecimal:
            return "0";
        case QTextListFormat::ListUpperRoman:
            return "1";
        case QTextListFormat::ListLowerRoman:
            return "2";
        case QTextListFormat::ListUpperAlpha:
            return "3";
        case QTextListFormat::ListLowerAlpha:
            return "4";
        default:
            return "23";  // a bullet
    }
}

bool isBullet(QTextListFormat::Style s) {
    return listNfc(s) == "23";
}

char16_t bulletChar(QTextListFormat::Style s) {
    switch (s) {
        case QTextListFormat::ListCircle:
            return 0x25E6;
        case QTextListFormat::ListSquare:
            return 0x25AA;
        default:
            return 0x2022;
    }
}

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc), def_(doc.defaultFont()) {
        if (def_.family().isEmpty()) {
            def_.setFamily(QStringLiteral("MS Sans Serif"));
        }
    }

    QByteArray run();

private:
    int fontIndex(const QString& face);
    int colourIndex(const QColor& c);
    int listIndex(QTextList* list);
    QByteArray props(const Style& s);
    QByteArray changes(const Style& from, const Style& to);
    QByteArray paragraphProps(const QTextBlock& b);

    void writeItems(QTextFrame::iterator it, int depth, bool cell);
    void writeBlock(const QTextBlock& b, int depth, const QByteArray& end,
                    const QTextCharFormat* emptyMark = nullptr);
    void writeFragments(const QTextBlock& b, const Style& mark);
    void writePicture(const QTextImageFormat& f);
    void writeTable(QTextTable* table, int depth);
    QByteArray rowDefinition(QTextTable* table, int row, const std::vector<int>& rights);
    QByteArray header();

    const QTextDocument& doc_;
    QFont def_;
    Output out_;
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    std::vector<QRgb> colours_;  // entries 1..n of the colour table
    QHash<QRgb, int> colourIndex_;
    std::vector<QTextList*> lists_;  // \ls 1..n
    QHash<QTextList*, int> listIndex_;
};

int Writer::fontIndex(const QString& face) {
    const auto it = fontIndex_.constFind(face);
    if (it != fontIndex_.constEnd()) {
        return *it;
    }
    const int i = static_cast<int>(fonts_.size());
    fonts_.append(face);
    fontIndex_.insert(face, i);
    return i;
}

int Writer::colourIndex(const QColor& c) {
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    const auto it = colourIndex_.constFind(rgb);
    if (it != colourIndex_.constEnd()) {
        return *it;
    }
    colours_.push_back(rgb);
    const int i = static_cast<int>(colours_.size());
    colourIndex_.insert(rgb, i);
    return i;
}

int Writer::listIndex(QTextList* list) {
    const auto it = listIndex_.constFind(list);
    if (it != listIndex_.constEnd()) {
        return *it;
    }
    lists_.push_back(list);
    const int i = static_cast<int>(lists_.size());
    listIndex_.insert(list, i);
    return i;
}

QByteArray Writer::props(const Style& s) {
    QByteArray p = "\\f" + num(fontIndex(s.face)) + "\\fs" + num(s.halfPoints);
    if (s.bold) {
        p += "\\b";
    }
    if (s.italic) {
        p += "\\i";
    }
    if (s.underline) {
        p += "\\ul";
    }
    if (s.strike) {
        p += "\\strike";
    }
    if (s.vertical > 0) {
        p += "\\super";
    } else if (s.vertical < 0) {
        p += "\\sub";
    }
    if (s.fg) {
        p += "\\cf" + num(colourIndex(*s.fg));
    }
    if (s.bg) {
        // \cb alone is ignored by Word, which reads shading; others read \cb.
        const QByteArray n = num(colourIndex(*s.bg));
        p += "\\chshdng0\\chcbpat" + n + "\\cb" + n;
    }
    return p + ' ';
}

// The words that turn formatting from into to: only what differs, so that a save is about
// the size of what it holds.
QByteArray Writer::changes(const Style& from, const Style& to) {
    QByteArray p;
    if (to.face != from.face) {
        p += "\\f" + num(fontIndex(to.face));
    }
    if (to.halfPoints != from.halfPoints) {
        p += "\\fs" + num(to.halfPoints);
    }
    if (to.bold != from.bold) {
        p += to.bold ? "\\b" : "\\b0";
    }
    if (to.italic != from.italic) {
        p += to.italic ? "\\i" : "\\i0";
    }
    if (to.underline != from.underline) {
        p += to.underline ? "\\ul" : "\\ulnone";
    }
    if (to.strike != from.strike) {
        p += to.strike ? "\\strike" : "\\strike0";
    }
    if (to.vertical != from.vertical) {
        p += to.vertical > 0 ? "\\super" : (to.vertical < 0 ? "\\sub" : "\\nosupersub");
    }
    if (!sameColour(to.fg, from.fg)) {
        p += to.fg ? "\\cf" + num(colourIndex(*to.fg)) : QByteArray("\\cf0");
    }
    if (!sameColour(to.bg, from.bg)) {
        const QByteArray n = to.bg ? num(colourIndex(*to.bg)) : QByteArray("0");
        p += (to.bg ? "\\chshdng0\\chcbpat" : "\\chcbpat") + n + "\\cb" + n;
    }
    return p.isEmpty() ? p : p + ' ';
}

// Alignment, indents, spacing, line spacing and tab stops, and the list the paragraph is an
// item of; only what differs from a plain paragraph.
QByteArray Writer::paragraphProps(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    QByteArray p;
    QTextList* list = b.textList();
    if (list != nullptr) {
        const int level = std::clamp(list->format().indent(), 1, 9) - 1;
        p += "\\ls" + num(listIndex(list)) + "\\ilvl" + num(level);
    }
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) {
        p += "\\qc";
    } else if (a & Qt::AlignJustify) {
        p += "\\qj";
    } else if (a & Qt::AlignRight) {
        p += "\\qr";
    } else {
        p += "\\ql";
    }
    // The text starts at the margin plus any indent steps, a list's included.
    const qreal steps = f.indent() + (list != nullptr ? list->format().indent() : 0);
    const int li = pixelsToTwips(f.leftMargin() + steps * doc_.indentWidth());
    // A list item's label sits in its hanging indent, never left of the page's margin.
    const int fi =
        list != nullptr
            ? std::max(-std::max(li, 0),
                       f.hasProperty(kListFirstIndent) ? f.intProperty(kListFirstIndent) : -360)
            : pixelsToTwips(f.textIndent());
    if (li != 0) {
        p += "\\li" + num(li);
    }
    if (const int ri = pixelsToTwips(f.rightMargin())) {
        p += "\\ri" + num(ri);
    }
    if (fi != 0) {
        p += "\\fi" + num(fi);
    }
    if (const int sb = pixelsToTwips(f.topMargin()); sb > 0) {
        p += "\\sb" + num(sb);
    }
    if (const int sa = pixelsToTwips(f.bottomMargin()); sa > 0) {
        p += "\\sa" + num(sa);
    }
    const qreal lh = f.lineHeight();
    switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // Percent as 240ths of a line, at most what a line of the largest size is.
            if (const int sl = bounded(lh * 2.4, 0, 1e6); sl > 0 && sl != 240) {
                p += "\\sl" + num(sl) + "\\slmult1";
            }
            break;
        case QTextBlockFormat::FixedHeight:
            if (pixelsToTwips(lh) > 0) {
                p += "\\sl-" + num(pixelsToTwips(lh)) + "\\slmult0";
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            if (pixelsToTwips(lh) > 0) {
                p += "\\sl" + num(pixelsToTwips(lh)) + "\\slmult0";
            }
            break;
        default:
            break;
    }
    for (const QTextOption::Tab& tab : f.tabPositions()) {
        switch (tab.type) {
            case QTextOption::RightTab:
                p += "\\tqr";
                break;
            case QTextOption::CenterTab:
                p += "\\tqc";
                break;
            case QTextOption::DelimiterTab:
                p += "\\tqdec";
                break;
            default:
                break;
        }
        p += "\\tx" + num(std::max(0, pixelsToTwips(tab.position)));
    }
    return p;
}

// The frame's blocks and tables; in a cell, the last paragraph ends the cell.
void Writer::writeItems(QTextFrame::iterator it, int depth, bool cell) {
    struct Item {
        QTextBlock block;
        QTextFrame* frame = nullptr;
    };
    std::vector<Item> items;
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* f = it.currentFrame()) {
            items.push_back({QTextBlock(), f});
        } else if (it.currentBlock().isValid()) {
            items.push_back({it.currentBlock(), nullptr});
        }
    }
    const QByteArray cellEnd = depth > 1 ? "\\nestcell" : "\\cell";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (QTextFrame* f = items[i].frame) {
            if (auto* table = qobject_cast<QTextTable*>(f)) {
                writeTable(table, depth + 1);
            } else {
                writeItems(f->begin(), depth, false);
            }
            continue;
        }
        if (isTableJoint(items[i].block)) {
            continue;  // the parts of a long table are written as the one run of rows they are
        }
        const bool last = i + 1 == items.size();
        writeBlock(items[i].block, depth, cell && last ? cellEnd : QByteArray("\\par"));
    }
}

// The paragraph mark takes the formatting of the paragraph's last run, as word processors
// write it, or the paragraph's own where it is empty (text typed into it gets that).
QTextCharFormat markFormat(const QTextBlock& b) {
    QTextCharFormat mark = b.charFormat();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        mark = it.fragment().charFormat();
    }
    return mark;
}

// b is invalid for a cell a merge covers: an empty paragraph with emptyMark's formatting.
void Writer::writeBlock(const QTextBlock& b, int depth, const QByteArray& end,
                        const QTextCharFormat* emptyMark) {
    QByteArray start = "\\pard\\plain";
    if (depth > 0) {
        start += "\\intbl";
    }
    if (depth > 1) {
        start += "\\itap" + num(depth);
    }
    const QTextCharFormat mark = emptyMark != nullptr ? *emptyMark : markFormat(b);
    Style markStyle = styleOf(mark, def_);
    markStyle.vertical = 0;  // a raised paragraph mark makes LibreOffice join the paragraphs
    const QByteArray markProps = props(markStyle);
    out_.put(start + paragraphProps(b) + markProps);
    if (QTextList* list = b.textList()) {
        // The label, for readers that do not know lists.
        const QTextListFormat lf = list->format();
        out_.put("{\\listtext\\pard\\plain" + markProps);
        QString label = QString(QChar(bulletChar(lf.style())));
        if (!isBullet(lf.style())) {
            // The number the item shows, between the affixes as the list table has them.
            const auto [prefix, suffix] = listAffixes(lf);
            label = prefix + listNumberText(lf.style(), listItemNumber(b)) + suffix;
        }
        out_.putText(label);
        out_.put("\\tab}");
    }
    writeFragments(b, markStyle);
    out_.put(end);
    out_.newline();
}

// The instruction of a HYPERLINK field: the target, and "\l place" for what follows a '#'.
QString hyperlinkInstruction(const QString& href) {
    const auto quoted = [](QString s) {
        s.replace(u'\\', QStringLiteral("\\\\"));
        s.replace(u'"', QStringLiteral("%22"));
        return u'"' + s + u'"';
    };
    QString link = plainUnits(href);  // what an instruction can carry
    for (;;) {
        const qsizetype hash = link.indexOf(u'#');
        const QString target = hash < 0 ? link : link.left(hash);
        QString inst = QStringLiteral("HYPERLINK");
        if (!target.isEmpty()) {
            inst += u' ' + quoted(target);
        }
        if (hash >= 0) {
            inst += QStringLiteral(" \\l ") + quoted(link.mid(hash + 1));
        }
        if (inst.size() <= kMaxFieldInstruction) {
            return inst;
        }
        link.chop(inst.size() - kMaxFieldInstruction);  // longer than the reader takes
    }
}

// The paragraph's runs as changes of the formatting in effect, which starts as the mark's
// and ends as it, for the paragraph mark. A link's runs are its field's result, hidden text a
// group of its own; either group ends with the formatting it began with.
void Writer::writeFragments(const QTextBlock& b, const Style& mark) {
    Style current = mark;
    Style outside = mark;  // in effect where the open link began
    QString openHref;
    bool hiddenOpen = false;
    const auto closeHidden = [&] {
        if (hiddenOpen) {
            out_.put("}");
            hiddenOpen = false;
        }
    };
    const auto closeLink = [&] {
        closeHidden();
        if (!openHref.isEmpty()) {
            out_.put("}}");  // the result, then the field
            openHref.clear();
            current = outside;
        }
    };
    const auto formatAs = [&](const Style& to) {
        const QByteArray words = changes(current, to);
        if (!words.isEmpty()) {
            out_.put(words);
            current = to;
        }
    };
    Style hiddenStyle;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat f = frag.charFormat();
        const QString href = f.isAnchor() ? f.anchorHref() : QString();
        if (href != openHref) {
            closeLink();
            if (!href.isEmpty()) {
                // The instruction straight in its destination, as LibreOffice writes it:
                // unrtf takes a group that starts with the word HYPERLINK for a link of its
                // own and shows the target in place of the link's text.
                out_.put("{\\field{\\*\\fldinst ");
                out_.putText(hyperlinkInstruction(href));
                out_.put("}{\\fldrslt ");
                openHref = href;
                outside = current;
            }
        }
        const bool hidden = f.objectType() == kHiddenTextObject;
        if (!hidden && !f.isImageFormat() && f.objectType() != QTextFormat::NoObject) {
            continue;  // another kind of object, which is not carried
        }
        const Style style = styleOf(f, def_);
        if (hidden) {
            // Hidden text formatted alike is one group, as the reader reads it.
            if (!hiddenOpen || !sameStyle(hiddenStyle, style)) {
                closeHidden();
                out_.put("{" + changes(current, style).trimmed() + "\\v ");
                hiddenOpen = true;
                hiddenStyle = style;
            }
            for (int i = 0; i < frag.length(); ++i) {
                out_.putText(f.stringProperty(kHiddenText));
            }
            continue;
        }
        closeHidden();
        formatAs(style);
        if (f.isImageFormat()) {
            for (int i = 0; i < frag.length(); ++i) {
                writePicture(f.toImageFormat());
            }
        } else {
            out_.putText(frag.text());
        }
    }
    closeLink();
    formatAs(mark);
}

// A picture as the file had it (kind, source size and data unchanged), at the size the pane
// shows; a picture the pane got elsewhere (pasted) as PNG, or JPEG when it came as JPEG.
void Writer::writePicture(const QTextImageFormat& f) {
    QByteArray data = f.property(kPictData).toByteArray();
    QByteArray header = f.property(kPictHeader).toByteArray();
    QSize natural;
    if (data.isEmpty()) {
        const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage img;
        if (res.userType() == QMetaType::QByteArray) {
            const QByteArray bytes = res.toByteArray();
            if (bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8")) {
                data = bytes;
                header = bytes.startsWith("\xFF\xD8") ? "\\jpegblip" : "\\pngblip";
            } else {
                img.loadFromData(bytes);
            }
        } else if (res.userType() == QMetaType::QImage) {
            img = res.value<QImage>();
        } else if (res.userType() == QMetaType::QPixmap) {
            img = res.value<QPixmap>().toImage();
        }
        if (data.isEmpty()) {
            if (img.isNull()) {
                return;  // nothing to write: an image the document could not load
            }
            QBuffer buf(&data);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            header = "\\pngblip";
            natural = img.size();
        } else {
            QBuffer buf(&data);
            buf.open(QIODevice::ReadOnly);
            natural = QImageReader(&buf).size();
        }
        if (natural.isValid()) {
            header += "\\picw" + num(natural.width()) + "\\pich" + num(natural.height());
        }
    }
    qreal w = f.width(), h = f.height();
    if (w <= 0 || h <= 0) {
        if (!natural.isValid()) {
            QBuffer buf(&data);
            buf.open(QIODevice::ReadOnly);
            natural = QImageReader(&buf).size();
        }
        w = w > 0 ? w : std::max(1, natural.width());
        h = h > 0 ? h : std::max(1, natural.height());
    }
    out_.put("{\\pict" + header + "\\picwgoal" + num(pixelsToTwips(w)) + "\\pichgoal" +
             num(pixelsToTwips(h)));
    out_.putHex(data);
    out_.put("}");
}

void Writer::writeTable(QTextTable* table, int depth) {
    const QTextTableFormat tf = table->format();
    const int columns = table->columns();
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    // Right cell edges: fixed widths as they are, percentages of the text width, the rest
    // shared out.
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    int taken = 0, free = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength l = constraints.value(c);
        int w = 0;
        // At most as wide as the reader takes a column, so the edges stay in range.
        if (l.type() == QTextLength::FixedLength) {
            w = std::min(pixelsToTwips(l.rawValue()), kMaxTwips);
        } else if (l.type() == QTextLength::PercentageLength) {
            w = bounded(kTextWidthTwips * l.rawValue() / 100.0, 0, kMaxTwips);
        }
        if (w <= 0) {
            ++free;
        }
        widths[static_cast<std::size_t>(c)] = std::max(0, w);
        taken += std::max(0, w);
    }
    const int share = free > 0 ? std::max(360, (kTextWidthTwips - taken) / free) : 0;
    std::vector<int> rights;
    int edge = tf.intProperty(kTableLeft);
    for (int w : widths) {
        edge += w > 0 ? w : share;
        rights.push_back(edge);
    }
    for (int r = 0; r < table->rows(); ++r) {
        const QByteArray def = rowDefinition(table, r, rights);
        if (depth == 1) {
            out_.put(def);
            out_.newline();
        }
        for (int c = 0; c < columns;) {
            const QTextTableCell cell = table->cellAt(r, c);
            c = cell.column() + std::max(1, cell.columnSpan());
            if (cell.row() != r) {
                // Covered by a cell above: an empty cell the merge takes in.
                const QTextCharFormat mark = markFormat(doc_.findBlock(cell.firstPosition()));
                writeBlock(QTextBlock(), depth, depth > 1 ? "\\nestcell" : "\\cell", &mark);
                continue;
            }
            writeItems(cell.begin(), depth, true);
        }
        if (depth == 1) {
            out_.put("\\row");
        } else {
            out_.put("{\\*\\nesttableprops" + def + "\\nestrow}{\\nonesttables\\par}");
        }
        out_.newline();
    }
}

QByteArray Writer::rowDefinition(QTextTable* table, int row, const std::vector<int>& rights) {
    const QTextTableFormat tf = table->format();
    QByteArray d = "\\trowd";
    const int pad = pixelsToTwips(tf.cellPadding());
    d += "\\trgaph" + num(pad);
    if (const int left = tf.intProperty(kTableLeft)) {
        d += "\\trleft" + num(left);
    }
    if (tf.alignment() & Qt::AlignHCenter) {
        d += "\\trqc";
    } else if (tf.alignment() & Qt::AlignRight) {
        d += "\\trqr";
    }
    if (pad > 0) {
        d += "\\trpaddl" + num(pad) + "\\trpaddr" + num(pad) + "\\trpaddfl3\\trpaddfr3";
    }
    const int border = tf.border() > 0 ? std::max(1, pixelsToTwips(tf.border())) : 0;
    // A cell that spans columns is one cell whose right edge is that of its last column, as
    // Word and LibreOffice write it; a cell spanning rows is \\clvmgf, then \\clvmrg in each
    // row it covers.
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(row, c);
        c = cell.column() + std::max(1, cell.columnSpan());
        if (cell.row() != row) {
            d += "\\clvmrg";
        } else if (cell.rowSpan() > 1) {
            d += "\\clvmgf";
        }
        if (const auto bg = brushColour(cell.format(), QTextFormat::BackgroundBrush)) {
            d += "\\clcbpat" + num(colourIndex(*bg));
        }
        if (border > 0) {
            for (const char* side : {"t", "l", "b", "r"}) {
                d += QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + num(border);
            }
        }
        d += "\\cellx" + num(rights[static_cast<std::size_t>(c - 1)]);
    }
    return d;
}

QByteArray Writer::header() {
    Output h;
    h.put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720");
    h.newline();
    h.put("{\\fonttbl");
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        QString face = fontTableName(fonts_[i]);
        if (face.isEmpty()) {
            face = QStringLiteral("MS Sans Serif");
        }
        Output name;
        name.putText(face);
        QByteArray entry = "{\\f" + num(i) + "\\fnil\\fcharset0 ";
        entry += name.take().replace("\r\n", "") + ";}";
        h.put(entry);
    }
    h.put("}");
    h.newline();
    h.put("{\\colortbl;");
    for (const QRgb c : colours_) {
        h.put("\\red" + num(qRed(c)) + "\\green" + num(qGreen(c)) + "\\blue" + num(qBlue(c)) + ";");
    }
    h.put("}");
    h.newline();
    if (lists_.empty()) {
        return h.take();
    }
    // Each list of the pane is one list of nine levels, all in its style; an item's level is
    // its depth.
    h.put("{\\*\\listtable");
    h.newline();
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const QTextListFormat lf = lists_[i]->format();
        const QByteArray id = num(static_cast<qint64>(i) + 1);
        const QByteArray nfc = listNfc(lf.style());
        const int start = listStart(lf);
        h.put("{\\list\\listtemplateid" + id + "\\listsimple0");
        h.newline();
        for (int level = 0; level < 9; ++level) {
            QByteArray text;
            QByteArray numbers;
            if (isBullet(lf.style())) {
                text = "\\'01" + escapeUnit(bulletChar(lf.style()));
            } else {
                const auto [prefix, suffix] = listAffixes(lf);
                Output p, s;
                p.putText(prefix);
                s.putText(suffix);
                const qsizetype len = prefix.size() + 1 + suffix.size();
                text = hexByte(static_cast<unsigned char>(len)) + p.take() +
                       hexByte(static_cast<unsigned char>(level)) + s.take();
                numbers = hexByte(static_cast<unsigned char>(prefix.size() + 1));
            }
            h.put("{\\listlevel\\levelnfc" + nfc + "\\levelnfcn" + nfc +
                  "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + num(start));
            h.put("{\\leveltext " + text + ";}{\\levelnumbers" + numbers + ";}");
            h.put("\\fi-360\\li" + num(720LL * (level + 1)) + "}");
            h.newline();
        }
        h.put("{\\listname ;}\\listid" + id + "}");
        h.newline();
    }
    h.put("}");
    h.newline();
    h.put("{\\*\\listoverridetable");
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const QByteArray id = num(static_cast<qint64>(i) + 1);
        h.put("{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}");
    }
    h.put("}");
    h.newline();
    return h.take();
}

QByteArray Writer::run() {
    writeItems(doc_.rootFrame()->begin(), 0, false);
    out_.put("}");
    out_.newline();
    return header() + out_.take();
}

}  // namespace

QByteArray write(const QTextDocument& doc) {
    return Writer(doc).run();
}

}  // namespace tally::rtf
