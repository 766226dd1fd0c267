/*
 * Turns a product number into a filled entry line. A number arrives by typing, by leaving the
 * field or through enterProductNumber; SeekProduct looks it up, and if ProductFound is then set,
 * UpdateProduct reads the product row, runs the price search, fills the fields and ends in
 * CalcLineAmount. The steps share the flags and recordsets in GlobalState, so ProductFound is
 * cleared before a direct search and the edit flags decide which fields keep their values.
 */
#include "sale/ProductEntry.h"

#include "sale/CustomerEntry.h"
#include "salemodel/EntryNumbers.h"
#include "sale/FindPrice.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "core/Rounding.h"
#include "sale/SeekProduct.h"
#include "salemodel/SaleModel.h"

#include <algorithm>

namespace br {

namespace {

// When this is true, changing the product number already triggers the search in
// tbProductID_Change, and enterProductNumber relies on that to avoid a second one.
bool lookupOnChange()
{
    const GlobalState &g = gs();
    return g.UseDynamicFindProduct || g.InRecalc || g.InRetrieve;
}

// Null counts as 0, the same as belonging to no price group. The value is expected to fit 32 bits.
qint32 entryInt32Of(const Value &v)
{
    return qint32(NullToZero(v).toInteger());
}

// Seeks the sale's customer on the Customers cursor: a text key in SAP mode,
// otherwise a whole number (any other text finds no customer).
bool seekCustomer(const QString &custNo)
{
    Recordset &customers = *gs().rsCustomers;
    // Seek works on the current index, so PrimaryKey has to be in place first.
    if (customers.Index().compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) != 0)
        customers.setIndex(QStringLiteral("PrimaryKey"));
    if (gs().UseSAP) {
        customers.Seek(QStringLiteral("="), {Value(NullToSpace(Value(custNo)))});
    } else {
        const std::optional<qint32> key = wholeNumberKey(custNo);
        if (!key)
            return false;
        customers.Seek(QStringLiteral("="), {Value(qint64(*key))});
    }
    // On true the cursor stands on the customer's row, which UpdateProduct then reads.
    return !customers.NoMatch();
}

// A field the operator has not set by hand takes the price search's value,
// or the product's own when the search found none.
void fillUnlessEdited(SaleField field, bool edited, double matrixValue, const Value &productValue)
{
    if (edited)
        return;
    SaleModel &sale = openSale();
    // With an empty field, no search price and a product price of 99.50, the field gets 99.50;
    // with a search price of 80 it gets 80. A field that still holds a number gets the search
    // value even when that is 0.
    if (Val(sale.text(field)) == 0 && matrixValue == 0)
        sale.setText(field, moneyText(NullToZero(productValue).toDouble()));
    else
        sale.setText(field, moneyText(matrixValue));
}

} // namespace

void tbProductID_Change()
{
    GlobalState &g = gs();
    // While the entry line is being emptied, a blank number must stop here: ProductFound may still
    // be set from the last product, and UpdateProduct would fill the line again.
    if (lookupOnChange()) {
        const QString number = NullToSpace(Value(openSale().text(SaleField::ProductID)));
        if (!number.trimmed().isEmpty())
            SeekProduct(number);
        else if (EmptyingEntryLine::active())
            return;
    } else {
        // Without lookup on change, an edited number no longer matches the product found earlier.
        g.ProductFound = false;
    }
    if (g.ProductFound)
        UpdateProduct();
}

void tbProductID_GotFocus()
{
    TextBox &field = frmMain().tbProductID;
    field.setSelection(0, int(field.text().trimmed().size()));
}

void tbProductID_Validate(bool &Cancel)
{
    (void)Cancel;
    GlobalState &g = gs();
    TextBox &field = frmMain().tbProductID;

    // A scanned code framed by asterisks: *4711* and *4711 become 4711.
    if (field.text().startsWith(QLatin1Char('*'))) {
        // In *4711* the closing asterisk is at index 5, so four characters are taken from index 1.
        // Without a closing one, up to 255 characters are kept.
        const qsizetype closing = field.text().trimmed().indexOf(QLatin1Char('*'), 1);
        field.setText(field.text().mid(1, closing >= 0 ? closing - 1 : 255));
    }

    // With UseDynamicFindProduct the change handler has already searched.
    if (!field.text().trimmed().isEmpty() && !g.UseDynamicFindProduct) {
        g.ProductFound = false;
        SeekProduct(NullToSpace(Value(field.text())));
        if (g.ProductFound)
            UpdateProduct();
    }
}

// Needs rsProducts on the product's row. Old values are cleared first, then prices are searched,
// fields filled, and the amount computed last.
void UpdateProduct()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    Recordset &product = *g.rsProducts;
    Recordset &options = *g.rsOptions;

    if (!g.InRecalc && !g.QtyEdited)
        openSale().setText(SaleField::Qty, QString());
    // Clearing comes before the discount is read below, or the previous line's discount would
    // count for this product.
    if (!g.DiscountEdited)
        openSale().setText(SaleField::Discount, QString());
    if (!g.PriceEdited)
        openSale().setText(SaleField::Price, QString());
    if (!g.CostPriceEdited)
        openSale().setText(SaleField::CostPrice, QString());

    if (NullToZero(options.value(QStringLiteral("StockNo"))).toDouble() > 0) {
        const double stock = NullToZero(product.value(QStringLiteral("StockBalance"))).toDouble();
        w.StatusBar.setPanelText(1, formatFixed(stock, 0).trimmed() + QStringLiteral(" på lager."));
    }

    // These go to FindPrice and are read afterwards, so figures from the previous product must not
    // remain.
    g.MatrixPrice = 0;
    g.MatrixCostPrice = 0;
    g.MatrixDiscountAmount = 0;
    // The search starts from the larger discount: customer 10 and hand-set 15 give 15.
    g.MatrixDiscount = std::max(fieldToDouble(SaleField::CustomerDiscount), fieldToDouble(SaleField::Discount));

    const qint32 prodPrGr = entryInt32Of(product.value(QStringLiteral("ProdPrGr")));
    const qint32 prodPrG2 = entryInt32Of(product.value(QStringLiteral("ProdPrG2")));

    QString customerNo;
    qint32 custPrGr = 0;
    qint32 custPrG2 = 0;
    // Without a matching customer the search runs with an empty number and price groups 0.
    if (seekCustomer(openSale().text(SaleField::CustomerNo))) {
        Recordset &customer = *g.rsCustomers;
        customerNo = customer.value(QStringLiteral("ID")).toText();
        custPrGr = entryInt32Of(customer.value(QStringLiteral("CustPrGr")));
        custPrG2 = entryInt32Of(customer.value(QStringLiteral("CustPrG2")));
        LoadMemo(customer.value(QStringLiteral("MemoFileName")));
    }

    qint32 department = 0;
    // A department that is text, 0 or negative is passed as 0.
    if (const auto dept = wholeNumberKey(options.value(QStringLiteral("DeptNo")).toText()); dept && *dept > 0)
        department = *dept;

    QString productNo = product.value(QStringLiteral("ID")).toText();
    FindPrice(productNo, customerNo, custPrGr, custPrG2, prodPrGr, prodPrG2, GetToday(), department, 0, 0, 0, 0, 0,
              g.MatrixPrice, g.MatrixDiscount, g.MatrixDiscountAmount, g.MatrixCostPrice);

    // A recalculation keeps the description and factor it wrote.
    if (!g.InRecalc) {
        const Value description = product.value(QStringLiteral("Description"));
        // A product with a blank description leaves the text already in the field.
        if (!NullToSpace(description).trimmed().isEmpty())
            openSale().setText(SaleField::Description, description.toText());
        openSale().setText(SaleField::Factor, moneyText(NullToZero(product.value(QStringLiteral("Factor"))).toDouble()));
    }
    // Tab reaches the description only when the operator has one to write.
    w.tbDescription.setTabStop(NullToSpace(Value(openSale().text(SaleField::Description))).trimmed().isEmpty());

    // A quantity of 0 set by hand sells nothing: the product's own quantity
    // is offered instead, so a box asks only for a product that has none.
    if (fieldNumber(SaleField::Qty) == 0)
        openSale().setText(SaleField::Qty, quantityText(NullToZero(product.value(QStringLiteral("DefaultQty"))).toDouble()));

    const double factor = fieldNumber(SaleField::Factor);
    // Factors 0 and 1 are hidden because neither changes the amount; CalcLineAmount treats 0 as 1.
    const bool showFactor = factor != 0 && factor != 1;
    w.tbFactor.setVisible(showFactor);
    w.lblFactor.setVisible(showFactor);

    fillUnlessEdited(SaleField::Discount, g.DiscountEdited, g.MatrixDiscount, product.value(QStringLiteral("DefaultDiscount")));
    // A product without a price asks for one: a price carried from an
    // earlier line is no answer for it, only one set for this line.
    const bool ownPriceZero = g.MatrixPrice == 0 && NullToZero(product.value(QStringLiteral("Price"))).toDouble() == 0;
    // Take a price of 50 carried from an earlier line and a product with no price at all:
    // PriceSetForLine is false, so the field counts as not edited and 50 is replaced by 0.
    fillUnlessEdited(SaleField::Price, g.PriceEdited && (g.PriceSetForLine || !ownPriceZero), g.MatrixPrice,
                     product.value(QStringLiteral("Price")));
    fillUnlessEdited(SaleField::CostPrice, g.CostPriceEdited, g.MatrixCostPrice, product.value(QStringLiteral("CostPrice")));

    // A sub-product of a product structure is sold at price 0.
    if (g.AddingSubProduct) {
        // Comes after the fills, so the zeros also replace values set by hand.
        openSale().setText(SaleField::Discount, moneyText(0));
        openSale().setText(SaleField::Price, moneyText(0));
        openSale().setText(SaleField::CostPrice, moneyText(0));
    }

    // Rounds whichever price won, a hand-set one included, before the amount is built on it.
    openSale().setText(SaleField::Price, moneyText(RoundPrice(fieldToDouble(SaleField::Price))));
    CalcLineAmount();
}

// If discount, quantity or price is not a number, the amount stays as it was.
void CalcLineAmount()
{
    for (SaleField field : {SaleField::Discount, SaleField::Qty, SaleField::Price})
        if (!IsNumber(Value(openSale().text(field))))
            return;
    const double f = fieldNumber(SaleField::Factor);
    const double p = fieldNumber(SaleField::Price);
    const double d = fieldNumber(SaleField::Discount);
    const double q = fieldNumber(SaleField::Qty);
    // Price 100, discount 10, quantity 2 and factor 0 give 90 * 2 * 1 = 180; a factor of 0.5 gives
    // 90.
    openSale().setText(SaleField::Amount, moneyText((p - p * d / 100) * q * (f != 0 ? f : 1)));
}

void enterProductNumber(const QString &productNo)
{
    GlobalState &g = gs();
    SaleModel &sale = openSale();
    // Compared before the write, since afterwards the two are equal.
    const bool changes = sale.text(SaleField::ProductID) != productNo;
    sale.setText(SaleField::ProductID, productNo);
    // The change handler has done the search by now. The same number entered again changes
    // nothing, so it goes on to the direct search below.
    if (changes && lookupOnChange() && !productNo.trimmed().isEmpty())
        return;
    g.ProductFound = false;
    if (productNo.trimmed().isEmpty())
        return;
    SeekProduct(NullToSpace(Value(productNo)));
    if (g.ProductFound)
        UpdateProduct();
}

} // namespace br
