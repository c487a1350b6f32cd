/*
 * Checks the target's name, shows it, and only then disables the calling window, so both null
 * returns leave that window enabled with its pointer as the protocol ends it.
 */
#include "shell/launch.h"

#include <QWidget>

#include "forms/form.h"

namespace tally::shell {

using forms::Form;
using forms::Forms;

Form* launchModule(Form& mainWindow, QWidget& logoPanel, const QString& target, LaunchKind kind) {
    Forms& forms = Forms::instance();
    if (!forms.isRegistered(target)) {
        return nullptr;
    }
    const bool hourglass = kind != LaunchKind::Short;
    if (hourglass) {
        mainWindow.setMousePointer(forms::kPointerHourglass);
    }
    Form* form = forms.show(target);
    if (form == nullptr) {
        // A failed show must still take back the hourglass, since the user stays on this window.
        if (hourglass) {
            mainWindow.setMousePointer(forms::kPointerDefault);
        }
        return nullptr;
    }
    mainWindow.setFormEnabled(false);
    if (kind != LaunchKind::Chooser) {
        logoPanel.hide();
    }
    if (hourglass) {
        mainWindow.setMousePointer(forms::kPointerDefault);
    }
    return form;
}

}  // namespace tally::shell
