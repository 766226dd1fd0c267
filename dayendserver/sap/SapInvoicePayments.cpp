/*
 * Decides which sales are posted as a journal entry of their payment rows, and builds that entry.
 * The predicates sort a sale's lines into products, invoice or advance payments and rows that move
 * money, and one boolean rule turns those marks into the decision. PostSalePayments then takes the
 * sale's rows from the data set's lines file, adds customer and date from the sales recordset, and
 * writes one entry line per row. It shares the company objects, the posting reference and the
 * failure flag with the rest of the run through sap() and server().
 */
#include "sap/SapInvoicePayments.h"

#include "sap/SapNumbers.h"
#include "sap/SapPaymentEntry.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"

#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerState.h"
#include "base/Helpers.h"
#include "recordset/PersistedRecordset.h"
#include "sales/Codes.h"

#include <QDir>

namespace br {

namespace {

// The last of the till's payment types before the named cards; 20 and the
// unnamed card keys 28 and 29 have no account.
constexpr int LastPaymentType = 19;

// The date travels as text between the two conversions, so the pattern here must match what
// YMDToDateText writes; text that does not parse gives an invalid QDate, not an error.
QDate entryDate(const Value &salesDate)
{
    return QDate::fromString(YMDToDateText(qint32(salesDate.toInteger())), QStringLiteral("dd.MM.yyyy"));
}

QString errorFileName(const erp::JournalEntries &entry, int ID)
{
    // Refused entries have no number: one file per sale keeps each of them.
    if (entry.JdtNum() <= 0)
        return QStringLiteral("SAP_ERR_JE_") + plainDigits(ID) + QStringLiteral(".xml");
    // The sign position puts a blank before the number, so entry 57 is saved as " 57.xml".
    return signPosition(entry.JdtNum()) + QStringLiteral(".xml");
}

} // namespace

bool isPaymentRow(const SaleLine &line)
{
    const int type = line.transType();
    if (type >= code(TransTypeCode::Cash) && type <= LastPaymentType)
        return true;
    if (type >= code(TransTypeCode::Card1) && type <= code(TransTypeCode::Card7))
        return true;
    // A text line counts only as rounding, recognised by its product ID in upper or lower case;
    // other text lines stay out of the entry.
    return type == code(TransTypeCode::Text) && line.ProductID.toText().toUpper() == QLatin1String("AVRUNDING");
}

bool movesMoney(const SaleLine &line)
{
    return isPaymentRow(line) && line.transType() != code(TransTypeCode::Text)
           && NullToZero(line.Amount).toDouble() != 0;
}

bool postsPaymentEntry(int salesType, bool products, bool payments, bool money)
{
    const bool document = salesType == code(SalesTypeCode::Completed) || salesType == code(SalesTypeCode::Credit);
    // A completed sale with a product and an advance payment gives false here, while a loan with
    // the same lines gives true because it makes no document.
    if (payments)
        return !products || !document;
    return document && !products && money;
}

bool postsPaymentEntry(int salesType, const std::vector<SaleLine> &lines)
{
    bool products = false;
    bool payments = false;
    bool money = false;
    for (const SaleLine &line : lines) {
        const int type = line.transType();
        products = products || type == code(TransTypeCode::Product) || type == code(TransTypeCode::ReturnToStock);
        payments = payments || type == code(TransTypeCode::InvoicePayment)
                   || type == code(TransTypeCode::AdvancePayment);
        money = money || movesMoney(line);
    }
    return postsPaymentEntry(salesType, products, payments, money);
}

namespace {

// What the entry takes from the sale's row in the data set.
struct SaleOfDataSet
{
    QString customer;
    Value date;
};

// The run stands on the sale; a caller that does not is served all the
// same, and the cursor is put back where it stood.
SaleOfDataSet saleOfDataSet(int ID)
{
    PersistedRecordset *sales = server().rsDayEndSales.get();
    if (!sales)
        return {};
    const auto of = [&sales]() {
        return SaleOfDataSet{sales->value(QStringLiteral("CustomerID")).toText(),
                             sales->value(QStringLiteral("SalesDate"))};
    };
    if (!sales->Eof() && !sales->Bof() && sales->value(QStringLiteral("ID")).toInteger() == ID)
        return of();
    // -1 marks a cursor on no row; otherwise the position is replayed below as that many steps
    // from the first row.
    const qint64 stood = sales->Eof() || sales->Bof() ? -1 : sales->AbsolutePosition();
    SaleOfDataSet found;
    if (sales->RecordCount() > 0) {
        for (sales->MoveFirst(); !sales->Eof(); sales->MoveNext()) {
            if (sales->value(QStringLiteral("ID")).toInteger() == ID) {
                found = of();
                break;
            }
        }
    }
    if (stood >= 0) {
        sales->MoveFirst();
        for (qint64 i = 0; i < stood && !sales->Eof(); ++i)
            sales->MoveNext();
    }
    return found;
}

} // namespace

void PostSalePayments(int ID)
{
    SapSession &s = sap();
    if (!s.oCompany)
        return;
    s.oBP = s.oCompany->GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    s.oJournal = s.oCompany->GetBusinessObject<erp::JournalEntries>(erp::BoObjectTypes::oJournalEntries);

    // The rows are kept as pointers, so the lines that linesOf hands out must outlive the loop
    // that builds the entry.
    std::vector<const SaleLine *> rows;
    for (const SaleLine &line : DataSetLines::of(dataSetLinesPath()).linesOf(ID))
        if (isPaymentRow(line))
            rows.push_back(&line);
    if (rows.empty())
        return;
    const SaleOfDataSet sale = saleOfDataSet(ID);

    erp::JournalEntries &entry = *s.oJournal;
    entry.Reference2 = s.postingReference;
    for (const SaleLine *row : rows) {
        const int type = row->transType();
        const QDate date = entryDate(row->SalesDate.isNull() ? sale.date : row->SalesDate);
        entry.TaxDate = date;
        entry.ReferenceDate = date;
        entry.StornoDate = date;
        // The rounding line squares the entry; the memo tells the payment.
        if (type != code(TransTypeCode::Text))
            entry.Memo = paymentMemo(type, ID);

        std::optional<QString> account;
        // An advance payment is the customer's money as an invoice payment is.
        if (type == code(TransTypeCode::InvoicePayment) || type == code(TransTypeCode::AdvancePayment)) {
            s.oBP->GetByKey(sale.customer);
            account = s.oBP->DebitorAccount;
            entry.Lines()->ShortName = sale.customer;
        } else {
            account = paymentAccount(type);
        }
        entry.Lines()->AccountCode = paymentLineAccount(account, ID, type);
        // With an invoice payment of 249.60, cash of -250 and rounding of 0.40, the customer is
        // credited 249.60, cash is debited 250 and rounding is credited 0.40: both sides come to
        // 250.
        const double amount = NullToZero(row->Amount).toDouble();
        entry.Lines()->Debit = debitOf(amount);
        entry.Lines()->Credit = creditOf(amount);
        entry.Lines().Add();
    }

    if (entry.Add() != 0) {
        tellPaymentRefused(ID);
        entry.SaveXML(QDir(server().programFolder).filePath(errorFileName(entry, ID)));
        server().DayEndFailed = true;
    }
    // Runs after a successful add too: a last error the company still holds fails the day-end even
    // when Add returned 0.
    reportPaymentError();
}

} // namespace br
