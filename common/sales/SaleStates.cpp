/*
 * Builds the SQL conditions as text, the taken-out one from the other two.
 */
#include "sales/SaleStates.h"

#include "sales/Codes.h"

namespace br {

QString saleHasTotalLine()
{
    return QStringLiteral("EXISTS (SELECT 1 FROM SalesLines AS Closing WHERE Closing.SalesID = Sales.ID AND "
                          "Closing.TransType = %1 AND Closing.ProductID = 'TOTAL')")
        .arg(code(TransTypeCode::Text));
}

QString saleIsCancelled()
{
    // Without the null test a sale with no name would give unknown, and the NOT in saleIsTakenOut
    // would then drop it.
    return QStringLiteral("(Sales.CustomerName IS NOT NULL AND Sales.CustomerName = '%1')").arg(cancelledSaleName());
}

QString saleIsTakenOut()
{
    return QStringLiteral("(Sales.SalesType = %1 AND NOT %2 AND %3)")
        .arg(code(SalesTypeCode::InProgress))
        .arg(saleIsCancelled(), saleHasTotalLine());
}

} // namespace br
