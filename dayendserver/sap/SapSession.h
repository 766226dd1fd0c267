#pragma once

#include "erp/BusinessPartners.h"
#include "erp/Company.h"
#include "erp/Documents.h"
#include "erp/ErpRecordset.h"
#include "erp/JournalEntries.h"

#include <map>
#include <memory>
#include <set>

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
    // The sales of the run's data set that the till has not closed: left
    // out of every check and posting of the run.
    std::set<qint64> openSales;
};

SapSession &sap();
// Drops every object (tests, between cases).
void resetSapSession();

} // namespace br
