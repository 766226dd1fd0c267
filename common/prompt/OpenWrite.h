#pragma once

#include <QString>

#include <functional>

namespace br {

// A box that waits for the operator while a write transaction is open keeps
// the database file locked for every other till and server until it is
// answered: the program gathers, asks, then writes and commits. Every prompt
// that shows a box or a modal window checks here first, so that a box opened
// inside a write is found on whatever road it is reached.

// Names the database that holds a write transaction open on the calling
// thread, empty when none. The database layer sets it when it opens its
// first connection; this layer knows nothing of databases.
void setOpenWriteProbe(std::function<QString()> probe);

// What is done when a box opens inside a write: `box` describes the box,
// `holder` the database. Without one (the programs) a line goes to the log;
// the tests fail. Returns the one before, so a test can put it back.
using BoxInsideWrite = std::function<void(const QString &box, const QString &holder)>;
BoxInsideWrite setBoxInsideWriteReaction(BoxInsideWrite reaction);

// Called by a prompt as it shows a box that waits for the operator.
void checkNoOpenWrite(const QString &box);

} // namespace br
