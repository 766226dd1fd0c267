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
std::vector<IndexSpec> salesLinesIndexes();

} // namespace br
