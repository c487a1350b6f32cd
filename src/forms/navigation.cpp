/*
 * Hands the screen back from a module form to the main window, working through the form registry.
 */
#include "forms/navigation.h"

#include "forms/form.h"

namespace tally::forms {

void returnToMainWindow(Form* moduleForm, ReturnOrder order) {
    Form* main = Forms::instance().find(Forms::instance().mainForm());
    auto showMain = [main] {
        if (main != nullptr) {
            main->showModeless();
        }
    };
    if (order == ReturnOrder::ShowMainFirst) {
        showMain();
        moduleForm->hideForm();
    } else {
        moduleForm->hideForm();
        showMain();
    }
    // When the main form is not loaded, the module form is still hidden.
    if (main != nullptr) {
        main->setFormEnabled(true);
    }
}

}  // namespace tally::forms
