#include "import/ProductFetch.h"

#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/FieldMap.h"
#include "import/Import.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "prompt/OperatorPrompt.h"

#include <algorithm>

namespace br {

namespace {

// The Products map as far as the fixed query brings it: Factor, ExcDisc and
// the general-purpose columns keep a new row's defaults, as Status does.
FieldMap fetchFieldMap()
{
    static const char *const fetched[] = {"ID", "BarCode", "Description", "Price", "ProdPrGr", "ProdPrG2",
                                          "CostPrice", "DefaultQty", "VATCode", "DefaultDiscount", "UseSN",
                                          "SalesAccount", "DebitCostAccount", "CreditCostAccount", "StockBalance"};
    FieldMap map;
    for (FieldAssignment &a : productsFieldMap(productPriceRule([](const Value &code) { return GetTaxRate(code); }))) {
        const bool wanted = std::any_of(std::begin(fetched), std::end(fetched), [&](const char *name) {
            return a.target.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
        if (wanted)
            map.push_back(std::move(a));
    }
    return map;
}

// Brings the product in. The new row is filled while nothing is written, so
// that a question about one of its values finds no transaction open; the old
// row then goes and the new one is saved in one transaction, so the till
// keeps the one or the other. A connection or query that fails changes
// nothing.
void fetch(StepRunner &runner, const QString &number)
{
    std::unique_ptr<ImportSource> source;
    const bool opened = runner.step([&] {
        source = openSourceQuery(importConnectString(), productFetchQuery(), ImportQueryTimeLimit,
                                 {Value(number.trimmed())});
    });
    if (!opened)
        return;
    if (source->RecordCount() < 1) {
        prompt().messageBox(QStringLiteral("Finner ikke produkt med det nummeret."), MsgButtons::OK, MsgIcon::None,
                            ProgramTitle);
        return;
    }

    GlobalState &g = gs();
    Recordset *products = nullptr;
    if (!runner.step([&] {
            products = &*g.rsProducts;
            products->AddNew();
        }))
        return;
    assignFields(runner, fetchFieldMap(), *source, *products);

    const bool saved = runner.step([&] {
        try {
            Database &db = *g.db;
            // Every row of the number goes: the index does not keep a second
            // one out, and a stale one would be found beside the new.
            inTransaction(db, [&] {
                db.Execute(QStringLiteral("DELETE FROM Products WHERE ID = ?"), {products->value(QStringLiteral("ID"))},
                           dbFailOnError);
                products->Update();
            });
        } catch (...) {
            try {
                products->CancelUpdate();
            } catch (...) {
            }
            throw;
        }
    });
    if (!saved)
        return;
    runner.step([&] {
        prompt().messageBox(QStringLiteral("Produkt '") + source->value(QStringLiteral("ID")).toText()
                                + QStringLiteral("' er hentet inn i BrastelPOS."),
                            MsgButtons::OK, MsgIcon::Information, g.AppTitle);
    });
}

} // namespace

QString productFetchQuery()
{
    return QStringLiteral(
        "SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, "
        "Max(PrDcMat.SalePr) as Price, Max(Prod.ProdPrGr) as ProdPrGr, Max(Prod.ProdPrG2) as ProdPrG2, "
        "Max(PrDcMat.CstPr) as CostPrice, Max(1) as DefaultQty, case Max(Prod.ProdGr) when 0 then 3 else "
        "Max(TaxAcInf.VatNo) end as VATCode, Max(0) as DefaultDiscount, case Max((Prod.ProcMt & 32768)) when 32768 "
        "then 1 else 0 end as UseSN, case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.ObSaleAc) end as "
        "SalesAccount, case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.DbPrCst) end as DebitCostAccount, "
        "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.CrPrCst) end as CreditCostAccount, 0 AS ExcDisc, "
        "isnull(Max(StcBal.Bal),0) as StockBalance FROM Prod LEFT JOIN PrDcMat ON Prod.ProdNo = PrDcMat.ProdNo "
        "JOIN TaxAcInf ON TaxAcInf.ProdGr = case Prod.ProdGr when 0 then 1 else Prod.ProdGr end LEFT JOIN TxCd ON "
        "TxCd.TxCdNo = TaxAcInf.VatNo LEFT JOIN Vat ON Vat.VatNo = TxCd.VatNo LEFT JOIN StcBal ON StcBal.ProdNo = "
        "Prod.ProdNo AND StcBal.StcNo = case Prod.NrmStc when 0 then 1 else Prod.NrmStc end WHERE Prod.ProdNo = ? "
        "GROUP BY Prod.ProdNo");
}

void GetSpecificProductVBus(const QString &number)
{
    StepRunner runner(updatePolicy());
    fetch(runner, number);
    // Found or not, the shared cursors are opened again (which closes any
    // product or customer window), an open sale's row kept.
    runner.step([] { ReopenTables(Reopen::Cursors); });
}

} // namespace br
