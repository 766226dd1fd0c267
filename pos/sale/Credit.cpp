/*
 * Puts stored sale lines back into the entry line with the sign of the quantity turned.
 * CreditGridLine offers one line of the sale on the screen and leaves the adding to the operator,
 * while CreditPreviousSale adds the product lines of an earlier sale itself. Both write the
 * product number first and the stored values after it, because looking a product up brings its own
 * values into the entry line. The edit flags and ProductFound in GlobalState are shared with the
 * rest of the entry code.
 */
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
#include "salemodel/OpenSale.h"
#include "salemodel/SaleModel.h"

namespace br {

namespace {

// A Null column counts as 0, so the entry field gets a number with two decimals, not a blank.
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
    openSale().setText(SaleField::ProductID, productNo);
    // Clears a hit left by an earlier look-up, which would otherwise pass for this product.
    gs().ProductFound = false;
}

void lastGridRowCurrent(FrmMain &w)
{
    // An empty grid has no last row; its current row is then left alone.
    if (w.GridReceipt.rows() > 0)
        w.GridReceipt.setRow(w.GridReceipt.rows() - 1);
}

} // namespace

void CreditGridLine()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    const double saleNo = NullToZero(Value(openSale().text(SaleField::SalesID))).toDouble();
    const int row = w.GridReceipt.row();
    // Column 0 of the grid holds the line number. With an empty grid or a current row outside it,
    // 0 is searched for instead.
    const double lineNo = w.GridReceipt.rows() > 0 && row >= 0 && row < w.GridReceipt.rows()
                              ? Val(w.GridReceipt.textMatrix(row, 0))
                              : 0;

    if (g.UseDynamicFindProduct) {
        // The type test lets only product and return-to-stock rows through; on a text or tender
        // row nothing is asked and the entry line stays as it is.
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
            // The entry line becomes the credited line: what was set by hand
            // for the line before (a price, a quantity) stays with that line,
            // so a product number typed over the offered one comes with its
            // own values, not the credited line's.
            g.QtyEdited = false;
            g.PriceEdited = false;
            g.DiscountEdited = false;
            g.CostPriceEdited = false;
            g.PriceSetForLine = false;
            // Has to come before the fields below: written later, the look-up could replace the
            // stored price and discount with the product's present ones.
            writeProductNumber(rs->value(QStringLiteral("ProductID")).toText().trimmed());
            openSale().setText(SaleField::Description, rs->value(QStringLiteral("Description")).toText().trimmed());
            openSale().setText(SaleField::Factor, money(rs->value(QStringLiteral("Factor"))));
            // The sign is turned, not forced to minus: on Yes a stored 2 is offered as -2, and a
            // line already credited with -2 as 2.
            openSale().setText(SaleField::Qty, quantityText(credit ? -qty : qty));
            openSale().setText(SaleField::Discount, money(rs->value(QStringLiteral("Discount"))));
            openSale().setText(SaleField::Price, money(rs->value(QStringLiteral("Price"))));
            openSale().setText(SaleField::CostPrice, money(rs->value(QStringLiteral("CostPrice"))));
            openSale().setText(SaleField::Amount, money(rs->value(QStringLiteral("Amount"))));
            openSale().focusEntry();
        }
        rs->Close();
    }
    lastGridRowCurrent(w);
}

void CreditPreviousSale()
{
    GlobalState &g = gs();
    // Only an open sale (one with a receipt number) can be owed anything.
    if (openSaleID() && fieldNumber(SaleField::TotalAmount) > 0) {
        msgBox(QStringLiteral("Salget må avsluttes før du kan angre."), MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Salg som skal krediteres?:"), g.AppTitle, QString::number(LastSalesID()));
    // Cancel becomes Null and then 0, so it ends at the same test as an answer of 0 or a negative
    // number.
    const double saleNo = NullToZero(answer ? Value(*answer) : Value::null()).toDouble();
    if (!(saleNo > 0))
        return;

    {
        // The block ends this guard before LineReset and the customer's display; it covers the
        // copied lines only.
        CopyingStoredLines copying;
        for (const StoredLine &line : storedProductLines(saleNo)) {
            // Made anew for each line, so a sub-product's setting does not carry over to the
            // ordinary line after it.
            SubProductLine sub(line.subProduct);
            writeProductNumber(line.productID.trimmed());
            openSale().setText(SaleField::Description, line.description.trimmed());
            openSale().setText(SaleField::Factor, formatFixed(line.factor, 2));
            openSale().setText(SaleField::Qty, quantityText(-line.qty));
            openSale().setText(SaleField::Discount, formatFixed(line.discount, 2));
            openSale().setText(SaleField::Price, formatFixed(line.price, 2));
            AddSalesLine(line.lineKind());
        }
    }
    LineReset();
    // Reached even when the sale had no product lines: its customer is still shown.
    showCustomerOfSale(saleNo);
    openSale().focusEntry();
}

} // namespace br
