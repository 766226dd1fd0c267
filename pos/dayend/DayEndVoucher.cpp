/*
 * Builds the voucher rows of the day-end and appends them to the run's voucher work file. A row
 * from dayEndVoucher goes to writeDayEndVoucher, which turns it into bytes and hands them to
 * writeToVoucherFile, the one place here that touches the file. The other functions read numbers,
 * accounts and columns for the callers.
 */
#include "dayend/DayEndVoucher.h"

#include "dayendfiles/DayEndError.h"
#include "dayend/DayEndRun.h"
#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "db/Recordset.h"

#include <cmath>

namespace br {

VoucherRow dayEndVoucher(const DayEndContext &ctx, const Value &date, const Value &type, const Value &text,
                         qint64 account, qint64 counter, double amount)
{
    const double am = std::fabs(roundToCents(amount));
    // The side is chosen from the rounded amount, so 0.004 counts as 0 and debits the account. An
    // amount of -250 with account 1500 and counter 3000 gives debit 1500, credit 3000 and Am 250.
    const bool debit = roundToCents(amount) <= 0;
    VoucherRow r;
    r.VoNo = ctx.voucherNo;
    r.VoDt = date;
    r.VoTp = type;
    r.Txt = text;
    r.DbAcCl = 0;
    r.DbAcNo = debit ? account : counter;
    r.DbTxCd = 0;
    r.CrAcCl = 0;
    r.CrAcNo = debit ? counter : account;
    r.CrTxCd = 0;
    r.Am = am;
    r.InvoNo = ctx.dayEndNo;
    r.Ref = QStringLiteral(" ");
    r.AgRef = QStringLiteral(" ");
    r.Task = 0;
    r.DueDt = 0;
    r.R1 = voucherDepartment(ctx.options.value(QStringLiteral("DeptNo")));
    r.R2 = r.R3 = r.R4 = r.R5 = r.R6 = 0;
    return r;
}

void writeToVoucherFile(DayEndContext &ctx, const QByteArray &bytes)
{
    DayEndWorkFile *file = ctx.workFile(DayEndFile::Vouchers);
    if (!file)
        throw DayEndError(DayEndError::RunState, QStringLiteral("Bilagsfilen er ikke åpnet."));
    file->write(bytes);
}

void writeDayEndVoucher(DayEndContext &ctx, const VoucherRow &row)
{
    QByteArray bytes;
    VoucherFileWriter(bytes).WriteVoucherLine(row);
    writeToVoucherFile(ctx, bytes);
}

qint64 wholeNumber(const Value &value)
{
    return NullToZero(value).toInteger();
}

qint64 accountSetting(DayEndContext &ctx, const QString &setting, const QString &text, double amount)
{
    if (const auto account = ledgerAccount(ctx.options.value(setting)))
        return *account;
    // Returning 0 instead of throwing lets the run go on, so several missing accounts can be
    // gathered in one pass.
    ctx.missingAccounts.push_back({setting, text, amount});
    return 0;
}

Value column(const Recordset &rs, const char *name)
{
    return rs.value(QString::fromLatin1(name));
}

} // namespace br
