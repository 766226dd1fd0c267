#pragma once

#include "sale/FindDialog.h"

namespace br {

// The product search dialog "Søk etter produkter": finds products by a part
// of their description, number or bar code and picks one into the main
// window's product number (tbProductID). FindProductForm (ProductEntry.h)
// shows it. The cost price column shows only when Options.ViewCostPrice
// allows it; once hidden it stays hidden until the dialog is loaded again.
class FrmFindProduct : public FindDialog
{
public:
    FrmFindProduct();

    BR_CONTROL(CommandButton, btEditProduct, "&Endre produkt");

    // The list's data; its current row is the product a pick takes.
    QueryListModel &DataFindProduct() { return list(); }

    void Form_Activate() override;
    void SearchProducts() { search(); }
    BR_HANDLER(btEditProduct_Click);

    static constexpr int CostPriceColumn = 4;

protected:
    Filter filterFor(const QString &text) const override;
    void pick() override;

private:
    bool m_costPriceHidden = false;
};

// The dialog as long as it stays loaded; a fresh one after it was unloaded.
FrmFindProduct &frmFindProduct();

} // namespace br
