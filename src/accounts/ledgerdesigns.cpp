/*
 * Keeps the look of the ledger windows as one constant list and finds a row in it by form name.
 * The list is built on the first call of ledgerDesigns and then shared by every caller, and
 * ledgerDesign hands out pointers into that same list instead of copies. Places are in twips, the
 * window's on the screen and the others relative to the form. The lengths of boxTops differ from
 * row to row, since each has one entry per field of its table.
 */
#include "accounts/ledgerdesigns.h"

namespace tally::accounts {

// A local static is initialized once, even when several threads make the first call. The
// initializers must follow the order of the members in LedgerDesign, and a member left out would
// silently take its default.
const QList<LedgerDesign>& ledgerDesigns() {
    static const QList<LedgerDesign> designs = {
        {.form = QStringLiteral("frmchecking"),
         .window = {1110, 1275, 7245, 5400},
         .title = QStringLiteral("Checking Account Manager!"),
         .titleColor = QColor(0, 128, 128),
         .titlePlace = {4560, 0, 2670, 750},
         .picture = QStringLiteral(":/pictures/checking.svg"),
         .picturePlace = {4560, 1080, 2535, 855},
         .financialSources = false,
         .boxLeft = 1560,
         .boxWidth = 2895,
         .boxTops = {45, 360, 675, 1005, 1320, 1635, 1965},
         .gridPlace = {120, 2400, 6975, 2055},
         .gridBackground = QColor(0, 192, 192),
         .cellPoints = 9.75},
        {.form = QStringLiteral("frmpayroll"),
         .window = {1110, 1290, 7275, 5415},
         .title = QStringLiteral("Payroll Manager!"),
         .titleColor = QColor(255, 0, 0),
         .titlePlace = {4800, 120, 2295, 495},
         .picture = QStringLiteral(":/pictures/payroll.svg"),
         .picturePlace = {4800, 600, 2175, 975},
         .financialSources = false,
         .boxLeft = 1560,
         .boxWidth = 3015,
         .boxTops = {45, 360, 675, 1005, 1320},
         .gridPlace = {120, 1800, 6975, 2535},
         .gridBackground = QColor(255, 192, 192),
         .cellPoints = 9.75},
        {.form = QStringLiteral("frmloans"),
         .window = {1110, 1290, 7245, 5400},
         .title = QStringLiteral("Loan Manager!"),
         .titleColor = QColor(0, 0, 255),
         .titlePlace = {4680, 120, 2415, 615},
         .picture = QStringLiteral(":/pictures/loans.svg"),
         .picturePlace = {4680, 720, 2415, 1215},
         .financialSources = true,
         .boxLeft = 2040,
         .boxWidth = 2415,
         .boxTops = {40, 360, 680, 1000, 1320, 1640},
         .gridPlace = {240, 2040, 6855, 2415},
         .gridBackground = QColor(192, 255, 255),
         .cellPoints = 8.25},
        {.form = QStringLiteral("frminvest"),
         .window = {1365, 1245, 6975, 5445},
         .title = QStringLiteral("Investments Manager!"),
         .titleColor = QColor(0, 128, 0),
         .titlePlace = {4560, 120, 2175, 975},
         .picture = QStringLiteral(":/pictures/invest.svg"),
         .picturePlace = {4440, 960, 2415, 1335},
         .financialSources = false,
         .boxLeft = 1440,
         .boxWidth = 2895,
         .boxTops = {45, 360, 675, 960, 1320, 1635, 1965},
         .gridPlace = {120, 2400, 6735, 2055},
         .gridBackground = QColor(192, 255, 192),
         .cellPoints = 9.75},
    };
    return designs;
}

// Compares the whole name with case, so "frmloans" finds the third row while "frmLoans" gives
// null. Callers must be ready for null when the name may not be in the list.
const LedgerDesign* ledgerDesign(const QString& form) {
    for (const LedgerDesign& d : ledgerDesigns()) {
        if (d.form == form) {
            // The loop variable is a reference, so this is the address of the element in the
            // static list and stays valid after the return; the caller must not delete it.
            return &d;
        }
    }
    return nullptr;
}

}  // namespace tally::accounts
