// The checking ledger as the benchmarks open it on their large tables. Header-only: each
// benchmark that includes it links tally_accounts.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "accounts/ledgerform.h"
#include "accounts/registry.h"
#include "binding/datacontrol.h"
#include "data/datafolder.h"
#include "forms/form.h"

namespace tally::bench {

// The checking ledger's form.
inline const QString kCheckingForm = QStringLiteral("frmchecking");

// Shows the checking ledger on the data folder set now; nullptr when it is no ledger.
inline accounts::LedgerForm* showCheckingLedger() {
    forms::Forms::instance().show(kCheckingForm);
    return forms::Forms::instance().find<accounts::LedgerForm>(kCheckingForm);
}

// Sets `dataFolder`, registers the ledgers and shows the checking ledger with its table open
// and its first events handled; nullptr, with a message on standard error, when it did not
// open.
inline accounts::LedgerForm* openCheckingLedger(const QString& dataFolder) {
    data::setDataFolder(dataFolder);
    accounts::registerAccountForms();
    accounts::LedgerForm* form = showCheckingLedger();
    if (form == nullptr || form->dataControl()->recordset() == nullptr) {
        std::fprintf(stderr, "the ledger did not open\n");
        return nullptr;
    }
    QCoreApplication::processEvents();
    return form;
}

}  // namespace tally::bench
