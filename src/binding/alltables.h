// The data controls of every window, and their tables let go of and taken again around a
// restore of the data folder.
#pragma once

#include <QList>
#include <QPointer>

namespace tally::data {

class DataControl;

// Every data control of every window, each window's in the order of its children.
QList<DataControl*> allDataControls();

// Closes the table of every data control that has one open (DataControl::close()), and the
// List windows of their forms, which read the table on handles of their own; store the pending
// records first. Returns the controls closed, for reopenTables().
QList<QPointer<DataControl>> closeAllTables();
// Opens their tables again (DataControl::open()): each form shows its first record, or says
// why its table cannot be opened.
void reopenTables(const QList<QPointer<DataControl>>& controls);

}  // namespace tally::data
