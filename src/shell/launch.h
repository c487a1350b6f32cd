// The launch protocols by which the main window opens a first-level module form.
//
// Every toolbar button and menu entry that opens a module form goes through launchModule(),
// so the step orders live here and nowhere else. The way back is returnToMainWindow()
// (forms/navigation.h), which the module forms call from their Close.
#pragma once

#include <QString>

class QWidget;

namespace tally::forms {
class Form;
}

namespace tally::shell {

// Full:    hourglass on the main window, show the target, disable the main window, hide the
//          logo panel, default pointer.
// Short:   show the target, disable the main window, hide the logo panel (no hourglass; the
//          menu entries "Vendors" and "Customers").
// Chooser: hourglass, show the target, disable the main window, default pointer; the logo
//          panel stays (the account chooser).
enum class LaunchKind { Full, Short, Chooser };

// The module forms that the main window opens, by registry name.
inline const QString kVendors = QStringLiteral("frmVendors");
inline const QString kCustomers = QStringLiteral("frmCustomer");
inline const QString kEmployees = QStringLiteral("frmEmployee");
inline const QString kInventory = QStringLiteral("frmInvent");
inline const QString kContacts = QStringLiteral("frmcontacts");
inline const QString kProspects = QStringLiteral("frmProspect");
inline const QString kAppointments = QStringLiteral("frmAppoint");
inline const QString kSales = QStringLiteral("frmSales");
inline const QString kIncome = QStringLiteral("frmIncome");
inline const QString kExpenses = QStringLiteral("frmExpenses");
inline const QString kAccountChooser = QStringLiteral("Form3");

// Opens `target` from `mainWindow` by the protocol of `kind`; `logoPanel` is the main
// window's logo panel. Returns the shown form.
//
// A target that is not registered opens nothing and changes nothing, and neither does one
// whose load unloaded it again: the main window is disabled only once a module form is on
// screen to give control back, so the user is never left with a window that takes no input.
forms::Form* launchModule(forms::Form& mainWindow, QWidget& logoPanel, const QString& target,
                          LaunchKind kind);

}  // namespace tally::shell
