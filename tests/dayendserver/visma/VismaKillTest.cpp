#include "VismaSite.h"

#include "KillPoints.h"

#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "visma/DayEndVisma.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        lines.push_back({{"ID", id * 10 + 2}, {"SalesID", id}, {"LineNo", 3}, {"TransType", 0}, {"ProductID", "TOTAL"},
                         {"Amount", 125.0}});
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

// A start of the server and a Start on the folder, as the window makes
// them: an archive a stop left half done is finished, a data set an earlier
// run delivered is archived, and otherwise the Visma road runs it.
void start(const QString &folder, Operator &op)
{
    VismaSite site(folder, false);
    ScopedPrompt scoped(op);
    finishInterruptedArchives(site.serverDb(), folder);
    if (!findDataSetFiles(folder, QStringLiteral("K1")).complete())
        return;
    if (archiveIfPostedBefore(site.serverDb(), folder, QStringLiteral("K1")))
        return;
    DayEndVisma(QStringLiteral("K1"));
}

// What the Visma side holds after a Start: the targets, the records and the
// program folder's data-set files.
struct Outcome
{
    QByteArray orders;
    QByteArray vouchers;
    qint64 records = 0;
    QString state;
    QStringList out;
    QStringList dataSet;

    explicit Outcome(const QString &folder)
    {
        VismaSite probe(folder, false);
        orders = fileBytes(probe.orderTarget());
        vouchers = fileBytes(probe.voucherTarget());
        Database &cn = probe.serverDb();
        records = probe.scalar(cn, QStringLiteral("SELECT COUNT(*) FROM PendingFiles")).toInteger();
        state = probe.scalar(cn, QStringLiteral("SELECT State FROM DataSetRuns")).toText();
        out = QDir(probe.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        dataSet = probe.fileNames().filter(QStringLiteral("XML"));
    }

    QString text(const QStringList &told) const
    {
        return QStringLiteral("orders %1 heads, vouchers %2 batches, %3 records, state %4, out [%5], data set [%6], "
                              "told [%7]")
            .arg(orders.count("\nH;") - 1)
            .arg(vouchers.count("@WaBnd"))
            .arg(records)
            .arg(state, out.join(QStringLiteral(", ")), dataSet.join(QStringLiteral(", ")),
                 told.join(QStringLiteral(" | ")));
    }

    // Each order and voucher batch once after the old content, no work file
    // or record left.
    bool deliveredOnce() const
    {
        const std::map<QByteArray, int> once{{"", 1}, {"1", 1}, {"2", 1}}; // "" is the old "H;gammel"
        return orders.startsWith(OldOrders) && headsBySale(orders) == once && vouchers.startsWith(OldVouchers)
               && vouchers.count("@WaBnd") == 1 && records == 0
               && out == QStringList({QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")});
    }
};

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
        const Outcome after(folder);
        *why = after.text(op.told);
        const QStringList archived{QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "),
                                   QStringLiteral("K1DayEndSalesLines.XML.202402051409.ferdig ")};
        if (!after.deliveredOnce() || after.dataSet != archived || after.state != QLatin1String("archived"))
            return KillOutcome::Broken;
        return deliveredAtKill || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n" << tally.faults.join(QStringLiteral("\n")).toStdString();
    EXPECT_GT(tally.kills, 10) << tally.summary().toStdString();
    std::cout << "Visma run: " << tally.summary().toStdString() << std::endl;
}

// A data set delivered and archived whose two files are then copied back
// under their old names: a Start killed at every point, then started again,
// writes no order or voucher a second time and gives the copies done names
// of their own beside the first ones.
TEST(VismaKill, ADataSetPutBackAfterItsArchiveIsNeverWrittenAgain)
{
    QTemporaryDir root;
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] {
        const QString folder = prepareFolder(root, ++runs);
        Operator op;
        start(folder, op);
        for (const char *name : {"K1DayEndSales.XML", "K1DayEndSalesLines.XML"})
            QFile::copy(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".202402051409.ferdig ")),
                        QDir(folder).filePath(QLatin1String(name)));
        return folder;
    };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        start(folder, op);
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const bool listedAtKill = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("K1DayEndSales.XML")));
        Operator op;
        if (killed)
            start(folder, op);
        const Outcome after(folder);
        *why = after.text(op.told);
        const QStringList twice{QStringLiteral("K1DayEndSales.XML.202402051409.2.ferdig "),
                                QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "),
                                QStringLiteral("K1DayEndSalesLines.XML.202402051409.2.ferdig "),
                                QStringLiteral("K1DayEndSalesLines.XML.202402051409.ferdig ")};
        if (!after.deliveredOnce() || after.dataSet != twice || after.state != QLatin1String("archived"))
            return KillOutcome::Broken;
        return listedAtKill && killed ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
    EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    std::cout << "Visma data set put back: " << tally.summary().toStdString() << std::endl;
}
