/*
 * Works down a ledger table from the current row, filling in missing opening and closing balances
 * and carrying each row's closing balance into the next. installFillBalances puts a button and a
 * shortcut on a form, and both run fillBalances. That reads rows through the data control and its
 * record set, writes results as pending values, and relies on moving to another row to store them.
 * Which row is current therefore decides both where a value is read and when it is saved. The
 * result is shown in a message box and returned as a FillOutcome.
 */
#include "accounts/fillbalances.h"

#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <optional>

#include "accounts/ledgerform.h"
#include "binding/datacontrol.h"
#include "data/amount.h"
#include "data/ledgertotals.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/platform.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

// Beside the button row, at its height.
constexpr int kLeft = 5280;
// Top and height repeat kButtonRowTop and kButtonRowHeight of ledgerform.h, so change them
// together. The left edge clears the button panel, which ends at 120 + 5055 = 5175 twips.
constexpr int kTop = 4680;
constexpr int kWidth = 1455;
constexpr int kHeight = 300;
// The progress bar shows once a fill has run this long.
constexpr int kProgressAfterMs = 1000;

// Text of spaces alone counts as empty, so such a balance is filled in and such an amount is
// skipped.
bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// The count is grouped as the locale writes it, while recordsText leaves record numbers ungrouped.
QString rowsText(int n) {
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(QLocale().toString(n));
}

QString recordsText(int first, int last) {
    return first == last ? QStringLiteral("record %1").arg(first)
                         : QStringLiteral("record %1 to record %2").arg(first).arg(last);
}

// The fields added to and taken from the opening balance: checking's deposit and withdrawal,
// a loan's payment taken.
struct Arithmetic {
    QStringList plus;
    QStringList minus;
};

// With a netPlus column the pair is used: opening 100, plus 50, minus 30 closes at 120. Without
// one, the amounts are all subtracted: 100 less 25 closes at 75.
Arithmetic arithmeticOf(const data::LedgerColumns& columns) {
    if (!columns.netPlus.isEmpty()) {
        return {{columns.netPlus}, {columns.netMinus}};
    }
    return {{}, columns.amounts};
}

}  // namespace

QPushButton* installFillBalances(LedgerForm* form) {
    const data::LedgerColumns* columns = data::ledgerColumns(form->table().table);
    if (columns == nullptr || columns->opening.isEmpty() || columns->closing.isEmpty()) {
        return nullptr;
    }
    auto* button = forms::place(new QPushButton(QStringLiteral("Fill &Balances")), form,
                                QStringLiteral("cmdFillBalances"), kLeft, kTop, kWidth, kHeight);
    forms::nameButton(button);
    button->setToolTip(QStringLiteral("Fill in the empty balances from this row down (%1)")
                           .arg(QKeySequence(kFillBalancesKey).toString(QKeySequence::NativeText)));
    button->raise();
    // The form is the connection's context, so the connection ends with it. The outcome is dropped
    // because fillBalances has already shown it.
    QObject::connect(button, &QPushButton::clicked, form, [form] { (void)fillBalances(form); });
    auto* key = new QShortcut(QKeySequence(kFillBalancesKey), form);
    QObject::connect(key, &QShortcut::activated, form, [form] { (void)fillBalances(form); });
    return button;
}

FillOutcome fillBalances(LedgerForm* form) {
    FillOutcome out;
    data::DataControl* control = form->dataControl();
    data::RecordSet* rs = control->recordset();
    const data::LedgerColumns* columns = data::ledgerColumns(form->table().table);
    auto& platform = forms::Platform::instance();
    // Each return goes through here, so the message the user saw and out.message are the same
    // text.
    auto tell = [&](const QString& text) {
        out.message = text;
        platform.messageBox(form, text, forms::kMbInformation, kFillBalancesTitle);
        return out;
    };
    if (rs == nullptr || columns == nullptr || columns->opening.isEmpty()) {
        return tell(QStringLiteral("There is no table to fill in."));
    }
    if (!rs->hasCurrent()) {
        return tell(
            QStringLiteral("There is no current record to begin at. Choose the row to "
                           "begin at, then press Fill Balances."));
    }
    const QString& opening = columns->opening;
    const QString& closing = columns->closing;
    const Arithmetic arithmetic = arithmeticOf(*columns);
    // Amounts are read by the locale's syntax but written with the record set's own decimal point.
    const numbers::NumberSyntax syntax = data::amountSyntax(QLocale());
    const QChar point = QLatin1Char(rs->textFormat().decimalPoint);

    // Rows by their position; a new record stands after the last stored one.
    auto isCurrent = [rs](int row) {
        if (rs->isNew()) {
            return row == rs->count();
        }
        const Result<int> at = rs->absolutePosition();
        return at && *at == row;
    };
    // A field of a row as the user sees it: the boxes' for the current row, else as stored.
    auto value = [&](int row, const QString& field) {
        // The boxes may hold typing that is not stored yet, which the record set would not show.
        if (isCurrent(row)) {
            return control->value(field);
        }
        // A field the record set lacks gives empty text, which the loop treats as blank.
        const int index = rs->fieldIndex(field);
        auto stored = index >= 0 ? rs->valueAt(row, index) : Result<QString>(QString());
        return stored ? *stored : QString();
    };

    const bool beginsNew = rs->isNew();
    // A new record has no stored position, so it takes the index after the last row: with 5 stored
    // rows, start is 5 and the record number 6.
    const int start = beginsNew ? rs->count() : *rs->absolutePosition();
    // The closing balance the next row goes on from.
    bool havePrevious = start > 0;
    // The text is kept beside the amount so that a stop message can tell an empty closing balance
    // from one that is not a number.
    QString previousText = havePrevious ? value(start - 1, closing) : QString();
    std::optional<data::Amount> previous = data::Amount::read(previousText, syntax);

    QProgressDialog progress(form);
    progress.setObjectName(QStringLiteral("dlgFillProgress"));
    progress.setWindowTitle(kFillBalancesTitle);
    progress.setLabelText(QStringLiteral("Filling in the balances..."));
    // Being modal keeps the user from changing the current row during the loop, and lets setValue
    // process events so that Cancel is noticed.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(kProgressAfterMs);
    // Otherwise the dialog would reset and close itself on reaching its maximum; the loop's end
    // hides it instead.
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    int stopRow = -1;  // 0-based; -1: none
    bool storeFailed = false;
    bool cancelled = false;
    const int end = beginsNew ? start : rs->count() - 1;
    // At least 1, because a range of 0 to 0 turns the bar into a busy indicator. Starting at index
    // 3 of 10 rows gives 7 steps.
    progress.setRange(0, std::max(1, end - start + 1));
    for (int row = start; row <= end; ++row) {
        const int number = row + 1;  // as the strip shows it
        // Only notes the row and the reason; the caller must still break out of the loop.
        auto stop = [&](const QString& why) {
            stopRow = row;
            out.why = why;
        };
        const QString openingText = value(row, opening);
        const QString closingText = value(row, closing);
        std::optional<data::Amount> openingAmount;
        QString newOpening;
        QString newClosing;
        if (blank(openingText)) {
            // Possible only at index 0, since havePrevious is set after the first row passed.
            if (!havePrevious) {
                stop(QStringLiteral("its %1 is empty and no row comes before it; type its opening "
                                    "balance")
                         .arg(opening));
                break;
            }
            if (!previous) {
                stop(blank(previousText)
                         ? QStringLiteral("its %1 is empty, and so is %2 of record %3 before it")
                               .arg(opening, closing)
                               .arg(number - 1)
                         : QStringLiteral("its %1 is empty, and %2 of record %3 before it, "
                                          "\"%4\", is not a number")
                               .arg(opening, closing)
                               .arg(number - 1)
                               .arg(previousText.trimmed()));
                break;
            }
            openingAmount = previous;
            newOpening = previous->toPlainString(point);
        } else {
            // An unreadable opening balance stops the fill only if the closing balance has to be
            // worked out from it.
            openingAmount = data::Amount::read(openingText, syntax);
        }
        if (blank(closingText)) {
            if (!openingAmount) {
                stop(QStringLiteral("its %1 \"%2\" is not a number")
                         .arg(opening, openingText.trimmed()));
                break;
            }
            data::Amount sum = *openingAmount;
            // The break below leaves only the field loop; this flag carries the stop to the row
            // loop.
            bool counted = true;
            for (const QString& field : arithmetic.plus + arithmetic.minus) {
                const QString text = value(row, field);
                if (blank(text)) {
                    continue;
                }
                const std::optional<data::Amount> amount = data::Amount::read(text, syntax);
                if (!amount) {
                    stop(
                        QStringLiteral("its %1 \"%2\" is not a number").arg(field, text.trimmed()));
                    counted = false;
                    break;
                }
                if (arithmetic.plus.contains(field)) {
                    sum += *amount;
                } else {
                    sum -= *amount;
                }
            }
            // Leaves before anything is written, so an opening balance worked out for this row is
            // not put in either.
            if (!counted) {
                break;
            }
            newClosing = sum.toPlainString(point);
            // The next row goes on from the sum itself, without reading this row back.
            previous = sum;
            previousText = newClosing;
        } else {
            // A closing balance already there is carried on even where it differs from the row's
            // arithmetic.
            previous = data::Amount::read(closingText, syntax);
            previousText = closingText;
        }
        havePrevious = true;
        if (!newOpening.isEmpty() || !newClosing.isEmpty()) {
            // Onto the row as a user move, which stores the row filled before it.
            if (!isCurrent(row) && !control->userMoveTo(row)) {
                storeFailed = true;
                // A refused move means the row filled before could not be stored. If record 5 was
                // filled and the move to record 6 fails, stopRow is 4, which is record 5.
                stopRow = out.last > 0 ? out.last - 1 : row;
                break;
            }
            if (!newOpening.isEmpty()) {
                control->setPendingValue(opening, newOpening);
            }
            if (!newClosing.isEmpty()) {
                control->setPendingValue(closing, newClosing);
            }
            ++out.filled;
            // Record numbers begin at 1, so 0 means that no row has been filled yet.
            out.first = out.first == 0 ? number : out.first;
            out.last = number;
        }
        progress.setValue(row - start + 1);
        if (progress.wasCanceled()) {
            // Cancel on the last row leaves nothing undone, so it is not reported as a stop.
            // Earlier, the stop is the next row, not yet looked at.
            if (row < end) {
                stopRow = row + 1;
                cancelled = true;
                out.why = QStringLiteral("you stopped it there");
            }
            break;
        }
    }
    progress.hide();

    // The last row filled is stored as moving off it would: onto the row the fill stopped at,
    // so that it can be corrected, or where it is.
    if (!storeFailed) {
        // A move is used only towards another stored row. With no stop, or when the stop row is
        // already current, the pending values are stored in place.
        const bool stored = stopRow >= 0 && !isCurrent(stopRow) && stopRow < rs->count()
                                ? control->userMoveTo(stopRow)
                                : control->storePending();
        if (!stored) {
            storeFailed = true;
            stopRow = out.last > 0 ? out.last - 1 : stopRow;
        }
    }
    // Replaces any reason the loop noted, since the refused row has to be put right first.
    if (storeFailed) {
        out.why = QStringLiteral(
            "it could not be stored, as the message before said. What was filled in there is "
            "still in its boxes: correct what the message names, then move on to store it");
    }
    out.stoppedAt = stopRow >= 0 ? stopRow + 1 : 0;

    QString text;
    if (out.filled == 0) {
        text = out.stoppedAt == 0 ? QStringLiteral(
                                        "Every row from record %1 down has its balances already; "
                                        "nothing was filled in.")
                                        .arg(start + 1)
                                  : QStringLiteral("No balance was filled in.");
    } else {
        text = QStringLiteral("Filled in the balances of %1, %2.")
                   .arg(rowsText(out.filled), recordsText(out.first, out.last));
    }
    if (out.stoppedAt > 0) {
        text += QStringLiteral(" Stopped at record %1: %2.").arg(out.stoppedAt).arg(out.why);
        // After Cancel there is nothing to correct, and a failed store already brings its own
        // instruction.
        if (!storeFailed && !cancelled) {
            text += QStringLiteral(
                " Correct it, then press Fill Balances again to go on from "
                "there.");
        }
    } else if (out.filled > 0) {
        text += QStringLiteral(" It went on to the last record.");
    }
    return tell(text);
}

}  // namespace tally::accounts
