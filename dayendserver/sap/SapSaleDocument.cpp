#include "sap/SapSaleDocument.h"

#include "sap/SapNumbers.h"
#include "sap/SapPaymentEntry.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"

#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerState.h"

#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace br {

namespace {

TenderEntryPoster &tenderEntryPoster()
{
    static TenderEntryPoster poster;
    return poster;
}

// What sets the two kinds of posted sale apart.
struct Branch
{
    erp::BoObjectTypes kind;
    bool credit;    // quantities go with their sign reversed
    bool completed; // type 1: rounding lines, account codes, the printed flag and the tenders
};

// The 32-bit whole number of a value, rounded half to even.
int wholeNumber(const Value &value)
{
    const double d = std::nearbyint(value.toDouble());
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(d);
}

bool isTransType(const SaleLine &line, TransTypeCode type)
{
    return line.transType() == code(type);
}

// A completed sale leaves out the product "Avrunding" exactly as written
// (another case passes and is posted as the rounding item); a line without
// a product number matches no such condition and is left out too.
// A completed sale's line without a sales account is left out too (the run
// has told the operator so before it posted anything).
bool isPostedLine(const SaleLine &line, bool completed)
{
    if (!isTransType(line, TransTypeCode::Product) && !isTransType(line, TransTypeCode::ReturnToStock))
        return false;
    if (!completed)
        return true;
    return !line.ProductID.isNull() && line.ProductID.toText() != RoundingItem && !isLineWithoutSalesAccount(line);
}

// The till's rounding line: a text line "Avrunding" (in any case) that rounds.
bool isRoundingTextLine(const SaleLine &line)
{
    return isTransType(line, TransTypeCode::Text) && line.ProductID.toText().toUpper() == RoundingItem.toUpper()
           && NullToZero(line.Amount).toDouble() != 0;
}

// The tender lines that post a payment entry of their own; change is cash.
// An IOU note pays as the cards do: left out, it would leave its part of the
// invoice open on the customer.
// The rounding line posts one too, on the rounding account: the document
// holds the products alone while the tenders pay the rounded total, and the
// customer's account is square only so.
std::optional<TransTypeCode> tenderOf(const SaleLine &line)
{
    const int type = line.transType();
    if (type == code(TransTypeCode::Text))
        return line.ProductID.toText().toUpper() == RoundingItem.toUpper() ? std::optional(TransTypeCode::Text)
                                                                             : std::nullopt;
    if (type == code(TransTypeCode::Cash) || type == code(TransTypeCode::Change))
        return TransTypeCode::Cash;
    if (type == code(TransTypeCode::BankCard) || type == code(TransTypeCode::IOU))
        return TransTypeCode(type);
    if (type >= code(TransTypeCode::Card1) && type <= code(TransTypeCode::Card7))
        return TransTypeCode(type);
    return std::nullopt;
}

QString appTitle()
{
    return server().AppTitle;
}

void tell(const QString &text)
{
    tellOperator(text, MsgIcon::Exclamation, appTitle());
}

Value optionValue(const char *column)
{
    return server().rsOptions->value(QLatin1String(column));
}

Value saleValue(const char *field)
{
    return server().rsDayEndSales->value(QLatin1String(field));
}

// "!@@@@@@@@": left-aligned, blanks to eight characters; a longer project is kept whole.
QString projectCode(const Value &project)
{
    return NullToSpace(project).leftJustified(8, QLatin1Char(' '));
}

QDate saleDate(const Value &salesDate)
{
    return QDate::fromString(YMDToDateText(wholeNumber(NullToZero(salesDate))), QStringLiteral("dd.MM.yyyy"));
}

// The sale is refused before anything is sent when a number the rules need
// is missing: the text that tells so, empty when nothing is missing.
QString missingNumber(int ID, const Value &salesDate, const std::vector<const SaleLine *> &lines)
{
    const QString sale = QStringLiteral("Bong nr. %1 kan ikke overføres: ").arg(plainDigits(ID));
    if (salesDate.isNull() || trimSpaces(salesDate.toText()).isEmpty())
        return sale + QStringLiteral("SalesDate mangler.");
    if (!saleDate(salesDate).isValid())
        return sale + QStringLiteral("SalesDate %1 er ingen dato.").arg(salesDate.toText());
    for (const SaleLine *line : lines) {
        for (const auto &[name, value] : {std::pair{"Qty", &line->Qty}, std::pair{"Amount", &line->Amount}}) {
            if (value->isNull())
                return sale + QStringLiteral("%1 mangler på linjen med produkt %2.")
                                  .arg(QLatin1String(name), line->ProductID.toText());
        }
    }
    return QString();
}

void setHeader(erp::Documents &doc, int ID, const Branch &branch)
{
    const QString id = plainDigits(ID);
    const Value customer = saleValue("CustomerID");
    if (!trimSpaces(customer.toText()).isEmpty())
        doc.CardCode = customer.toText();
    else if (branch.completed)
        doc.CardCode = NullToSpace(optionValue("DefaultCustomerID"));
    else
        doc.CardCode = optionValue("DefaultCustomerID").toText();
    doc.CardName = trimSpaces(saleValue("CustomerName").toText());
    doc.NumAtCard = branch.completed ? id : trimSpaces(saleValue("YourRef").toText()).left(16);
    doc.Reference1 = id;
    // Ref2 carries the data set's reference when the run records its data
    // set, so that a restart can ask the company whether it committed it.
    doc.Reference2 = sap().postingReference.isEmpty() ? id : sap().postingReference;
    doc.DocDate = saleDate(saleValue("SalesDate"));
    doc.JournalMemo = QStringLiteral("Salg ") + id + QStringLiteral(" fra BrastelPOS.");
    doc.Comments = trimSpaces(saleValue("OurRef").toText());
    // A customer the company does not hold is the document's refusal, not told here.
    sap().oBP->GetByKey(doc.CardCode);
    doc.DocDueDate = doc.DocDate;
    const Value selBuy = NullToZero(saleValue("SelBuy"));
    if (selBuy.toDouble() > 0)
        doc.SalesPersonCode = wholeNumber(selBuy);
}

// Fills the current line; false when the line is left out (a rounding line
// without the rounding item in the company).
bool setLine(erp::Documents &doc, const SaleLine &line, int &counter, const Branch &branch)
{
    const bool rounding = branch.completed && line.ProductID.toText().toUpper() == RoundingItem.toUpper();
    if (rounding) {
        erp::Recordset &rs = *sap().oSAPRecordset;
        rs.DoQuery(QStringLiteral("SELECT * FROM OITM WHERE UPPER(ItemCode) = 'AVRUNDING'"));
        if (rs.RecordCount() <= 0)
            return false;
    }

    ++counter;
    if (counter > 1)
        doc.Lines().Add();
    if (!branch.completed)
        doc.Lines().SetCurrentLine(counter - 1);

    erp::Document_Lines &lines = doc.Lines();
    lines->ItemCode = rounding ? RoundingItem : NullToSpace(line.ProductID);
    if (branch.completed) {
        // A line without an account never comes here; one of 0 takes the settings'.
        const bool zero = !line.SalesAccount.isNull() && NullToZero(line.SalesAccount).toDouble() == 0;
        lines->AccountCode = NullToSpace(zero ? optionValue("SalesAccount") : line.SalesAccount);
    }
    lines->ProjectCode = projectCode(saleValue("Project"));
    lines->CostingCode = NullToSpace(optionValue("DeptNo"));
    lines->ItemDescription = rounding ? QStringLiteral("Avrunding fra BrastelPOS") : NullToSpace(line.Description);

    const double qty = line.Qty.toDouble();
    const double amount = line.Amount.toDouble();
    // A weighed quantity goes to the gram, as the till sold it.
    lines->Quantity = roundedQuantity(branch.credit ? -qty : qty);
    // The discount goes before the price: the company takes a discount set
    // after the price off that price again, while a price set after the
    // discount stands and keeps the discount shown.
    lines->DiscountPercent = roundedTwoDecimals(line.Discount.toDouble());
    if (qty != 0) {
        const double price = amount / qty;
        // What the line comes to with the quantity and price it is sent
        // with: the till's amount, which the gross total carries to the øre
        // (a unit price rounded to øre times the quantity need not).
        // A negative price (a deposit slip, say) goes out positive with the
        // quantity's sign reversed, on every kind of document: the line then
        // counts on the document as the till's amount does, with the
        // customer's sign.
        const double sent = branch.credit ? -qty : qty;
        const double total = branch.credit ? -amount : amount;
        if (price >= 0) {
            lines->PriceAfterVAT = roundedTwoDecimals(price);
        } else {
            // A deposit slip is an everyday line, and this is its right
            // conversion: noted in the log, no box to wait for.
            logSapRun(QStringLiteral("Bong nr. %1, produkt %2: prisen er under null (pant eller lignende) og er ført med "
                                     "positiv pris og %3 antall.")
                          .arg(line.SalesID.toText(), line.ProductID.toText(),
                               sent > 0 ? QStringLiteral("negativt") : QStringLiteral("positivt")));
            lines->PriceAfterVAT = roundedTwoDecimals(-price);
            lines->Quantity = roundedQuantity(-sent);
        }
        lines->GrossTotal = roundedTwoDecimals(total);
    }
    return true;
}

// What the tenders of a sale post on: the document just added, or, for a
// sale whose product lines were all left out, the sale's customer alone.
// The rounding line is left to the document when the document holds it.
struct TenderPosting
{
    bool withoutDocument = false;
    bool roundingOnDocument = false;
    // Product lines "AVRUNDING" the document left out (the company holds no
    // rounding item): their amount goes to the rounding account as the
    // till's own rounding line does, or the customer would be off by it.
    std::vector<const SaleLine *> roundingLeftOut;
};

void postEntry(int type, double amount, const QString &customer, int ID)
{
    const TenderEntryPoster &poster = tenderEntryPoster();
    if (poster)
        poster(type, amount, customer, ID);
    else
        PostPaymentEntry(type, amount, customer, ID);
}

void postTenders(const std::vector<SaleLine> &saleLines, int ID, const TenderPosting &how = {})
{
    const erp::Documents &doc = *sap().oDocument;
    if (doc.DocNum() <= 0 && !how.withoutDocument)
        return;
    const QString customer = doc.CardCode;
    for (const SaleLine &line : saleLines) {
        const std::optional<TransTypeCode> tender = tenderOf(line);
        const double amount = NullToZero(line.Amount).toDouble();
        if (!tender || amount == 0)
            continue;
        if (*tender == TransTypeCode::Text && how.roundingOnDocument)
            continue;
        postEntry(code(*tender), -amount, customer, ID);
    }
    for (const SaleLine *line : how.roundingLeftOut) {
        const double amount = NullToZero(line->Amount).toDouble();
        if (amount != 0)
            postEntry(code(TransTypeCode::Text), -amount, customer, ID);
    }
}

} // namespace

TenderEntryPoster setTenderEntryPoster(TenderEntryPoster poster)
{
    return std::exchange(tenderEntryPoster(), std::move(poster));
}

void PostSaleToSAP(int ID, int SalesType, double Total)
{
    ServerState &s = server();
    SapSession &session = sap();
    erp::Company &company = *session.oCompany;

    // A. The objects, made before the sale number is tested.
    Branch branch{};
    if (SalesType == code(SalesTypeCode::Completed)) {
        branch = Total > 0 ? Branch{erp::BoObjectTypes::oInvoices, false, true}
                           : Branch{erp::BoObjectTypes::oCreditNotes, true, true};
    } else if (SalesType == code(SalesTypeCode::Credit)) {
        const bool orders = NullToZero(Value(s.SAPOrders)).toDouble() == 1;
        branch = Total <= 0 ? Branch{erp::BoObjectTypes::oReturns, true, false}
                 : orders   ? Branch{erp::BoObjectTypes::oOrders, false, false}
                            : Branch{erp::BoObjectTypes::oDeliveryNotes, false, false};
    } else {
        return;
    }
    session.oDocument = company.GetBusinessObject<erp::Documents>(branch.kind);
    if (branch.completed)
        session.oSAPRecordset = company.GetBusinessObject<erp::Recordset>(erp::BoObjectTypes::BoRecordset);
    session.oBP = company.GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);

    // B.
    if (ID <= 0)
        return;

    // C. The product lines, in file order.
    const std::vector<SaleLine> &saleLines =
        DataSetLines::of(dataSetLinesPath()).linesOf(saleValue("ID").toInteger());
    std::vector<const SaleLine *> posted;
    bool leftOut = false;
    for (const SaleLine &line : saleLines) {
        if (isPostedLine(line, branch.completed))
            posted.push_back(&line);
        else if (branch.completed && isLineWithoutSalesAccount(line))
            leftOut = true;
    }
    erp::Documents &doc = *session.oDocument;
    if (posted.empty()) {
        // Every product line lacked a sales account: the tenders still go
        // to the customer, so that the money accounts take what the till took.
        if (leftOut) {
            const QString missing = missingNumber(ID, saleValue("SalesDate"), {});
            if (!missing.isEmpty()) {
                tell(missing);
                s.DayEndFailed = true;
                return;
            }
            setHeader(doc, ID, branch);
            postTenders(saleLines, ID, {true, false, {}});
        }
        return;
    }

    const QString missing = missingNumber(ID, saleValue("SalesDate"), posted);
    if (!missing.isEmpty()) {
        tell(missing);
        s.DayEndFailed = true;
        return;
    }

    // D and E.
    setHeader(doc, ID, branch);
    int counter = 0;
    TenderPosting how;
    for (const SaleLine *line : posted)
        if (!setLine(doc, *line, counter, branch))
            how.roundingLeftOut.push_back(line);
    if (counter == 0) {
        // Nothing but rounding the company cannot take: no document; the
        // tenders and the rounding go to the customer alone.
        how.withoutDocument = true;
        postTenders(saleLines, ID, how);
        return;
    }
    // A credit sale's rounding goes on its document, on the company's item
    // "Avrunding", so that the order or delivery note, and the invoice made
    // of it later, holds what the till's credit line says the customer
    // owes. A company without the item takes the rounding as an entry
    // between the customer and the rounding account, as an invoiced sale's.
    if (!branch.completed && std::any_of(saleLines.begin(), saleLines.end(), isRoundingTextLine)
        && companyHoldsRoundingItem()) {
        for (const SaleLine &line : saleLines) {
            if (!isRoundingTextLine(line))
                continue;
            const double amount = NullToZero(line.Amount).toDouble();
            SaleLine rounding = line;
            rounding.ProductID = RoundingItem;
            rounding.Description = QStringLiteral("Avrunding fra BrastelPOS");
            rounding.Qty = amount < 0 ? -1.0 : 1.0;
            rounding.Discount = 0.0;
            setLine(doc, rounding, counter, branch);
            how.roundingOnDocument = true;
        }
    }

    // F.
    if (doc.Add() != 0) {
        tell((branch.completed ? QStringLiteral("Fikk ikke lagt til bong ")
                               : QStringLiteral("Fikk ikke lagt til dokument "))
             + signPosition(ID));
        doc.SaveXML(QDir(s.programFolder)
                        .filePath(QStringLiteral("SAP_ERR_%1_%2.xml").arg(plainDigits(SalesType), plainDigits(ID))));
        s.DayEndFailed = true;
    } else {
        doc.GetByKey(company.GetNewObjectCode().toInt());
        // The printed flag goes on the document just added: its own number,
        // which need not be the key the company gave back.
        if (branch.completed) {
            const QString table = branch.kind == erp::BoObjectTypes::oInvoices ? QStringLiteral("OINV")
                                                                              : QStringLiteral("ORIN");
            session.oSAPRecordset->DoQuery(QStringLiteral("UPDATE %1 SET Printed = 'Y' WHERE DocNum = %2")
                                               .arg(table, plainDigits(doc.DocNum())));
        }
    }

    // G.
    const erp::ErpError last = company.GetLastError();
    if (last.code != 0) {
        tell(QStringLiteral("Found error:") + signPosition(last.code) + QLatin1Char(',') + last.text);
        s.DayEndFailed = true;
        company.StartTransaction();
    }

    // A credit sale's tenders (a deposit on it) go to the customer as a
    // completed sale's do: the invoice made of it later finds them there.
    postTenders(saleLines, ID, how);
}

bool companyHoldsRoundingItem()
{
    SapSession &session = sap();
    if (!session.oCompany)
        return false;
    auto rs = session.oCompany->GetBusinessObject<erp::Recordset>(erp::BoObjectTypes::BoRecordset);
    rs->DoQuery(QStringLiteral("SELECT * FROM OITM WHERE UPPER(ItemCode) = 'AVRUNDING'"));
    return rs->RecordCount() > 0;
}

} // namespace br
