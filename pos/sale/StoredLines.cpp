/*
 * Reads a stored sale back so that its lines and customer can be entered again. The product and
 * return rows are copied into plain structs and the recordset is closed before the caller gets
 * them, so the caller holds no open cursor while it works through the list. A guard object raises
 * a global flag around a single line, and the customer goes straight into the open sale's fields.
 */
#include "sale/StoredLines.h"

#include "sales/Codes.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "salemodel/SaleModel.h"

namespace br {

namespace {

double columnNumber(const Recordset &rs, const char *column)
{
    return NullToZero(rs.value(QString::fromLatin1(column))).toDouble();
}

} // namespace

std::vector<StoredLine> storedProductLines(double saleNo)
{
    std::vector<StoredLine> lines;
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT * FROM SalesLines WHERE (TransType = ? OR TransType = ?) AND SalesID = ? ORDER BY LineNo"),
        {Value(code(TransTypeCode::Product)), Value(code(TransTypeCode::ReturnToStock)), Value(saleNo)},
        dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        StoredLine line;
        line.id = rs->value(QStringLiteral("ID")).toInteger();
        line.lineNo = rs->value(QStringLiteral("LineNo")).toInteger();
        line.productID = rs->value(QStringLiteral("ProductID")).toText();
        line.description = rs->value(QStringLiteral("Description")).toText();
        line.factor = columnNumber(*rs, "Factor");
        line.qty = columnNumber(*rs, "Qty");
        line.discount = columnNumber(*rs, "Discount");
        line.price = columnNumber(*rs, "Price");
        line.amount = columnNumber(*rs, "Amount");
        line.vatAmount = columnNumber(*rs, "VATAmount");
        line.serialNumber = rs->value(QStringLiteral("SerialNumber")).toText();
        // Null reads as 0 here, so a row without the marker is an ordinary line.
        line.subProduct = columnNumber(*rs, "Long4") == 2;
        lines.push_back(line);
    }
    rs->Close();
    return lines;
}

SubProductLine::SubProductLine(bool subProduct) : m_was(gs().AddingSubProduct)
{
    // Only raised here, never lowered: an ordinary line inside an outer sub-product guard keeps
    // the flag that is already set.
    if (subProduct)
        gs().AddingSubProduct = true;
}

SubProductLine::~SubProductLine()
{
    // Puts back the earlier value instead of false, so an inner guard does not end the outer one's
    // effect.
    gs().AddingSubProduct = m_was;
}

void showCustomerOfSale(double saleNo)
{
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT Sales.CustomerID, Customers.Name, Customers.Discount FROM Sales, Customers "
                       "WHERE Customers.ID = Sales.CustomerID AND Sales.ID = ?"),
        {Value(saleNo)}, dbOpenSnapshot);
    // The join yields no row when the customer number has no match in Customers.
    if (!rs->Eof()) {
        openSale().setText(SaleField::CustomerNo, NullToSpace(rs->value(0)).trimmed());
        openSale().setText(SaleField::CustomerName, NullToSpace(rs->value(1)).trimmed());
        openSale().setText(SaleField::CustomerDiscount, numberToNorwegianText(NullToZero(rs->value(2)).toDouble()));
    }
    rs->Close();
}

} // namespace br
