#include "DayEndSteps.h"

#include "AccountSaleVouchers.h"
#include "AccountingWorkFile.h"
#include "Database.h"
#include "DayEndOrders.h"
#include "DayEndVoucher.h"
#include "GlobalState.h"
#include "MasterDataTransfer.h"
#include "PaymentVouchers.h"
#include "SalesVouchers.h"
#include "VismaFirmNo.h"
#include "VoucherWorkFile.h"

namespace br {

namespace {

void findFirmNumber(DayEndContext &ctx)
{
    GetVismaFirmNo();
    ctx.firmNo = gs().VismaFirmNo;
}

void openVoucherFile(DayEndContext &ctx)
{
    const GlobalState &g = gs();
    const QByteArray start = OpenVoucherWorkFile(g.VoucherFileName, g.Overwrite, ctx.firmNo);
    ctx.openWorkFile(DayEndFile::Vouchers, g.VoucherFileName).write(start);
}

void exportOrders(DayEndContext &ctx)
{
    GlobalState &g = gs();
    QByteArray orders = startOrderWorkFile(g.EDIFileName);
    auto sales = ctx.db.OpenRecordset(QStringLiteral("SELECT * FROM Sales WHERE ") + DayEndContext::salesCondition()
                                          + QStringLiteral(" ORDER BY ID"),
                                      ctx.salesConditionValues(), dbOpenSnapshot);
    WriteDayEndOrders(ctx.db, ctx.options, *sales, orders, g.EDILineNo);
    DayEndWorkFile &file = ctx.openWorkFile(DayEndFile::Orders, g.EDIFileName);
    file.write(orders);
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
