#pragma once

#include "db/DbConnection.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace br {

// The row an AddNew or Edit builds: values in storage form by the table's
// columns, and which of them were set.
struct PendingRow
{
    std::vector<Value> values;
    std::vector<bool> set;

    void begin(size_t columns)
    {
        values.assign(columns, Value());
        set.assign(columns, false);
    }
    void clear()
    {
        values.clear();
        set.clear();
    }
    void put(int column, Value storage)
    {
        values[size_t(column)] = std::move(storage);
        set[size_t(column)] = true;
    }
};

// Stores single rows of one table by rowid for both kinds of cursor. An
// added row takes the columns that were set and the others' defaults; an
// edited row changes only the columns that were set. Statements are kept
// prepared per set of columns; a cursor's writer serves its one table.
class RowWriter
{
public:
    explicit RowWriter(std::shared_ptr<DbConnection> conn) : m_conn(std::move(conn)) {}

    // Returns the new row's rowid, which is its counter when it has one.
    qint64 insert(const TableInfo &table, const PendingRow &row);
    // Returns the row's rowid afterwards: setting the counter moves the row.
    // 3167 when the row is gone.
    qint64 update(const TableInfo &table, qint64 rowid, const PendingRow &row);
    // A row already gone is no failure.
    void remove(const TableInfo &table, qint64 rowid);

private:
    sqlite3_stmt *statement(const TableInfo &table, char kind, const std::vector<bool> &set);

    std::shared_ptr<DbConnection> m_conn;
    quint64 m_generation = 0;
    QString m_table; // the table of the kept statements
    std::unordered_map<std::string, sqlite3_stmt *> m_stmts; // by kind and columns set
    sqlite3_stmt *m_last = nullptr; // the statement last asked for
    char m_lastKind = 0;
    std::vector<bool> m_lastSet;
};

} // namespace br
