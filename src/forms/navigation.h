// The return protocol by which a module form gives control back to the main window, and
// the program's data folder.
#pragma once

#include <QString>

namespace tally::forms {

class Form;

inline const QString kMainWindow = QStringLiteral("Form1");

// First order: show the main window, hide the module form, enable the main window.
// Second order: hide the module form, show the main window, enable the main window.
// The enable is always last; neither order touches the main window's pointer or logo panel.
enum class ReturnOrder { ShowMainFirst, HideFirst };
void returnToMainWindow(Form* moduleForm, ReturnOrder order);

// The data folder: C:\Tally on Windows; elsewhere the folder "Tally" in the user's home
// directory (taken from HOME, so a test or screenshot run points it elsewhere by setting HOME).
QString dataFolder();

}  // namespace tally::forms
