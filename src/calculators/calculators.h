// The period totals calculators' entry point for the rest of the program.
//
// registerCalculators() makes Form4 to Form9 known to the forms registry; the record
// editors' Monthly / Quarterly / Yearly buttons open them by name with forms::openOwnedForm(),
// with the pointer their design names.
#pragma once

namespace tally::calculators {

// Registers Form4 to Form9 with tally::forms::Forms. Calling it again changes nothing.
void registerCalculators();

}  // namespace tally::calculators
