#include "tender/Tenders.h"

#include "devices/BAXIClass.h"
#include "devices/BaxiCtrl.h"
#include "sales/Codes.h"
#include "db/Database.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "salemodel/CardPayments.h"
#include "salemodel/OpenSale.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleRoutines.h"
#include "salemodel/SaleTransaction.h"
#include "salemodel/SalesLineRow.h"

#include <memory>
#include <optional>

namespace br {

namespace {

const QString PaymentTitle = QStringLiteral("BETALING");
const QString Kroner = QStringLiteral("NOK");
constexpr int DescriptionSize = 128;

Value option(const QString &column)
{
    return gs().rsOptions->value(column);
}

// A Yes/No column of Options is on only when it holds True (-1); Null is off.
bool switchedOn(const Value &v)
{
    return !v.isNull() && !v.isEmpty() && v.isNumericType() && v.toDouble() == -1.0;
}

// Nothing when the box is cancelled (Escape): the tender then stores nothing.
// A blank answer and a text that is no number give 0.
std::optional<double> askAmount(const QString &text, const QString &title, const QString &defaultText)
{
    const std::optional<QString> answer = prompt().inputBox(text, title, defaultText);
    if (!answer)
        return std::nullopt;
    Value typed(*answer);
    return ToDouble(typed);
}

QString roundedDue()
{
    return moneyText(RoundAmount(openSale().amountDue()));
}

// Shows the tender's line and takes its amount (kroner) off what is due.
void takeTender(const QString &receiptText, double amount)
{
    AddReceiptLine(ReceiptLine::Tender, QString(), receiptText, moneyText(amount), QStringLiteral("-"));
    openSale().takePayment(amount);
}

// The stored row of the tender line just shown.
void storeTender(TransTypeCode type, const QString &productID, const QString &description, double amount)
{
    SalesLineRow row =
        newSalesLine(Value(openSale().salesID()).toInteger(), gs().CurrentLineNo - 1, type);
    row.ProductID = productID;
    row.Description = description.left(DescriptionSize);
    row.Qty = -1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = 0.0 - amount;
    appendSalesLine(row);
}

// Judged on the two-decimal text, so less than half an øre left counts as paid.
void closeWhenPaid()
{
    double due = 0;
    parseNorwegianNumber(moneyText(openSale().amountDue()), &due);
    if (due <= 0)
        routines::CloseSale();
}

// A currency without a usable rate takes no cash; the till goes back to kroner.
void refuseCurrency(const QString &currency)
{
    msgBox(QStringLiteral("Kursen for %1 mangler eller er ugyldig. Kontant i %1 kan ikke tas imot.").arg(currency),
           MsgIcon::Exclamation, gs().AppTitle);
    openSale().selectCurrency(0);
}

double rateOf(const QString &currency)
{
    if (currency == QLatin1String("EUR"))
        return NullToZero(option(QStringLiteral("RateEUR"))).toDouble();
    if (currency == QLatin1String("USD"))
        return NullToZero(option(QStringLiteral("RateUSD"))).toDouble();
    return 1;
}

void markOpenSaleCompleted()
{
    gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesType = ? WHERE ID = ?"),
                     {Value(code(SalesTypeCode::Completed)), Value(openSale().salesID()).toInteger()},
                     dbFailOnError);
}

struct NamedKey
{
    const char *nameColumn;
    const char *refColumn;
    TransTypeCode type;
    int shortestName;
    bool signHint; // the prompt says how to pay and how to issue
};

void editNamedKey(const NamedKey &key)
{
    const Value nameValue = option(QString::fromLatin1(key.nameColumn));
    if (nameValue.isNull() || nameValue.isEmpty())
        return;
    const QString name = nameValue.toText();
    if (name.size() < key.shortestName)
        return;

    QString text = QStringLiteral("Belast ") + name + QStringLiteral(" med:");
    if (key.signHint)
        text += QStringLiteral("\n\n('+' ved betaling og '-' ved utstedelse)");
    const std::optional<double> asked = askAmount(text, gs().AppTitle, roundedDue());
    if (!asked)
        return;
    const double amount = *asked;
    const ShownSale before = ShownSale::now();
    takeTender(name, amount);

    QString description = name;
    if (switchedOn(option(QString::fromLatin1(key.refColumn)))) {
        const std::optional<QString> answer =
            prompt().inputBox(QStringLiteral("Referanse for ") + name, QStringLiteral("Referanse"), QString());
        description = NullToSpace(answer ? Value(*answer) : Value::null());
    }
    storeSaleStep(
        [&] {
            storeTender(key.type, name, description, amount);
            closeWhenPaid();
        },
        before, TenderNotStored);
}

constexpr NamedKey Card1{"Card1Name", "Card1Ref", TransTypeCode::Card1, 2, true};
constexpr NamedKey Card2{"Card2Name", "Card2Ref", TransTypeCode::Card2, 2, false};
constexpr NamedKey Card3{"Card3Name", "Card3Ref", TransTypeCode::Card3, 2, false};
constexpr NamedKey Card4{"Card4Name", "Card4Ref", TransTypeCode::Card4, 2, false};
constexpr NamedKey Card5{"Card5Name", "Card5Ref", TransTypeCode::Card5, 2, false};
constexpr NamedKey Card6{"Card6Name", "Card6Ref", TransTypeCode::Card6, 1, false};
constexpr NamedKey Card7{"Card7Name", "Card7Ref", TransTypeCode::Card7, 1, false};
constexpr NamedKey IOU{"IOUName", "IOURef", TransTypeCode::IOU, 2, true};

// The open sale's receipt number; none before its first line.
std::optional<qint64> openSaleNumber()
{
    bool ok = false;
    const qint64 n = openSale().salesID().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Removes a payment's record that the operator has been told of; one that
// cannot be removed is told again at the next start, which is harmless.
void dropCardPayment(qint64 rowid)
{
    try {
        removeCardPayment(rowid);
    } catch (const DbError &) {
    }
}

} // namespace

void EditCash()
{
    GlobalState &g = gs();
    const QString currency = g.CurrencyCode;
    const double rate = rateOf(currency);
    if (!(rate > 0)) {
        refuseCurrency(currency);
        return;
    }

    Value noCashTotal(g.NoCashTotal);
    const QString defaultText =
        ToDouble(noCashTotal) == 1 ? moneyText(0) : moneyText(RoundAmount(openSale().amountDue() / rate));
    const std::optional<double> asked =
        askAmount(QStringLiteral("Kontanter (") + currency + QStringLiteral("):"), PaymentTitle, defaultText);
    if (!asked)
        return;
    const double typed = *asked;
    const double amount = rate != 1 ? typed * rate : typed;
    const QString given = currency + QLatin1Char(' ') + numberToNorwegianText(typed);

    const ShownSale before = ShownSale::now();
    storeSaleStep(
        [&] {
            takeTender(QStringLiteral("Kontanter (") + given + QLatin1Char(')'), amount);
            storeTender(TransTypeCode::Cash, QStringLiteral("Kontant"),
                        rate == 1 ? QStringLiteral("Kontant") : QStringLiteral("Kontant (") + given + QLatin1Char(')'),
                        amount);
            openSale().selectCurrency(0);
            closeWhenPaid();
        },
        before, TenderNotStored);
}

void EditBank()
{
    GlobalState &g = gs();
    const std::optional<double> asked = askAmount(QStringLiteral("Belast bankkort med:"), PaymentTitle, roundedDue());
    if (!asked)
        return;
    double amount = *asked;
    QString cardText = QStringLiteral("Bankkort");
    QString issuer = QStringLiteral("00");
    TransTypeCode type = TransTypeCode::BankCard;
    bool approved = false;
    std::optional<qint64> payment;

    if (g.BAXIEnabled && amount > 0) {
        // A till without its module takes no card payment rather than book one unpaid.
        if (const QString refusal = cardTerminalRefusal(); !refusal.isEmpty()) {
            msgBox(refusal, MsgIcon::Exclamation, g.AppTitle);
            return;
        }
        // Recorded before the terminal can take any money, so that a stop
        // at any moment after it is told at the next start.
        try {
            payment = recordCardPaymentSent(openSaleNumber(), amount, openSale().amountDue());
        } catch (const DbError &e) {
            msgBox(QStringLiteral("Kortbetalingen kan ikke startes: kassen får ikke lagret den.\nFeil nr. %1: %2")
                       .arg(e.number())
                       .arg(e.description()),
                   MsgIcon::Critical, g.AppTitle);
            return;
        }
        auto client = std::make_shared<BAXIClass>();
        g.BAXIClient = client;
        QString answer;
        try {
            answer = client->BAXITransaction(amount, 1);
        } catch (...) {
            // The module's failure is told as it passes on.
            dropCardPayment(*payment);
            throw;
        }
        if (!answer.isEmpty()) {
            cardText = answer;
            issuer = answer.left(2);
            approved = true;
            // The approval stands in its own commit before the booking.
            QString card, reference;
            splitCardAnswer(answer, &card, &reference);
            try {
                recordCardApproval(*payment, bankCardType(issuer, type), card, reference);
            } catch (const DbError &) {
                // The booking below tries the database again and tells what fails.
            }
        } else {
            dropCardPayment(*payment);
            payment.reset();
            if (client->TimedOut()) {
                msgBox(QStringLiteral("Betalingsterminalen svarte ikke i tide. Betalingen er avbrutt på terminalen, "
                                      "og ingenting er bokført. Sjekk terminalen før kunden betaler på nytt."),
                       MsgIcon::Exclamation, g.AppTitle);
                return;
            }
            cardText = QStringLiteral("Ingen transaksjon");
            type = TransTypeCode::Text;
            amount = 0;
            msgBox(QStringLiteral("Ingen transaksjon på kort."), MsgIcon::Exclamation, g.AppTitle);
        }
    }

    const ShownSale before = ShownSale::now();
    const auto book = [&] {
        takeTender(cardText, amount);
        // After the line, so that a payment that opens the sale marks its own row.
        if (approved)
            markOpenSaleCompleted();
        storeTender(bankCardType(issuer, type), QStringLiteral("Bankkort"), cardText, amount);
        // The record goes with the booking: one commit holds the one or the other.
        if (payment)
            removeCardPayment(*payment);
        closeWhenPaid();
    };
    while (!storeSaleStep(book, before, TenderNotStored) && approved) {
        // The terminal has taken the money: the payment is booked, or the
        // operator knows it must be undone on the terminal.
        if (prompt().messageBox(QStringLiteral("Kortbetalingen på %1 er godkjent på terminalen, men er ikke lagret i "
                                               "kassen.\n\nPrøv igjen?")
                                    .arg(moneyText(amount)),
                                MsgButtons::RetryCancel, MsgIcon::Exclamation, g.AppTitle)
            != MsgResult::Retry) {
            msgBox(QStringLiteral("Kortbetalingen på %1 er ikke bokført i kassen. Den må annulleres på terminalen.")
                       .arg(moneyText(amount)),
                   MsgIcon::Exclamation, g.AppTitle);
            if (payment)
                dropCardPayment(*payment);
            return;
        }
    }
}

void EditCard1()
{
    editNamedKey(Card1);
}

void EditCard2()
{
    editNamedKey(Card2);
}

void EditCard3()
{
    editNamedKey(Card3);
}

void EditCard4()
{
    editNamedKey(Card4);
}

void EditCard5()
{
    editNamedKey(Card5);
}

void EditCard6()
{
    editNamedKey(Card6);
}

void EditCard7()
{
    editNamedKey(Card7);
}

void EditIOU()
{
    editNamedKey(IOU);
}

void cmdCash_Click()
{
    EditCash();
}

void cmdBank_Click()
{
    EditBank();
}

void OptionCur_Click(qint16 Index)
{
    (void)Index;
    GlobalState &g = gs();
    SaleModel &sale = openSale();
    const auto showIn = [&](const QString &currency) {
        const double rate = rateOf(currency);
        if (!(rate > 0)) {
            refuseCurrency(currency);
            return;
        }
        g.CurrencyCode = currency;
        sale.showAmount(openSale().amountDue() / rate);
    };
    if (sale.currency() == 1) {
        showIn(QStringLiteral("EUR"));
    } else if (sale.currency() == 2) {
        showIn(QStringLiteral("USD"));
    } else {
        g.CurrencyCode = Kroner;
        sale.showAmount(RoundAmount(openSale().amountDue()));
    }
}

} // namespace br
