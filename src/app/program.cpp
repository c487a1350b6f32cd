#include "app/program.h"

#include "accounts/registry.h"
#include "binding/events.h"
#include "calculators/calculators.h"
#include "records/registry.h"
#include "shell/shell.h"

namespace tally::app {

void setUpProgram() {
    shell::registerShellForms();
    records::registerRecordEditors();
    accounts::registerAccountForms();
    calculators::registerCalculators();
    shell::setBeforeExitHook([] { return data::storeAllPendingRecords(); });
}

}  // namespace tally::app
