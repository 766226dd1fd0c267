#pragma once

namespace br {

// The open-order search window frmFindOrder, shown not modal (one window).
void FindOrderForm();

} // namespace br
