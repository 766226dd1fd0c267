#pragma once

#include "db/DbError.h"
#include "db/Recordset.h"

#include <memory>

namespace br {

// One of the global state's table cursors. It stays empty when its table
// could not be opened (the operator answered No to ending the program) and
// after it is closed; using it then raises the platform's "object not set"
// error (91), which the failure handlers report, instead of reaching through
// a null pointer.
class TableCursorSlot : public std::unique_ptr<Recordset>
{
public:
    explicit TableCursorSlot(const char *name) : m_name(name) {}
    TableCursorSlot(const TableCursorSlot &) = delete;
    TableCursorSlot &operator=(const TableCursorSlot &) = delete;
    TableCursorSlot &operator=(std::unique_ptr<Recordset> cursor)
    {
        std::unique_ptr<Recordset>::operator=(std::move(cursor));
        return *this;
    }
    TableCursorSlot &operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    static constexpr int NotSet = 91;

    Recordset *operator->() const { return &**this; }
    Recordset &operator*() const
    {
        Recordset *cursor = get();
        if (!cursor)
            throw DbError(NotSet, QStringLiteral("Objektvariabelen er ikke satt: tabellmarkøren %1 er ikke åpen.")
                                      .arg(QLatin1String(m_name)));
        return *cursor;
    }
    const char *name() const { return m_name; }

private:
    const char *m_name;
};

} // namespace br
