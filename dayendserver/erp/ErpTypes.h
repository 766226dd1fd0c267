#pragma once

#include <QString>

#include <stdexcept>

// The accounting company of the SAP road: the objects and members the
// day-end server posts through, with the enumeration values the company
// interface gives them. A simulated company (a database of its own) stands
// behind them.
namespace br::erp {

enum class BoObjectTypes : int {
    oChartOfAccounts = 1,
    oBusinessPartners = 2,
    oItems = 4,
    oInvoices = 13,
    oCreditNotes = 14,
    oDeliveryNotes = 15,
    oReturns = 16,
    oOrders = 17,
    oJournalEntries = 30,
    BoRecordset = 300,
};

enum class BoSuppLangs : int { ln_English = 3 };

enum class BoWfTransOpt : int { wf_Commit = 0, wf_RollBack = 1 };

// The company's last error: code 0 means nothing to report.
struct ErpError
{
    int code = 0;
    QString text;
};

// The company's error codes: negative, with English texts that name users,
// codes and files but never a password.
namespace errors {
inline constexpr int NotConnected = -1101;
inline constexpr int AlreadyConnected = -1102;
inline constexpr int CompanyNotFound = -104;
inline constexpr int ServerNotFound = -119;
inline constexpr int DatabaseLogonRefused = -111;
inline constexpr int LogonRefused = -4008;
inline constexpr int InvalidValue = -5002;       // unknown partner, item or account; an empty document
inline constexpr int Unbalanced = -5012;
inline constexpr int AlreadyExists = -2035;
inline constexpr int AlreadyAdded = -5006;
inline constexpr int NotFound = -2028;           // an update of an object not loaded
inline constexpr int NoTransaction = -8004;
inline constexpr int TransactionActive = -8005;
inline constexpr int TransactionFailed = -8006;  // the company database could not begin, commit or roll back
inline constexpr int QueryFailed = -1;
} // namespace errors

// A call the company interface itself cannot carry out (an object of the
// wrong kind, a line index out of range, a query it cannot run): the caller
// has no result to look at, so the program's course for unhandled failures
// takes it.
class ErpCallError : public std::runtime_error
{
public:
    explicit ErpCallError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace br::erp
