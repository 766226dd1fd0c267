#pragma once

#include "db/CursorBase.h"
#include "db/PackedRows.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace br {

// A cursor directly on one table, reading it live. Moves read rows ahead in
// the cursor's order by one statement per run of rows, and read again from
// the current row when a write on the connection, a seek, an index change or
// a short while has made the rows read ahead stale.
class TableCursor final : public CursorBase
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
    void FindLast(const QString &criteria, const std::vector<Value> &params) override;
    void FindPrevious(const QString &criteria, const std::vector<Value> &params) override;
    QString Index() const override;
    void setIndex(const QString &indexName) override;
    void Seek(const QString &comparison, const std::vector<Value> &keyValues) override;
    using Recordset::Seek;
    void AddNew() override;
    void Edit() override;
    void Update() override;
    void Delete() override;
    qint64 Bookmark() const override;
    void setBookmark(qint64 bookmark) override;
    Value value(const QString &name) const override;
    Value value(int position) const override;
    void setValue(const QString &name, const Value &v) override;
    int fieldCount() const override;
    QString fieldName(int position) const override;
    bool hasField(const QString &name) const override;
    void Requery() override;
    void Close() override;

private:
    // Pending: on the first row, which is read when first needed (a new
    // cursor, an index change). Gone: the current row was deleted; its values
    // stay as the place the next move starts from.
    enum class Pos { Pending, Before, On, After, Gone };
    struct OrderPart
    {
        QString expr; // quoted column or rowid
        bool desc;
    };
    // One statement of a walk from a place: rows equal on the leading parts
    // and after the place on the next one.
    struct Level
    {
        // Per condition: the part of the order and how it compares: e (= ?),
        // n (IS NULL), G (> ?), L (< ?), Z (IS NULL), U (IS NOT NULL).
        std::string key;
        std::vector<std::pair<int, char>> conds;
        std::vector<Value> binds;
    };
    QString whereOf(const Level &level) const;

    void check() const;
    void refreshInfo() const;
    void readIndex() const;
    void settle() const;
    bool standOnFirst(bool forward) const;
    std::vector<OrderPart> order() const;
    QString orderBy(bool reverse) const;
    sqlite3_stmt *statement(const std::string &key, const std::function<QString()> &make);
    std::vector<Level> levels(bool forward, const std::vector<Value> &place, int parts, bool inclusive) const;
    // Reads up to `limit` rows of the levels in turn into m_read; true when one was read.
    bool read(bool forward, const std::vector<Level> &levels, int limit, const QString &criteria = QString(),
              const std::vector<Value> &criteriaParams = {});
    bool readFirst(bool forward, int limit, const QString &criteria = QString(), const std::vector<Value> &criteriaParams = {});
    bool readRowid(qint64 rowid);
    void takeRead(bool forward, bool toEnd);
    std::vector<Value> place() const;
    bool fresh() const;
    void move(bool forward);
    void find(bool forward, bool fromCurrent, const QString &criteria, const std::vector<Value> &params);
    void standOn(size_t at);
    void noRow(Pos pos);
    int columnOrThrow(const QString &name) const;
    const Value &current(int column) const;
    Value pendingValue(int column) const;

    mutable std::shared_ptr<const TableInfo> m_info;
    mutable quint64 m_generation = 0;
    QString m_table;
    QString m_quoted;
    mutable std::vector<ColumnRead> m_reads;

    QString m_index; // the system's name, "" for none
    mutable QString m_indexedBy; // " INDEXED BY ..." of the current index
    mutable std::string m_indexKey; // its statements' key prefix
    mutable std::vector<int> m_keyColumns;
    mutable std::vector<bool> m_keyDesc;
    mutable std::unordered_map<std::string, sqlite3_stmt *> m_stmts;

    mutable Pos m_pos = Pos::Pending;
    mutable bool m_bof = false;
    mutable bool m_eof = false;

    // Rows read ahead, rowid first, in the order they were read (forward or
    // backward); m_at is the current one.
    mutable PackedRows m_rows;
    mutable size_t m_at = 0;
    mutable bool m_forward = true;
    mutable bool m_toEnd = false; // no row lies beyond the last one read
    mutable int m_want = 1;       // rows to read next
    mutable quint64 m_readVersion = 0;
    mutable qint64 m_readAt = 0; // milliseconds of a monotonic clock
    mutable PackedRows m_read; // what a read brings, until it is taken

    mutable std::vector<Value> m_values; // the current row, read as needed
    mutable std::vector<bool> m_have;

    struct NameSeen
    {
        const QChar *text = nullptr;
        qsizetype size = 0;
        int column = 0;
    };
    mutable std::array<NameSeen, 8> m_namesSeen{};
    mutable size_t m_nextNameSeen = 0;
};

} // namespace br
