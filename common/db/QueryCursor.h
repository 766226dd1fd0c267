#pragma once

#include "db/CursorBase.h"
#include "db/PackedRows.h"

#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

namespace br {

// What a query's statement gives: its columns' names, how their values
// read, and which of them come from the base table of a dynaset. Kept with
// the prepared statement.
struct QueryColumns
{
    std::vector<QString> names;
    std::vector<QString> keys;     // the names folded for look-ups
    QHash<QString, int> byName;    // the names as they stand
    std::vector<int> baseColumn;   // per column: the base table's column, or -1
    std::vector<ColumnRead> reads;
};

// A cursor over the rows a query gave when opened, kept packed.
class QueryCursor final : public CursorBase
{
public:
    QueryCursor(std::shared_ptr<DbConnection> conn, const QString &sql, const std::vector<Value> &params, int type);

    int Type() const override { return m_type; }
    QString tableName() const override { return m_base ? m_base->name : QString(); }
    bool Eof() const override;
    bool Bof() const override;
    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    qint64 RecordCount() override;
    qint64 AbsolutePosition() override;
    void FindFirst(const QString &criteria, const std::vector<Value> &params) override;
    void FindNext(const QString &criteria, const std::vector<Value> &params) override;
    void FindLast(const QString &criteria, const std::vector<Value> &params) override;
    void FindPrevious(const QString &criteria, const std::vector<Value> &params) override;
    void AddNew() override;
    void Edit() override;
    void Update() override;
    void Delete() override;
    qint64 Bookmark() const override;
    void setBookmark(qint64 bookmark) override;
    Value value(const QString &name) const override;
    Value value(int position) const override;
    void setValue(const QString &name, const Value &v) override;
    int fieldCount() const override { return int(m_columns->names.size()); }
    QString fieldName(int position) const override;
    bool hasField(const QString &name) const override { return column(name) >= 0; }
    void Requery() override;
    void Close() override;

private:
    void run();
    int column(const QString &name) const;
    int columnOrThrow(const QString &name) const;
    void requireUpdatable() const;
    bool onRow() const;
    qint64 rowCount() const { return qint64(m_rows.size()); }
    void refreshRow(size_t row);
    void firstFrom(qint64 from, int step);
    void find(qint64 from, int step, const QString &criteria, const std::vector<Value> &params);
    const std::vector<quint32> *sortedColumn(int column);
    void unsortRow(size_t row);
    void sortRow(size_t row);
    bool matchesBySql(size_t row, const QString &criteria, const std::vector<Value> &params);

    QString m_sql;
    std::vector<Value> m_params;
    int m_type;

    std::shared_ptr<const TableInfo> m_base; // the table that writes go to
    QString m_baseAlias;
    std::shared_ptr<const QueryColumns> m_columns;

    PackedRows m_rows;
    std::vector<qint64> m_rowids; // of a dynaset's rows
    std::vector<bool> m_deleted;
    qint64 m_deletedCount = 0;
    qint64 m_current = -1; // row index, -1 before the first, size() after the last

    // Finds that ask for a column's value again and again get the column's
    // rows sorted by value (then by place), made at the second such find and
    // kept in step with each row written.
    std::unordered_map<int, std::vector<quint32>> m_sorted;
    std::unordered_map<int, int> m_equalityFinds;
};

// Finds the one base table of a SELECT, and where to put its rowid in the
// select list; false when the query is not of that simple form.
bool findBaseTable(const QString &translatedSql, QString *table, QString *alias, int *insertAt);

} // namespace br
