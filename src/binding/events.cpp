#include "binding/events.h"

#include <QApplication>
#include <QPointer>

#include "binding/alltables.h"
#include "binding/datacontrol.h"
#include "binding/deletedwindow.h"
#include "binding/finddialog.h"
#include "binding/listwindow.h"
#include "data/recordset.h"
#include "forms/form.h"
#include "forms/platform.h"

namespace tally::data {

const QString kRecordEditorDataError = QStringLiteral(
    "Too many characters for this field! Please use smaller descriptions. Then move to the next "
    "record to reset the mousepointer and resume working.");
const QString kLedgerDataError = QStringLiteral(
    "Please use a smaller name and move to the next record to reset the mousepointer and resume "
    "working.");

const QString kNewRecordCaption = QStringLiteral("New record");

QString dataErrorText(const QString& formMessage, const QString& explanation) {
    return formMessage + QStringLiteral("\n\n") + explanation;
}

namespace {

// One pass of the error handler: the message, then the form's own pointer. Fails when the
// form went away while its message was up, so the pointer could not be reset.
bool errorPass(const QPointer<forms::Form>& form, const QString& text) {
    forms::Platform::instance().messageBox(form.data(), text, forms::kMbInformation,
                                           kDataErrorTitle);
    if (form.isNull()) {
        return false;
    }
    form->setMousePointer(forms::kPointerDefault);
    return true;
}

}  // namespace

void connectDataFormEvents(forms::Form* form, DataControl* dataControl, FormKind kind) {
    QObject::connect(dataControl, &DataControl::reposition, form, [dataControl] {
        forms::Forms::instance().setScreenPointer(forms::kPointerDefault);
        const RecordSet* rs = dataControl->recordset();
        if (rs == nullptr) {
            return;
        }
        if (rs->isNew()) {
            // A record begun by Add has no position until it is stored.
            dataControl->setCaption(kNewRecordCaption);
            return;
        }
        if (!rs->hasCurrent() && rs->count() == 0) {
            // An empty table (a new record dropped there): no record, no number.
            dataControl->setCaption(QString());
            return;
        }
        const Result<int> position = rs->absolutePosition();
        if (!position) {
            return;
        }
        dataControl->setCaption(QStringLiteral("Record: ") + QString::number(*position + 1));
    });
    QObject::connect(dataControl, &DataControl::validate, form, [](int& /*action*/, int& /*save*/) {
        forms::Forms::instance().setScreenPointer(forms::kPointerHourglass);
    });
    const bool secondPass = kind == FormKind::RecordEditor;
    const QString formMessage = secondPass ? kRecordEditorDataError : kLedgerDataError;
    QPointer<forms::Form> guarded(form);
    QObject::connect(
        dataControl, &DataControl::error, form,
        [guarded, dataControl, formMessage, secondPass](const Status& cause, int& response) {
            const QString text = dataErrorText(formMessage, dataControl->explain(cause));
            if (!errorPass(guarded, text) && secondPass) {
                errorPass(guarded, text);
            }
            // The box said it all: the control shows no second one.
            response = 0;
        });
    // The Deleted Records window (Ctrl+Shift+D) on every data form.
    installDeletedRecords(form, dataControl);
    // Find (Ctrl+F, F3, Shift+F3) and the List window (Ctrl+L) on every data form.
    installFind(form, dataControl);
    installList(form, dataControl);
}

namespace {

// What the boxes of a record that could not be stored hold, as "NAME "Acme", CITY "Leeds"".
QString typedValues(const RecordSet& rs) {
    QStringList parts;
    const QStringList fields = rs.fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        if (const QString value = rs.value(i); !value.isEmpty()) {
            parts << QStringLiteral("%1 \"%2\"").arg(fields[i], value);
        }
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

bool storeAllPendingRecords() {
    bool allStored = true;
    for (DataControl* data : allDataControls()) {
        if (!data->storePending()) {
            allStored = false;
        }
    }
    return allStored;
}

QStringList storeAllPendingRecordsQuietly() {
    QStringList refused;
    for (DataControl* data : allDataControls()) {
        const Status s = data->storePendingQuietly();
        const RecordSet* rs = data->recordset();
        if (s.ok() || rs == nullptr) {
            continue;
        }
        refused << QStringLiteral(
                       "A record typed in %1 could not be stored in %2:\n%3\nWhat was typed: %4")
                       .arg(data->window()->windowTitle(), rs->filePath(), data->explain(s),
                            typedValues(*rs));
    }
    return refused;
}

}  // namespace tally::data
