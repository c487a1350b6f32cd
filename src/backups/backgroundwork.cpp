/*
 * Runs a job on a worker thread while a local event loop keeps the windows painted, and returns
 * once the thread has ended. The two threads meet in atomics: the worker writes done and total,
 * and a 50 ms timer on the GUI thread turns them into the bar's position. Cancel sets a flag that
 * the worker's next progress call hands back as false.
 */
#include "backups/backgroundwork.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "forms/form.h"

namespace tally::backups {

namespace {

constexpr std::uint64_t kLargeBytes = 16u << 20;
constexpr int kDelayMs = 500;
constexpr int kSteps = 1000;

}  // namespace

bool runWithProgress(QWidget* owner, const QString& title,
                     const std::function<void(const dbase::BackupProgressFn&)>& work) {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> large{false};
    QProgressDialog dialog(owner);
    const dbase::BackupProgressFn progress = [&](const dbase::BackupProgress& p) {
        total = p.total;
        done = p.done;
        // A large folder shows its bar at once, however soon the copy may end.
        if (p.total > kLargeBytes && !large.exchange(true)) {
            // The progress function runs on the worker, and widgets may be touched only on the GUI
            // thread, so the show is queued there.
            QMetaObject::invokeMethod(
                &dialog, [&dialog] { dialog.show(); }, Qt::QueuedConnection);
        }
        return !cancel.load();
    };
    forms::Forms::instance().setScreenPointer(forms::kPointerHourglass);
    std::unique_ptr<QThread> worker(QThread::create([&] { work(progress); }));

    dialog.setObjectName(QStringLiteral("dlgBackupProgress"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(title + QStringLiteral("..."));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setRange(0, kSteps);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // Shown by the timer below, not by its own.
    dialog.setMinimumDuration(std::numeric_limits<int>::max());
    dialog.reset();
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancel] { cancel = true; });

    QEventLoop loop;
    QTimer tick;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        const std::uint64_t all = total.load();
        if (all == 0) {
            return;
        }
        if (!dialog.isVisible() && elapsed.elapsed() > kDelayMs) {
            dialog.show();
        }
        // Scaled to 0..1000, so that byte counts too large for an int still fit: 5 MB of 20 MB
        // gives 250.
        dialog.setValue(static_cast<int>(std::min<std::uint64_t>(done.load(), all) * kSteps / all));
    });
    tick.start(50);
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // A finish just after this test still ends the loop: the signal comes from the worker, so
    // quit() is queued and runs inside exec().
    if (!worker->isFinished()) {
        loop.exec();
    }
    worker->wait();
    tick.stop();
    dialog.hide();
    forms::Forms::instance().setScreenPointer(forms::kPointerDefault);
    // Tells that Cancel was pressed, not that the work stopped: a press after the last progress
    // call changes nothing, so callers go by the work's own result.
    return cancel.load();
}

}  // namespace tally::backups
