// Test helpers: a QTextDocument's text and the formatting at a character, as short strings
// that test tables can state.
#pragma once

#include <QColor>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace rtftest {

// Block texts joined by '\n'; line separators, tabs and no-break spaces stay as they are.
inline QString text(const QTextDocument& doc) {
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        blocks << b.text();
    }
    return blocks.join(u'\n');
}

inline QString alignmentName(Qt::Alignment a) {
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
    return {};
}

// "Face points [b] [i] [u] [s] [fg=#rrggbb] [bg=#rrggbb]"; face and size that f leaves unset
// are those of def, or "?" and 0 without one.
inline QString describe(const QTextCharFormat& f, const QFont* def = nullptr) {
    QStringList parts;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) {
        parts << families.front();
    } else {
        parts << (def != nullptr ? def->family() : QStringLiteral("?"));
    }
    if (f.hasProperty(QTextFormat::FontPointSize) || def == nullptr) {
        parts << QString::number(f.fontPointSize());
    } else {
        parts << QString::number(def->pointSizeF());
    }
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
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(pos);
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
    const QFont def = doc.defaultFont();
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out << QStringLiteral("[para %1 %2]")
                   .arg(alignmentName(b.blockFormat().alignment()),
                        b.length() > 1 ? QString() : describe(b.charFormat(), &def));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString d = describe(f.charFormat(), &def);
            for (const QChar ch : f.text()) {
                out << QStringLiteral("U+%1 %2").arg(ch.unicode(), 4, 16, QLatin1Char('0')).arg(d);
            }
        }
    }
    return out;
}

}  // namespace rtftest
