#include "tender/AccountTenders.h"

#include "sales/Codes.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "salemodel/OpenSale.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleRoutines.h"
#include "salemodel/SaleTransaction.h"
#include "salemodel/SalesLineRow.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace br {

namespace {

constexpr int AccountDescriptionSize = 128;
constexpr int FreeTextSize = 255; // Sales.OurRef, SalesLines.String1
constexpr int OurRefSize = 128;
constexpr int ProjectSize = 20;
constexpr int YourRefSize = 16;
const QString PaymentInfoTitle = QStringLiteral("Betalingsinformasjon");

Value accountOption(const char *column)
{
    return gs().rsOptions->value(QString::fromLatin1(column));
}

// A Yes/No column of Options is on only when it holds True (-1); Null is off.
bool accountSwitchedOn(const char *column)
{
    const Value v = accountOption(column);
    return !v.isNull() && !v.isEmpty() && v.isNumericType() && v.toDouble() == -1.0;
}

// The amount as its two-decimal text reads.
double twoDecimals(double amount)
{
    double value = 0;
    parseNorwegianNumber(moneyText(amount), &value);
    return value;
}

// What an account takes over: the rounded amount due, to whole øre.
double roundedAmountDue()
{
    return twoDecimals(RoundAmount(openSale().amountDue()));
}

// The answer of an input box as the till reads it: Null when cancelled.
Value accountAnswerOf(const std::optional<QString> &answer)
{
    return answer ? Value(*answer) : Value::null();
}

// Nothing when the box is cancelled (Escape): the payment then stores nothing.
// A blank answer and a text that is no number give 0.
std::optional<double> askAccountAmount(const QString &text)
{
    const std::optional<QString> answer = prompt().inputBox(text, gs().AppTitle, moneyText(0));
    if (!answer)
        return std::nullopt;
    Value typed(*answer);
    return ToDouble(typed);
}

bool confirmedAccount(const QString &question)
{
    return prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle) == MsgResult::Yes;
}

// A sale without a customer of its own opens the customer search first.
// True when the sale then has one (or the default customer, where accepted).
bool customerChecked(bool acceptDefault)
{
    const SaleModel &sale = openSale();
    if (sale.customerNo().trimmed().isEmpty() || isDefaultCustomer(sale.customerNo()))
        routines::FindCustomerForm();
    const QString customerNo = sale.customerNo();
    if (customerNo.trimmed().isEmpty())
        return false;
    return acceptDefault || !isDefaultCustomer(customerNo);
}

// "1001HANSEN AS": the customer under a credit or room line.
QString customerTag()
{
    const SaleModel &sale = openSale();
    return sale.customerNo().trimmed() + sale.customerName().trimmed().toUpper();
}

// The sale the line just shown went to: AddReceiptLine has made its row.
qint32 saleOfShownLine()
{
    const std::optional<qint32> id = shownSaleID();
    if (!id)
        throw DbError(DbErr::NoCurrentRow, QStringLiteral("Salget har ikke noe bongnummer."));
    return *id;
}

// The stored row of the account line just shown, under its grid number.
SalesLineRow accountLine(qint32 saleID, TransTypeCode type, const QString &productID, const QString &description,
                         double qty, double amount)
{
    SalesLineRow row = newSalesLine(saleID, gs().CurrentLineNo - 1, type);
    row.ProductID = productID;
    row.Description = description.left(AccountDescriptionSize);
    row.Qty = qty;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = qty < 0 ? 0.0 - amount : amount;
    return row;
}

// The account's row with what it changes of the sale, and the close when it
// pays the sale, as one step: the line shown since `before` goes when it fails.
void storeAccountTender(const ShownSale &before, const std::function<void()> &writes)
{
    storeSaleStep(writes, before, TenderNotStored);
}

// Judged on the two-decimal text, so less than half an øre left counts as paid.
void closeAccountSaleWhenPaid()
{
    if (twoDecimals(openSale().amountDue()) <= 0)
        routines::CloseSale();
}

// A reference the credit sale asks while its switch is on: leading blanks
// removed, cut to its column's share; a single space when not asked.
QString askReference(const char *switchColumn, const QString &text, const QString &title, int size)
{
    if (!accountSwitchedOn(switchColumn))
        return QStringLiteral(" ");
    return NullToSpace(accountAnswerOf(prompt().inputBox(text, title, QString()))).left(size);
}

// The room number typed: a whole number (halves to the even one); 0 for a
// blank, cancelled or non-numeric answer and for one beyond 32 bits.
qint32 roomNumberOf(const std::optional<QString> &answer)
{
    Value typed = NullToZero(accountAnswerOf(answer));
    const double room = std::nearbyint(ToDouble(typed));
    if (!(room >= double(std::numeric_limits<qint32>::min()) && room <= double(std::numeric_limits<qint32>::max())))
        return 0;
    return qint32(room);
}

} // namespace

void cmdCredit_Click()
{
    GlobalState &g = gs();
    const SaleModel &shown = openSale();
    if (!customerChecked(false))
        return;
    if (!confirmedAccount(QStringLiteral("Skal dette registreres på kreditt?")))
        return;

    const double amount = roundedAmountDue();
    const ShownSale before = ShownSale::now();
    AddReceiptLine(ReceiptLine::Tender, QString(), QStringLiteral("Kreditt"), moneyText(amount), QStringLiteral("-"),
                   customerTag());
    openSale().takePayment(amount);

    const QString ourRef = askReference(
        "CashRef",
        QStringLiteral("Vår referanse (128 tegn):\n(Dette brukes som referanse på fakturaen fra regnskapet, maks. 128 tegn)"),
        PaymentInfoTitle, OurRefSize);
    const QString project = askReference(
        "ProjectRef", QStringLiteral("Prosjektnummer (20 tegn):\n(Prosjektnummer som settes på bilaget)"),
        QStringLiteral("Prosjekt"), ProjectSize);
    const QString yourRef = askReference("YourRef", QStringLiteral("Kundens referanse (16 tegn):\n(Settes på faktura)"),
                                         QStringLiteral("Kundens referanse"), YourRefSize);

    storeAccountTender(before, [&] {
        const qint32 sale = saleOfShownLine();
        updateSale(sale, {{QStringLiteral("CustomerID"), storedCustomerID(shown.customerNo())},
                          {QStringLiteral("SalesType"), Value(code(SalesTypeCode::Credit))},
                          {QStringLiteral("OurRef"), Value(ourRef)},
                          {QStringLiteral("Project"), Value(project)},
                          {QStringLiteral("YourRef"), Value(yourRef)}});
        const QString description =
            shown.customerNo().trimmed() + QLatin1Char(' ') + shown.customerName().trimmed().toUpper();
        appendSalesLine(accountLine(sale, TransTypeCode::Credit, QStringLiteral("Kreditt"), description, -1.0, amount));
        g.IsCreditSale = true;
        closeAccountSaleWhenPaid();
    });
}

void EditAdvancePayment()
{
    const SaleModel &shown = openSale();
    if (!customerChecked(false))
        return;
    const std::optional<double> asked = askAccountAmount(QStringLiteral("Mottat forskudd på kr.:"));
    if (!asked)
        return;
    const double amount = *asked;

    const QString text = QStringLiteral("Forskudd");
    const ShownSale before = ShownSale::now();
    AddReceiptLine(ReceiptLine::Tender, QString(), text, moneyText(amount), QStringLiteral("+"));
    openSale().receivePayment(amount);

    storeAccountTender(before, [&] {
        const qint32 sale = saleOfShownLine();
        updateSale(sale, {{QStringLiteral("CustomerID"), storedCustomerID(shown.customerNo())},
                          {QStringLiteral("CustomerName"), Value(shown.customerName())}});
        appendSalesLine(accountLine(sale, TransTypeCode::AdvancePayment, text, text, 1.0, amount));
    });
}

void EditInvoicePayment()
{
    const SaleModel &shown = openSale();
    if (!customerChecked(true))
        return;
    const std::optional<double> asked = askAccountAmount(QStringLiteral("Mottatt betaling på kr.:"));
    if (!asked)
        return;
    const double amount = *asked;
    const QString invoiceNo =
        NullToSpace(accountAnswerOf(prompt().inputBox(
                        QStringLiteral("Fakturanummer:\n(Dette brukes som referanse på betalingen til regnskapet)"),
                        PaymentInfoTitle, QString())))
            .left(FreeTextSize);

    const QString text = QStringLiteral("Betaling, ref.: ") + invoiceNo;
    const ShownSale before = ShownSale::now();
    AddReceiptLine(ReceiptLine::Tender, QString(), text, moneyText(amount), QStringLiteral("+"));
    openSale().receivePayment(amount);

    storeAccountTender(before, [&] {
        const qint32 sale = saleOfShownLine();
        updateSale(sale, {{QStringLiteral("OurRef"), Value(invoiceNo)},
                          {QStringLiteral("CustomerID"), storedCustomerID(shown.customerNo())}});
        SalesLineRow row =
            accountLine(sale, TransTypeCode::InvoicePayment, QStringLiteral("Betaling"), text, 1.0, amount);
        row.String1 = invoiceNo;
        appendSalesLine(row);
    });
}

void ChargeToRoom()
{
    GlobalState &g = gs();
    const SaleModel &shown = openSale();
    // A room bill is settled by a new sale of its product lines alone, and
    // no day-end posts the bill: money taken on it would be lost.
    if (refusedOverMoney(QStringLiteral("Kan ikke belaste rommet etter at betalingsmidler er mottatt.")))
        return;
    g.CurrentRoomNumber = roomNumberOf(prompt().inputBox(
        QStringLiteral("Romnummer som skal belastes?\n(Husk å få signatur fra gjesten!)"), QStringLiteral("Romnummer"),
        QStringLiteral("0")));
    if (g.CurrentRoomNumber == 0)
        return;
    if (!confirmedAccount(QStringLiteral("Skal dette registreres på rommet?")) || g.CurrentRoomNumber <= 0)
        return;

    const double amount = roundedAmountDue();
    const ShownSale before = ShownSale::now();
    AddReceiptLine(ReceiptLine::Tender, QString(), QStringLiteral("Belastet rom ") + QString::number(g.CurrentRoomNumber),
                   moneyText(amount), QStringLiteral("-"), customerTag());
    openSale().takePayment(amount);

    storeAccountTender(before, [&] {
        const qint32 sale = saleOfShownLine();
        updateSale(sale, {{QStringLiteral("CustomerID"), storedCustomerID(shown.customerNo())},
                          {QStringLiteral("SalesType"), Value(code(SalesTypeCode::RoomBillOpen))},
                          {QStringLiteral("RoomNumber"), Value(double(g.CurrentRoomNumber))}});
        SalesLineRow row =
            accountLine(sale, TransTypeCode::RoomCharge, QStringLiteral("Rom"), customerTag(), -1.0, amount);
        row.RoomNumber = double(g.CurrentRoomNumber);
        appendSalesLine(row);
        g.IsRoomCharge = true;
        closeAccountSaleWhenPaid();
    });
}

} // namespace br
