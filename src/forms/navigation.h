// The return protocol by which a module form gives control back to the main window, the form
// the registry knows as its main form (Forms::mainForm()).
#pragma once

namespace tally::forms {

class Form;

// First order: show the main window, hide the module form, enable the main window.
// Second order: hide the module form, show the main window, enable the main window.
// The enable is always last; neither order touches the main window's pointer or logo panel.
enum class ReturnOrder { ShowMainFirst, HideFirst };
void returnToMainWindow(Form* moduleForm, ReturnOrder order);

}  // namespace tally::forms
