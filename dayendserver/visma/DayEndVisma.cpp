#include "visma/DayEndVisma.h"

#include "accounting/AccountingWorkFile.h"
#include "accounting/MasterDataRecords.h"
#include "base/Clock.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "base/NumberedError.h"
#include "dayendfiles/AccountsWaiting.h"
#include "dayendfiles/DayEndError.h"
#include "dayendfiles/DayEndOmissions.h"
#include "dayendfiles/DayEndWorkFile.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "dayendserver/DataSetCustomers.h"
#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sales/TableColumns.h"
#include "visma/VismaRecords.h"

#include <QFileInfo>

#include <memory>

namespace br {

namespace {

const QString Road = QStringLiteral("Visma");

std::function<void(const QString &)> &logSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

std::function<void(const QString &)> &deliveryHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void log(const QString &line)
{
    if (logSink())
        logSink()(line);
}

QString entryOf(const QString &prefix)
{
    return prefix.isEmpty() ? unnamedDataSetEntry() : prefix;
}

// The server keeps the records of its work files as the till does, in its
// own database.
void ensurePendingTable(Database &cn)
{
    if (cn.tableExists(QStringLiteral("PendingFiles")))
        return;
    using namespace columns;
    cn.CreateTable({QStringLiteral("PendingFiles"),
                    {text("WorkFile", FreeTextSize), text("TargetFile", FreeTextSize), lng("DayEndNo"),
                     text("PointID", 20), integer("State"), date("Created")},
                    {index(QStringLiteral("PrimaryKey"), {"WorkFile"})}});
}

void stop(const QString &text)
{
    ServerState &s = server();
    s.DayEndFailed = true;
    prompt().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
}

// The data set's files get their done names and its record says Archived;
// the operator has been told when a rename failed.
void archive(const QString &prefix, const QString &hash)
{
    ServerState &s = server();
    QString why;
    if (const auto plan = prepareArchive(s.programFolder, prefix, &why)) {
        if (!archivePostedDataSet(*s.cnServer, *plan, hash, Road))
            s.DayEndFailed = true;
        return;
    }
    s.DayEndFailed = true;
    prompt().messageBox(archiveFailureText({prefix, findDataSetFiles(s.programFolder, prefix), {}, {}}, why, true),
                        MsgButtons::OK, MsgIcon::Critical, s.AppTitle);
}

// A data set whose delivery an earlier run recorded (and which the records
// of its work files have since finished) is archived, never run again.
bool finishEarlierDelivery(const QString &prefix, const QString &hash)
{
    ServerState &s = server();
    if (hash.isEmpty())
        return false;
    auto rs = s.cnServer->OpenRecordset(QStringLiteral("SELECT Road FROM DataSetRuns WHERE Hash = ? AND State = ?"),
                                        {Value(hash), Value("pending")}, dbOpenSnapshot);
    if (rs->Eof() || rs->value(0).toText() != Road)
        return false;
    recordRun(*s.cnServer, {prefix, findDataSetFiles(s.programFolder, prefix), {}, {}}, hash, Road, RunState::Posted);
    log(QStringLiteral("Datasett %1 ble levert i en tidligere kjøring som stoppet før filene fikk arkivnavn. Det "
                       "overføres ikke på nytt; filene får arkivnavn nå.")
            .arg(entryOf(prefix)));
    archive(prefix, hash);
    return true;
}

// The work files of one run and their records: what the run has not handed
// to a committed delivery record goes when it ends, files first.
class RunFiles
{
public:
    RunFiles(Database &cn, qint64 voucherNo) : m_cn(cn), m_voucherNo(voucherNo) {}
    ~RunFiles() { discard(); }
    RunFiles(const RunFiles &) = delete;
    RunFiles &operator=(const RunFiles &) = delete;

    DayEndWorkFile &open(const QString &target)
    {
        m_files.push_back(std::make_unique<DayEndWorkFile>(target, [this](const QString &work, const QString &t) {
            RecordWorkFile(m_cn, work, t, qint32(m_voucherNo), vismaRecordOwner());
            m_recorded << work;
        }));
        return *m_files.back();
    }

    void discard()
    {
        if (m_committed)
            return;
        for (auto &file : m_files)
            file->discard();
        for (const QString &work : std::exchange(m_recorded, {})) {
            try {
                ForgetWorkFile(m_cn, work);
            } catch (const NumberedError &) {
                // The file is gone, so the next run drops the record.
            }
        }
    }

    // In the caller's transaction: the files are to be delivered.
    void recordDelivering()
    {
        for (auto &file : m_files)
            SetWorkFileDelivering(m_cn, file->workPath());
    }
    // After that commit: the records own the files.
    void committed()
    {
        for (auto &file : m_files)
            file->keep();
        m_recorded.clear();
        m_committed = true;
    }

private:
    Database &m_cn;
    qint64 m_voucherNo;
    std::vector<std::unique_ptr<DayEndWorkFile>> m_files;
    QStringList m_recorded;
    bool m_committed = false;
};

QString deliveryFailure(const QString &delivered, const QString &failed, const QString &why, const QString &work)
{
    QString text;
    if (delivered.isEmpty())
        text = QStringLiteral("Ingen av filene er levert. '%1' kunne ikke leveres: %2").arg(failed, why);
    else
        text = QStringLiteral("Ordrefilen '%1' er levert, men bilagsfilen '%2' er IKKE levert: %3")
                   .arg(delivered, failed, why);
    return text
           + QStringLiteral("\n\nArbeidsfilen '%1' er tatt vare på og leveres før neste Visma-overføring. "
                            "Datasettet får arkivnavn først da, og skal ikke overføres på nytt før det.")
                 .arg(work);
}

// The sales the road posts on a customer of their own (completed and
// credit sales and loans), with what each comes to and the till that made it.
std::vector<CustomerUse> customerUses(const std::vector<DataSetSale> &sales, Database &cn, const OptionsRow &options)
{
    const QString cashCustomer = NullToSpace(options.value(QStringLiteral("DefaultCustomerID"))).trimmed();
    std::vector<CustomerUse> uses;
    for (const DataSetSale &sale : sales) {
        const qint64 type = NullToZero(sale.SalesType).toInteger();
        const QString customer = NullToSpace(sale.CustomerID).trimmed();
        if ((type != 1 && type != 2 && type != 4) || customer.isEmpty() || customer == QLatin1String("0")
            || customer == cashCustomer)
            continue;
        auto total = cn.OpenRecordset(QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = ? AND "
                                                     "TransType IN (1, 2, 14, 15)"),
                                      {sale.ID}, dbOpenSnapshot);
        const double amount = total->Eof() ? 0 : NullToZero(total->value(0)).toDouble();
        uses.push_back({customer, NullToSpace(sale.CustomerName),
                        QStringLiteral("bong nr. %1 %2").arg(sale.ID.toText(), formatFixed(amount, 2)),
                        NullToSpace(sale.PointID).trimmed()});
    }
    return uses;
}

// The books as this road sees them: the register beside the server, whose
// new customers (Status 1) the till of the server's settings made.
CustomerBooks registerBooks(Database &db)
{
    const QString point = registerPoint(server().PointID);
    return {[&db, point](const QString &number) { return registerCustomer(&db, number, point); }, false,
            QStringLiteral("i kunderegisteret ved serveren")};
}

// The sales of a customer the books know by another number carry that number
// from here on, in the run's rows and in the server's tables alike.
void renumberCustomers(std::vector<DataSetSale> &sales, Database &cn, const CustomerSettlement &customers)
{
    if (customers.renumbered.empty())
        return;
    for (DataSetSale &sale : sales) {
        const QString number = NullToSpace(sale.CustomerID).trimmed();
        const QString books = customers.booksNumber(NullToSpace(sale.PointID), number);
        if (books != number)
            sale.CustomerID = Value(books);
    }
    bool points = false;
    for (const ColumnSpec &c : cn.Fields(QStringLiteral("Sales")))
        points = points || c.name.compare(QLatin1String("PointID"), Qt::CaseInsensitive) == 0;
    inTransaction(cn, [&] {
        for (const auto &[till, books] : customers.renumbered)
            cn.Execute(points ? QStringLiteral("UPDATE Sales SET CustomerID = ? WHERE TRIM(CustomerID) = ? AND "
                                               "IFNULL(TRIM(PointID), '') = ?")
                              : QStringLiteral("UPDATE Sales SET CustomerID = ? WHERE TRIM(CustomerID) = ? AND ? = ''"),
                       {Value(books), Value(till.second), Value(till.first)}, dbFailOnError);
    });
}

void runDataSet(const QString &Prefix, const DataSetFilePaths &files, const QString &hash)
{
    ServerState &s = server();
    Database &cn = *s.cnServer;
    Database &db = *s.db;

    std::vector<DataSetSale> sales = LoadDayEndXML(cn, files.sales, files.lines);
    s.DayEndFailed = false;
    s.DayEndDeclined = false;
    if (sales.empty())
        return;
    // A sale still being paid when the till wrote the data set is not posted as paid.
    for (const QString &line : openSalesText(leaveOutOpenSales(sales, cn)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        log(line);

    if (s.VoucherFileName.trimmed().isEmpty())
        throw VismaInputError(
            QStringLiteral("Innstillingen VoucherFileName i 'BrastelPOS.ini' er tom, så bilagsfilen kan ikke lages."));
    if (s.EDIFileName.trimmed().isEmpty())
        throw VismaInputError(
            QStringLiteral("Innstillingen EDIFileName i 'BrastelPOS.ini' er tom, så ordrefilen kan ikke lages."));

    const OptionsRow options = OptionsRow::read(db);
    // Money that waits for an account setting is named before anything is
    // asked or written, and the data set waits for the setting.
    if (const std::vector<LeftOutGroup> waiting = vismaAccountsWaiting(cn, options); !waiting.empty()) {
        stop(accountsWaitingText(waiting, QStringLiteral("Datasett %1 står fortsatt i listen.").arg(entryOf(Prefix))));
        log(QStringLiteral("Datasett %1 er ikke overført: penger i det venter på en konto som ikke er satt. Datasettet "
                           "står fortsatt i listen.")
                .arg(entryOf(Prefix)));
        return;
    }
    // The orders are priced before the question, so a line the run cannot
    // price stops it before the operator is asked anything.
    QByteArray orders = startOrderWorkFile(s.EDIFileName);
    writeVismaOrders(orders, sales, db, options);
    // Then the customers: a number two tills made for two customers is
    // asked about, and a customer the books know by another number takes it.
    const std::optional<CustomerSettlement> customers =
        settleDataSetCustomers(&cn, customerUses(sales, cn, options), registerBooks(db), s.AppTitle);
    if (!customers) {
        s.DayEndFailed = true;
        log(QStringLiteral("Datasett %1 er ikke overført: et kundenummer i det står trolig for to kunder, og kjøringen "
                           "ble stoppet. Datasettet står fortsatt i listen.")
                .arg(entryOf(Prefix)));
        return;
    }
    if (!customers->renumbered.empty()) {
        renumberCustomers(sales, cn, *customers);
        orders = startOrderWorkFile(s.EDIFileName);
        writeVismaOrders(orders, sales, db, options);
    }
    if (!acceptLeftOutLines(vismaLeftOutLines(cn, options), s.AppTitle)) {
        s.DayEndFailed = true;
        log(QStringLiteral("Datasett %1 er ikke overført: det har linjer som ikke blir med i bilagene, og kjøringen ble "
                           "stoppet. Datasettet står fortsatt i listen.")
                .arg(entryOf(Prefix)));
        return;
    }
    // A voucher file an earlier data set of this Start delivered holds that
    // set's vouchers, not yet taken by anyone: this set's follow them,
    // whatever Overwrite says, and nobody is asked.
    QByteArray vouchers = s.VoucherFilesOfThisStart.contains(s.VoucherFileName)
                              ? continueVoucherWorkFile(s.VoucherFileName)
                              : startVoucherWorkFile(s.VoucherFileName, s.Overwrite, s.AppTitle);
    const std::vector<WrittenRow> written = writeVismaMasterData(vouchers, db, options);
    writeDataSetCustomers(vouchers, customers->newCustomers);
    writeVismaVouchers(vouchers, cn, sales, options, DateToYMDText(clock().now().date()));

    RunFiles run(cn, NullToZero(options.value(QStringLiteral("NextVoucherNo"))).toInteger());
    DayEndWorkFile &orderFile = run.open(s.EDIFileName);
    DayEndWorkFile &voucherFile = run.open(s.VoucherFileName);
    orderFile.write(orders);
    voucherFile.write(vouchers);
    orderFile.close();
    voucherFile.close();

    // The counter moves on before the question, whatever the answer.
    db.Execute(QStringLiteral("UPDATE Options SET NextVoucherNo = IFNULL(NextVoucherNo, 0) + 1"), dbFailOnError);
    if (prompt().messageBoxWithDefault(QStringLiteral("Skal transaksjonsfilene renames og merkes som overført?"),
                                       MsgButtons::YesNo, MsgIcon::Question, s.AppTitle, MsgResult::Yes)
        != MsgResult::Yes) {
        s.DayEndDeclined = true;
        return; // the work files go with `run`
    }

    // Everything the delivery and the archive need is checked before the
    // first rename.
    CheckDeliverable(orderFile.target());
    CheckDeliverable(voucherFile.target());
    QString why;
    if (!prepareArchive(s.programFolder, Prefix, &why))
        throw VismaInputError(why + QStringLiteral("\n\nIngen filer er levert, og datasettet står fortsatt i listen."));

    inTransaction(cn, [&] {
        recordRun(cn, {Prefix, files, {}, {}}, hash, Road, RunState::Pending);
        run.recordDelivering();
        recordPostedCustomers(cn, *customers);
        for (const WrittenRow &row : written)
            if (row.kind == int(MasterDataKind::Customers) && NullToZero(row.status).toInteger() == 1)
                recordRegisterCustomer(cn, registerPoint(s.PointID), NullToSpace(row.values.at(0)),
                                       NullToSpace(row.values.at(1)));
    });
    for (const QString &line : customers->log)
        log(line);
    run.committed();

    QString delivered;
    for (DayEndWorkFile *file : {&orderFile, &voucherFile}) {
        try {
            DeliverWorkFile(file->workPath(), file->target());
        } catch (const NumberedError &e) {
            stop(deliveryFailure(delivered, file->target(), e.description(), file->workPath()));
            return;
        }
        try {
            ForgetWorkFile(cn, file->workPath());
        } catch (const NumberedError &) {
            // The work file is gone, so the next run drops the record.
        }
        delivered = file->target();
        if (deliveryHook())
            deliveryHook()(delivered);
    }
    s.VoucherFilesOfThisStart << s.VoucherFileName;
    try {
        // Rows the till could not let go of now are sent again by the next run.
        resetMasterDataStatus(db, written);
    } catch (const NumberedError &e) {
        log(QStringLiteral("Kunder, varer og priser som ble overført, kunne ikke merkes som overført. De "
                           "overføres igjen neste gang.\n%1")
                .arg(e.description()));
    }
    // Both files are delivered: whatever fails from here on, the message
    // says so, and the ledger lets the next run give the done names.
    try {
        recordRun(cn, {Prefix, files, {}, {}}, hash, Road, RunState::Posted);
        archive(Prefix, hash);
    } catch (const std::exception &) {
        const CaughtFailure failure = currentFailure();
        stop(QStringLiteral("Ordrefilen og bilagsfilen er levert, men datasett %1 kunne ikke merkes som overført. "
                            "Det får arkivnavn ved neste Visma-overføring og overføres ikke på nytt.\n%2")
                 .arg(entryOf(Prefix), failure.description));
    }
}

} // namespace

QString vismaRecordOwner()
{
    return QStringLiteral("BRDayEndServer");
}

void setVismaDeliveryHook(std::function<void(const QString &target)> hook)
{
    deliveryHook() = std::move(hook);
}

void setVismaLog(std::function<void(const QString &line)> log)
{
    logSink() = std::move(log);
}

void DayEndVisma(const QString &Prefix)
{
    ServerState &s = server();
    try {
        ensurePendingTable(*s.cnServer);
        // What a stopped run left is finished first: the targets are shared.
        if (!FinishDayEndFiles(*s.cnServer, vismaRecordOwner(), s.AppTitle, true)) {
            s.DayEndFailed = true;
            return;
        }
        const DataSetFilePaths files = findDataSetFiles(s.programFolder, Prefix);
        if (files.sales.isEmpty()) {
            log(QStringLiteral("Finner ikke filen med salg. Avslutter behandling av datasett."));
            return;
        }
        if (files.lines.isEmpty()) {
            log(QStringLiteral("Finner ikke filen med salgslinjer. Avslutter behandling av datasett."));
            return;
        }
        const QString hash = dataSetHash(files);
        if (finishEarlierDelivery(Prefix, hash))
            return;
        runDataSet(Prefix, files, hash);
    } catch (const VismaInputError &e) {
        stop(e.text());
    } catch (const NumberedError &e) {
        // Everything after the delivery is caught where it fails: here
        // nothing of this data set has been delivered.
        stop(withDetail(QStringLiteral("Datasett %1 er ikke overført, og det står fortsatt i listen. Start det på nytt "
                                       "når feilen er rettet.")
                            .arg(entryOf(Prefix)),
                        e.description()));
    }
}

} // namespace br
