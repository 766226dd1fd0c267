#pragma once

namespace br {

// The fetches of products and prices, and of customers and salespeople, from
// the accounting system. Silent leaves out the questions and messages of an
// operator-run import. True when the import ran to its end.
bool ImportProductsVBus(bool Silent);
bool ImportCustomersVBus(bool Silent);
// Brings products, sub-products, scan codes and price rules up to date
// without emptying their tables; the till goes on. True when the run went
// ahead (Yes, or silent).
bool UpdateProductsVBus(bool Silent);

} // namespace br
