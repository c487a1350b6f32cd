/*
 * Gives the forms registry one factory per design, keyed by form name.
 */
#include "calculators/calculators.h"

#include <memory>

#include "calculators/calculator.h"
#include "calculators/designs.h"
#include "forms/form.h"

namespace tally::calculators {

void registerCalculators() {
    for (const CalculatorDesign& design : calculatorDesigns()) {
        // Points into calculatorDesigns()'s static list, so the lambda's copy stays valid after
        // the loop.
        const CalculatorDesign* d = &design;
        forms::Forms::instance().registerForm(design.form,
                                              [d] { return std::make_unique<Calculator>(*d); });
    }
}

}  // namespace tally::calculators
