#pragma once

#include "db/DbError.h"
#include "db/Recordset.h"
#include "base/Value.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace br {

// The rows of a cursor as an item model a grid edits in place. Each column
// shows one field of the cursor's rows; an edited cell is written through
// the cursor at once (Edit, the field, Update) and its row read back as
// stored. A value the database refuses (one that does not convert, a
// duplicate key, a text too long) leaves the row as it was: the edit is
// cancelled, setData answers false and onRefused hears the failure. The
// model holds the rows it read; refresh() reads them again.
class CursorTableModel : public QAbstractTableModel
{
public:
    struct Column
    {
        QString caption;
        QString field;
        bool editable = true;
    };

    CursorTableModel(std::unique_ptr<Recordset> cursor, std::vector<Column> columns, QObject *parent = nullptr);

    // Reads every row of the cursor again, in its order.
    void refresh();
    Recordset &cursor() { return *m_cursor; }
    // The stored value of a cell.
    const Value &value(int row, int col) const;

    // The failure of a refused edit, as it happens; the window shows it.
    std::function<void(const DbError &)> onRefused;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct Row
    {
        qint64 bookmark = 0;
        std::vector<Value> values; // by column
    };
    void load();
    Row readCurrent() const;

    std::unique_ptr<Recordset> m_cursor;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

} // namespace br
