/*
 * Turns the selected sales into order records for the accounting system, one head per sale
 * followed by its lines. WriteDayEndOrders walks the sales with a single writer; headOf fills the
 * head from the sale and the settings, and lineOf fills each line from a query made for that sale.
 * The sale type steers both: goods received carry no customer and no prices, and it also decides
 * the order type. Whether prices are turned net is settled once, before the first sale.
 */
#include "dayend/DayEndOrders.h"

#include "sales/Codes.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "base/Helpers.h"
#include "dayend/OptionsSnapshot.h"
#include "base/NumberText.h"
#include "accounting/OrderFileRecords.h"

namespace br {

namespace {

constexpr int ErrOverflow = 6;

Value field(Recordset &rs, const char *name)
{
    return rs.value(QString::fromLatin1(name));
}

Value field(const OptionsSnapshot &options, const char *name)
{
    return options.value(QString::fromLatin1(name));
}

// A switch of Options set from a check box counts only when it holds true.
bool switchOn(const Value &v)
{
    // Null and empty are ruled out before the number is read, and a stored 1 does not count as on.
    return !v.isNull() && !v.isEmpty() && IsNumber(v) && v.toDouble() == -1.0;
}

// "####0.00" with a decimal comma; Null stays Null, which the line writer
// writes as 0.
Value twoDecimals(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    return Value(formatFixed(v.toDouble(), 2));
}

// A quantity to the gram, as the till stored it (2.00, 0.235); Null as above.
Value quantity(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    return Value(quantityText(v.toDouble()));
}

QString stripped(const Value &v)
{
    QString text = v.toText();
    return StripIllegalChars(text);
}

// The first 20 characters, cleaned.
QString reference(const Value &v)
{
    // The cut comes before the cleaning, so the 20 characters are counted in the text as stored.
    QString text = NullToSpace(v).left(20);
    return StripIllegalChars(text);
}

OrderHead headOf(Recordset &sale, const OptionsSnapshot &options)
{
    const int type = int(field(sale, "SalesType").toInteger());
    const bool goodsReceived = type == code(SalesTypeCode::GoodsReceived);
    const bool loan = type == code(SalesTypeCode::Loan);

    OrderHead h;
    h.OrderKind = goodsReceived ? OrderKindGoodsReceived : loan ? OrderKindLoan : OrderKindSale;
    if (goodsReceived) {
        // The order type has three sources. Goods received have a fixed one, loans take OrdTp
        // whatever the switch says, and credit sales take it only with CreditToOrder on. With
        // OrdTp 3, a credit sale gets 3 when the switch is on and OrderTypeSale when it is off.
        h.OrderType = OrderTypeGoodsReceived;
    } else if (loan || (type == code(SalesTypeCode::Credit) && switchOn(field(options, "CreditToOrder")))) {
        const qint64 ordTp = NullToZero(field(options, "OrdTp")).toInteger();
        // An OrdTp that is Null or 0 gives order type 1.
        h.OrderType = ordTp == 0 ? qint64(1) : ordTp;
    } else {
        h.OrderType = OrderTypeSale;
    }
    h.OrderDate = field(sale, "SalesDate");
    h.Column6 = 0;
    h.CustomerNo = goodsReceived ? Value(0) : field(sale, "CustomerID");
    QString name = NullToSpace(field(sale, "CustomerName"));
    h.CustomerName = StripIllegalChars(name);
    h.SellerNo = field(sale, "SelBuy");
    h.DeptNo = NullToZero(field(options, "DeptNo"));
    h.Project = NullToZero(NullToSpace(field(sale, "Project")));
    h.Column45 = h.Column46 = h.Column47 = h.Column48 = 0;
    h.ReceiptNo = field(sale, "ID");
    h.OurRef = reference(field(sale, "OurRef"));
    h.YourRef = reference(field(sale, "YourRef"));
    return h;
}

// The accounting system keeps net prices: Options.GrossPrices holds 0.
bool netPrices(const OptionsSnapshot &options)
{
    // A Null, empty or non-numeric GrossPrices does not count as 0, so prices then go out as the
    // sale holds them.
    const Value gross = field(options, "GrossPrices");
    return !gross.isNull() && !gross.isEmpty() && IsNumber(gross) && gross.toDouble() == 0.0;
}

OrderLine lineOf(Recordset &line, bool goodsReceived, bool net)
{
    OrderLine l;
    l.Column17 = QString();
    l.Column18 = 0;
    l.Column19 = 0;
    l.ProductNo = field(line, "ProductID");
    l.Description = stripped(field(line, "Description"));
    l.Quantity = quantity(field(line, "Qty"));
    if (goodsReceived) {
        // Empty texts, not zeros, go out here, and the return skips the price and tax work below.
        l.Price = l.Discount = l.CostPrice = QString();
        return l;
    }
    Value price = field(line, "Price");
    // A sub-product line carries its price as it is. An ordinary line holds
    // no Long4 at all, and is priced net like any other.
    if (net && !price.isNull() && field(line, "Long4").toInteger() != 2) {
        const double rate = GetTaxRate(field(line, "VATCode"));
        // Takes the tax out of a price that includes it: at a rate of 25, 125 / 125 * 100 gives
        // 100. Discount and cost price are not converted.
        price = Value(price.toDouble() / (100.0 + rate) * 100.0);
    }
    l.Price = twoDecimals(price);
    l.Discount = twoDecimals(field(line, "Discount"));
    l.CostPrice = twoDecimals(field(line, "CostPrice"));
    return l;
}

} // namespace

void WriteDayEndOrders(Database &db, const OptionsSnapshot &options, Recordset &selectedSales, QByteArray &orderWorkFile,
                       qint32 &lineNo)
{
    // Leaves before the writer is made and before the cursor is moved, as an empty set has no
    // first row to stand on.
    if (selectedSales.RecordCount() == 0)
        return;
    OrderRecordWriter writer(orderWorkFile, OrderRecordLayout::Till, lineNo);
    const bool net = netPrices(options);
    for (selectedSales.MoveFirst(); !selectedSales.Eof(); selectedSales.MoveNext()) {
        // Decided by the sale and not by the line, so every line of a goods receipt goes without
        // prices, even one of the product type.
        const bool goodsReceived = field(selectedSales, "SalesType").toInteger() == code(SalesTypeCode::GoodsReceived);
        writer.WriteEDIOrderHead(headOf(selectedSales, options), field(options, "StockNo"));

        // Payments and other line types are filtered out here. A sale with none of the three types
        // still has its head in the file, since that is written first.
        auto lines = db.OpenRecordset(
            QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? AND (TransType = ? OR TransType = ? "
                           "OR TransType = ?) ORDER BY LineNo"),
            {field(selectedSales, "ID"), code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock),
             code(TransTypeCode::GoodsReceived)},
            dbOpenSnapshot);
        for (; !lines->Eof(); lines->MoveNext()) {
            try {
                // The writer's own overflow exception is turned into a numbered error, so that a
                // caller can show it with a number and a text like the other failures.
                writer.WriteEDIOrderLine(lineOf(*lines, goodsReceived, net));
            } catch (const OrderLineOverflow &) {
                throw NumberedError(ErrOverflow, QStringLiteral("Overflow"));
            }
        }
    }
    // The loop ends past the last row, so the caller's recordset is put back on its first.
    selectedSales.MoveFirst();
}

} // namespace br
