// The program's forms as the tests of its data forms open them, and the user's moves they
// make there: the stand-in main window, the record editors and the calculators registered and
// Form1 shown; a form shown and made the active window; the data control's caption and a part
// of a window found by name; a key pressed where the user types; a box's text typed over.
// Header-only: each test links the modules it registers.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "binding/datacontrol.h"
#include "calculators/calculators.h"
#include "forms/form.h"
#include "records/registry.h"
#include "support/mainstandin.h"
#include "support/waits.h"

namespace tally::testsupport {

// Resets the forms registry; registers the stand-in main window, the record editors, the
// calculators and what `more` registers (the ledgers' registerAccountForms, say); shows Form1.
inline void openDataForms(void (*more)() = nullptr) {
    forms::Forms& forms = forms::Forms::instance();
    forms.reset();
    registerMainStandIn();
    records::registerRecordEditors();
    calculators::registerCalculators();
    if (more != nullptr) {
        more();
    }
    forms.show(QStringLiteral("Form1"));
}

// Shows the registered form `name` and waits for it to be the active window, as a desktop
// makes it; nullptr when it is no F or does not become active.
template <typename F = QWidget>
F* showActive(const QString& name) {
    auto* f = qobject_cast<F*>(forms::Forms::instance().show(name));
    if (f != nullptr) {
        f->activateWindow();
        if (!QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }, kWaitMs)) {
            return nullptr;
        }
    }
    return f;
}

// The caption of the form's data control (Data1): where it stands in its records.
inline QString dataCaption(const QWidget* form) {
    return form->findChild<data::DataControl*>(QStringLiteral("Data1"))->caption();
}

// The child of `window` named `name`, as a W; nullptr when there is none.
template <typename W>
W* part(const QWidget* window, const char* name) {
    return window->findChild<W*>(QLatin1String(name));
}

// A key pressed where the user is typing on `form`: its focus widget, else the form itself.
inline void pressOnForm(QWidget* form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* at = form->focusWidget() != nullptr ? form->focusWidget() : form;
    QTest::keyClick(at, key, modifiers);
}

// The text of `box` replaced as a user does it: all of it selected, deleted, the new typed.
inline void retype(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

}  // namespace tally::testsupport
