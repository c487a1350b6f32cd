#include "app/program.h"

#include <cstdio>

#include "accounts/registry.h"
#include "binding/events.h"
#include "calculators/calculators.h"
#include "records/registry.h"
#include "records/unsavednotes.h"
#include "shell/shell.h"

namespace tally::app {

namespace {

// What an end nobody could be asked about did not keep, on standard error (the desktop's
// session log).
void report(const QStringList& lost) {
    for (const QString& text : lost) {
        std::fputs(qPrintable(QStringLiteral("tallymoor: ") + text + QLatin1Char('\n')), stderr);
    }
}

bool beforeExit(shell::Ending ending) {
    if (ending == shell::Ending::Unattended) {
        QStringList lost = data::storeAllPendingRecordsQuietly();
        for (const QString& editor : records::editorsWithUnsavedNotes()) {
            lost << QStringLiteral(
                        "The notes of %1 had changes not saved to a file; they end with the "
                        "program.")
                        .arg(editor);
        }
        report(lost);
        return lost.isEmpty();
    }
    // Records first: a record that cannot be stored keeps the program open before anything
    // is asked about the notes.
    return data::storeAllPendingRecords() &&
           records::settleUnsavedNotes(ending == shell::Ending::BySession);
}

}  // namespace

void setUpProgram() {
    shell::registerShellForms();
    records::registerRecordEditors();
    accounts::registerAccountForms();
    calculators::registerCalculators();
    shell::setBeforeExitHook(beforeExit);
}

}  // namespace tally::app
