// Public entry points of the period totals calculators for the rest of the program.
//
// registerCalculators() makes Form4 to Form9 known to the forms registry; the record
// editors look up their Monthly / Quarterly / Yearly buttons in calculatorButtons() and
// call openCalculator() from the button's click.
#pragma once

#include <QList>
#include <QString>

namespace tally::forms {
class Form;
}

namespace tally::calculators {

// One opening button on a record editor and the calculator it shows.
struct CalculatorButton {
    QString editor;      // `frmExpenses` or `frmIncome`
    QString button;      // its control name
    QString caption;     // its caption
    QString calculator;  // `Form4` .. `Form9`
    bool hourglass;      // the editor shows the hourglass while the calculator is shown
};

// The six buttons, Expenses first.
const QList<CalculatorButton>& calculatorButtons();
// The entry of an editor's button, or nullptr when that button opens no calculator.
const CalculatorButton* findCalculatorButton(const QString& editor, const QString& button);

// Registers Form4 to Form9 with tally::forms::Forms. Calling it again changes nothing.
void registerCalculators();

// Shows the named calculator modeless, loading it on its first show; the editor is neither
// hidden nor disabled. With hourglass, the editor's own pointer is the hourglass for the
// length of the show and the default again afterwards. The calculator lies over the
// editor (its owner form). A null editor just shows the calculator.
void openCalculator(tally::forms::Form* editor, const QString& calculatorName, bool hourglass);

}  // namespace tally::calculators
