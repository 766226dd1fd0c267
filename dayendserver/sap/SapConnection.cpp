/*
 * Logs the run on to the accounting company and off again, through the one company object kept in
 * the shared session. The logon makes that object, checks its database file, fills in the
 * credentials from the settings or the operator's answers, and only then connects. Its result
 * tells a cancelled question from a failure, and failures found here are shown before it returns.
 * An unsuccessful logon leaves the unconnected object in the session, so the caller has to drop
 * it.
 */
#include "sap/SapConnection.h"

#include "sap/SapSession.h"

#include "prompt/OperatorPrompt.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace br {

namespace {

const QString LogonTitle = QStringLiteral("Pålogging");

// The value, or the operator's answer when it is blank; nullopt for Cancel.
std::optional<QString> askIfBlank(const QString &value, const QString &question, bool masked)
{
    // A value of spaces counts as blank; any other is returned untrimmed.
    if (!value.trimmed().isEmpty())
        return value;
    return prompt().inputBox(question, LogonTitle, QString(), masked);
}

// The company database's file must be there before the operator is asked
// for any password; false when it is not, told by name.
bool companyFileIsThere(const erp::Company &company, const QString &appTitle)
{
    // The path rests on the company's folder and CompanyDB, so both must be set before this call.
    const QString path = company.DatabasePath();
    QString text;
    if (path.isEmpty())
        text = QString::fromUtf8("Innstillingen SAPCompanyDatabase i 'BrastelPOS.ini' er tom, så programmet vet ikke "
                                 "hvilken fil SAP-firmaets database ligger i. Skriv inn filens navn i innstillingen, "
                                 "og kjør datasettet på nytt. Ingenting er overført.");
    else if (!QFileInfo(path).isFile())
        text = QString::fromUtf8("Finner ikke SAP-firmaets databasefil '%1', som innstillingen SAPCompanyDatabase i "
                                 "'BrastelPOS.ini' nevner. Rett innstillingen eller legg filen på plass, og kjør "
                                 "datasettet på nytt. Ingenting er overført.")
                   .arg(QDir::toNativeSeparators(path));
    // An empty text means that no fault was found.
    if (text.isEmpty())
        return true;
    msgBox(text, MsgIcon::Exclamation, appTitle);
    return false;
}

} // namespace

bool SAPUseTrustedLogon(const QString &setting)
{
    // Anything else turns it on, "no" included. The text is not trimmed, so " 0" counts as on too.
    return !(setting.isEmpty() || setting == QLatin1String("0")
             || setting.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

SapLogon SAPConnect(const SapLogonSettings &settings, const QString &companyFolder, const QString &appTitle)
{
    SapSession &s = sap();
    // Replaces and destroys a company left from an earlier logon.
    s.oCompany = std::make_unique<erp::Company>(companyFolder);
    erp::Company &company = *s.oCompany;
    company.CompanyDB = settings.companyDatabase;
    if (!companyFileIsThere(company, appTitle))
        return SapLogon::Failed;
    company.UseTrusted = SAPUseTrustedLogon(settings.useTrusted);
    // Cancel leaves the target unchanged and returns false, which ends the chain of questions at
    // the call.
    const auto ask = [](QString &target, const QString &value, const QString &question, bool masked) {
        const std::optional<QString> answer = askIfBlank(value, question, masked);
        if (answer)
            target = *answer;
        return answer.has_value();
    };
    // With a trusted logon the database user and password are neither asked for nor set from the
    // settings.
    if (!company.UseTrusted) {
        if (!ask(company.DbUserName, settings.dbUser, QStringLiteral("MSSQL bruker?"), false)
            || !ask(company.DbPassword, settings.dbPassword, QStringLiteral("MSSQL passord?"), true))
            return SapLogon::Cancelled;
    }
    company.Server = settings.server;
    // The order matters: the password question names the user, which the first call has just set.
    // After Cancel at the user name, the password is not asked for.
    if (!ask(company.UserName, settings.userName, QStringLiteral("Bruker for SAP Business One?"), false)
        || !ask(company.Password, settings.password, QStringLiteral("Passord for '%1'?").arg(company.UserName), true))
        return SapLogon::Cancelled;
    company.language = erp::BoSuppLangs::ln_English;
    if (company.Connect() == 0)
        return SapLogon::LoggedOn;
    const erp::ErpError error = company.GetLastError();
    msgBox(QStringLiteral("Feil ved pålogging til SAP.\nSAP feilkode var %1: %2").arg(error.code).arg(error.text),
           MsgIcon::Exclamation, appTitle);
    return SapLogon::Failed;
}

// With rollBack false, a transaction still open is committed, so pass true wherever unfinished
// work must not stand. Without a company the call does nothing, and a second call is harmless.
void SAPDisconnect(bool rollBack)
{
    SapSession &s = sap();
    if (!s.oCompany)
        return;
    // After a commit that succeeded no transaction is open, and rollBack then has no effect.
    if (s.oCompany->InTransaction())
        s.oCompany->EndTransaction(rollBack ? erp::BoWfTransOpt::wf_RollBack : erp::BoWfTransOpt::wf_Commit);
    // The transaction must end while the company is still connected.
    s.oCompany->Disconnect();
    s.oCompany.reset();
}

} // namespace br
