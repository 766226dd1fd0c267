/*
 * Walks one table's rows in the order of an index, with the rowid settling ties, and edits them
 * through m_writer. Moves, finds and seeks describe the rows beyond a place as Levels; read() runs
 * these into m_read, takeRead() swaps the result into m_rows, and m_at marks the current row
 * there. Calls on rows or fields begin with check(), which takes in a changed schema, and settle()
 * reads the first row if none has been read yet. A move steps within the rows read ahead only
 * while the connection's data version stands and they are under 100 ms old.
 */
#include "db/TableCursor.h"

#include "db/ColumnTypes.h"
#include "db/SqlDialect.h"

#include <sqlite3.h>

#include <algorithm>

#include <time.h>

namespace br {

namespace {

// Rows read ahead stay in use this long at most, so that another
// connection's writes show.
constexpr qint64 freshForMs = 100;

// A clock of a few milliseconds' grain, cheap enough to read at every move.
qint64 coarseMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How many rows a move reads ahead: few after a seek, more as moves go on.
constexpr int firstReadAhead = 8;
// With move() asking for four times as many each time, a steady walk reads 8, 32, 128 and then 512
// rows.
constexpr int mostReadAhead = 512;

// An empty key is taken as Null too, so levels() compares it with IS NULL and binds no value for
// it.
bool isNullKey(const Value &v)
{
    return v.isNull() || v.isEmpty();
}

} // namespace

TableCursor::TableCursor(std::shared_ptr<DbConnection> conn, const QString &table) : CursorBase(std::move(conn))
{
    m_info = m_conn->tableOrThrow(table, DbErr::NoSuchTable);
    m_table = m_info->name;
    m_quoted = quoteName(m_table);
    refreshInfo();
    // A new cursor stands on its first row, read when first needed.
}

QString TableCursor::tableName() const
{
    return m_table;
}

void TableCursor::check() const
{
    checkOpen();
    refreshInfo();
}

// Does nothing until the connection's schema generation changes. Then whatever was worked out from
// the old definition goes: statements, column numbers found by name, key columns and converted
// values. It must run before column numbers or m_stmts are used, which is why check() calls it.
void TableCursor::refreshInfo() const
{
    if (m_generation == m_conn->schemaGeneration())
        return;
    m_info = m_conn->tableOrThrow(m_table, DbErr::NoSuchTable);
    m_generation = m_conn->schemaGeneration();
    m_stmts.clear();
    m_namesSeen.fill(NameSeen{});
    readIndex();
    const size_t columns = m_info->columns.size();
    // Only a new number of columns counts as reshaped: the cells in m_rows then no longer line up
    // with the columns, and the current row has to be read again.
    const bool reshaped = m_reads.size() != columns;
    m_reads.resize(columns);
    for (size_t c = 0; c < columns; ++c)
        m_reads[c] = ColumnRead{m_info->columns[c].type, true};
    m_have.assign(columns, false);
    m_values.resize(columns);
    m_readVersion = 0; // what was read ahead is of the old definition
    // The current row as now defined.
    if (reshaped && (m_pos == Pos::On || m_pos == Pos::Gone) && !m_rows.empty()) {
        const qint64 rowid = m_rows.cell(m_at, 0).integer;
        auto *self = const_cast<TableCursor *>(this);
        if (self->readRowid(rowid)) {
            self->takeRead(true, false);
            self->standOn(0);
        } else {
            // The row is gone from the table. A row of Nulls with its rowid stands in for it, with
            // cells for the new columns, so that place() still has something to read.
            std::vector<Value> nulls(columns + 1, Value::null());
            nulls[0] = Value(rowid);
            m_rows.clear();
            m_rows.append(nulls);
            m_at = 0;
        }
    }
    // An edit under way keeps the values already set; columns added meanwhile start as not set.
    if (m_editMode != dbEditNone && m_pending.values.size() != columns) {
        m_pending.values.resize(columns);
        m_pending.set.resize(columns, false);
    }
}

// Leaves the key columns empty when no index is chosen or the definition no longer has it; the
// order is then by rowid alone.
void TableCursor::readIndex() const
{
    m_keyColumns.clear();
    m_keyDesc.clear();
    m_indexedBy.clear();
    m_indexKey.clear();
    if (m_index.isEmpty())
        return;
    const int i = m_info->index(m_index);
    if (i < 0)
        return;
    for (QString f : m_info->indexes[size_t(i)].fields) {
        // A field of an index may carry its direction in front: "-Year" gives the column Year,
        // descending, while "+Year" and "Year" are ascending.
        const bool desc = f.startsWith(u'-');
        if (desc || f.startsWith(u'+'))
            f = f.mid(1);
        m_keyColumns.push_back(m_info->column(f));
        m_keyDesc.push_back(desc);
    }
    // The walks' plans stay on the index whatever the statistics say.
    m_indexedBy = QLatin1String(" INDEXED BY ") + quoteName(m_info->storedIndexNames[size_t(i)]);
    // The separator keeps the index's name from running into the statement key that statement()
    // adds after it.
    m_indexKey = m_info->storedIndexNames[size_t(i)].toStdString() + '\x1f';
}

void TableCursor::settle() const
{
    if (m_pos == Pos::Pending)
        standOnFirst(true);
}

// With forward false this stands on the last row, as the walk then begins at the other end. In an
// empty table both m_bof and m_eof become true.
bool TableCursor::standOnFirst(bool forward) const
{
    // Reading ahead is a cache of the table: const callers may fill it.
    auto *self = const_cast<TableCursor *>(this);
    if (self->readFirst(forward, firstReadAhead)) {
        // Fewer rows than asked for means the walk reached its end: 5 rows of 8 tell that no sixth
        // exists. The size is read before takeRead() swaps m_read away.
        self->takeRead(forward, m_read.size() < size_t(firstReadAhead));
        self->standOn(0);
        return true;
    }
    m_pos = Pos::Before;
    m_bof = m_eof = true;
    return false;
}

std::vector<TableCursor::OrderPart> TableCursor::order() const
{
    std::vector<OrderPart> parts;
    for (size_t i = 0; i < m_keyColumns.size(); ++i)
        parts.push_back({quoteName(m_info->columns[size_t(m_keyColumns[i])].name), bool(m_keyDesc[i])});
    // The rowid makes every place unique, even among equal keys, so a walk neither repeats nor
    // skips rows with duplicates. SQLite keeps equal index entries in ascending rowid order, so
    // this part needs no sort.
    parts.push_back({QStringLiteral("rowid"), false});
    return parts;
}

QString TableCursor::orderBy(bool reverse) const
{
    QStringList items;
    // Reversing turns every part, the rowid included: Year DESC, rowid becomes Year, rowid DESC.
    // That way the same index serves both directions.
    for (const OrderPart &p : order())
        items << p.expr + ((p.desc != reverse) ? QLatin1String(" DESC") : QLatin1String(""));
    return items.join(QLatin1String(", "));
}

// make() runs only the first time a key is met under the current index, so two different SQL texts
// must never share a key. Values that vary between calls have to be bound, not written into the
// text.
sqlite3_stmt *TableCursor::statement(const std::string &key, const std::function<QString()> &make)
{
    // Kept per index, so that switching between indexes prepares nothing.
    std::string full = m_indexKey;
    full += key;
    auto it = m_stmts.find(full);
    if (it != m_stmts.end())
        return it->second;
    sqlite3_stmt *s = m_conn->cached(make().toStdString());
    m_stmts.emplace(std::move(full), s);
    return s;
}

// The rows after a place in the walk's direction are, in order: those equal
// on every part up to the last and after it on the last part, then those
// equal on the parts before the last but one and after it on that one, and so
// on. Null sorts first in ascending order. `inclusive` takes the rows equal
// on all `parts` first (a seek with >= or <=).
std::vector<TableCursor::Level> TableCursor::levels(bool forward, const std::vector<Value> &place, int parts,
                                                    bool inclusive) const
{
    // With an index on A ascending and the place A = 5, rowid 12, a forward walk gives two levels:
    // A = 5 AND rowid > 12 (key NeG), then A > 5 (key NG). If A is Null there, they are A IS NULL
    // AND rowid > 12 (NnG), then A IS NOT NULL (NU). Keeping them apart instead of joining them
    // with OR lets each one be a single stretch of the index.
    const std::vector<OrderPart> ord = order();
    std::vector<Level> out;
    const auto equal = [&](int upTo, Level &l) {
        for (int j = 0; j < upTo; ++j) {
            const bool isNull = isNullKey(place[size_t(j)]);
            l.conds.emplace_back(j, isNull ? 'n' : 'e');
            // The key records which parts are Null, because IS NULL takes no parameter and so
            // makes a different SQL text.
            l.key += isNull ? 'n' : 'e';
            if (!isNull)
                l.binds.push_back(place[size_t(j)]);
        }
    };
    const auto add = [&](int level, char kind, bool bind) {
        // The direction is part of the key, since the same conditions run with a different ORDER
        // BY each way.
        Level l{forward ? "N" : "P", {}, {}};
        equal(level, l);
        l.key += kind;
        l.conds.emplace_back(level, kind);
        if (bind)
            l.binds.push_back(place[size_t(level)]);
        out.push_back(std::move(l));
    };
    if (inclusive) {
        Level l{forward ? "IN" : "IP", {}, {}};
        equal(parts, l);
        out.push_back(std::move(l));
    }
    // Goes from the last part to the first, so the rows nearest the place come first. A seek may
    // give fewer parts than the order has; the remaining ones are then left free.
    for (int level = parts - 1; level >= 0; --level) {
        // "Later in the walk" for this part: higher values, or lower ones and then Null.
        const bool higher = forward != ord[size_t(level)].desc;
        // Going towards lower values nothing lies beyond Null, so no level is added for this part.
        if (isNullKey(place[size_t(level)])) {
            if (higher)
                add(level, 'U', false);
        } else if (higher) {
            add(level, 'G', true);
        } else {
            add(level, 'L', true);
            // Null rows need a level of their own, as a comparison with < never matches Null; they
            // come after the lowest value.
            add(level, 'Z', false);
        }
    }
    return out;
}

// Writes the conditions in the order of level.conds, so that each question mark meets its value in
// level.binds. A level without conditions gives an empty text, meaning the whole table.
QString TableCursor::whereOf(const Level &level) const
{
    const std::vector<OrderPart> ord = order();
    QStringList conds;
    for (const auto &[part, kind] : level.conds) {
        const QString &expr = ord[size_t(part)].expr;
        switch (kind) {
        case 'e':
            conds << expr + QLatin1String(" = ?");
            break;
        case 'G':
            conds << expr + QLatin1String(" > ?");
            break;
        case 'L':
            conds << expr + QLatin1String(" < ?");
            break;
        case 'U':
            conds << expr + QLatin1String(" IS NOT NULL");
            break;
        default: // n, Z
            conds << expr + QLatin1String(" IS NULL");
            break;
        }
    }
    return conds.join(QLatin1String(" AND "));
}

// Runs the levels in turn until limit rows are found, and tells whether there were any. Only
// m_read is filled; m_rows and the position stay, so a search without a match leaves the current
// row usable.
bool TableCursor::read(bool forward, const std::vector<Level> &levels, int limit, const QString &criteria,
                       const std::vector<Value> &criteriaParams)
{
    m_read.clear();
    m_read.setUtf8Database(m_conn->isUtf8());
    // The rowid comes first in each row, so column c of the table is cell c + 1.
    const int columns = int(m_info->columns.size()) + 1;
    // SQLite packs each row itself, without a call per column, where a
    // function takes that many values.
    const bool packed = columns <= PackedRows::maxRowValues;
    if (packed)
        m_conn->useRowFunction();
    const auto selected = [&] {
        if (!packed)
            return QStringLiteral("rowid AS br_rid, *");
        // ?1 is the target the rows are packed into. SQLite numbers the plain question marks after
        // it from 2, which is where the values are bound below.
        QStringList names{QStringLiteral("?1"), QStringLiteral("rowid")};
        for (const ColumnSpec &c : m_info->columns)
            names << quoteName(c.name);
        return QLatin1String("br_row(") + names.join(QLatin1String(", ")) + QLatin1Char(')');
    };
    // The parentheses keep an OR in the criteria from breaking loose from the conditions joined to
    // it by AND.
    const QString crit = criteria.isEmpty() ? QString() : QLatin1Char('(') + translateSql(criteria) + QLatin1Char(')');
    int count = 0;
    for (const Level &level : levels) {
        const auto make = [&] {
            QString where = whereOf(level);
            if (!crit.isEmpty())
                where = where.isEmpty() ? crit : where + QLatin1String(" AND ") + crit;
            // One arg() call with all the texts fills the markers in a single pass, so a %1 inside
            // the criteria or a name is left alone.
            return QStringLiteral("SELECT %1 FROM %2%3%4 ORDER BY %5 LIMIT ?")
                .arg(selected(), m_quoted + m_indexedBy, where.isEmpty() ? QString() : QLatin1String(" WHERE "), where,
                     orderBy(!forward));
        };
        std::vector<Value> binds = level.binds;
        binds.insert(binds.end(), criteriaParams.begin(), criteriaParams.end());
        sqlite3_stmt *s;
        // Only statements without criteria go through statement(): the level's key says nothing of
        // the criteria's text, so two searches would otherwise share one statement.
        if (crit.isEmpty()) {
            s = statement(level.key, make);
        } else {
            // The statement's parameters as numbered, the rows' target first.
            std::vector<Value> numbered;
            numbered.reserve(binds.size() + 1);
            if (packed)
                numbered.push_back(Value::null());
            numbered.insert(numbered.end(), binds.begin(), binds.end());
            s = m_conn->prepared(make(), DbConnection::SqlForm::SQLite, &numbered);
        }
        StatementUse use(s);
        if (packed)
            m_read.bindTarget(s, 1);
        bindAll(s, binds, packed ? 2 : 1);
        // LIMIT holds the last parameter, so the parameter count is also its number. Each level
        // asks only for what is still wanted: of 32 rows, if the first level gave 20, the next may
        // give 12.
        sqlite3_bind_int(s, sqlite3_bind_parameter_count(s), limit - count);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!packed)
                m_read.append(s, 0, columns);
            ++count;
        }
        if (rc != SQLITE_DONE)
            m_conn->fail(rc);
        // The packer runs once per row given, in order, when no sort comes
        // between: the index gives the order.
        if (packed && m_read.size() != size_t(count))
            throw DbError(DbErr::General, QStringLiteral("Radene i '%1' ble ikke lest i indeksens rekkefølge.").arg(m_table));
        if (count >= limit)
            break;
    }
    return count > 0;
}

// Uses a single level without conditions, so the walk starts at the table's first row, or at its
// last when forward is false. With criteria it gives the first rows that match.
bool TableCursor::readFirst(bool forward, int limit, const QString &criteria, const std::vector<Value> &criteriaParams)
{
    // Built with its key: assigning the key afterwards makes an optimised
    // GCC 12 warn of overlapping copies that cannot happen.
    Level all{forward ? "F" : "L", {}, {}};
    return read(forward, {all}, limit, criteria, criteriaParams);
}

// Leaves the row in m_read, shaped as in a walk with the rowid first, or returns false when there
// is none. The caller takes it over with takeRead(), so a miss does not disturb the current row.
bool TableCursor::readRowid(qint64 rowid)
{
    sqlite3_stmt *s = statement("R", [&] { return QStringLiteral("SELECT rowid AS br_rid, * FROM %1 WHERE rowid = ?").arg(m_quoted); });
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, rowid);
    m_read.clear();
    m_read.setUtf8Database(m_conn->isUtf8());
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        m_read.append(s, 0, int(m_info->columns.size()) + 1);
        return true;
    }
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    return false;
}

// Makes the rows just read the ones in use. The version and time stamped here are what fresh()
// later compares. m_at still refers to the old rows, so standOn() has to follow.
void TableCursor::takeRead(bool forward, bool toEnd)
{
    std::swap(m_rows, m_read);
    m_forward = forward;
    m_toEnd = toEnd;
    m_readVersion = m_conn->dataVersion();
    m_readAt = coarseMs();
}

void TableCursor::standOn(size_t at)
{
    m_at = at;
    m_pos = Pos::On;
    m_bof = false;
    m_eof = false;
    m_have.assign(m_info->columns.size(), false);
}

// Leaves m_rows as it is; only the position and the two flags tell that there is no current row.
void TableCursor::noRow(Pos pos)
{
    m_pos = pos;
    m_eof = pos == Pos::After;
    m_bof = pos == Pos::Before;
}

bool TableCursor::fresh() const
{
    return m_readVersion == m_conn->dataVersion() && coarseMs() - m_readAt < freshForMs;
}

// The current row's place in the order: its key values as stored, and its rowid.
std::vector<Value> TableCursor::place() const
{
    // Needs the position to be On or Gone, as it reads the cells at m_at. Keys are taken in stored
    // form, without the column's type, because they are bound into comparisons with stored values.
    std::vector<Value> p;
    for (int c : m_keyColumns)
        p.push_back(PackedRows::toValue(m_rows.cell(m_at, 1 + c), ColumnRead{}));
    p.push_back(Value(m_rows.cell(m_at, 0).integer));
    return p;
}

bool TableCursor::Eof() const
{
    check();
    settle();
    return m_eof;
}

bool TableCursor::Bof() const
{
    check();
    settle();
    return m_bof;
}

void TableCursor::MoveFirst()
{
    check();
    cancelEdit();
    if (!standOnFirst(true))
        throw noCurrentRow();
}

void TableCursor::MoveLast()
{
    check();
    cancelEdit();
    // The walk runs backwards from the end, so the last row is the first in m_rows and the rows
    // read ahead serve MovePrevious().
    if (!standOnFirst(false))
        throw noCurrentRow();
}

void TableCursor::move(bool forward)
{
    check();
    cancelEdit();
    settle();
    if (forward ? m_eof : m_bof)
        throw noCurrentRow();
    const Pos end = forward ? Pos::After : Pos::Before;
    // Coming back in from beyond the opposite end, there is no place to go on from, so the walk
    // starts anew.
    if (m_pos == (forward ? Pos::Before : Pos::After)) {
        if (readFirst(forward, firstReadAhead)) {
            takeRead(forward, m_read.size() < size_t(firstReadAhead));
            standOn(0);
        } else {
            noRow(end);
        }
        return;
    }
    const bool unchanged = m_readVersion == m_conn->dataVersion();
    if ((m_pos == Pos::On || m_pos == Pos::Gone) && fresh()) {
        const bool along = forward == m_forward;
        if (along && m_at + 1 < m_rows.size()) {
            standOn(m_at + 1);
            return;
        }
        // m_rows lies in the direction it was read. Turning round steps back through the rows
        // already passed, and only at index 0 must the table be read again.
        if (!along && m_at > 0) {
            standOn(m_at - 1);
            return;
        }
        // The last read met the end of the table in this direction, so no query is needed to know
        // that nothing follows.
        if (along && m_toEnd) {
            noRow(end);
            return;
        }
    }
    // Read on from the current row: more rows each time the walk goes on,
    // fewer when writes keep spoiling what was read ahead.
    const bool goingOn = unchanged && forward == m_forward;
    // Age alone does not shrink the read: unchanged looks only at the version. After a find, which
    // leaves m_want at 1, moves the same way ask for 8, then 32. A write in between cuts 128 to
    // 32, and turning round without one starts again at 8.
    m_want = goingOn ? std::clamp(m_want * 4, firstReadAhead, mostReadAhead) : (unchanged ? firstReadAhead : std::max(1, m_want / 4));
    // All key columns and the rowid take part, and not inclusively, so the current row itself is
    // not given again. A deleted row will do as the start, since its cells are still in m_rows.
    if (read(forward, levels(forward, place(), int(m_keyColumns.size()) + 1, false), m_want)) {
        takeRead(forward, m_read.size() < size_t(m_want));
        standOn(0);
    } else {
        noRow(end);
    }
}

void TableCursor::MoveNext()
{
    move(true);
}

void TableCursor::MovePrevious()
{
    move(false);
}

// Counts in the table itself, whatever the position or index. count(*) gives a row even for an
// empty table, so anything but SQLITE_ROW is an error.
qint64 TableCursor::RecordCount()
{
    check();
    sqlite3_stmt *s = statement("C", [&] { return QStringLiteral("SELECT count(*) FROM %1").arg(m_quoted); });
    StatementUse use(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        m_conn->fail(rc);
    return sqlite3_column_int64(s, 0);
}

// Counts from 0 and returns -1 without a current row. The number is worked out by queries at each
// call, so it costs more the further into the table the row lies.
qint64 TableCursor::AbsolutePosition()
{
    check();
    settle();
    if (m_pos != Pos::On)
        return -1;
    // The rows before the current one: one count per level of the order.
    const std::vector<OrderPart> ord = order();
    const std::vector<Value> a = place();
    QStringList counts;
    std::vector<Value> binds;
    // For an index on A ascending and the row A = 5, rowid 12, this adds the rows with A = 5 and a
    // lower rowid to those with A below 5 or Null. If these are 2 and 7, the position is 9.
    for (int level = int(ord.size()) - 1; level >= 0; --level) {
        QStringList conds;
        for (int j = 0; j < level; ++j) {
            if (a[size_t(j)].isNull()) {
                conds << ord[size_t(j)].expr + QLatin1String(" IS NULL");
            } else {
                conds << ord[size_t(j)].expr + QLatin1String(" = ?");
                binds.push_back(a[size_t(j)]);
            }
        }
        const OrderPart &p = ord[size_t(level)];
        if (a[size_t(level)].isNull()) {
            if (!p.desc)
                continue;
            conds << p.expr + QLatin1String(" IS NOT NULL");
        } else if (p.desc) {
            conds << p.expr + QLatin1String(" > ?");
            binds.push_back(a[size_t(level)]);
        } else {
            // Null sorts before every value in ascending order, and < alone would leave those rows
            // out.
            conds << QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(p.expr);
            binds.push_back(a[size_t(level)]);
        }
        counts << QStringLiteral("(SELECT count(*) FROM %1 WHERE %2)").arg(m_quoted, conds.join(QLatin1String(" AND ")));
    }
    if (counts.isEmpty())
        return 0;
    sqlite3_stmt *s = m_conn->cached((QLatin1String("SELECT ") + counts.join(QLatin1String(" + "))).toStdString());
    StatementUse use(s);
    bindAll(s, binds);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        m_conn->fail(rc);
    return sqlite3_column_int64(s, 0);
}

// Reads a single matching row. FindFirst and FindLast search from an end of the table, the other
// two from beyond the current row. Without a match only m_noMatch changes and the cursor stays
// where it was, though an edit under way has been dropped.
void TableCursor::find(bool forward, bool fromCurrent, const QString &criteria, const std::vector<Value> &params)
{
    check();
    cancelEdit();
    settle();
    bool found;
    if (!fromCurrent || m_pos == (forward ? Pos::Before : Pos::After))
        found = readFirst(forward, 1, criteria, params);
    else if (m_pos == (forward ? Pos::After : Pos::Before))
        found = false;
    else
        found = read(forward, levels(forward, place(), int(m_keyColumns.size()) + 1, false), 1, criteria, params);
    m_noMatch = !found;
    if (found) {
        // The search stopped at one row, so whether more follow is unknown: toEnd is false and the
        // next move reads on from here.
        takeRead(forward, false);
        standOn(0);
        m_want = 1;
    }
}

void TableCursor::FindFirst(const QString &criteria, const std::vector<Value> &params)
{
    find(true, false, criteria, params);
}

void TableCursor::FindNext(const QString &criteria, const std::vector<Value> &params)
{
    find(true, true, criteria, params);
}

void TableCursor::FindLast(const QString &criteria, const std::vector<Value> &params)
{
    find(false, false, criteria, params);
}

void TableCursor::FindPrevious(const QString &criteria, const std::vector<Value> &params)
{
    find(false, true, criteria, params);
}

QString TableCursor::Index() const
{
    check();
    return m_index;
}

void TableCursor::setIndex(const QString &indexName)
{
    check();
    cancelEdit();
    // An empty name goes back to rowid order.
    if (indexName.isEmpty()) {
        m_index.clear();
    } else {
        const int i = m_info->index(indexName);
        if (i < 0)
            throw DbError(DbErr::NoSuchIndex, QStringLiteral("'%1' er ikke en indeks i tabellen '%2'.").arg(indexName, m_table));
        m_index = m_info->indexes[size_t(i)].name;
    }
    // The key columns of the new order. The cursor stands on the first row
    // in it, read only when needed: a seek mostly follows at once.
    readIndex();
    // The rows in m_rows follow the former order and must not be stepped through. Pending makes
    // settle() read the first row of the new order.
    m_pos = Pos::Pending;
    m_bof = m_eof = false;
}

void TableCursor::Seek(const QString &comparison, const std::vector<Value> &keyValues)
{
    check();
    cancelEdit();
    if (m_index.isEmpty())
        throw DbError(DbErr::NoCurrentIndex, QStringLiteral("Operasjonen er ugyldig uten en gjeldende indeks."));
    // Fewer keys than the index has columns are allowed and compare its leading columns only.
    if (keyValues.empty() || keyValues.size() > m_keyColumns.size())
        throw DbError(DbErr::InvalidArgument,
                      QStringLiteral("Seek tar 1 til %1 nøkkelverdier på indeksen '%2'.").arg(m_keyColumns.size()).arg(m_index));
    // Keys in the column's stored form; one that does not convert finds nothing.
    std::vector<Value> keys;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        try {
            keys.push_back(toStorage(m_info->columns[size_t(m_keyColumns[i])], keyValues[i]));
        } catch (const DbError &) {
            keys.push_back(keyValues[i]);
        }
    }
    const QString op = comparison.trimmed();
    const int parts = int(keys.size());
    bool forward = true;
    std::vector<Level> walk;
    if (op == QLatin1String("=")) {
        // The inclusive level comes first in the list, so cutting the list to one leaves just the
        // rows equal on the keys given.
        walk = levels(true, keys, parts, true);
        walk.resize(1); // the equal rows only
    } else if (op == QLatin1String(">=") || op == QLatin1String(">")) {
        // On an index of Year and No, both ascending, >= with 2024 takes Year = 2024 from its
        // lowest No, then Year > 2024. With > the first of these is left out.
        walk = levels(true, keys, parts, op == QLatin1String(">="));
    } else if (op == QLatin1String("<=") || op == QLatin1String("<")) {
        // The walk goes backwards, so <= lands on the last of the equal rows in index order, not
        // the first.
        forward = false;
        walk = levels(false, keys, parts, op == QLatin1String("<="));
    } else {
        throw DbError(DbErr::InvalidArgument, QStringLiteral("Seek kjenner ikke sammenligningen '%1'.").arg(comparison));
    }
    const bool found = read(forward, walk, 1);
    m_noMatch = !found;
    if (found) {
        takeRead(forward, false);
        standOn(0);
        m_want = 1;
    } else {
        // Unlike a find, a seek without a match gives up the current row and leaves the cursor
        // past the end.
        noRow(Pos::After);
    }
}

// Needs no current row, so a pending first row stays unread. The position is kept, and Update()
// does not move to the new row but puts what the insert returns in m_lastModified.
void TableCursor::AddNew()
{
    check();
    m_editMode = dbEditAdd;
    m_pending.begin(m_info->columns.size());
}

void TableCursor::Edit()
{
    check();
    settle();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    // Only fields that are set go into m_pending; pendingValue() reads the others from the current
    // row.
    m_editMode = dbEditInProgress;
    m_pending.begin(m_info->columns.size());
}

void TableCursor::Update()
{
    check();
    if (m_editMode == dbEditNone)
        throw notEditing();
    if (m_editMode == dbEditAdd) {
        m_lastModified = m_writer.insert(*m_info, m_pending);
    } else {
        const qint64 oldRowid = m_rows.cell(m_at, 0).integer;
        // Has to be asked before the write, which may itself change the version. It tells whether
        // the rows read ahead were still right up to here.
        const bool unchanged = m_readVersion == m_conn->dataVersion();
        const qint64 rowid = m_writer.update(*m_info, oldRowid, m_pending);
        m_lastModified = rowid;
        // The row as stored: the values written, the others as they were.
        const size_t columns = m_info->columns.size();
        std::vector<QByteArray> owned;
        owned.reserve(columns);
        std::vector<PackedRows::Cell> row;
        m_rows.cells(m_at, row);
        // The row may come back under another rowid. That moves its place in the order just as a
        // new key value does.
        row[0].integer = rowid;
        bool keyChanged = rowid != oldRowid;
        for (size_t c = 0; c < columns; ++c) {
            if (m_pending.set[c]) {
                row[c + 1] = PackedRows::cellOf(m_pending.values[c], owned);
                // With a changed key the neighbours in m_rows no longer are the row's neighbours.
                // m_readVersion is then not renewed, so a changed data version makes the next move
                // read from the new place.
                keyChanged = keyChanged || std::find(m_keyColumns.begin(), m_keyColumns.end(), int(c)) != m_keyColumns.end();
            }
        }
        m_rows.replace(m_at, row);
        m_have.assign(columns, false);
        // The rows read ahead stay right when only this row changed and kept
        // its place in the order.
        if (unchanged && !keyChanged)
            m_readVersion = m_conn->dataVersion();
    }
    // Comes last, so when the writer throws, the edit stays open with its values.
    cancelEdit();
}

void TableCursor::Delete()
{
    check();
    settle();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    // Comes after the test for a current row, so a Delete() that throws for want of one leaves an
    // open edit alone.
    cancelEdit();
    const bool unchanged = m_readVersion == m_conn->dataVersion();
    m_writer.remove(*m_info, m_rows.cell(m_at, 0).integer);
    // The deleted row's keys stay as the place the next move starts from;
    // the rows read ahead stay right.
    m_pos = Pos::Gone;
    if (unchanged)
        m_readVersion = m_conn->dataVersion();
}

qint64 TableCursor::Bookmark() const
{
    check();
    settle();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return m_rows.cell(m_at, 0).integer;
}

void TableCursor::setBookmark(qint64 bookmark)
{
    check();
    cancelEdit();
    // Only m_read has been touched when this throws, so a bookmark that is not found leaves the
    // current row in place. The edit is dropped either way.
    if (!readRowid(bookmark))
        throw DbError(DbErr::NotABookmark, QStringLiteral("Ikke et gyldig bokmerke."));
    takeRead(true, false);
    standOn(0);
    m_want = 1;
}

int TableCursor::columnOrThrow(const QString &name) const
{
    // Loops name the same few fields again and again, mostly by the same
    // literal: known texts are found without hashing.
    for (const NameSeen &seen : m_namesSeen) {
        // The address and length are a quick first test. The name itself is compared too, since
        // the same memory may later hold another text. Column numbers kept here are valid because
        // refreshInfo() empties the list when the schema changes.
        if (seen.text == name.constData() && seen.size == name.size() && m_info->columns[size_t(seen.column)].name == name)
            return seen.column;
    }
    const int c = m_info->column(name);
    if (c >= 0) {
        // The places are used in a ring, so a new name takes over the one filled longest ago.
        m_namesSeen[m_nextNameSeen] = NameSeen{name.constData(), name.size(), c};
        m_nextNameSeen = (m_nextNameSeen + 1) % m_namesSeen.size();
    }
    if (c < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: tabellen '%1' har ikke noe felt '%2'.")
                                             .arg(m_table, name));
    return c;
}

// Converts a cell the first time it is asked for and keeps the result until standOn() or Update()
// clears m_have. The reference points into m_values, so a caller that wants the value after a move
// must copy it.
const Value &TableCursor::current(int column) const
{
    if (!m_have[size_t(column)]) {
        m_values[size_t(column)] = m_rows.value(m_at, column + 1, m_reads[size_t(column)]);
        m_have[size_t(column)] = true;
    }
    return m_values[size_t(column)];
}

// Gives a value already set first, converted back from its stored form. Otherwise an edit shows
// the current row's value, and a new row shows the counter, or Null for other columns.
Value TableCursor::pendingValue(int column) const
{
    const ColumnSpec &def = m_info->columns[size_t(column)];
    if (m_pending.set[size_t(column)])
        return fromStorage(def, m_pending.values[size_t(column)]);
    if (m_editMode == dbEditInProgress)
        return current(column);
    // Takes the higher of the last number SQLite recorded and the highest rowid, plus one: 40 and
    // 42 give 43, and a table with neither gives 1. The coalesce calls are needed because max() of
    // several arguments is Null if one of them is.
    if (column == m_info->counterColumn) {
        // The engine hands out the counter as soon as the row is begun; the
        // value read here is the one the row is stored with.
        sqlite3_stmt *s = m_conn->cached(
            QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                           "coalesce((SELECT max(rowid) FROM %1), 0)) + 1")
                .arg(m_quoted)
                .toStdString());
        StatementUse use(s);
        bindValue(s, 1, Value(m_table));
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW)
            m_conn->fail(rc);
        // Keeping the number in m_pending makes later reads give the same one and passes it to the
        // insert.
        m_pending.put(column, Value(qint64(sqlite3_column_int64(s, 0))));
        return m_pending.values[size_t(column)];
    }
    return Value::null();
}

Value TableCursor::value(const QString &name) const
{
    check();
    const int c = columnOrThrow(name);
    // Tested before settle(), because a new row's fields can be read without a current row, even
    // in an empty table.
    if (m_editMode != dbEditNone)
        return pendingValue(c);
    settle();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return current(c);
}

Value TableCursor::value(int position) const
{
    check();
    if (position < 0 || position >= int(m_info->columns.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: felt %1.").arg(position));
    if (m_editMode != dbEditNone)
        return pendingValue(position);
    settle();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return current(position);
}

void TableCursor::setValue(const QString &name, const Value &v)
{
    check();
    const int c = columnOrThrow(name);
    if (m_editMode == dbEditNone)
        throw notEditing();
    // Converting here means that a value the column does not take is reported when the field is
    // set, not at Update().
    m_pending.put(c, toStorage(m_info->columns[size_t(c)], v));
}

int TableCursor::fieldCount() const
{
    check();
    return int(m_info->columns.size());
}

QString TableCursor::fieldName(int position) const
{
    check();
    if (position < 0 || position >= int(m_info->columns.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: felt %1.").arg(position));
    return m_info->columns[size_t(position)].name;
}

bool TableCursor::hasField(const QString &name) const
{
    check();
    return m_info->column(name) >= 0;
}

// Keeps to the same row by its rowid if it still exists, and otherwise goes to the first. A
// pending cursor has read nothing that could be out of date.
void TableCursor::Requery()
{
    check();
    cancelEdit();
    if (m_pos == Pos::Pending)
        return;
    if (m_pos == Pos::On && readRowid(m_rows.cell(m_at, 0).integer)) {
        takeRead(true, false);
        standOn(0);
        return;
    }
    // The result is ignored, so an empty table gives no error here as it does in MoveFirst().
    standOnFirst(true);
}

void TableCursor::Close()
{
    m_open = false;
    // Only the pointers are dropped; the statements were got from the connection and are not
    // finalised here.
    m_stmts.clear();
    cancelEdit();
    m_rows.release();
    m_read.release();
}

} // namespace br
