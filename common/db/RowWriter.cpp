/*
 * Builds, keeps and runs the single-row INSERT, UPDATE and DELETE statements behind a cursor's
 * edits. insert, update and remove each ask statement() for a prepared statement, bind to it and
 * step it once. statement() tries the one last used, then the kept ones, and only then writes new
 * SQL. Names in that SQL and values bound to it both follow the set flags from column 0 up, so the
 * two orders must change together.
 */
#include "db/RowWriter.h"

#include "db/ColumnTypes.h"

#include <QStringList>

#include <sqlite3.h>

namespace br {

sqlite3_stmt *RowWriter::statement(const TableInfo &table, char kind, const std::vector<bool> &set)
{
    // Statements name the table's columns: a changed schema asks for new ones.
    if (m_generation != m_conn->schemaGeneration() || m_table != table.name) {
        // The keys name neither table nor schema, so statements kept from an earlier one would be
        // found again if they stayed.
        m_stmts.clear();
        m_last = nullptr;
        m_generation = m_conn->schemaGeneration();
        m_table = table.name;
    }
    // A loop writes the same columns row after row.
    if (m_last && m_lastKind == kind && (kind == 'D' || m_lastSet == set))
        return m_last;
    m_lastKind = kind;
    m_lastSet = set;
    // Kind and set already describe the new request; should something below throw, the old
    // statement must not be left paired with them.
    m_last = nullptr;
    // An insert that sets columns 0 and 2 of three has the key I101; a delete is just D.
    std::string key(1, kind);
    if (kind != 'D') {
        for (bool b : set)
            key += b ? '1' : '0';
    }
    const auto it = m_stmts.find(key);
    if (it != m_stmts.end())
        return m_last = it->second;

    const QString quoted = quoteName(table.name);
    QStringList names;
    for (size_t c = 0; c < set.size(); ++c) {
        if (set[c])
            names << quoteName(table.columns[c].name);
    }
    QString sql;
    if (kind == 'I') {
        // An insert with no column set cannot use the list form, as SQLite does not accept empty
        // parentheses there.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted);
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
    } else if (kind == 'U') {
        // The join supplies the marks between names and the pattern the last one: A and B give SET
        // A = ?, B = ?. At least one name is needed, which update() checks first.
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(quoted, names.join(QLatin1String(" = ?, ")));
    } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted);
    }
    sqlite3_stmt *s = m_conn->cached(sql.toStdString());
    m_stmts.emplace(std::move(key), s);
    return m_last = s;
}

qint64 RowWriter::insert(const TableInfo &table, const PendingRow &row)
{
    sqlite3_stmt *s = statement(table, 'I', row.set);
    StatementUse use(s);
    // SQLite numbers parameters from 1, and columns not set take none, so this runs apart from c.
    int b = 1;
    for (size_t c = 0; c < row.set.size(); ++c) {
        if (row.set[c])
            bindValue(s, b++, row.values[c]);
    }
    const int rc = m_conn->step(s);
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    return sqlite3_last_insert_rowid(m_conn->handle());
}

qint64 RowWriter::update(const TableInfo &table, qint64 rowid, const PendingRow &row)
{
    bool any = false;
    for (bool b : row.set)
        any = any || b;
    if (any) {
        sqlite3_stmt *s = statement(table, 'U', row.set);
        StatementUse use(s);
        int b = 1;
        for (size_t c = 0; c < row.set.size(); ++c) {
            if (row.set[c])
                bindValue(s, b++, row.values[c]);
        }
        // The loop leaves b one past the last value: with two columns set, the rowid is parameter
        // 3.
        sqlite3_bind_int64(s, b, rowid);
        const int rc = m_conn->step(s);
        if (rc != SQLITE_DONE)
            m_conn->fail(rc);
        // An UPDATE that matches no row still ends in SQLITE_DONE; only the change count tells
        // that the row is gone.
        if (sqlite3_changes(m_conn->handle()) == 0)
            throw DbError(DbErr::RowDeleted, QStringLiteral("Posten er slettet."));
    }
    // The counter is the rowid.
    const int counter = table.counterColumn;
    if (counter >= 0 && size_t(counter) < row.set.size() && row.set[size_t(counter)])
        return row.values[size_t(counter)].toInteger();
    return rowid;
}

void RowWriter::remove(const TableInfo &table, qint64 rowid)
{
    sqlite3_stmt *s = statement(table, 'D', {});
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, rowid);
    const int rc = m_conn->step(s);
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
}

} // namespace br
