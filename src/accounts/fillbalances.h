// Fill Balances on the ledgers that keep balances (checking and loans): from the current row
// down, a row whose opening balance is empty takes the closing balance of the row before it,
// and a row whose closing balance is empty gets its opening balance plus its deposit less its
// withdrawal (loans: less its payment). Balances that are there, typed or stored, are left as
// they are, and the next row goes on from them.
//
// The balances go in as typing in a cell does (DataControl::setPendingValue) and are stored
// by the data control's user moves, row by row, so its locks, conflicts and data-error box are
// those of typing: a row the table refuses stays current with what was filled in. The work
// stops at the first row whose balance cannot be worked out (an amount that is not a number,
// no opening balance on the first row), which becomes current so that it can be corrected; a
// message says how many rows were filled, from where to where, and where and why it stopped.
// On many rows a progress bar with Cancel shows.
//
// The button `cmdFillBalances` ("Fill &Balances", beside the button row) and Ctrl+B; the
// payroll and investments ledgers keep no balances and have neither.
#pragma once

#include <QKeyCombination>
#include <QString>

class QPushButton;

namespace tally::accounts {

class LedgerForm;

inline const QString kFillBalancesTitle = QStringLiteral("Fill Balances");
inline constexpr QKeyCombination kFillBalancesKey = Qt::CTRL | Qt::Key_B;

// What a fill did, as its message tells it.
struct FillOutcome {
    int filled = 0;  // rows given a balance
    int first = 0;   // their "Record: " numbers, first and last (0: none)
    int last = 0;
    int stoppedAt = 0;  // the row it stopped at, 0 when it reached the end
    QString why;        // why it stopped there
    QString message;    // the whole message shown
};

// Gives the form its Fill Balances button and key when its ledger keeps balances; returns the
// button (nullptr on the others), for the form's tab order.
QPushButton* installFillBalances(LedgerForm* form);

// Fills the balances from the current row down and shows the message (over the form).
FillOutcome fillBalances(LedgerForm* form);

}  // namespace tally::accounts
