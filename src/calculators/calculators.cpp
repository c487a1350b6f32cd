#include "calculators/calculators.h"

#include <memory>

#include "calculators/calculator.h"
#include "calculators/designs.h"
#include "forms/form.h"

namespace tally::calculators {

const QList<CalculatorButton>& calculatorButtons() {
    static const QList<CalculatorButton> buttons = {
        {QStringLiteral("frmExpenses"), QStringLiteral("Command2"), QStringLiteral("Monthly"),
         QStringLiteral("Form4"), false},
        {QStringLiteral("frmExpenses"), QStringLiteral("Command3"), QStringLiteral("Quarterly"),
         QStringLiteral("Form5"), true},
        {QStringLiteral("frmExpenses"), QStringLiteral("Command4"), QStringLiteral("Yearly"),
         QStringLiteral("Form6"), true},
        {QStringLiteral("frmIncome"), QStringLiteral("Command4"), QStringLiteral("Monthly"),
         QStringLiteral("Form7"), true},
        {QStringLiteral("frmIncome"), QStringLiteral("Command3"), QStringLiteral("Quarterly"),
         QStringLiteral("Form8"), true},
        {QStringLiteral("frmIncome"), QStringLiteral("Command2"), QStringLiteral("Yearly"),
         QStringLiteral("Form9"), true},
    };
    return buttons;
}

const CalculatorButton* findCalculatorButton(const QString& editor, const QString& button) {
    for (const CalculatorButton& b : calculatorButtons()) {
        if (b.editor == editor && b.button == button) {
            return &b;
        }
    }
    return nullptr;
}

void registerCalculators() {
    for (const CalculatorDesign& design : calculatorDesigns()) {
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
