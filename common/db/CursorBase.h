#pragma once

#include "db/DbConnection.h"
#include "db/Recordset.h"
#include "db/RowWriter.h"

#include <memory>

namespace br {

// What table and query cursors share: the connection, the open state, the
// pending row of an AddNew or Edit, the last row written and the outcome of
// the last find.
class CursorBase : public Recordset
{
public:
    bool NoMatch() const override { return m_noMatch; }
    int EditMode() const override { return m_editMode; }
    qint64 LastModified() const override;
    void CancelUpdate() override;
    bool isOpen() const override { return m_open; }

protected:
    explicit CursorBase(std::shared_ptr<DbConnection> conn);

    // 3420 when the cursor or its connection is closed.
    void checkOpen() const;
    void cancelEdit();

    static DbError noCurrentRow();
    static DbError notEditing();

    std::shared_ptr<DbConnection> m_conn;
    RowWriter m_writer;
    bool m_open = true;
    bool m_noMatch = false;
    int m_editMode = dbEditNone;
    mutable PendingRow m_pending; // filled with the counter when it is read
    qint64 m_lastModified = -1;
};

} // namespace br
