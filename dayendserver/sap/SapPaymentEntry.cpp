/*
 * Builds the two-line journal entry for one payment of a document and holds the account rules that
 * other payment postings use. paymentAccount maps a payment type to its account, with the answers
 * settled for the run taking precedence over the options; paymentLineAccount falls back on answers
 * kept per sale and then on a question to the operator, but asks nothing inside a company
 * transaction. PostPaymentEntry needs a logged-on company in sap() and reads the oDocument and oBP
 * left there before it is called. Refused entries and last errors set DayEndFailed.
 */
#include "sap/SapPaymentEntry.h"

#include "sap/SapNumbers.h"
#include "sap/SapSession.h"

#include "dayendserver/ServerState.h"
#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"
#include "erp/ChartOfAccounts.h"

#include <cmath>

namespace br {

namespace {

QString optionText(const QString &column)
{
    return server().rsOptions->value(column).toText();
}

// No account given (Cancel included) gives the account "0", which the
// company then refuses.
QString askAccountOnce(int SalesID)
{
    // Without a document in the session the question shows number 0.
    const int docNum = sap().oDocument ? sap().oDocument->DocNum() : 0;
    const QString question = QStringLiteral("Mangler kontonummer for betalingsmiddel på bong# ") + plainDigits(SalesID)
                             + QStringLiteral(". Dokument# ") + signPosition(docNum) + QStringLiteral(".\n")
                             + QStringLiteral("Hvilken balansekonto skal betalingen inn på?");
    return askCompanyAccount(question, QStringLiteral("Kontonummer"), QStringLiteral("9999")).value_or(QStringLiteral("0"));
}

} // namespace

std::optional<QString> paymentAccount(int TransType)
{
    // Looked up first, so an account the operator gave for the run wins over an empty option.
    if (const auto settled = sap().tenderAccounts.find(TransType); settled != sap().tenderAccounts.end())
        return settled->second;
    switch (TransType) {
    case code(TransTypeCode::Text):
        return sap().roundingAccount.isEmpty() ? optionText(QStringLiteral("Long1")) : sap().roundingAccount;
    case code(TransTypeCode::Cash):
    case code(TransTypeCode::Change):
        return optionText(QStringLiteral("CashAccount"));
    case code(TransTypeCode::BankCard):
        return optionText(QStringLiteral("BankAccount"));
    case code(TransTypeCode::IOU):
        return optionText(QStringLiteral("IOUAccount"));
    default:
        break;
    }
    // Type 23, for example, is 23 - 21 + 1 = 3 and reads Card3Account.
    if (TransType >= code(TransTypeCode::Card1) && TransType <= code(TransTypeCode::Card7))
        return optionText(QStringLiteral("Card%1Account").arg(TransType - code(TransTypeCode::Card1) + 1));
    // Other types, 18 for instance, have no option column; the caller must ask or send "0".
    return std::nullopt;
}

bool accountMissing(const QString &account)
{
    return isNoAccount(Value(account));
}

std::optional<QString> askCompanyAccount(const QString &question, const QString &title, const QString &preset)
{
    // Loops until the operator gives no account or one the chart holds; a text the chart lacks
    // becomes the next preset, so it can be corrected in place.
    for (QString offered = preset;;) {
        const std::optional<QString> answer = prompt().inputBox(question, title, offered);
        if (!answer || accountMissing(*answer))
            return std::nullopt;
        const QString account = answer->trimmed();
        // Without a company there is no chart to check against, so the text is accepted as typed,
        // trimmed.
        if (!sap().oCompany)
            return account;
        auto chart = sap().oCompany->GetBusinessObject<erp::ChartOfAccounts>(erp::BoObjectTypes::oChartOfAccounts);
        if (chart->GetByKey(account))
            return account;
        msgBox(QStringLiteral("Kontoen '%1' finnes ikke i regnskapet. Skriv en konto fra kontoplanen, eller Avbryt.")
                   .arg(account),
               MsgIcon::Exclamation, server().AppTitle);
        offered = account;
    }
}

QString askPaymentAccount(const std::optional<QString> &account, int SalesID)
{
    // For a type without an account, Cancel gives "0", which counts as missing, so the question
    // comes a second time; a second "0" is returned as the answer.
    const QString first = account ? *account : askAccountOnce(SalesID);
    return accountMissing(first) ? askAccountOnce(SalesID) : first;
}

QString paymentLineAccount(const std::optional<QString> &account, int SalesID, int TransType)
{
    if (account && !accountMissing(*account))
        return *account;
    const SapSession &s = sap();
    // The key is sale and type, so two rows of one type in a sale share the answer.
    if (const auto given = s.saleAccounts.find({SalesID, TransType}); given != s.saleAccounts.end())
        return given->second;
    // A question here would hold the company's database locked while it
    // waits; the run asks before its transaction.
    if (s.oCompany && s.oCompany->InTransaction())
        return account ? *account : QStringLiteral("0");
    return askPaymentAccount(account, SalesID);
}

QString paymentMemo(int TransType, int SalesID)
{
    const QString start = TransType == code(TransTypeCode::InvoicePayment) ? QStringLiteral("Betaling av faktura på salg ")
                          : TransType == code(TransTypeCode::Text)         ? QStringLiteral("Avrunding av salg ")
                                                                           : QStringLiteral("Betaling av salg ");
    return start + plainDigits(SalesID) + QStringLiteral(" fra BrastelPOS.");
}

double debitOf(double amount)
{
    // Includes 0 so that fabs also turns a -0.0 into a plain 0.
    return amount <= 0 ? std::fabs(amount) : 0;
}

double creditOf(double amount)
{
    return amount >= 0 ? std::fabs(amount) : 0;
}

void reportPaymentError()
{
    erp::Company &company = *sap().oCompany;
    const erp::ErpError error = company.GetLastError();
    if (error.code == 0)
        return;
    tellOperator(QStringLiteral("Feil:") + signPosition(error.code) + QLatin1Char(',') + error.text, MsgIcon::Exclamation,
           server().AppTitle);
    server().DayEndFailed = true;
    // The new transaction puts what the run posts afterwards inside one again, for SAPDisconnect
    // to commit or roll back.
    company.StartTransaction();
}

void tellPaymentRefused(int SalesID)
{
    tellOperator(QStringLiteral("Klarte ikke opprette betaling for bong ") + plainDigits(SalesID)
               + QStringLiteral(". Noter ned nummeret og feilmelding."),
           MsgIcon::None, programTitle());
}

void PostPaymentEntry(int TransType, double Amount, const QString &CustomerCode, int SalesID)
{
    SapSession &s = sap();
    s.oJournal = s.oCompany->GetBusinessObject<erp::JournalEntries>(erp::BoObjectTypes::oJournalEntries);
    erp::JournalEntries &entry = *s.oJournal;
    const QDate date = s.oDocument ? s.oDocument->DocDate : QDate();
    entry.TaxDate = date;
    entry.ReferenceDate = date;
    entry.StornoDate = date;
    entry.Memo = paymentMemo(TransType, SalesID);
    entry.Reference2 = s.postingReference;

    // An Amount of 100 credits the customer 100 here and debits the means of payment 100 below;
    // -100 swaps the sides, so the two lines balance.
    entry.Lines()->AccountCode = s.oBP ? s.oBP->DebitorAccount : QString();
    entry.Lines()->ShortName = CustomerCode;
    entry.Lines()->Debit = debitOf(Amount);
    entry.Lines()->Credit = creditOf(Amount);
    entry.Lines().Add();

    entry.Lines()->AccountCode = paymentLineAccount(paymentAccount(TransType), SalesID, TransType);
    // The means of payment receives what the customer pays.
    entry.Lines()->Debit = creditOf(Amount);
    entry.Lines()->Credit = debitOf(Amount);
    entry.Lines().Add();

    if (entry.Add() != 0) {
        tellPaymentRefused(SalesID);
        server().DayEndFailed = true;
    }
    reportPaymentError();
}

} // namespace br
