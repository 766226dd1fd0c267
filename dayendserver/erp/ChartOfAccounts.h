#pragma once

#include "erp/CompanySession.h"

#include <QString>

namespace br::erp {

// An account of the company's chart.
class ChartOfAccounts
{
public:
    QString Code;
    QString Name;

    // Loads the account; false when the chart has none of that code.
    bool GetByKey(const QString &code);

private:
    friend class Company;
    explicit ChartOfAccounts(SessionPtr session) : m_session(std::move(session)) {}

    SessionPtr m_session;
};

} // namespace br::erp
