// How tests wait: for a condition, seen by events, with a limit long enough for a machine
// under full load with the sanitizers (a wait that gives up early fails a sound program);
// never for a fixed time.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

namespace tally::testsupport {

// The limit of every wait for a condition (QTRY_*_WITH_TIMEOUT, qWaitFor, qWaitForWindow*).
inline constexpr int kWaitMs = 60000;

// Lets the event loop turn `turns` times, each turn seen to end by an event posted behind
// the work before it: what the events handled so far posted (a hand-off, a deferred
// activation) has run, and what that asked of the platform has come back. A check that
// something did not happen comes after this. False when the loop did not turn in kWaitMs.
[[nodiscard]] inline bool letEventLoopTurn(int turns = 3) {
    for (int turn = 0; turn < turns; ++turn) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached] { return reached; }, kWaitMs))
            return false;
    }
    return true;
}

}  // namespace tally::testsupport
