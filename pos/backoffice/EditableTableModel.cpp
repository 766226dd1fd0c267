/*
 * Turns grid edits into writes through one table cursor and keeps the held rows in step with the
 * table. setData and paste both ask mayWrite, convert the text with typedValue and call write;
 * afterwards a changed row is read again and an added row's id is appended. Existing rows are
 * found by the rowid held for them, so a row must be held before it can be edited or deleted. A
 * DbError from a write ends in onRefused or, for a paste, in its result.
 */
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
    // The new row's index equals heldRows(), which the next page's first row would need, so it
    // waits until no page is left.
    return heldRows() + (open && allRowsRead() ? rowsAfterEnd() : 0);
}

void EditableTableModel::setSecretColumn(int col, std::function<QString(const QString &)> storedForm)
{
    m_secretColumn = col;
    m_storedForm = std::move(storedForm);
}

QVariant EditableTableModel::data(const QModelIndex &index, int role) const
{
    // The new row has no held value to look up, so it answers with nothing in every role.
    if (!index.isValid() || index.row() >= heldRows())
        return QVariant();
    if (isSecret(index.column())) {
        if (role == Qt::EditRole)
            return QString();
        if (role == Qt::DisplayRole)
            return heldValue(index.row(), index.column()).isNull() ? QString() : QStringLiteral("••••••");
    }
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
    // A column without a field name has nothing to write to, so it gains no edit flag here.
    if (index.isValid() && !column(index.column()).field.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

Recordset &EditableTableModel::cursor()
{
    // A cursor belongs to the connection it was opened on, so another connection means a new
    // cursor. Callers check first that database() is set and open, as it is used here unchecked.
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

Value EditableTableModel::typedValue(int col, const QString &text) const
{
    if (isSecret(col) && m_storedForm) {
        // A blank password is stored as a single space, as blank fields are.
        const QString stored = m_storedForm(text);
        return Value(stored.isEmpty() ? QStringLiteral(" ") : stored);
    }
    return text.isEmpty() ? Value::null() : Value(text);
}

void EditableTableModel::write(int row, const QString &field, const Value &v, bool adding, qint64 *added)
{
    Recordset &rs = cursor();
    try {
        if (adding) {
            rs.AddNew();
        } else {
            // The cursor is shared by all writes and may stand anywhere, so it is placed by rowid
            // before each edit.
            rs.setBookmark(rowidAt(row));
            rs.Edit();
        }
        rs.setValue(field, v);
        rs.Update();
        if (adding && added)
            *added = rs.LastModified();
    } catch (const DbError &) {
        // The next write uses the same cursor, so a pending edit is dropped before the error goes
        // on to the caller.
        if (rs.EditMode() != dbEditNone)
            rs.CancelUpdate();
        throw;
    }
}

bool EditableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // These tests come before mayWrite, which may ask for a login: an edit that cannot be written
    // asks nothing.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable) || !database()
        || !database()->isOpen())
        return false;
    const int row = index.row();
    const bool adding = isNewRow(row);
    // With 12 rows held, index 12 is the new row when adding is allowed; any other index from 12
    // on has no rowid to write to.
    if (!adding && row >= heldRows())
        return false;
    if (mayWrite && !mayWrite()) {
        // The cell shows the stored value again.
        if (!adding)
            rereadRow(row);
        Q_EMIT dataChanged(index, index);
        return false;
    }
    const Value v = typedValue(index.column(), value.toString());
    const QString field = column(index.column()).field;
    qint64 added = 0;
    try {
        write(row, field, v, adding, &added);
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

EditableTableModel::PasteResult EditableTableModel::paste(int row, int col, const QList<QStringList> &block)
{
    PasteResult result;
    if (!database() || !database()->isOpen() || row < 0 || col < 0 || block.isEmpty())
        return result;
    if (mayWrite && !mayWrite()) {
        result.allowed = false;
        return result;
    }
    Database &db = *database();
    std::vector<int> changedRows;
    try {
        db.BeginTrans();
        // A paste never adds rows: with 12 rows held, a block of five rows pasted at index 10
        // writes to two.
        for (int r = 0; r < block.size() && row + r < heldRows(); ++r) {
            bool rowChanged = false;
            for (int c = 0; c < block[r].size() && col + c < columnCount(); ++c) {
                const QModelIndex at = index(row + r, col + c);
                if (isSecret(col + c) || !(flags(at) & Qt::ItemIsEditable))
                    continue;
                db.BeginTrans();
                try {
                    write(row + r, column(col + c).field, typedValue(col + c, block[r][c]), false, nullptr);
                    db.CommitTrans();
                    ++result.written;
                    rowChanged = true;
                } catch (const DbError &e) {
                    // Undoes this cell alone and lets the loop go on inside the outer transaction.
                    // An error from the inner BeginTrans or from this rollback goes to the outer
                    // handler and ends the paste.
                    db.Rollback();
                    result.refused.emplace_back(at, e);
                }
            }
            if (rowChanged)
                changedRows.push_back(row + r);
        }
        db.CommitTrans();
    } catch (const DbError &e) {
        // The transaction itself failed (a busy file): nothing is written.
        while (db.transactionLevel() > 0)
            db.Rollback();
        // The rollback took the accepted cells with it, so their count and row list are cleared.
        // Refusals already collected stay, and this failure is added at the paste's first cell.
        result.written = 0;
        result.refused.emplace_back(index(row, col), e);
        changedRows.clear();
    }
    // Done after the commit and once per row, however many of its cells changed.
    for (int r : changedRows)
        rereadRow(r);
    // A refused cell may be in a row where nothing was written and so nothing was read again; the
    // signal makes the view drop the typed text.
    for (const auto &refusal : result.refused)
        Q_EMIT dataChanged(refusal.first, refusal.first);
    return result;
}

bool EditableTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_allowDelete || row < 0 || count <= 0 || row + count > heldRows() || !database()
        || !database()->isOpen())
        return false;
    if (mayWrite && !mayWrite())
        return false;
    // Goes from the last row up, because dropping a row moves those after it: the indexes still to
    // come stay right. A refusal stops the loop, and rows deleted before it stay deleted.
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
