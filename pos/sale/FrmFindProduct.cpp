/*
 * Searches the product table by typed text and puts the chosen product's number into the open
 * sale. The base dialog receives the columns from the constructor and the condition from
 * filterFor; activation first settles whether the cost price may show. A pick writes just the
 * number and hides the dialog, which is then reused until it is unloaded. FindProductForm shows it
 * and returns the focus to the entry line.
 */
#include "sale/FrmFindProduct.h"

#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "sale/ProductEntry.h"
#include "sale/SearchDialogRoutines.h"
#include "salemodel/SaleModel.h"

namespace br {

namespace {

using Format = QueryListModel::Format;

std::unique_ptr<FrmFindProduct> productDialog;

} // namespace

FrmFindProduct::FrmFindProduct()
    : FindDialog(QStringLiteral("frmFindProduct"), QStringLiteral("Søk etter produkter"), QStringLiteral("Products"),
                 QStringLiteral("ProductSort"),
                 {{QStringLiteral("Nummer"), QStringLiteral("ID")},
                  {QStringLiteral("Beskrivelse"), QStringLiteral("Description")},
                  {QStringLiteral("Salgspris"), QStringLiteral("Price"), Format::Fixed},
                  {QStringLiteral("Antall på lager"), QStringLiteral("StockBalance")},
                  {QStringLiteral("Kostpris"), QStringLiteral("CostPrice"), Format::Fixed},
                  {QStringLiteral("Mva"), QStringLiteral("VATCode")},
                  {QStringLiteral("S/N"), QStringLiteral("UseSN"), Format::Standard},
                  {QStringLiteral("Salg"), QStringLiteral("SalesAccount")},
                  {QStringLiteral("Kost +"), QStringLiteral("DebitCostAccount")},
                  {QStringLiteral("Kost -"), QStringLiteral("CreditCostAccount")},
                  {QString(), QStringLiteral("Double1"), Format::GeneralNumber}})
{
    // Widths follow the column order above. The fifth, 19.1, belongs to the cost price, which
    // CostPriceColumn addresses as index 4, so moving that column means changing the constant too.
    const double widths[] = {37.8, 117.5, 28.3, 21.4, 19.1, 8.5, 8.5, 14.0, 14.0, 14.0, 15.9};
    for (int c = 0; c < int(std::size(widths)); ++c)
        SSDBGrid.setColWidth(c, twipsOfMillimetres(widths[c]));
    SSDBGrid.setHeadLines(2);
    btEditProduct.setTabIndex(2);
    connectHandlers();
}

void FrmFindProduct::Form_Activate()
{
    // The option is queried on each activation until it hides the column; from then on the flag
    // skips the query.
    if (!m_costPriceHidden) {
        auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ViewCostPrice FROM Options"), std::vector<Value>{},
                                         dbOpenSnapshot);
        // Only a setting that is false hides the column; Null keeps it.
        if (!rs->Eof() && !rs->value(0).isNull() && !rs->value(0).toBool()) {
            // The column is emptied and narrowed instead of removed, so the indexes of the columns
            // after it do not shift.
            list().setColumnField(CostPriceColumn, QString());
            SSDBGrid.setColWidth(CostPriceColumn, 1);
            m_costPriceHidden = true;
        }
    }
    FindDialog::Form_Activate();
}

FindDialog::Filter FrmFindProduct::filterFor(const QString &text) const
{
    const Value pattern(containsPattern(text));
    return {QStringLiteral("Description LIKE ? ESCAPE '\\' OR ID LIKE ? ESCAPE '\\' OR BarCode LIKE ? ESCAPE '\\'"),
            {pattern, pattern, pattern}};
}

void FrmFindProduct::pick()
{
    const auto row = currentRecord();
    // With no current row the product number is set to an empty text, whereas the customer search
    // leaves the sale as it was.
    openSale().setText(SaleField::ProductID, row ? row->value(QStringLiteral("ID")).toText() : QString());
    Hide();
}

void FrmFindProduct::btEditProduct_Click()
{
    editCurrentRow(routines::EditProductForm);
}

FrmFindProduct &frmFindProduct()
{
    if (!productDialog || productDialog->isUnloaded())
        productDialog = std::make_unique<FrmFindProduct>();
    return *productDialog;
}

void FindProductForm()
{
    frmFindProduct().Show(true);
    openSale().focusEntry();
}

} // namespace br
