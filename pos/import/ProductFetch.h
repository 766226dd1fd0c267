#pragma once

#include <QString>

namespace br {

// The fixed query of the single product fetch over the accounting system's
// own tables: one row per product with the Products map's column names, its
// one parameter the product number.
QString productFetchQuery();

} // namespace br
