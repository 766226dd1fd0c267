#pragma once

namespace br {

// The fetches of products and prices, and of customers and salespeople, from
// the accounting system. Silent leaves out the questions and messages of an
// operator-run import. True when the import ran to its end.
bool ImportProductsVBus(bool Silent);
bool ImportCustomersVBus(bool Silent);

} // namespace br
