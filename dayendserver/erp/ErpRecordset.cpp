/*
 * Runs a query text on the company database, keeping the row count of a SELECT and turning a
 * database error into an exception.
 */
#include "erp/ErpRecordset.h"

#include "db/DbError.h"
#include "db/Recordset.h"

namespace br::erp {

void Recordset::DoQuery(const QString &sql)
{
    CompanySession &s = *m_session;
    QString failure;
    s.call([&] {
        if (const int r = s.requireConnected())
            return r;
        m_count = 0;
        try {
            if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
                auto rs = s.db.OpenRecordset(sql, dbOpenSnapshot);
                m_count = int(rs->RecordCount());
            } else {
                s.write([&] { s.db.Execute(sql, dbFailOnError); });
            }
        } catch (const DbError &e) {
            failure = e.description();
            return s.refuse(errors::QueryFailed, QStringLiteral("The query could not run: %1").arg(failure));
        }
        return 0;
    });
    // Thrown only after the session's call has ended. A refusal for want of a connection leaves
    // failure empty and so returns quietly.
    if (!failure.isEmpty())
        throw ErpCallError(s.last.text);
}

} // namespace br::erp
