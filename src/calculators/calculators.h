// Public entry points of the period totals calculators for the rest of the program.
//
// registerCalculators() makes Form4 to Form9 known to the forms registry; the record
// editors' Monthly / Quarterly / Yearly buttons call openCalculator() with the calculator and
// pointer their design names.
#pragma once

#include <QString>

namespace tally::forms {
class Form;
}

namespace tally::calculators {

// Registers Form4 to Form9 with tally::forms::Forms. Calling it again changes nothing.
void registerCalculators();

// Shows the named calculator modeless, loading it on its first show; the editor is neither
// hidden nor disabled. With hourglass, the editor's own pointer is the hourglass for the
// length of the show and the default again afterwards. The calculator lies over the
// editor (its owner form). A null editor just shows the calculator.
void openCalculator(tally::forms::Form* editor, const QString& calculatorName, bool hourglass);

}  // namespace tally::calculators
