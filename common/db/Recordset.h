#pragma once

#include "db/DbError.h"
#include "base/Value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace br {

class Recordset;

// Cursor kinds by the engine's numbers.
constexpr int dbOpenTable = 1;       // table cursor: index, Seek, current row kept
constexpr int dbOpenDynaset = 2;     // query snapshot, written through to its one base table
constexpr int dbOpenSnapshot = 4;    // query snapshot, read-only
constexpr int dbOpenForwardOnly = 8; // query snapshot, read-only

// Edit modes (EditMode()).
constexpr int dbEditNone = 0;
constexpr int dbEditInProgress = 1;
constexpr int dbEditAdd = 2;

// One field of the current row by name: reads give the value, assignment
// writes it into the pending AddNew/Edit row. rs.Fields("Qty") = 3;
class FieldRef
{
public:
    FieldRef(Recordset &rs, QString name) : m_rs(rs), m_name(std::move(name)) {}
    operator Value() const;
    Value value() const;
    FieldRef &operator=(const Value &v);
    FieldRef &operator=(const FieldRef &other) { return *this = other.value(); }

private:
    Recordset &m_rs;
    QString m_name;
};

// A cursor over a table or over the rows of a query. Every failure is a
// DbError with the engine's number: reading a field without a current row is
// 3021, an unknown field name 3265, a value that does not convert to the
// column's type 3421 (raised at the assignment, before Update).
//
// Table cursors (dbOpenTable) read the table live: moves follow the current
// index (rowid order when none is set), Seek finds the first row in index
// order. A row added with AddNew/Update does not become current; set
// setBookmark(LastModified()) to stand on it, its counter filled. Moves read
// a few rows ahead and use them until a write on the connection or a moment
// passes; a write by another connection shows from then on.
//
// Query cursors (dbOpenDynaset/Snapshot/ForwardOnly) read every row of the
// query when opened (or requeried), kept packed as SQLite gave them; later
// writes to the table do not change what they yield. A dynaset is updatable when its SQL reads one base table
// (SELECT ... FROM <table> [alias] ..., no join, GROUP BY, DISTINCT or UNION);
// its writes go to that table's row and the cursor's copy of the row is
// refreshed from it. Otherwise writes raise 3027.
class Recordset
{
public:
    virtual ~Recordset();

    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    virtual int Type() const = 0;
    // The table of a table cursor, the base table of an updatable dynaset, else "".
    virtual QString tableName() const = 0;

    // End of rows / before the first row; both true on an empty cursor.
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    virtual void MoveFirst() = 0;   // 3021 when there are no rows
    virtual void MoveLast() = 0;    // 3021 when there are no rows
    virtual void MoveNext() = 0;    // 3021 when already past the last row
    virtual void MovePrevious() = 0; // 3021 when already before the first row

    virtual qint64 RecordCount() = 0;
    // Zero-based position of the current row in the cursor's order; -1 without one.
    virtual qint64 AbsolutePosition() = 0;

    // The row by a criteria text in SQL WHERE form: the first or last in the
    // cursor's order, or the next or previous from the current row. NoMatch()
    // tells whether one was found (the position is kept when not). A query
    // cursor looks through the rows it holds without asking the database
    // (the common forms; others, such as functions, go to SQLite row by row);
    // a table cursor asks the table from the current row on.
    virtual void FindFirst(const QString &criteria, const std::vector<Value> &params = {}) = 0;
    virtual void FindNext(const QString &criteria, const std::vector<Value> &params = {}) = 0;
    virtual void FindLast(const QString &criteria, const std::vector<Value> &params = {}) = 0;
    virtual void FindPrevious(const QString &criteria, const std::vector<Value> &params = {}) = 0;
    virtual bool NoMatch() const = 0;

    // Table cursors only (3251 on a query cursor).
    virtual QString Index() const;
    // Sets the current index ("" for none) and stands on the first row in its
    // order; 3015 when the table has no such index.
    virtual void setIndex(const QString &indexName);
    // Finds the first row in the current index's order whose key compares so
    // with the given values ("=", ">=", ">", "<=", "<"; fewer values than key
    // fields match on the leading fields). Needs a current index (3019).
    // NoMatch() tells; without a match there is no current row.
    virtual void Seek(const QString &comparison, const std::vector<Value> &keyValues);
    void Seek(const QString &comparison, std::initializer_list<Value> keyValues)
    {
        Seek(comparison, std::vector<Value>(keyValues));
    }

    // Writes. Update stores the row: an added row gets its counter here.
    virtual void AddNew() = 0;
    virtual void Edit() = 0;        // 3021 without a current row
    virtual void Update() = 0;      // 3020 without AddNew/Edit
    virtual void CancelUpdate() = 0;
    virtual void Delete() = 0;      // 3021 without a current row; leaves no current row
    virtual int EditMode() const = 0;

    // Bookmarks identify a row of this cursor (the rowid for a table cursor).
    virtual qint64 Bookmark() const = 0;    // 3021 without a current row
    virtual void setBookmark(qint64 bookmark) = 0;
    virtual qint64 LastModified() const = 0; // the row last added or edited; 3021 when none

    // Fields of the current row (or of the pending AddNew/Edit row).
    FieldRef Fields(const QString &name) { return FieldRef(*this, name); }
    virtual Value value(const QString &name) const = 0;
    virtual Value value(int position) const = 0;
    virtual void setValue(const QString &name, const Value &v) = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int position) const = 0;
    virtual bool hasField(const QString &name) const = 0;

    // Reads the rows again (query cursors) or leaves the current row (table cursors).
    virtual void Requery() = 0;
    // After Close every call but Close raises 3420.
    virtual void Close() = 0;
    virtual bool isOpen() const = 0;

protected:
    Recordset() = default;
};

} // namespace br
