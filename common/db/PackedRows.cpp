/*
 * Stores rows of values in a compact byte form inside large blocks, with one pointer per row. Rows
 * come from a statement, from the SQL function br_row or from values and cells made by the caller;
 * they are written by appendDirect() or commit() and read by walking the code bytes in cell() and
 * cells(). Both writers take room with reserve() and raise m_used once the row is complete.
 * Written rows are not moved, but clear() lets their bytes be overwritten and release() frees
 * them, so text pointers in cells read from here end with either.
 */
#include "db/PackedRows.h"

#include "db/ColumnTypes.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace br {

namespace {

// A row: the number of values (a varint), one code byte per value, then the
// values' bytes. Codes: 0 Null, 1-4 a whole number of 1, 2, 4 or 8 bytes
// (little-endian), 5 a double, 6 a text (its length as a varint, then its
// UTF-8 bytes).
enum Code : unsigned char { NullCode, Int8, Int16, Int32, Int64, RealCode, TextCode };

// Seven bits a byte, the lowest first, with the top bit set on all but the last: 300 becomes AC
// 02. A 64-bit number takes at most 10 bytes.
char *putVarint(char *p, quint64 v)
{
    while (v >= 0x80) {
        *p++ = char(0x80 | (v & 0x7F));
        v >>= 7;
    }
    *p++ = char(v);
    return p;
}

// Moves p past the number. It has no end to check against, so p must stand at something
// putVarint() wrote.
quint64 getVarint(const char *&p)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= quint64(b & 0x7F) << shift;
        if (b < 0x80)
            return v;
        shift += 7;
    }
}

// Writes a whole number in the fewest bytes it fits and its code.
char *putInteger(char *p, char *code, qint64 v)
{
    int width;
    // The ranges are signed: 127 takes one byte, 128 already two.
    if (v >= -128 && v <= 127) {
        *code = char(Int8);
        width = 1;
    } else if (v >= -32768 && v <= 32767) {
        *code = char(Int16);
        width = 2;
    } else if (v >= -2147483648LL && v <= 2147483647LL) {
        *code = char(Int32);
        width = 4;
    } else {
        *code = char(Int64);
        width = 8;
    }
    std::memcpy(p, &v, size_t(width)); // little-endian: the low bytes
    return p + width;
}

char *putReal(char *p, char *code, double v)
{
    *code = char(RealCode);
    std::memcpy(p, &v, 8);
    return p + 8;
}

char *putText(char *p, char *code, const char *text, int size)
{
    *code = char(TextCode);
    p = putVarint(p, quint64(size));
    // An empty text may come with a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(p, text, size_t(size));
    return p + size;
}

// "yyyy-MM-dd HH:mm:ss" or the same with milliseconds other than 000: the
// form dateToStorage writes, which reads back unchanged.
bool isStoredDateForm(const char *t, int n)
{
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (n != 19 && n != 23)
        return false;
    for (int i = 0; i < n; ++i) {
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i])
            return false;
    }
    // The longer form with 000 is refused because the stored form leaves zero milliseconds out;
    // such a text has to be rewritten.
    return n == 19 || std::memcmp(t + 20, "000", 3) != 0;
}

} // namespace

void PackedRows::clear()
{
    // The blocks are kept and filled again from the first, so a refill of similar size needs no
    // new memory for them.
    m_rows.clear();
    m_block = 0;
    m_used = 0;
}

void PackedRows::release()
{
    clear();
    // The swap gives back the list's memory, which clearing a vector keeps.
    std::vector<const char *>().swap(m_rows);
    m_blocks.clear();
    m_blockSizes.clear();
}

void PackedRows::shrink()
{
    m_rows.shrink_to_fit();
}

// Returns room for `bytes` without marking it used: until the caller raises m_used, the next call
// may hand out the same place.
char *PackedRows::reserve(size_t bytes)
{
    // When a row does not fit, the rest of the block is left unused until clear() starts over.
    for (; m_block < m_blocks.size(); ++m_block, m_used = 0) {
        if (m_used + bytes <= m_blockSizes[m_block])
            return m_blocks[m_block].get() + m_used;
    }
    // Blocks grow with what is held, so a small result takes little and a
    // large one wastes at most the end of its last block.
    size_t held = 0;
    for (size_t b : m_blockSizes)
        held += b;
    // A new block is as large as all earlier ones together, within the two limits, but at least as
    // large as the row needs.
    const size_t size = std::max(bytes, std::clamp(held, minBlockSize, maxBlockSize));
    m_blocks.emplace_back(new char[size]);
    m_blockSizes.push_back(size);
    m_block = m_blocks.size() - 1;
    m_used = 0;
    return m_blocks.back().get();
}

const char *PackedRows::commit(const std::vector<Cell> &cells, size_t textBytes)
{
    // The count takes at most 10 bytes. The 14 for each value cover its code byte and either 8
    // bytes of number or the length of a text, which is at most 5 bytes for an int.
    const size_t n = cells.size();
    // Room enough for the longest form of every value.
    char *start = reserve(10 + n * 14 + textBytes);
    char *codes = putVarint(start, n);
    // The values start after all n code bytes; both parts are filled side by side.
    char *p = codes + n;
    for (const Cell &c : cells) {
        switch (c.kind) {
        case Kind::Null:
            *codes = char(NullCode);
            break;
        case Kind::Integer:
            p = putInteger(p, codes, c.integer);
            break;
        case Kind::Real:
            p = putReal(p, codes, c.real);
            break;
        case Kind::Text:
            p = putText(p, codes, c.text, c.size);
            break;
        }
        ++codes;
    }
    // Counts only the bytes written, so the surplus of the estimate goes to the next row.
    m_used += size_t(p - start);
    return start;
}

void PackedRows::append(sqlite3_stmt *s, int first, int count, const std::vector<ColumnRead> *reads)
{
    m_values.resize(size_t(count));
    // One call into the statement a column; the values are read at once, on
    // this thread.
    for (int i = 0; i < count; ++i)
        m_values[size_t(i)] = sqlite3_column_value(s, first + i);
    append(m_values.data(), count, reads);
}

void PackedRows::append(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads)
{
    // The second way starts from the values again and takes the same room, as the first marks
    // nothing used when it gives up.
    if (!appendDirect(values, count, reads))
        appendCells(values, count, reads);
}

// Writes the row straight into the block, in one pass over the values; false
// (nothing kept) when it does not fit what is left of the block or a date
// must be rewritten.
bool PackedRows::appendDirect(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads)
{
    char *start = reserve(10 + size_t(count) * 14);
    // Read after reserve(), which may have moved on to another block.
    const char *end = m_blocks[m_block].get() + m_blockSizes[m_block];
    char *codes = putVarint(start, quint64(count));
    char *p = codes + count;
    for (int i = 0; i < count; ++i) {
        sqlite3_value *v = values[i];
        int type = sqlite3_value_type(v);
        // Memo stands in for an untyped column, as it causes no conversion below.
        const FieldType field = reads && (*reads)[size_t(i)].typed ? (*reads)[size_t(i)].type : FieldType::Memo;
        // Any number other than zero becomes -1, so 1, 2.5 and -1 are all stored as the same
        // single byte.
        if (field == FieldType::Boolean && (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
            *codes++ = char(Int8);
            *p++ = char(sqlite3_value_double(v) != 0.0 ? -1 : 0);
            continue;
        }
        // Only the type is changed here; sqlite3_value_double() then turns the whole number 5 into
        // 5.0.
        if (type == SQLITE_INTEGER && (field == FieldType::Double || field == FieldType::Single || field == FieldType::Currency))
            type = SQLITE_FLOAT;
        switch (type) {
        case SQLITE_NULL:
            *codes = char(NullCode);
            break;
        case SQLITE_INTEGER:
            p = putInteger(p, codes, sqlite3_value_int64(v));
            break;
        case SQLITE_FLOAT:
            p = putReal(p, codes, sqlite3_value_double(v));
            break;
        default: { // a text, or a blob, which reads as the text of its bytes
            // A UTF-8 database's text is taken as the bytes it is: asking
            // for text would copy it to end it with a zero.
            const char *text = type == SQLITE_TEXT && !m_utf8 ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                                              : static_cast<const char *>(sqlite3_value_blob(v));
            // Asked for after the text or blob, because the fetch may convert the value and the
            // size must be that of the result.
            const int size = sqlite3_value_bytes(v);
            if (field == FieldType::Date && !isStoredDateForm(text, size))
                return false;
            // Leaves room for this text, its length and 9 bytes for every value from this one on,
            // so later numbers need no check. With 3 values, a first text of 100 bytes needs 100 +
            // 10 + 27 = 137 bytes.
            if (end - p < size + 10 + (count - i) * 9)
                return false;
            p = putText(p, codes, text, size);
            break;
        }
        }
        ++codes;
    }
    // Only here does the row count; an earlier return leaves m_used and m_rows as they were.
    m_used += size_t(p - start);
    m_rows.push_back(start);
    return true;
}

// Gathers the values first, so the texts can be measured and dates rewritten before room is taken.
void PackedRows::appendCells(sqlite3_value **values, int count, const std::vector<ColumnRead> *reads)
{
    m_cells.resize(size_t(count));
    std::vector<QByteArray> owned; // texts made here, alive until committed
    size_t textBytes = 0;
    for (int i = 0; i < count; ++i) {
        Cell &c = m_cells[size_t(i)];
        sqlite3_value *v = values[i];
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            c.kind = Kind::Null;
            break;
        case SQLITE_INTEGER:
            c.kind = Kind::Integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.kind = Kind::Real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
            c.kind = Kind::Text;
            c.text = reinterpret_cast<const char *>(sqlite3_value_text(v));
            c.size = sqlite3_value_bytes(v);
            break;
        default: // a blob reads as the text of its bytes
            c.kind = Kind::Text;
            c.text = static_cast<const char *>(sqlite3_value_blob(v));
            c.size = sqlite3_value_bytes(v);
            break;
        }
        if (reads && (*reads)[size_t(i)].typed)
            normalize(c, (*reads)[size_t(i)].type, owned);
        // Summed after normalize(), which may have replaced a date's text by one of another
        // length.
        if (c.kind == Kind::Text)
            textBytes += size_t(c.size);
    }
    m_rows.push_back(commit(m_cells, textBytes));
}

// A typed column's value in the form it reads as and is bound in.
void PackedRows::normalize(Cell &c, FieldType type, std::vector<QByteArray> &owned)
{
    switch (type) {
    case FieldType::Boolean:
        if (c.kind == Kind::Integer || c.kind == Kind::Real) {
            const bool truth = c.kind == Kind::Integer ? c.integer != 0 : c.real != 0.0;
            c.kind = Kind::Integer;
            c.integer = truth ? -1 : 0;
        }
        break;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        if (c.kind == Kind::Integer) {
            c.kind = Kind::Real;
            c.real = double(c.integer);
        }
        break;
    case FieldType::Date:
        if (c.kind == Kind::Text && !isStoredDateForm(c.text, c.size)) {
            const QDateTime dt = dateFromStorage(QString::fromUtf8(c.text, c.size));
            // A text that is no date stays as it was, so nothing is lost and toValue() can still
            // return it as text.
            if (dt.isValid()) {
                owned.push_back(dateToStorage(dt).toUtf8());
                // The pointer stays good when `owned` grows, since moving a QByteArray does not
                // move its bytes.
                c.text = owned.back().constData();
                c.size = int(owned.back().size());
            }
        }
        break;
    default:
        break;
    }
}

namespace {

// SQLite compares this name when the pointer is fetched, so binding and function must use the same
// one.
constexpr const char *rowsPointerType = "br_packed_rows";

void rowFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Null unless the first argument was bound by bindTarget(); an ordinary SQL value cannot pass
    // as a pointer.
    auto *rows = static_cast<PackedRows *>(sqlite3_value_pointer(argv[0], rowsPointerType));
    if (!rows) {
        sqlite3_result_error(ctx, "br_row() takes the rows it fills first", -1);
        return;
    }
    // No column types are given here, so values are kept as SQLite hands them over; the conversion
    // is left to toValue().
    rows->append(argv + 1, argc - 1);
    sqlite3_result_null(ctx);
}

} // namespace

// Must run on a connection before a statement that calls br_row is prepared there. The -1 allows
// any number of arguments, hence rows of any width.
void PackedRows::registerRowFunction(sqlite3 *db)
{
    // Not deterministic: it must run once for each row given, in order.
    sqlite3_create_function(db, "br_row", -1, SQLITE_UTF8, nullptr, rowFunction, nullptr, nullptr);
}

void PackedRows::bindTarget(sqlite3_stmt *s, int position)
{
    // No destructor is given, so the caller keeps ownership, and this object must stay in place
    // while the statement can run with the binding.
    sqlite3_bind_pointer(s, position, this, rowsPointerType, nullptr);
}

// A text cell points into `owned`, which has to live until the cell has been committed. Empty and
// Null both give a null cell, so the difference between them is not stored.
PackedRows::Cell PackedRows::cellOf(const Value &v, std::vector<QByteArray> &owned)
{
    Cell c;
    switch (v.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        break;
    case Value::Type::Boolean:
        c.kind = Kind::Integer;
        c.integer = v.toBool() ? -1 : 0;
        break;
    case Value::Type::Integer:
        c.kind = Kind::Integer;
        c.integer = v.toInteger();
        break;
    case Value::Type::Double:
        c.kind = Kind::Real;
        c.real = v.toDouble();
        break;
    case Value::Type::Text:
    case Value::Type::DateTime:
        owned.push_back(v.isText() ? v.toText().toUtf8() : dateToStorage(v.toDateTime()).toUtf8());
        c.kind = Kind::Text;
        c.text = owned.back().constData();
        c.size = int(owned.back().size());
        break;
    }
    return c;
}

void PackedRows::append(const std::vector<Value> &values)
{
    std::vector<QByteArray> owned;
    owned.reserve(values.size());
    std::vector<Cell> cells;
    cells.reserve(values.size());
    for (const Value &v : values)
        cells.push_back(cellOf(v, owned));
    append(cells);
}

void PackedRows::append(const std::vector<Cell> &cells)
{
    size_t textBytes = 0;
    for (const Cell &c : cells)
        textBytes += c.kind == Kind::Text ? size_t(c.size) : 0;
    m_rows.push_back(commit(cells, textBytes));
}

// Writes the new row behind the others and points the old place at it, as its length may differ.
// The old bytes stay unused until clear(). `row` must already exist.
void PackedRows::replace(size_t row, const std::vector<Value> &values)
{
    append(values);
    m_rows[row] = m_rows.back();
    m_rows.pop_back();
}

// The old row's bytes are not touched, so the cells may still point at its texts while the new row
// is written.
void PackedRows::replace(size_t row, const std::vector<Cell> &cells)
{
    append(cells);
    m_rows[row] = m_rows.back();
    m_rows.pop_back();
}

namespace {

// Reads the value at p (of its code) and moves p past it.
PackedRows::Cell readCell(unsigned char code, const char *&p)
{
    using Kind = PackedRows::Kind;
    PackedRows::Cell c;
    switch (code) {
    case NullCode:
        break;
    case Int8: {
        qint8 v;
        // Copied rather than read through a cast, because values lie packed without alignment.
        std::memcpy(&v, p, 1);
        c.kind = Kind::Integer;
        c.integer = v;
        p += 1;
        break;
    }
    case Int16: {
        qint16 v;
        std::memcpy(&v, p, 2);
        c.kind = Kind::Integer;
        c.integer = v;
        p += 2;
        break;
    }
    case Int32: {
        qint32 v;
        std::memcpy(&v, p, 4);
        c.kind = Kind::Integer;
        c.integer = v;
        p += 4;
        break;
    }
    case Int64:
        c.kind = Kind::Integer;
        std::memcpy(&c.integer, p, 8);
        p += 8;
        break;
    case RealCode:
        c.kind = Kind::Real;
        std::memcpy(&c.real, p, 8);
        p += 8;
        break;
    default:
        c.kind = Kind::Text;
        c.size = int(getVarint(p));
        // Points into the block without a copy and without a closing zero, so it must be used with
        // its size.
        c.text = p;
        p += c.size;
        break;
    }
    return c;
}

} // namespace

// Finds a value by adding up the sizes of those before it. With codes 1, 6 and 5, column 2 lies
// after one byte, a text length and that text. `column` must be below the row's count; it is not
// checked.
PackedRows::Cell PackedRows::cell(size_t row, int column) const
{
    const char *p = m_rows[row];
    const quint64 n = getVarint(p);
    const auto *codes = reinterpret_cast<const unsigned char *>(p);
    const char *payload = p + n;
    for (int k = 0; k < column; ++k) {
        switch (codes[k]) {
        case NullCode:
            break;
        case Int8:
            payload += 1;
            break;
        case Int16:
            payload += 2;
            break;
        case Int32:
            payload += 4;
            break;
        case TextCode:
            // getVarint() first moves payload past the length; the right side is evaluated before
            // the addition, so the text's size is added to the moved pointer.
            payload += getVarint(payload);
            break;
        default:
            // Covers Int64 and RealCode, both 8 bytes long.
            payload += 8;
            break;
        }
    }
    return readCell(codes[column], payload);
}

// Reads the row in one pass, as readCell() moves payload on each time; calling cell() for each
// column would walk the earlier values again.
void PackedRows::cells(size_t row, std::vector<Cell> &out) const
{
    const char *p = m_rows[row];
    const quint64 n = getVarint(p);
    const auto *codes = reinterpret_cast<const unsigned char *>(p);
    const char *payload = p + n;
    out.resize(size_t(n));
    for (quint64 k = 0; k < n; ++k)
        out[size_t(k)] = readCell(codes[k], payload);
}

// Converts by column type where the stored kind allows it; otherwise the value comes back by its
// kind, so a text in a Boolean column is returned as text.
Value PackedRows::toValue(const Cell &c, const ColumnRead &read)
{
    if (c.kind == Kind::Null)
        return Value::null();
    if (read.typed) {
        switch (read.type) {
        case FieldType::Boolean:
            if (c.kind == Kind::Integer)
                return Value(c.integer != 0);
            if (c.kind == Kind::Real)
                return Value(c.real != 0.0);
            break;
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long:
            break;
        case FieldType::Currency:
        case FieldType::Single:
        case FieldType::Double:
            if (c.kind == Kind::Integer)
                return Value(double(c.integer));
            break;
        case FieldType::Date:
            if (c.kind == Kind::Text) {
                const QDateTime dt = dateFromStorage(QString::fromUtf8(c.text, c.size));
                if (dt.isValid())
                    return Value(dt);
            }
            break;
        case FieldType::Text:
        case FieldType::Memo:
            break;
        }
    }
    switch (c.kind) {
    case Kind::Integer:
        return Value(c.integer);
    case Kind::Real:
        return Value(c.real);
    case Kind::Text:
        return Value(QString::fromUtf8(c.text, c.size));
    case Kind::Null:
        break;
    }
    return Value::null();
}

Value PackedRows::value(size_t row, int column, const ColumnRead &read) const
{
    return toValue(cell(row, column), read);
}

// The number of reads decides how many columns are returned, so it must not be larger than the
// row's count.
std::vector<Value> PackedRows::values(size_t row, const std::vector<ColumnRead> &reads) const
{
    std::vector<Value> out;
    out.reserve(reads.size());
    for (size_t i = 0; i < reads.size(); ++i)
        out.push_back(value(row, int(i), reads[i]));
    return out;
}

} // namespace br
