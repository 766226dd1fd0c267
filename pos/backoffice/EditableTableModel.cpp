#include "backoffice/EditableTableModel.h"

#include "db/Database.h"

namespace br {

EditableTableModel::EditableTableModel(QString table, std::vector<Column> columns, QObject *parent)
    : QueryListModel(std::move(table), std::move(columns), parent)
{
}

int EditableTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const bool open = database() && database()->isOpen();
    return heldRows() + (open && allRowsRead() ? rowsAfterEnd() : 0);
}

QVariant EditableTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= heldRows())
        return QVariant();
    if (role == Qt::EditRole) {
        // The stored value as the operator types it.
        const Value v = heldValue(index.row(), index.column());
        return v.isNull() ? QString() : v.toText();
    }
    return QueryListModel::data(index, role);
}

Qt::ItemFlags EditableTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QueryListModel::flags(index);
    if (index.isValid() && !column(index.column()).field.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

Recordset &EditableTableModel::cursor()
{
    if (!m_cursor || !m_cursor->isOpen() || m_cursorDb != database().get()) {
        m_cursor = database()->OpenRecordset(table(), dbOpenTable);
        m_cursorDb = database().get();
    }
    return *m_cursor;
}

void EditableTableModel::refused(const DbError &e)
{
    if (onRefused)
        onRefused(e);
}

bool EditableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable) || !database()
        || !database()->isOpen())
        return false;
    const int row = index.row();
    const bool adding = isNewRow(row);
    if (!adding && row >= heldRows())
        return false;
    if (mayWrite && !mayWrite()) {
        if (!adding)
            rereadRow(row);
        Q_EMIT dataChanged(index, index);
        return false;
    }
    const QString text = value.toString();
    const Value v = text.isEmpty() ? Value::null() : Value(text);
    const QString field = column(index.column()).field;
    qint64 added = 0;
    try {
        Recordset &rs = cursor();
        try {
            if (adding) {
                rs.AddNew();
            } else {
                rs.setBookmark(rowidAt(row));
                rs.Edit();
            }
            rs.setValue(field, v);
            rs.Update();
            if (adding)
                added = rs.LastModified();
        } catch (const DbError &) {
            if (rs.EditMode() != dbEditNone)
                rs.CancelUpdate();
            throw;
        }
    } catch (const DbError &e) {
        refused(e);
        // The cell shows the stored value again.
        if (!adding)
            rereadRow(row);
        else
            Q_EMIT dataChanged(index, index);
        return false;
    }
    if (adding)
        appendRowid(added);
    else
        rereadRow(row);
    return true;
}

bool EditableTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_allowDelete || row < 0 || count <= 0 || row + count > heldRows() || !database()
        || !database()->isOpen())
        return false;
    if (mayWrite && !mayWrite())
        return false;
    for (int i = row + count - 1; i >= row; --i) {
        try {
            Recordset &rs = cursor();
            rs.setBookmark(rowidAt(i));
            rs.Delete();
        } catch (const DbError &e) {
            refused(e);
            return false;
        }
        dropHeldRow(i);
    }
    return true;
}

} // namespace br
