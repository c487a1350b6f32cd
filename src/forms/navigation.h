// The return protocol by which a module form gives control back to the main window, the form
// the registry knows as its main form (Forms::mainForm()).
#pragma once

#include <QString>

namespace tally::forms {

class Form;

// Opens a second-level form from the first-level form `owner` (a ledger from the account
// chooser, a calculator from its editor): modeless, loaded on its first show, `owner` neither
// hidden nor disabled. The opened form lies over `owner` (its owner form, set before the
// first show). With hourglass, the owner's own pointer is the hourglass for the length of the
// show and the default again afterwards. A null owner just shows the form. Returns the form,
// or nullptr for a name the registry does not know.
Form* openOwnedForm(Form* owner, const QString& name, bool hourglass);

// First order: show the main window, hide the module form, enable the main window.
// Second order: hide the module form, show the main window, enable the main window.
// The enable is always last; neither order touches the main window's pointer or logo panel.
enum class ReturnOrder { ShowMainFirst, HideFirst };
void returnToMainWindow(Form* moduleForm, ReturnOrder order);

}  // namespace tally::forms
