#include "sale/QueryListModel.h"

#include "db/DbConnection.h"
#include "base/NumberText.h"

#include <QRegularExpression>

namespace br {

namespace {

bool isNull(const Value &v)
{
    return v.isNull() || v.isEmpty();
}

// Groups the whole part of a number's text by thousands with a no-break
// space, as the Norwegian "Standard" format does.
QString grouped(const QString &text)
{
    const int sign = text.startsWith(u'-') ? 1 : 0;
    int end = int(text.indexOf(u','));
    if (end < 0)
        end = int(text.size());
    QString out = text;
    for (int at = end - 3; at > sign; at -= 3)
        out.insert(at, QChar(0x00A0));
    return out;
}

} // namespace

QueryListModel::QueryListModel(QString table, std::vector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(std::move(table)), m_columns(std::move(columns))
{
}

void QueryListModel::setDatabase(std::shared_ptr<Database> db)
{
    beginResetModel();
    m_db = std::move(db);
    m_rows.clear();
    m_atEnd = true;
    endResetModel();
}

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

void QueryListModel::setColumnField(int col, const QString &field)
{
    m_columns.at(std::size_t(col)).field = field;
    if (field.isEmpty() && std::size_t(col) < m_search.columnField.size())
        m_search.columnField[std::size_t(col)] = -1;
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, col), index(rowCount() - 1, col));
}

void QueryListModel::setQuery(const QString &where, const std::vector<Value> &params,
                              const std::vector<SortTerm> &order)
{
    Search next{where, params, order, {}, {}, {}};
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
    m_atEnd = int(first.size()) < m_pageSize;
    m_rows = std::move(first);
    endResetModel();
}

void QueryListModel::requery()
{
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
            parts << sortColumn(search, j) + QLatin1String(" IS ?");
            partParams.push_back(key(j));
        }
        if (i == order.size()) {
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
                continue; // nothing sorts after Null going down
            } else {
                parts << QLatin1Char('(') + col + QLatin1String(" < ? OR ") + col + QLatin1String(" IS NULL)");
                partParams.push_back(key(i));
            }
        }
        beyond << QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
        params.insert(params.end(), partParams.begin(), partParams.end());
    }
    return QLatin1Char('(') + beyond.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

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

std::vector<QueryListModel::Row> QueryListModel::readPage(const Search &search, const Row *after) const
{
    QStringList conditions;
    std::vector<Value> params;
    if (after)
        lowerBound(search, *after, false, conditions, params);
    return readRows(search, conditions, params, m_pageSize);
}

std::vector<QueryListModel::Row> QueryListModel::readRows(const Search &search, QStringList conditions,
                                                          std::vector<Value> params, int limit) const
{
    QStringList select{QStringLiteral("rowid")};
    for (const QString &f : search.fields)
        select << quoteName(f);
    if (!search.where.isEmpty()) {
        conditions.prepend(QLatin1Char('(') + search.where + QLatin1Char(')'));
        params.insert(params.begin(), search.params.begin(), search.params.end());
    }
    QStringList sortBy;
    for (std::size_t i = 0; i < search.order.size(); ++i)
        sortBy << sortColumn(search, i) + (search.order[i].descending ? QLatin1String(" DESC") : QLatin1String(""));
    sortBy << QStringLiteral("rowid");

    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1String(", ")), quoteName(m_table));
    if (!conditions.isEmpty())
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    sql += QStringLiteral(" ORDER BY %1").arg(sortBy.join(QLatin1String(", ")));
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);

    std::vector<Row> rows;
    if (limit > 0)
        rows.reserve(std::size_t(limit));
    auto rs = m_db->OpenRecordset(sql, params, dbOpenSnapshot);
    const int n = int(search.fields.size());
    for (; !rs->Eof(); rs->MoveNext()) {
        Row row;
        row.rowid = rs->value(0).toInteger();
        row.values.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            row.values.push_back(rs->value(i + 1));
        rows.push_back(std::move(row));
    }
    return rows;
}

int QueryListModel::findPrefix(int col, const QString &prefix, int fromRow)
{
    if (col < 0 || col >= columnCount() || !m_db || !m_db->isOpen() || std::size_t(col) >= m_search.columnField.size())
        return -1;
    const int field = m_search.columnField[std::size_t(col)];
    if (field < 0)
        return -1;
    // The typed characters stand for themselves, not for wild cards.
    QString pattern;
    for (QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_' || c == u'*' || c == u'?' || c == u'[' || c == u'#')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    const int start = fromRow >= 0 && fromRow < heldRows() ? fromRow : -1;
    QStringList conditions;
    std::vector<Value> params;
    if (start >= 0)
        lowerBound(m_search, m_rows[std::size_t(start)], true, conditions, params);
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
    const qint64 rowid = found.front().rowid;
    for (int r = std::max(start, 0); r < heldRows(); ++r) {
        if (m_rows[std::size_t(r)].rowid == rowid)
            return r;
    }
    // Reads the rows up to the one found in one query, as scrolling there would.
    QStringList through;
    std::vector<Value> throughParams;
    if (!m_rows.empty())
        lowerBound(m_search, m_rows.back(), false, through, throughParams);
    through << QStringLiteral("NOT coalesce(%1, 0)").arg(afterCondition(m_search, found.front(), false, throughParams));
    std::vector<Row> rows;
    try {
        rows = readRows(m_search, through, throughParams, 0);
    } catch (const DbError &) {
        return -1;
    }
    if (rows.empty() || rows.back().rowid != rowid)
        return -1;
    const int first = heldRows();
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (Row &r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
    return heldRows() - 1;
}

bool QueryListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd && m_db && m_db->isOpen();
}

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
    if (end)
        markAtEnd();
}

void QueryListModel::markAtEnd()
{
    const int extra = rowsAfterEnd();
    if (extra > 0)
        beginInsertRows(QModelIndex(), heldRows(), heldRows() + extra - 1);
    m_atEnd = true;
    if (extra > 0)
        endInsertRows();
}

std::unique_ptr<Recordset> QueryListModel::record(int row) const
{
    if (row < 0 || row >= heldRows() || !m_db || !m_db->isOpen())
        return nullptr;
    auto rs = m_db->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoteName(m_table)),
                                  {Value(m_rows[std::size_t(row)].rowid)}, dbOpenSnapshot);
    if (rs->Eof())
        return nullptr;
    return rs;
}

std::optional<QueryListModel::Row> QueryListModel::readRow(qint64 rowid) const
{
    QStringList select;
    for (const QString &f : m_search.fields)
        select << quoteName(f);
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

Value QueryListModel::heldValue(int row, int col) const
{
    const int field = m_search.columnField.at(std::size_t(col));
    return field < 0 ? Value::null() : m_rows.at(std::size_t(row)).values[std::size_t(field)];
}

bool QueryListModel::rereadRow(int row)
{
    std::optional<Row> now = readRow(m_rows.at(std::size_t(row)).rowid);
    if (!now)
        return false;
    m_rows[std::size_t(row)] = std::move(*now);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

void QueryListModel::appendRowid(qint64 rowid)
{
    std::optional<Row> row = readRow(rowid);
    if (!row)
        return;
    const int at = heldRows();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(std::move(*row));
    endInsertRows();
}

void QueryListModel::dropHeldRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int QueryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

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

QVariant QueryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= heldRows() || index.column() >= columnCount())
        return QVariant();
    const int field = m_search.columnField[std::size_t(index.column())];
    if (field < 0)
        return QVariant();
    const Value &v = m_rows[std::size_t(index.row())].values[std::size_t(field)];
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
