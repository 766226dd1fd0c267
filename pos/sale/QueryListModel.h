#pragma once

#include "db/Database.h"
#include "db/Recordset.h"
#include "base/Value.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace br {

// The rows of one table that a search gives, as a read-only item model for a
// list. It reads one page of rows when a search runs and the next page each
// time the view scrolls to the end of what it holds. Each page is a query of
// its own (the rows after the last one held, in the list's order, with the
// row's own number breaking ties), so no read stays open on the connection
// between pages and a writer is never kept waiting by the list.
//
// A type-ahead search that lands far beyond the rows read does not read the
// rows between: the list learns its length from one COUNT and the row's
// place from a COUNT of the rows before it in the order, and from then on
// holds only a window of rows around what is asked for. A row outside the
// window is read on demand: by keyset from the window's edge when it is next
// to it, by its place otherwise; the rows farthest from it are dropped, so
// what the list keeps stays flat however far the operator goes.
class QueryListModel : public QAbstractTableModel
{
public:
    // How a column shows its numbers: as the value's own text, "Fixed" (two
    // decimals, no grouping), "Standard" (two decimals, grouped) or "General
    // Number" (as many decimals as needed, no grouping); Norwegian decimal comma.
    enum class Format { Text, Fixed, Standard, GeneralNumber };
    struct Column
    {
        QString caption;
        QString field; // empty: the column shows nothing
        Format format = Format::Text;
    };
    struct SortTerm
    {
        QString field;
        bool descending = false;
    };

    QueryListModel(QString table, std::vector<Column> columns, QObject *parent = nullptr);

    // The connection the list reads through; nullptr drops the rows.
    void setDatabase(std::shared_ptr<Database> db);
    const std::shared_ptr<Database> &database() const { return m_db; }

    // Runs a search: the rows where `where` holds (every row when it is
    // empty), its values bound to its ? marks, in the order of `order`. Reads
    // the first page. A failure (DbError) leaves the list as it was.
    void setQuery(const QString &where, const std::vector<Value> &params, const std::vector<SortTerm> &order);
    // Runs the last search again from its first page.
    void requery();

    // The sort terms of a sort clause ("Name", "ID DESC, Name"): only terms
    // that name a column of the table, with ASC or DESC, are kept; the others
    // are left out. Names come back as the table spells them.
    std::vector<SortTerm> sortTerms(const QString &clause) const;

    const Column &column(int col) const { return m_columns.at(std::size_t(col)); }
    // Unbinds a column (an empty field) or binds it anew; the next search reads it.
    void setColumnField(int col, const QString &field);

    // The whole row as stored now, read afresh; nullptr for a row out of
    // range or one that is no longer in the table.
    std::unique_ptr<Recordset> record(int row) const;
    // The rowid of a row of the list, which names it whatever its other
    // columns hold; 0 for a row out of range.
    qint64 rowidAt(int row) const;

    // The type-ahead search: the first row from fromRow on (from the first
    // row when fromRow is -1), in the list's order, whose value in that
    // column begins with the prefix (no regard to case; wild-card characters
    // stand for themselves). One query finds it; a row a few pages beyond
    // the rows read is reached by reading the rows up to it, a farther one
    // by counting (see above). -1 when no row matches.
    int findPrefix(int col, const QString &prefix, int fromRow);

    // The rows kept in memory now: the rows read, or the window.
    int rowsInMemory() const { return int(m_rows.size()); }

    int pageSize() const { return m_pageSize; }
    void setPageSize(int rows) { m_pageSize = std::max(rows, 1); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    // The text a value shows in a column of that format.
    static QString formatValue(const Value &value, Format format);

protected:
    // For a model that writes its rows (EditableTableModel): the rows known
    // so far (read, or counted once the list holds a window), each known by
    // its rowid; a row out of the window is read when asked for.
    const QString &table() const { return m_table; }
    int heldRows() const { return m_count >= 0 ? m_count : int(m_rows.size()); }
    // The value a column shows for a known row; Null for an unbound column.
    Value heldValue(int row, int col) const;
    // Reads a known row again as stored; false when it is no longer in the table.
    bool rereadRow(int row);
    // Adds the row of that rowid after the rows known, as stored.
    void appendRowid(qint64 rowid);
    void dropHeldRow(int row);
    // True once the last page has been read or the rows have been counted.
    bool allRowsRead() const { return m_atEnd; }
    // The row of that rowid in the list, reached as findPrefix reaches the
    // row it finds; -1 when it is not in the search's rows.
    int placeRowid(qint64 rowid);
    // Rows a model shows after the last row of the table once every row has
    // been read (a row for adding a new one); their insertion is told then.
    virtual int rowsAfterEnd() const { return 0; }

private:
    struct Row
    {
        qint64 rowid = 0;
        std::vector<Value> values; // by Search::fields
    };
    // The row of that rowid with the search's fields; nullopt when it is gone.
    std::optional<Row> readRow(qint64 rowid) const;
    void markAtEnd();
    struct Search
    {
        QString where;
        std::vector<Value> params;
        std::vector<SortTerm> order;
        QStringList fields;          // the fields read: the columns' and the sort's
        std::vector<int> columnField; // per column: its place in fields, -1 for none
        std::vector<int> sortField;   // per sort term: its place in fields
        bool backward = false;        // the row's own number breaks ties downwards
    };

    std::vector<Row> readPage(const Search &search, const Row *after) const;
    // The search in the opposite order: its rows after a row are the rows
    // before it in the search's order.
    static Search reversed(const Search &search);
    // The rows before `before` in the search's order, nearest first.
    std::vector<Row> readBefore(const Row &before, int limit) const;
    // How many rows come before `row` in the search's order.
    qint64 countBefore(const Row &row) const;
    qint64 countAll() const;
    // Makes the row (in the counted list) one the window holds; false when
    // it cannot be read.
    bool ensureRow(int row) const;
    const Row *rowAt(int row) const;
    // Moves to a window: the rows counted, the window at `at` holding `row`.
    void holdWindowAt(int at, Row row);
    int windowLimit() const { return std::max(8 * m_pageSize, 256); }
    // The rows of the search that meet the conditions too, in its order; no
    // limit for 0.
    std::vector<Row> readRows(const Search &search, QStringList conditions, std::vector<Value> params,
                              int limit, qint64 offset = 0) const;
    qint64 countRows(const Search &search, QStringList conditions, std::vector<Value> params) const;
    // Where a row found by a search stands in the list (see placeRowid).
    int placeFound(Row found);
    QString sortColumn(const Search &search, std::size_t term) const;
    // The rows after `after` (or at it and after) in the search's order.
    QString afterCondition(const Search &search, const Row &after, bool inclusive, std::vector<Value> &params) const;
    void lowerBound(const Search &search, const Row &after, bool inclusive, QStringList &conditions,
                    std::vector<Value> &params) const;

    QString m_table;
    std::vector<Column> m_columns;
    std::shared_ptr<Database> m_db;
    int m_pageSize = 64;

    Search m_search;
    // The rows held: every row read from the first on, or once counted
    // (m_count >= 0) a window of rows from m_first on.
    mutable std::vector<Row> m_rows;
    mutable int m_first = 0;
    int m_count = -1;
    bool m_atEnd = true;
};

} // namespace br
