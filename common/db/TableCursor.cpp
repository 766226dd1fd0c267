#include "TableCursor.h"

#include "ColumnTypes.h"
#include "SqlDialect.h"

#include <sqlite3.h>

namespace br {

namespace {

DbError noCurrentRow()
{
    return DbError(DbErr::NoCurrentRow, QStringLiteral("No current record."));
}

DbError notEditing()
{
    return DbError(DbErr::NotInEditMode, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
}

} // namespace

TableCursor::TableCursor(std::shared_ptr<DbConnection> conn, const QString &table)
    : m_conn(std::move(conn))
    , m_writer(m_conn)
{
    m_info = m_conn->tableOrThrow(table, DbErr::NoSuchTable);
    m_generation = m_conn->schemaGeneration();
    m_table = m_info->name;
    m_quoted = quoteName(m_table);
    // A new cursor stands on its first row.
    if (first(true, QString(), {}))
        setOn();
}

QString TableCursor::tableName() const
{
    return m_table;
}

void TableCursor::check() const
{
    if (!m_open)
        throw DbError(DbErr::ObjectClosed, QStringLiteral("The recordset is closed."));
    m_conn->ensureOpen();
    refreshInfo();
}

void TableCursor::refreshInfo() const
{
    if (m_generation == m_conn->schemaGeneration())
        return;
    m_info = m_conn->tableOrThrow(m_table, DbErr::NoSuchTable);
    m_generation = m_conn->schemaGeneration();
    m_stmts.clear();
    m_keyColumns.clear();
    m_keyDesc.clear();
    if (!m_index.isEmpty()) {
        const int i = m_info->index(m_index);
        if (i >= 0) {
            for (QString f : m_info->indexes[i].fields) {
                const bool desc = f.startsWith(u'-');
                if (desc || f.startsWith(u'+'))
                    f = f.mid(1);
                m_keyColumns.push_back(m_info->column(f));
                m_keyDesc.push_back(desc);
            }
        }
    }
    // The row as now defined.
    if (!m_row.values.empty() && m_row.values.size() != m_info->columns.size()) {
        sqlite3_stmt *s = m_conn->cached(QStringLiteral("SELECT rowid AS br_rid, * FROM %1 WHERE rowid = ?").arg(m_quoted).toStdString());
        StatementUse use(s);
        sqlite3_bind_int64(s, 1, m_row.rowid);
        if (sqlite3_step(s) == SQLITE_ROW)
            loadRow(s);
        else
            m_row.values.assign(m_info->columns.size(), Value::null());
    }
    if (m_editMode != dbEditNone && m_pending.values.size() != m_info->columns.size()) {
        m_pending.values.resize(m_info->columns.size());
        m_pending.set.resize(m_info->columns.size(), false);
    }
}

std::vector<TableCursor::OrderPart> TableCursor::order() const
{
    std::vector<OrderPart> parts;
    for (size_t i = 0; i < m_keyColumns.size(); ++i)
        parts.push_back({quoteName(m_info->columns[m_keyColumns[i]].name), m_keyColumns[i], bool(m_keyDesc[i])});
    parts.push_back({QStringLiteral("rowid"), -1, false});
    return parts;
}

QString TableCursor::orderBy(bool reverse) const
{
    QStringList items;
    for (const OrderPart &p : order())
        items << p.expr + ((p.desc != reverse) ? QLatin1String(" DESC") : QLatin1String(""));
    return items.join(QLatin1String(", "));
}

sqlite3_stmt *TableCursor::statement(const std::string &key, const std::function<QString()> &make)
{
    auto it = m_stmts.find(key);
    if (it != m_stmts.end())
        return it->second;
    sqlite3_stmt *s = m_conn->cached(make().toStdString());
    m_stmts.emplace(key, s);
    return s;
}

void TableCursor::loadRow(sqlite3_stmt *s) const
{
    m_row.rowid = sqlite3_column_int64(s, 0);
    const size_t n = m_info->columns.size();
    m_row.values.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_row.values[i] = readColumn(s, int(i) + 1, m_info->columns[i].type);
}

bool TableCursor::fetch(sqlite3_stmt *s)
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        loadRow(s);
        return true;
    }
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    return false;
}

bool TableCursor::loadRowid(qint64 rowid)
{
    sqlite3_stmt *s = statement("R", [&] { return QStringLiteral("SELECT rowid AS br_rid, * FROM %1 WHERE rowid = ?").arg(m_quoted); });
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, rowid);
    return fetch(s);
}

std::vector<Value> TableCursor::anchor() const
{
    std::vector<Value> a;
    for (int c : m_keyColumns)
        a.push_back(m_row.values[c]);
    a.push_back(Value(m_row.rowid));
    return a;
}

void TableCursor::setOn()
{
    m_pos = Pos::On;
    m_bof = false;
    m_eof = false;
}

void TableCursor::cancelEdit()
{
    m_editMode = dbEditNone;
    m_pending.clear();
}

bool TableCursor::first(bool forward, const QString &criteria, const std::vector<Value> &criteriaParams)
{
    const QString where = criteria.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(translateSql(criteria));
    const auto make = [&] {
        return QStringLiteral("SELECT rowid AS br_rid, * FROM %1%2 ORDER BY %3 LIMIT 1").arg(m_quoted, where, orderBy(!forward));
    };
    if (criteria.isEmpty()) {
        sqlite3_stmt *s = statement(forward ? "F" : "L", make);
        StatementUse use(s);
        return fetch(s);
    }
    sqlite3_stmt *s = m_conn->prepared(make(), DbConnection::SqlForm::SQLite);
    StatementUse use(s);
    bindAll(s, criteriaParams);
    return fetch(s);
}

bool TableCursor::neighbour(bool forward, const std::vector<Value> &anchorValues, int parts, bool inclusive,
                            const QString &criteria, const std::vector<Value> &criteriaParams)
{
    const std::vector<OrderPart> ord = order();
    // The key of the statement: direction, parts, inclusive and which anchor values are Null.
    std::string key = forward ? "N" : "P";
    key += char('0' + parts);
    key += inclusive ? 'i' : 'x';
    for (int j = 0; j < parts; ++j)
        key += anchorValues[j].isNull() || anchorValues[j].isEmpty() ? '0' : '1';

    std::vector<Value> binds;
    const auto isNull = [&](int j) { return anchorValues[j].isNull() || anchorValues[j].isEmpty(); };
    QStringList selects;
    const QString crit = criteria.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(translateSql(criteria));
    const QString ob = orderBy(!forward);
    const auto sub = [&](const QStringList &conds) {
        selects << QStringLiteral("SELECT * FROM (SELECT rowid AS br_rid, * FROM %1 WHERE %2%3 ORDER BY %4 LIMIT 1)")
                       .arg(m_quoted, conds.join(QLatin1String(" AND ")), crit, ob);
    };
    const auto eq = [&](int j, QStringList &conds, std::vector<Value> &b) {
        if (isNull(j)) {
            conds << ord[j].expr + QLatin1String(" IS NULL");
        } else {
            conds << ord[j].expr + QLatin1String(" = ?");
            b.push_back(anchorValues[j]);
        }
    };
    if (inclusive) {
        QStringList conds;
        for (int j = 0; j < parts; ++j)
            eq(j, conds, binds);
        sub(conds);
        binds.insert(binds.end(), criteriaParams.begin(), criteriaParams.end());
    }
    for (int level = parts - 1; level >= 0; --level) {
        QStringList conds;
        std::vector<Value> b;
        for (int j = 0; j < level; ++j)
            eq(j, conds, b);
        const OrderPart &p = ord[level];
        // "Later in the order" for this part; Null sorts first in ascending order.
        const bool greater = forward != p.desc;
        if (isNull(level)) {
            if (!greater)
                continue; // nothing sorts before Null
            conds << p.expr + QLatin1String(" IS NOT NULL");
        } else if (greater) {
            conds << p.expr + QLatin1String(" > ?");
            b.push_back(anchorValues[level]);
        } else {
            conds << QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(p.expr);
            b.push_back(anchorValues[level]);
        }
        sub(conds);
        binds.insert(binds.end(), b.begin(), b.end());
        binds.insert(binds.end(), criteriaParams.begin(), criteriaParams.end());
    }
    if (selects.isEmpty())
        return false;
    const QString sql = selects.join(QLatin1String(" UNION ALL ")) + QLatin1String(" LIMIT 1");
    sqlite3_stmt *s = criteria.isEmpty() ? statement(key, [&] { return sql; })
                                          : m_conn->prepared(sql, DbConnection::SqlForm::SQLite);
    StatementUse use(s);
    bindAll(s, binds);
    return fetch(s);
}

bool TableCursor::Eof() const
{
    check();
    return m_eof;
}

bool TableCursor::Bof() const
{
    check();
    return m_bof;
}

void TableCursor::MoveFirst()
{
    check();
    cancelEdit();
    if (first(true, QString(), {})) {
        setOn();
        return;
    }
    m_pos = Pos::Before;
    m_bof = m_eof = true;
    throw noCurrentRow();
}

void TableCursor::MoveLast()
{
    check();
    cancelEdit();
    if (first(false, QString(), {})) {
        setOn();
        return;
    }
    m_pos = Pos::Before;
    m_bof = m_eof = true;
    throw noCurrentRow();
}

void TableCursor::MoveNext()
{
    check();
    cancelEdit();
    if (m_eof)
        throw noCurrentRow();
    bool found;
    if (m_pos == Pos::Before)
        found = first(true, QString(), {});
    else
        found = neighbour(true, anchor(), int(order().size()), false, QString(), {});
    if (found) {
        setOn();
    } else {
        m_pos = Pos::After;
        m_eof = true;
        m_bof = false;
    }
}

void TableCursor::MovePrevious()
{
    check();
    cancelEdit();
    if (m_bof)
        throw noCurrentRow();
    bool found;
    if (m_pos == Pos::After)
        found = first(false, QString(), {});
    else
        found = neighbour(false, anchor(), int(order().size()), false, QString(), {});
    if (found) {
        setOn();
    } else {
        m_pos = Pos::Before;
        m_bof = true;
        m_eof = false;
    }
}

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

qint64 TableCursor::AbsolutePosition()
{
    check();
    if (m_pos != Pos::On)
        return -1;
    // The rows before the current one: one count per level of the order.
    const std::vector<OrderPart> ord = order();
    const std::vector<Value> a = anchor();
    QStringList counts;
    std::vector<Value> binds;
    for (int level = int(ord.size()) - 1; level >= 0; --level) {
        QStringList conds;
        for (int j = 0; j < level; ++j) {
            if (a[j].isNull()) {
                conds << ord[j].expr + QLatin1String(" IS NULL");
            } else {
                conds << ord[j].expr + QLatin1String(" = ?");
                binds.push_back(a[j]);
            }
        }
        const OrderPart &p = ord[level];
        if (a[level].isNull()) {
            if (!p.desc)
                continue;
            conds << p.expr + QLatin1String(" IS NOT NULL");
        } else if (p.desc) {
            conds << p.expr + QLatin1String(" > ?");
            binds.push_back(a[level]);
        } else {
            conds << QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(p.expr);
            binds.push_back(a[level]);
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

void TableCursor::FindFirst(const QString &criteria, const std::vector<Value> &params)
{
    check();
    cancelEdit();
    const RowValues keep = m_row;
    m_noMatch = !first(true, criteria, params);
    if (m_noMatch)
        m_row = keep;
    else
        setOn();
}

void TableCursor::FindNext(const QString &criteria, const std::vector<Value> &params)
{
    check();
    cancelEdit();
    const RowValues keep = m_row;
    bool found;
    if (m_pos == Pos::Before)
        found = first(true, criteria, params);
    else if (m_pos == Pos::After)
        found = false;
    else
        found = neighbour(true, anchor(), int(order().size()), false, criteria, params);
    m_noMatch = !found;
    if (found)
        setOn();
    else
        m_row = keep;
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
    if (indexName.isEmpty()) {
        m_index.clear();
    } else {
        const int i = m_info->index(indexName);
        if (i < 0)
            throw DbError(DbErr::NoSuchIndex, QStringLiteral("'%1' is not an index in the table '%2'.").arg(indexName, m_table));
        m_index = m_info->indexes[i].name;
    }
    // Rebuild the key columns and drop the statements of the old order; the
    // cursor then stands on the first row in the new order.
    m_generation = 0;
    refreshInfo();
    if (first(true, QString(), {})) {
        setOn();
    } else {
        m_pos = Pos::Before;
        m_bof = m_eof = true;
    }
}

void TableCursor::Seek(const QString &comparison, const std::vector<Value> &keyValues)
{
    check();
    cancelEdit();
    if (m_index.isEmpty())
        throw DbError(DbErr::NoCurrentIndex, QStringLiteral("Operation invalid without a current index."));
    if (keyValues.empty() || keyValues.size() > m_keyColumns.size())
        throw DbError(DbErr::InvalidArgument,
                      QStringLiteral("Seek takes 1 to %1 key values on the index '%2'.").arg(m_keyColumns.size()).arg(m_index));
    // Keys in the column's stored form; one that does not convert finds nothing.
    std::vector<Value> keys;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        try {
            keys.push_back(toStorage(m_info->columns[m_keyColumns[i]], keyValues[i]));
        } catch (const DbError &) {
            keys.push_back(keyValues[i]);
        }
    }
    const QString op = comparison.trimmed();
    const int parts = int(keys.size());
    bool found;
    if (op == QLatin1String("=")) {
        std::string key = "S";
        for (const Value &k : keys)
            key += k.isNull() ? '0' : '1';
        sqlite3_stmt *s = statement(key, [&] {
            QStringList conds;
            for (int j = 0; j < parts; ++j) {
                const QString col = quoteName(m_info->columns[m_keyColumns[j]].name);
                conds << (keys[j].isNull() ? col + QLatin1String(" IS NULL") : col + QLatin1String(" = ?"));
            }
            return QStringLiteral("SELECT rowid AS br_rid, * FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
                .arg(m_quoted, conds.join(QLatin1String(" AND ")), orderBy(false));
        });
        StatementUse use(s);
        int b = 1;
        for (const Value &k : keys) {
            if (!k.isNull())
                bindValue(s, b++, k);
        }
        found = fetch(s);
    } else if (op == QLatin1String(">=") || op == QLatin1String(">")) {
        found = neighbour(true, keys, parts, op == QLatin1String(">="), QString(), {});
    } else if (op == QLatin1String("<=") || op == QLatin1String("<")) {
        found = neighbour(false, keys, parts, op == QLatin1String("<="), QString(), {});
    } else {
        throw DbError(DbErr::InvalidArgument, QStringLiteral("Seek does not know the comparison '%1'.").arg(comparison));
    }
    m_noMatch = !found;
    if (found) {
        setOn();
    } else {
        m_pos = Pos::After;
        m_eof = true;
        m_bof = false;
    }
}

void TableCursor::AddNew()
{
    check();
    m_editMode = dbEditAdd;
    m_pending.begin(m_info->columns.size());
}

void TableCursor::Edit()
{
    check();
    if (m_pos != Pos::On)
        throw noCurrentRow();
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
        m_lastModified = m_writer.update(*m_info, m_row.rowid, m_pending);
        loadRowid(m_lastModified);
    }
    cancelEdit();
}

void TableCursor::CancelUpdate()
{
    check();
    if (m_editMode == dbEditNone)
        throw notEditing();
    cancelEdit();
}

void TableCursor::Delete()
{
    check();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    cancelEdit();
    m_writer.remove(*m_info, m_row.rowid);
    // The deleted row's keys stay as the place the next move starts from.
    m_pos = Pos::Gone;
}

qint64 TableCursor::Bookmark() const
{
    check();
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return m_row.rowid;
}

void TableCursor::setBookmark(qint64 bookmark)
{
    check();
    cancelEdit();
    const RowValues keep = m_row;
    if (!loadRowid(bookmark)) {
        m_row = keep;
        throw DbError(DbErr::NotABookmark, QStringLiteral("Not a valid bookmark."));
    }
    setOn();
}

qint64 TableCursor::LastModified() const
{
    check();
    if (m_lastModified < 0)
        throw noCurrentRow();
    return m_lastModified;
}

int TableCursor::columnOrThrow(const QString &name) const
{
    const int c = m_info->column(name);
    if (c < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: the table '%1' has no field '%2'.")
                                             .arg(m_table, name));
    return c;
}

Value TableCursor::pendingValue(int column) const
{
    const ColumnSpec &def = m_info->columns[column];
    if (m_pending.set[column])
        return fromStorage(def, m_pending.values[column]);
    if (m_editMode == dbEditInProgress)
        return m_row.values[column];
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
        m_pending.put(column, Value(qint64(sqlite3_column_int64(s, 0))));
        return m_pending.values[column];
    }
    return Value::null();
}

Value TableCursor::value(const QString &name) const
{
    check();
    const int c = columnOrThrow(name);
    if (m_editMode != dbEditNone)
        return pendingValue(c);
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return m_row.values[c];
}

Value TableCursor::value(int position) const
{
    check();
    if (position < 0 || position >= int(m_info->columns.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: field %1.").arg(position));
    if (m_editMode != dbEditNone)
        return pendingValue(position);
    if (m_pos != Pos::On)
        throw noCurrentRow();
    return m_row.values[position];
}

void TableCursor::setValue(const QString &name, const Value &v)
{
    check();
    const int c = columnOrThrow(name);
    if (m_editMode == dbEditNone)
        throw notEditing();
    m_pending.put(c, toStorage(m_info->columns[c], v));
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
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: field %1.").arg(position));
    return m_info->columns[position].name;
}

bool TableCursor::hasField(const QString &name) const
{
    check();
    return m_info->column(name) >= 0;
}

void TableCursor::Requery()
{
    check();
    cancelEdit();
    if (m_pos == Pos::On && loadRowid(m_row.rowid))
        return;
    if (first(true, QString(), {})) {
        setOn();
    } else {
        m_pos = Pos::Before;
        m_bof = m_eof = true;
    }
}

void TableCursor::Close()
{
    m_open = false;
    m_stmts.clear();
    cancelEdit();
}

} // namespace br
