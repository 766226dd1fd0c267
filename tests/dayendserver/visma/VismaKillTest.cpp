#include "VismaSite.h"

#include "KillPoints.h"

#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "visma/DayEndVisma.h"
#include "visma/VismaRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <iostream>
#include <map>
#include <memory>

using namespace br;
using namespace br::test;

namespace {

const QByteArray OldOrders = "7;6;\r\nH;gammel\r\n";
const QByteArray OldVouchers = "\"gammel\"\r\n";
const QString KeepVouchers = QStringLiteral("Filen med bunter og bilag finnes fra før");
const QString Deliver = QStringLiteral("Skal transaksjonsfilene renames");

// The operator: keeps the old voucher file, confirms the delivery, and
// reads every other message.
class Operator : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        told << text;
        if (text.startsWith(KeepVouchers))
            return MsgResult::No;
        if (text.startsWith(Deliver))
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
void makeFolder(const QString &folder)
{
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
}

// A copy of a folder made once, as run `n`'s folder.
QString copyOf(const QString &made, QTemporaryDir &root, int n)
{
    const QString folder = QDir(root.path()).filePath(QStringLiteral("run%1").arg(n));
    for (const QString &sub : {QString(), QStringLiteral("out")}) {
        const QDir from(QDir(made).filePath(sub));
        const QDir to(QDir(folder).filePath(sub));
        QDir().mkpath(to.path());
        for (const QString &name : from.entryList(QDir::Files | QDir::Hidden))
            if (!QFile::copy(from.filePath(name), to.filePath(name)))
                throw std::runtime_error(name.toStdString());
    }
    return folder;
}

// The folder above, made once and copied for each run.
QString prepareFolder(QTemporaryDir &root, int n)
{
    static QTemporaryDir made;
    if (!QFileInfo::exists(made.filePath(QStringLiteral("BrastelPOS.mdb"))))
        makeFolder(made.path());
    return copyOf(made.path(), root, n);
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

// A prepared folder whose data set was delivered and archived, then copied
// back under its old names (from a backup, say).
// Made once and copied for each run, as prepareFolder's folder; the record
// of the delivered run names the files of the first folder, as a folder
// restored from a backup elsewhere does.
QString putBackFolder(QTemporaryDir &root, int n)
{
    static QTemporaryDir made;
    if (!QFileInfo::exists(made.filePath(QStringLiteral("BrastelPOS.mdb")))) {
        makeFolder(made.path());
        Operator op;
        start(made.path(), op);
        for (const char *name : {"K1DayEndSales.XML", "K1DayEndSalesLines.XML"})
            QFile::copy(made.filePath(QLatin1String(name) + QStringLiteral(".202402051409.ferdig ")),
                        made.filePath(QLatin1String(name)));
    }
    return copyOf(made.path(), root, n);
}

// The server opened on the folder with its window loaded (an archive a stop
// left half done is finished there), as the program starts; its Start
// selects every listed data set and runs them, and hands on what the
// window logged.
class OpenServer
{
public:
    explicit OpenServer(const QString &folder) : m_site(folder, false), m_operator(*m_before)
    {
        bindVismaRoutines();
        setVismaLog([this](const QString &line) { m_window.List.AddItem(line); });
        m_window.Show();
    }
    ~OpenServer() { setVismaLog({}); }
    OpenServer(const OpenServer &) = delete;
    OpenServer &operator=(const OpenServer &) = delete;

    QStringList start()
    {
        for (int i = 0; i < m_window.ListDayEnd.ListCount(); ++i)
            m_window.ListDayEnd.setSelected(i, true);
        m_window.btStart_Click();
        // The log's lines since the last Start (the load's with the first).
        QStringList logged;
        for (; m_logged < m_window.List.ListCount(); ++m_logged)
            logged << m_window.List.List(m_logged);
        return logged;
    }

private:
    int m_logged = 0;
    // The prompt set before the site's own scripted one: the operator's.
    OperatorPrompt *m_before = &prompt();
    VismaSite m_site;
    ScopedPrompt m_operator;
    FrmServerMain m_window;
};

// What the Visma side holds after a Start: the targets, the records and the
// program folder's data-set files.
struct Outcome
{
    QByteArray orders;
    QByteArray vouchers;
    qint64 records = 0;
    qint64 liveRecords = 0; // of those: with their work file
    QString state;
    QStringList out;
    QStringList dataSet;

    explicit Outcome(const QString &folder)
    {
        VismaSite probe(folder, false);
        orders = fileBytes(probe.orderTarget());
        vouchers = fileBytes(probe.voucherTarget());
        Database &cn = probe.serverDb();
        // The road makes the table of its records on its first run.
        if (cn.tableExists(QStringLiteral("PendingFiles"))) {
            auto rs = cn.OpenRecordset(QStringLiteral("SELECT WorkFile FROM PendingFiles"), std::vector<Value>{},
                                       dbOpenSnapshot);
            for (; !rs->Eof(); rs->MoveNext()) {
                ++records;
                if (QFileInfo::exists(rs->value(0).toText()))
                    ++liveRecords;
            }
        }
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

    // Each order and voucher batch once after the old content.
    bool targetsOnce() const
    {
        const std::map<QByteArray, int> once{{"", 1}, {"1", 1}, {"2", 1}}; // "" is the old "H;gammel"
        return orders.startsWith(OldOrders) && headsBySale(orders) == once && vouchers.startsWith(OldVouchers)
               && vouchers.count("@WaBnd") == 1;
    }
    // And no work file or record left.
    bool deliveredOnce() const
    {
        return targetsOnce() && records == 0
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
    if (!tally.sampled) {
        EXPECT_GT(tally.kills, 10) << tally.summary().toStdString();
    }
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
    sweep.prepare = [&] { return putBackFolder(root, ++runs); };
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
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "Visma data set put back: " << tally.summary().toStdString() << std::endl;
}

namespace {

// The run of the fault sweeps, opened before any point counts.
std::unique_ptr<OpenServer> opened;

QString integrity(const QString &path)
{
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    auto rs = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"), std::vector<Value>{}, dbOpenSnapshot);
    return rs->Eof() ? QString() : rs->value(0).toText();
}

// Files of the program folder that are neither the databases nor the data set.
QStringList strayFiles(const QString &folder)
{
    QStringList stray;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!name.startsWith(QLatin1String("BrastelPOS.mdb")) && !name.startsWith(QLatin1String("BRDayEndServer.mdb"))
            && !name.startsWith(QLatin1String("K1DayEndSales")))
            stray << name;
    return stray;
}

// What the texts of a run say was delivered, against what the targets held
// when it ended; empty when they agree.
QString toldWrong(const QStringList &told, bool orders, bool vouchers, bool whole)
{
    for (const QString &text : told) {
        const bool both = text.contains(QStringLiteral("Ordrefilen og bilagsfilen er levert"));
        const bool ordersOnly = text.contains(QStringLiteral("er levert, men bilagsfilen"));
        const bool none = text.contains(QStringLiteral("Ingen av filene er levert"))
                          || text.contains(QStringLiteral("Ingen filer er levert"))
                          || text.contains(QStringLiteral("er ikke overført"), Qt::CaseInsensitive)
                          || text.contains(QStringLiteral("ingenting er overført"), Qt::CaseInsensitive);
        const bool done = text.contains(QStringLiteral(" er ferdig behandlet, "));
        if ((both && !(orders && vouchers)) || (ordersOnly && !(orders && !vouchers)) || (none && (orders || vouchers))
            || (done && !whole))
            return QStringLiteral("told what is not so: ") + text;
    }
    return QString();
}

// A Start stopped by a fault: the databases whole, no order or voucher batch
// twice, every text of the run true of what the targets held, and either
// the data set done whole (delivered once, archived, logged done) or still
// to do, the operator told; then a second Start with nothing failing leaves
// it delivered once and archived under `archived`. `putBack`: the targets
// held the delivery before the run, which must leave them as they were.
KillOutcome judgeFault(const QString &folder, const FaultRun &run, const QStringList &archived, bool putBack,
                       QString *why)
{
    const Outcome at(folder);
    const QString dbs = integrity(QDir(folder).filePath(QStringLiteral("BRDayEndServer.mdb"))) + QLatin1Char('/')
                        + integrity(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")));
    *why = QStringLiteral("at the fault: %1, databases %2").arg(at.text(run.told), dbs);
    const bool orders = at.orders != OldOrders;
    const bool vouchers = at.vouchers != OldVouchers;
    // A record whose removal failed after its file was delivered is dropped
    // by the next run.
    const bool whole = at.targetsOnce() && at.dataSet == archived && at.state == QLatin1String("archived");
    bool once = true;
    for (const auto &[sale, count] : headsBySale(at.orders))
        once = once && count == 1;
    if (dbs != QLatin1String("ok/ok") || !once || at.vouchers.count("@WaBnd") > 1)
        return KillOutcome::Broken;
    if (putBack && !at.targetsOnce())
        return KillOutcome::Broken;
    if (const QString wrong = toldWrong(run.told, orders, vouchers, whole); !wrong.isEmpty()) {
        *why = wrong + QStringLiteral("; ") + *why;
        return KillOutcome::Broken;
    }

    Operator op;
    {
        ScopedPrompt scoped(op);
        OpenServer server(folder);
        op.told << server.start();
    }
    const Outcome after(folder);
    const QStringList stray = strayFiles(folder);
    *why += QStringLiteral("; after a second Start: %1, left [%2]").arg(after.text(op.told), stray.join(", "));
    // A record left without its file (its removal failed after the
    // delivery) is dropped by the road's next run.
    if (!after.targetsOnce() || after.liveRecords != 0
        || after.out != QStringList({QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")})
        || after.dataSet != archived || after.state != QLatin1String("archived") || !stray.isEmpty())
        return KillOutcome::Broken;
    return whole ? KillOutcome::Whole : KillOutcome::RolledBack;
}

FaultSweep vismaFaultSweep(const std::function<QString()> &prepare, const QStringList &archived, bool putBack)
{
    FaultSweep sweep;
    sweep.prepare = prepare;
    sweep.open = [](const QString &folder) { opened = std::make_unique<OpenServer>(folder); };
    sweep.scenario = [](const QString &, FaultPrompt &op) {
        op.answer(KeepVouchers, MsgResult::No).answer(Deliver, MsgResult::Yes);
        op.told << opened->start();
        return 0;
    };
    // A second Start in the same server, the disk freed.
    sweep.goOn = [](const QString &, FaultPrompt &op) {
        op.told << opened->start();
        opened.reset();
    };
    sweep.judgeAfter = [archived](const QString &folder, const FaultRun &run, QString *why) {
        const Outcome after(folder);
        const QStringList stray = strayFiles(folder);
        const QString dbs = integrity(QDir(folder).filePath(QStringLiteral("BRDayEndServer.mdb"))) + QLatin1Char('/')
                            + integrity(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")));
        const QString wrong = toldWrong(run.toldAfter, true, true, true);
        *why = QStringLiteral("%1%2, databases %3, left [%4]")
                   .arg(wrong.isEmpty() ? QString() : wrong + QStringLiteral("; "), after.text(run.toldAfter), dbs,
                        stray.join(QStringLiteral(", ")));
        return after.targetsOnce() && after.liveRecords == 0
               && after.out == QStringList({QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")})
               && after.dataSet == archived && after.state == QLatin1String("archived") && stray.isEmpty()
               && dbs == QLatin1String("ok/ok") && wrong.isEmpty();
    };
    sweep.judge = [archived, putBack](const QString &folder, const FaultRun &run, QString *why) {
        return judgeFault(folder, run, archived, putBack, why);
    };
    return sweep;
}

} // namespace

// A Start with a failing write, sync or rename at each point in turn: the
// data set is delivered once and archived, or still listed with the cause
// told in Norwegian and no text saying more was delivered than was; a
// second Start delivers each order and voucher batch once.
TEST(VismaKill, AStartStoppedByAFailingDiskAtAnyPointIsToldAndDoneOnceAfter)
{
    QTemporaryDir root;
    int runs = 0;
    const QStringList archived{QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.202402051409.ferdig ")};
    const FaultSweep sweep = vismaFaultSweep([&] { return prepareFolder(root, ++runs); }, archived, false);
    expectEveryFaultMode(QStringLiteral("Visma Start"), sweep);
}

// The same for a data set put back after its archive: nothing is written to
// the targets again, and the copies get done names of their own, now or at
// the second Start.
TEST(VismaKill, ADataSetPutBackAndStoppedByAFailingDiskIsNeverWrittenAgain)
{
    QTemporaryDir root;
    int runs = 0;
    const QStringList twice{QStringLiteral("K1DayEndSales.XML.202402051409.2.ferdig "),
                            QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "),
                            QStringLiteral("K1DayEndSalesLines.XML.202402051409.2.ferdig "),
                            QStringLiteral("K1DayEndSalesLines.XML.202402051409.ferdig ")};
    const FaultSweep sweep = vismaFaultSweep([&] { return putBackFolder(root, ++runs); }, twice, true);
    expectEveryFaultMode(QStringLiteral("Visma data set put back"), sweep);
}
