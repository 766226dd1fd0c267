#pragma once

#include "DbConnection.h"
#include "Recordset.h"
#include "RowWriter.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

namespace br {

// The fields of one stored row, read from a result row.
struct RowValues
{
    qint64 rowid = 0;
    std::vector<Value> values;
};

// A cursor directly on one table, reading it live.
class TableCursor final : public Recordset
{
public:
    TableCursor(std::shared_ptr<DbConnection> conn, const QString &table);

    int Type() const override { return dbOpenTable; }
    QString tableName() const override;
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
    QString Index() const override;
    void setIndex(const QString &indexName) override;
    void Seek(const QString &comparison, const std::vector<Value> &keyValues) override;
    using Recordset::Seek;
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
    int fieldCount() const override;
    QString fieldName(int position) const override;
    bool hasField(const QString &name) const override;
    void Requery() override;
    void Close() override;
    bool isOpen() const override { return m_open; }

private:
    enum class Pos { Before, On, After, Gone };
    struct OrderPart
    {
        QString expr; // quoted column or rowid
        int column;   // -1 for the rowid
        bool desc;
    };

    void check() const;
    void refreshInfo() const;
    std::vector<OrderPart> order() const;
    QString orderBy(bool reverse) const;
    sqlite3_stmt *statement(const std::string &key, const std::function<QString()> &make);
    bool fetch(sqlite3_stmt *s);
    bool loadRowid(qint64 rowid);
    void loadRow(sqlite3_stmt *s) const;
    std::vector<Value> anchor() const;
    // The first row after (forward) or before the anchor in the cursor's
    // order, looking at the first `parts` parts of the order; `inclusive`
    // takes rows equal to the anchor first.
    bool neighbour(bool forward, const std::vector<Value> &anchorValues, int parts, bool inclusive,
                   const QString &criteria, const std::vector<Value> &criteriaParams);
    bool first(bool forward, const QString &criteria, const std::vector<Value> &criteriaParams);
    void setOn();
    void cancelEdit();
    int columnOrThrow(const QString &name) const;
    Value pendingValue(int column) const;

    std::shared_ptr<DbConnection> m_conn;
    mutable std::shared_ptr<const TableInfo> m_info;
    mutable quint64 m_generation = 0;
    QString m_table;
    QString m_quoted;
    bool m_open = true;

    QString m_index; // the system's name, "" for none
    mutable std::vector<int> m_keyColumns;
    mutable std::vector<bool> m_keyDesc;
    mutable std::unordered_map<std::string, sqlite3_stmt *> m_stmts;

    Pos m_pos = Pos::Before;
    bool m_bof = true;
    bool m_eof = true;
    mutable RowValues m_row; // the current row (the anchor when Gone)
    bool m_noMatch = false;

    int m_editMode = dbEditNone;
    mutable PendingRow m_pending; // filled with the counter when it is read
    RowWriter m_writer;
    qint64 m_lastModified = -1;
};

} // namespace br
