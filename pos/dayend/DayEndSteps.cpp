/*
 * Provides the sections of a day-end run that are written here and binds them, with the voucher
 * writers from other units, into one table. The local sections share the run's context: the
 * look-up stores the firm number that both the opening and the closing of the voucher file use.
 * Text for the voucher file is collected in a byte array and then appended, so the file must be
 * open before any section that writes to it. A work file reaches its target only if a section
 * marks it for delivery.
 */
#include "dayend/DayEndSteps.h"

#include "dayend/AccountSaleVouchers.h"
#include "accounting/AccountingWorkFile.h"
#include "db/Database.h"
#include "dayendfiles/DayEndError.h"
#include "dayend/DayEndOrders.h"
#include "dayend/DayEndVoucher.h"
#include "core/GlobalState.h"
#include "dayend/MasterDataTransfer.h"
#include "prompt/OperatorPrompt.h"
#include "dayend/PaymentVouchers.h"
#include "dayend/SalesVouchers.h"
#include "dayend/VismaFirmNo.h"
#include "dayendfiles/VoucherWorkFile.h"

namespace br {

namespace {

// A failed look-up would leave the voucher file without its firm frame, and
// the batch could then be imported into whichever company is open: the
// operator decides, No being the default. Runs that write no voucher file
// ask nothing.
void findFirmNumber(DayEndContext &ctx)
{
    // The look-up returns an error text, empty on success, and leaves the number itself in the
    // global state, so the number must be read after the call.
    const QString failure = GetVismaFirmNo();
    ctx.firmNo = gs().VismaFirmNo;
    const DayEndInput &in = ctx.input;
    // A copy run passes here even with vouchers ticked, and goes on with whatever number the
    // global state holds.
    if (failure.isEmpty() || in.copy || !(in.vouchers || in.productsAndCustomers))
        return;
    const QString question = QString::fromUtf8(
        "Firmanummeret kunne ikke hentes fra regnskapssystemet:\n%1\n\n"
        "Uten firmanummer får bilagsfilen ingen firmaramme (@FIRM_BEGIN), og den kan bli lest inn i det "
        "firmaet som er åpent i regnskapssystemet.\n\nVil du fortsette uten firmaramme?")
                                 .arg(failure);
    // Anything but Yes leaves by exception, so no later section can run without the operator's
    // consent.
    if (prompt().messageBoxWithDefault(question, MsgButtons::YesNo, MsgIcon::Exclamation, gs().AppTitle,
                                       MsgResult::No)
        != MsgResult::Yes)
        throw DayEndError(DayEndError::StoppedByOperator, QString::fromUtf8("Dagsoppgjøret ble stoppet."));
}

void openVoucherFile(DayEndContext &ctx)
{
    const GlobalState &g = gs();
    // These bytes must be the first write, since the other sections append. Opening does not mark
    // the file, so a run that adds nothing to it does not deliver it on account of this step.
    const QByteArray start = OpenVoucherWorkFile(g.VoucherFileName, g.Overwrite, ctx.firmNo);
    ctx.openWorkFile(DayEndFile::Vouchers, g.VoucherFileName).write(start);
}

void exportOrders(DayEndContext &ctx)
{
    GlobalState &g = gs();
    // The orders are built in memory and the work file is opened only afterwards, so an exception
    // while they are collected leaves no order file half written.
    QByteArray orders = startOrderWorkFile(g.EDIFileName);
    auto sales = ctx.db.OpenRecordset(QStringLiteral("SELECT * FROM Sales WHERE ") + DayEndContext::salesCondition()
                                          + QStringLiteral(" ORDER BY ID"),
                                      ctx.salesConditionValues(), dbOpenSnapshot);
    WriteDayEndOrders(ctx.db, ctx.options, *sales, orders, g.EDILineNo);
    DayEndWorkFile &file = ctx.openWorkFile(DayEndFile::Orders, g.EDIFileName);
    file.write(orders);
    // Marked even when the query found no sales.
    file.markForDelivery();
}

// The run resets the Status of the rows in its commit, which records the
// voucher file holding them for delivery.
void transferMasterData(DayEndContext &ctx)
{
    QByteArray records;
    VoucherFileWriter writer(records);
    ctx.masterData = WriteMasterDataRecords(ctx.db, ctx.options, writer);
    writeToVoucherFile(ctx, records);
    // An empty result leaves the mark as it was. The pointer is not null here, because
    // writeToVoucherFile has already thrown if no voucher file is open.
    if (!ctx.masterData.empty())
        ctx.workFile(DayEndFile::Vouchers)->markForDelivery();
}

void closeVoucherFile(DayEndContext &ctx)
{
    QByteArray end;
    CloseVoucherWorkFile(end, ctx.firmNo);
    writeToVoucherFile(ctx, end);
}

} // namespace

DayEndSections defaultDayEndSections()
{
    DayEndSections s;
    // Binding runs nothing, so the order of these lines does not decide the order of the sections.
    s.firmNumber = findFirmNumber;
    s.openVoucherFile = openVoucherFile;
    s.orderExport = exportOrders;
    s.masterData = transferMasterData;
    s.salesVouchers = WriteSalesVouchers;
    s.paymentTotals = WritePaymentTotals;
    s.accountSale = WriteAccountSaleVoucher;
    s.detailedPayments = WriteDetailedPayment;
    s.customerLedger = WriteCustomerLedgerVoucher;
    s.differenceVoucher = WriteDifferenceVoucher;
    s.closeVoucherFile = closeVoucherFile;
    return s;
}

} // namespace br
