#pragma once

#include "erp/CompanySession.h"

#include <QString>

namespace br::erp {

// A business partner (customer).
class BusinessPartners
{
public:
    QString CardCode;
    QString CardName;
    QString Phone1;
    QString Fax;
    QString EmailAddress;
    QString Address;
    QString MailAddress;
    QString City;
    QString ZipCode;
    // The receivable account; a new partner without one gets the company's default.
    QString DebitorAccount;

    // 0 when added. Refused: not logged on; a blank or existing code; an
    // unknown account; the object added already or loaded.
    int Add();
    // Loads the partner; false when there is none.
    bool GetByKey(const QString &cardCode);
    // 0 when stored. Refused: nothing loaded, the code changed, an unknown account.
    int Update();
    void SaveXML(const QString &path) const;

private:
    friend class Company;
    explicit BusinessPartners(SessionPtr session) : m_session(std::move(session)) {}
    int store(bool adding);

    SessionPtr m_session;
    QString m_loadedCode;
    bool m_added = false;
};

} // namespace br::erp
