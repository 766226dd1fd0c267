#pragma once

namespace br {

// Starting and resetting a sale, and emptying the entry line.
void SaleReset();
void LineReset();

} // namespace br
