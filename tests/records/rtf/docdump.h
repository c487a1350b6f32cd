// Test helpers: a QTextDocument's text and the formatting at a character, as short strings
// that test tables can state.
#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include "records/rtf/docprops.h"

namespace rtftest {

// Block texts joined by '\n'; line separators, tabs and no-break spaces stay as they are.
inline QString text(const QTextDocument& doc) {
    // Walking by block also goes through the paragraphs inside table cells, in document order, so
    // a cell's text gets a line of its own like the text around the table.
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        blocks << b.text();
    }
    return blocks.join(u'\n');
}

inline QString alignmentName(Qt::Alignment a) {
    // Drops the vertical bits, which share the same flags value, so that they can't affect the
    // tests below.
    a &= Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) {
        return QStringLiteral("centre");
    }
    if (a & Qt::AlignJustify) {
        return QStringLiteral("justify");
    }
    if (a & Qt::AlignRight) {
        return QStringLiteral("right");
    }
    // Left, and no alignment set, both give an empty string, which callers leave out of their
    // output.
    return {};
}

// "Face points [b] [i] [u] [s] [fg=#rrggbb] [bg=#rrggbb]"; face and size that f leaves unset
// are those of def, or "?" and 0 without one.
inline QString describe(const QTextCharFormat& f, const QFont* def = nullptr) {
    QStringList parts;
    // The property is a variant. Unset, it turns into an empty list, which is what sends the face
    // to the default font below.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) {
        // Just the first face is named, so two formats that differ in their fallback faces
        // describe the same.
        parts << families.front();
    } else {
        parts << (def != nullptr ? def->family() : QStringLiteral("?"));
    }
    // With a default font of 12 points, a format without a size gives "12"; with no default font
    // it gives "0", the value Qt returns for an unset size.
    if (f.hasProperty(QTextFormat::FontPointSize) || def == nullptr) {
        parts << QString::number(f.fontPointSize());
    } else {
        parts << QString::number(def->pointSizeF());
    }
    // An unset weight is Normal (400), so it adds nothing; from DemiBold (600) up the text counts
    // as bold.
    if (f.fontWeight() >= QFont::DemiBold) {
        parts << QStringLiteral("b");
    }
    if (f.fontItalic()) {
        parts << QStringLiteral("i");
    }
    if (f.fontUnderline()) {
        parts << QStringLiteral("u");
    }
    if (f.fontStrikeOut()) {
        parts << QStringLiteral("s");
    }
    // A brush of style NoBrush counts as no colour, so a format whose colour was cleared describes
    // the same as one that never had a colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        parts << QStringLiteral("fg=") + f.foreground().color().name();
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
        parts << QStringLiteral("bg=") + f.background().color().name();
    }
    return parts.join(u' ');
}

// The character at document position pos, described, with its paragraph's alignment.
inline QString describeAt(const QTextDocument& doc, int pos) {
    // The cursor constructor wants a document it could change; this function just moves the cursor
    // and reads, so the document stays as it was.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(pos);
    // A cursor reports the format of the character before its position, so it has to stand at pos
    // + 1 to describe the one at pos. That position must exist too, so pos can't be the end of the
    // document.
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    QString d = describe(c.charFormat());
    const QString align = alignmentName(doc.findBlock(pos).blockFormat().alignment());
    if (!align.isEmpty()) {
        d += u' ' + align;
    }
    return d;
}

// Every character, and the mark of every empty paragraph (the formatting text typed into it
// takes), described: two documents with the same dump hold the same text with the same
// formatting.
inline QStringList dump(const QTextDocument& doc) {
    // Passing the default font to describe() makes text that leaves its face and size unset dump
    // the same as text that states those of the default font.
    const QFont def = doc.defaultFont();
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A block's length counts its paragraph mark, so 1 means empty. For a paragraph with text
        // the mark's format is left out: a centred one gives "[para centre ]".
        out << QStringLiteral("[para %1 %2]")
                   .arg(alignmentName(b.blockFormat().alignment()),
                        b.length() > 1 ? QString() : describe(b.charFormat(), &def));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString d = describe(f.charFormat(), &def);
            // One line per character rather than per fragment, so the same formatting split into
            // different runs gives the same dump. "A" starts its line with "U+0041"; a character
            // outside the basic plane takes two lines, one per surrogate.
            for (const QChar ch : f.text()) {
                out << QStringLiteral("U+%1 %2").arg(ch.unicode(), 4, 16, QLatin1Char('0')).arg(d);
            }
        }
    }
    return out;
}

}  // namespace rtftest

namespace rtftest {

// The structure of a document, one line per paragraph: where it is (table depth and cell),
// its list, its layout in twips, then its text with the marks of what it carries:
// ^{super} _{sub} [link](target) <hidden:text> <picture WxH kind>.
inline QString listStyleName(QTextListFormat::Style s) {
    // Letter case tells the lower and upper styles apart: "alpha" and "ALPHA", "roman" and
    // "ROMAN".
    switch (s) {
        case QTextListFormat::ListDisc:
            return QStringLiteral("disc");
        case QTextListFormat::ListCircle:
            return QStringLiteral("circle");
        case QTextListFormat::ListSquare:
            return QStringLiteral("square");
        case QTextListFormat::ListDecimal:
            return QStringLiteral("decimal");
        case QTextListFormat::ListLowerAlpha:
            return QStringLiteral("alpha");
        case QTextListFormat::ListUpperAlpha:
            return QStringLiteral("ALPHA");
        case QTextListFormat::ListLowerRoman:
            return QStringLiteral("roman");
        case QTextListFormat::ListUpperRoman:
            return QStringLiteral("ROMAN");
        default:
            return QStringLiteral("?");
    }
}

// Builds the line in a fixed order: table path, list, indents, spacing, line height, tabs,
// alignment, then "|" and the text. Values at their default are left out, so a plain empty
// paragraph is just "|" and a cell's list item reads like "T(1,2) list:decimal1#2 li600 |two".
inline QString blockShape(const QTextDocument& doc, const QTextBlock& b) {
    QStringList parts;
    // Table path, outermost first: "T(r,c)".
    QStringList path;
    // Climbs from the innermost frame to the root, so prepending puts the outermost table first.
    // Frames that are not tables, such as the root frame, add nothing.
    for (QTextFrame* f = QTextCursor(b).currentFrame(); f != nullptr; f = f->parentFrame()) {
        if (auto* t = qobject_cast<QTextTable*>(f)) {
            const QTextTableCell cell = t->cellAt(b.position());
            QString span;
            // A merged cell shows its span as rows x columns: one row and two columns at the top
            // left is "T(0,0+1x2)".
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1) {
                span = QStringLiteral("+%1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            }
            path.prepend(QStringLiteral("T(%1,%2%3)").arg(cell.row()).arg(cell.column()).arg(span));
        }
    }
    if (!path.isEmpty()) {
        parts << path.join(u'/');
    }
    const QTextBlockFormat f = b.blockFormat();
    if (QTextList* list = b.textList()) {
        const QTextListFormat lf = list->format();
        QString l =
            QStringLiteral("list:") + listStyleName(lf.style()) + QString::number(lf.indent());
        // Qt's list styles are negative and fall from disc (-1) to decimal (-4) and on to the
        // letters and numerals, so "<=" picks the numbered ones. The usual "." is left out; a
        // second-level letter with ")" gives "list:alpha2'#)'".
        if (lf.hasProperty(QTextFormat::ListNumberSuffix) && lf.numberSuffix() != u"." &&
            lf.style() <= QTextListFormat::ListDecimal) {
            l += u'\'' + lf.numberPrefix() + u'#' + lf.numberSuffix() + u'\'';
        }
        parts << l + QStringLiteral("#") + QString::number(tally::rtf::listItemNumber(b));
    }
    // The left edge is the margin plus indent steps from the block and from its list. With Qt's
    // default step of 40 pixels, a first-level item without a margin of its own gives 40 x 15 =
    // li600.
    const qreal steps = f.indent() + (b.textList() ? b.textList()->format().indent() : 0);
    // 1440 twips to the inch over 96 pixels to the inch makes 15 twips a pixel.
    const auto tw = [](qreal px) { return qRound(px * 15); };
    if (const int li = tw(f.leftMargin() + steps * doc.indentWidth())) {
        parts << QStringLiteral("li%1").arg(li);
    }
    if (const int ri = tw(f.rightMargin())) {
        parts << QStringLiteral("ri%1").arg(ri);
    }
    if (const int fi = tw(f.textIndent())) {
        parts << QStringLiteral("fi%1").arg(fi);
    }
    if (const int sb = tw(f.topMargin())) {
        parts << QStringLiteral("sb%1").arg(sb);
    }
    if (const int sa = tw(f.bottomMargin())) {
        parts << QStringLiteral("sa%1").arg(sa);
    }
    // A proportional height is already a percentage and is shown as it is; the fixed and minimum
    // heights are pixels and turn into twips.
    switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            parts << QStringLiteral("lh%1%").arg(f.lineHeight());
            break;
        case QTextBlockFormat::FixedHeight:
            parts << QStringLiteral("lh=%1").arg(tw(f.lineHeight()));
            break;
        case QTextBlockFormat::MinimumHeight:
            parts << QStringLiteral("lh>=%1").arg(tw(f.lineHeight()));
            break;
        default:
            break;
    }
    for (const QTextOption::Tab& t : f.tabPositions()) {
        // Indexed by Qt's tab type, so the letters must stay in its order: left, right, centre,
        // delimiter.
        static const char* kKinds = "LRCD";
        parts << QStringLiteral("tab%1%2").arg(QChar(kKinds[t.type])).arg(tw(t.position));
    }
    const QString align = alignmentName(f.alignment());
    if (!align.isEmpty()) {
        parts << align;
    }
    QString text;
    QString href;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat cf = frag.charFormat();
        const QString h = cf.isAnchor() ? cf.anchorHref() : QString();
        // Brackets open and close where the target changes, not at fragment ends, so a link made
        // of several differently formatted runs stays one "[abc](u)". The old link must close
        // before the new one opens.
        if (h != href) {
            if (!href.isEmpty()) {
                text += QStringLiteral("](") + href + u')';
            }
            if (!h.isEmpty()) {
                text += u'[';
            }
            href = h;
        }
        if (cf.isImageFormat()) {
            const QTextImageFormat img = cf.toImageFormat();
            const QByteArray header = img.property(tally::rtf::kPictHeader).toByteArray();
            QString kind = QString::fromLatin1(header);
            static const QRegularExpression blip(
                QStringLiteral("\\\\(\\w+blip|wmetafile|"
                               "macpict|dibitmap|wbitmap)"));
            // Takes the picture's kind from its stored RTF keywords: "\wmetafile8" gives
            // "wmetafile", and "\emfblip" gives "emfblip".
            const QRegularExpressionMatch m = blip.match(kind);
            kind = m.hasMatch() ? m.captured(1) : QString();
            if (kind.isEmpty() || img.name().startsWith(u"tally-picture:")) {
                kind = QStringLiteral("image");  // drawn: a PNG or JPEG that decodes
            }
            text += QStringLiteral("<picture %1x%2 %3>")
                        .arg(qRound(img.width()))
                        .arg(qRound(img.height()))
                        .arg(kind);
            // The fragment's own text is an object placeholder character, so it is left out; the
            // hidden-text case below skips it for the same reason.
            continue;
        }
        if (cf.objectType() == tally::rtf::kHiddenTextObject) {
            text += QStringLiteral("<hidden:") + cf.stringProperty(tally::rtf::kHiddenText) + u'>';
            continue;
        }
        QString t = frag.text();
        if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
            t = QStringLiteral("^{") + t + u'}';
        } else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript) {
            t = QStringLiteral("_{") + t + u'}';
        }
        text += t;
    }
    // The loop closes a link when the target changes, so one that runs to the paragraph's end is
    // closed here.
    if (!href.isEmpty()) {
        text += QStringLiteral("](") + href + u')';
    }
    parts << u'|' + text;
    return parts.join(u' ');
}

inline QStringList shape(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out << blockShape(doc, b);
    }
    return out;
}

}  // namespace rtftest

namespace rtftest {

// Format properties in the document that a notes file does not keep: what the pane would show
// but a save would lose. Empty for anything the reader built.
inline QStringList foreignProperties(const QTextDocument& doc) {
    using F = QTextFormat;
    // The fragments() test expects no foreign properties, so a character property the reader newly
    // sets must be added here, and the writer must keep it.
    static const QList<int> kChar{F::FontFamilies,
                                  F::FontPointSize,
                                  F::FontWeight,
                                  F::FontItalic,
                                  F::FontUnderline,
                                  F::TextUnderlineStyle,
                                  F::FontStrikeOut,
                                  F::TextVerticalAlignment,
                                  F::ForegroundBrush,
                                  F::BackgroundBrush,
                                  F::IsAnchor,
                                  F::AnchorHref,
                                  F::ObjectType,
                                  F::ImageName,
                                  F::ImageWidth,
                                  F::ImageHeight,
                                  tally::rtf::kPictHeader,
                                  tally::rtf::kPictData,
                                  tally::rtf::kHiddenText};
    // ObjectIndex ties a paragraph to its list. BlockIndent is not in this list, so a block that
    // sets it is reported as "block 0x1040".
    static const QList<int> kBlock{
        F::BlockAlignment, F::BlockLeftMargin,   F::BlockRightMargin,
        F::BlockTopMargin, F::BlockBottomMargin, F::TextIndent,
        F::LineHeight,     F::LineHeightType,    F::TabPositions,
        F::ObjectIndex,    F::ListStyle,         tally::rtf::kListFirstIndent};
    QStringList out;
    const auto check = [&out](const QTextFormat& f, const QList<int>& allowed, const char* what) {
        const auto props = f.properties();
        for (auto it = props.begin(); it != props.end(); ++it) {
            if (!allowed.contains(it.key())) {
                const QString entry =
                    QStringLiteral("%1 0x%2").arg(QLatin1String(what)).arg(it.key(), 0, 16);
                // A property is reported once per kind of format however many paragraphs or runs
                // carry it, which keeps the result short.
                if (!out.contains(entry)) {
                    out << entry;
                }
            }
        }
    };
    // Looks at paragraph formats and at the formats of text runs. The formats of lists, tables and
    // of an empty paragraph's mark are not checked.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        check(b.blockFormat(), kBlock, "block");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            check(it.fragment().charFormat(), kChar, "char");
        }
    }
    return out;
}

}  // namespace rtftest
