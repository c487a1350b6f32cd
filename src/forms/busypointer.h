// The pointer is an hourglass while a long piece of work runs on the GUI thread (a large table
// sorted or read, a report built): for the scope of one of these.
#pragma once

#include <QGuiApplication>

namespace tally::forms {

class BusyPointer {
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace tally::forms
