#include "KillPoints.h"
#include "ScriptedPrompt.h"
#include "ServerFolder.h"

#include "base/EndProgram.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <iostream>

using namespace br;
using namespace br::test;

namespace {

// The operator of a start: reads every message.
class Operator : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        told << text;
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
    QStringList told;
};

// A program folder for each run, made from one template: the settings and
// the till's database, no database of the server's own.
class FirstStartSite
{
public:
    FirstStartSite() { m_template.makeTillDatabase(); }

    QString fresh()
    {
        const QString folder = QDir(m_runs.path()).filePath(QStringLiteral("run%1").arg(++m_count));
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("data")));
        QFile::copy(QDir(m_template.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb")),
                    QDir(folder).filePath(QStringLiteral("data/BrastelPOS.mdb")));
        writeSettings(folder);
        return folder;
    }

private:
    static void writeSettings(const QString &folder)
    {
        for (const auto &[name, content] :
             {std::pair{QStringLiteral("BrastelPOS.ini"),
                        QStringLiteral("[General]\r\nDatapath=%1\r\n").arg(QDir(folder).filePath(QStringLiteral("data")))},
              std::pair{QStringLiteral("BRDayEndServer.ini"), QStringLiteral("[General]\r\n")}}) {
            QFile out(QDir(folder).filePath(name));
            if (!out.open(QIODevice::WriteOnly) || out.write(content.toUtf8()) < 0)
                throw std::runtime_error(name.toStdString());
        }
    }

    ServerFolder m_template;
    QTemporaryDir m_runs;
    int m_count = 0;
};

QString serverDatabase(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("data/BRDayEndServer.mdb"));
}

// Whether the file holds the server's tables; `why` says what it is otherwise.
bool wholeServerDatabase(const QString &path, QString *why)
{
    try {
        Database db;
        db.open(path, Database::OpenMode::ReadOnly);
        for (const char *table : {"Sales", "SalesLines", "DataSetRuns"})
            if (!db.tableExists(QLatin1String(table))) {
                *why = QStringLiteral("no table %1").arg(QLatin1String(table));
                return false;
            }
        return true;
    } catch (const DbError &e) {
        *why = QStringLiteral("%1 - %2").arg(e.number()).arg(e.description());
        return false;
    }
}

// A start of the server on the folder, the window closed again; the text of
// the end when it ended the program.
QString startServer(const QString &folder, OperatorPrompt &op)
{
    const QString cwd = QDir::currentPath();
    ScopedPrompt scoped(op);
    const EndProgramHandler previous = setEndProgramHandler(throwProgramEnded);
    QString ended;
    try {
        Main(folder);
    } catch (const ProgramEnded &end) {
        ended = QStringLiteral("ended with %1").arg(end.exitCode);
    }
    setEndProgramHandler(previous);
    closeServerWindow();
    resetServerState();
    QDir::setCurrent(cwd);
    return ended;
}

// The data folder's files but the two databases and their SQLite files.
QStringList strayFiles(const QString &folder)
{
    QStringList stray;
    for (const QString &name : QDir(QDir(folder).filePath(QStringLiteral("data")))
                                   .entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString base = name.section(QLatin1Char('-'), 0, 0);
        if (base != QLatin1String("BrastelPOS.mdb") && base != QLatin1String("BRDayEndServer.mdb"))
            stray << name;
    }
    return stray;
}

// After a kill: a start that opens the window on a whole database of the
// server's own, with nothing of the killed start left beside it.
KillOutcome judgeRestart(const QString &folder, bool killed, bool wholeAtKill, QString *why)
{
    Operator op;
    QString ended = killed ? startServer(folder, op) : QString();
    if (!ended.isEmpty())
        ended += QStringLiteral(": ") + op.told.join(QStringLiteral(" | "));
    QString what;
    const bool whole = wholeServerDatabase(serverDatabase(folder), &what);
    const QStringList stray = strayFiles(folder);
    *why = QStringLiteral("%1; the database: %2; left [%3]")
               .arg(ended.isEmpty() ? QStringLiteral("started") : ended, whole ? QStringLiteral("whole") : what,
                    stray.join(QStringLiteral(", ")));
    if (!ended.isEmpty() || !whole || !stray.isEmpty())
        return KillOutcome::Broken;
    return wholeAtKill || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
}

const QString SalesDone = QStringLiteral("K1DayEndSales.XML.202612141805.ferdig ");
const QString LinesDone = QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ");

// A data set K1 posted (its record says so) whose run stopped between the
// two renames: its sales file has its done name, its lines file not.
void leaveArchiveHalfDone(const QString &folder)
{
    const auto file = [&](const char *name) { return QDir(folder).filePath(QLatin1String(name)); };
    for (const auto &[name, content] : {std::pair{"K1DayEndSales.XML", "sales"}, std::pair{"K1DayEndSalesLines.XML", "lines"}}) {
        QFile out(file(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) < 0)
            throw std::runtime_error(name);
    }
    const ArchivePlan plan{QStringLiteral("K1"),
                           {file("K1DayEndSales.XML"), file("K1DayEndSalesLines.XML")},
                           QDir(folder).filePath(SalesDone),
                           QDir(folder).filePath(LinesDone)};
    Database db;
    db.open(serverDatabase(folder), Database::OpenMode::Existing);
    recordRun(db, plan, QStringLiteral("hash"), QStringLiteral("Visma"), RunState::Posted);
    db.Close();
    QFile::rename(plan.files.sales, plan.salesDone);
}

} // namespace

// A run of the open window that stopped between its two renames (its data
// set no longer listed) is finished by the window's next Start, as by the
// next load: the message of the stop promised the next transfer.
TEST(ServerStartupKill, TheNextStartOfTheSameWindowFinishesAnArchiveLeftHalfDone)
{
    FirstStartSite site;
    const QString folder = site.fresh();
    Operator op;
    ScopedPrompt scoped(op);
    const QString cwd = QDir::currentPath();
    FrmServerMain &window = Main(folder);
    leaveArchiveHalfDone(folder);
    window.btStart_Click();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("K1DayEnd*")}, QDir::Files, QDir::Name),
              (QStringList{SalesDone, LinesDone}));
    Database db;
    db.open(serverDatabase(folder), Database::OpenMode::ReadOnly);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT State FROM DataSetRuns"), std::vector<Value>{}, dbOpenSnapshot)
                  ->value(0)
                  .toText(),
              QStringLiteral("archived"));
    db.Close();
    closeServerWindow();
    resetServerState();
    QDir::setCurrent(cwd);
}

// The server's first start killed at every write, rename, fsync and commit
// below its folder while it makes its own database, then started again: a
// kill leaves no file or a whole one, and the next start opens the window.
TEST(ServerStartupKill, AFirstStartKilledAtAnyPointLeavesNoFileOrAWholeOne)
{
    FirstStartSite site;
    KillSweep sweep;
    sweep.prepare = [&] { return site.fresh(); };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        const QString ended = startServer(folder, op);
        if (!ended.isEmpty())
            std::cerr << ended.toStdString() << ": " << op.told.join(QStringLiteral(" | ")).toStdString() << std::endl;
        return ended.isEmpty() ? 0 : 1;
    };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const QString path = serverDatabase(folder);
        QString what;
        const bool there = QFileInfo::exists(path);
        const bool wholeAtKill = there && wholeServerDatabase(path, &what);
        if (there && !wholeAtKill) {
            *why = QStringLiteral("a half-made file in place: ") + what;
            return KillOutcome::Broken;
        }
        return judgeRestart(folder, killed, wholeAtKill, why);
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "Server's first start: " << tally.summary().toStdString() << std::endl;
}

// An earlier version made its database in place: killed at any point of
// that, it left a file the next start could not open. Each such file is
// made again, and a whole one is kept.
TEST(ServerStartupKill, AFileAnEarlierVersionLeftHalfMadeIsMadeAgain)
{
    FirstStartSite site;
    KillSweep sweep;
    sweep.prepare = [&] { return site.fresh(); };
    sweep.scenario = [](const QString &folder) {
        Database db;
        db.open(serverDatabase(folder), Database::OpenMode::Create);
        for (const TableSpec &table : {salesTable(false), salesLinesTable(false)})
            db.CreateTable(table);
        createLedgerTable(db);
        return 0;
    };
    sweep.judge = [](const QString &folder, bool, QString *why) {
        const QString path = serverDatabase(folder);
        QString what;
        const bool wholeAtKill = QFileInfo::exists(path) && wholeServerDatabase(path, &what);
        QStringList beside;
        for (const char *suffix : {"-journal", "-wal"})
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                beside << QLatin1String(suffix);
        const QString atKill = QStringLiteral("at the kill %1 bytes [%2] %3; ")
                                   .arg(QFileInfo(path).size())
                                   .arg(beside.join(QLatin1Char(' ')), wholeAtKill ? QStringLiteral("whole") : what);
        const KillOutcome outcome = judgeRestart(folder, true, wholeAtKill, why);
        *why = atKill + *why;
        return outcome;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    std::cout << "Half-made files of an earlier version: " << tally.summary().toStdString() << std::endl;
}

// The server's first start with a failing write, sync or rename at each
// point in turn while it makes its own database: the window opens on a
// whole database, or the start ends in order with the cause told in
// Norwegian and leaves no file or a whole one; the next start opens the
// window with nothing of the failed one left beside it.
TEST(ServerStartupKill, AFirstStartStoppedByAFailingDiskIsToldAndTheNextStartOpensTheWindow)
{
    const QString Ended = QStringLiteral("(the start ended)");
    FirstStartSite site;
    FaultSweep sweep;
    sweep.prepare = [&] { return site.fresh(); };
    sweep.scenario = [Ended](const QString &folder, FaultPrompt &op) {
        if (!startServer(folder, op).isEmpty())
            op.told << Ended;
        return 0;
    };
    // A second start in the same process, the disk freed.
    sweep.goOn = [Ended](const QString &folder, FaultPrompt &op) {
        if (!startServer(folder, op).isEmpty())
            op.told << Ended;
    };
    sweep.judgeAfter = [Ended](const QString &folder, const FaultRun &run, QString *why) {
        QString what;
        const bool whole = wholeServerDatabase(serverDatabase(folder), &what);
        const QStringList stray = strayFiles(folder);
        *why = QStringLiteral("the second start %1, the database: %2; left [%3]")
                   .arg(run.toldAfter.contains(Ended) ? QStringLiteral("ended") : QStringLiteral("opened the window"),
                        whole ? QStringLiteral("whole") : what, stray.join(QStringLiteral(", ")));
        return !run.toldAfter.contains(Ended) && whole && stray.isEmpty();
    };
    sweep.judge = [Ended](const QString &folder, const FaultRun &run, QString *why) {
        const QString path = serverDatabase(folder);
        QString what;
        const bool there = QFileInfo::exists(path);
        const bool wholeAtFault = there && wholeServerDatabase(path, &what);
        const bool ended = run.told.contains(Ended);
        if ((there && !wholeAtFault) || (!ended && !wholeAtFault)) {
            *why = QStringLiteral("%1 with %2; told [%3]")
                       .arg(ended ? QStringLiteral("ended") : QStringLiteral("started"),
                            there ? QStringLiteral("a half-made file in place: ") + what : QStringLiteral("no file"),
                            run.told.join(QStringLiteral(" | ")));
            return KillOutcome::Broken;
        }
        const KillOutcome restart = judgeRestart(folder, true, wholeAtFault, why);
        *why += QStringLiteral("; told [%1]").arg(run.told.join(QStringLiteral(" | ")));
        if (restart == KillOutcome::Broken)
            return restart;
        return ended ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    for (const FaultMode &mode : faultModes()) {
        SCOPED_TRACE(mode.name);
        const FaultTally tally = runFaultSweep(withMode(sweep, mode));
        std::cout << "Server's first start, " << mode.name << ": " << tally.summary().toStdString() << std::endl;
        EXPECT_EQ(tally.broken, 0) << tally.faults.join(QLatin1Char('\n')).toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.stopped, 0);
        }
    }
}

// A start on a data set whose archive a stop left half done (its sales file
// has its done name, its lines file not), with a failing write, sync or
// rename at each point in turn: the start opens the window with the
// archive finished, or tells the operator the cause (and opens the window
// all the same, unless a database cannot be opened) and leaves it to the
// next start, which finishes it.
TEST(ServerStartupKill, AnArchiveTheStartCannotFinishIsToldAndFinishedByTheNextStart)
{
    FirstStartSite site;
    const QString &salesDone = SalesDone;
    const QString &linesDone = LinesDone;
    // The first start once; each run's folder gets the database it made.
    const QString first = site.fresh();
    {
        Operator op;
        ASSERT_TRUE(startServer(first, op).isEmpty()) << op.told.join(QStringLiteral(" | ")).toStdString();
    }
    const QDir firstData(QDir(first).filePath(QStringLiteral("data")));
    FaultSweep sweep;
    sweep.prepare = [&] {
        const QString folder = site.fresh();
        for (const QString &name : firstData.entryList({QStringLiteral("BRDayEndServer.mdb*")}, QDir::Files))
            if (!QFile::copy(firstData.filePath(name), QDir(folder).filePath(QStringLiteral("data/") + name)))
                throw std::runtime_error(name.toStdString());
        leaveArchiveHalfDone(folder);
        return folder;
    };
    // A database that cannot be opened ends the start, told.
    sweep.scenario = [](const QString &folder, FaultPrompt &op) {
        if (!startServer(folder, op).isEmpty())
            op.told << QStringLiteral("(the start ended)");
        return 0;
    };
    const auto isArchived = [&](const QString &folder) {
        return QDir(folder).entryList({QStringLiteral("K1DayEnd*")}, QDir::Files, QDir::Name)
               == QStringList{salesDone, linesDone};
    };
    const auto stateOf = [](const QString &folder) {
        Database db;
        db.open(serverDatabase(folder), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT State FROM DataSetRuns"), std::vector<Value>{},
                                   dbOpenSnapshot);
        return rs->Eof() ? QString() : rs->value(0).toText();
    };
    // A second start in the same process, the disk freed, finishes it.
    sweep.goOn = [](const QString &folder, FaultPrompt &op) {
        if (!startServer(folder, op).isEmpty())
            op.told << QStringLiteral("(the start ended)");
    };
    sweep.judgeAfter = [&](const QString &folder, const FaultRun &, QString *why) {
        *why = QStringLiteral("after a second start: %1, %2")
                   .arg(isArchived(folder) ? QStringLiteral("archived") : QStringLiteral("not archived"),
                        stateOf(folder));
        return isArchived(folder) && stateOf(folder) == QLatin1String("archived");
    };
    sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
        const auto archived = [&] { return isArchived(folder); };
        const auto state = [&] { return stateOf(folder); };
        const bool doneAtFault = archived();
        const QString stateAtFault = state();
        Operator op;
        const QString ended = startServer(folder, op);
        *why = QStringLiteral("at the fault: %1, %2; told [%3]; the next start: %4, %5, %6; told [%7]")
                   .arg(doneAtFault ? QStringLiteral("archived") : QStringLiteral("not archived"), stateAtFault,
                        run.told.join(QStringLiteral(" | ")), ended.isEmpty() ? QStringLiteral("started") : ended,
                        archived() ? QStringLiteral("archived") : QStringLiteral("not archived"), state(),
                        op.told.join(QStringLiteral(" | ")));
        if (!ended.isEmpty() || !archived() || state() != QLatin1String("archived"))
            return KillOutcome::Broken;
        return doneAtFault ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    for (const FaultMode &mode : faultModes()) {
        SCOPED_TRACE(mode.name);
        const FaultTally tally = runFaultSweep(withMode(sweep, mode));
        std::cout << "Start finishing an archive, " << mode.name << ": " << tally.summary().toStdString() << std::endl;
        EXPECT_EQ(tally.broken, 0) << tally.faults.join(QLatin1Char('\n')).toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.stopped, 0);
        }
    }
}
