/*
 * Opens forms and switches between them through the Forms registry, which finds them by name; no
 * state is kept here between calls.
 */
#include "forms/navigation.h"

#include "forms/form.h"

namespace tally::forms {

Form* openOwnedForm(Form* owner, const QString& name, bool hourglass) {
    const bool pointer = hourglass && owner != nullptr;
    if (pointer) {
        owner->setMousePointer(kPointerHourglass);
    }
    // The owner is set before the first show, so that the window is kept above its owner.
    Form* opened = Forms::instance().show(name, [owner](Form& form) {
        if (owner != nullptr) {
            form.setOwnerForm(owner->objectName());
        }
    });
    // Reached when show returns nullptr too, so an unknown name does not leave the hourglass on
    // the owner.
    if (pointer) {
        owner->setMousePointer(kPointerDefault);
    }
    return opened;
}

void returnToMainWindow(Form* moduleForm, ReturnOrder order) {
    // With no main form found, the module form is still hidden; moduleForm itself must not be
    // null.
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
    if (main != nullptr) {
        main->setFormEnabled(true);
    }
}

}  // namespace tally::forms
