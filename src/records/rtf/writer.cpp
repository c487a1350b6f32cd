// The RTF writer: a QTextDocument as 7-bit RTF that word processors open with the same
// character formatting and alignment.
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>
#include <vector>

#include "records/rtf/codepage.h"
#include "records/rtf/rtf.h"

namespace tally::rtf {
namespace {

constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kSoftBreakColumn = 64;  // from here on, a space starts a new line

struct Style {
    QString face;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<QColor> fg;
    std::optional<QColor> bg;
};

std::optional<QColor> brushColour(const QTextCharFormat& f, QTextFormat::Property p) {
    if (!f.hasProperty(p)) {
        return std::nullopt;
    }
    const QBrush b = f.brushProperty(p);
    if (b.style() == Qt::NoBrush) {
        return std::nullopt;
    }
    return b.color();
}

// The formatting of f, with what f leaves unset taken from the document's default font.
Style styleOf(const QTextCharFormat& f, const QFont& def) {
    Style s;
    const QStringList families = f.fontFamilies().toStringList();
    s.face = families.isEmpty() || families.front().isEmpty() ? def.family() : families.front();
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
    s.halfPoints = std::clamp(qRound(pt * 2), 1, 3276);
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
            return {};  // an embedded object, which is not carried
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

class Output {
public:
    void put(const QByteArray& token) {
        if (column_ > 0 && column_ + token.size() > kLineLimit) {
            newline();
        }
        out_.append(token);
        column_ += token.size();
    }
    void putText(const QString& text) {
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
    void newline() {
        out_.append("\r\n");
        column_ = 0;
    }
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
    qsizetype column_ = 0;
};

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
    QByteArray props(const Style& s);
    void collect();

    const QTextDocument& doc_;
    QFont def_;
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    std::vector<QRgb> colours_;  // entries 1..n of the colour table
    QHash<QRgb, int> colourIndex_;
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

void Writer::collect() {
    fontIndex(def_.family());
    const auto note = [this](const Style& s) {
        fontIndex(s.face);
        if (s.fg) {
            colourIndex(*s.fg);
        }
        if (s.bg) {
            colourIndex(*s.bg);
        }
    };
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        note(styleOf(b.charFormat(), def_));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            note(styleOf(it.fragment().charFormat(), def_));
        }
    }
}

QByteArray Writer::props(const Style& s) {
    QByteArray p =
        "\\f" + QByteArray::number(fontIndex(s.face)) + "\\fs" + QByteArray::number(s.halfPoints);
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
    if (s.fg) {
        p += "\\cf" + QByteArray::number(colourIndex(*s.fg));
    }
    if (s.bg) {
        // \cb alone is ignored by Word, which reads shading; others read \cb.
        const QByteArray n = QByteArray::number(colourIndex(*s.bg));
        p += "\\chshdng0\\chcbpat" + n + "\\cb" + n;
    }
    return p + ' ';
}

QByteArray Writer::run() {
    collect();
    Output out;
    out.put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720");
    out.newline();
    out.put("{\\fonttbl");
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        QString face = fonts_[i];
        face.remove(u';');  // ';' ends a name in the font table
        Output name;
        name.putText(face);
        QByteArray entry = "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        entry += name.take().replace("\r\n", "") + ";}";
        out.put(entry);
    }
    out.put("}");
    out.newline();
    out.put("{\\colortbl;");
    for (const QRgb c : colours_) {
        out.put("\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) +
                "\\blue" + QByteArray::number(qBlue(c)) + ";");
    }
    out.put("}");
    out.newline();

    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        QByteArray align = "\\ql";
        if (a & Qt::AlignHCenter) {
            align = "\\qc";
        } else if (a & Qt::AlignJustify) {
            align = "\\qj";
        } else if (a & Qt::AlignRight) {
            align = "\\qr";
        }
        // The paragraph's own formatting is that of its mark, which an empty paragraph keeps.
        out.put("\\pard\\plain" + align + props(styleOf(b.charFormat(), def_)));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.charFormat().isImageFormat()) {
                continue;
            }
            out.put("{\\plain" + props(styleOf(frag.charFormat(), def_)));
            out.putText(frag.text());
            out.put("}");
        }
        out.put("\\par");
        out.newline();
    }
    out.put("}");
    out.newline();
    return out.take();
}

}  // namespace

QByteArray write(const QTextDocument& doc) {
    return Writer(doc).run();
}

}  // namespace tally::rtf
