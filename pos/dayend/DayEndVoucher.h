#pragma once

#include "accounting/VoucherFile.h"

namespace br {

class DayEndContext;
class Recordset;

// A voucher row of the day-end run: the run's voucher number in VoNo, its
// day-end number in InvoNo and Options.DeptNo in R1; account classes, tax
// codes, Task, DueDt and R2 to R6 0; Ref and AgRef blank.
//
// The amount decides the side: 0 or less puts `account` on the debit side
// and `counter` on the credit side, a positive amount the other way round.
// Am is the amount without its sign, rounded to whole øre.
VoucherRow dayEndVoucher(const DayEndContext &ctx, const Value &date, const Value &type, const Value &text,
                         qint64 account, qint64 counter, double amount);

// Appends the row to the run's voucher work file.
void writeDayEndVoucher(DayEndContext &ctx, const VoucherRow &row);
// Appends the bytes of a voucher file writer to the run's voucher work file
// (DayEndError 3034 when the run opened none).
void writeToVoucherFile(DayEndContext &ctx, const QByteArray &bytes);

// A whole number from a column or a setting: Null, blank and what is no
// number give 0.
qint64 wholeNumber(const Value &value);

// The account in the Options column `setting` for a voucher row about to be
// written with the text `text` and `amount`; a setting that holds no
// account (ledgerAccount: Null, empty, 0, or what is no whole number above
// 0) gives 0 and is noted in the run's missingAccounts, so the run refuses
// the file.
qint64 accountSetting(DayEndContext &ctx, const QString &setting, const QString &text, double amount = 0);

// A column of the current row by name.
Value column(const Recordset &rs, const char *name);

} // namespace br
