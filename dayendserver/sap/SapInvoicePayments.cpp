#include "sap/SapInvoicePayments.h"

#include "sap/SapNumbers.h"
#include "sap/SapPaymentEntry.h"
#include "sap/SapSession.h"

#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerState.h"
#include "sales/Codes.h"

#include <QDir>

namespace br {

namespace {

// The last of the till's payment types before the named cards; 20 and the
// unnamed card keys 28 and 29 have no account.
constexpr int LastPaymentType = 19;

QDate entryDate(const Value &salesDate)
{
    return QDate::fromString(YMDToDateText(qint32(salesDate.toInteger())), QStringLiteral("dd.MM.yyyy"));
}

QString errorFileName(const erp::JournalEntries &entry, int ID)
{
    // Refused entries have no number: one file per sale keeps each of them.
    if (entry.JdtNum() <= 0)
        return QStringLiteral("SAP_ERR_JE_") + plainDigits(ID) + QStringLiteral(".xml");
    return signPosition(entry.JdtNum()) + QStringLiteral(".xml");
}

} // namespace

void PostSalePayments(int ID)
{
    SapSession &s = sap();
    if (!s.oCompany)
        return;
    s.oBP = s.oCompany->GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    s.oJournal = s.oCompany->GetBusinessObject<erp::JournalEntries>(erp::BoObjectTypes::oJournalEntries);

    auto rows = server().db->OpenRecordset(
        QStringLiteral("SELECT SalesLines.SalesDate AS LineDate, SalesLines.TransType AS LineType, "
                       "Sales.CustomerID AS Customer, SalesLines.Amount AS LineAmount "
                       "FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID "
                       "AND ((SalesLines.TransType >= ? AND SalesLines.TransType <= ?) "
                       "OR (SalesLines.TransType >= ? AND SalesLines.TransType <= ?) "
                       "OR (SalesLines.TransType = ? AND UPPER(SalesLines.ProductID) = ?)) "
                       "AND SalesLines.SalesID = ? ORDER BY SalesLines.ID"),
        {Value(code(TransTypeCode::Cash)), Value(LastPaymentType), Value(code(TransTypeCode::Card1)),
         Value(code(TransTypeCode::Card7)), Value(code(TransTypeCode::Text)), Value(QStringLiteral("AVRUNDING")),
         Value(ID)},
        dbOpenSnapshot);
    if (rows->Eof())
        return;

    erp::JournalEntries &entry = *s.oJournal;
    entry.Reference2 = s.postingReference;
    for (; !rows->Eof(); rows->MoveNext()) {
        const int type = int(rows->value(QStringLiteral("LineType")).toInteger());
        const QDate date = entryDate(rows->value(QStringLiteral("LineDate")));
        entry.TaxDate = date;
        entry.ReferenceDate = date;
        entry.StornoDate = date;
        // The rounding line squares the entry; the memo tells the payment.
        if (type != code(TransTypeCode::Text))
            entry.Memo = paymentMemo(type, ID);

        std::optional<QString> account;
        // An advance payment is the customer's money as an invoice payment is.
        if (type == code(TransTypeCode::InvoicePayment) || type == code(TransTypeCode::AdvancePayment)) {
            const QString customer = rows->value(QStringLiteral("Customer")).toText();
            s.oBP->GetByKey(customer);
            account = s.oBP->DebitorAccount;
            entry.Lines()->ShortName = customer;
        } else {
            account = paymentAccount(type);
        }
        entry.Lines()->AccountCode = paymentLineAccount(account, ID);
        const double amount = rows->value(QStringLiteral("LineAmount")).toDouble();
        entry.Lines()->Debit = debitOf(amount);
        entry.Lines()->Credit = creditOf(amount);
        entry.Lines().Add();
    }

    if (entry.Add() != 0) {
        tellPaymentRefused(ID);
        entry.SaveXML(QDir(server().programFolder).filePath(errorFileName(entry, ID)));
        server().DayEndFailed = true;
    }
    reportPaymentError();
}

} // namespace br
