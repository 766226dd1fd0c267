#include "salemodel/ReceiptLineHub.h"

#include "salemodel/EntryNumbers.h"

#include "sales/Codes.h"
#include "core/Connections.h"
#include "devices/CustomerDisplay.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "core/Rounding.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleTransaction.h"
#include "salemodel/SalesLineRow.h"
#include "base/Windows1252.h"

#include <cmath>

namespace br {

namespace {

quint64 storedLines = 0;

double numberIn(const SaleModel &sale, SaleField field)
{
    Value v(sale.text(field));
    return ToDouble(v);
}

// Leaves the Sales cursor on the new row.
void fillHeader(Recordset &sales, const SaleModel &sale)
{
    GlobalState &g = gs();
    const QDateTime now = GetNow(); // one moment for the date and the time
    sales.setValue(QStringLiteral("DateTime"), Value(now));
    sales.setValue(QStringLiteral("SalesDate"), Value(DateToYMD(now)));
    sales.setValue(QStringLiteral("SalesTime"), Value(TimeToHHMM(now)));
    sales.setValue(QStringLiteral("PointID"), Value(NullToSpace(Value(g.PointID))));
    // The operator field is checked as the keys leave it, so a number typed
    // into it (a scan in the wrong field) may still stand there when the
    // sale's first line is stored: one that no operator can have is stored
    // as no operator, as the field's own check would leave it, rather than
    // refused by the column in the middle of a write.
    const std::optional<qint32> seller = wholeNumberKey(sale.text(SaleField::Operator));
    sales.setValue(QStringLiteral("SelBuy"), Value(qint64(seller.value_or(0))));
    sales.setValue(QStringLiteral("RoomNumber"), Value(g.CurrentRoomNumber));
    sales.setValue(QStringLiteral("SelBuyNm"), Value(NullToSpace(Value(sale.operatorName()))));
    // In progress and not settled, so that the close, the order export and
    // the day-end find the sale by its codes.
    sales.setValue(QStringLiteral("SalesType"), Value(code(SalesTypeCode::InProgress)));
    sales.setValue(QStringLiteral("SalesStatus"), Value(code(SalesStatusCode::NotSettled)));
}

void setNextReceiptNo(qint64 next)
{
    Recordset &options = *gs().rsOptions;
    options.Edit();
    options.setValue(QStringLiteral("NextReceiptNo"), Value(next));
    options.Update();
}

bool salesTableEmpty()
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Sales LIMIT 1"), dbOpenForwardOnly);
    const bool empty = rs->Eof();
    rs->Close();
    return empty;
}

void clearGrid(SaleModel &sale)
{
    sale.clearReceipt();
}

// After a close the amount field still shows the last sale's change. A new
// sale shows what it owes: the line that begins it where that line has an
// amount, else nothing (a subtotal, a text); never the last sale's change,
// on the screen or on the display.
void showNewSaleDue(SaleModel &sale)
{
    sale.showAmount(RoundAmount(sale.amountDue()));
}

// The first sale of an empty Sales table takes Options.NextReceiptNo. Its row
// also takes that number as its counter, so that the counter goes on from it
// and no later receipt number goes back or repeats.
void createFirstHeader(SaleModel &sale, qint64 n)
{
    GlobalState &g = gs();
    clearGrid(sale);
    Recordset &sales = *g.rsSales;
    // One transaction, so that a failure leaves no half-made sale.
    inTransaction(*g.db, [&] {
        sales.AddNew();
        fillHeader(sales, sale);
        sales.setValue(QStringLiteral("ID"), Value(n));
        sales.setValue(QStringLiteral("RevID"), Value(n));
        sales.Update();
        sales.setBookmark(sales.LastModified());
        setNextReceiptNo(n + 1);
    });
    sale.setText(SaleField::SalesID, QString::number(n));
    showNewSaleDue(sale);
    const qint64 next = g.rsOptions->value(QStringLiteral("NextReceiptNo")).toInteger();
    // Told once the line that begins the sale is stored, not while its write
    // keeps the file locked.
    if (QString::number(next - 1) != sale.salesID())
        afterSaleCommit([] { msgBox(QStringLiteral("Feil i nummerering av bong."), MsgIcon::Exclamation, ProgramTitle); });
    g.CurrentLineNo = 1;
}

// Every other sale takes the row's own counter as its receipt number.
void createHeader(SaleModel &sale)
{
    GlobalState &g = gs();
    clearGrid(sale);
    Recordset &sales = *g.rsSales;
    qint64 id = 0;
    // One transaction, so that a failure leaves no half-made sale.
    inTransaction(*g.db, [&] {
        sales.AddNew();
        fillHeader(sales, sale);
        // The counter is handed out as soon as the row is begun, so the row
        // is stored once, with its receipt number.
        id = sales.value(QStringLiteral("RevID")).toInteger();
        sales.setValue(QStringLiteral("ID"), Value(id));
        sales.Update();
        sales.setBookmark(sales.LastModified());
        setNextReceiptNo(id + 1);
    });
    sale.setText(SaleField::SalesID, QString::number(id));
    showNewSaleDue(sale);
    g.CurrentLineNo = 1;
}

QString totalAsShown(const SaleModel &sale)
{
    double total = 0;
    if (parseNorwegianNumber(sale.text(SaleField::TotalAmount), &total))
        return formatFixed(total, 2);
    return sale.text(SaleField::TotalAmount);
}

// A line of the open sale: the receipt number in the open sale's receipt number, the line number the grid row shows.
SalesLineRow lineOfOpenSale(const SaleModel &sale, TransTypeCode type)
{
    return newSalesLine(Value(sale.salesID()).toInteger(), gs().CurrentLineNo, type);
}

void storeTextLine(const SaleModel &sale, const QString &str1, const QString &str2, const QString &str3)
{
    Value amountText(str2);
    const double amount = ToDouble(amountText);
    SalesLineRow row = lineOfOpenSale(sale, TransTypeCode::Text);
    row.ProductID = str3 == QLatin1String("x") ? QStringLiteral("x") : str1.left(20);
    row.Description = str1.left(128);
    row.Qty = 1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = amount;
    appendSalesLine(row);
}

// A whole-number column of the product through NullToZero.
qint64 wholeNumberOf(const Value &v)
{
    return NullToZero(v).toInteger();
}

void storeProductLine(const SaleModel &sale, const QString &str1, const QString &str3, double amount)
{
    GlobalState &g = gs();
    Recordset &product = *g.rsProducts;
    const Value taxCode = lineTaxCode(product.value(QStringLiteral("VATCode")));
    const double rate = GetTaxRate(taxCode);
    const double net = roundHalfEven(amount / (100 + rate) * 100, 2);
    const double vat = amount - net;
    const qint64 salesAccount = wholeNumberOf(product.value(QStringLiteral("SalesAccount")));
    const qint64 debitCostAccount = wholeNumberOf(product.value(QStringLiteral("DebitCostAccount")));
    const qint64 creditCostAccount = wholeNumberOf(product.value(QStringLiteral("CreditCostAccount")));
    const QString productID = product.value(QStringLiteral("ID")).toText();

    const double factor = numberIn(sale, SaleField::Factor);
    const double qty = numberIn(sale, SaleField::Qty);
    const double discount = numberIn(sale, SaleField::Discount);
    const double price = numberIn(sale, SaleField::Price);
    const double costPrice = numberIn(sale, SaleField::CostPrice);

    SalesLineRow row = lineOfOpenSale(sale, g.ReturnToStock ? TransTypeCode::ReturnToStock : TransTypeCode::Product);
    row.ProductID = productID;
    row.Description = str1.size() > 128 ? str1.left(128) : NullToSpace(Value(str1));
    row.Factor = factor;
    row.Qty = qty;
    row.Discount = discount;
    if (str3 == QLatin1String("s"))
        row.Long4 = 2;
    row.Price = price;
    row.CostPrice = costPrice;
    row.OriginalPrice = g.MatrixPrice != 0 ? g.MatrixPrice : price;
    row.DiscountAmount = price * qty * (factor == 0 ? 1 : factor) - amount;
    row.Amount = amount;
    row.SerialNumber = g.EntrySerialNo;
    row.VATCode = taxCode;
    row.VATAmount = vat;
    row.SalesAccount = salesAccount;
    row.DebitCostAccount = debitCostAccount;
    row.CreditCostAccount = creditCostAccount;
    const Value room = g.rsSales->value(QStringLiteral("RoomNumber"));
    if (!room.isNull())
        row.RoomNumber = room.toDouble();
    row.CheckSum = lineCheckSum(productID, amount);
    appendSalesLine(row);
}

} // namespace

void appendReceiptGridRow(int lineType, qint32 lineNo, const QString &str0, const QString &str1, const QString &str2,
                          const QString &str3)
{
    ReceiptRow row;
    if (lineType < ReceiptLine::Note) {
        row.lineNo = QStringLiteral("%1").arg(lineNo, 3, 10, QLatin1Char('0'));
        row.productID = str0;
        row.text = str1;
    } else {
        row.lineNo = QStringLiteral("     ");
        row.productID = QStringLiteral(" ");
        row.text = str1.left(20).leftJustified(20, QLatin1Char(' '));
    }
    row.amount = str2.rightJustified(9, QLatin1Char(' '));
    row.marker = str3.rightJustified(3, QLatin1Char(' '));
    openSale().addReceiptRow(row);
}

Value lineTaxCode(const Value &vatCode)
{
    const Value v = NullToZero(vatCode);
    if (v.isText() && !IsNumber(v))
        return v;
    return Value(v.toInteger());
}

quint64 storedReceiptLines()
{
    return storedLines;
}

qint64 lineCheckSum(const QString &productID, double amount)
{
    if (productID.trimmed().isEmpty())
        return 0;
    const QByteArray first = toWindows1252(productID.left(1));
    const auto code = static_cast<unsigned char>(first.at(0));
    return qint64(code) + static_cast<qint64>(std::nearbyint(std::fabs(amount) * double(CheckSumMultiplier)));
}

void AddReceiptLine(int LineType, const QString &Str0, const QString &Str1, const QString &Str2, const QString &Str3,
                    const QString &Str4)
{
    GlobalState &g = gs();
    SaleModel &sale = openSale();

    double productAmount = 0;
    if (LineType == ReceiptLine::Product) {
        checkProductLineAmount();
        productAmount = numberIn(sale, SaleField::Amount);
    }

    enum class NewSale { None, First, Later } newSale = NewSale::None;
    const qint64 n = g.rsOptions->value(QStringLiteral("NextReceiptNo")).toInteger();
    if (salesTableEmpty()) {
        createFirstHeader(sale, n);
        newSale = NewSale::First;
    } else if (g.CurrentLineNo == 0) {
        createHeader(sale);
        newSale = NewSale::Later;
    }

    // The row is stored before it is shown, and the display comes last: a
    // line that fails to store is not shown, and one that the display fails
    // on stands stored, shown and counted (CurrentLineNo has moved on).
    if (LineType == ReceiptLine::Text)
        storeTextLine(sale, Str1, Str2, Str3);
    else if (LineType == ReceiptLine::Product)
        storeProductLine(sale, Str1, Str3, productAmount);

    appendReceiptGridRow(LineType, g.CurrentLineNo, Str0, Str1, Str2, Str3);
    if (!Str4.trimmed().isEmpty()) {
        sale.addReceiptRow(ReceiptRow{QStringLiteral("    "), QStringLiteral(" "), Str4, QString(9, QLatin1Char(' ')),
                                      QString(3, QLatin1Char(' '))});
    }

    ++g.CurrentLineNo;
    ++storedLines;

    // The newest row in sight, whatever part of the grid the window shows.
    sale.showReceiptRow(sale.receiptRowCount() - 1);
    sale.focusEntry();

    if (!DisplaySwitchedOn())
        return;
    // The first sale of an empty table is not greeted on the display, but
    // its lines still need the display's port set up: nothing before it
    // may have done so.
    if (newSale == NewSale::First)
        setUpDisplayPort();
    else if (newSale == NewSale::Later)
        InitDisplay();
    if (LineType < ReceiptLine::Note)
        ShowOnDisplay(Str1.toUpper(), QStringLiteral(" "), Str2, totalAsShown(sale));
}

void checkProductLineAmount()
{
    const SaleModel &sale = openSale();
    if (!(std::fabs(numberIn(sale, SaleField::Amount)) <= MaxLineAmount))
        throw DbError(DbErr::NumericOverflow,
                      QStringLiteral("Beløpet %1 er for stort for en salgslinje.").arg(sale.text(SaleField::Amount)));
}

} // namespace br
