#include "sale/SaleStart.h"

#include "sales/Codes.h"
#include "sales/SaleStates.h"
#include "sales/TenderNames.h"
#include "sale/CustomerEntry.h"
#include "base/EndProgram.h"
#include "salemodel/EntryNumbers.h"
#include "sale/FrmMain.h"
#include "sale/ProductEntry.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "core/Login.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/CardPayments.h"
#include "salemodel/OpenSale.h"
#include "salemodel/SaleModel.h"
#include "base/NumberText.h"
#include "db/Database.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace br {

namespace {

const QString OperatorTitle = QStringLiteral("Selger");
const QString OperatorNotFound = QStringLiteral("Finner ikke selgernummeret i databasen.");

double optionNumber(const char *column)
{
    return NullToZero(gs().rsOptions->value(QString::fromLatin1(column))).toDouble();
}

void clearOperator()
{
    openSale().setText(SaleField::Operator, QString());
    openSale().setText(SaleField::OperatorName, QString());
}

[[noreturn]] void endWithoutOperator(const QString &what)
{
    msgBox(what + QStringLiteral("\nProgrammet vil bli avsluttet."), MsgIcon::Exclamation, gs().AppTitle);
    EndProgram(0);
}

bool operatorByNumber()
{
    GlobalState &g = gs();
    const QString answer = prompt().inputBox(QStringLiteral("Selgernummer/Operatør:"), OperatorTitle, QString())
                               .value_or(QString());
    openSale().setText(SaleField::Operator, answer);
    if (answer.isEmpty())
        endWithoutOperator(QStringLiteral("Selger må legges inn."));

    const std::optional<qint32> number = wholeNumberKey(answer);
    if (number) {
        Recordset &selBuy = *g.rsSelBuy;
        if (selBuy.Index().compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) != 0)
            selBuy.setIndex(QStringLiteral("PrimaryKey"));
        selBuy.Seek(QStringLiteral("="), {Value(qint64(*number))});
        if (!selBuy.NoMatch()) {
            openSale().setText(SaleField::OperatorName, boxText(selBuy.value(QStringLiteral("Name"))));
            return true;
        }
        if (*number == g.SelBuyBypassNo) {
            clearOperator();
            return true;
        }
    }
    msgBox(OperatorNotFound, MsgIcon::Exclamation, g.AppTitle);
    clearOperator();
    return false;
}

// The typed password is checked against every operator's stored hash at
// once, over the machine's cores, and the operator first by number among
// those it matches is taken; a wrong password costs what a right one does.
// The password never becomes part of a query.
bool operatorByPassword()
{
    GlobalState &g = gs();
    const std::optional<QString> typed =
        prompt().inputBox(QStringLiteral("Operatørpassord:"), OperatorTitle, QString(), true);
    const QString answer = NullToSpace(typed ? Value(*typed) : Value::null()).trimmed();
    if (answer.isEmpty())
        endWithoutOperator(QStringLiteral("Passord må legges inn."));

    struct Operator
    {
        QString id;
        Value name;
    };
    std::vector<Operator> operators;
    std::vector<QString> passwords;
    auto rs =
        g.db->OpenRecordset(QStringLiteral("SELECT ID, Name, Pwd FROM SelBuy ORDER BY ID"), std::vector<Value>{}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        operators.push_back({rs->value(QStringLiteral("ID")).toText(), rs->value(QStringLiteral("Name"))});
        passwords.push_back(rs->value(QStringLiteral("Pwd")).toText());
    }
    rs->Close();
    if (const std::optional<std::size_t> found = firstMatchingPassword(answer, passwords)) {
        openSale().setText(SaleField::Operator, operators[*found].id);
        openSale().setText(SaleField::OperatorName, boxText(operators[*found].name));
        return true;
    }
    msgBox(OperatorNotFound, MsgIcon::Exclamation, g.AppTitle);
    clearOperator();
    return false;
}

// Marks the open sale's row as cancelled, but only the row of the receipt
// number shown: any other row under the cursor is left alone and reported.
void markCancelled()
{
    Recordset &sales = *gs().rsSales;
    const std::optional<qint32> shown = wholeNumberKey(openSale().text(SaleField::SalesID));
    const bool onShownSale = shown && sales.AbsolutePosition() >= 0
                             && sales.value(QStringLiteral("ID")).toInteger() == *shown;
    if (!onShownSale) {
        msgBox(QStringLiteral("Feil ved nullstilling. 'ID' stemmer ikke med 'SalesID'\n\n"
                              "Noter ned Bongnummer og kontakt support."),
               MsgIcon::Critical, gs().AppTitle);
        return;
    }
    sales.Edit();
    sales.setValue(QStringLiteral("SalesType"), Value(code(SalesTypeCode::InProgress)));
    sales.setValue(QStringLiteral("CustomerName"), Value(cancelledSaleName()));
    sales.Update();
}

// The card payments the terminal approved on the open sale, as their tender
// lines hold them: "Bankkort" with the terminal's answer (card, reference)
// as the text. A bank card booked without the terminal reads "Bankkort".
struct ApprovedCard
{
    double amount = 0;
    QString card, reference;
};

std::vector<ApprovedCard> approvedCards(qint64 salesID)
{
    std::vector<ApprovedCard> cards;
    const QString bankCard = QStringLiteral("Bankkort");
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT Amount, Description FROM SalesLines WHERE SalesID = ? AND ProductID = ? "
                       "AND Description <> ? AND Amount <> 0 AND (TransType = ? OR (TransType >= ? AND TransType <= ?)) "
                       "ORDER BY LineNo"),
        {Value(salesID), Value(bankCard), Value(bankCard), Value(code(TransTypeCode::BankCard)), Value(CardRangeFirst),
         Value(CardRangeLast)},
        dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        ApprovedCard c;
        c.amount = -NullToZero(rs->value(0)).toDouble();
        splitCardAnswer(NullToSpace(rs->value(1)).trimmed(), &c.card, &c.reference);
        cards.push_back(std::move(c));
    }
    rs->Close();
    return cards;
}

// The open sale may be given up unless the terminal approved a card payment
// on it: then the operator is told each one, amount, card and reference,
// and asked to cancel them on the terminal first; No (the default) keeps the
// sale, with its payments, on the screen.
bool cardPaymentsAllowCancel()
{
    const std::optional<qint32> id = wholeNumberKey(openSale().text(SaleField::SalesID));
    if (!id)
        return true;
    const std::vector<ApprovedCard> cards = approvedCards(*id);
    if (cards.empty())
        return true;
    QStringList lines;
    for (const ApprovedCard &c : cards) {
        QString line = formatFixed(c.amount, 2) + QStringLiteral(" på ") + c.card;
        if (!c.reference.isEmpty())
            line += QStringLiteral(", referanse ") + c.reference;
        lines << line;
    }
    const bool one = cards.size() == 1;
    const QString text =
        (one ? QString::fromUtf8("Bong nr. %1 har en kortbetaling som er godkjent på terminalen:\n%2\n\n"
                                 "Kortbetalingen må annulleres på terminalen før salget avbrytes, ellers er pengene "
                                 "trukket uten at salget er registrert.\nEr kortbetalingen annullert på terminalen, og "
                                 "skal salget avbrytes?")
             : QString::fromUtf8("Bong nr. %1 har kortbetalinger som er godkjent på terminalen:\n%2\n\n"
                                 "Kortbetalingene må annulleres på terminalen før salget avbrytes, ellers er pengene "
                                 "trukket uten at salget er registrert.\nEr kortbetalingene annullert på terminalen, og "
                                 "skal salget avbrytes?"))
            .arg(*id)
            .arg(lines.join(QLatin1Char('\n')));
    return prompt().messageBoxWithDefault(text, MsgButtons::YesNo, MsgIcon::Exclamation, gs().AppTitle, MsgResult::No)
           == MsgResult::Yes;
}

// What the open sale has taken, each means of payment with its amount
// (cash net of its change): "Kontanter 100,00"; empty when nothing. Whether
// cash and card payments are among it.
struct MoneyTaken
{
    QStringList lines;
    bool cash = false, cards = false;
};

MoneyTaken moneyTaken(qint32 salesID)
{
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT TransType, SUM(Amount) FROM SalesLines WHERE SalesID = ? AND (TransType IN (?, ?, ?, ?, ?, "
                       "?) OR (TransType >= ? AND TransType <= ?)) GROUP BY TransType ORDER BY TransType"),
        {Value(salesID), Value(code(TransTypeCode::Cash)), Value(code(TransTypeCode::Change)),
         Value(code(TransTypeCode::BankCard)), Value(code(TransTypeCode::Credit)), Value(code(TransTypeCode::IOU)),
         Value(code(TransTypeCode::RoomCharge)), Value(CardRangeFirst), Value(CardRangeLast)},
        dbOpenSnapshot);
    struct Kind
    {
        QString name;
        qint64 ore = 0;
        bool cash = false, card = false;
    };
    std::vector<Kind> taken; // in the order of their types
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint64 type = rs->value(0).toInteger();
        // Change is netted against the cash it came from.
        const QString name = tenderName(type == code(TransTypeCode::Change) ? code(TransTypeCode::Cash) : type,
                                        [](const QString &column) { return gs().rsOptions->value(column); });
        const qint64 ore = std::llround(-NullToZero(rs->value(1)).toDouble() * 100);
        auto same = std::find_if(taken.begin(), taken.end(), [&](const Kind &k) { return k.name == name; });
        if (same == taken.end())
            same = taken.insert(taken.end(), Kind{name});
        same->ore += ore;
        same->cash = same->cash || type == code(TransTypeCode::Cash) || type == code(TransTypeCode::Change);
        same->card = same->card || type == code(TransTypeCode::BankCard)
                     || (type >= CardRangeFirst && type <= CardRangeLast);
    }
    rs->Close();
    MoneyTaken out;
    for (const Kind &k : taken) {
        if (k.ore == 0)
            continue;
        out.lines << k.name + QLatin1Char(' ') + moneyText(double(k.ore) / 100);
        out.cash = out.cash || k.cash;
        out.cards = out.cards || k.card;
    }
    return out;
}

// Whether to give the open sale up: money it has taken is named, with what
// goes back to the customer (cash from the drawer, card payments cancelled
// on the terminal, as the sale took them), and then No is the answer Enter
// gives.
MsgResult askCancel(bool recovered)
{
    const QString question = QStringLiteral("Skal salget avbrytes?");
    const std::optional<qint32> id = wholeNumberKey(openSale().text(SaleField::SalesID));
    const MoneyTaken taken = id ? moneyTaken(*id) : MoneyTaken();
    if (taken.lines.isEmpty())
        return recovered ? prompt().messageBoxWithDefault(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle,
                                                          MsgResult::No)
                         : prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle);
    QStringList back;
    if (taken.cash)
        back << QStringLiteral("kontanter fra kassen");
    if (taken.cards)
        back << QStringLiteral("kortbetalinger annulleres på terminalen");
    QString text = question
                   + QStringLiteral("\n\nBong nr. %1 har tatt imot betaling:\n%2\n\n").arg(*id).arg(taken.lines.join(QLatin1Char('\n')));
    if (!back.isEmpty())
        text += QStringLiteral("Avbrytes salget, skal dette gis tilbake til kunden: %1. ").arg(back.join(QStringLiteral(", ")));
    text += QStringLiteral("Betalingene står på det avbrutte salget og nevnes i dagsoppgjøret.");
    return prompt().messageBoxWithDefault(text, MsgButtons::YesNo, MsgIcon::Exclamation, gs().AppTitle, MsgResult::No);
}

} // namespace

void AskForOperator()
{
    // Asked as a new sale begins, often in the middle of a scan: keys typed
    // before the box showed are not the operator's number.
    const RaisedByProgram asked;
    const bool byPassword = optionNumber("SelBuyPwd") != 0;
    while (!(byPassword ? operatorByPassword() : operatorByNumber())) {
    }
}

void SaleReset()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();

    const SaleModel &sale = openSale();
    const bool document = sale.is(SaleKind::Quote) || sale.is(SaleKind::Loan) || sale.is(SaleKind::GoodsReceived);
    // Only a sale with a receipt number is open. After a close the amount
    // field still shows what was owed (a quote's or a loan's whole total),
    // which is no amount to pay: nothing is asked and nothing marked.
    const bool open = openSaleID().has_value();
    if (open && fieldNumber(SaleField::TotalAmount) > 0 && !document) {
        // A sale found unfinished at start is kept unless the operator says otherwise.
        const MsgResult answer = askCancel(g.SaleRecovered);
        if (answer != MsgResult::Yes || !cardPaymentsAllowCancel())
            return;
        openSale().setText(SaleField::TotalAmount, QStringLiteral("0"));
        markCancelled();
    } else if (open && !document && !cardPaymentsAllowCancel()) {
        // Nothing left to pay, yet not closed: given up only as above.
        return;
    }
    g.SaleRecovered = false;

    if (optionNumber("MandatorySelBuy") == 1 && g.rsSelBuy->RecordCount() > 0)
        AskForOperator();
    else
        clearOperator();

    g.CurrentLineNo = 0;
    if (IsNumber(Value(openSale().text(SaleField::Price))) && fieldNumber(SaleField::Price) != 0)
        openSale().focusEntry();

    openSale().setText(SaleField::SalesID, QStringLiteral("<blank>"));
    openSale().setAmountDue(0);
    g.SaleTotal = 0;
    openSale().setPaidTotal(0);
    g.VatTotal = 0;
    w.tbMemo.setVisible(false);

    ShowDefaultCustomer();
    g.EntrySerialNo.clear();
    g.CurrentRoomNumber = 0;

    w.LabelCustomer.setCaption(QStringLiteral("Kunde:"));
    w.LabelCustomer.setForeColor(rgbColor(0, 0, 0));
    w.tbCustNo.setVisible(true);

    g.IsRoomCharge = false;
    g.RoomBillRetrieved = false;
    g.ReturnToStock = false;
    openSale().emptyReceipt();

    const bool wasClosed = g.SaleClosed;
    g.IsCreditSale = false;
    openSale().setKind(SaleKind::Quote, false);
    openSale().setKind(SaleKind::Loan, false);
    openSale().setKind(SaleKind::GoodsReceived, false);
    // A closed sale has had its entry line emptied already.
    if (!wasClosed)
        LineReset();
    g.SaleClosed = false;
}

void LineReset()
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    {
        const EmptyingEntryLine emptying;
        for (SaleField field : {SaleField::ProductID, SaleField::Description, SaleField::Factor, SaleField::Qty,
                                SaleField::Discount, SaleField::Price, SaleField::CostPrice, SaleField::Amount})
            openSale().setText(field, QString());
    }
    g.EntrySerialNo.clear();
    w.lblQty.setCaption(QStringLiteral("Ant."));
    w.lblFactor.setVisible(false);
    w.StatusBar.setPanelText(1, QString());
    g.ReturnToStock = false;
    g.PriceEdited = false;
    g.QtyEdited = false;
    g.DiscountEdited = false;
    g.CostPriceEdited = false;
    g.PriceSetForLine = false;
    w.setCaption(g.AppTitle);
}

} // namespace br
