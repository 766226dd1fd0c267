#pragma once

#include <QString>

namespace br {

// The fetches of products and prices, and of customers and salespeople, from
// the accounting system. Silent leaves out the questions and messages of an
// operator-run import. True when the import ran to its end.
bool ImportProductsVBus(bool Silent);
bool ImportCustomersVBus(bool Silent);
// The salespeople, run by the customer import as its last step, whatever
// became of the customers once the operator said Yes.
void ImportSelBuyVBus(bool Silent);

// Brings the product of that number from the accounting system's own tables
// into Products, replacing the till's row of that number whole or adding it,
// and says so; no question, no window, no index rebuild, open sale or not.
void GetSpecificProductVBus(const QString &number);

// The accounting system's sub-products, read by the full import and the
// update alike.
inline constexpr const char *SubProductsQuery = "SELECT ProdNo, SubProd, NoPerStr FROM Struct";

// Brings products, sub-products, scan codes and price rules up to date
// without emptying their tables; the till goes on. True when the run went
// ahead (Yes, or silent).
bool UpdateProductsVBus(bool Silent);

} // namespace br
