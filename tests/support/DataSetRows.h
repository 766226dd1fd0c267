#pragma once

#include "base/DbTypes.h"
#include "base/Value.h"
#include "recordset/PersistedRecordset.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace br::test {

// One row of a day-end data set by field name; a field the row lacks is Null.
using DataSetRow = std::map<QString, Value>;

// The fields of a data-set file made from one of the till's tables, but for
// the columns named in `drop` (a file an older till wrote).
inline std::vector<RecordsetField> dataSetFields(const TableSpec &table, const QStringList &drop = {})
{
    std::vector<RecordsetField> fields;
    for (const ColumnSpec &c : table.columns) {
        if (drop.contains(c.name))
            continue;
        RecordsetField f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.type == FieldType::Text ? c.size : 0;
        fields.push_back(f);
    }
    return fields;
}

// Saves the rows as the XML day-end saves a table.
inline void saveDataSet(const TableSpec &table, const std::vector<DataSetRow> &rows, const QString &path,
                        const QStringList &drop = {})
{
    const std::vector<RecordsetField> fields = dataSetFields(table, drop);
    PersistedRecordset rs(fields);
    for (const DataSetRow &row : rows) {
        std::vector<Value> values;
        for (const RecordsetField &f : fields) {
            const auto it = row.find(f.name);
            values.push_back(it == row.end() ? Value::null() : it->second);
        }
        rs.appendRow(values);
    }
    rs.Save(path, PersistFormat::XML);
}

} // namespace br::test
