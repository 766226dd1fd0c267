#pragma once

#include "sale/QueryListModel.h"

#include "db/DbError.h"

#include <functional>

namespace br {

// The rows of one table as a grid edits them in place, over a connection of
// its own (a window's second connection on the till's file), read a page at
// a time as the view scrolls, as QueryListModel reads them. Each change is
// written at once through the database layer's table cursor, so the layer's
// rules hold: the column's type (a text that does not convert is refused,
// True is stored as -1), its size and its text order.
//
// - A changed cell writes its row's one field; an empty cell is Null. The
//   row is read back as stored.
// - With adding allowed, a row after the last one (shown once every row has
//   been read) takes a new row: its first changed cell adds the row to the
//   table with that field, the other fields keeping the table's defaults.
// - With deleting allowed, removeRows deletes the rows from the table.
// - A refused write (the engine's number and text) is passed to onRefused,
//   changes nothing, and the cell shows the stored value again.
//
// The window that owns the connection opens it (setDatabase) and closes it
// when it is unloaded, so that file work on the database finds it closed.
class EditableTableModel : public QueryListModel
{
public:
    EditableTableModel(QString table, std::vector<Column> columns, QObject *parent = nullptr);

    bool allowAddNew() const { return m_allowAddNew; }
    void setAllowAddNew(bool allow) { m_allowAddNew = allow; }
    bool allowDelete() const { return m_allowDelete; }
    void setAllowDelete(bool allow) { m_allowDelete = allow; }
    // True for the row that takes a new row.
    bool isNewRow(int row) const { return m_allowAddNew && row == heldRows() && row < rowCount(); }

    // The failure of a refused write, as it happens; the window shows it.
    std::function<void(const DbError &)> onRefused;
    // Asked before each write (a cell, an added or a deleted row) when set:
    // false refuses it without a word from the model, nothing is written and
    // the cell shows the stored value. A window whose writes need a right
    // that may have lapsed since it opened asks for it here.
    std::function<bool()> mayWrite;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

protected:
    int rowsAfterEnd() const override { return m_allowAddNew ? 1 : 0; }

private:
    // The table cursor the writes go through, opened on first use.
    Recordset &cursor();
    void refused(const DbError &e);

    bool m_allowAddNew = false;
    bool m_allowDelete = false;
    std::unique_ptr<Recordset> m_cursor;
    const Database *m_cursorDb = nullptr;
};

} // namespace br
