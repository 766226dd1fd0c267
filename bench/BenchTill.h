// The till opened for a bench, as the program opens it at start.
#pragma once

#include <QString>

namespace br::bench {

// Opens the database "BrastelPOS.mdb" in `folder` as the till does at
// start: a fresh global state and main window, the connections, the shared
// table cursors and the routines of the layers above.
void openTillIn(const QString &folder);

} // namespace br::bench
