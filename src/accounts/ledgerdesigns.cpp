#include "accounts/ledgerdesigns.h"

namespace tally::accounts {

const QList<LedgerDesign>& ledgerDesigns() {
    static const QList<LedgerDesign> designs = {
        {QStringLiteral("frmchecking"),
         QRect(1110, 1275, 7245, 5400),
         QStringLiteral("Checking Account Manager!"),
         QColor(0, 128, 128),
         QRect(4560, 0, 2670, 750),
         QStringLiteral(":/pictures/checking.svg"),
         QRect(4560, 1080, 2535, 855),
         false,
         1560,
         2895,
         {45, 360, 675, 1005, 1320, 1635, 1965},
         QRect(120, 2400, 6975, 2055),
         QColor(0, 192, 192),
         9.75},
        {QStringLiteral("frmpayroll"),
         QRect(1110, 1290, 7275, 5415),
         QStringLiteral("Payroll Manager!"),
         QColor(255, 0, 0),
         QRect(4800, 120, 2295, 495),
         QStringLiteral(":/pictures/payroll.svg"),
         QRect(4800, 600, 2175, 975),
         false,
         1560,
         3015,
         {45, 360, 675, 1005, 1320},
         QRect(120, 1800, 6975, 2535),
         QColor(255, 192, 192),
         9.75},
        {QStringLiteral("frmloans"),
         QRect(1110, 1290, 7245, 5400),
         QStringLiteral("Loan Manager!"),
         QColor(0, 0, 255),
         QRect(4680, 120, 2415, 615),
         QStringLiteral(":/pictures/loans.svg"),
         QRect(4680, 720, 2415, 1215),
         true,
         2040,
         2415,
         {40, 360, 680, 1000, 1320, 1640},
         QRect(240, 2040, 6855, 2415),
         QColor(192, 255, 255),
         8.25},
        {QStringLiteral("frminvest"),
         QRect(1365, 1245, 6975, 5445),
         QStringLiteral("Investments Manager!"),
         QColor(0, 128, 0),
         QRect(4560, 120, 2175, 975),
         QStringLiteral(":/pictures/invest.svg"),
         QRect(4440, 960, 2415, 1335),
         false,
         1440,
         2895,
         {45, 360, 675, 960, 1320, 1635, 1965},
         QRect(120, 2400, 6735, 2055),
         QColor(192, 255, 192),
         9.75},
    };
    return designs;
}

const LedgerDesign* ledgerDesign(const QString& form) {
    for (const LedgerDesign& d : ledgerDesigns()) {
        if (d.form == form) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace tally::accounts
