// Makes the account manager's forms known to the forms registry: the chooser Form3 and the
// ledgers frmchecking, frmpayroll, frmloans and frminvest.
#pragma once

namespace tally::accounts {

void registerAccountForms();

}  // namespace tally::accounts
