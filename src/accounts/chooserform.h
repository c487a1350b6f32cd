// Form3, the account chooser: opens the four ledger forms and returns to the main window.
// It holds no data; its only state is its controls.
#pragma once

#include <QPushButton>

#include "forms/form.h"

namespace tally::accounts {

class ChooserForm : public forms::Form {
    Q_OBJECT
public:
    ChooserForm();

    // Command1..Command4: the ledger named here, shown with the hourglass on the chooser.
    void openLedger(const QString& form);
    // Command5: back to the main window (show it, hide the chooser, enable it).
    void closeChooser();
};

}  // namespace tally::accounts
