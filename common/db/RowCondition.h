#pragma once

#include "db/PackedRows.h"
#include "base/Value.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace br {

// A find's criteria, in SQL WHERE form, evaluated over the rows a cursor
// holds as SQLite would evaluate them over those values bound as parameters
// (no type affinity; a text compares with a column's text in the order of
// NOCASE_NO, two constants' texts byte by byte; Null makes a comparison
// unknown). The forms: column names (bare, quoted, [bracketed], or
// Table.Field), texts, numbers, NULL, ? and ?N parameters; =, ==, <>, !=, <,
// <=, >, >=, IS [NOT], IS [NOT] NULL, ISNULL, NOTNULL, [NOT] LIKE, [NOT] IN
// (...), [NOT] BETWEEN ... AND ..., NOT, AND, OR and parentheses.
class RowCondition
{
public:
    // The column of a name, -1 when it names none.
    using ColumnOf = std::function<int(const QString &name)>;

    // criteria: already in SQLite's form (translateSql). nullptr when they use
    // a form left to SQLite (functions, arithmetic, sub-queries, a name that
    // is no column, text that does not parse); 3000 when more parameters are
    // given than the criteria take.
    static std::unique_ptr<RowCondition> parse(const QString &criteria, const std::vector<Value> &params,
                                               const ColumnOf &columnOf);

    bool matches(const PackedRows &rows, size_t row) const;

    // A term "column = constant" that every matching row must meet (the
    // whole criteria, or one of a chain of ANDs): a sorted column can then
    // give the rows to look at. False when there is none.
    bool requiredEquality(int *column, PackedRows::Cell *value) const;

    // SQLite's order of two values that are not Null (numbers before texts;
    // texts in NOCASE_NO's order, or byte by byte): the order equality goes by.
    static int compare(const PackedRows::Cell &a, const PackedRows::Cell &b, bool noCase);

    struct Node;
    ~RowCondition();

private:
    RowCondition() = default;
    std::unique_ptr<Node> m_root;
    std::vector<QByteArray> m_texts; // the constants' bytes
};

} // namespace br
