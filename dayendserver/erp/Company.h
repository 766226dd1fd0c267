#pragma once

#include "erp/CompanySession.h"
#include "erp/ErpTypes.h"

#include <QString>

#include <memory>

namespace br::erp {

class ChartOfAccounts;
class Documents;
class BusinessPartners;
class Items;
class JournalEntries;
class Recordset;

// The company object: logon values, logon and logoff, the one company
// transaction, the last error, and the business objects bound to it.
//
// The company is a database of its own (CompanyStore.h), named by CompanyDB:
// a full path, or a name in the folder given at construction. Connect checks
// the server name the database holds, the database logon (unless trusted)
// and the company user, each password against its salted hash; the two
// passwords are forgotten after the attempt, whatever its outcome.
//
// Every call that changes the company (adds, updates, Connect, DoQuery,
// StartTransaction, EndTransaction) clears the last error first; reads,
// GetNewObjectCode, GetByKey, SaveXML and GetLastError leave it alone. A
// refusal returns a code other than 0 and sets the last error: a negative
// code and an English text (errors in ErpTypes.h).
class Company
{
public:
    explicit Company(QString folder);
    ~Company();
    Company(const Company &) = delete;
    Company &operator=(const Company &) = delete;

    bool UseTrusted = false;
    QString DbUserName;
    QString DbPassword;
    QString Server;
    QString CompanyDB;
    QString UserName;
    QString Password;
    BoSuppLangs language = BoSuppLangs::ln_English;

    // 0 when logged on; otherwise refused (already connected, no such company
    // database or server, a wrong logon).
    int Connect();
    // The file of CompanyDB: the name itself when it is a full path, else in
    // the company folder; "" when CompanyDB is blank.
    QString DatabasePath() const;
    // Logs off; an open transaction is rolled back.
    void Disconnect();
    bool Connected() const;

    ErpError GetLastError() const;
    // Refused (last error) when not logged on, or inside a transaction.
    void StartTransaction();
    bool InTransaction() const;
    // Refused (last error) when no transaction is open.
    void EndTransaction(BoWfTransOpt option);
    // The key of the object added last, as text; "" before the first add.
    QString GetNewObjectCode() const;

    // A new, empty business object of the kind, bound to this company:
    // Documents for oInvoices, oCreditNotes, oDeliveryNotes, oReturns and
    // oOrders; BusinessPartners for oBusinessPartners; Items for oItems;
    // JournalEntries for oJournalEntries; ChartOfAccounts for
    // oChartOfAccounts; Recordset for BoRecordset. A kind
    // that does not fit the type is an ErpCallError.
    template <class T>
    std::unique_ptr<T> GetBusinessObject(BoObjectTypes type);

    // For tests: the next call that changes the company is refused with this
    // code and text (0 included) and leaves the transaction as it is; or it
    // is carried out and then reports this code as its last error.
    void refuseNextCall(int code, const QString &text);
    void reportOnNextCall(int code, const QString &text);

private:
    QString m_folder;
    SessionPtr m_session;
};

template <>
std::unique_ptr<Documents> Company::GetBusinessObject<Documents>(BoObjectTypes type);
template <>
std::unique_ptr<BusinessPartners> Company::GetBusinessObject<BusinessPartners>(BoObjectTypes type);
template <>
std::unique_ptr<Items> Company::GetBusinessObject<Items>(BoObjectTypes type);
template <>
std::unique_ptr<JournalEntries> Company::GetBusinessObject<JournalEntries>(BoObjectTypes type);
template <>
std::unique_ptr<Recordset> Company::GetBusinessObject<Recordset>(BoObjectTypes type);
template <>
std::unique_ptr<ChartOfAccounts> Company::GetBusinessObject<ChartOfAccounts>(BoObjectTypes type);

} // namespace br::erp
