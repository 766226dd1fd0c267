/*
 * Moves stock for a finished sale, looks up operators, finds receipt numbers and checks the total
 * discount. The routines do not call one another; they share the state behind gs() and openSale().
 * FindSelBuy and NextSalesID move the shared cursors, while CalcStockBalance and LastSalesID open
 * recordsets of their own.
 */
#include "sale/SaleRecords.h"

#include "sales/Codes.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"

namespace br {

void CalcStockBalance(qint32 Bong)
{
    GlobalState &g = gs();
    if (openSale().is(SaleKind::Quote) || openSale().is(SaleKind::GoodsReceived))
        return;
    auto lines = g.db->OpenRecordset(
        QStringLiteral("SELECT Qty, ProductID FROM SalesLines WHERE (TransType = ? OR TransType = ?) AND SalesID = ? "
                       "ORDER BY LineNo"),
        {Value(code(TransTypeCode::Product)), Value(code(TransTypeCode::ReturnToStock)), Value(Bong)},
        dbOpenForwardOnly);
    // The sale's stock moves whole or not at all.
    Database &db = *g.db;
    inTransaction(db, [&] {
        for (; !lines->Eof(); lines->MoveNext()) {
            const Value qty = lines->value(0);
            // The subtraction follows the sign of Qty: a balance of 10 becomes 7 for Qty 3 and 12
            // for Qty -2. A product with another StockStatus matches no row and is passed over.
            db.Execute(QStringLiteral("UPDATE Products SET StockBalance = StockBalance - ? WHERE ID = ? AND StockStatus = 0"),
                       {Value(qty.toDouble()), Value(lines->value(1).toText().trimmed())}, dbFailOnError);
        }
    });
}

void FindSelBuy(qint32 SelBuyNo)
{
    GlobalState &g = gs();
    Recordset &selBuy = *g.rsSelBuy;
    // Seek looks the key up in the current index, so the index is set first; the shared cursor
    // keeps it afterwards.
    selBuy.setIndex(QStringLiteral("PrimaryKey"));
    selBuy.Seek(QStringLiteral("="), {Value(SelBuyNo)});
    if (selBuy.NoMatch()) {
        msgBox(QStringLiteral("Finner ikke selgernummeret i databasen."), MsgIcon::Exclamation, g.AppTitle);
        openSale().setText(SaleField::Operator, QString());
        openSale().setText(SaleField::OperatorName, QString());
        return;
    }
    openSale().setText(SaleField::OperatorName, boxText(selBuy.value(QStringLiteral("Name"))));
}

qint32 NextSalesID()
{
    Recordset &sales = *gs().rsSales;
    sales.MoveLast();
    return qint32(sales.value(QStringLiteral("ID")).toInteger() + 1);
}

qint32 LastSalesID()
{
    // The last row of the IDs in ascending order is the first in descending order.
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Sales ORDER BY ID DESC LIMIT 1"),
                                     dbOpenForwardOnly);
    const qint32 id = rs->Eof() ? 1 : qint32(rs->value(0).toInteger());
    rs->Close();
    return id;
}

void tbTotDcP_Validate(bool &Cancel)
{
    TextBox &field = frmMain().tbTotDcP;
    if (!isNorwegianNumber(field.text()) && !field.text().trimmed().isEmpty()) {
        msgBox(QStringLiteral("Rabatten må være et tall."), MsgIcon::Exclamation, gs().AppTitle);
        field.setText(QStringLiteral("0"));
        // Cancel is only ever set to true here, so the caller must pass it in as false.
        Cancel = true;
    }
    // A refused text also comes this way: its replacement 0 is parsed and gets its two decimals. A
    // blank field does not parse and is left alone.
    double percent = 0;
    if (parseNorwegianNumber(field.text(), &percent))
        field.setText(formatFixed(percent, 2));
}

} // namespace br
