#pragma once

#include "DbConnection.h"
#include "Recordset.h"
#include "RowWriter.h"

#include <memory>
#include <vector>

namespace br {

// A cursor over the rows a query gave when opened.
class QueryCursor final : public Recordset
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
    bool NoMatch() const override { return m_noMatch; }
    void AddNew() override;
    void Edit() override;
    void Update() override;
    void CancelUpdate() override;
    void Delete() override;
    int EditMode() const override { return m_editMode; }
    qint64 Bookmark() const override;
    void setBookmark(qint64 bookmark) override;
    qint64 LastModified() const override;
    Value value(const QString &name) const override;
    Value value(int position) const override;
    void setValue(const QString &name, const Value &v) override;
    int fieldCount() const override { return int(m_names.size()); }
    QString fieldName(int position) const override;
    bool hasField(const QString &name) const override { return column(name) >= 0; }
    void Requery() override;
    void Close() override;
    bool isOpen() const override { return m_open; }

private:
    struct Row
    {
        qint64 rowid = 0;
        bool deleted = false;
        std::vector<Value> values;
    };

    void check() const;
    void run();
    int column(const QString &name) const;
    int columnOrThrow(const QString &name) const;
    void requireUpdatable() const;
    void refreshRow(Row &row);
    void firstFrom(qint64 from, int step);
    bool matches(const Row &row, const QString &criteria, const std::vector<Value> &params);

    std::shared_ptr<DbConnection> m_conn;
    RowWriter m_writer;
    QString m_sql;
    std::vector<Value> m_params;
    int m_type;
    bool m_open = true;

    std::shared_ptr<const TableInfo> m_base; // the table that writes go to
    QString m_baseAlias;
    std::vector<QString> m_names;
    std::vector<QString> m_keys;           // the names folded for look-ups
    std::vector<int> m_baseColumn;         // per result column: the base table's column, or -1
    std::vector<FieldType> m_types;
    std::vector<bool> m_typed;

    std::vector<Row> m_rows;
    qint64 m_current = -1; // row index, -1 before the first, size() after the last
    bool m_noMatch = false;

    int m_editMode = dbEditNone;
    PendingRow m_pending; // by base table column
    qint64 m_lastModified = -1;
};

// Finds the one base table of a SELECT, and where to put its rowid in the
// select list; false when the query is not of that simple form.
bool findBaseTable(const QString &translatedSql, QString *table, QString *alias, int *insertAt);

} // namespace br
