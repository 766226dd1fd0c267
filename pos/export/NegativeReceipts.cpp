/*
 * Finds unsettled receipts whose product lines total zero or less although one is positive,
 * reopens them as sales in progress and lists them for the operator. The return value tells the
 * caller whether there were none.
 */
#include "export/NegativeReceipts.h"

#include "backoffice/FrmListDialog.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "sales/Codes.h"
#include "sales/SaleStates.h"

namespace br {

bool CheckNegativeReceipts()
{
    // Bound by position: the sales type range, the status, then the product and return types once
    // for each of the two subqueries.
    const std::vector<Value> codes{code(SalesTypeCode::Completed),   code(SalesTypeCode::Credit),
                                   code(SalesStatusCode::NotSettled), code(TransTypeCode::Product),
                                   code(TransTypeCode::ReturnToStock), code(TransTypeCode::Product),
                                   code(TransTypeCode::ReturnToStock)};
    // Lines of 100 and -150 total -50 with one positive and are caught; a pure return of -150 is
    // not. A sale without product lines has a Null sum, which fails the <= 0 test.
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT * FROM Sales WHERE (Sales.SalesType >= ? AND Sales.SalesType <= ?) AND Sales.SalesStatus = ? "
                       "AND (SELECT SUM(Amount) FROM SalesLines WHERE SalesLines.SalesID = Sales.ID "
                       "AND (SalesLines.TransType = ? OR SalesLines.TransType = ?)) <= 0 "
                       "AND (SELECT COUNT(*) FROM SalesLines WHERE SalesLines.SalesID = Sales.ID "
                       "AND (SalesLines.TransType = ? OR SalesLines.TransType = ?) AND SalesLines.Amount > 0) > 0 "
                       "AND ") + saleHasTotalLine(),
        codes, dbOpenDynaset);
    // Closed receipts only: a card-completed sale not closed yet is its
    // till's, which closes it or takes it up again.
    FrmListDialog list;
    list.setCaption(QStringLiteral("Status fra BrastelPOS"));
    list.List1.Clear();
    if (rs->Eof())
        return true;
    // Each row is written back before the next is read, and the window opens only after the last.
    for (; !rs->Eof(); rs->MoveNext()) {
        list.List1.AddItem(QStringLiteral("Bong nr. %1 har en total mindre en 0 men har positive linjer.")
                               .arg(rs->value(QStringLiteral("ID")).toInteger()));
        // Out of every day-end at once: the operator enters it again as a new sale.
        rs->Edit();
        rs->setValue(QStringLiteral("SalesStatus"), code(SalesStatusCode::NotSettled));
        rs->setValue(QStringLiteral("SalesType"), code(SalesTypeCode::InProgress));
        rs->Update();
    }
    list.List1.AddItem(QString());
    list.List1.AddItem(QString::fromUtf8("Noter ned disse bongene og før disse på nytt."));
    list.Show(true);
    return false;
}

} // namespace br
