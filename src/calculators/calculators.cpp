/*
 * Ties the calculator designs to the forms registry: registration hands over a factory for each
 * design under its form name, and opening asks the registry to show a form by that name.
 */
#include "calculators/calculators.h"

#include <memory>

#include "calculators/calculator.h"
#include "calculators/designs.h"
#include "forms/form.h"

namespace tally::calculators {

void registerCalculators() {
    for (const CalculatorDesign& design : calculatorDesigns()) {
        // The factory can run long after this loop has ended, so it captures a pointer into the
        // static design list.
        const CalculatorDesign* d = &design;
        forms::Forms::instance().registerForm(design.form,
                                              [d] { return std::make_unique<Calculator>(*d); });
    }
}

void openCalculator(forms::Form* editor, const QString& calculatorName, bool hourglass) {
    const bool pointer = hourglass && editor != nullptr;
    if (pointer) {
        editor->setMousePointer(forms::kPointerHourglass);
    }
    // The owner is set before the first show, so that the window is kept above its editor.
    forms::Forms::instance().show(calculatorName, [editor](forms::Form& calculator) {
        if (editor != nullptr) {
            calculator.setOwnerForm(editor->objectName());
        }
    });
    if (pointer) {
        editor->setMousePointer(forms::kPointerDefault);
    }
}

}  // namespace tally::calculators
