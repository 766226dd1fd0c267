/*
 * Turns the typed boxes into a product row and a price row. btSave_Click refuses a blank number
 * before it touches the database, then checks the number, inserts the product and works out the
 * price inside one inTransaction() call. An exception thrown in there undoes the work and becomes
 * a message outside it, so no transaction is open while the operator reads.
 */
#include "backoffice/FrmNewProduct.h"

#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

// Carries nothing; throwing it from inside the transaction gives a taken number the same way out
// as a database error.
struct ProductNumberTaken
{
};

double typedAmount(const QString &text)
{
    Value v(text);
    return ToDouble(v);
}

} // namespace

FrmNewProduct::FrmNewProduct() : Form(QStringLiteral("frmNewProduct"), QStringLiteral("Opprett produkt"))
{
    int tab = 0;
    for (TextBox *box : {&tbID, &tbDescription, &tbBarCode, &tbCostPrice, &tbPrice, &tbTxCd})
        box->setTabIndex(tab++);
    btSave.setTabIndex(tab++);
    btClose.setTabIndex(tab++);
    setCancelButton(&btClose);
    connectHandlers();
}

void FrmNewProduct::btSave_Click()
{
    GlobalState &g = gs();
    if (tbID.text().trimmed().isEmpty()) {
        msgBox(QStringLiteral("Produktnummer må være utfylt!"), MsgIcon::Exclamation, g.AppTitle);
        unload();
        return;
    }
    Database &db = *g.db;
    const QString id = NullToSpace(Value(tbID.text()));
    const double costPrice = typedAmount(tbCostPrice.text());
    const double price = typedAmount(tbPrice.text());
    try {
        inTransaction(db, [&] {
            // Looked up in the transaction that also inserts, so the answer still holds when the
            // row is written.
            auto held = db.OpenRecordset(QStringLiteral("SELECT ID FROM Products WHERE ID = ?"), {Value(id)},
                                         dbOpenSnapshot);
            if (!held->Eof())
                throw ProductNumberTaken{};
            // The bar code as text, as the edit window stores it: leading
            // zeros must survive to scan.
            db.Execute(QStringLiteral("INSERT INTO Products (ID, Description, BarCode, CostPrice, Price, VATCode, "
                                      "Status) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                       {Value(id), Value(storedBoxText(tbDescription.text())),
                        Value(tbBarCode.text().trimmed().isEmpty() ? QStringLiteral("0") : tbBarCode.text()),
                        Value(costPrice), Value(price), Value(typedAmount(tbTxCd.text()))},
                       dbFailOnError);
            auto grossPrices = db.OpenRecordset(QStringLiteral("SELECT GrossPrices FROM Options"),
                                                std::vector<Value>{}, dbOpenSnapshot);
            // A missing Options row or a null counts as gross; prices are net only when a stored
            // value reads as 0.
            const bool net = !grossPrices->Eof() && !grossPrices->value(0).isNull()
                             && Val(NullToZero(grossPrices->value(0))) == 0;
            // With a rate of 25 a typed 125 becomes 125 / (1 + 25 / 100) = 100 when prices are
            // net, and stays 125 otherwise. Products.Price gets the typed 125 in both cases.
            const double salePrice =
                net ? price / (1 + GetTaxRate(Value(NullToSpace(Value(tbTxCd.text())))) / 100) : price;
            db.Execute(QStringLiteral("INSERT INTO PriceMatrix (ProdNo, CstPr, SalePr, Status) VALUES (?, ?, ?, 1)"),
                       {Value(id), Value(costPrice), Value(salePrice)}, dbFailOnError);
        });
    } catch (const ProductNumberTaken &) {
        msgBox(QStringLiteral("Produktnummeret finnes fra før. Produktet er ikke lagret."), MsgIcon::Critical,
               g.AppTitle);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, g.AppTitle);
    }
    unload();
}

void FrmNewProduct::btClose_Click()
{
    unload();
}

} // namespace br
