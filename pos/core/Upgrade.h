#pragma once

#include <QString>

#include <functional>

namespace br {

// Brings the open database (gs().db and the eight cursors) to the current
// schema: the default tax row, the receipt-number reconcile, then the
// upgrade steps, each in one transaction that is undone when it fails. Each
// change is told to `list` as a line of the status list, which the caller
// shows when it holds a line.
//
// True when the database is current and the connections and cursors are
// open again. False when a step failed for a reason the upgrade does not pass
// over; that step is undone, the steps before it stay. A value that does not
// convert shows its message and ends the program.
using UpgradeListener = std::function<void(const QString &line)>;
bool UpgradeDatabase(const UpgradeListener &list);

// The number of upgrade steps, and the list line of a step (1-based); the
// steps that add no line give an empty text.
int upgradeStepCount();
QString upgradeStepLine(int step);

} // namespace br
