/*
 * Runs the logon, the logoff and the one transaction of a company database, and makes the business
 * objects that work on it. Each object gets the same shared session, so it sees the logon and the
 * transaction as they stand when it is used, not when it was made. Connect, StartTransaction and
 * EndTransaction do their work inside CompanySession::call, which clears the last error first;
 * Disconnect and the getters bypass it and leave the error alone. A transaction can start only
 * after a successful Connect.
 */
#include "erp/Company.h"

#include "erp/ChartOfAccounts.h"
#include "erp/BusinessPartners.h"
#include "erp/CompanyStore.h"
#include "erp/Documents.h"
#include "erp/ErpRecordset.h"
#include "erp/Items.h"
#include "erp/JournalEntries.h"

#include "base/Password.h"
#include "db/DbError.h"
#include "db/Recordset.h"

#include <QDir>
#include <QFileInfo>

namespace br::erp {

namespace {

// The stored form of a login's password, or "" when there is no such login.
QString storedPassword(Database &db, const QString &table, const QString &userColumn,
                       const QString &passwordColumn, const QString &user)
{
    // A query cannot bind table and column names, so those are put into the text and must come
    // from literals in the code; the user name is bound as a value.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(passwordColumn, table, userColumn),
                               {Value(user)});
    return rs->Eof() ? QString() : rs->value(0).toText();
}

} // namespace

Company::Company(QString folder) : m_folder(std::move(folder)), m_session(std::make_shared<CompanySession>()) {}

// Business objects may outlive the company and keep the session alive, so the database is closed
// here rather than left to the session's own end.
Company::~Company()
{
    Disconnect();
}

QString Company::DatabasePath() const
{
    if (CompanyDB.trimmed().isEmpty())
        return QString();
    // With the folder /data, "shop.db" becomes /data/shop.db, while /srv/shop.db is used as it
    // stands.
    return QFileInfo(CompanyDB).isAbsolute() ? CompanyDB : QDir(m_folder).filePath(CompanyDB);
}

// Checks run from the outside in: file, server name, database logon, company user. The first that
// fails decides the error code. Both passwords are cleared on each path, so a retry has to set
// them again.
int Company::Connect()
{
    CompanySession &s = *m_session;
    const int result = s.call([&] {
        // A second Connect leaves the present logon and its transaction working; it changes only
        // the last error and clears the passwords.
        if (s.connected)
            return s.refuse(errors::AlreadyConnected, QStringLiteral("Already connected to a company"));
        if (CompanyDB.trimmed().isEmpty())
            return s.refuse(errors::CompanyNotFound, QStringLiteral("No company database was given"));
        const QString path = DatabasePath();
        // Tested before opening, so that a missing file, or a folder of that name, gets a plain
        // text instead of a database error.
        if (!QFileInfo(path).isFile())
            return s.refuse(errors::CompanyNotFound, QStringLiteral("Company database '%1' not found").arg(CompanyDB));
        try {
            // Its business transaction (StartTransaction to EndTransaction)
            // locks the company's database for every other user as the
            // accounting system's does: no box may wait while it is open.
            s.db.open(path);
            auto info = s.db.OpenRecordset(QStringLiteral("SELECT ServerName FROM CompanyInfo"));
            const QString server = info->Eof() ? QString() : info->value(0).toText();
            // Lets go of the recordset before one of the refusals below can close the database
            // under it.
            info.reset();
            // Each refusal from here on has to close the file: connected is still false, and
            // Disconnect returns early then, so it would not close it.
            auto refuseAndClose = [&](int code, const QString &text) {
                s.db.Close();
                return s.refuse(code, text);
            };
            if (server.compare(Server, Qt::CaseInsensitive) != 0)
                return refuseAndClose(errors::ServerNotFound, QStringLiteral("Server '%1' not found").arg(Server));
            // UseTrusted skips only this database logon; the company user below is checked either
            // way.
            if (!UseTrusted
                && !PasswordMatches(DbPassword, storedPassword(s.db, QStringLiteral("DbLogins"),
                                                               QStringLiteral("UserName"),
                                                               QStringLiteral("Password"), DbUserName)))
                return refuseAndClose(errors::DatabaseLogonRefused,
                                      QStringLiteral("Database logon refused for user '%1'").arg(DbUserName));
            if (!PasswordMatches(Password, storedPassword(s.db, QStringLiteral("OUSR"), QStringLiteral("USER_CODE"),
                                                          QStringLiteral("PASSWORD"), UserName)))
                return refuseAndClose(errors::LogonRefused,
                                      QStringLiteral("Logon refused for user '%1': wrong user name or password")
                                          .arg(UserName));
            // A file an earlier version made takes the columns it lacks.
            upgradeCompanyDatabase(s.db);
        } catch (const DbError &e) {
            // The error may come from open itself or from a later query or the upgrade; only an
            // open database needs closing.
            if (s.db.isOpen())
                s.db.Close();
            return s.refuse(errors::CompanyNotFound, QStringLiteral("Company database '%1' cannot be opened: %2")
                                                         .arg(CompanyDB, e.description()));
        }
        // Set last, when all checks and the upgrade have passed, because the business objects take
        // this flag as leave to use the database.
        s.connected = true;
        return 0;
    });
    DbPassword.clear();
    Password.clear();
    return result;
}

// May be called repeatedly; without a logon it does nothing. The last error and the newest object
// code stay readable afterwards.
void Company::Disconnect()
{
    CompanySession &s = *m_session;
    if (!s.connected)
        return;
    if (s.inTransaction) {
        s.db.Rollback();
        s.inTransaction = false;
    }
    s.db.Close();
    s.connected = false;
}

bool Company::Connected() const
{
    return m_session->connected;
}

ErpError Company::GetLastError() const
{
    return m_session->last;
}

// Returns nothing, so a caller learns of a refusal only through GetLastError or InTransaction.
void Company::StartTransaction()
{
    CompanySession &s = *m_session;
    s.call([&] {
        if (const int r = s.requireConnected())
            return r;
        if (s.inTransaction)
            return s.refuse(errors::TransactionActive, QStringLiteral("A transaction is already open"));
        try {
            s.db.BeginTrans();
        } catch (const DbError &e) {
            return s.refuse(errors::TransactionFailed,
                            QStringLiteral("The company database could not begin the transaction: %1").arg(e.description()));
        }
        // Set only after BeginTrans succeeded; a failed begin leaves the flag false, and the
        // caller may try again.
        s.inTransaction = true;
        return 0;
    });
}

bool Company::InTransaction() const
{
    return m_session->inTransaction;
}

// As with StartTransaction, the outcome shows only in the last error, which a successful end
// leaves empty.
void Company::EndTransaction(BoWfTransOpt option)
{
    CompanySession &s = *m_session;
    s.call([&] {
        if (const int r = s.requireConnected())
            return r;
        if (!s.inTransaction)
            return s.refuse(errors::NoTransaction, QStringLiteral("No transaction is open"));
        // Cleared before the database is asked, so the session counts the transaction as ended
        // even when the commit fails, and a later StartTransaction is not refused as already
        // active.
        s.inTransaction = false;
        // A commit or rollback the database refuses (a full or failing disk)
        // leaves nothing of the transaction: the engine has rolled it back,
        // or the rollback here does.
        const bool commit = option == BoWfTransOpt::wf_Commit;
        try {
            if (commit)
                s.db.CommitTrans();
            else
                s.db.Rollback();
        } catch (const DbError &e) {
            // Only a failed commit is followed by a rollback. Its own failure is swallowed, so the
            // error reported is still that of the commit.
            if (commit) {
                try {
                    s.db.Rollback();
                } catch (const DbError &) {
                    // Closing the connection at the logoff rolls it back.
                }
            }
            return s.refuse(errors::TransactionFailed,
                            QStringLiteral("The company database could not %1 the transaction: %2")
                                .arg(commit ? QStringLiteral("commit") : QStringLiteral("roll back"), e.description()));
        }
        return 0;
    });
}

QString Company::GetNewObjectCode() const
{
    return m_session->newObjectCode;
}

// There is one slot for both test hooks: arming either replaces one that has not been used yet.
void Company::refuseNextCall(int code, const QString &text)
{
    m_session->injected = CompanySession::Injected{true, code, text};
}

// The work runs as usual, and the given code and text become the last error only if it succeeded;
// a real refusal keeps its own.
void Company::reportOnNextCall(int code, const QString &text)
{
    m_session->injected = CompanySession::Injected{false, code, text};
}

namespace {

// A kind that does not fit is thrown, not recorded through refuse, so the last error stays as it
// was.
void requireKind(BoObjectTypes type, bool fits, const char *what)
{
    if (!fits)
        throw ErpCallError(QStringLiteral("Object type %1 is not %2").arg(int(type)).arg(QLatin1String(what)));
}

} // namespace

// Several kinds share this class, so the kind is passed on to the object; the other
// specialisations accept a single kind and pass the session alone.
template <>
std::unique_ptr<Documents> Company::GetBusinessObject<Documents>(BoObjectTypes type)
{
    requireKind(type, isDocumentKind(type), "a document");
    return std::unique_ptr<Documents>(new Documents(m_session, type));
}

// The constructor is private with Company as friend. std::make_unique could not reach it, hence
// the plain new.
template <>
std::unique_ptr<BusinessPartners> Company::GetBusinessObject<BusinessPartners>(BoObjectTypes type)
{
    requireKind(type, type == BoObjectTypes::oBusinessPartners, "a business partner");
    return std::unique_ptr<BusinessPartners>(new BusinessPartners(m_session));
}

template <>
std::unique_ptr<Items> Company::GetBusinessObject<Items>(BoObjectTypes type)
{
    requireKind(type, type == BoObjectTypes::oItems, "an item");
    return std::unique_ptr<Items>(new Items(m_session));
}

template <>
std::unique_ptr<JournalEntries> Company::GetBusinessObject<JournalEntries>(BoObjectTypes type)
{
    requireKind(type, type == BoObjectTypes::oJournalEntries, "a journal entry");
    return std::unique_ptr<JournalEntries>(new JournalEntries(m_session));
}

template <>
std::unique_ptr<Recordset> Company::GetBusinessObject<Recordset>(BoObjectTypes type)
{
    requireKind(type, type == BoObjectTypes::BoRecordset, "a recordset");
    return std::unique_ptr<Recordset>(new Recordset(m_session));
}

// May be called before Connect: GetByKey checks the logon each time it is used.
template <>
std::unique_ptr<ChartOfAccounts> Company::GetBusinessObject<ChartOfAccounts>(BoObjectTypes type)
{
    requireKind(type, type == BoObjectTypes::oChartOfAccounts, "an account");
    return std::unique_ptr<ChartOfAccounts>(new ChartOfAccounts(m_session));
}

} // namespace br::erp
