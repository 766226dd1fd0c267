#pragma once

#include "base/Value.h"

#include <QString>

#include <map>

namespace br {

class Database;
class Recordset;

// The Options row as it stood when a day-end run began: read once, looked up
// by column name without regard to case. What the run writes to the row
// (its counters) does not change the snapshot.
class OptionsSnapshot
{
public:
    OptionsSnapshot() = default;
    // Every column of the cursor's current row (3021 without one).
    explicit OptionsSnapshot(const Recordset &options);
    // The row as stored now, read with a query of its own: a table cursor
    // keeps the values of its current row while SQL changes the row or a
    // rollback undoes a change.
    static OptionsSnapshot read(Database &db);

    // The column's value as stored; DbError 3265 for a column the row lacks.
    Value value(const QString &column) const;
    // Null, blank and not a number give 0.
    double number(const QString &column) const;
    // The same, rounded to a whole number.
    qint64 whole(const QString &column) const;
    // "" for Null.
    QString text(const QString &column) const;
    // A switch the settings dialog stores from a check box: set only when it
    // holds True (-1); 1, other values and Null are not set.
    bool isSet(const QString &column) const;

    // Sets a column (tests and benchmarks build a run without the table).
    void set(const QString &column, const Value &value);

private:
    std::map<QString, Value> m_values; // lower-case name
};

} // namespace br
