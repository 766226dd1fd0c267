#include "DayEndSettlement.h"

#include "Codes.h"
#include "Database.h"
#include "DayEndRun.h"
#include "Helpers.h"

namespace br {

void MarkSelectedSales(DayEndContext &ctx)
{
    std::vector<Value> values{code(SalesStatusCode::Settled), ctx.dayEndNo, GetNow()};
    const std::vector<Value> selection = ctx.salesConditionValues();
    values.insert(values.end(), selection.begin(), selection.end());
    ctx.db.Execute(QStringLiteral("UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? WHERE ")
                       + DayEndContext::salesCondition(),
                   values, dbFailOnError);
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
