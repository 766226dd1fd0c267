#pragma once

namespace br {

// Brings an order of the accounting system into the open sale (Alt+T): asks
// for the order number, reads the order's lines from the accounting
// database (Options.ConnectStringOLEDB) and enters each as if typed, then
// shows the order's customer in the customer fields without looking it up.
// Nothing happens for an answer that is not a number above 0, nor when the
// accounting system is SAP Business One or GLOBAL. Both queries are read
// before anything is entered: a database that cannot be reached, a query
// that fails or one that passes the time limit (gs().AccountingQueryTimeout)
// is shown to the operator, naming what failed, and the sale stays as it was.
void FetchVBusOrder();

} // namespace br
