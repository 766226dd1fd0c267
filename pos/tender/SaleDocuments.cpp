#include "tender/SaleDocuments.h"

#include "sales/Codes.h"
#include "salemodel/CopyingStoredLines.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "salemodel/OpenSale.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleRoutines.h"
#include "salemodel/SaleTransaction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace br {

namespace {

const QString GoodsReceivedName = QStringLiteral("<VAREMOTTAK>");
const QString DocumentNotStored = QStringLiteral("Dokumentet ble ikke lagret, og salget er fortsatt åpent.");

// A flag of the open sale that holds only while lines are entered.
class Raised
{
public:
    explicit Raised(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Raised() { m_flag = false; }
    Raised(const Raised &) = delete;
    Raised &operator=(const Raised &) = delete;

private:
    bool &m_flag;
};

Value answerOf(const std::optional<QString> &answer)
{
    return answer ? Value(*answer) : Value::null();
}

// A number box's answer as a whole number (halves to the even one); 0 for a
// blank, cancelled or non-numeric answer and for one beyond 32 bits.
qint32 wholeAnswer(const std::optional<QString> &answer)
{
    Value typed = NullToZero(answerOf(answer));
    const double number = std::nearbyint(ToDouble(typed));
    if (!(number >= double(std::numeric_limits<qint32>::min()) && number <= double(std::numeric_limits<qint32>::max())))
        return 0;
    return qint32(number);
}

bool confirmed(const QString &question)
{
    return prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle) == MsgResult::Yes;
}

// Saving edits the open sale's own row; without one it would change a stored sale.
std::optional<qint32> saleToSave()
{
    const std::optional<qint32> id = openSaleID();
    if (!id)
        msgBox(QStringLiteral("Det er ikke noe åpent salg å lagre."), MsgIcon::Exclamation, gs().AppTitle);
    return id;
}

// A stored number as the entry line shows it (`shown`: an amount's "###0.00"
// or a quantity's text); Null leaves the field empty.
QString storedText(const Value &stored, QString (*shown)(double) = moneyText)
{
    Value v = Value(stored.toText().trimmed());
    if (stored.isNull() || v.toText().isEmpty())
        return QString();
    return shown(ToDouble(v));
}

// The number a "###0.00" text stands for.
double roundedToOre(const Value &stored)
{
    double value = 0;
    parseNorwegianNumber(formatFixed(NullToZero(stored).toDouble(), 2), &value);
    return value;
}

struct CopiedLine
{
    Value productID, description, factor, qty, discount, price, costPrice, amount;
};

// The product and return lines of a stored receipt, read whole before any is
// entered (entering writes lines of its own). The other lines (texts,
// tenders, change, rounding) name no product and are never carried over.
std::vector<CopiedLine> productLinesOf(qint32 salesID)
{
    std::vector<CopiedLine> lines;
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT * FROM SalesLines WHERE (TransType = ? OR TransType = ?) AND SalesID = ? ORDER BY LineNo"),
        {Value(code(TransTypeCode::Product)), Value(code(TransTypeCode::ReturnToStock)), Value(qint64(salesID))},
        dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        lines.push_back({rs->value(QStringLiteral("ProductID")), rs->value(QStringLiteral("Description")),
                         rs->value(QStringLiteral("Factor")), rs->value(QStringLiteral("Qty")),
                         rs->value(QStringLiteral("Discount")), rs->value(QStringLiteral("Price")),
                         rs->value(QStringLiteral("CostPrice")), rs->value(QStringLiteral("Amount"))});
    rs->Close();
    return lines;
}

// A line as it was stored: the product looked up first, then its own values
// over what the look-up filled in; the amount is reckoned anew when added.
void enterAsStored(const CopiedLine &line)
{
    SaleModel &sale = openSale();
    QString productNo = NullToSpace(line.productID);
    while (productNo.size() > 1 && productNo.endsWith(QLatin1Char(' ')))
        productNo.chop(1);
    sale.enterProductNumber(productNo);
    sale.setText(SaleField::Description, NullToSpace(line.description));
    sale.setText(SaleField::Factor, storedText(line.factor));
    sale.setText(SaleField::Qty, storedText(line.qty, quantityText));
    sale.setText(SaleField::Discount, storedText(line.discount));
    sale.setText(SaleField::Price, storedText(line.price));
    sale.setText(SaleField::CostPrice, storedText(line.costPrice));
    sale.setText(SaleField::Amount, storedText(line.amount));
    // The stored sale holds the line's linked products and sub-products as
    // lines of their own; they are copied, not added again.
    CopyingStoredLines copying;
    routines::AddSalesLine(0);
}

// A line priced afresh (InRecalc): its text, factor and quantity stay; price,
// discount and cost price come from the product and the price search.
void enterRepriced(const CopiedLine &line)
{
    SaleModel &sale = openSale();
    sale.setText(SaleField::Description, line.description.toText().trimmed());
    sale.setText(SaleField::Factor, formatFixed(NullToZero(line.factor).toDouble(), 2));
    sale.setText(SaleField::Qty, quantityText(NullToZero(line.qty).toDouble()));
    sale.setText(SaleField::Discount, numberToNorwegianText(roundedToOre(line.discount)));
    sale.setText(SaleField::Price, numberToNorwegianText(roundedToOre(line.price)));
    sale.enterProductNumber(line.productID.toText().trimmed());
    routines::AddSalesLine(0);
}

// The stored receipt's customer, when the register has it. The fields are
// only written: the customer field's own look-up does not run.
void showStoredCustomer(qint32 salesID)
{
    SaleModel &sale = openSale();
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT Sales.CustomerID, Customers.Name, Customers.Discount FROM Sales, Customers "
                       "WHERE Customers.ID = Sales.CustomerID AND Sales.ID = ?"),
        {Value(qint64(salesID))}, dbOpenSnapshot);
    if (!rs->Eof()) {
        sale.setText(SaleField::CustomerNo, rs->value(0).toText().trimmed());
        sale.setText(SaleField::CustomerName, rs->value(1).toText().trimmed());
        sale.setText(SaleField::CustomerDiscount, rs->value(2).toText().trimmed());
    }
    rs->Close();
}

void lineResetAndFocus()
{
    SaleModel &sale = openSale();
    sale.lineReset();
    sale.focusEntry();
}

QString kroner(qint64 ore)
{
    return formatFixed(double(ore) / 100, 2);
}

// A loan's products are lent, not paid: what is due is its deposit (the
// advance and invoice payments), and only what was taken beyond that goes
// back, as change in cash. A loan whose money says otherwise is refused: a
// payment without a deposit would all go back (a card payment as cash), a
// deposit not paid would book change never taken, and card money beyond the
// deposit would leave the drawer as cash.
bool loanRefused()
{
    const MoneyOnSale money = moneyOnSale();
    const qint64 beyond = money.taken - money.toAccount;
    QString refusal;
    if (money.toAccount == 0 && money.taken != 0)
        refusal = QStringLiteral("Kan ikke registrere utlån etter at betalingsmidler er mottatt.\n"
                                 "Registrer forskuddet med Forskuddsbetaling før utlånet.");
    else if (beyond < 0)
        refusal = QStringLiteral("Kan ikke registrere utlån før forskuddet er betalt. Det mangler %1.")
                      .arg(kroner(-beyond));
    else if (beyond > money.cash)
        refusal = QStringLiteral("Kan ikke registrere utlån: det er betalt %1 utover forskuddet, men bare %2 i "
                                 "kontanter som kan gis tilbake.")
                      .arg(kroner(beyond), kroner(std::max<qint64>(money.cash, 0)));
    if (refusal.isEmpty())
        return false;
    msgBox(refusal + QStringLiteral("\nSalget blir ikke endret."), MsgIcon::Exclamation, gs().AppTitle);
    return true;
}

struct DocumentKind
{
    SalesTypeCode salesType;
    bool namedWithoutCustomer; // a quote takes a typed name; a loan needs a customer number
    const char *question;
    SaleKind saleKind;
};

void saveAs(const DocumentKind &kind)
{
    const std::optional<qint32> id = saleToSave();
    if (!id)
        return;
    // A quote is posted by no day-end: money taken on it would never be booked.
    if (kind.saleKind == SaleKind::Quote
        && refusedOverMoney(QStringLiteral("Kan ikke lagre tilbud etter at betalingsmidler er mottatt.")))
        return;
    if (kind.saleKind == SaleKind::Loan && loanRefused())
        return;
    SaleModel &sale = openSale();
    if (sale.customerNo().trimmed().isEmpty() || isDefaultCustomer(sale.customerNo()))
        routines::FindCustomerForm();
    if (sale.customerNo().trimmed().isEmpty()) {
        if (!kind.namedWithoutCustomer)
            return;
        const QString name = NullToSpace(answerOf(
            prompt().inputBox(QStringLiteral("Navn som skal registreres på tilbudet."), ProgramTitle, QString())));
        sale.setText(SaleField::CustomerName, name);
        if (name.trimmed().isEmpty())
            return;
    }
    if (!confirmed(QString::fromUtf8(kind.question)))
        return;

    // The document's type and its close are stored together.
    storeSaleStep(
        [&] {
            updateSale(*id, {{QStringLiteral("CustomerID"), storedCustomerID(sale.customerNo())},
                             {QStringLiteral("CustomerName"), Value(NullToSpace(Value(sale.customerName())))},
                             {QStringLiteral("SalesType"), Value(code(kind.salesType))}});
            sale.setKind(kind.saleKind, true);
            routines::CloseSale();
        },
        ShownSale::now(), DocumentNotStored);
}

// Product and return lines become goods received at cost price and raise
// the stock; every other line of the receipt goes.
void turnLinesIntoGoodsReceived(qint32 salesID)
{
    Database &db = *gs().db;
    struct Line
    {
        Value id, transType, costPrice, qty, productID;
    };
    std::vector<Line> lines;
    {
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT ID, TransType, CostPrice, Qty, ProductID FROM SalesLines WHERE SalesID = ? ORDER BY LineNo"),
            {Value(qint64(salesID))}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            lines.push_back({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
        rs->Close();
    }
    for (const Line &line : lines) {
        const qint64 type = NullToZero(line.transType).toInteger();
        if (type != code(TransTypeCode::Product) && type != code(TransTypeCode::ReturnToStock)) {
            db.Execute(QStringLiteral("DELETE FROM SalesLines WHERE ID = ?"), {line.id}, dbFailOnError);
            continue;
        }
        const double price = roundedToOre(line.costPrice);
        const double qty = NullToZero(line.qty).toDouble();
        db.Execute(QStringLiteral("UPDATE SalesLines SET TransType = ?, Price = ?, Amount = ?, CUR = ? WHERE ID = ?"),
                   {Value(code(TransTypeCode::GoodsReceived)), Value(price), Value(price * qty),
                    Value(NullToSpace(Value(gs().CurrencyCode))), line.id},
                   dbFailOnError);
        db.Execute(QStringLiteral("UPDATE Products SET StockBalance = StockBalance + ? WHERE ID = ? AND StockStatus = 0"),
                   {Value(qty), Value(line.productID.toText().trimmed())}, dbFailOnError);
    }
}

} // namespace

void mnuProcSaveAsQuote_Click()
{
    saveAs({SalesTypeCode::Quote, true, "Skal dette registreres som et tilbud?", SaleKind::Quote});
}

void mnuProcSaveAsLoan_Click()
{
    saveAs({SalesTypeCode::Loan, false, "Skal dette registreres som et utlån?", SaleKind::Loan});
}

void RegisterGoodsReceived()
{
    const std::optional<qint32> id = saleToSave();
    if (!id)
        return;
    // Goods received delete every line but the products: the tenders would go.
    if (refusedOverMoney(QStringLiteral("Kan ikke registrere varemottak etter at betalingsmidler er mottatt.")))
        return;
    if (!confirmed(QStringLiteral("Skal dette registreres som varemottak?")))
        return;

    // The document, its lines, the stock change and the close together or not at all.
    storeSaleStep(
        [&] {
            updateSale(*id, {{QStringLiteral("CustomerID"), storedCustomerID(QStringLiteral("0"))},
                             {QStringLiteral("CustomerName"), Value(GoodsReceivedName)},
                             {QStringLiteral("SalesType"), Value(code(SalesTypeCode::GoodsReceived))}});
            turnLinesIntoGoodsReceived(*id);
            openSale().setKind(SaleKind::GoodsReceived, true);
            routines::CloseSale();
        },
        ShownSale::now(), DocumentNotStored);
}

void mnuProcGoodsReceived_Click()
{
    RegisterGoodsReceived();
}

void mnuProcRetrieveQuote_Click()
{
    GlobalState &g = gs();
    const qint32 number =
        wholeAnswer(prompt().inputBox(QStringLiteral("Tilbudsnummer:"), g.AppTitle, QStringLiteral("0")));
    if (number <= 0)
        return;
    const std::vector<CopiedLine> lines = productLinesOf(number);
    if (!lines.empty()) {
        Raised retrieving(g.InRetrieve);
        for (const CopiedLine &line : lines)
            enterAsStored(line);
    }
    lineResetAndFocus();
    showStoredCustomer(number);
}

void SaleInsert(qint32 Bong)
{
    GlobalState &g = gs();
    SaleModel &sale = openSale();
    routines::SaleReset();
    if (Bong <= 0)
        return;
    const std::vector<CopiedLine> lines = productLinesOf(Bong);
    Raised recalculating(g.InRecalc);

    // The kept sale's lines are deleted below, its money rows with them.
    if (refusedOverMoney(QStringLiteral("Kan ikke sette inn ordrelinjer etter at betalingsmidler er mottatt.")))
        return;
    if (!lines.empty()) {
        openSale().setAmountDue(0);
        g.SaleTotal = 0;
        openSale().setPaidTotal(0);
        g.VatTotal = 0;
        // A sale kept at SaleReset's question gives up its lines to the
        // picked ones: what leaves the screen leaves the stored sale too.
        if (const std::optional<qint32> kept = openSaleID()) {
            g.db->Execute(QStringLiteral("DELETE FROM SalesLines WHERE SalesID = ?"), {Value(qint64(*kept))},
                          dbFailOnError);
            g.CurrentLineNo = 1;
        }
        sale.showAmount(0);
        sale.clearReceipt();
        for (const CopiedLine &line : lines)
            enterRepriced(line);
    }
    lineResetAndFocus();
    showStoredCustomer(Bong);
}

void RetrieveRoomBill()
{
    GlobalState &g = gs();
    const qint32 room = wholeAnswer(prompt().inputBox(QStringLiteral("Romnummer:"), g.AppTitle, QStringLiteral("0")));
    if (room <= 0)
        return;

    // A bill no day-end has settled. Rows from before new sales got the
    // settlement state 0 may hold Null, which counts as not settled.
    std::vector<qint32> bills;
    {
        auto rs = g.db->OpenRecordset(
            QStringLiteral("SELECT ID FROM Sales WHERE SalesType = ? AND (SalesStatus = ? OR SalesStatus IS NULL) "
                           "AND RoomNumber = ? ORDER BY ID"),
            {Value(code(SalesTypeCode::RoomBillOpen)), Value(code(SalesStatusCode::NotSettled)), Value(double(room))},
            dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            bills.push_back(qint32(NullToZero(rs->value(0)).toInteger()));
        rs->Close();
    }
    if (bills.empty())
        return;
    // A new sale starts a new list; a second room in the same sale adds to it.
    if (!g.RoomBillRetrieved)
        g.RetrievedRoomBills.clear();
    g.RoomBillRetrieved = true;
    g.CurrentRoomNumber = room;

    for (const qint32 bill : bills) {
        if (bill <= 0)
            continue;
        if (std::find(g.RetrievedRoomBills.begin(), g.RetrievedRoomBills.end(), bill) == g.RetrievedRoomBills.end())
            g.RetrievedRoomBills.push_back(bill);
        const std::vector<CopiedLine> lines = productLinesOf(bill);
        {
            // Looked up as a quote's lines are, whether or not products are
            // looked up at every change of the field.
            Raised retrieving(g.InRetrieve);
            for (const CopiedLine &line : lines)
                enterAsStored(line);
        }
        lineResetAndFocus();
        showStoredCustomer(bill);
    }
}

void SettleRoomBills()
{
    GlobalState &g = gs();
    if (!g.RoomBillRetrieved)
        return;
    // The list stays: a close that fails and is tried again settles them then.
    for (const qint32 bill : g.RetrievedRoomBills)
        g.db->Execute(QStringLiteral("UPDATE Sales SET SalesType = ? WHERE ID = ? AND SalesType = ?"),
                      {Value(code(SalesTypeCode::RoomBillSettled)), Value(qint64(bill)),
                       Value(code(SalesTypeCode::RoomBillOpen))},
                      dbFailOnError);
}

} // namespace br
