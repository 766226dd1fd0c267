#pragma once

#include "erp/CompanySession.h"

#include <QString>

namespace br::erp {

// The company's query object: runs an SQL text on the company database.
class Recordset
{
public:
    // Runs the text as it stands (the company's own query interface; the
    // callers build it from numbers of their own). A text the database
    // cannot run sets the last error and is an ErpCallError; without a logon
    // it is refused (last error) and nothing runs.
    void DoQuery(const QString &sql);
    // Rows the last SELECT gave; 0 after any other statement.
    int RecordCount() const { return m_count; }

private:
    friend class Company;
    explicit Recordset(SessionPtr session) : m_session(std::move(session)) {}

    SessionPtr m_session;
    int m_count = 0;
};

} // namespace br::erp
