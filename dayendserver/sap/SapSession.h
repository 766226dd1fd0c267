#pragma once

#include "erp/BusinessPartners.h"
#include "erp/Company.h"
#include "erp/Documents.h"
#include "erp/ErpRecordset.h"
#include "erp/JournalEntries.h"
#include "prompt/OperatorPrompt.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace br {

// The SAP road's company objects: the logged-on company of one data set's
// run and the objects the last posting left, which later steps read (the
// added document, its customer).
struct SapSession
{
    std::unique_ptr<erp::Company> oCompany;
    std::unique_ptr<erp::Documents> oDocument;
    std::unique_ptr<erp::BusinessPartners> oBP;
    std::unique_ptr<erp::Recordset> oSAPRecordset;
    std::unique_ptr<erp::JournalEntries> oJournal;
    // The reference every document and journal entry of the run carries
    // (SapPostingReference.h); empty outside a run that records its data set.
    QString postingReference;
    // The rounding account of the run when the settings have none
    // (Options.Long1): the operator's answer, asked once before the run.
    QString roundingAccount;
    // The accounts of means of payment the settings lack, by transaction
    // type: the operator's answers, asked once each before the run.
    std::map<int, QString> tenderAccounts;
    // The accounts the operator gave before the run for payment lines
    // without one, by sale and transaction type (the payment entries of
    // sales without a document: a customer without a receivable account, a
    // means of payment no setting names): nothing is asked inside the
    // company's transaction.
    std::map<std::pair<qint64, int>, QString> saleAccounts;
    // The sales of the run's data set that the till has not closed: left
    // out of every check and posting of the run.
    std::set<qint64> openSales;
    // What the postings tell the operator while the company's transaction
    // is open, in order: a box waiting there would hold the company's
    // database locked for every other user until it is answered.
    struct HeldMessage
    {
        QString text;
        MsgIcon icon;
        QString title;
    };
    std::vector<HeldMessage> heldMessages;
};

SapSession &sap();
// Drops every object (tests, between cases).
void resetSapSession();

// A message of the postings: shown at once outside the company's
// transaction, held inside it until the transaction has ended.
void tellOperator(const QString &text, MsgIcon icon, const QString &title);
// A line in the server window's log: what the run did that is worth
// knowing but asks nothing (no box waits for it).
void logSapRun(const QString &text);
// Shows, in order, what was held while the transaction was open.
void showHeldMessages();

} // namespace br
