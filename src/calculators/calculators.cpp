#include "calculators/calculators.h"

#include <memory>

#include "calculators/calculator.h"
#include "calculators/designs.h"
#include "forms/form.h"

namespace tally::calculators {

namespace {

// The editor that is opening a calculator, for the factory that builds it inside the show:
// the registry gives no hook between creating a form and showing it, and the owner has to
// be set before the first show to keep the window above its editor.
QString openingEditor;

}  // namespace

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
        forms::Forms::instance().registerForm(design.form, [d] {
            auto form = std::make_unique<Calculator>(*d);
            if (!openingEditor.isEmpty()) {
                form->setOwnerForm(openingEditor);
            }
            return form;
        });
    }
}

void openCalculator(forms::Form* editor, const QString& calculatorName, bool hourglass) {
    const bool pointer = hourglass && editor != nullptr;
    if (pointer) {
        editor->setMousePointer(forms::kPointerHourglass);
    }
    openingEditor = editor != nullptr ? editor->objectName() : QString();
    forms::Form* calculator = forms::Forms::instance().show(calculatorName);
    openingEditor.clear();
    if (calculator != nullptr && editor != nullptr) {
        calculator->setOwnerForm(editor->objectName());
    }
    if (pointer) {
        editor->setMousePointer(forms::kPointerDefault);
    }
}

}  // namespace tally::calculators
