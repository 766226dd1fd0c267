/*
 * Looks an account up by its code in the company database; when logged off or not found, Code and
 * Name keep their earlier values.
 */
#include "erp/ChartOfAccounts.h"

#include "db/Recordset.h"

namespace br::erp {

bool ChartOfAccounts::GetByKey(const QString &code)
{
    CompanySession &s = *m_session;
    if (!s.connected)
        return false;
    auto rs = s.db.OpenRecordset(QStringLiteral("SELECT AcctCode, AcctName FROM OACT WHERE AcctCode = ?"), {Value(code)});
    if (rs->Eof())
        return false;
    Code = rs->value(0).toText();
    Name = rs->value(1).toText();
    return true;
}

} // namespace br::erp
