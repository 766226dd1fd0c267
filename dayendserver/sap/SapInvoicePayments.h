#pragma once

namespace br {

// The journal entry of a sale that only pays earlier invoices. The run's
// sales recordset stands on the sale's row.
void PostSalePayments(int ID);

} // namespace br
