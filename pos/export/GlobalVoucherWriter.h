#pragma once

#include <QByteArray>

#include <vector>

namespace br {

class Database;
class OptionsSnapshot;
struct DayEndInput;
struct LeftOutGroup;

// Whether a GLOBAL settlement since the program started found product lines
// to post. Set by WriteGlobalVouchers, never set back; kept for what reads
// it, though the run decides its delivery by the lines it wrote itself.
inline bool GlobalSalesFound = false;

// The GLOBAL voucher lines of the run's days (the input's dates, both
// included), appended to `out` as records of MakeGlobalRecord, Windows-1252,
// each ended by CR LF, in three blocks:
//   - "Salg": the product and return lines (TransType 1 and 2) of the
//     unsettled completed and credit sales, one line per day, sales account
//     and tax code whose sum is not 0; lines whose account is Null or
//     negative are left out, account 0 posts on Options.SalesAccount, or is
//     left out when that is no account;
//   - "Avrunding": the rounding lines of the same sales, one per day whose
//     sum is not 0, on Options.Long1, all left out when that is no account;
//   - the tenders of those sales, one line per day and kind even when it
//     sums to 0: IOU (16) under Options.IOUName on IOUAccount, "Kontanter"
//     (10) and "Tilbake" (11) on CashAccount, "Bank" (12) on BankAccount,
//     the payment keys (21 to 27) under Card1Name..Card7Name on
//     Card1Account..Card7Account. A kind whose account setting is no
//     account (empty, Null, 0 or below, not a whole number) and the
//     payment keys without a setting (20, 28, 29) are left out;
//   - the account sales of those sales on the ledger account
//     Options.DetailedCustomerTransactionsAccount ("Motkonto for
//     reskontroføring"), one line per day and kind whose sum is not 0:
//     "Kredittsalg" (13), "Forskuddsbetaling" (14), "Betaling" (15); no line
//     carries a customer. Without that account (empty or not above 0) they
//     are left out; other transaction types give no line.
// Open sales (closedSaleCondition) are left out of every block. So every
// line of a closed sale that carries money is posted, and the lines of one
// run balance (the debit side equals the credit side to the øre), except
// for what `leftOut` names: the product and return lines without a sales
// account, the rounding without its account, the tenders without an account
// (tendersWithoutAccount) and the account sales without a ledger account to
// post them on. An account is a whole number above 0: no line is written
// on an empty account field or on 0.
// Each block is ordered by its grouping columns (date first). A sum is
// rounded to øre; 0 or less goes to the debit account (field 9), more to
// the credit account (field 10), field 15 holds its absolute value. Every
// line carries Options.NextVoucherNo as read; nothing is advanced.
// Settings stand as stored: a Null name gives an empty field.
//
// Without the voucher box ticked it returns false and reads and writes
// nothing; otherwise true. A sales pass that finds a group sets
// GlobalSalesFound. It only reads `db`; failures are DbError.
bool WriteGlobalVouchers(const DayEndInput &input, Database &db, const OptionsSnapshot &options, QByteArray &out,
                         std::vector<LeftOutGroup> *leftOut = nullptr);

} // namespace br
