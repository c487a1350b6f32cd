// List labels counted from a list's first number, which Qt 6.4 does not know.
#include <QTextBlock>
#include <QTextList>

#include <array>
#include <utility>

#include "records/rtf/docprops.h"

namespace tally::rtf {

// A missing property means 1, since the reader stores kListStart only for other numbers. Code that
// builds list formats can leave it out in the same way.
int listStart(const QTextListFormat& f) {
    return f.hasProperty(kListStart) ? f.intProperty(kListStart) : 1;
}

// A numbered style needs the pane only when its count begins elsewhere than at 1. Bullets look
// alike whatever their number, so a kListStart on one is ignored.
bool labelDrawnByPane(const QTextListFormat& f) {
    switch (f.style()) {
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman:
            return listStart(f) != 1;
        default:
            return false;
    }
}

int listItemNumber(const QTextBlock& item) {
    const QTextList* list = item.textList();
    // 0 stands for a paragraph in no list, but a list that starts at 0 gives it too; textList()
    // tells the two apart.
    if (list == nullptr) {
        return 0;
    }
    // itemNumber counts from 0, so the third item of a list starting at 5 is 2 + 5 = 7. The sum is
    // made in 64 bits because a start taken from a file can lie near the limits of int.
    const qint64 n = qint64{list->itemNumber(item)} + listStart(list->format());
    return static_cast<int>(std::clamp<qint64>(n, -99999, 99999));
}

QString listNumberText(QTextListFormat::Style style, int number) {
    switch (style) {
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha: {
            if (number <= 0) {
                return QString::number(number);
            }
            // a ... z, aa ... az, ba ...: as word processors letter them.
            const char16_t first = style == QTextListFormat::ListLowerAlpha ? u'a' : u'A';
            QString text;
            // Base 26 without a zero, last letter first. For 28, 27 % 26 = 1 gives b, then n = 27
            // / 26 = 1 gives a: "ab". Without the n - 1, 26 would not come out as z.
            for (int n = number; n > 0; n = (n - 1) / 26) {
                text.prepend(QChar(static_cast<char16_t>(first + (n - 1) % 26)));
            }
            return text;
        }
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman: {
            // Roman numerals have no zero and no negatives; such numbers, and those from 5000 on,
            // are shown in digits.
            if (number <= 0 || number >= 5000) {
                return QString::number(number);
            }
            static constexpr std::array<std::pair<int, const char*>, 13> kRoman{{{1000, "m"},
                                                                                 {900, "cm"},
                                                                                 {500, "d"},
                                                                                 {400, "cd"},
                                                                                 {100, "c"},
                                                                                 {90, "xc"},
                                                                                 {50, "l"},
                                                                                 {40, "xl"},
                                                                                 {10, "x"},
                                                                                 {9, "ix"},
                                                                                 {5, "v"},
                                                                                 {4, "iv"},
                                                                                 {1, "i"}}};
            QString text;
            int n = number;
            // Greedy from the largest value down works because the table holds the subtractive
            // pairs: 1994 is m, cm, xc, iv.
            for (const auto& [value, letters] : kRoman) {
                for (; n >= value; n -= value) {
                    text += QLatin1String(letters);
                }
            }
            return style == QTextListFormat::ListUpperRoman ? text.toUpper() : text;
        }
        default:
            return QString::number(number);
    }
}

QString listItemLabel(const QTextBlock& item) {
    const QTextList* list = item.textList();
    if (list == nullptr) {
        return {};
    }
    const QTextListFormat f = list->format();
    // A suffix set to nothing stays nothing; only a list without the property gets the full stop.
    const QString suffix =
        f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
    return f.numberPrefix() + listNumberText(f.style(), listItemNumber(item)) + suffix;
}

}  // namespace tally::rtf
