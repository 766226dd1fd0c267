/*
 * Keeps the checks that cursors share: a call first makes sure that cursor and connection are
 * open, then that there is a row or an edit to act on.
 */
#include "db/CursorBase.h"

namespace br {

CursorBase::CursorBase(std::shared_ptr<DbConnection> conn) : m_conn(std::move(conn)), m_writer(m_conn) {}

void CursorBase::checkOpen() const
{
    if (!m_open)
        throw DbError(DbErr::ObjectClosed, QStringLiteral("Postsettet er lukket."));
    m_conn->ensureOpen();
}

void CursorBase::cancelEdit()
{
    m_editMode = dbEditNone;
    m_pending.clear();
}

qint64 CursorBase::LastModified() const
{
    checkOpen();
    // The value starts at -1, so asking before a row has been written is an error.
    if (m_lastModified < 0)
        throw noCurrentRow();
    return m_lastModified;
}

void CursorBase::CancelUpdate()
{
    checkOpen();
    if (m_editMode == dbEditNone)
        throw notEditing();
    cancelEdit();
}

DbError CursorBase::noCurrentRow()
{
    return DbError(DbErr::NoCurrentRow, QStringLiteral("Ingen gjeldende post."));
}

DbError CursorBase::notEditing()
{
    return DbError(DbErr::NotInEditMode, QStringLiteral("Update eller CancelUpdate uten AddNew eller Edit."));
}

} // namespace br
