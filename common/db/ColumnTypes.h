#pragma once

#include "base/DbTypes.h"
#include "base/Value.h"

#include <QDateTime>
#include <QString>

#include <vector>

struct sqlite3_stmt;

namespace br {

// The declared type that encodes the field type and size, and keeps SQLite's
// affinity right (INT for whole numbers, REAL for fractions, TEXT for texts).
QString declaredType(const ColumnSpec &c);
// The column's full definition in CREATE TABLE / ADD COLUMN, with the checks
// that keep its values to the type and size.
QString columnDefinition(const ColumnSpec &c);
// Reads a declared type back.
void parseDeclaredType(const QString &decl, ColumnSpec *c);
// Whether SQLite keeps a column of this declared type as text.
bool hasTextAffinity(const QString &decl);

// A value converted for storage in the column: Null, whole number, double or
// text. 3421 when it does not convert, 3163 when a text is too long, 3349 out of range.
Value toStorage(const ColumnSpec &c, const Value &v);
// The value a stored value reads as (booleans, dates).
Value fromStorage(const ColumnSpec &c, const Value &stored);
// Binds a value as SQLite would store it (booleans -1/0, dates as ISO text).
void bindValue(sqlite3_stmt *s, int position, const Value &v);
void bindAll(sqlite3_stmt *s, const std::vector<Value> &values, int first = 1);
// The value of a result column, by the field type when known.
Value readColumn(sqlite3_stmt *s, int column, FieldType type);
Value readColumnByStorage(sqlite3_stmt *s, int column);
// Field type from a result column's declared type; false when it has none.
bool fieldTypeFromDecl(const char *decl, FieldType *type);
QString dateToStorage(const QDateTime &dt);
QDateTime dateFromStorage(const QString &text);

} // namespace br
