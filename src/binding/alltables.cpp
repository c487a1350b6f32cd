#include "binding/alltables.h"

#include <QApplication>
#include <QWidget>

#include "binding/datacontrol.h"
#include "binding/listwindow.h"

namespace tally::data {

QList<DataControl*> allDataControls() {
    QList<DataControl*> all;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* self = qobject_cast<DataControl*>(top)) {
            all << self;
        }
        all << top->findChildren<DataControl*>();
    }
    return all;
}

QList<QPointer<DataControl>> closeAllTables() {
    QList<QPointer<DataControl>> closed;
    for (DataControl* data : allDataControls()) {
        if (data->recordset() != nullptr) {
            data->close();
            closed << data;
        }
        // A List window reads the table on a handle of its own, which would go on showing the
        // file as it was: it goes, and the form's next Ctrl+L opens a new one on the table.
        if (QWidget* form = data->window()) {
            for (ListWindow* list : form->findChildren<ListWindow*>()) {
                list->hide();
                list->deleteLater();
            }
        }
    }
    return closed;
}

void reopenTables(const QList<QPointer<DataControl>>& controls) {
    for (const QPointer<DataControl>& data : controls) {
        if (data) {
            (void)data->open();
        }
    }
}

}  // namespace tally::data
