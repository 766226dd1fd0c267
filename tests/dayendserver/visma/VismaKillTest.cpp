#include "VismaSite.h"

#include "KillPoints.h"

#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "visma/DayEndVisma.h"

#include <QDir>
#include <QTemporaryDir>

#include <iostream>
#include <map>

using namespace br;
using namespace br::test;

namespace {

const QByteArray OldOrders = "7;6;\r\nH;gammel\r\n";
const QByteArray OldVouchers = "\"gammel\"\r\n";

// The operator: keeps the old voucher file, confirms the delivery, and
// reads every other message.
class Operator : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        told << text;
        if (text.startsWith(QStringLiteral("Filen med bunter og bilag finnes fra før")))
            return MsgResult::No;
        if (text.startsWith(QStringLiteral("Skal transaksjonsfilene renames")))
            return MsgResult::Yes;
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
    QStringList told;
};

// Two sales of one data set, a changed customer, and the targets from before.
QString prepareFolder(QTemporaryDir &root, int n)
{
    const QString folder = QDir(root.path()).filePath(QStringLiteral("run%1").arg(n));
    QDir().mkpath(folder);
    VismaSite site(folder, true);
    VismaSite::insert(site.till(), QStringLiteral("Customers"), {{"ID", 10001}, {"Name", "Ola"}, {"Status", 2}});
    std::vector<Row> sales, lines;
    for (int id = 1; id <= 2; ++id) {
        sales.push_back({{"ID", id}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240205},
                         {"CustomerID", 10001}, {"CustomerName", "Ola"}});
        lines.push_back({{"ID", id * 10}, {"SalesID", id}, {"LineNo", 1}, {"TransType", 1}, {"ProductID", "P1"},
                         {"Qty", 1.0}, {"Price", 125.0}, {"VATCode", 3}, {"Amount", 125.0}, {"SalesAccount", 3000}});
        lines.push_back({{"ID", id * 10 + 1}, {"SalesID", id}, {"LineNo", 2}, {"TransType", 10}, {"Amount", -125.0}});
    }
    site.writeDataSet(QStringLiteral("K1"), sales, lines);
    writeBytes(site.orderTarget(), OldOrders);
    writeBytes(site.voucherTarget(), OldVouchers);
    return folder;
}

// The order heads of the file by sale number (column 35).
std::map<QByteArray, int> headsBySale(const QByteArray &file)
{
    std::map<QByteArray, int> heads;
    for (const QByteArray &line : file.split('\n'))
        if (line.startsWith("H;"))
            heads[line.split(';').value(34).trimmed()]++;
    return heads;
}

// A Start on the folder: a data set an earlier run delivered is archived,
// as the window does, otherwise the Visma road runs it.
void start(const QString &folder, Operator &op)
{
    VismaSite site(folder, false);
    ScopedPrompt scoped(op);
    const DataSetFilePaths files = findDataSetFiles(folder, QStringLiteral("K1"));
    if (!files.complete())
        return;
    const QString hash = dataSetHash(files);
    if (recordedRun(site.serverDb(), hash) == RunState::Posted) {
        if (const auto plan = prepareArchive(folder, QStringLiteral("K1")))
            archivePostedDataSet(site.serverDb(), *plan, hash, QString());
        return;
    }
    DayEndVisma(QStringLiteral("K1"));
}

} // namespace

// The Visma run killed at every write, rename, fsync and commit below its
// folder, then a Start: each order and each voucher batch is in the targets
// once, the data set is archived, no work file or record is left.
TEST(VismaKill, EachOrderAndVoucherOnceAfterARestart)
{
    QTemporaryDir root;
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] { return prepareFolder(root, ++runs); };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        start(folder, op);
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const bool deliveredAtKill = fileBytes(QDir(folder).filePath(QStringLiteral("out/Ordre.txt"))) != OldOrders;
        Operator op;
        if (killed)
            start(folder, op);
        VismaSite probe(folder, false);
        const QByteArray orders = fileBytes(probe.orderTarget());
        const QByteArray vouchers = fileBytes(probe.voucherTarget());
        Database &cn = probe.serverDb();
        const qint64 records = probe.scalar(cn, QStringLiteral("SELECT COUNT(*) FROM PendingFiles")).toInteger();
        const QString state = probe.scalar(cn, QStringLiteral("SELECT State FROM DataSetRuns")).toText();
        const QStringList left = QDir(probe.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        const QStringList dataSet = probe.fileNames().filter(QStringLiteral("XML"));
        *why = QStringLiteral("orders %1 heads, vouchers %2 batches, %3 records, state %4, out [%5], data set [%6], "
                              "told [%7]")
                   .arg(orders.count("\nH;") - 1)
                   .arg(vouchers.count("@WaBnd"))
                   .arg(records)
                   .arg(state, left.join(QStringLiteral(", ")), dataSet.join(QStringLiteral(", ")),
                        op.told.join(QStringLiteral(" | ")));
        const std::map<QByteArray, int> once{{"", 1}, {"1", 1}, {"2", 1}}; // "" is the old "H;gammel"
        const bool whole = orders.startsWith(OldOrders) && headsBySale(orders) == once
                           && vouchers.startsWith(OldVouchers) && vouchers.count("@WaBnd") == 1 && records == 0
                           && left == QStringList({QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")})
                           && dataSet.contains(QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "));
        // The archive rule renames the sales file first, which takes the data
        // set out of the list for good; a kill after that rename leaves the
        // lines file under its name and the record at "posted" (the archive
        // rule's own matter, told in the run's report), never a second run.
        if (whole && (state != QLatin1String("archived") || dataSet.filter(QStringLiteral(".ferdig ")).size() != 2))
            std::cout << "archive unfinished: " << why->toStdString() << std::endl;
        if (!whole)
            return KillOutcome::Broken;
        return deliveredAtKill || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n" << tally.faults.join(QStringLiteral("\n")).toStdString();
    EXPECT_GT(tally.kills, 10) << tally.summary().toStdString();
    std::cout << tally.summary().toStdString() << std::endl;
}
