/*
 * Runs a query to its end at once and keeps the result in memory, so that moves, finds and edits
 * work on row positions and not on a live statement. For a dynaset over one table, run() also
 * fetches each row's rowid, which leads edits back to the table through m_writer. Rows, rowids and
 * deleted flags share one index: a deleted row keeps its place and is stepped over. Changes gather
 * in m_pending from AddNew() or Edit() until Update(), which writes them, reads the row back and
 * keeps the sorted indexes of find() in step.
 */
#include "db/QueryCursor.h"

#include "db/ColumnTypes.h"
#include "db/RowCondition.h"
#include "db/SqlDialect.h"
#include "db/SqlTokens.h"

#include <sqlite3.h>

#include <algorithm>

namespace br {

namespace {

// Words that can stand right after a table name without being its alias: in FROM t WHERE a = 1,
// WHERE must not be read as a second name of t.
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

// Takes off one pair of brackets, double quotes or backticks. A doubled quote inside stands for
// one, so "a""b" gives a"b; text in brackets is taken as it is. A bare name comes back unchanged.
QString unquoteName(QStringView name)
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

// Judges by tokens, without a full parse, whether a result row stems from one row of one table,
// and finds where a rowid column can be put in. For SELECT ALL a FROM t x it gives table t, alias
// x and the position of a. On false the out parameters may be partly filled and must not be used.
bool findBaseTable(const QString &sql, QString *table, QString *alias, int *insertAt)
{
    const QStringView text(sql);
    std::vector<Word> w;
    {
        SqlTokenizer tokenizer(text);
        SqlToken t;
        int depth = 0;
        // A parenthesis is listed at the depth outside it: in COUNT(*) the word and both
        // parentheses have depth 0 and the star has 1. The test for an aggregate below can thus
        // look at the very next token.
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
    // Words inside parentheses are passed over, since a GROUP or COUNT in a subquery does not
    // change which rows the outer select gives.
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
            // The name and the parenthesis after it decide, so SQLite's row-wise MIN(a, b) and
            // MAX(a, b) turn the query down as well.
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
    *table = unquoteName(tokenText(text, t));
    *alias = QString();
    size_t next = from + 2;
    if (next < w.size() && punct(next, u'.'))
        return false; // schema-qualified
    if (next < w.size() && is(next, "AS") && next + 1 < w.size()) {
        *alias = unquoteName(tokenText(text, w[next + 1].token));
        next += 2;
    } else if (next < w.size()) {
        const SqlToken &n = w[next].token;
        const QStringView nt = tokenText(text, n);
        const bool name = (n.kind == SqlTokenKind::Word && nt.front().isLetter())
                          || (n.kind == SqlTokenKind::Name && nt.front() != u'`');
        if (name && !(n.kind == SqlTokenKind::Word && isKeyword(nt))) {
            *alias = unquoteName(nt);
            ++next;
        }
    }
    // A comma here brings in a second table, and a result row would then have no single rowid to
    // be written back by.
    if (next < w.size() && punct(next, u','))
        return false;
    return true;
}

QueryCursor::QueryCursor(std::shared_ptr<DbConnection> conn, const QString &sql, const std::vector<Value> &params, int type)
    : CursorBase(std::move(conn))
    , m_sql(sql)
    , m_params(params)
    , m_type(type)
{
    run();
}

// Fills the cursor from scratch, both at opening and for Requery(). The base table is settled
// first, because it decides which statement runs; the columns come next, because the rows are
// packed by their types. An edit in progress is dropped, and the position goes to the first row.
void QueryCursor::run()
{
    m_base.reset();
    m_baseAlias.clear();
    PreparedStatement *prepared = nullptr;
    if (m_type == dbOpenDynaset) {
        const std::shared_ptr<SqlPlan> kept = m_conn->plan(m_sql, DbConnection::SqlForm::Engine);
        SqlPlan &plan = *kept;
        // What was read from the SQL is kept on the plan, so a query opened again skips the token
        // scan. The table itself is looked up on each run, and without one the cursor can only be
        // read.
        if (!plan.baseTableRead) {
            QString table, alias;
            int insertAt = 0;
            plan.hasBaseTable = findBaseTable(plan.translated, &table, &alias, &insertAt);
            plan.baseTable = table;
            plan.baseAlias = alias;
            plan.rowidAt = insertAt;
            plan.baseTableRead = true;
        }
        if (plan.hasBaseTable)
            m_base = m_conn->table(plan.baseTable);
        if (m_base) {
            m_baseAlias = plan.baseAlias.isEmpty() ? m_base->name : plan.baseAlias;
            QString text = plan.translated;
            // Apart from quoting, SELECT a FROM t x becomes SELECT x.rowid AS br_rid, a FROM t x.
            // The alias must be used where there is one, because SQLite then no longer knows the
            // table by its own name. The insert position counts in the translated text, so that
            // text is the one extended.
            text.insert(plan.rowidAt, quoteName(m_baseAlias) + QLatin1String(".rowid AS br_rid, "));
            try {
                prepared = &m_conn->statement(text, DbConnection::SqlForm::SQLite, &m_params);
            } catch (const DbError &) {
                // A form the base-table reading did not foresee: the query stays read-only.
                m_base.reset();
            }
        }
    }
    // Reached for other cursor types, for a query without a base table, and when the form with the
    // rowid could not be prepared. In each case m_base is null here, so a set m_base means that
    // column 0 is the rowid.
    if (!prepared)
        prepared = &m_conn->statement(m_sql, DbConnection::SqlForm::Engine, &m_params);
    sqlite3_stmt *s = prepared->stmt;
    StatementUse use(s);
    bindAll(s, m_params);

    // The columns are read after the first step: a statement kept from
    // before a change of the tables is prepared again by that step.
    m_conn->settleSyncFor(s);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_conn->fail(rc);
    // The query's own columns begin after the rowid; callers see them counted from 0, as i -
    // first.
    const int first = m_base ? 1 : 0;
    const int n = sqlite3_column_count(s);
    const int reprepared = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    // The column descriptions stay with the statement and are made again when SQLite has prepared
    // it anew or the schema generation has moved, as a SELECT * may then have other columns.
    if (!prepared->columns || prepared->columnsReprepared != reprepared
        || prepared->columnsGeneration != m_conn->schemaGeneration()) {
        // A new object is made instead of changing the old one, which cursors opened earlier may
        // still share.
        auto columns = std::make_shared<QueryColumns>();
        for (int i = first; i < n; ++i) {
            columns->names.push_back(QString::fromUtf8(sqlite3_column_name(s, i)));
            columns->keys.push_back(nameKey(columns->names.back()));
            columns->byName.insert(columns->names.back(), i - first);
            ColumnRead read;
            read.typed = fieldTypeFromDecl(sqlite3_column_decltype(s, i), &read.type);
            columns->reads.push_back(read);
            // Stays -1 for a column that does not come straight from the base table, such as an
            // expression. It can be read, but setValue() refuses it.
            int baseCol = -1;
            const char *origin = sqlite3_column_origin_name(s, i);
            const char *otable = sqlite3_column_table_name(s, i);
            if (m_base && origin && otable && nameKey(QString::fromUtf8(otable)) == nameKey(m_base->name))
                baseCol = m_base->column(QString::fromUtf8(origin));
            columns->baseColumn.push_back(baseCol);
        }
        prepared->columns = std::move(columns);
        prepared->columnsReprepared = reprepared;
        prepared->columnsGeneration = m_conn->schemaGeneration();
    }
    m_columns = prepared->columns;

    m_rows.clear();
    m_rows.setUtf8Database(m_conn->isUtf8());
    m_rowids.clear();
    // A query opened again mostly gives about as many rows as the last time.
    m_rows.reserveRows(prepared->lastRowCount);
    if (m_base)
        m_rowids.reserve(prepared->lastRowCount);
    // Begins with the result of the step taken above, which already stands on the first row;
    // stepping before the first append would lose that row.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
        if (m_base)
            m_rowids.push_back(sqlite3_column_int64(s, 0));
        m_rows.append(s, first, n - first, &m_columns->reads);
    }
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    prepared->lastRowCount = m_rows.size();
    m_rows.shrink();
    m_sorted.clear();
    m_equalityFinds.clear();
    m_deleted.assign(m_rows.size(), false);
    m_deletedCount = 0;
    // An empty result stands at -1, and both Bof() and Eof() hold there because they also ask
    // whether there are rows.
    m_current = m_rows.empty() ? -1 : 0;
    m_editMode = dbEditNone;
}

// Tries the name as spelled, then by its nameKey(), and last as "Table.Field". A result column
// whose own name has a dot in it is therefore found before the dot is taken as a separator. Gives
// -1 when nothing fits.
int QueryCursor::column(const QString &name) const
{
    const auto exact = m_columns->byName.constFind(name);
    if (exact != m_columns->byName.constEnd())
        return exact.value();
    const QString key = nameKey(name);
    const std::vector<QString> &keys = m_columns->keys;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key)
            return int(i);
    }
    // "Table.Field" names a column by its origin.
    const int dot = name.indexOf(u'.');
    if (dot > 0 && m_base) {
        const QString t = nameKey(name.left(dot));
        const QString f = nameKey(name.mid(dot + 1));
        // Compares with the field's name in the table and not with the result's: in SELECT a AS b
        // FROM t, "t.a" finds the column b.
        if (t == nameKey(m_base->name) || t == nameKey(m_baseAlias)) {
            for (size_t i = 0; i < keys.size(); ++i) {
                const int c = m_columns->baseColumn[i];
                if (c >= 0 && nameKey(m_base->columns[size_t(c)].name) == f)
                    return int(i);
            }
        }
        // Last, the part after the dot is tried alone against the result's names, whatever stands
        // before the dot.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == f)
                return int(i);
        }
    }
    return -1;
}

int QueryCursor::columnOrThrow(const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: spørringen har ikke noe felt '%1'.").arg(name));
    return c;
}

// False before the first row, after the last, and on a row that has been deleted under the cursor.
bool QueryCursor::onRow() const
{
    return m_current >= 0 && m_current < rowCount() && !m_deleted[size_t(m_current)];
}

bool QueryCursor::Eof() const
{
    checkOpen();
    return m_current >= rowCount() || m_rows.empty();
}

bool QueryCursor::Bof() const
{
    checkOpen();
    return m_current < 0 || m_rows.empty();
}

// Goes to the nearest row not deleted, beginning at `from` itself. Running out gives -1 or
// rowCount(), the places Bof() and Eof() test for: with five rows of which 3 and 4 are deleted,
// firstFrom(3, 1) ends at 5.
void QueryCursor::firstFrom(qint64 from, int step)
{
    qint64 i = from;
    while (i >= 0 && i < rowCount() && m_deleted[size_t(i)])
        i += step;
    m_current = i < 0 ? -1 : i >= rowCount() ? rowCount() : i;
}

void QueryCursor::MoveFirst()
{
    checkOpen();
    m_editMode = dbEditNone;
    firstFrom(0, 1);
    // A forward walk that finds no row left ends at rowCount(); the position is set before the
    // first row instead, and then the call throws.
    if (m_current < 0 || m_current >= rowCount()) {
        m_current = -1;
        throw noCurrentRow();
    }
}

void QueryCursor::MoveLast()
{
    checkOpen();
    m_editMode = dbEditNone;
    firstFrom(rowCount() - 1, -1);
    if (m_current < 0)
        throw noCurrentRow();
}

// From the last row this goes to rowCount() without an error, and the next call throws; loops that
// run until Eof() depend on that. An edit in progress is dropped unwritten, as by the other moves.
void QueryCursor::MoveNext()
{
    checkOpen();
    m_editMode = dbEditNone;
    if (Eof())
        throw noCurrentRow();
    firstFrom(m_current + 1, 1);
}

void QueryCursor::MovePrevious()
{
    checkOpen();
    m_editMode = dbEditNone;
    if (Bof())
        throw noCurrentRow();
    firstFrom(m_current - 1, -1);
}

qint64 QueryCursor::RecordCount()
{
    checkOpen();
    return rowCount() - m_deletedCount;
}

// The place among the rows that RecordCount() counts, from 0: on row 4 with row 1 deleted it gives
// 3. It can thus differ from Bookmark(), which gives 4 there. Off a row it gives -1.
qint64 QueryCursor::AbsolutePosition()
{
    checkOpen();
    if (!onRow())
        return -1;
    if (m_deletedCount == 0)
        return m_current;
    qint64 n = 0;
    for (qint64 i = 0; i < m_current; ++i)
        n += m_deleted[size_t(i)] ? 0 : 1;
    return n;
}

// The few forms the row condition leaves to SQLite run over the row's own
// values, named as the query names them; texts compare as in the tables,
// without regard to case.
bool QueryCursor::matchesBySql(size_t row, const QString &criteria, const std::vector<Value> &params)
{
    QStringList cols;
    std::vector<Value> binds = m_rows.values(row, m_columns->reads);
    for (const QString &name : m_columns->names)
        cols << QStringLiteral("? COLLATE NOCASE_NO AS %1").arg(quoteName(name));
    // Values are bound in the order of the ? marks: the row's own stand in the inner SELECT, ahead
    // of those in the criteria. Two columns and the criteria a = ? make three values, the
    // parameter last.
    binds.insert(binds.end(), params.begin(), params.end());
    sqlite3_stmt *s = m_conn->prepared(
        QStringLiteral("SELECT 1 FROM (SELECT %1) WHERE (%2)").arg(cols.join(QLatin1String(", ")), criteria),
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

// Gives the numbers of a column's rows in order of value, or null when a plain walk should be
// used. The order is made at the second equality find on the column, in results of 1000 rows or
// more, and then kept. Deleted rows stay in it, so whoever uses it must test m_deleted.
const std::vector<quint32> *QueryCursor::sortedColumn(int column)
{
    const auto kept = m_sorted.find(column);
    if (kept != m_sorted.end())
        return &kept->second;
    // A look through a few rows costs less than sorting; so does a single find.
    constexpr qint64 fewRows = 1000;
    if (rowCount() < fewRows || ++m_equalityFinds[column] < 2)
        return nullptr;
    // Read once beforehand, as the sort compares each cell many times. A text cell points into the
    // row's bytes, so no texts are copied.
    std::vector<PackedRows::Cell> cells(m_rows.size());
    std::vector<quint32> rows;
    rows.reserve(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r) {
        cells[r] = m_rows.cell(r, column);
        // Null equals nothing in a find, so rows without a value are left out; find() likewise
        // takes an empty range when the value sought is Null.
        if (cells[r].kind != PackedRows::Kind::Null)
            rows.push_back(quint32(r));
    }
    std::sort(rows.begin(), rows.end(), [&](quint32 a, quint32 b) {
        const int c = RowCondition::compare(cells[a], cells[b], true);
        // Equal values stand by row number. find() relies on it when it searches for `from` by
        // halving among the rows of one value.
        return c != 0 ? c < 0 : a < b;
    });
    return &m_sorted.emplace(column, std::move(rows)).first->second;
}

// Looks from `from` in the direction of `step` and moves to the first row that fits and is not
// deleted. Without a match the position stays and m_noMatch is set. Criteria that demand an
// equality may go through a sorted column, others that parse are tested on the packed rows, and
// the rest are run by matchesBySql() row by row.
void QueryCursor::find(qint64 from, int step, const QString &criteria, const std::vector<Value> &params)
{
    checkOpen();
    m_editMode = dbEditNone;
    const QString translated = translateSql(criteria);
    const auto condition = RowCondition::parse(translated, params, [this](const QString &name) { return column(name); });
    int column = -1;
    PackedRows::Cell value;
    const std::vector<quint32> *sorted = condition && condition->requiredEquality(&column, &value) ? sortedColumn(column) : nullptr;
    if (sorted) {
        // Only the rows of that value, which stand together in place order.
        const auto below = [&](quint32 row, const PackedRows::Cell &v) {
            // Must compare just as sortedColumn() does, or the search would not agree with the
            // order of the rows.
            return RowCondition::compare(m_rows.cell(row, column), v, true) < 0;
        };
        const auto above = [&](const PackedRows::Cell &v, quint32 row) {
            return RowCondition::compare(v, m_rows.cell(row, column), true) < 0;
        };
        auto first = value.kind == PackedRows::Kind::Null ? sorted->end() : std::lower_bound(sorted->begin(), sorted->end(), value, below);
        auto last = value.kind == PackedRows::Kind::Null ? sorted->end() : std::upper_bound(first, sorted->end(), value, above);
        if (step > 0) {
            // Row numbers rise within the range: with rows 4, 9 and 15 and `from` 10, the walk
            // begins at 15. The equality is only one demand of the criteria, so the whole
            // condition is still tested on each row.
            for (auto it = std::lower_bound(first, last, quint32(std::max<qint64>(from, 0))); it != last; ++it) {
                if (!m_deleted[*it] && condition->matches(m_rows, *it)) {
                    m_current = qint64(*it);
                    m_noMatch = false;
                    return;
                }
            }
        } else if (from >= 0) {
            // Finds the place after the last row number not above `from`, and steps back before
            // reading: with rows 4, 9 and 15 and `from` 9, the walk begins at 9. A negative `from`
            // is kept out above, since as quint32 it would become a very large row number.
            for (auto it = std::upper_bound(first, last, quint32(from)); it != first;) {
                --it;
                if (!m_deleted[*it] && condition->matches(m_rows, *it)) {
                    m_current = qint64(*it);
                    m_noMatch = false;
                    return;
                }
            }
        }
        m_noMatch = true;
        return;
    }
    for (qint64 i = from; i >= 0 && i < rowCount(); i += step) {
        if (m_deleted[size_t(i)])
            continue;
        if (condition ? condition->matches(m_rows, size_t(i)) : matchesBySql(size_t(i), translated, params)) {
            m_current = i;
            m_noMatch = false;
            return;
        }
    }
    m_noMatch = true;
}

void QueryCursor::FindFirst(const QString &criteria, const std::vector<Value> &params)
{
    find(0, 1, criteria, params);
}

void QueryCursor::FindNext(const QString &criteria, const std::vector<Value> &params)
{
    // Begins after the current row, so that the same match is not found again; from before the
    // first row it begins at 0.
    find(std::max<qint64>(m_current + 1, 0), 1, criteria, params);
}

void QueryCursor::FindLast(const QString &criteria, const std::vector<Value> &params)
{
    find(rowCount() - 1, -1, criteria, params);
}

void QueryCursor::FindPrevious(const QString &criteria, const std::vector<Value> &params)
{
    find(std::min(m_current - 1, rowCount() - 1), -1, criteria, params);
}

void QueryCursor::requireUpdatable() const
{
    if (m_type != dbOpenDynaset || !m_base)
        throw DbError(DbErr::ReadOnly, QStringLiteral("Kan ikke oppdatere. Postsettet eller spørringen kan bare leses."));
}

// Needs no current row and does not move the cursor. After Update() the new row is the last one
// and m_lastModified tells where it is, while the position is still the old one.
void QueryCursor::AddNew()
{
    checkOpen();
    requireUpdatable();
    m_editMode = dbEditAdd;
    m_pending.begin(m_base->columns.size());
}

void QueryCursor::Edit()
{
    checkOpen();
    requireUpdatable();
    if (!onRow())
        throw noCurrentRow();
    m_editMode = dbEditInProgress;
    m_pending.begin(m_base->columns.size());
}

// The row read again from its base table; gone when the table has it no more.
void QueryCursor::refreshRow(size_t row)
{
    sqlite3_stmt *s = m_conn->cached(
        QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoteName(m_base->name)).toStdString());
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, m_rowids[row]);
    const int rc = sqlite3_step(s);
    // No row has this rowid any more. The flag is tested first, so that m_deletedCount counts the
    // row once.
    if (rc == SQLITE_DONE) {
        if (!m_deleted[row]) {
            m_deleted[row] = true;
            ++m_deletedCount;
        }
        return;
    }
    if (rc != SQLITE_ROW)
        m_conn->fail(rc);
    // Starts from the values held and reads anew those that come from the base table. An
    // expression keeps its old value, which is Null in a row just added, until Requery(). Whether
    // the row still meets the query's WHERE is not asked; it stays in the result.
    std::vector<Value> values = m_rows.values(row, m_columns->reads);
    for (size_t i = 0; i < values.size(); ++i) {
        const int c = m_columns->baseColumn[i];
        if (c >= 0 && c < sqlite3_column_count(s))
            values[i] = readColumn(s, c, m_base->columns[size_t(c)].type);
    }
    m_rows.replace(row, values);
}

// Searches by row number, not by value, and a row with Null in the column is simply not found
// there.
void QueryCursor::unsortRow(size_t row)
{
    for (auto &[column, rows] : m_sorted) {
        const auto at = std::find(rows.begin(), rows.end(), quint32(row));
        if (at != rows.end())
            rows.erase(at);
    }
}

// Puts the row where sortedColumn() would have placed it, by value and then by number: if rows 2
// and 9 have the same value as row 7, it goes between them. The row must not be in the lists
// already.
void QueryCursor::sortRow(size_t row)
{
    for (auto &[column, rows] : m_sorted) {
        const PackedRows::Cell value = m_rows.cell(row, column);
        if (value.kind == PackedRows::Kind::Null)
            continue;
        // The value and number sought are taken from outside, so the second argument is not used.
        const auto before = [&](quint32 other, quint32) {
            const int c = RowCondition::compare(m_rows.cell(other, column), value, true);
            return c != 0 ? c < 0 : other < row;
        };
        rows.insert(std::lower_bound(rows.begin(), rows.end(), quint32(row), before), quint32(row));
    }
}

void QueryCursor::Update()
{
    checkOpen();
    if (m_editMode == dbEditNone)
        throw notEditing();
    try {
        if (m_editMode == dbEditAdd) {
            const qint64 rowid = m_writer.insert(*m_base, m_pending);
            // The row is added with Nulls, and its rowid and flag after it, before refreshRow()
            // uses all three by index. Reading it back from the table also brings in what the
            // table filled in itself, such as default values.
            m_rows.append(std::vector<Value>(m_columns->names.size(), Value::null()));
            m_rowids.push_back(rowid);
            m_deleted.push_back(false);
            refreshRow(m_rows.size() - 1);
            sortRow(m_rows.size() - 1);
            m_lastModified = rowCount() - 1;
        } else {
            const size_t row = size_t(m_current);
            // The rowid can change, since an INTEGER PRIMARY KEY is the rowid in SQLite. The one
            // returned must be in place before refreshRow() reads the row by it.
            m_rowids[row] = m_writer.update(*m_base, m_rowids[row], m_pending);
            // The row leaves the sorted lists before its values change and goes back in after. If
            // it stayed, sortRow() would search a list that is no longer in order, and the row
            // would stand there twice.
            unsortRow(row);
            refreshRow(row);
            sortRow(row);
            m_lastModified = m_current;
        }
    } catch (...) {
        m_sorted.clear(); // made again when next asked for
        throw;
    }
    m_editMode = dbEditNone;
}

// The table's row is removed first, so if that throws, the result still shows the row. The
// position stays on the deleted row, where value() throws until the cursor is moved; MoveNext()
// goes on to the next row left. The sorted lists are not touched, as find() skips deleted rows.
void QueryCursor::Delete()
{
    checkOpen();
    requireUpdatable();
    if (!onRow())
        throw noCurrentRow();
    m_editMode = dbEditNone;
    m_writer.remove(*m_base, m_rowids[size_t(m_current)]);
    m_deleted[size_t(m_current)] = true;
    ++m_deletedCount;
}

// The bookmark is the row's index. Deleting rows does not shift it and new rows are added at the
// end, so it holds until the query is run again.
qint64 QueryCursor::Bookmark() const
{
    checkOpen();
    if (!onRow())
        throw noCurrentRow();
    return m_current;
}

void QueryCursor::setBookmark(qint64 bookmark)
{
    checkOpen();
    if (bookmark < 0 || bookmark >= rowCount() || m_deleted[size_t(bookmark)])
        throw DbError(DbErr::NotABookmark, QStringLiteral("Ikke et gyldig bokmerke."));
    m_editMode = dbEditNone;
    m_current = bookmark;
}

Value QueryCursor::value(const QString &name) const
{
    checkOpen();
    return value(columnOrThrow(name));
}

Value QueryCursor::value(int position) const
{
    checkOpen();
    if (position < 0 || position >= fieldCount())
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: felt %1.").arg(position));
    // A field set in this edit shows its pending value. Of the others, a new row gives Null and an
    // edited row gives what it held. Pending values are indexed by the table's column, so two
    // result columns of the same field both show the change.
    if (m_editMode != dbEditNone) {
        const int c = m_columns->baseColumn[size_t(position)];
        if (c >= 0 && m_pending.set[size_t(c)])
            return fromStorage(m_base->columns[size_t(c)], m_pending.values[size_t(c)]);
        if (m_editMode == dbEditAdd)
            return Value::null();
    }
    if (!onRow())
        throw noCurrentRow();
    return m_rows.value(size_t(m_current), position, m_columns->reads[size_t(position)]);
}

// Changes the pending values alone; the table and the packed row stay as they are until Update().
void QueryCursor::setValue(const QString &name, const Value &v)
{
    checkOpen();
    const int position = columnOrThrow(name);
    if (m_editMode == dbEditNone)
        throw notEditing();
    const int c = m_columns->baseColumn[size_t(position)];
    if (c < 0)
        throw DbError(DbErr::CannotUpdateField, QStringLiteral("Feltet '%1' kan ikke oppdateres.").arg(name));
    m_pending.put(c, toStorage(m_base->columns[size_t(c)], v));
}

QString QueryCursor::fieldName(int position) const
{
    checkOpen();
    if (position < 0 || position >= fieldCount())
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: felt %1.").arg(position));
    return m_columns->names[size_t(position)];
}

// Uses the SQL and parameters given at opening. Bookmarks taken before must not be used
// afterwards, as the same number may now be another row.
void QueryCursor::Requery()
{
    checkOpen();
    run();
}

// Gives back the rows' memory at once, without waiting for the cursor to be destroyed. The sorted
// lists hold row numbers and go with the rows.
void QueryCursor::Close()
{
    m_open = false;
    m_sorted.clear();
    m_rows.release();
    m_rowids.clear();
    m_deleted.clear();
}

} // namespace br
