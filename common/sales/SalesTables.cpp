/*
 * Describes the two sales tables as plain values, built anew at each call from the short column
 * helpers. Each table takes its indexes from the same function that callers can ask for them
 * alone, so the two cannot differ. An index names its columns by text, so a column renamed in a
 * table must be renamed in its index list too. useSAP changes only the customer number and the tax
 * code.
 */
#include "sales/SalesTables.h"

#include "sales/TableColumns.h"

namespace br {

using namespace columns;

IndexSpec salesTypeIndex()
{
    // SalesType stands first, so the index serves a search on the type alone as well as one on
    // type and status together; the status alone has an index of its own.
    return index("SalesType", {"SalesType", "SalesStatus"});
}

std::vector<IndexSpec> salesIndexes()
{
    return {index(QStringLiteral("PrimaryKey"), {"ID"}),
            index("SalesStatus", {"SalesStatus"}),
            index("SalesDate", {"SalesDate"}),
            index("RevID", {"RevID"}),
            salesTypeIndex()};
}

std::vector<IndexSpec> salesLinesIndexes()
{
    return {index(QStringLiteral("PrimaryKey"), {"ID"}),
            index("SalesID", {"SalesID"}),
            index("SalesDate", {"SalesDate"}),
            index("ProductID", {"ProductID"})};
}

TableSpec salesTable(bool useSAP)
{
    TableSpec t{QStringLiteral("Sales"), {}, salesIndexes()};
    // The counter here is RevID; ID is a plain Long, so the number of a sale has to come from
    // whoever adds it.
    add(t.columns, {
        lng("ID"),
        counter("RevID"),
        date("DateTime"),
        lng("SalesDate"),
        lng("SalesTime"),
        text("PointID", 20),
        lng("SelBuy"),
        text("SelBuyNm", CodeSize),
        customerNo("CustomerID", useSAP),
        text("CustomerName", NameSize),
        integer("SalesType"),
        integer("SalesStatus"),
        text("OurRef", FreeTextSize),
        text("YourRef", 20),
        text("Project", 20),
        dbl("RoomNumber"),
        dbl("TableNumber"),
        lng("DayEndNo"),
        date("DayEndDate"),
    });
    return t;
}

TableSpec salesLinesTable(bool useSAP)
{
    TableSpec t{QStringLiteral("SalesLines"), {}, salesLinesIndexes()};
    // Here ID itself is the counter, and SalesID carries the ID of the sale the line belongs to.
    add(t.columns, {
        counter("ID"),
        lng("SalesID"),
        lng("LineNo"),
        text("ProductID", CodeSize),
        text("Description", NameSize),
        dbl("Factor"),
        dbl("Qty"),
        dbl("Price"),
        dbl("OriginalPrice"),
        dbl("CostPrice"),
        dbl("CostAmount"),
        dbl("Discount"),
        dbl("DiscountAmount"),
        dbl("Amount"),
        taxCode("VATCode", useSAP),
        dbl("VATAmount"),
        lng("SalesAccount"),
        lng("DebitCostAccount"),
        lng("CreditCostAccount"),
        text("SerialNumber", FreeTextSize),
        integer("TransType"),
        text("CUR", 10),
        date("DateTime"),
        lng("SalesDate"),
        lng("SalesTime"),
        dbl("RoomNumber"),
        dbl("TableNumber"),
        lng("CheckSum"),
        text("String1", FreeTextSize),
        lng("Long4"),
    });
    return t;
}

} // namespace br
