#include "core/Schema.h"

#include "sales/SalesTables.h"
#include "sales/TableColumns.h"

#include <algorithm>

namespace br {

namespace {

using namespace columns;

// Bool1..4, Long1..4, [Double1..4,] String1..4, [Date1..4], filled by the import.
void addGeneralPurpose(std::vector<ColumnSpec> &to, bool withDoubleAndDate)
{
    for (int i = 1; i <= 4; ++i)
        to.push_back(boolean(QStringLiteral("Bool%1").arg(i)));
    for (int i = 1; i <= 4; ++i)
        to.push_back(lng(QStringLiteral("Long%1").arg(i)));
    if (withDoubleAndDate) {
        for (int i = 1; i <= 4; ++i)
            to.push_back(dbl(QStringLiteral("Double%1").arg(i)));
    }
    for (int i = 1; i <= 4; ++i)
        to.push_back(text(QStringLiteral("String%1").arg(i), FreeTextSize));
    if (withDoubleAndDate) {
        for (int i = 1; i <= 4; ++i)
            to.push_back(date(QStringLiteral("Date%1").arg(i)));
    }
}

std::vector<TableIndexSet> makeRebuiltIndexes()
{
    const QString pk = QStringLiteral("PrimaryKey");
    return {
        {QStringLiteral("Customers"),
         {index(pk, {"ID"}), index("CustNmIndex", {"Name"})}},
        {QStringLiteral("Products"),
         {index(pk, {"ID"}),
          index("DescriptionIndex", {"Description"}),
          index("BarCodeIndex", {"BarCode"}),
          index("LinkedProductIDIndex", {"LinkedProductID"}),
          index("SupplierProductIDIndex", {"SupplierProductID"})}},
        {QStringLiteral("Sales"), salesIndexes()},
        {QStringLiteral("SalesLines"), salesLinesIndexes()},
        {QStringLiteral("PriceMatrix"),
         {index("ProdNoIndex", {"ProdNo", "CustNo"}),
          index("CustNoIndex", {"CustNo", "CustPrGr"}),
          index("CustPrGrIndex", {"CustPrGr", "CustNo"}),
          index("CustPrG2Index", {"CustPrG2", "CustNo"}),
          index("ProdPrGrIndex", {"ProdPrGr", "CustNo"}),
          index("ProdPrG2Index", {"ProdPrG2", "CustNo"})}},
    };
}

TableSpec products(bool useSAP)
{
    TableSpec t{QStringLiteral("Products"), {}, rebuiltIndexesOf(QStringLiteral("Products"))};
    add(t.columns, {
        text("ID", CodeSize),
        text("BarCode", CodeSize),
        text("Description", NameSize),
        dbl("Price"),
        dbl("CostPrice"),
        lng("ProdPrGr"),
        lng("ProdPrG2"),
        dbl("DefaultQty"),
        dbl("DefaultDiscount"),
        taxCode("VATCode", useSAP),
        lng("UseSN"),
        lng("SalesAccount"),
        lng("DebitCostAccount"),
        lng("CreditCostAccount"),
        dbl("StockBalance"),
        lng("StockStatus"),
        text("LinkedProductID", CodeSize),
        text("SupplierProductID", CodeSize),
        lng("ExcDisc"),
        dbl("Factor"),
        text("MemoFileName", 255),
        lng("Status"),
    });
    addGeneralPurpose(t.columns, true);
    return t;
}

TableSpec customers(bool useSAP)
{
    TableSpec t{QStringLiteral("Customers"), {}, rebuiltIndexesOf(QStringLiteral("Customers"))};
    add(t.columns, {
        customerNo("ID", useSAP),
        text("Name", 128),
        text("Address1", 128),
        text("Address2", 128),
        text("Address3", 128),
        text("Address4", 128),
        text("PostalCode", CodeSize),
        text("PostalAddress", 128),
        text("PostalAddress2", 128),
        text("Phone", CodeSize),
        text("Fax", CodeSize),
        text("EMail", 128),
        text("BSNo", 24),
        lng("CustPrGr"),
        lng("CustPrG2"),
        dbl("Discount"),
        lng("CrSusp"),
        text("NotificationText", 128),
        text("MemoFileName", 255),
        lng("Status"),
    });
    addGeneralPurpose(t.columns, true);
    return t;
}

TableSpec priceMatrix(bool useSAP)
{
    TableSpec t{QStringLiteral("PriceMatrix"), {}, rebuiltIndexesOf(QStringLiteral("PriceMatrix"))};
    add(t.columns, {
        text("ProdNo", CodeSize),
        customerNo("CustNo", useSAP),
        lng("CustPrGr"),
        lng("CustPrG2"),
        lng("ProdPrGr"),
        lng("ProdPrG2"),
    });
    for (int i = 1; i <= 6; ++i)
        t.columns.push_back(lng(QStringLiteral("R%1").arg(i)));
    add(t.columns, {
        lng("FrDt"),
        lng("ToDt"),
        dbl("SalePr"),
        dbl("CstPr"),
        dbl("PurcPr"),
        dbl("SaleDcP"),
        dbl("SaleDcAm"),
        lng("Fixed"),
        lng("Status"),
    });
    addGeneralPurpose(t.columns, false);
    return t;
}

TableSpec selBuy()
{
    TableSpec t{QStringLiteral("SelBuy"), {}, {index("PrimaryKey", {"ID"})}};
    add(t.columns, {
        lng("ID"),
        text("Name", CodeSize),
        text("Pwd", 50),
    });
    addGeneralPurpose(t.columns, true);
    return t;
}

TableSpec tax(bool useSAP)
{
    TableSpec t{QStringLiteral("Tax"), {}, {index("PrimaryKey", {"TaxCode"})}};
    add(t.columns, {
        taxCode("TaxCode", useSAP),
        text("Description", 128),
        dbl("Rate"),
        taxCode("LinkedTaxCode", useSAP),
    });
    return t;
}

TableSpec scanCode()
{
    return TableSpec{QStringLiteral("ScanCode"),
                     {text("ScanCode", 50), text("ProductID", 50)},
                     {index("PrimaryKey", {"ScanCode"})}};
}

TableSpec subProducts()
{
    return TableSpec{QStringLiteral("SubProducts"),
                     {lng("ID"),
                      text("ProductID", DefaultTextSize),
                      text("SubProductID", DefaultTextSize),
                      text("Description", 128),
                      dbl("DefaultQty"),
                      dbl("DefaultPrice"),
                      dbl("Factor")},
                     {}};
}

// The files of the day-end runs that are written beside their targets and
// not yet delivered or removed, one row per work file (the day-end run says
// what each state means). The work file's path is the key.
TableSpec pendingFiles()
{
    return TableSpec{QStringLiteral("PendingFiles"),
                     {text("WorkFile", FreeTextSize),
                      text("TargetFile", FreeTextSize),
                      lng("DayEndNo"),
                      text("PointID", 20),
                      integer("State"),
                      date("Created")},
                     {index("PrimaryKey", {"WorkFile"})}};
}

// The closed sales of an online till whose orders are still to be put in the
// accounting system's order file: recorded with the close, removed once the
// order file holds the order. The sale's number is the key.
TableSpec pendingOrders()
{
    return TableSpec{QStringLiteral("PendingOrders"),
                     {lng("SalesID"), text("PointID", 20), date("Created")},
                     {index("PrimaryKey", {"SalesID"})}};
}

// The card payments sent to the terminal and not yet booked as a tender of
// their sale, one row each: recorded (State 0) before the amount goes to the
// terminal, given the approval (State 1, with the tender's type, the card
// and the reference) the moment the terminal answers, and removed in the
// commit that books the tender or once the operator has been told (a row the
// till cannot have written stays until the operator marks it handled). What a
// crash leaves is finished at the next start. Due is what the sale owed when
// the amount was sent (Null in rows of older tills). Handled is when the
// operator, having checked it at the terminal, marked a row the start refuses
// as dealt with: such a row is kept for the record, never booked and no
// longer shown. Rows are known by their rowid.
TableSpec cardPayments()
{
    return TableSpec{QStringLiteral("CardPayments"),
                     {text("PointID", 20),
                      lng("SalesID"),
                      dbl("Amount"),
                      date("Sent"),
                      integer("State"),
                      integer("TransType"),
                      text("Card", 50),
                      text("Reference", 50),
                      dbl("Due"),
                      date("Handled")},
                     {}};
}

// Flags without a type of their own are Long: the settings dialog writes -1
// into some and 1 into others, and both must read back as written.
TableSpec options(bool useSAP)
{
    TableSpec t{QStringLiteral("Options"), {}, {}};
    auto &c = t.columns;
    // An SAP company's account codes are texts ("1900-01", segmented accounts).
    const auto account = [useSAP](const QString &name) {
        Q_ASSERT(sapTextAccountColumns().contains(name));
        return useSAP ? text(name, 50) : lng(name);
    };

    add(c, {
        lng("NextReceiptNo"),
        lng("NextCustomerNo"),
        lng("NextVoucherNo"),
        lng("NextDayEndNo"),
        text("AdministratorPWD", 255),
        text("SuperuserPWD", 50),
    });

    // Connection strings and queries easily outgrow a text column.
    add(c, {
        memo("ConnectStringOLEDB"),
        memo("ConnectString"),
        memo("ProductImportQuery"),
        memo("PriceImportQuery"),
        memo("ScanCodeImportQuery"),
        memo("CustomerImportQuery"),
        memo("SelBuyImportQuery"),
        lng("GrossPrices"),
        text("DefaultCustomerID", 20),
        text("DeptNo", DefaultTextSize),
        lng("StockNo"),
        integer("OrdTp"),
        integer("VoTp"),
        lng("CreditToOrder"),
        lng("SAPSalesPriceList"),
        lng("SAPCostPriceList"),
    });

    add(c, {
        account(QStringLiteral("SalesAccount")),
        account(QStringLiteral("DebitCostAccount")),
        account(QStringLiteral("CreditCostAccount")),
        lng("CostAccounting"),
        account(QStringLiteral("CashAccount")),
        // The settings dialog saves the bank account and the default tax
        // code as texts, a single blank when the box is empty.
        text("BankAccount", CodeSize),
    });
    for (int i = 1; i <= 7; ++i)
        c.push_back(account(QStringLiteral("Card%1Account").arg(i)));
    add(c, {
        account(QStringLiteral("IOUAccount")),
        account(QStringLiteral("Long1")),
        account(QStringLiteral("DifferenceAccount")),
        boolean("DetailedCustomerTransactions"),
        account(QStringLiteral("DetailedCustomerTransactionsAccount")),
        text("DefaultVATCode", 20),
        dbl("DefaultVATRate"),
    });

    for (int i = 1; i <= 7; ++i)
        c.push_back(text(QStringLiteral("Card%1Name").arg(i), CodeSize));
    add(c, {
        text("IOUName", CodeSize),
        lng("CashRef"),
        lng("BankRef"),
    });
    for (int i = 1; i <= 7; ++i)
        c.push_back(lng(QStringLiteral("Card%1Ref").arg(i)));
    add(c, {
        lng("IOURef"),
        lng("ProjectRef"),
        lng("YourRef"),
        dbl("RateEUR"),
        dbl("RateUSD"),
        dbl("CashBalance"),
    });

    for (int i = 1; i <= 4; ++i)
        c.push_back(text(QStringLiteral("TopText%1").arg(i), 50));
    for (int i = 1; i <= 7; ++i)
        c.push_back(text(QStringLiteral("TotalText%1").arg(i), 50));
    add(c, {
        memo("TotalText"), // multi-line boxes of the settings dialog
        memo("CompanyInfo"),
        lng("ReceiptCopies"),
        lng("ReceiptDestination"),
        lng("Long3"),
        lng("Long4"),
        lng("CreditToWinPrinter"),
        boolean("Epson"),
        lng("NarrowPrint"),
        text("ReceiptPrinterName", 255),
        text("ReceiptPrinterPort", 255),
        text("ReceiptPrinterDriver", 255),
        text("DefaultPrinterName", 255),
        text("DefaultPrinterPort", 255),
        text("DefaultPrinterDriver", 255),
    });

    add(c, {
        lng("MetoDisplaySetup"),
        lng("MetoPrinterSetup"),
        lng("MetoDrawerSetup"),
        lng("MetoDisplayCommPort"),
        lng("Long2"),
        lng("BAXI"),
    });

    add(c, {
        lng("RoundOff"),
        lng("RoundOffPrice"),
        lng("AutoNewLine"),
        lng("DynamicFindProduct"),
        lng("ProductNotFound"),
        lng("MandatorySelBuy"),
        lng("SelBuyPwd"),
        lng("ViewCostPrice"),
        text("ProductSort", 128),
        text("CustomerSort", 128),
        lng("FgColor"),
        lng("BgColor"),
    });

    add(c, {
        text("DayEndCmd", 255),
        text("BackupCmd", 255),
    });
    return t;
}

std::vector<TableSpec> makeSchema(bool useSAP)
{
    return {
        salesTable(useSAP),
        salesLinesTable(useSAP),
        products(useSAP),
        customers(useSAP),
        priceMatrix(useSAP),
        selBuy(),
        tax(useSAP),
        options(useSAP),
        scanCode(),
        subProducts(),
        pendingFiles(),
        pendingOrders(),
        cardPayments(),
    };
}

} // namespace

const std::vector<TableSpec> &currentSchema(bool useSAP)
{
    static const std::vector<TableSpec> numeric = makeSchema(false);
    static const std::vector<TableSpec> sap = makeSchema(true);
    return useSAP ? sap : numeric;
}

const TableSpec *findTable(const std::vector<TableSpec> &schema, const QString &name)
{
    for (const TableSpec &t : schema) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const ColumnSpec *findColumn(const TableSpec &table, const QString &name)
{
    for (const ColumnSpec &c : table.columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const std::vector<TableIndexSet> &rebuiltIndexes()
{
    static const std::vector<TableIndexSet> sets = makeRebuiltIndexes();
    return sets;
}

const QStringList &sapTextAccountColumns()
{
    static const QStringList columns = [] {
        QStringList c{"SalesAccount", "DebitCostAccount",  "CreditCostAccount",
                      "CashAccount",  "IOUAccount",        "Long1",
                      "DifferenceAccount", "DetailedCustomerTransactionsAccount"};
        for (int i = 1; i <= 7; ++i)
            c << QStringLiteral("Card%1Account").arg(i);
        return c;
    }();
    return columns;
}

const std::vector<IndexSpec> &rebuiltIndexesOf(const QString &table)
{
    static const std::vector<IndexSpec> none;
    for (const TableIndexSet &s : rebuiltIndexes()) {
        if (s.table.compare(table, Qt::CaseInsensitive) == 0)
            return s.indexes;
    }
    return none;
}

std::vector<std::pair<QString, Value>> optionsTemplateRow(bool useSAP)
{
    // Numbers and flags start at 0 (off); the sale screen's colours must be
    // numbers, and the counters start at 1. The rest are the first values
    // that the schema upgrade gives the columns it adds.
    const std::vector<std::pair<QString, Value>> given = {
        {QStringLiteral("NextReceiptNo"), Value(1)},
        {QStringLiteral("NextCustomerNo"), Value(1)},
        {QStringLiteral("NextVoucherNo"), Value(1)},
        {QStringLiteral("NextDayEndNo"), Value(1)},
        {QStringLiteral("ReceiptCopies"), Value(1)},
        {QStringLiteral("FgColor"), Value(0)},          // black text
        {QStringLiteral("BgColor"), Value(0xFFFFFF)},   // on white
        {QStringLiteral("OrdTp"), Value(1)},
        {QStringLiteral("VoTp"), Value(88)},
        {QStringLiteral("DynamicFindProduct"), Value(1)},
        // The code of the default tax row that the first start adds.
        {QStringLiteral("DefaultVATCode"), Value(useSAP ? QStringLiteral("U1") : QStringLiteral("3"))},
    };

    std::vector<std::pair<QString, Value>> row;
    const TableSpec *opts = findTable(currentSchema(useSAP), QStringLiteral("Options"));
    for (const ColumnSpec &c : opts->columns) {
        auto it = std::find_if(given.begin(), given.end(), [&](const auto &g) {
            return g.first.compare(c.name, Qt::CaseInsensitive) == 0;
        });
        if (it != given.end())
            row.push_back(*it);
        else if (c.type == FieldType::Boolean)
            row.emplace_back(c.name, Value(false));
        else if (c.type != FieldType::Text && c.type != FieldType::Memo)
            row.emplace_back(c.name, Value(0));
    }
    return row;
}

} // namespace br
