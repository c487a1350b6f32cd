/*
 * Keeps running totals of a ledger's amount columns and paints them as one line of text. A data
 * control action first reaches watch(), which notes how the current record is stored; the signals
 * that follow reach reconcile(), which compares that note with the record set and applies the
 * difference to base_. A worker thread supplies base_ and hands its result back through a queued
 * call to scanEnded(), so the members are changed on the GUI thread alone. show() comes last on
 * each path, because it builds the text from whatever base_ holds by then.
 */
#include "accounts/ledgertotalsline.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QThread>

#include "binding/datacontrol.h"
#include "data/amount.h"
#include "data/ledgerscan.h"
#include "data/recordset.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

// Entries that are not numbers named in the line itself; the tooltip names them all.
constexpr int kNamedInLine = 3;

const QString kSeparator = QStringLiteral(" \u00B7 ");

}  // namespace

// The record that was current when the data control last began an action, as it was stored
// then: what the action stored or deleted is told by how that record is stored afterwards.
struct LedgerTotalsLine::Watched {
    std::int64_t recno = -1;  // the stored record; -1 for a new one
    QStringList stored;
    data::Bookmark lastModifiedBefore;  // a new record: the record set's last change before
};

LedgerTotalsLine::LedgerTotalsLine(data::DataControl* dataControl, const QString& table,
                                   QWidget* parent)
    : QWidget(parent),
      dataControl_(dataControl),
      columns_(data::ledgerColumns(table)),
      syntax_(data::amountSyntax(QLocale())) {
    setObjectName(QStringLiteral("DBGrid1Totals"));
    setAccessibleName(QStringLiteral("Totals"));
    setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 8.25));
    // The horizontal policy makes a layout disregard the hint's width, so a long text is cut by
    // paintEvent() instead of widening the form.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font()).height() + 6);
    // Nothing is connected without a control or known columns, so the line stays blank. The
    // handlers rely on this: storedTexts(), startScan() and describe() use columns_ without
    // checking it.
    if (dataControl == nullptr || columns_ == nullptr) {
        return;
    }
    connect(dataControl, &data::DataControl::validate, this,
            [this](int& action, int& /*save*/) { watch(action); });
    connect(dataControl, &data::DataControl::rowsChanged, this, [this] {
        reconcile();
        show();
    });
    connect(dataControl, &data::DataControl::currentChanged, this, [this] {
        reconcile();
        show();
    });
    // Refresh has read the table anew when it repositions: so do the totals.
    connect(dataControl, &data::DataControl::reposition, this, [this] {
        // Other repositions pass by; only one that follows a close action seen by watch() counts.
        // base_ is emptied before the scan so that the line reports the reading and not the old
        // sums.
        if (refreshing_) {
            refreshing_ = false;
            base_.reset();
            watched_.reset();
            knownCount_ = -1;
            requestScan();
            show();
        }
    });
    reconcile();
    show();
}

LedgerTotalsLine::~LedgerTotalsLine() {
    // The thread's function posts its result to this object, so the object must outlive the
    // thread. The flag is set first to keep the wait short.
    if (worker_) {
        *stop_ = true;
        worker_->wait();
    }
}

bool LedgerTotalsLine::scanning() const {
    // worker_ keeps a finished thread until the next scan replaces it, so the pointer alone does
    // not tell whether one is running.
    return worker_ && !worker_->isFinished();
}

QSize LedgerTotalsLine::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text_) + 8, height()};
}

// Gives one text for each amount column, in the order of columns_->amounts. A missing field or a
// failed read gives an empty text, so the list keeps its length and each text its place.
QStringList LedgerTotalsLine::storedTexts(const data::RecordSet& rs, int position) const {
    QStringList texts;
    for (const QString& f : columns_->amounts) {
        const int index = rs.fieldIndex(f);
        auto value = index >= 0 ? rs.valueAt(position, index) : Result<QString>(QString());
        texts << (value ? *value : QString());
    }
    return texts;
}

QStringList LedgerTotalsLine::shownTexts(const data::RecordSet& rs) const {
    QStringList texts;
    for (const QString& f : columns_->amounts) {
        const int index = rs.fieldIndex(f);
        texts << (index >= 0 ? rs.value(index) : QString());
    }
    return texts;
}

void LedgerTotalsLine::watch(int action) {
    const data::RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    watched_.reset();
    if (action == data::kActionClose) {
        // Refresh reads the table anew; so do the totals, once it has (its reposition).
        refreshing_ = true;
        return;
    }
    // Positions and record numbers mean something only within the record set that base_ stands
    // for, so a record of another set is not followed.
    if (rs == nullptr || !rs->hasCurrent() || rs != recordSet_) {
        return;
    }
    auto w = std::make_unique<Watched>();
    if (rs->isNew()) {
        // A new record has no stored values to compare later. That it was stored is told by the
        // record set's last change differing from this one.
        w->lastModifiedBefore = rs->lastModified();
    } else {
        const Result<int> position = rs->absolutePosition();
        if (!position) {
            return;
        }
        w->recno = rs->bookmark().recno;
        w->stored = storedTexts(*rs, *position);
    }
    watched_ = std::move(w);
}

// The followed record is settled before the counts are compared. When this form deletes one of 12
// records, knownCount_ goes to 11 first, so a record set that now counts 11 causes no scan.
void LedgerTotalsLine::reconcile() {
    const data::RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    if (rs != recordSet_) {
        // Another record set (the table opened again): nothing followed so far holds.
        recordSet_ = rs;
        base_.reset();
        watched_.reset();
        knownCount_ = -1;
        if (rs != nullptr) {
            requestScan();
        }
        return;
    }
    if (rs == nullptr) {
        return;
    }
    if (watched_ && base_) {
        Watched& w = *watched_;
        if (w.recno >= 0) {
            const int position = rs->positionOf(data::Bookmark{w.recno});
            if (position < 0) {
                // Deleted here (or found deleted by another user): it leaves the totals.
                base_->remove(static_cast<int>(w.recno), w.stored);
                --knownCount_;
                watched_.reset();
            } else if (const QStringList now = storedTexts(*rs, position); now != w.stored) {
                base_->remove(static_cast<int>(w.recno), w.stored);
                base_->add(static_cast<int>(w.recno), now);
                // Several signals may follow one action. With the note brought up to date, a
                // change from 10.00 to 12.50 is applied once, and the next call finds nothing
                // different.
                w.stored = now;
            }
        } else if (const data::Bookmark stored = rs->lastModified();
                   stored.isValid() && !(stored == w.lastModifiedBefore)) {
            // The new record was stored: it joins the totals.
            const int position = rs->positionOf(stored);
            if (position >= 0) {
                // From here on the record is followed as a stored one, so later calls take the
                // branch above and do not add it a second time.
                w.recno = stored.recno;
                w.stored = storedTexts(*rs, position);
                base_->add(static_cast<int>(w.recno), w.stored);
                ++knownCount_;
            }
        }
        if (scanning()) {
            // The scan under way may have read the record before or after: it is not taken.
            scanAgain_ = true;
        }
    }
    // Records that others added or deleted, found by a move: the table is read again.
    if (base_ && rs->count() != knownCount_) {
        requestScan();
    }
}

// Requests made during a scan fold into one flag, and scanEnded() then starts a single further
// scan however many there were.
void LedgerTotalsLine::requestScan() {
    if (scanning()) {
        scanAgain_ = true;
        return;
    }
    startScan();
}

void LedgerTotalsLine::startScan() {
    const data::RecordSet* rs = recordSet_;
    if (rs == nullptr) {
        return;
    }
    if (worker_) {
        // The reset below destroys the old thread object, and Qt does not allow that while the
        // thread still runs.
        worker_->wait();
    }
    scanAgain_ = false;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // A finished scan's result may still be waiting in the event queue when the next one starts.
    // The higher number makes scanEnded() drop it.
    const std::uint64_t generation = ++generation_;
    const int count = rs->count();
    const data::Bookmark last = rs->bookmarkAt(count - 1);
    const auto lastRecord = static_cast<std::uint32_t>(last.isValid() ? last.recno : 0);
    // Everything the worker needs is copied here, on the GUI thread, so that it never reads the
    // record set or this object's members.
    const QString path = rs->filePath();
    const QStringList fields = columns_->amounts;
    const dbase::TextFormat format = rs->textFormat();
    const numbers::NumberSyntax syntax = syntax_;
    const auto stop = stop_;
    knownCount_ = count;
    worker_.reset(
        QThread::create([this, path, fields, format, syntax, lastRecord, stop, generation] {
            Result<data::LedgerTotals> result =
                data::scanLedgerTotals(path, fields, format, syntax, lastRecord, stop.get());
            QMetaObject::invokeMethod(
                this, [this, generation, result] { scanEnded(generation, result); },
                Qt::QueuedConnection);
        }));
    worker_->start(QThread::LowPriority);
}

void LedgerTotalsLine::scanEnded(std::uint64_t generation,
                                 const Result<data::LedgerTotals>& result) {
    if (generation != generation_) {
        return;
    }
    if (worker_) {
        // The result is posted from inside the thread, which may not have finished yet. Without
        // the wait, scanning() could still be true and show() would report a scan after a failed
        // one.
        worker_->wait();
    }
    if (scanAgain_) {
        startScan();
        show();
        return;
    }
    if (result) {
        base_ = *result;
    } else {
        // With base_ empty, reconcile() does not ask for a scan by itself. The next one comes with
        // a Refresh or another record set.
        base_.reset();
        knownCount_ = -1;
    }
    show();
}

std::optional<data::LedgerTotals> LedgerTotalsLine::totals() const {
    const data::RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    if (!base_ || rs == nullptr || rs != recordSet_) {
        return std::nullopt;
    }
    // Typing is laid over a copy, so base_ keeps the stored values. With 10.00 stored and 25.00
    // typed, the shown sum is 15.00 higher, and it falls back once the record is no longer dirty.
    data::LedgerTotals shown = *base_;
    // The current record as the boxes show it, typing included.
    if (rs->hasCurrent() && rs->isDirty()) {
        if (rs->isNew()) {
            // Record number 0 marks the unsaved record; describe() and show() turn it into "the
            // new record".
            shown.add(0, shownTexts(*rs));
        } else if (const Result<int> position = rs->absolutePosition(); position) {
            const int recno = static_cast<int>(rs->bookmark().recno);
            shown.remove(recno, storedTexts(*rs, *position));
            shown.add(recno, shownTexts(*rs));
        }
    }
    return shown;
}

QString LedgerTotalsLine::describe(const data::LedgerTotals& totals) const {
    const QLocale locale;
    QStringList parts;
    const int entries = totals.entries();
    parts << (entries == 1 ? QStringLiteral("1 entry")
                           : QStringLiteral("%1 entries").arg(locale.toString(entries)));
    for (qsizetype i = 0; i < columns_->amounts.size(); ++i) {
        const QString& field = columns_->amounts[i];
        parts << QStringLiteral("%1 %2").arg(columns_->labels.value(i, field),
                                             totals.sum(field).toString(locale, 2));
    }
    if (!columns_->netPlus.isEmpty()) {
        const data::Amount net = totals.sum(columns_->netPlus) - totals.sum(columns_->netMinus);
        parts << QStringLiteral("Net %1").arg(net.toString(locale, 2));
    }
    QString text = parts.join(kSeparator);
    const int bad = totals.notNumberCount();
    if (bad > 0) {
        const data::RecordSet* rs = recordSet_;
        QStringList named;
        for (const data::LedgerTotals::NotANumber& n : totals.namedNotNumbers()) {
            if (named.size() == kNamedInLine) {
                break;
            }
            // Positions count from 0 and the text counts from 1, so position 6 is shown as record
            // 7.
            const int position =
                n.record > 0 && rs != nullptr ? rs->positionOf(data::Bookmark{n.record}) : -1;
            const QString where = n.record == 0   ? QStringLiteral("the new record")
                                  : position >= 0 ? QStringLiteral("record %1").arg(position + 1)
                                                  : QStringLiteral("a record of another user");
            named << QStringLiteral("%1 %2 \"%3\"").arg(where, n.field, n.text);
        }
        // With 5 bad entries and 3 named, this adds "2 more".
        if (bad > named.size()) {
            named << QStringLiteral("%1 more").arg(locale.toString(bad - named.size()));
        }
        text +=
            QStringLiteral("; %1: %2")
                .arg(bad == 1
                         ? QStringLiteral("1 entry is not a number")
                         : QStringLiteral("%1 entries are not numbers").arg(locale.toString(bad)),
                     named.join(QStringLiteral(", ")));
    }
    return text;
}

// Hides QWidget::show(): it renews the text and tooltip and does not make the widget visible.
void LedgerTotalsLine::show() {
    QString text;
    QString tip;
    const data::RecordSet* rs = dataControl_ ? dataControl_->recordset() : nullptr;
    if (columns_ != nullptr && rs != nullptr) {
        if (const std::optional<data::LedgerTotals> shown = totals()) {
            text = describe(*shown);
            // describe() puts "; " before its list of bad entries, so the first section is the
            // totals alone. The two must keep the same separator.
            QStringList lines = {text.section(QStringLiteral("; "), 0, 0)};
            const QLocale locale;
            for (const data::LedgerTotals::NotANumber& n : shown->namedNotNumbers()) {
                const int position = n.record > 0 ? rs->positionOf(data::Bookmark{n.record}) : -1;
                lines << QStringLiteral("Not a number, left out of the sums: %1, %2 \"%3\"")
                             .arg(n.record == 0 ? QStringLiteral("the new record")
                                                : QStringLiteral("record %1").arg(position + 1),
                                  n.field, n.text);
            }
            if (shown->notNumberCount() > shown->namedNotNumbers().size()) {
                lines << QStringLiteral("... and %1 more")
                             .arg(locale.toString(shown->notNumberCount() -
                                                  shown->namedNotNumbers().size()));
            }
            tip = lines.join(QLatin1Char('\n'));
        } else if (scanning()) {
            text = QStringLiteral("Adding up %1 entries...").arg(QLocale().toString(rs->count()));
        }
    }
    if (text == text_) {
        return;
    }
    text_ = text;
    setToolTip(tip);
    setAccessibleDescription(text);
    update();
    Q_EMIT textChanged(text_);
}

void LedgerTotalsLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(palette().color(QPalette::WindowText));
    // The 4 pixels on each side are the 8 that sizeHint() adds, and the top pixel is left to the
    // rule drawn above.
    const QRect room = rect().adjusted(4, 1, -4, 0);
    painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text_, Qt::ElideRight, room.width()));
}

}  // namespace tally::accounts
