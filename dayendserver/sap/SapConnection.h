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

enum class SapLogon {
    LoggedOn,
    Failed,    // told the operator: no company file, or the logon refused
    Cancelled, // the operator closed a logon question with Cancel
};

// Makes a new company in sap().oCompany, fills in the logon values and logs
// on. The company database is looked for in `companyFolder` unless it is a
// full path; a blank name or a file that is not there is told first, naming
// the file and the setting SAPCompanyDatabase, and nothing is asked. A value
// blank after trimming is asked for ("Pålogging", no default; the passwords
// masked; an empty answer is passed on as it is), in the order database
// user, database password (both only without a trusted logon), company user,
// its password; Cancel in any of them ends the logon without a word. A
// refused logon is told with the company's code and text (titled
// `appTitle`). The passwords are not kept.
SapLogon SAPConnect(const SapLogonSettings &settings, const QString &companyFolder, const QString &appTitle);

// Ends an open company transaction (rolled back or committed as asked),
// logs off and releases the company.
void SAPDisconnect(bool rollBack);

} // namespace br
