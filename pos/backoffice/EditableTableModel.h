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
    // Asked before every write (a cell, a paste, an added or deleted row);
    // false refuses it quietly and the cell shows the stored value. Unset:
    // every write may go ahead.
    std::function<bool()> mayWrite;

    // A secret column (a password): it shows a mask for a stored value and
    // an empty text to edit; a typed text is stored as storedForm gives it.
    void setSecretColumn(int col, std::function<QString(const QString &)> storedForm);
    bool isSecret(int col) const { return col == m_secretColumn; }

    // A block of texts (rows of cells) written as typed edits from the cell
    // (row, col) on, in one transaction with a savepoint per cell: a refused
    // cell is rolled back and left out, the others are written. Cells beyond
    // the last column or the last row held, and the secret column, are
    // passed over. The refusals come back (not to onRefused, so that no
    // question waits while the transaction is open); empty when mayWrite
    // refused the whole paste, as is `written`.
    struct PasteResult
    {
        int written = 0;
        std::vector<std::pair<QModelIndex, DbError>> refused;
        bool allowed = true;
    };
    PasteResult paste(int row, int col, const QList<QStringList> &block);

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
    // Writes one cell; a DbError leaves the cursor as it was and is thrown.
    void write(int row, const QString &field, const Value &v, bool adding, qint64 *added);
    Value typedValue(int col, const QString &text) const;

    bool m_allowAddNew = false;
    bool m_allowDelete = false;
    int m_secretColumn = -1;
    std::function<QString(const QString &)> m_storedForm;
    std::unique_ptr<Recordset> m_cursor;
    const Database *m_cursorDb = nullptr;
};

} // namespace br
