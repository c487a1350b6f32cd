// The totals line under a ledger's grid (`DBGrid1Totals`): how many entries the ledger holds
// and the sums of its amount columns (data/ledgertotals.h: checking's deposits, withdrawals
// and their net, loans' payments, payroll's amounts due, investments' amount columns), read as
// the boxes read amounts and shown in the locale's format. Entries that are not numbers are
// counted apart and named, never taken as 0: "2 entries are not numbers: record 7 DEPOSIT
// "abc", ...", all of them in its tooltip.
//
// The rows counted are the table's live records, the current record as the boxes show it
// (what is typed counts at once; a new record once something is typed). The stored records
// are read once by a block scan of the table file off the GUI thread (when the ledger opens,
// on Refresh, and when other users' records come or go), and then followed record by record:
// each record this form stores, adds or deletes changes the totals by its old and new values,
// so no keystroke or store reads more than its own record. While a scan runs the line says
// so; a store meanwhile makes it scan again.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "core/numbertext.h"
#include "core/status.h"
#include "data/ledgertotals.h"

class QThread;

namespace tally::data {
class DataControl;
class RecordSet;
}  // namespace tally::data

namespace tally::accounts {

class LedgerTotalsLine : public QWidget {
    Q_OBJECT
public:
    // The totals of `table`'s ledger columns (data::ledgerColumns()) over `dataControl`'s
    // table.
    LedgerTotalsLine(data::DataControl* dataControl, const QString& table,
                     QWidget* parent = nullptr);
    ~LedgerTotalsLine() override;

    // What the line shows, whole (the painted line is cut to its width).
    QString text() const { return text_; }
    // The totals it shows now, the current record as the boxes show it; none before the
    // first scan has ended.
    std::optional<data::LedgerTotals> totals() const;
    // Whether a scan of the table is under way.
    bool scanning() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The shown text changed.
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Watched;
    void watch(int action);
    void reconcile();
    void requestScan();
    void startScan();
    void scanEnded(std::uint64_t generation, const Result<data::LedgerTotals>& result);
    void show();
    QStringList storedTexts(const data::RecordSet& rs, int position) const;
    QStringList shownTexts(const data::RecordSet& rs) const;
    QString describe(const data::LedgerTotals& totals) const;

    QPointer<data::DataControl> dataControl_;
    const data::LedgerColumns* columns_ = nullptr;
    numbers::NumberSyntax syntax_;
    const data::RecordSet* recordSet_ = nullptr;  // the one base_ stands for
    std::optional<data::LedgerTotals> base_;      // the stored records
    int knownCount_ = -1;                         // the record set's count base_ stands for
    std::unique_ptr<Watched> watched_;
    bool refreshing_ = false;
    std::unique_ptr<QThread> worker_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::uint64_t generation_ = 0;
    bool scanAgain_ = false;
    QString text_;
};

}  // namespace tally::accounts
