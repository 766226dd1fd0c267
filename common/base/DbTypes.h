#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace br {

// Field types by the engine's type numbers, which the schema upgrade and the
// table definitions compare against.
enum class FieldType : int {
    Boolean = 1,
    Byte = 2,
    Integer = 3,  // 16 bits
    Long = 4,     // 32 bits
    Currency = 5,
    Single = 6,
    Double = 7,
    Date = 8,
    Text = 10,    // with a size of 1 to 255 characters
    Memo = 12,
};

// One column of a table as the schema defines it.
struct ColumnSpec
{
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;            // Text: the most characters; 0 for the other types
    bool autoIncrement = false; // a Long counter filled when the row is added
    bool required = false;
    bool allowZeroLength = true;
};

// One index of a table. No index the system creates is primary or unique,
// but the engine layer honours both flags for tables that ask for them.
struct IndexSpec
{
    QString name;
    QStringList fields; // a leading '-' marks a descending field
    bool primary = false;
    bool unique = false;
};

struct TableSpec
{
    QString name;
    std::vector<ColumnSpec> columns;
    std::vector<IndexSpec> indexes;
};

} // namespace br
