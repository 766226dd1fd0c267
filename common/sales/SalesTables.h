#pragma once

#include "base/DbTypes.h"

#include <vector>

namespace br {

// The till's sales (table Sales) and their lines (SalesLines) at the current
// schema, as every program that reads them knows them. With useSAP the
// customer number is a text of 50 and the tax code a text of 20; otherwise
// both are Long. The indexes are those the index rebuilds make again.
TableSpec salesTable(bool useSAP);
TableSpec salesLinesTable(bool useSAP);
std::vector<IndexSpec> salesIndexes();
// The kind of a sale and its settlement, by which the start finds its
// till's unfinished sales without reading every sale.
IndexSpec salesTypeIndex();
std::vector<IndexSpec> salesLinesIndexes();

} // namespace br
