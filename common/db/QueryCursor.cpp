#include "QueryCursor.h"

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

bool isKeyword(const QString &w)
{
    static const char *const words[] = {"WHERE", "ORDER", "GROUP", "HAVING", "LIMIT", "JOIN", "INNER", "LEFT", "RIGHT",
                                        "CROSS", "NATURAL", "OUTER", "UNION", "EXCEPT", "INTERSECT", "ON", "USING",
                                        "WINDOW", "FULL"};
    for (const char *k : words) {
        if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct Word
{
    QString text;
    int pos;
    int depth;
};

// Words, quoted names and punctuation of the SQL at their nesting depth.
std::vector<Word> words(const QString &sql)
{
    std::vector<Word> out;
    int depth = 0;
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const int start = i++;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({sql.mid(start, i - start), start, depth});
        } else if (c.isLetterOrNumber() || c == u'_') {
            const int start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$'))
                ++i;
            out.push_back({sql.mid(start, i - start), start, depth});
        } else {
            if (c == u'(')
                ++depth;
            out.push_back({QString(c), i, c == u')' ? depth - 1 : depth});
            if (c == u')')
                --depth;
            ++i;
        }
    }
    return out;
}

bool is(const Word &w, const char *k)
{
    return w.text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
}

QString unquote(const QString &name)
{
    if (name.size() >= 2 && (name.startsWith(u'"') || name.startsWith(u'[') || name.startsWith(u'`')))
        return name.mid(1, name.size() - 2);
    return name;
}

} // namespace

bool findBaseTable(const QString &sql, QString *table, QString *alias, int *insertAt)
{
    const std::vector<Word> w = words(sql);
    if (w.empty() || !is(w[0], "SELECT") || w[0].depth != 0)
        return false;
    size_t k = 1;
    if (k < w.size() && (is(w[k], "DISTINCT")))
        return false;
    if (k < w.size() && is(w[k], "ALL"))
        ++k;
    if (k >= w.size())
        return false;
    *insertAt = w[k].pos;
    size_t from = 0;
    for (size_t j = 1; j < w.size(); ++j) {
        if (w[j].depth != 0)
            continue;
        if (is(w[j], "GROUP") || is(w[j], "UNION") || is(w[j], "EXCEPT") || is(w[j], "INTERSECT")
            || is(w[j], "DISTINCT") || is(w[j], "JOIN") || is(w[j], "HAVING"))
            return false;
        if (from == 0 && is(w[j], "FROM"))
            from = j;
        // An aggregate in the select list makes one row of many.
        if (from == 0 && j + 1 < w.size() && w[j + 1].text == QLatin1String("(")) {
            for (const char *agg : {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT", "FIRST", "LAST"}) {
                if (is(w[j], agg))
                    return false;
            }
        }
    }
    if (from == 0 || from + 1 >= w.size())
        return false;
    const Word &t = w[from + 1];
    if (t.text == QLatin1String("("))
        return false;
    *table = unquote(t.text);
    *alias = QString();
    size_t next = from + 2;
    if (next < w.size() && w[next].text == QLatin1String("."))
        return false; // schema-qualified
    if (next < w.size() && is(w[next], "AS") && next + 1 < w.size()) {
        *alias = unquote(w[next + 1].text);
        next += 2;
    } else if (next < w.size() && !isKeyword(w[next].text) && w[next].text != QLatin1String(";")
               && (w[next].text[0].isLetter() || w[next].text.startsWith(u'"') || w[next].text.startsWith(u'['))) {
        *alias = unquote(w[next].text);
        ++next;
    }
    if (next < w.size() && w[next].text == QLatin1String(","))
        return false;
    return true;
}

QueryCursor::QueryCursor(std::shared_ptr<DbConnection> conn, const QString &sql, const std::vector<Value> &params, int type)
    : m_conn(std::move(conn))
    , m_writer(m_conn)
    , m_sql(sql)
    , m_params(params)
    , m_type(type)
{
    run();
}

void QueryCursor::check() const
{
    if (!m_open)
        throw DbError(DbErr::ObjectClosed, QStringLiteral("The recordset is closed."));
    m_conn->ensureOpen();
}

void QueryCursor::run()
{
    const QString translated = translateSql(m_sql);
    m_base.reset();
    m_baseAlias.clear();
    QString table, alias;
    int insertAt = 0;
    sqlite3_stmt *s = nullptr;
    if (m_type == dbOpenDynaset && findBaseTable(translated, &table, &alias, &insertAt)) {
        m_base = m_conn->table(table);
        if (m_base) {
            m_baseAlias = alias.isEmpty() ? m_base->name : alias;
            QString text = translated;
            text.insert(insertAt, quoteName(m_baseAlias) + QLatin1String(".rowid AS br_rid, "));
            try {
                s = m_conn->prepared(text, DbConnection::SqlForm::SQLite);
            } catch (const DbError &) {
                // A form the base-table reading did not foresee: the query stays read-only.
                m_base.reset();
            }
        }
    }
    if (!s)
        s = m_conn->prepared(translated, DbConnection::SqlForm::SQLite);
    StatementUse use(s);
    bindAll(s, m_params);

    // The columns are read after the first step: a statement kept from
    // before a change of the tables is prepared again by that step.
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_conn->fail(rc);
    const int first = m_base ? 1 : 0;
    const int n = sqlite3_column_count(s);
    m_names.clear();
    m_keys.clear();
    m_baseColumn.clear();
    m_types.clear();
    m_typed.clear();
    for (int i = first; i < n; ++i) {
        m_names.push_back(QString::fromUtf8(sqlite3_column_name(s, i)));
        m_keys.push_back(nameKey(m_names.back()));
        FieldType ft = FieldType::Memo;
        m_typed.push_back(fieldTypeFromDecl(sqlite3_column_decltype(s, i), &ft));
        m_types.push_back(ft);
        int baseCol = -1;
        const char *origin = sqlite3_column_origin_name(s, i);
        const char *otable = sqlite3_column_table_name(s, i);
        if (m_base && origin && otable && nameKey(QString::fromUtf8(otable)) == nameKey(m_base->name))
            baseCol = m_base->column(QString::fromUtf8(origin));
        m_baseColumn.push_back(baseCol);
    }
    m_rows.clear();
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
        Row row;
        if (m_base)
            row.rowid = sqlite3_column_int64(s, 0);
        row.values.reserve(n - first);
        for (int i = first; i < n; ++i) {
            const int c = i - first;
            row.values.push_back(m_typed[c] ? readColumn(s, i, m_types[c]) : readColumnByStorage(s, i));
        }
        m_rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    m_current = m_rows.empty() ? -1 : 0;
    m_editMode = dbEditNone;
}

int QueryCursor::column(const QString &name) const
{
    const QString key = nameKey(name);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key)
            return int(i);
    }
    // "Table.Field" names a column by its origin.
    const int dot = name.indexOf(u'.');
    if (dot > 0 && m_base) {
        const QString t = nameKey(name.left(dot));
        const QString f = nameKey(name.mid(dot + 1));
        if (t == nameKey(m_base->name) || t == nameKey(m_baseAlias)) {
            for (size_t i = 0; i < m_names.size(); ++i) {
                if (m_baseColumn[i] >= 0 && nameKey(m_base->columns[m_baseColumn[i]].name) == f)
                    return int(i);
            }
        }
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == f)
                return int(i);
        }
    }
    return -1;
}

int QueryCursor::columnOrThrow(const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: the query has no field '%1'.").arg(name));
    return c;
}

bool QueryCursor::Eof() const
{
    check();
    return m_current >= qint64(m_rows.size()) || m_rows.empty();
}

bool QueryCursor::Bof() const
{
    check();
    return m_current < 0 || m_rows.empty();
}

void QueryCursor::firstFrom(qint64 from, int step)
{
    qint64 i = from;
    while (i >= 0 && i < qint64(m_rows.size()) && m_rows[i].deleted)
        i += step;
    m_current = i < 0 ? -1 : i >= qint64(m_rows.size()) ? qint64(m_rows.size()) : i;
}

void QueryCursor::MoveFirst()
{
    check();
    m_editMode = dbEditNone;
    firstFrom(0, 1);
    if (m_current < 0 || m_current >= qint64(m_rows.size())) {
        m_current = -1;
        throw noCurrentRow();
    }
}

void QueryCursor::MoveLast()
{
    check();
    m_editMode = dbEditNone;
    firstFrom(qint64(m_rows.size()) - 1, -1);
    if (m_current < 0) {
        throw noCurrentRow();
    }
}

void QueryCursor::MoveNext()
{
    check();
    m_editMode = dbEditNone;
    if (Eof())
        throw noCurrentRow();
    firstFrom(m_current + 1, 1);
}

void QueryCursor::MovePrevious()
{
    check();
    m_editMode = dbEditNone;
    if (Bof())
        throw noCurrentRow();
    firstFrom(m_current - 1, -1);
}

qint64 QueryCursor::RecordCount()
{
    check();
    qint64 n = 0;
    for (const Row &r : m_rows)
        n += r.deleted ? 0 : 1;
    return n;
}

qint64 QueryCursor::AbsolutePosition()
{
    check();
    if (m_current < 0 || m_current >= qint64(m_rows.size()) || m_rows[m_current].deleted)
        return -1;
    qint64 n = 0;
    for (qint64 i = 0; i < m_current; ++i)
        n += m_rows[i].deleted ? 0 : 1;
    return n;
}

bool QueryCursor::matches(const Row &row, const QString &criteria, const std::vector<Value> &params)
{
    // The criteria run over the row's own values, named as the query names
    // them; texts compare as in the tables, without regard to case.
    QStringList cols;
    std::vector<Value> binds;
    for (size_t i = 0; i < m_names.size(); ++i) {
        cols << QStringLiteral("? COLLATE NOCASE_NO AS %1").arg(quoteName(m_names[i]));
        binds.push_back(row.values[i]);
    }
    binds.insert(binds.end(), params.begin(), params.end());
    sqlite3_stmt *s = m_conn->prepared(
        QStringLiteral("SELECT 1 FROM (SELECT %1) WHERE (%2)").arg(cols.join(QLatin1String(", ")), translateSql(criteria)),
        DbConnection::SqlForm::SQLite);
    StatementUse use(s);
    bindAll(s, binds);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    return false;
}

void QueryCursor::FindFirst(const QString &criteria, const std::vector<Value> &params)
{
    check();
    m_editMode = dbEditNone;
    for (qint64 i = 0; i < qint64(m_rows.size()); ++i) {
        if (!m_rows[i].deleted && matches(m_rows[i], criteria, params)) {
            m_current = i;
            m_noMatch = false;
            return;
        }
    }
    m_noMatch = true;
}

void QueryCursor::FindNext(const QString &criteria, const std::vector<Value> &params)
{
    check();
    m_editMode = dbEditNone;
    for (qint64 i = std::max<qint64>(m_current + 1, 0); i < qint64(m_rows.size()); ++i) {
        if (!m_rows[i].deleted && matches(m_rows[i], criteria, params)) {
            m_current = i;
            m_noMatch = false;
            return;
        }
    }
    m_noMatch = true;
}

void QueryCursor::requireUpdatable() const
{
    if (m_type != dbOpenDynaset || !m_base)
        throw DbError(DbErr::ReadOnly, QStringLiteral("Cannot update. The recordset or its query is read-only."));
}

void QueryCursor::AddNew()
{
    check();
    requireUpdatable();
    m_editMode = dbEditAdd;
    m_pending.begin(m_base->columns.size());
}

void QueryCursor::Edit()
{
    check();
    requireUpdatable();
    if (m_current < 0 || m_current >= qint64(m_rows.size()) || m_rows[m_current].deleted)
        throw noCurrentRow();
    m_editMode = dbEditInProgress;
    m_pending.begin(m_base->columns.size());
}

void QueryCursor::refreshRow(Row &row)
{
    sqlite3_stmt *s = m_conn->cached(
        QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoteName(m_base->name)).toStdString());
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, row.rowid);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        row.deleted = true;
        return;
    }
    if (rc != SQLITE_ROW)
        m_conn->fail(rc);
    row.values.resize(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) {
        const int c = m_baseColumn[i];
        if (c >= 0 && c < sqlite3_column_count(s))
            row.values[i] = readColumn(s, c, m_base->columns[c].type);
    }
}

void QueryCursor::Update()
{
    check();
    if (m_editMode == dbEditNone)
        throw notEditing();
    if (m_editMode == dbEditAdd) {
        Row row;
        row.rowid = m_writer.insert(*m_base, m_pending);
        row.values.assign(m_names.size(), Value::null());
        refreshRow(row);
        m_rows.push_back(std::move(row));
        m_lastModified = qint64(m_rows.size()) - 1;
    } else {
        Row &row = m_rows[m_current];
        row.rowid = m_writer.update(*m_base, row.rowid, m_pending);
        refreshRow(row);
        m_lastModified = m_current;
    }
    m_editMode = dbEditNone;
}

void QueryCursor::CancelUpdate()
{
    check();
    if (m_editMode == dbEditNone)
        throw notEditing();
    m_editMode = dbEditNone;
}

void QueryCursor::Delete()
{
    check();
    requireUpdatable();
    if (m_current < 0 || m_current >= qint64(m_rows.size()) || m_rows[m_current].deleted)
        throw noCurrentRow();
    m_editMode = dbEditNone;
    m_writer.remove(*m_base, m_rows[m_current].rowid);
    m_rows[m_current].deleted = true;
}

qint64 QueryCursor::Bookmark() const
{
    check();
    if (m_current < 0 || m_current >= qint64(m_rows.size()) || m_rows[m_current].deleted)
        throw noCurrentRow();
    return m_current;
}

void QueryCursor::setBookmark(qint64 bookmark)
{
    check();
    if (bookmark < 0 || bookmark >= qint64(m_rows.size()) || m_rows[bookmark].deleted)
        throw DbError(DbErr::NotABookmark, QStringLiteral("Not a valid bookmark."));
    m_editMode = dbEditNone;
    m_current = bookmark;
}

qint64 QueryCursor::LastModified() const
{
    check();
    if (m_lastModified < 0)
        throw noCurrentRow();
    return m_lastModified;
}

Value QueryCursor::value(const QString &name) const
{
    check();
    return value(columnOrThrow(name));
}

Value QueryCursor::value(int position) const
{
    check();
    if (position < 0 || position >= int(m_names.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: field %1.").arg(position));
    if (m_editMode != dbEditNone) {
        const int c = m_baseColumn[position];
        if (c >= 0 && m_pending.set[c])
            return fromStorage(m_base->columns[c], m_pending.values[c]);
        if (m_editMode == dbEditAdd)
            return Value::null();
    }
    if (m_current < 0 || m_current >= qint64(m_rows.size()) || m_rows[m_current].deleted)
        throw noCurrentRow();
    return m_rows[m_current].values[position];
}

void QueryCursor::setValue(const QString &name, const Value &v)
{
    check();
    const int position = columnOrThrow(name);
    if (m_editMode == dbEditNone)
        throw notEditing();
    const int c = m_baseColumn[position];
    if (c < 0)
        throw DbError(DbErr::CannotUpdateField, QStringLiteral("The field '%1' cannot be updated.").arg(name));
    m_pending.put(c, toStorage(m_base->columns[c], v));
}

QString QueryCursor::fieldName(int position) const
{
    check();
    if (position < 0 || position >= int(m_names.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Item not found in this collection: field %1.").arg(position));
    return m_names[position];
}

void QueryCursor::Requery()
{
    check();
    run();
}

void QueryCursor::Close()
{
    m_open = false;
    m_rows.clear();
}

} // namespace br
