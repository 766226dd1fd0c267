#include "sap/SapConnection.h"

#include "sap/SapSession.h"

#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

const QString LogonTitle = QStringLiteral("Pålogging");

QString askIfBlank(const QString &value, const QString &question, bool masked)
{
    if (!value.trimmed().isEmpty())
        return value;
    return prompt().inputBox(question, LogonTitle, QString(), masked).value_or(QString());
}

} // namespace

bool SAPUseTrustedLogon(const QString &setting)
{
    return !(setting.isEmpty() || setting == QLatin1String("0")
             || setting.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

bool SAPConnect(const SapLogonSettings &settings, const QString &companyFolder, const QString &appTitle)
{
    SapSession &s = sap();
    s.oCompany = std::make_unique<erp::Company>(companyFolder);
    erp::Company &company = *s.oCompany;
    company.UseTrusted = SAPUseTrustedLogon(settings.useTrusted);
    if (!company.UseTrusted) {
        company.DbUserName = askIfBlank(settings.dbUser, QStringLiteral("MSSQL bruker?"), false);
        company.DbPassword = askIfBlank(settings.dbPassword, QStringLiteral("MSSQL passord?"), true);
    }
    company.Server = settings.server;
    company.CompanyDB = settings.companyDatabase;
    company.UserName = askIfBlank(settings.userName, QStringLiteral("Bruker for SAP Business One?"), false);
    company.Password =
        askIfBlank(settings.password, QStringLiteral("Passord for '%1'?").arg(company.UserName), true);
    company.language = erp::BoSuppLangs::ln_English;
    if (company.Connect() == 0)
        return true;
    const erp::ErpError error = company.GetLastError();
    msgBox(QStringLiteral("Feil ved pålogging til SAP.\nSAP feilkode var %1: %2").arg(error.code).arg(error.text),
           MsgIcon::Exclamation, appTitle);
    return false;
}

void SAPDisconnect(bool rollBack)
{
    SapSession &s = sap();
    if (!s.oCompany)
        return;
    if (s.oCompany->InTransaction())
        s.oCompany->EndTransaction(rollBack ? erp::BoWfTransOpt::wf_RollBack : erp::BoWfTransOpt::wf_Commit);
    s.oCompany->Disconnect();
    s.oCompany.reset();
}

} // namespace br
