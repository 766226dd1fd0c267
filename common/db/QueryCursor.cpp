#include "QueryCursor.h"

#include "ColumnTypes.h"
#include "SqlDialect.h"
#include "SqlTokens.h"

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

bool isKeyword(QStringView w)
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

// A significant token of the SQL at its depth in parentheses.
struct Word
{
    SqlToken token;
    int depth;
};

QString unquote(QStringView name)
{
    if (name.size() < 2)
        return name.toString();
    const QChar open = name.front();
    if (open == u'[')
        return name.mid(1, name.size() - 2).toString();
    if (open == u'"' || open == u'`') {
        QString n = name.mid(1, name.size() - 2).toString();
        n.replace(QString(2, open), QString(open));
        return n;
    }
    return name.toString();
}

} // namespace

bool findBaseTable(const QString &sql, QString *table, QString *alias, int *insertAt)
{
    const QStringView text(sql);
    std::vector<Word> w;
    {
        SqlTokenizer tokenizer(text);
        SqlToken t;
        int depth = 0;
        while (tokenizer.nextSignificant(&t)) {
            if (isPunct(text, t, u')'))
                --depth;
            w.push_back({t, depth});
            if (isPunct(text, t, u'('))
                ++depth;
        }
    }
    const auto is = [&](size_t k, const char *word) { return isWord(text, w[k].token, QLatin1String(word)); };
    const auto punct = [&](size_t k, char16_t c) { return isPunct(text, w[k].token, c); };

    if (w.empty() || !is(0, "SELECT") || w[0].depth != 0)
        return false;
    size_t k = 1;
    if (k < w.size() && is(k, "DISTINCT"))
        return false;
    if (k < w.size() && is(k, "ALL"))
        ++k;
    if (k >= w.size())
        return false;
    *insertAt = int(w[k].token.start);
    size_t from = 0;
    for (size_t j = 1; j < w.size(); ++j) {
        if (w[j].depth != 0)
            continue;
        for (const char *word : {"GROUP", "UNION", "EXCEPT", "INTERSECT", "DISTINCT", "JOIN", "HAVING"}) {
            if (is(j, word))
                return false;
        }
        if (from == 0 && is(j, "FROM"))
            from = j;
        // An aggregate in the select list makes one row of many.
        if (from == 0 && j + 1 < w.size() && punct(j + 1, u'(')) {
            for (const char *agg : {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT", "FIRST", "LAST"}) {
                if (is(j, agg))
                    return false;
            }
        }
    }
    if (from == 0 || from + 1 >= w.size())
        return false;
    const SqlToken &t = w[from + 1].token;
    if (t.kind != SqlTokenKind::Word && t.kind != SqlTokenKind::Name)
        return false; // a subquery, or no name
    *table = unquote(tokenText(text, t));
    *alias = QString();
    size_t next = from + 2;
    if (next < w.size() && punct(next, u'.'))
        return false; // schema-qualified
    if (next < w.size() && is(next, "AS") && next + 1 < w.size()) {
        *alias = unquote(tokenText(text, w[next + 1].token));
        next += 2;
    } else if (next < w.size()) {
        const SqlToken &n = w[next].token;
        const QStringView nt = tokenText(text, n);
        const bool name = (n.kind == SqlTokenKind::Word && nt.front().isLetter())
                          || (n.kind == SqlTokenKind::Name && nt.front() != u'`');
        if (name && !(n.kind == SqlTokenKind::Word && isKeyword(nt))) {
            *alias = unquote(nt);
            ++next;
        }
    }
    if (next < w.size() && punct(next, u','))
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
