// Window activation as the desktop delivers it, for the tests of window ownership.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/waits.h"

namespace tally::testsupport {

// Makes `w` the active window as the desktop does, from another window being active (a click
// on its title bar), so that the activation is seen to arrive. As a user's click comes once the
// program is idle, what the program still had to do (a window handing the keyboard back as it
// closed) is done first.
inline void activateFromElsewhere(QWidget* w) {
    QCoreApplication::processEvents();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &elsewhere, kWaitMs);
    w->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() != &elsewhere, kWaitMs);
}

}  // namespace tally::testsupport
