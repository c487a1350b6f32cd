#include "forms/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/helpviewer.h"

namespace tally::forms {

namespace {

const char* const kDialogRole = "tallySpokenAsDialog";

// A shadow or a picture that only decorates: a graphic without a name.
class Decoration final : public QAccessibleWidget {
public:
    explicit Decoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString() : QAccessibleWidget::text(t);
    }
};

// Called for each class of an object from the most derived up, before Qt's own factory gets
// the same class name: the program's classes come first, so Qt's answer for QWidget (a
// "filler") is never reached for them.
QAccessibleInterface* formAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    if (qobject_cast<Shape*>(widget) != nullptr || qobject_cast<PictureBox*>(widget) != nullptr) {
        return new Decoration(widget);
    }
    // By class, not by isWindow(): an interface may be made while a control is still
    // without its parent, and it is kept.
    if (qobject_cast<Form*>(widget) != nullptr || qobject_cast<HelpViewer*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, widget->property(kDialogRole).toBool()
                                                 ? QAccessible::Dialog
                                                 : QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void installFormAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(formAccessible);
    }
}

void speakAsDialog(QWidget* window) {
    window->setProperty(kDialogRole, true);
}

}  // namespace tally::forms
