#include "sap/DayEndSap.h"

#include "sap/SapConnection.h"
#include "sap/SapInvoicePayments.h"
#include "sap/SapPostingReference.h"
#include "sap/SapRoutines.h"
#include "sap/SapRunCheck.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"

#include "base/Helpers.h"
#include "base/NumberedError.h"
#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "sales/Codes.h"

#include <QCoreApplication>

#include <limits>
#include <unordered_map>

namespace br {

namespace {

const QString Road = QStringLiteral("SAP");

void logLine(const QString &text)
{
    logSapRun(text);
}

bool dryRun()
{
    return NullToZero(Value(server().NoDayEnd)).toDouble() == 1;
}

// What the run needs of a sale's lines: the product-line total and how many
// product lines and payment lines (invoice and advance payments) it has, each figure from the lines its
// own filter would select. The lines are those the postings then read, read
// once for the run; a field is missing only when a line needs it, as when
// the totals read the file row by row.
struct SaleLines
{
    double total = 0;
    double withoutSalesAccount = 0; // of the total: lines a completed sale leaves out
    int productLines = 0;
    int paymentLines = 0;
    bool money = false; // a row that moves money
};

std::unordered_map<qint64, SaleLines> saleTotals(const DataSetLines &file)
{
    const QString amount = QStringLiteral("Amount");
    if (file.rowCount() > 0) {
        file.requireField(QStringLiteral("SalesID"));
        file.requireField(QStringLiteral("TransType"));
    }
    // Lines without a sales account are told apart only in a file that holds the field.
    const bool accounts = file.hasFields({"ProductID", "SalesAccount"});
    std::unordered_map<qint64, SaleLines> sales;
    for (const auto &[saleId, lines] : file.sales()) {
        for (const SaleLine &line : lines) {
            if (line.TransType.isNull())
                continue;
            const double type = line.TransType.toDouble();
            if (type >= code(TransTypeCode::Product) && type <= code(TransTypeCode::ReturnToStock)) {
                file.requireField(amount);
                SaleLines &sale = sales[saleId];
                // Returned products count with their own, negative, sign.
                sale.total += line.Amount.toDouble();
                if (accounts && isLineWithoutSalesAccount(line))
                    sale.withoutSalesAccount += line.Amount.toDouble();
                ++sale.productLines;
            } else if (type == code(TransTypeCode::InvoicePayment) || type == code(TransTypeCode::AdvancePayment)) {
                ++sales[saleId].paymentLines;
            }
            if (movesMoney(line))
                sales[saleId].money = true;
        }
    }
    return sales;
}

QString companyErrorText(const QString &what)
{
    const erp::ErpError error = sap().oCompany->GetLastError();
    return QStringLiteral("%1\nSAP feilkode var %2: %3").arg(what).arg(error.code).arg(error.text);
}

// Whatever ends the run, a company it logged on to is logged off (an open
// transaction rolled back) and the sales file is let go.
struct RunEnd
{
    bool loggedOn = false;
    ~RunEnd()
    {
        server().rsDayEndSales.reset();
        sap().postingReference.clear();
        sap().roundingAccount.clear();
        sap().tenderAccounts.clear();
        sap().saleAccounts.clear();
        sap().openSales.clear();
        if (loggedOn && sap().oCompany) {
            try {
                SAPDisconnect(true);
            } catch (...) {
                sap().oCompany.reset();
            }
        }
        // What a run cut short held is still told, its transaction ended.
        try {
            showHeldMessages();
        } catch (...) {
            sap().heldMessages.clear();
        }
    }
    void logOff(bool rollBack)
    {
        loggedOn = false;
        routines::SAPDisconnect(rollBack);
    }
    // Ends the company's transaction (rolled back unless committed), then
    // tells what the postings held while it was open.
    void logOffAndTell(bool rollBack)
    {
        logOff(rollBack);
        showHeldMessages();
    }
};

// A data set that an earlier run recorded as pending and that the company
// holds under its reference was committed by that run, which stopped before
// it could record so: it is recorded as posted and archived, never posted
// again. False when the run must post it.
bool finishCommittedEarlier(const QString &prefix, const DataSetFilePaths &files, const QString &hash)
{
    ServerState &s = server();
    if (hash.isEmpty() || !pendingOnRoad(*s.cnServer, hash, Road)
        || !companyHoldsPosting(*sap().oCompany, postingReference(hash)))
        return false;
    recordRun(*s.cnServer, {prefix, files, {}, {}}, hash, Road, RunState::Posted);
    logLine(QStringLiteral("Datasett %1 ble overført til regnskapet i en tidligere kjøring som stoppet før filene "
                           "fikk arkivnavn. Det overføres ikke på nytt; filene får arkivnavn nå.")
                .arg(prefix.isEmpty() ? unnamedDataSetEntry() : prefix));
    QString why;
    if (const std::optional<ArchivePlan> plan = prepareArchive(s.programFolder, prefix, &why)) {
        if (!archivePostedDataSet(*s.cnServer, *plan, hash, Road))
            s.DayEndFailed = true;
    } else {
        prompt().messageBox(archiveFailureText({prefix, files, {}, {}}, why, true), MsgButtons::OK, MsgIcon::Critical,
                            s.AppTitle);
        s.DayEndFailed = true;
    }
    return true;
}

} // namespace

bool CheckPendingErrors()
{
    return true;
}

void DayEndSAP(const QString &Prefix)
{
    ServerState &s = server();
    const DataSetFilePaths files = findDataSetFiles(s.programFolder, Prefix);
    if (files.sales.isEmpty()) {
        logLine(QStringLiteral("Finner ikke filen med salg. Avslutter behandling av datasett."));
        return;
    }
    if (files.lines.isEmpty()) {
        logLine(QStringLiteral("Finner ikke filen med salgslinjer. Avslutter behandling av datasett."));
        return;
    }

    s.DayEndFailed = false;
    s.DayEndDeclined = false;
    s.DayEndDeclinedHow.clear();
    if (!routines::CheckPendingErrors())
        return;

    RunEnd run;
    const bool dry = dryRun();
    std::unordered_map<qint64, SaleLines> lines;
    const DataSetLines *dataSetLines = nullptr;
    try {
        s.rsDayEndSales = std::make_unique<PersistedRecordset>(PersistedRecordset::open(files.sales));
        if (s.rsDayEndSales->Eof()) {
            prompt().messageBox(QStringLiteral("Det er ingenting å overføre."), MsgButtons::OK, MsgIcon::Information,
                                s.AppTitle);
            return;
        }
        dataSetLines = &DataSetLines::read(files.lines);
        lines = saleTotals(*dataSetLines);
        // Sale numbers go on as 32-bit whole numbers: a number beyond them
        // stops the data set before anything is posted.
        for (PersistedRecordset &sales = *s.rsDayEndSales; !sales.Eof(); sales.MoveNext()) {
            const qint64 id = sales.value(QStringLiteral("ID")).toInteger();
            if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max()) {
                prompt().messageBox(QStringLiteral("Bong nr. %1 kan ikke overføres til SAP. Ingenting er "
                                                   "overført.")
                                        .arg(id),
                                    MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
                s.DayEndFailed = true;
                return;
            }
        }
    } catch (const RecordsetError &e) {
        prompt().messageBox(QStringLiteral("Datasettet kunne ikke leses, og ingenting er overført.\n%1 - %2")
                                .arg(e.number())
                                .arg(e.description()),
                            MsgButtons::OK, MsgIcon::Critical, s.AppTitle);
        s.DayEndFailed = true;
        return;
    }
    // The sales the till has not closed are told before anything is written.
    tellOpenSales(*dataSetLines, *s.rsDayEndSales, logLine);

    // Read before anything is posted: what the ledger knows the data set by.
    const QString hash = dry || !s.cnServer ? QString() : dataSetHash(files);

    if (!dry) {
        run.loggedOn = true;
        const SapLogonSettings logon{s.SAPUseTrusted, s.SAPDBUser,          s.SAPDBPassword, s.SAPServer,
                                     s.SAPCompanyDatabase, s.SAPUserName, s.SAPPassword};
        const SapLogon logged = SAPConnect(logon, s.Datapath, s.AppTitle);
        if (logged != SapLogon::LoggedOn) {
            // A missing company file or a refused logon is told by the logon
            // and fails the run; Cancel at a logon question stops it.
            run.loggedOn = false;
            sap().oCompany.reset();
            if (logged == SapLogon::Cancelled) {
                s.DayEndDeclined = true;
                s.DayEndDeclinedHow = QStringLiteral("påloggingen til SAP er avbrutt");
            } else {
                s.DayEndFailed = true;
            }
            return;
        }
    }

    if (!dry && finishCommittedEarlier(Prefix, files, hash)) {
        run.logOff(false);
        return;
    }
    // The documents and entries of this run carry the data set's reference.
    if (!dry)
        sap().postingReference = postingReference(hash);

    // The company's names of the run's customers, before the
    // synchronisation renames those the till changed.
    const std::map<QString, QString> namesBefore =
        dry ? std::map<QString, QString>{} : companyCustomerNames(*dataSetLines, *s.rsDayEndSales);

    // Master data goes outside the company transaction and is never undone.
    if (!dry)
        routines::SynchronizeWithSAP();

    // What the postings name must be in the company before the first of
    // them: a refusal halfway would roll the data set back after many
    // questions. Both are told, so that one mending serves.
    if (!dry && !companyHoldsWhatTheRunPostsOn(*dataSetLines, *s.rsDayEndSales)) {
        s.DayEndFailed = true;
        run.logOff(true);
        return;
    }
    // Lines the postings leave out are asked about once nothing can refuse
    // the data set; the operator may stop the run here.
    if (!acceptLinesWithoutSalesAccount(*dataSetLines, *s.rsDayEndSales, logLine)) {
        if (!dry)
            run.logOff(true);
        return;
    }
    // Then the customers: a number two tills made for two customers is
    // asked about, and a customer the company lacks is made from the data
    // set, as master data is, before anything is posted.
    if (!dry) {
        const std::optional<CustomerSettlement> customers =
            settleCustomers(*dataSetLines, *s.rsDayEndSales, namesBefore);
        if (!customers) {
            s.DayEndFailed = true;
            logLine(QStringLiteral("Datasett %1 er ikke overført: et kundenummer i det står trolig for to kunder, og "
                                   "kjøringen ble stoppet. Datasettet står fortsatt i listen.")
                        .arg(Prefix.isEmpty() ? unnamedDataSetEntry() : Prefix));
            run.logOff(true);
            return;
        }
        for (const QString &line : customers->log)
            logLine(line);
        if (!makeDataSetCustomers(*customers)) {
            s.DayEndFailed = true;
            run.logOff(true);
            return;
        }
    }
    // Then, with nothing left that could refuse the data set, the rounding
    // account and the accounts of the means of payment the settings lack are
    // asked, each checked against the company's chart as it is typed.
    if (!dry && (!settleRoundingAccount(*dataSetLines, *s.rsDayEndSales)
                 || !settleTenderAccounts(*dataSetLines, *s.rsDayEndSales))) {
        s.DayEndFailed = true;
        run.logOff(true);
        return;
    }
    // The accounts the payment entries lack are asked now, not inside the
    // company's transaction.
    if (!dry)
        settleSaleAccounts(*dataSetLines, *s.rsDayEndSales);

    if (!dry) {
        // The record comes before the first posting, or nothing is posted.
        try {
            if (!hash.isEmpty())
                recordRun(*s.cnServer, {Prefix, files, {}, {}}, hash, Road, RunState::Pending);
        } catch (const std::exception &) {
            const CaughtFailure failure = currentFailure();
            prompt().messageBox(
                withDetail(QStringLiteral("Kjøringen kunne ikke noteres i serverens database. Salgene er ikke overført, "
                                          "og datasettet står fortsatt i listen; start det på nytt når feilen er "
                                          "rettet."),
                           failure.number != 0 ? QStringLiteral("%1 - %2").arg(failure.number).arg(failure.description)
                                               : failure.description),
                MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
            s.DayEndFailed = true;
            run.logOff(true);
            return;
        }
    }

    // Asked before the company's transaction opens: no answer is awaited
    // while it holds the company's database. A sale the company then
    // refuses rolls the whole data set back all the same, and is told once
    // the transaction has ended.
    if (prompt().messageBox(QStringLiteral("Skal transaksjonsfilene renames og merkes som overført?"),
                            MsgButtons::YesNo, MsgIcon::Question, s.AppTitle)
        != MsgResult::Yes) {
        s.DayEndDeclined = true;
        if (!dry)
            run.logOff(true);
        return;
    }

    if (!dry) {
        sap().oCompany->StartTransaction();
        if (sap().oCompany->GetLastError().code != 0) {
            prompt().messageBox(companyErrorText(QStringLiteral("Transaksjonen i SAP kunne ikke startes, og "
                                                                "ingenting er overført.")),
                                MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
            s.DayEndFailed = true;
            run.logOff(true);
            return;
        }
    }

    PersistedRecordset &sales = *s.rsDayEndSales;
    for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
        const qint64 id = sales.value(QStringLiteral("ID")).toInteger();
        const int salesType = static_cast<int>(sales.value(QStringLiteral("SalesType")).toInteger());
        if (sap().openSales.contains(id))
            continue;
        const auto found = lines.find(id);
        const SaleLines sale = found == lines.end() ? SaleLines{} : found->second;
        // A completed sale's document holds the lines it posts.
        const double total =
            sale.total - (salesType == code(SalesTypeCode::Completed) ? sale.withoutSalesAccount : 0.0);
        if (!dry) {
            // Every sale is handed on, one without product lines with total 0.
            routines::PostSaleToSAP(static_cast<int>(id), salesType, total);
            // A sale that makes no document (a loan, say) posts its advance
            // payment with its tenders all the same, and a sale of money
            // alone (a card's cash-back) its tenders, which no document holds.
            if (postsPaymentEntry(salesType, sale.productLines > 0, sale.paymentLines > 0, sale.money))
                routines::PostSalePayments(static_cast<int>(id));
        }
    }

    if (s.DayEndFailed) {
        if (!dry)
            run.logOffAndTell(true);
        return;
    }

    // The files must be able to take their done names before anything is
    // committed; otherwise the data set would be posted and still listed.
    QString why;
    const std::optional<ArchivePlan> plan = prepareArchive(s.programFolder, Prefix, &why);
    if (!plan) {
        if (!dry)
            run.logOffAndTell(true);
        prompt().messageBox(why + QStringLiteral("\n\nIngenting er overført, og datasettet står fortsatt i listen."),
                            MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
        s.DayEndFailed = true;
        return;
    }

    if (dry) {
        if (!archiveDataSet(*plan, false, false))
            s.DayEndFailed = true;
        return;
    }

    sap().oCompany->EndTransaction(erp::BoWfTransOpt::wf_Commit);
    if (sap().oCompany->GetLastError().code != 0) {
        const QString text = companyErrorText(QStringLiteral("Transaksjonen i SAP kunne ikke lagres. Ingenting er "
                                                             "overført, og datasettet står fortsatt i listen."));
        s.DayEndFailed = true;
        run.logOffAndTell(true);
        prompt().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
        return;
    }
    // The transaction has ended: what the postings held is told now.
    showHeldMessages();
    // Archived before the logoff, so that a logoff that fails cannot leave a
    // posted data set listed.
    bool archived = false;
    try {
        if (!hash.isEmpty()) {
            recordRun(*s.cnServer, *plan, hash, Road, RunState::Posted);
            archived = archivePostedDataSet(*s.cnServer, *plan, hash, Road);
        } else {
            archived = archiveDataSet(*plan);
        }
    } catch (const std::exception &) {
        // The company has the data set: the message says so, and the next
        // run finds it there by its reference and only gives the done names.
        const CaughtFailure failure = currentFailure();
        const QString next = hash.isEmpty() ? QStringLiteral("Overfør det ikke på nytt; gi filene arkivnavn før neste "
                                                             "kjøring.")
                                            : QStringLiteral("Det får arkivnavn ved neste kjøring og overføres ikke "
                                                             "på nytt.");
        prompt().messageBox(withDetail(QStringLiteral("Salgene er overført til SAP, men datasett %1 kunne ikke merkes "
                                                      "som overført. %2")
                                           .arg(Prefix.isEmpty() ? unnamedDataSetEntry() : Prefix, next),
                                       failure.number != 0
                                           ? QStringLiteral("%1 - %2").arg(failure.number).arg(failure.description)
                                           : failure.description),
                            MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
    }
    if (!archived)
        s.DayEndFailed = true;
    run.logOff(false);
}

} // namespace br
