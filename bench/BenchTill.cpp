/*
 * Resets the main window and global state, sets the folder before connections and tables are
 * opened, and binds the routines last.
 */
#include "BenchTill.h"

#include "app/TillRoutines.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "sale/FrmMain.h"

namespace br::bench {

void openTillIn(const QString &folder)
{
    resetFrmMain();
    resetGlobalState();
    GlobalState &g = gs();
    g.Datapath = folder;
    g.AppTitle = QStringLiteral("BrastelPOS");
    OpenConnections();
    OpenTables();
    g.CurrencyCode = QStringLiteral("NOK");
    bindTillRoutines();
}

} // namespace br::bench
