#pragma once

#include "db/DbConnection.h"

#include <functional>
#include <memory>
#include <vector>

namespace br {

// The layer's LIKE is a function of its own (the engine's wild cards, no
// regard to case, Norwegian letters), which SQLite cannot serve from an
// index. Where a text column is compared with a pattern that has a fixed
// start, the comparison gets the index range of that start in the
// collation's order beside it: "Description LIKE 'blåbær*'" reads as
// "(Description LIKE 'blåbær*' AND Description >= 'blåbær' COLLATE NOCASE_NO
// AND Description < 'blåbæs' COLLATE NOCASE_NO)", the same rows.
//
// Only where the reading is certain: the column is one of a base table named
// in the statement, with text affinity, the pattern a text or a ? parameter,
// and no operator next to the comparison binds closer than LIKE. Statements
// with views, sub-queries in FROM, WITH or named parameters are left alone.

using TableLookup = std::function<std::shared_ptr<const TableInfo>(const QString &name)>;

// The sites of a statement already in SQLite's form.
std::vector<SqlPlan::LikeSite> findLikeSites(const QString &sql, const TableLookup &tableOf);

// The plan's text with the ranges in; `variant` says per parameter site
// ('1' or '0', in order) whether its pattern has a fixed start.
QString withLikeRanges(const SqlPlan &plan, const QString &variant);

// Whether a pattern value has a fixed start (as SQLite reads it as text).
bool hasLikePrefix(const Value &pattern);

} // namespace br
