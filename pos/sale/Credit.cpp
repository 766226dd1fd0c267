#include "sale/Credit.h"

#include "sales/Codes.h"
#include "salemodel/CopyingStoredLines.h"
#include "salemodel/EntryNumbers.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/ProductEntry.h"
#include "sale/SaleLine.h"
#include "sale/SaleRecords.h"
#include "sale/SaleStart.h"
#include "sale/StoredLines.h"

namespace br {

namespace {

QString money(const Value &value)
{
    return formatFixed(NullToZero(value).toDouble(), 2);
}

// The product number as the dynamic search would take it. Without that
// search a written number is not looked up and names no product.
void writeProductNumber(const QString &productNo)
{
    if (gs().UseDynamicFindProduct) {
        enterProductNumber(productNo);
        return;
    }
    frmMain().tbProductID.setText(productNo);
    gs().ProductFound = false;
}

void lastGridRowCurrent(FrmMain &w)
{
    if (w.GridReceipt.rows() > 0)
        w.GridReceipt.setRow(w.GridReceipt.rows() - 1);
}

} // namespace

void CreditGridLine()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    const double saleNo = NullToZero(Value(w.tbSalesID.text())).toDouble();
    const int row = w.GridReceipt.row();
    const double lineNo = w.GridReceipt.rows() > 0 && row >= 0 && row < w.GridReceipt.rows()
                              ? Val(w.GridReceipt.textMatrix(row, 0))
                              : 0;

    if (g.UseDynamicFindProduct) {
        auto rs = g.db->OpenRecordset(QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? AND LineNo = ? "
                                                     "AND (TransType = ? OR TransType = ?)"),
                                      {Value(saleNo), Value(lineNo), Value(code(TransTypeCode::Product)),
                                       Value(code(TransTypeCode::ReturnToStock))},
                                      dbOpenSnapshot);
        if (!rs->Eof()) {
            const bool credit = prompt().messageBox(QStringLiteral("Skal linjen krediteres (antall ganges med -1)?"),
                                                    MsgButtons::YesNo, MsgIcon::Question, g.AppTitle)
                                == MsgResult::Yes;
            const double qty = NullToZero(rs->value(QStringLiteral("Qty"))).toDouble();
            writeProductNumber(rs->value(QStringLiteral("ProductID")).toText().trimmed());
            w.tbDescription.setText(rs->value(QStringLiteral("Description")).toText().trimmed());
            w.tbFactor.setText(money(rs->value(QStringLiteral("Factor"))));
            w.tbQty.setText(formatFixed(credit ? -qty : qty, 2));
            w.tbDiscount.setText(money(rs->value(QStringLiteral("Discount"))));
            w.tbPrice.setText(money(rs->value(QStringLiteral("Price"))));
            w.tbCostPrice.setText(money(rs->value(QStringLiteral("CostPrice"))));
            w.tbAmount.setText(money(rs->value(QStringLiteral("Amount"))));
            w.tbProductID.SetFocus();
        }
        rs->Close();
    }
    lastGridRowCurrent(w);
}

void CreditPreviousSale()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    if (fieldNumber(w.tbTotalAmount) > 0) {
        msgBox(QStringLiteral("Salget må avsluttes før du kan angre."), MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Salg som skal krediteres?:"), g.AppTitle, QString::number(LastSalesID()));
    const double saleNo = NullToZero(answer ? Value(*answer) : Value::null()).toDouble();
    if (!(saleNo > 0))
        return;

    {
        CopyingStoredLines copying;
        for (const StoredLine &line : storedProductLines(saleNo)) {
            SubProductLine sub(line.subProduct);
            writeProductNumber(line.productID.trimmed());
            w.tbDescription.setText(line.description.trimmed());
            w.tbFactor.setText(formatFixed(line.factor, 2));
            w.tbQty.setText(formatFixed(-line.qty, 2));
            w.tbDiscount.setText(formatFixed(line.discount, 2));
            w.tbPrice.setText(formatFixed(line.price, 2));
            AddSalesLine(line.lineKind());
        }
    }
    LineReset();
    showCustomerOfSale(saleNo);
    w.tbProductID.SetFocus();
}

} // namespace br
