/*
 * Reads all rows of a cursor into memory and serves the grid from that copy; the cursor is needed
 * only to load and to write. Each row keeps its bookmark, by which an edit finds it again, writes
 * one field and replaces the copy with what was stored. Others can move the cursor through
 * cursor(), so loading and writing both position it first.
 */
#include "db/CursorTableModel.h"

#include <QDateTime>

namespace br {

namespace {

// What a grid's editor hands over, as a value for the cursor; texts are
// converted by the column's own rules when they are written.
Value valueOf(const QVariant &v)
{
    if (v.isNull())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return Value(v.toLongLong());
    case QMetaType::Double: return Value(v.toDouble());
    case QMetaType::QDateTime: return Value(v.toDateTime());
    default: return Value(v.toString());
    }
}

} // namespace

CursorTableModel::CursorTableModel(std::unique_ptr<Recordset> cursor, std::vector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_cursor(std::move(cursor)), m_columns(std::move(columns))
{
    load();
}

void CursorTableModel::refresh()
{
    // A query cursor holds the rows it read when opened; a table cursor reads live.
    if (m_cursor->Type() != dbOpenTable)
        m_cursor->Requery();
    load();
}

void CursorTableModel::load()
{
    beginResetModel();
    m_rows.clear();
    // Bof and Eof together mean that there are no rows, and then there is no first row to move to.
    if (!(m_cursor->Bof() && m_cursor->Eof()))
        for (m_cursor->MoveFirst(); !m_cursor->Eof(); m_cursor->MoveNext())
            m_rows.push_back(readCurrent());
    endResetModel();
}

// Needs a current row. The values follow the order of m_columns, so a grid column's number finds
// both its field and its value.
CursorTableModel::Row CursorTableModel::readCurrent() const
{
    Row row{m_cursor->Bookmark(), {}};
    row.values.reserve(m_columns.size());
    for (const Column &c : m_columns)
        row.values.push_back(m_cursor->value(c.field));
    return row;
}

const Value &CursorTableModel::value(int row, int col) const
{
    return m_rows.at(std::size_t(row)).values.at(std::size_t(col));
}

int CursorTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CursorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant CursorTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return value(index.row(), index.column()).toText();
}

QVariant CursorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return m_columns[std::size_t(section)].caption;
}

Qt::ItemFlags CursorTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_columns[std::size_t(index.column())].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CursorTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Row &row = m_rows[std::size_t(index.row())];
    try {
        // The cursor may stand anywhere after the load, so it goes to the edited row before Edit.
        m_cursor->setBookmark(row.bookmark);
        m_cursor->Edit();
        m_cursor->setValue(m_columns[std::size_t(index.column())].field, valueOf(value));
        m_cursor->Update();
        // Read back as stored: the column's own conversion, and fields that
        // the write changed besides.
        m_cursor->setBookmark(m_cursor->LastModified());
        row = readCurrent();
    } catch (const DbError &e) {
        // The failure may come before Edit or after Update, and CancelUpdate itself throws when no
        // edit is pending.
        if (m_cursor->isOpen() && m_cursor->EditMode() != dbEditNone)
            m_cursor->CancelUpdate();
        if (onRefused)
            onRefused(e);
        return false;
    }
    // Announces the whole row, since the reading back may have changed other cells too.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

} // namespace br
