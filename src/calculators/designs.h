// The six period totals calculator designs as data: one generic Calculator builds any of them.
//
// A design holds everything that sets one calculator apart: its window, the instruction,
// the period labels beside the input boxes (`Text1`.. in order), the "Total" label and the
// total box `Label2`, the picture, the three buttons (whose control names and captions vary
// from form to form), and which of them use the design font or centred or right alignment.
#pragma once

#include <QList>
#include <QString>

#include "forms/twips.h"

namespace tally::calculators {

using forms::TwipsRect;

// One input box row: the period label's name, caption and left edge, and the box's top.
// The box takes the calculator's common left, width and height; the label shares its line.
struct PeriodRow {
    QString label;
    QString caption;
    int labelLeft = 0;
    int top = 0;
};

struct CommandDesign {
    QString name;
    QString caption;  // "&" marks the access key
    int left = 0;
    int width = 0;
};

struct CalculatorDesign {
    QString form;
    // The window's title, which no title bar shows: window lists and screen readers name the
    // calculator by it ("Monthly Expenses": the editor's button and the editor).
    QString title;
    TwipsRect window;  // screen twips
    QString instruction;
    TwipsRect instructionPlace;  // `Label1`
    QList<PeriodRow> rows;       // three or four, top to bottom
    int boxLeft = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    QString totalLabel;  // the label captioned "Total"; as high as the total box
    int totalLabelLeft = 0;
    int totalLabelTop = 0;
    TwipsRect totalBox;  // `Label2`
    // The picture: `Picture1` at picturePlace, or, when pictureOnForm, the form's background.
    QString picture;
    TwipsRect picturePlace;
    bool pictureOnForm = false;
    CommandDesign add;
    CommandDesign clear;
    CommandDesign close;
    int buttonTop = 0;
    int buttonHeight = 0;
    bool boxesCentred = false;     // input boxes and total box show their text centred
    bool boxesDesignFont = false;  // input boxes in MS Sans Serif 9.75
    bool totalDesignFont = false;  // total box in MS Sans Serif 9.75
    bool labelsRight = false;      // period labels and "Total" right-aligned
};

// The font of the instruction, the period labels, the "Total" label and, on the calculators
// that set boxesDesignFont or totalDesignFont, the boxes.
inline const QString kDesignFace = QStringLiteral("MS Sans Serif");
inline constexpr double kDesignPoints = 9.75;

// The space between a label's right edge and the box it names, in twips.
inline constexpr int kLabelGap = 60;

// Form4 to Form9, in that order.
const QList<CalculatorDesign>& calculatorDesigns();

}  // namespace tally::calculators
