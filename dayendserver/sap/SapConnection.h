#pragma once

#include <QString>

namespace br {

// The seven logon settings of the till's settings file, as stored.
struct SapLogonSettings
{
    QString useTrusted;
    QString dbUser;
    QString dbPassword;
    QString server;
    QString companyDatabase;
    QString userName;
    QString password;
};

// Trusted (Windows) logon unless the setting is empty, exactly "0", or
// "false" in any case; compared untrimmed.
bool SAPUseTrustedLogon(const QString &setting);

// Makes a new company in sap().oCompany, fills in the logon values and logs
// on. A value blank after trimming is asked for ("Pålogging", no default;
// the passwords masked; Cancel gives ""), in the order database user,
// database password (both only without a trusted logon), company user, its
// password. The company database is looked for in `companyFolder` unless it
// is a full path. A refused logon is told with the company's code and text
// (titled `appTitle`): false. The passwords are not kept.
bool SAPConnect(const SapLogonSettings &settings, const QString &companyFolder, const QString &appTitle);

// Ends an open company transaction (rolled back or committed as asked),
// logs off and releases the company.
void SAPDisconnect(bool rollBack);

} // namespace br
