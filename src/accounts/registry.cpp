/*
 * Gives the forms registry one factory for Form3 and one for each ledger design that has a table;
 * a form is built when its factory runs.
 */
#include "accounts/registry.h"

#include <memory>

#include "accounts/chooserform.h"
#include "accounts/ledgerdesigns.h"
#include "accounts/ledgerform.h"
#include "data/catalogue.h"

namespace tally::accounts {

void registerAccountForms() {
    auto& forms = forms::Forms::instance();
    forms.registerForm(QStringLiteral("Form3"), [] { return std::make_unique<ChooserForm>(); });
    for (const LedgerDesign& design : ledgerDesigns()) {
        const data::FormTable* table = data::tableForForm(design.form);
        if (table == nullptr) {
            continue;
        }
        // The stored factory refers to the design and the table, so both must outlive it.
        forms.registerForm(
            design.form, [&design, table] { return std::make_unique<LedgerForm>(design, *table); });
    }
}

}  // namespace tally::accounts
