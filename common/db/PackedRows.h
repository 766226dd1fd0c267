#pragma once

#include "base/DbTypes.h"
#include "base/Value.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace br {

// How a column's values are read: by the field type of its declared type,
// or, without one, by how each value is stored.
struct ColumnRead
{
    FieldType type = FieldType::Memo;
    bool typed = false;
};

// Result rows kept about as compact as SQLite keeps them in its file: per row
// a header of one code per column (kind and size) and the values' bytes,
// texts as UTF-8 until they are read. Rows are appended in blocks that never
// move, so a row stays where it is while others are added.
class PackedRows
{
public:
    enum class Kind : quint8 { Null, Integer, Real, Text };
    // One stored value; `text` points into the row's bytes.
    struct Cell
    {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        const char *text = nullptr;
        int size = 0;
    };

    PackedRows() = default;
    PackedRows(const PackedRows &) = delete;
    PackedRows &operator=(const PackedRows &) = delete;
    PackedRows(PackedRows &&) = default;
    PackedRows &operator=(PackedRows &&) = default;

    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    // Drops the rows; the memory is kept for the next ones.
    void clear();
    // Drops the rows and gives back the memory.
    void release();
    // Gives back what the row index holds beyond its rows.
    void shrink();
    // Makes room in the row index for `rows` rows, so that it does not grow
    // by copies while they are appended.
    void reserveRows(size_t rows) { m_rows.reserve(rows); }

    // Appends the statement's current row: `count` columns from `first`. With
    // `reads`, a typed column's value is kept in the form it reads as and is
    // bound in (a boolean as -1/0, a fraction column's whole number as a
    // double, a date as its ISO text), so that comparisons with the kept
    // values go as they would with the values read.
    void append(sqlite3_stmt *s, int first, int count, const std::vector<ColumnRead> *reads = nullptr);
    // Appends SQLite values, as append() of a statement's columns does.
    void append(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads = nullptr);
    // Appends values in their bound form.
    void append(const std::vector<Value> &values);
    // Appends cells; texts may point into rows held here.
    void append(const std::vector<Cell> &cells);
    // A value's bound form; a text's bytes are kept in `owned`.
    static Cell cellOf(const Value &v, std::vector<QByteArray> &owned);

    // The SQL function br_row(?, v1, v2, ...): appends the values v1... to
    // the rows bound as its first argument (bindTarget) and gives Null. In a
    // statement's result it packs each row as SQLite makes it, without a call
    // per column. At most maxRowValues values.
    static void registerRowFunction(sqlite3 *db);
    void bindTarget(sqlite3_stmt *s, int position);
    static constexpr int maxRowValues = 126;
    // Gives the row new values; the old bytes stay until clear().
    void replace(size_t row, const std::vector<Value> &values);
    void replace(size_t row, const std::vector<Cell> &cells);

    // Texts of a UTF-8 database are kept as SQLite holds them, unconverted.
    void setUtf8Database(bool utf8) { m_utf8 = utf8; }

    Cell cell(size_t row, int column) const;
    void cells(size_t row, std::vector<Cell> &out) const;
    Value value(size_t row, int column, const ColumnRead &read) const;
    std::vector<Value> values(size_t row, const std::vector<ColumnRead> &reads) const;

    // The value as the column reads it (as readColumn would give it).
    static Value toValue(const Cell &c, const ColumnRead &read);

private:
    char *reserve(size_t bytes);
    bool appendDirect(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads);
    void appendCells(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads);
    const char *commit(const std::vector<Cell> &cells, size_t textBytes);
    static void normalize(Cell &c, FieldType type, std::vector<QByteArray> &owned);

    static constexpr size_t minBlockSize = 1024;
    static constexpr size_t maxBlockSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_block = 0; // the block being filled
    size_t m_used = 0;  // bytes used of it
    std::vector<const char *> m_rows;
    std::vector<Cell> m_cells; // scratch of append
    std::vector<sqlite3_value *> m_values;
    bool m_utf8 = false;
};

} // namespace br
