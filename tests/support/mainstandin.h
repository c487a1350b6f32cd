// A plain form standing in for the main window, which module forms give control back to.
#pragma once

#include <memory>

#include "forms/form.h"

namespace tally::testsupport {

class MainStandIn : public forms::Form {
public:
    MainStandIn() : Form(QStringLiteral("Form1")) {}
};

// Makes the stand-in known to the forms registry as its main form, under the main window's
// name.
inline void registerMainStandIn() {
    forms::Forms& forms = forms::Forms::instance();
    forms.registerForm(QStringLiteral("Form1"), [] { return std::make_unique<MainStandIn>(); });
    forms.setMainForm(QStringLiteral("Form1"));
}

}  // namespace tally::testsupport
