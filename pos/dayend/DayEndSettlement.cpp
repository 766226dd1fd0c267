#include "DayEndSettlement.h"

#include "Codes.h"
#include "Database.h"
#include "DayEndError.h"
#include "DayEndRun.h"
#include "Helpers.h"

namespace br {

void MarkSale(DayEndContext &ctx, const Value &saleId)
{
    // By the key alone: with the settlement state in the condition too,
    // SQLite may walk the index of unsettled sales for every sale.
    const qint64 rows = ctx.db.Execute(
        QStringLiteral("UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? WHERE ID = ?"),
        {code(SalesStatusCode::Settled), ctx.dayEndNo, GetNow(), saleId}, dbFailOnError);
    if (rows != 1)
        throw DayEndError(DayEndError::RunState,
                          QStringLiteral("Bong nr. %1 kunne ikke merkes som overført.").arg(saleId.toText()));
}

void AdvanceVoucherNo(DayEndContext &ctx)
{
    ctx.db.Execute(QStringLiteral("UPDATE Options SET NextVoucherNo = ?"), {ctx.voucherNo + 1}, dbFailOnError);
}

void AdvanceDayEndNo(DayEndContext &ctx)
{
    ctx.db.Execute(QStringLiteral("UPDATE Options SET NextDayEndNo = ?"), {ctx.dayEndNo + 1}, dbFailOnError);
}

} // namespace br
