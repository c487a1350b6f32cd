/*
 * Fills in the six designs as literal values and hands them out as one shared, constant list.
 * buildDesigns() writes each record field by field, with rows() joining the parallel lists of a
 * form's rows; a field not set here keeps the default from the struct. calculatorDesigns() builds
 * the list on its first call and returns the same one from then on. Calculator keeps a reference
 * to its entry and registerCalculators() keeps pointers, so the entries must not move or change.
 */
#include "calculators/designs.h"

namespace tally::calculators {

namespace {

// Joins the lists by index. `names` sets the number of rows, so `captions` and `tops` must be at
// least as long. For Form4, index 1 gives {"Label5", "Week2", 960, 1320}.
QList<PeriodRow> rows(const QStringList& names, const QStringList& captions, int labelLeft,
                      const QList<int>& tops) {
    QList<PeriodRow> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Every row gets the same label edge; a form with one label out of line changes that row
        // afterwards.
        out.append({names[i], captions[i], labelLeft, tops[i]});
    }
    return out;
}

// The order of the appends is the order of the list, which the header promises as Form4 to Form9.
QList<CalculatorDesign> buildDesigns() {
    QList<CalculatorDesign> d;

    CalculatorDesign f4;
    f4.form = QStringLiteral("Form4");
    f4.title = QStringLiteral("Monthly Expenses");
    f4.window = {5550, 1245, 3990, 4995};
    f4.instruction =
        QStringLiteral("Fill in the boxes and Tallymoor will add your monthly expenses!");
    f4.instructionPlace = {240, 120, 3615, 615};
    // Four rows, 360 twips apart; with boxes 285 high that leaves 75 between them.
    f4.rows = rows({"Label4", "Label5", "Label6", "Label7"}, {"Week1", "Week2", "Week3", "Week4"},
                   960, {960, 1320, 1680, 2040});
    f4.boxLeft = 1800;
    f4.boxWidth = 1935;
    f4.boxHeight = 285;
    f4.totalLabel = QStringLiteral("Label3");
    f4.totalLabelLeft = 360;
    f4.totalLabelTop = 3840;
    // Ends at 960 + 2775 = 3735, the same right edge as the input boxes (1800 + 1935).
    f4.totalBox = {960, 3840, 2775, 255};
    f4.picture = QStringLiteral(":/pictures/finance.svg");
    f4.picturePlace = {240, 2520, 3615, 1215};
    // Control names do not follow the buttons' roles: Add is Command2 here, Command1 on Form5 to
    // Form7 and Command3 on Form8 and Form9. Go by the add, clear and close members, not by the
    // name.
    f4.add = {QStringLiteral("Command2"), QStringLiteral("&Add"), 120, 1095};
    f4.clear = {QStringLiteral("Command3"), QStringLiteral("Clear"), 1440, 1095};
    f4.close = {QStringLiteral("Command1"), QStringLiteral("&Close"), 2760, 1095};
    f4.buttonTop = 4560;
    f4.buttonHeight = 255;
    // append() copies the record, so every field has to be set before this line.
    d.append(f4);

    CalculatorDesign f5;
    f5.form = QStringLiteral("Form5");
    f5.title = QStringLiteral("Quarterly Expenses");
    f5.window = {5550, 1290, 3990, 4935};
    f5.instruction =
        QStringLiteral("Fill in the boxes below and Tallymoor will add your quarterly expenses!");
    f5.instructionPlace = {120, 120, 3735, 615};
    // Three rows make three boxes, so addClicked() uses the three-amount sum.
    f5.rows = rows({"Label3", "Label4", "Label5"}, {"1rst Month", "2nd Month", "3rd Month"}, 720,
                   {960, 1440, 1920});
    f5.boxLeft = 1800;
    f5.boxWidth = 2055;
    f5.boxHeight = 285;
    f5.totalLabel = QStringLiteral("Label7");
    f5.totalLabelLeft = 600;
    f5.totalLabelTop = 3960;
    // The "Total" label's width follows from this left edge: 1320 - 60 - 600 = 660 twips.
    f5.totalBox = {1320, 3960, 2535, 255};
    f5.picture = QStringLiteral(":/pictures/checking.svg");
    f5.picturePlace = {240, 2400, 3615, 1335};
    f5.add = {QStringLiteral("Command1"), QStringLiteral("&Add"), 120, 1095};
    f5.clear = {QStringLiteral("Command2"), QStringLiteral("&Clear"), 1440, 1095};
    f5.close = {QStringLiteral("Command3"), QStringLiteral("&Close"), 2760, 1095};
    f5.buttonTop = 4440;
    f5.buttonHeight = 255;
    d.append(f5);

    CalculatorDesign f6;
    f6.form = QStringLiteral("Form6");
    f6.title = QStringLiteral("Yearly Expenses");
    f6.window = {5535, 1245, 3990, 5010};
    f6.instruction =
        QStringLiteral("Fill in the boxes below and Tallymoor will add your Yearly expenses!");
    f6.instructionPlace = {120, 120, 3855, 615};
    f6.rows = rows({"Label3", "Label4", "Label5", "Label6"},
                   {"1rst Quarter", "2nd Quarter", "3rd Quarter", "4th Quarter"}, 600,
                   {1080, 1560, 2040, 2520});
    f6.boxLeft = 1800;
    f6.boxWidth = 1935;
    f6.boxHeight = 360;
    f6.totalLabel = QStringLiteral("Label7");
    f6.totalLabelLeft = 720;
    f6.totalLabelTop = 4200;
    f6.totalBox = {1320, 4200, 2535, 375};
    f6.picture = QStringLiteral(":/pictures/yearly-expenses.svg");
    // The picture becomes the form's background: no `Picture1` is made and picturePlace is not
    // read, so it is left unset.
    f6.pictureOnForm = true;
    f6.add = {QStringLiteral("Command1"), QStringLiteral("Add"), 360, 975};
    f6.clear = {QStringLiteral("Command2"), QStringLiteral("Clear"), 1680, 1095};
    f6.close = {QStringLiteral("Command3"), QStringLiteral("Close"), 3000, 855};
    f6.buttonTop = 4680;
    f6.buttonHeight = 255;
    // Centres the total box as well as the input boxes; the two have no separate switches.
    f6.boxesCentred = true;
    f6.boxesDesignFont = true;
    f6.totalDesignFont = true;
    d.append(f6);

    CalculatorDesign f7;
    f7.form = QStringLiteral("Form7");
    f7.title = QStringLiteral("Monthly Income");
    f7.window = {5520, 1245, 3990, 4950};
    f7.instruction =
        QStringLiteral("Fill in the boxes below and Tallymoor will add your monthly income!");
    f7.instructionPlace = {360, 120, 3255, 615};
    f7.rows = rows({"Label3", "Label4", "Label5", "Label6"}, {"Week1", "Week2", "Week 3", "Week4"},
                   600, {840, 1320, 1800, 2280});
    // Has to follow the assignment of rows, which would overwrite it. The label starts 30 twips
    // further left but still ends at 1320 - 60 = 1260, so it is 690 wide instead of 660.
    f7.rows[0].labelLeft = 570;
    f7.boxLeft = 1320;
    f7.boxWidth = 2415;
    f7.boxHeight = 360;
    f7.totalLabel = QStringLiteral("Label7");
    f7.totalLabelLeft = 600;
    // The one design where this differs from the total box's top (4200 against 4080), so it cannot
    // be derived from totalBox.
    f7.totalLabelTop = 4200;
    f7.totalBox = {1200, 4080, 2535, 375};
    f7.picture = QStringLiteral(":/pictures/monthly-income.svg");
    f7.picturePlace = {360, 2760, 3375, 1095};
    f7.add = {QStringLiteral("Command1"), QStringLiteral("Add"), 240, 1095};
    f7.clear = {QStringLiteral("Command2"), QStringLiteral("Clear"), 1560, 1095};
    f7.close = {QStringLiteral("Command3"), QStringLiteral("Close"), 2760, 1095};
    f7.buttonTop = 4560;
    f7.buttonHeight = 255;
    f7.boxesDesignFont = true;
    f7.totalDesignFont = true;
    d.append(f7);

    CalculatorDesign f8;
    f8.form = QStringLiteral("Form8");
    f8.title = QStringLiteral("Quarterly Income");
    f8.window = {5520, 1230, 4005, 4965};
    f8.instruction =
        QStringLiteral("Fill in the boxes below and Tallymoor will add your quarterly income!");
    f8.instructionPlace = {360, 120, 3375, 615};
    // Three rows again, so the form has no `Text4`.
    f8.rows = rows({"Label3", "Label4", "Label5"}, {"Month 1", "Month2", "Month 3"}, 720,
                   {960, 1440, 1920});
    f8.boxLeft = 1680;
    f8.boxWidth = 1935;
    f8.boxHeight = 285;
    f8.totalLabel = QStringLiteral("Label6");
    f8.totalLabelLeft = 600;
    f8.totalLabelTop = 3840;
    f8.totalBox = {1440, 3840, 2415, 255};
    f8.picture = QStringLiteral(":/pictures/payroll.svg");
    f8.picturePlace = {240, 2400, 3615, 1335};
    // Add is Command3 and Close is Command1, the reverse of Form5 to Form7.
    f8.add = {QStringLiteral("Command3"), QStringLiteral("Add"), 240, 1215};
    f8.clear = {QStringLiteral("Command2"), QStringLiteral("Clear"), 1560, 1215};
    f8.close = {QStringLiteral("Command1"), QStringLiteral("Close"), 2880, 975};
    f8.buttonTop = 4560;
    f8.buttonHeight = 255;
    // Only the total box gets the design font; boxesDesignFont stays false, so the input boxes
    // keep the font they are created with.
    f8.totalDesignFont = true;
    d.append(f8);

    CalculatorDesign f9;
    f9.form = QStringLiteral("Form9");
    f9.title = QStringLiteral("Yearly Income");
    f9.window = {5520, 1230, 4005, 4965};
    f9.instruction =
        QStringLiteral("Fill in the boxes below and Tallymoor will add your yearly income.");
    f9.instructionPlace = {600, 120, 3015, 735};
    f9.rows = rows({"Label3", "Label4", "Label5", "Label6"},
                   {"1rst Quarter", "2nd Quarter", "3rd Quarter", "4th Quarter"}, 600,
                   {1080, 1560, 2040, 2520});
    // Widens the first label to 1800 - 60 - 480 = 1260 twips, against 1140 for the others. All
    // four end at 1740, where labelsRight lines up their text.
    f9.rows[0].labelLeft = 480;
    f9.boxLeft = 1800;
    f9.boxWidth = 1935;
    f9.boxHeight = 360;
    f9.totalLabel = QStringLiteral("Label7");
    f9.totalLabelLeft = 360;
    f9.totalLabelTop = 3960;
    f9.totalBox = {1440, 3960, 2415, 255};
    f9.picture = QStringLiteral(":/pictures/yearly-income.svg");
    f9.picturePlace = {480, 3000, 3255, 855};
    f9.add = {QStringLiteral("Command3"), QStringLiteral("Add"), 240, 1095};
    f9.clear = {QStringLiteral("Command2"), QStringLiteral("Clear"), 1440, 1215};
    f9.close = {QStringLiteral("Command1"), QStringLiteral("Close"), 2760, 1095};
    f9.buttonTop = 4560;
    f9.buttonHeight = 255;
    f9.boxesDesignFont = true;
    f9.totalDesignFont = true;
    // Applies to the "Total" label too, whose right edge is 1440 - 60 = 1380.
    f9.labelsRight = true;
    d.append(f9);

    return d;
}

}  // namespace

const QList<CalculatorDesign>& calculatorDesigns() {
    // A function-local static is initialised once, even when several threads call at the same
    // time, and lives until the program ends.
    static const QList<CalculatorDesign> designs = buildDesigns();
    return designs;
}

}  // namespace tally::calculators
