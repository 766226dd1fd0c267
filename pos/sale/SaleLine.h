#pragma once

namespace br {

// Adding the entry line to the open sale.
void AddSalesLine(int AddLineType);

} // namespace br
