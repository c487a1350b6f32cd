#include "binding/alltables.h"

#include <QApplication>
#include <QWidget>

#include "binding/datacontrol.h"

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
