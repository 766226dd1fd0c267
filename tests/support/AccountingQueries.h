#pragma once

#include <QString>

// Query texts over the accounting database of tests/fixtures/accounting/:
// those a shop keeps in its Options row for the product import, and the
// import's own fixed texts, as tests compare against them. The shop's texts
// are written so that the accounting system's server and the test server
// both run them.
namespace br::test {

// Options.ProductImportQuery (productImportQuery): one row per product, its
// price and cost the highest of its price rules, its tax code and accounts
// those of its group (a product of group 0 taking tax code 3 and no
// accounts), its stock that of its normal stock. A product whose group has
// no tax information is left out, as the single product fetch leaves it out,
// and so is one not yet described. Rows come in product-number order.
inline const QString productImportQueryUnfiltered = QStringLiteral(
    "SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, "
    "Max(PrDcMat.SalePr) as Price, Max(Prod.ProdPrGr) as ProdPrGr, Max(Prod.ProdPrG2) as ProdPrG2, "
    "Max(PrDcMat.CstPr) as CostPrice, 1 as Factor, Max(1) as DefaultQty, "
    "case Max(Prod.ProdGr) when 0 then 3 else Max(TaxAcInf.VatNo) end as VATCode, Max(0) as DefaultDiscount, "
    "case Max((Prod.ProcMt & 32768)) when 32768 then 1 else 0 end as UseSN, "
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.ObSaleAc) end as SalesAccount, "
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.DbPrCst) end as DebitCostAccount, "
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.CrPrCst) end as CreditCostAccount, "
    "0 AS ExcDisc, isnull(Max(StcBal.Bal),0) as StockBalance "
    "FROM Prod LEFT JOIN PrDcMat ON Prod.ProdNo = PrDcMat.ProdNo "
    "JOIN TaxAcInf ON TaxAcInf.ProdGr = case Prod.ProdGr when 0 then 1 else Prod.ProdGr end "
    "LEFT JOIN StcBal ON StcBal.ProdNo = Prod.ProdNo "
    "AND StcBal.StcNo = case Prod.NrmStc when 0 then 1 else Prod.NrmStc end ");
inline const QString productImportQueryOrder = QStringLiteral("GROUP BY Prod.ProdNo ORDER BY Prod.ProdNo");

inline const QString productImportQuery =
    productImportQueryUnfiltered + QStringLiteral("WHERE Prod.Descr IS NOT NULL ") + productImportQueryOrder;
// The same with the product that has no description (1004), whose row the
// import refuses to describe.
inline const QString productImportQueryWithNullDescription = productImportQueryUnfiltered + productImportQueryOrder;

// Options.ScanCodeImportQuery.
inline const QString scanCodeImportQuery = QStringLiteral("SELECT SCd, ProdNo FROM ScanCd ORDER BY SCd");

// Options.PriceImportQuery: every price rule with a customer price group, in
// line order. It does not deliver the general columns Long1 to Bool4, which
// the import then passes over.
inline const QString priceImportQueryColumns = QStringLiteral(
    "SELECT ProdNo, CustNo, SaleDcP, SaleDcAm, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, "
    "R1, R2, R3, R4, R5, R6, SalePr, CstPr, PurcPr, Fixed FROM PrDcMat ");
inline const QString priceImportQuery =
    priceImportQueryColumns + QStringLiteral("WHERE CustPrGr IS NOT NULL ORDER BY LnNo");
// The same with rule 8, whose customer price group is Null.
inline const QString priceImportQueryWithNullGroup = priceImportQueryColumns + QStringLiteral("ORDER BY LnNo");

// The import's fixed queries, as the till sends them.
inline const QString subProductQuery = QStringLiteral("SELECT ProdNo, SubProd, NoPerStr FROM Struct");
inline const QString taxQuery = QStringLiteral(
    "SELECT TxCd.TxCdNo as TaxCode, SUBSTRING(TxCd.Descr,1,50) as Description, isnull(Vat.Rt,0) as Rate, "
    "0 as LinkedTaxCode FROM TxCd, Vat WHERE TxCd.VatNo = Vat.VatNo");

// The single product fetch's query for a product number, trimmed and put in
// as it stands.
inline QString productFetchQuery(const QString &number)
{
    return QStringLiteral(
               "SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, "
               "Max(PrDcMat.SalePr) as Price, Max(Prod.ProdPrGr) as ProdPrGr, Max(Prod.ProdPrG2) as ProdPrG2, "
               "Max(PrDcMat.CstPr) as CostPrice, Max(1) as DefaultQty, case Max(Prod.ProdGr) when 0 then 3 else "
               "Max(TaxAcInf.VatNo) end as VATCode, Max(0) as DefaultDiscount, case Max((Prod.ProcMt & 32768)) when "
               "32768 then 1 else 0 end as UseSN, case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.ObSaleAc) "
               "end as SalesAccount, case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.DbPrCst) end as "
               "DebitCostAccount, case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.CrPrCst) end as "
               "CreditCostAccount, 0 AS ExcDisc, isnull(Max(StcBal.Bal),0) as StockBalance FROM Prod LEFT JOIN "
               "PrDcMat ON Prod.ProdNo = PrDcMat.ProdNo JOIN TaxAcInf ON TaxAcInf.ProdGr = case Prod.ProdGr when 0 "
               "then 1 else Prod.ProdGr end LEFT JOIN TxCd ON TxCd.TxCdNo = TaxAcInf.VatNo LEFT JOIN Vat ON "
               "Vat.VatNo = TxCd.VatNo LEFT JOIN StcBal")
        + QStringLiteral(" ON StcBal.ProdNo = Prod.ProdNo AND StcBal.StcNo = case Prod.NrmStc when 0 then 1 else "
                         "Prod.NrmStc end WHERE Prod.ProdNo = '")
        + number.trimmed() + QStringLiteral("' GROUP BY Prod.ProdNo");
}

} // namespace br::test
