/*
 * Supplies the table that drives the four exports, one row for each. A row keeps its label, query
 * file, setting key and built-in query together, but FrmServer pairs rows with its boxes and
 * target names by position, so a row moved here must be moved there too. The product query groups
 * by ProdNo and takes Max of each column, giving one row per product: sale prices of 90 and 100
 * come out as 100. Product group 0 borrows the tax row of group 1 but gets VATCode 3 and accounts
 * 0.
 */
#include "exportserver/ServerQueries.h"

namespace br {

namespace {

// The accounting server's own dialect: "=*" keeps every row of its right
// side. Tabs and the blanks at the ends of lines are part of the text.
const char productQuery[] =
    "SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, Max(PrDcMat.SalePr) as Price, \r\n"
    "Max(Prod.ProdPrGr) as ProdPrGr, \r\n"
    "Max(Prod.ProdPrG2) as ProdPrG2, \r\n"
    "Max(PrDcMat.CstPr) as CostPrice, Max(1) as DefaultQty, \r\n"
    "case Max(Prod.ProdGr) \r\n"
    "\twhen 0 then 3 else Max(TaxAcInf.VatNo) \r\n"
    "end as VATCode, \r\n"
    "Max(0) as DefaultDiscount, \r\n"
    "case Max((Prod.ProcMt & 32768)) \r\n"
    "\twhen 32768 then 1 else 0 \r\n"
    "end as UseSN,\r\n"
    "case Max(Prod.ProdGr) \r\n"
    "\twhen 0 then 0 else Max(TaxAcInf.ObSaleAc) \r\n"
    "end as SalesAccount, \r\n"
    "case Max(Prod.ProdGr) \r\n"
    "\twhen 0 then 0 else Max(TaxAcInf.DbPrCst) \r\n"
    "end as DebitCostAccount,\r\n"
    "case Max(Prod.ProdGr) \r\n"
    "\twhen 0 then 0 else Max(TaxAcInf.CrPrCst) \r\n"
    "end as CreditCostAccount,  \r\n"
    "isnull(Max(StcBal.Bal),0) as StockBalance \r\n"
    "\r\n"
    "FROM PrDcMat, Prod, TaxAcInf, StcBal, TxCd, Vat\r\n"
    "WHERE Prod.ProdNo = PrDcMat.ProdNo \r\n"
    "AND \r\n"
    "TaxAcInf.ProdGr = \r\n"
    "case Prod.ProdGr \r\n"
    "\twhen 0 then 1 else Prod.ProdGr \r\n"
    "end \r\n"
    "AND TaxAcInf.AcSet = 1\r\n"
    "AND TxCd.TxCdNo = TaxAcInf.VatNo\r\n"
    "AND Vat.VatNo =* TxCd.VatNo\r\n"
    "AND StcBal.ProdNo =* Prod.ProdNo \r\n"
    "AND StcBal.StcNo =*\r\n"
    "case Prod.NrmStc \r\n"
    "\twhen 0 then 1 else Prod.NrmStc\r\n"
    "end \r\n"
    "GROUP BY Prod.ProdNo\r\n";

// Adds the closing CR LF to the one-line queries. productQuery already ends with its own and is
// converted directly; passing it through here would add an empty line.
QString builtIn(const char *sql)
{
    return QString::fromLatin1(sql) + QStringLiteral("\r\n");
}

} // namespace

const std::array<ServerQuery, 4> &serverQueries()
{
    // Built on the first call and kept until the program ends, so callers may hold references to
    // its rows. The values of a row follow the member order of ServerQuery.
    static const std::array<ServerQuery, 4> queries = {{
        {QStringLiteral("Produkter"), QStringLiteral("Product.sql"), QStringLiteral("Product.SQL"),
         QStringLiteral("XMLFileNameForProducts"), QString::fromLatin1(productQuery)},
        {QStringLiteral("Priser"), QStringLiteral("PriceMatrix.sql"), QStringLiteral("PriceMatrix.SQL"),
         QStringLiteral("XMLFileNameForPriceMatrix"), builtIn("SELECT * FROM PrDcMat")},
        {QStringLiteral("Kunder"), QStringLiteral("Customers.sql"), QStringLiteral("Customers.SQL"),
         QStringLiteral("XMLFileNameForCustomers"),
         builtIn("select CustNo as ID, Nm as Name, Ad1 as Address1, Ad2 as Address2, PNo as PostalCode, "
                 "PArea as PostalAddress, CustPrGr as CustPrGr, Phone as Phone, Fax as Fax from Actor "
                 "where Actor.CustNo > 0")},
        {QStringLiteral("Selgere"), QStringLiteral("SelBuy.sql"), QStringLiteral("SelBuy.SQL"),
         QStringLiteral("XMLFileNameForSelBuy"), builtIn("SELECT * FROM Actor where EmpNo > 0")},
    }};
    return queries;
}

} // namespace br
