#pragma once

#include "base/DbTypes.h"
#include "base/Value.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace br {

// Length of a text column that is created without a size.
inline constexpr int DefaultTextSize = 50;

// Every table of the till's database at the current schema, columns and
// indexes included. With useSAP the customer numbers (Customers.ID,
// Sales.CustomerID, PriceMatrix.CustNo) are texts of 50 and the tax codes
// texts of 20; otherwise both are Long.
const std::vector<TableSpec> &currentSchema(bool useSAP = false);

// Case-insensitive look-ups in a schema; nullptr when there is none.
const TableSpec *findTable(const std::vector<TableSpec> &schema, const QString &name);
const ColumnSpec *findColumn(const TableSpec &table, const QString &name);

// The indexes that the index rebuilds throw away and create again, per table.
struct TableIndexSet
{
    QString table;
    std::vector<IndexSpec> indexes; // in the order of creation
};

// The five tables in the order of the start-up's rebuild: Customers,
// Products, Sales, SalesLines, PriceMatrix. The back office walks the same
// sets in its own table order through rebuiltIndexesOf().
const std::vector<TableIndexSet> &rebuiltIndexes();
// The set of one table (case-insensitive); empty for a table the rebuilds leave alone.
const std::vector<IndexSpec> &rebuiltIndexesOf(const QString &table);

// The accounts of Options that are the company's text codes with SAP
// Business One (whole numbers otherwise).
const QStringList &sapTextAccountColumns();

// The values of the one Options row that a new database ships with, by
// column: every number and flag has one; texts not listed stay Null.
std::vector<std::pair<QString, Value>> optionsTemplateRow(bool useSAP = false);

} // namespace br
