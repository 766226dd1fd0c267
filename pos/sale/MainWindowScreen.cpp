#include "sale/MainWindowScreen.h"

#include "sale/FrmMain.h"
#include "sale/ProductEntry.h"
#include "salemodel/SaleModel.h"
#include "sale/SaleStart.h"

namespace br {

namespace {

TextBox &fieldOf(FrmMain &w, SaleField field)
{
    switch (field) {
    case SaleField::SalesID:
        return w.tbSalesID;
    case SaleField::TotalAmount:
        return w.tbTotalAmount;
    case SaleField::CustomerNo:
        return w.tbCustNo;
    case SaleField::CustomerName:
        return w.tbCustNm;
    case SaleField::CustomerDiscount:
        return w.tbTotDcP;
    case SaleField::Operator:
        return w.tbSelBuy;
    case SaleField::OperatorName:
        return w.tbSelBuyNm;
    case SaleField::ProductID:
        return w.tbProductID;
    case SaleField::Description:
        return w.tbDescription;
    case SaleField::Factor:
        return w.tbFactor;
    case SaleField::Qty:
        return w.tbQty;
    case SaleField::Price:
        return w.tbPrice;
    case SaleField::Discount:
        return w.tbDiscount;
    case SaleField::Amount:
        return w.tbAmount;
    case SaleField::CostPrice:
        return w.tbCostPrice;
    }
    return w.tbProductID;
}

void showRow(FlexGrid &grid, const ReceiptRow &row)
{
    grid.addItem(QStringList{row.lineNo, row.productID, row.text, row.amount, row.marker}.join(QLatin1Char('\t')));
}

// Always the main window of the moment: tests put a new one in place.
class MainWindowScreen : public SaleScreen
{
public:
    void showText(SaleField field, const QString &text) override { fieldOf(frmMain(), field).setText(text); }

    void showCurrency(int index) override { frmMain().OptionCur[index].setValue(true); }

    void addReceiptRow(const ReceiptRow &row) override { showRow(frmMain().GridReceipt, row); }
    void cutReceipt(int count) override
    {
        FlexGrid &grid = frmMain().GridReceipt;
        if (count == 0)
            grid.clear();
        grid.setRows(count);
    }
    void showReceiptRow(int row) override { frmMain().GridReceipt.showRow(row); }
    void setUpReceipt() override
    {
        frmMain().GridReceipt.clear();
        frmMain().SetUpGrid();
    }
    void focusEntry() override
    {
        // The keys come back to the product field, also when it had them
        // before a box or a search: it offers its number selected, so the
        // next scan replaces it.
        TextBox &field = frmMain().tbProductID;
        field.SetFocus();
        if (frmMain().activeControl() == &field)
            field.setSelection(0, int(field.text().trimmed().size()));
    }
    void lineReset() override { LineReset(); }
    void enterProductNumber(const QString &productNo) override { br::enterProductNumber(productNo); }
};

} // namespace

void showOpenSale(FrmMain &window)
{
    SaleModel &sale = openSale();
    for (int index = 0; index < saleFieldCount; ++index) {
        const auto field = SaleField(index);
        TextBox &box = fieldOf(window, field);
        // Before the field's own change handling, so that it reads the sale
        // as the field now shows it.
        box.addChangeListener([&sale, &box, field] { sale.entered(field, box.text()); });
        box.setText(sale.text(field));
    }
    for (int index = 0; index < 3; ++index) {
        OptionButton &button = window.OptionCur[index];
        // Before the button's click handling, which reads the sale's currency.
        button.addChangeListener([&sale, &button, index] {
            if (button.value())
                sale.currencyChosen(index);
        });
    }
    // A new window shows kroner, as a new sale does.
    sale.currencyChosen(0);
    for (const ReceiptRow &row : sale.receiptRows())
        showRow(window.GridReceipt, row);
}

SaleScreen &mainWindowScreen()
{
    static MainWindowScreen screen;
    return screen;
}

} // namespace br
