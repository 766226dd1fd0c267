#pragma once

#include "form/Routine.h"

// The back office's windows that the menus open by name; the app layer binds
// each to its window. Each is shown not modal and has one instance: asked
// again while it is open, the open window comes forward. A routine that is
// not bound yet does nothing, so its menu item opens nothing.
namespace br::routines {

// frmDataEdit2, the database editor over the master-data and sales tables.
inline Routine<void()> ShowDataEditor{"ShowDataEditor"};
// frmEditTrans, the browser of every SalesLines row.
inline Routine<void()> ShowEditTrans{"ShowEditTrans"};
// frmTimeChart and frmTimeChart2, the hourly sales and the customers per hour.
inline Routine<void()> ShowTimeChart{"ShowTimeChart"};
inline Routine<void()> ShowTimeChart2{"ShowTimeChart2"};

} // namespace br::routines
