/*
 * Feeds a Qt view with the rows of one table, read a page at a time in an order that ends with
 * rowid and so has no ties. The list has two states. While m_count is negative, m_rows holds the
 * list from its first row and grows through fetchMore; once placeFound has counted the rows,
 * m_rows is a window beginning at m_first, which ensureRow moves to the row asked for.
 * Neighbouring pages are found by comparing with the sort values and rowid of the row at the
 * window's edge. setDatabase comes first, then setQuery, which reads the first page and returns
 * the list to the first state.
 */
#include "sale/QueryListModel.h"

#include "db/DbConnection.h"
#include "base/NumberText.h"

#include <QRegularExpression>

#include <limits>

namespace br {

namespace {

// The paging conditions and formatValue share this test, so a Value whose isEmpty() holds is also
// compared and shown as Null.
bool isNull(const Value &v)
{
    return v.isNull() || v.isEmpty();
}

// Groups the whole part of a number's text by thousands with a no-break
// space, as the Norwegian "Standard" format does.
QString grouped(const QString &text)
{
    // Keeps a separator from landing right after the minus: in "-123456,00" the comma is at 7, one
    // goes in at 4, and the next place, 1, is not beyond the sign, which gives "-123 456,00".
    const int sign = text.startsWith(u'-') ? 1 : 0;
    int end = int(text.indexOf(u','));
    if (end < 0)
        end = int(text.size());
    QString out = text;
    // Works from the right, so an insertion does not shift the places still to come: "1234567,50"
    // gets its separators at 4 and then at 1.
    for (int at = end - 3; at > sign; at -= 3)
        out.insert(at, QChar(0x00A0));
    return out;
}

} // namespace

QueryListModel::QueryListModel(QString table, std::vector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(std::move(table)), m_columns(std::move(columns))
{
}

// Leaves the list empty, with the last search kept, until setQuery or requery reads rows. m_atEnd
// is set so that canFetchMore does not let the view start reading by itself in between.
void QueryListModel::setDatabase(std::shared_ptr<Database> db)
{
    beginResetModel();
    m_db = std::move(db);
    m_rows.clear();
    m_first = 0;
    m_count = -1;
    m_atEnd = true;
    endResetModel();
}

// Turns an ORDER BY text such as "[Name] DESC, City" into terms. A part that does not parse, names
// another table or names a field the table lacks is dropped without an error, and the remaining
// terms keep their order. Without an open database there is nothing to check the names against, so
// the result is empty.
std::vector<QueryListModel::SortTerm> QueryListModel::sortTerms(const QString &clause) const
{
    static const QRegularExpression term(QStringLiteral(R"(^(?:\[?(\w+)\]?\.)?\[?(\w+)\]?(?:\s+(ASC|DESC))?$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::vector<SortTerm> out;
    if (!m_db || !m_db->isOpen())
        return out;
    for (const QString &part : clause.split(u',', Qt::SkipEmptyParts)) {
        const auto m = term.match(part.trimmed());
        if (!m.hasMatch())
            continue;
        if (!m.captured(1).isEmpty() && m.captured(1).compare(m_table, Qt::CaseInsensitive) != 0)
            continue;
        if (!m_db->fieldExists(m_table, m.captured(2)))
            continue;
        out.push_back({m_db->Field(m_table, m.captured(2)).name,
                       m.captured(3).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    return out;
}

// Clearing a field empties the column at once. A new field shows only after the next setQuery or
// requery, because the held rows were read with the fields of the current search.
void QueryListModel::setColumnField(int col, const QString &field)
{
    m_columns.at(std::size_t(col)).field = field;
    if (field.isEmpty() && std::size_t(col) < m_search.columnField.size())
        m_search.columnField[std::size_t(col)] = -1;
    if (heldRows() > 0)
        Q_EMIT dataChanged(index(0, col), index(heldRows() - 1, col));
}

// Builds the new search completely, with the fields to read and where each column and sort term
// finds its value among them, and only then swaps it in. A DbError from the first page goes on to
// the caller.
void QueryListModel::setQuery(const QString &where, const std::vector<Value> &params,
                              const std::vector<SortTerm> &order)
{
    Search next{where, params, order, {}, {}, {}};
    // Gives the place of a field in the list of fields to read, adding it only if it is not there
    // yet. Columns Name, (none) and Price sorted by name give fields {Name, Price}, columnField
    // {0, -1, 1} and sortField {0}.
    auto place = [&next](const QString &field) {
        for (int i = 0; i < next.fields.size(); ++i) {
            if (next.fields[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        next.fields << field;
        return int(next.fields.size() - 1);
    };
    for (const Column &c : m_columns)
        next.columnField.push_back(c.field.isEmpty() ? -1 : place(c.field));
    for (const SortTerm &t : order)
        next.sortField.push_back(place(t.field));
    // Read before anything changes, so that a failing query leaves the list as it was.
    std::vector<Row> first;
    if (m_db && m_db->isOpen())
        first = readPage(next, nullptr);

    beginResetModel();
    m_search = std::move(next);
    // A full page may be followed by more rows, so only a short one proves the end. When the rows
    // fill the page exactly, the next fetchMore reads nothing and marks the end then. Without an
    // open database the empty page ends the list at once.
    m_atEnd = int(first.size()) < m_pageSize;
    m_rows = std::move(first);
    m_first = 0;
    m_count = -1;
    endResetModel();
}

// Also takes in fields changed by setColumnField, since setQuery works the column places out
// again. The list falls back to its first page and forgets a counted total, so row numbers held by
// a caller no longer apply.
void QueryListModel::requery()
{
    // setQuery takes its arguments by reference and replaces m_search while it runs, so it gets
    // the parts of a copy.
    const Search search = m_search;
    setQuery(search.where, search.params, search.order);
}

QString QueryListModel::sortColumn(const Search &search, std::size_t term) const
{
    // A search that filters sorts its matching rows instead of walking the
    // sort column's index: the walk looks up a row for every entry, which
    // costs several times a read of the whole table when matches are few or
    // late in the order. (A unary + keeps the column's collation but not its
    // index.) Every row matches a search without a filter, so its walk ends
    // after one page.
    const QString mark = search.where.isEmpty() ? QString() : QStringLiteral("+");
    return mark + quoteName(search.order[term].field);
}

// Sorted by Name rising and City falling, the rows after ("Berg", "Oslo", rowid 17) are: Name >
// Berg, or Name IS Berg and (City < Oslo or City is Null), or Name IS Berg and City IS Oslo and
// rowid > 17. The parameters are appended in the order of their question marks, so the caller must
// place the condition in its SQL after those whose parameters are already in params.
QString QueryListModel::afterCondition(const Search &search, const Row &after, bool inclusive,
                                       std::vector<Value> &params) const
{
    const std::vector<SortTerm> &order = search.order;
    auto key = [&](std::size_t term) -> const Value & { return after.values[std::size_t(search.sortField[term])]; };
    // The rows that follow `after` in the order (terms..., rowid): equal
    // on the terms before one and beyond it on that one. Null sorts
    // before every value.
    QStringList beyond;
    for (std::size_t i = 0; i <= order.size(); ++i) {
        QStringList parts;
        std::vector<Value> partParams;
        for (std::size_t j = 0; j < i; ++j) {
            // IS and not =, because a comparison of Null with = is never true and rows tied on a
            // Null term would be lost.
            parts << sortColumn(search, j) + QLatin1String(" IS ?");
            partParams.push_back(key(j));
        }
        // The last alternative covers rows equal on every term; rowid decides between them, and
        // here alone inclusive lets the row itself through.
        if (i == order.size()) {
            if (search.backward)
                parts << (inclusive ? QStringLiteral("rowid <= ?") : QStringLiteral("rowid < ?"));
            else
                parts << (inclusive ? QStringLiteral("rowid >= ?") : QStringLiteral("rowid > ?"));
            partParams.push_back(Value(after.rowid));
        } else {
            const QString col = sortColumn(search, i);
            if (!order[i].descending && isNull(key(i))) {
                parts << col + QLatin1String(" IS NOT NULL");
            } else if (!order[i].descending) {
                parts << col + QLatin1String(" > ?");
                partParams.push_back(key(i));
            } else if (isNull(key(i))) {
                // Leaves before partParams is added to params, so the dropped alternative leaves
                // no parameter without its question mark.
                continue; // nothing sorts after Null going down
            } else {
                // Going down, Null comes last, but a < test is never true for it, so those rows
                // have to be asked for by name.
                parts << QLatin1Char('(') + col + QLatin1String(" < ? OR ") + col + QLatin1String(" IS NULL)");
                partParams.push_back(key(i));
            }
        }
        beyond << QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
        params.insert(params.end(), partParams.begin(), partParams.end());
    }
    return QLatin1Char('(') + beyond.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// The bound uses >= because rows tied on the first term may still follow; the exact cut is left to
// afterCondition. A falling or Null first term gets no bound, since a >= test would leave out rows
// that belong to the answer.
void QueryListModel::lowerBound(const Search &search, const Row &after, bool inclusive, QStringList &conditions,
                                std::vector<Value> &params) const
{
    // A plain lower bound on the first term lets an index start there.
    const std::vector<SortTerm> &order = search.order;
    if (!order.empty() && !order[0].descending) {
        const Value &first = after.values[std::size_t(search.sortField[0])];
        if (!isNull(first)) {
            conditions << sortColumn(search, 0) + QLatin1String(" >= ?");
            params.push_back(first);
        }
    }
    conditions << afterCondition(search, after, inclusive, params);
}

// Without a row to follow this is the first page. Fewer rows than m_pageSize tell the caller that
// the list ends here.
std::vector<QueryListModel::Row> QueryListModel::readPage(const Search &search, const Row *after) const
{
    QStringList conditions;
    std::vector<Value> params;
    if (after)
        lowerBound(search, *after, false, conditions, params);
    return readRows(search, conditions, params, m_pageSize);
}

// The one place that builds the list's SELECT, so all pages share one order. The conditions are
// joined by AND, and params must hold their values in the same sequence. A limit of 0 or less
// reads every row, and an offset counts only together with a limit. A failing query throws
// DbError.
std::vector<QueryListModel::Row> QueryListModel::readRows(const Search &search, QStringList conditions,
                                                          std::vector<Value> params, int limit, qint64 offset) const
{
    QStringList select{QStringLiteral("rowid")};
    for (const QString &f : search.fields)
        select << quoteName(f);
    if (!search.where.isEmpty()) {
        // The brackets keep an OR inside the filter from mixing with the conditions joined by AND.
        // As the filter goes first, its parameters must go first too.
        conditions.prepend(QLatin1Char('(') + search.where + QLatin1Char(')'));
        params.insert(params.begin(), search.params.begin(), search.params.end());
    }
    QStringList sortBy;
    for (std::size_t i = 0; i < search.order.size(); ++i)
        sortBy << sortColumn(search, i) + (search.order[i].descending ? QLatin1String(" DESC") : QLatin1String(""));
    // Must agree with the rowid test in afterCondition: without this last key, rows with equal
    // sort values could be repeated or skipped between pages.
    sortBy << (search.backward ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));

    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1String(", ")), quoteName(m_table));
    if (!conditions.isEmpty())
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    sql += QStringLiteral(" ORDER BY %1").arg(sortBy.join(QLatin1String(", ")));
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    if (limit > 0 && offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);

    std::vector<Row> rows;
    if (limit > 0)
        rows.reserve(std::size_t(limit));
    auto rs = m_db->OpenRecordset(sql, params, dbOpenSnapshot);
    const int n = int(search.fields.size());
    for (; !rs->Eof(); rs->MoveNext()) {
        Row row;
        row.rowid = rs->value(0).toInteger();
        row.values.reserve(std::size_t(n));
        // Column 0 is the rowid, so the fields begin at 1.
        for (int i = 0; i < n; ++i)
            row.values.push_back(rs->value(i + 1));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Finds the first row, in list order from fromRow on, whose field in this column begins with the
// prefix, moves the list so that it is held, and returns its row number. The answer is -1 for no
// match, a column without a field or a failing read. A fromRow outside the held rows searches from
// the top.
int QueryListModel::findPrefix(int col, const QString &prefix, int fromRow)
{
    if (col < 0 || col >= columnCount() || !m_db || !m_db->isOpen() || std::size_t(col) >= m_search.columnField.size())
        return -1;
    const int field = m_search.columnField[std::size_t(col)];
    if (field < 0)
        return -1;
    // The typed characters stand for themselves, not for wild cards.
    QString pattern;
    // "50%" becomes "50\%%": the typed percent sign is escaped and the last one is the wild card
    // for the rest of the text.
    for (QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_' || c == u'*' || c == u'?' || c == u'[' || c == u'#')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    std::optional<Row> from;
    if (fromRow >= 0 && fromRow < heldRows()) {
        if (const Row *r = rowAt(fromRow))
            from = *r;
    }
    QStringList conditions;
    std::vector<Value> params;
    // Inclusive, so fromRow itself can be the hit; a search for the next match has to start one
    // row further on.
    if (from)
        lowerBound(m_search, *from, true, conditions, params);
    conditions << quoteName(m_search.fields[field]) + QStringLiteral(" LIKE ? ESCAPE '\\'");
    params.push_back(Value(pattern));
    std::vector<Row> found;
    try {
        found = readRows(m_search, conditions, params, 1);
    } catch (const DbError &) {
        return -1;
    }
    if (found.empty())
        return -1;
    return placeFound(std::move(found.front()));
}

// Reads the record by its rowid alone, without the search's filter; the sort values read are what
// placeFound needs to find its place.
int QueryListModel::placeRowid(qint64 rowid)
{
    if (!m_db || !m_db->isOpen())
        return -1;
    std::optional<Row> row;
    try {
        row = readRow(rowid);
    } catch (const DbError &) {
        return -1;
    }
    return row ? placeFound(std::move(*row)) : -1;
}

// Returns the row number of a record and makes sure the record is held. It looks among the held
// rows first, then reads on to it if the total is not counted, and as a last resort counts the
// rows before it. -1 means that the record was not found in the list or a read failed.
int QueryListModel::placeFound(Row found)
{
    const qint64 rowid = found.rowid;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].rowid == rowid)
            return m_first + int(i);
    }
    try {
        if (m_count < 0) {
            // A row a few pages on is reached by reading the rows up to it,
            // as scrolling there would; a farther one by counting.
            QStringList through;
            std::vector<Value> throughParams;
            if (!m_rows.empty())
                lowerBound(m_search, m_rows.back(), false, through, throughParams);
            // The rows not after the found one are those up to and including it. Comparisons with
            // Null give Null, and NOT Null would drop the row, so coalesce turns it into 0 first.
            through << QStringLiteral("NOT coalesce(%1, 0)")
                           .arg(afterCondition(m_search, found, false, throughParams));
            // A plain upper bound on a rising first term ends the index's walk at the row.
            if (!m_search.order.empty() && !m_search.order[0].descending) {
                const Value &last = found.values[std::size_t(m_search.sortField[0])];
                if (!isNull(last)) {
                    through << sortColumn(m_search, 0) + QLatin1String(" <= ?");
                    throughParams.push_back(last);
                }
            }
            std::vector<Row> rows = readRows(m_search, through, throughParams, windowLimit());
            if (rows.empty())
                return -1;
            // The read stops at the found row, so it can only be the last one. With 100 rows held
            // and the record as the 151st, 51 rows are added and 150 is returned.
            if (rows.back().rowid == rowid) {
                const int first = heldRows();
                beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
                for (Row &r : rows)
                    m_rows.push_back(std::move(r));
                endInsertRows();
                return heldRows() - 1;
            }
            // The read ran out before its limit without meeting the row, so the row is not among
            // those still to come. A full read only means that it lies farther on.
            if (int(rows.size()) < windowLimit())
                return -1;
            const qint64 before = countBefore(found);
            const qint64 all = countAll();
            // Row numbers are int in Qt's models, so a total that does not fit leaves the list as
            // it is.
            if (before >= all || all > qint64(std::numeric_limits<int>::max()) - 1)
                return -1;
            // The view knows only the rows fetched so far, so the rest are announced as inserted,
            // together with those that follow the end. Both counts are read before this, so a
            // DbError cannot leave the insertion open.
            const int shown = rowCount();
            const int total = int(all) + rowsAfterEnd();
            if (total > shown)
                beginInsertRows(QModelIndex(), shown, total - 1);
            // From here m_rows is a window. With m_atEnd set the view stops calling for more
            // pages, and ensureRow does the reading.
            m_count = int(all);
            m_atEnd = true;
            holdWindowAt(int(before), std::move(found));
            if (total > shown)
                endInsertRows();
            return int(before);
        }
        const qint64 before = countBefore(found);
        if (before >= m_count)
            return -1;
        holdWindowAt(int(before), std::move(found));
        return int(before);
    } catch (const DbError &) {
        return -1;
    }
}

// Turns every term and the rowid around, so that "after" in the result means "before" in the given
// search. The field places stay valid because the fields are untouched.
QueryListModel::Search QueryListModel::reversed(const Search &search)
{
    Search rev = search;
    for (SortTerm &t : rev.order)
        t.descending = !t.descending;
    rev.backward = !search.backward;
    return rev;
}

// The rows come nearest first: before row 40 with a limit of 3 they are 39, 38 and 37. The caller
// has to turn them around.
std::vector<QueryListModel::Row> QueryListModel::readBefore(const Row &before, int limit) const
{
    const Search rev = reversed(m_search);
    QStringList conditions;
    std::vector<Value> params;
    // Going up a rising first term, a plain upper bound lets its index start
    // there; the rows whose term is Null come before every value, so they
    // are read apart once the others run out.
    const bool split = !m_search.order.empty() && !m_search.order[0].descending
                       && !isNull(before.values[std::size_t(m_search.sortField[0])]);
    if (split) {
        conditions << sortColumn(rev, 0) + QLatin1String(" <= ?");
        params.push_back(before.values[std::size_t(m_search.sortField[0])]);
    }
    // Together with the upper bound this leaves out the Nulls, as <= is never true for them; the
    // second read adds them.
    conditions << afterCondition(rev, before, false, params);
    std::vector<Row> rows = readRows(rev, conditions, params, limit);
    if (split && int(rows.size()) < limit) {
        std::vector<Row> nulls =
            readRows(rev, {sortColumn(rev, 0) + QLatin1String(" IS NULL")}, {}, limit - int(rows.size()));
        for (Row &r : nulls)
            rows.push_back(std::move(r));
    }
    return rows;
}

qint64 QueryListModel::countRows(const Search &search, QStringList conditions, std::vector<Value> params) const
{
    if (!search.where.isEmpty()) {
        conditions.prepend(QLatin1Char('(') + search.where + QLatin1Char(')'));
        params.insert(params.begin(), search.params.begin(), search.params.end());
    }
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteName(m_table));
    if (!conditions.isEmpty())
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    auto rs = m_db->OpenRecordset(sql, params, dbOpenSnapshot);
    return rs->Eof() ? 0 : rs->value(0).toInteger();
}

// The number of rows before a row is also its row number, counted from 0. For the names Null,
// Null, Berg, Berg, Dahl the second Berg has 0 values below it, 1 earlier tie and 2 Nulls, so it
// is row 3.
qint64 QueryListModel::countBefore(const Row &row) const
{
    const Search rev = reversed(m_search);
    const bool split = !m_search.order.empty() && !m_search.order[0].descending
                       && !isNull(row.values[std::size_t(m_search.sortField[0])]);
    if (!split) {
        std::vector<Value> params;
        const QString before = afterCondition(rev, row, false, params);
        return countRows(rev, {before}, params);
    }
    // Under a rising first term the count is three plain ranges of its
    // index: the values below the row's, the row's own value (ties broken by
    // the other terms), and the Nulls, which come first. A bare range is
    // counted from the index without a test per row.
    const Value &key = row.values[std::size_t(m_search.sortField[0])];
    const QString col = sortColumn(m_search, 0);
    // The key fills the "= ?" that stands before the ties condition, so it has to be in the list
    // before afterCondition adds its own.
    std::vector<Value> tieParams{key};
    const QString ties = afterCondition(rev, row, false, tieParams);
    return countRows(rev, {col + QLatin1String(" < ?")}, {key})
           + countRows(rev, {col + QLatin1String(" = ?"), ties}, tieParams)
           + countRows(rev, {col + QLatin1String(" IS NULL")}, {});
}

qint64 QueryListModel::countAll() const
{
    return countRows(m_search, {}, {});
}

// Starts a window of a single row; ensureRow reads its neighbours when they are asked for. No
// signal is needed for this, as the number of rows does not change.
void QueryListModel::holdWindowAt(int at, Row row)
{
    m_rows.clear();
    m_rows.push_back(std::move(row));
    m_first = at;
}

// Though const, this may move the window and so replace or shift the contents of m_rows. Each turn
// of the loop brings the window a page nearer or puts it at the row, and then tests again. While
// the total is not counted nothing is read here, because only fetchMore and placeFound extend the
// list.
bool QueryListModel::ensureRow(int row) const
{
    if (row < 0 || row >= heldRows())
        return false;
    if (m_count < 0)
        return row < int(m_rows.size());
    if (!m_db || !m_db->isOpen())
        return false;
    const int limit = windowLimit();
    try {
        for (;;) {
            const int end = m_first + int(m_rows.size());
            if (row >= m_first && row < end)
                return true;
            if (!m_rows.empty() && row >= end && row - end < limit) {
                // The next page after the window; the rows farthest back go.
                std::vector<Row> page = readPage(m_search, &m_rows.back());
                if (page.empty())
                    return false;
                for (Row &r : page)
                    m_rows.push_back(std::move(r));
                const int over = int(m_rows.size()) - limit;
                if (over > 0) {
                    // Rows dropped in front must be added to m_first, or every row left would get
                    // a wrong number.
                    m_rows.erase(m_rows.begin(), m_rows.begin() + over);
                    m_first += over;
                }
            } else if (!m_rows.empty() && row < m_first && m_first - row <= limit) {
                // The page before the window; the rows farthest on go.
                std::vector<Row> page = readBefore(m_rows.front(), m_pageSize);
                if (page.empty())
                    return false;
                // No more rows than there are numbers before the window, so m_first cannot fall
                // below 0. The loop below runs backwards because readBefore gives the nearest row
                // first.
                const int n = std::min(int(page.size()), m_first);
                std::vector<Row> next;
                next.reserve(std::size_t(n) + m_rows.size());
                for (int i = n - 1; i >= 0; --i)
                    next.push_back(std::move(page[std::size_t(i)]));
                for (Row &r : m_rows)
                    next.push_back(std::move(r));
                m_rows = std::move(next);
                m_first -= n;
                if (n == 0)
                    return false;
                // Cutting at the far end leaves m_first as it is.
                if (int(m_rows.size()) > limit)
                    m_rows.resize(std::size_t(limit));
            } else {
                // Far from the window: the page at that place.
                std::vector<Row> page = readRows(m_search, {}, {}, m_pageSize, row);
                if (page.empty())
                    return false;
                m_rows = std::move(page);
                m_first = row;
            }
        }
    } catch (const DbError &) {
        return false;
    }
}

// The pointer goes into m_rows and holds only until the window moves or the list changes, so use
// or copy the row before asking for another.
const QueryListModel::Row *QueryListModel::rowAt(int row) const
{
    if (!ensureRow(row))
        return nullptr;
    return &m_rows[std::size_t(row - m_first)];
}

qint64 QueryListModel::rowidAt(int row) const
{
    const Row *r = rowAt(row);
    return r ? r->rowid : 0;
}

bool QueryListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd && m_db && m_db->isOpen();
}

// With pages of 100, a list of 250 rows gets 100 from setQuery, then 100 and 50 here; the short
// page ends it.
void QueryListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<Row> page;
    try {
        page = readPage(m_search, m_rows.empty() ? nullptr : &m_rows.back());
    } catch (const DbError &) {
        // The view asks while it scrolls; a failing read ends the list there.
        markAtEnd();
        return;
    }
    const bool end = int(page.size()) < m_pageSize;
    if (!page.empty()) {
        const int first = heldRows();
        beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
        for (Row &r : page)
            m_rows.push_back(std::move(r));
        endInsertRows();
    }
    // Has to wait until endInsertRows, as markAtEnd may open an insertion of its own.
    if (end)
        markAtEnd();
}

// The rows counted by rowsAfterEnd() join the list when its end is reached, so m_atEnd changes
// between the two insertion calls.
void QueryListModel::markAtEnd()
{
    const int extra = rowsAfterEnd();
    if (extra > 0)
        beginInsertRows(QModelIndex(), heldRows(), heldRows() + extra - 1);
    m_atEnd = true;
    if (extra > 0)
        endInsertRows();
}

// Opens the whole record afresh by its rowid, so fields the list does not show are there too, with
// their present values. Null means that the row is not held or its record is gone; a failing read
// throws DbError.
std::unique_ptr<Recordset> QueryListModel::record(int row) const
{
    if (row < 0 || row >= heldRows() || !m_db || !m_db->isOpen())
        return nullptr;
    const Row *held = rowAt(row);
    if (!held)
        return nullptr;
    auto rs = m_db->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoteName(m_table)),
                                  {Value(held->rowid)}, dbOpenSnapshot);
    if (rs->Eof())
        return nullptr;
    return rs;
}

std::optional<QueryListModel::Row> QueryListModel::readRow(qint64 rowid) const
{
    QStringList select;
    for (const QString &f : m_search.fields)
        select << quoteName(f);
    // With no fields in the search, rowid stands in so that the SELECT has something to read.
    const QString fields = select.isEmpty() ? QStringLiteral("rowid") : select.join(QLatin1String(", "));
    auto rs = m_db->OpenRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(fields, quoteName(m_table)),
                                  {Value(rowid)}, dbOpenSnapshot);
    if (rs->Eof())
        return std::nullopt;
    Row row;
    row.rowid = rowid;
    for (int i = 0; i < int(m_search.fields.size()); ++i)
        row.values.push_back(rs->value(i));
    return row;
}

// A Null may also mean a column without a field or a row that could not be read, so it does not
// prove that the field is Null.
Value QueryListModel::heldValue(int row, int col) const
{
    const int field = m_search.columnField.at(std::size_t(col));
    if (field < 0)
        return Value::null();
    const Row *r = rowAt(row);
    return r ? r->values[std::size_t(field)] : Value::null();
}

// Brings in a record's changed values but leaves the row in its place, even if a sort value
// changed; only a new query sorts it again. False means that the row or its record could not be
// found.
bool QueryListModel::rereadRow(int row)
{
    const Row *held = rowAt(row);
    if (!held)
        return false;
    std::optional<Row> now = readRow(held->rowid);
    if (!now)
        return false;
    // The read may not move the window: the row is still where it was.
    m_rows[std::size_t(row - m_first)] = std::move(*now);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

// Puts the record last, whatever the sort order and filter say, until the next query. When the
// total is counted and the window does not reach the end, only the count grows; adding the row to
// m_rows would give it a wrong number.
void QueryListModel::appendRowid(qint64 rowid)
{
    std::optional<Row> row = readRow(rowid);
    if (!row)
        return;
    const int at = heldRows();
    beginInsertRows(QModelIndex(), at, at);
    if (m_count < 0 || m_first + int(m_rows.size()) == at)
        m_rows.push_back(std::move(*row));
    if (m_count >= 0)
        ++m_count;
    endInsertRows();
}

// Takes the row out of the list only; the record is not touched. A row before the window moves the
// window's start down by one, and a row after it changes just the count. The caller must pass a
// row that exists.
void QueryListModel::dropHeldRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    if (row >= m_first && row < m_first + int(m_rows.size()))
        m_rows.erase(m_rows.begin() + (row - m_first));
    else if (row < m_first)
        --m_first;
    if (m_count >= 0)
        --m_count;
    endRemoveRows();
}

int QueryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : heldRows();
}

int QueryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// The number formats apply to numeric values only; other values in such a column appear as their
// plain text.
QString QueryListModel::formatValue(const Value &value, Format format)
{
    if (isNull(value))
        return QString();
    const bool number = value.isNumericType();
    switch (format) {
    case Format::Text:
        return value.toText();
    case Format::Fixed:
        return number ? formatFixed(value.toDouble(), 2) : value.toText();
    case Format::Standard:
        return number ? grouped(formatFixed(value.toDouble(), 2)) : value.toText();
    case Format::GeneralNumber:
        return number ? numberToNorwegianText(value.toDouble()) : value.toText();
    }
    return value.toText();
}

// Painting a cell can read from the database through rowAt, and a row that cannot be read is shown
// empty. Rows that follow the end get no value here.
QVariant QueryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= heldRows() || index.column() >= columnCount())
        return QVariant();
    // setQuery makes one entry for each column, so the place exists once a query has run.
    const int field = m_search.columnField[std::size_t(index.column())];
    if (field < 0)
        return QVariant();
    const Row *row = rowAt(index.row());
    if (!row)
        return QVariant();
    const Value &v = row->values[std::size_t(field)];
    if (role == Qt::DisplayRole)
        return formatValue(v, m_columns[std::size_t(index.column())].format);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (v.isNumericType() ? Qt::AlignRight : Qt::AlignLeft));
    return QVariant();
}

QVariant QueryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount())
        return m_columns[std::size_t(section)].caption;
    // The record selectors carry no number.
    return QString();
}

} // namespace br
