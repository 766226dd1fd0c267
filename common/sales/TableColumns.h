#pragma once

#include "base/DbTypes.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// Short ways to write a table's columns and indexes, for the definitions of
// the till's tables.
namespace br::columns {

// Sizes of the template's text columns whose length is ours to choose:
// numbers and codes, names and descriptions, free texts typed by an operator.
inline constexpr int CodeSize = 50;
inline constexpr int NameSize = 128;
inline constexpr int FreeTextSize = 255;

inline ColumnSpec col(const QString &name, FieldType type)
{
    ColumnSpec c;
    c.name = name;
    c.type = type;
    return c;
}

inline ColumnSpec text(const QString &name, int size)
{
    ColumnSpec c = col(name, FieldType::Text);
    c.size = size;
    return c;
}

inline ColumnSpec lng(const QString &name) { return col(name, FieldType::Long); }
inline ColumnSpec integer(const QString &name) { return col(name, FieldType::Integer); }
inline ColumnSpec dbl(const QString &name) { return col(name, FieldType::Double); }
inline ColumnSpec date(const QString &name) { return col(name, FieldType::Date); }
inline ColumnSpec boolean(const QString &name) { return col(name, FieldType::Boolean); }
inline ColumnSpec memo(const QString &name) { return col(name, FieldType::Memo); }

inline ColumnSpec counter(const QString &name)
{
    ColumnSpec c = lng(name);
    c.autoIncrement = true;
    return c;
}

// The customer number is a Long, or with SAP Business One a text of 50.
inline ColumnSpec customerNo(const QString &name, bool useSAP)
{
    return useSAP ? text(name, 50) : lng(name);
}

// Tax codes are the accounting system's: 3 with Visma Business, "U1" with SAP.
inline ColumnSpec taxCode(const QString &name, bool useSAP)
{
    return useSAP ? text(name, 20) : lng(name);
}

inline void add(std::vector<ColumnSpec> &to, std::initializer_list<ColumnSpec> cols)
{
    to.insert(to.end(), cols);
}

inline IndexSpec index(const QString &name, const QStringList &fields)
{
    IndexSpec i;
    i.name = name;
    i.fields = fields;
    return i;
}

} // namespace br::columns
