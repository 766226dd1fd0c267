#include "exportserver/FrmServer.h"

#include "AccountingServer.h"
#include "ExportServerFolder.h"
#include "KillPoints.h"
#include "ScriptedPrompt.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <iostream>

// The export server killed at every write, rename, fsync and unlink of its
// files, then run again, as a scheduled task would run it the next night.
namespace br {
namespace {

using test::AccountingServer;
using test::FaultMode;
using test::FaultPrompt;
using test::FaultRun;
using test::FaultSweep;
using test::FaultTally;
using test::KillOutcome;
using test::KillSweep;
using test::KillTally;

const QStringList Whole{QStringLiteral("BRPServer.ini"),     QStringLiteral("Customers.DAT"),
                        QStringLiteral("PriceMatrix.DAT"),   QStringLiteral("Product.DAT"),
                        QStringLiteral("Product.sql"),       QStringLiteral("SelBuy.DAT")};

// A run of the server on the folder outside the manual mode: its status.
// Its messages go to `op` when given, else to a script that expects none.
int runServer(const QString &folder, OperatorPrompt *op = nullptr)
{
    const QString cwd = QDir::currentPath();
    ScriptedPrompt script;
    OperatorPrompt *const previous = setPrompt(op ? op : &script);
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    int status = -1;
    try {
        FrmServer form(folder);
        form.Load();
    } catch (const ProgramEnded &end) {
        status = end.exitCode;
    }
    setEndProgramHandler(before);
    setPrompt(previous);
    QDir::setCurrent(cwd);
    return status;
}

// A folder set for the export server, with the test server's connection.
QString serverFolder(const QString &root, int run)
{
    const QString folder = QDir(root).filePath(QStringLiteral("run%1").arg(run));
    QDir().mkpath(folder);
    QString settings = QStringLiteral("[General]\r\nConnectString=%1\r\n").arg(AccountingServer::instance().connectString());
    for (int i = 0; i < 4; ++i)
        settings += test::settingKeys[i] + u'=' + test::exportNames[i] + QStringLiteral("\r\n");
    test::writeBytes(QDir(folder).filePath(QStringLiteral("BRPServer.ini")), settings.toUtf8());
    test::writeBytes(QDir(folder).filePath(QStringLiteral("Product.sql")), test::standardProductQuery.toUtf8());
    return folder;
}

// The data files' rows, or why one cannot be read.
QStringList rowCounts(const QString &folder)
{
    QStringList rows;
    for (int i = 0; i < 4; ++i) {
        try {
            rows << QString::number(PersistedRecordset::open(QDir(folder).filePath(test::exportNames[i] + ".DAT"))
                                        .RecordCount());
        } catch (const RecordsetError &e) {
            rows << e.description();
        }
    }
    return rows;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// After any kill and the next run, the folder holds the four data files,
// whole, and no work file of the killed run is left beside them.
TEST(ExportServerKill, AKilledExportLeavesNoWorkFileAfterTheNextRun)
{
    QTemporaryDir root;
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] {
        return serverFolder(root.path(), ++runs);
    };
    sweep.scenario = [](const QString &folder) { return runServer(folder); };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const QStringList atKill = entries(folder);
        const int status = killed ? runServer(folder) : 0;
        const QStringList after = entries(folder);
        const QStringList rows = rowCounts(folder);
        *why = QStringLiteral("at the kill [%1]; the next run %2: [%3], rows %4")
                   .arg(atKill.join(QStringLiteral(", ")))
                   .arg(status)
                   .arg(after.join(QStringLiteral(", ")), rows.join(QLatin1Char('/')));
        if (status != 0 || after != Whole || rows != QStringList{"2", "8", "7", "6"})
            return KillOutcome::Broken;
        return atKill == Whole || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "Export server: " << tally.summary().toStdString() << std::endl;
}

// A failing write at each point of one night's export, the data files of the
// night before in place: each file old or new and whole (the exports before
// the failing one new, the rest old), the run ended with status 1 and its
// cause in Norwegian, and the next run puts all four in place.
TEST(ExportServerKill, AnExportStoppedByAFailingDiskAtAnyPointIsToldAndTheNextRunDeliversAll)
{
    QTemporaryDir root;
    // Last night's files: one row each, which no export of tonight gives.
    RecordsetField field;
    field.name = QStringLiteral("Gammel");
    field.type = FieldType::Long;
    PersistedRecordset last({field});
    last.appendRow({Value(1)});
    const QByteArray old = last.saved(PersistFormat::ADTG);
    const QStringList fresh{"2", "8", "7", "6"};
    int runs = 0;
    for (const FaultMode &mode : test::faultModes()) {
        SCOPED_TRACE(mode.name);
        QElapsedTimer clock;
        clock.start();
        FaultSweep sweep;
        sweep.prepare = [&] {
            const QString folder = serverFolder(root.path(), ++runs);
            for (const QString &name : test::exportNames)
                test::writeBytes(QDir(folder).filePath(name + ".DAT"), old);
            return folder;
        };
        sweep.scenario = [](const QString &folder, FaultPrompt &op) {
            op.told << QStringLiteral("(status %1)").arg(runServer(folder, &op));
            return 0;
        };
        // A second export in the same process, the disk freed.
        sweep.goOn = [](const QString &folder, FaultPrompt &op) {
            op.told << QStringLiteral("(status %1)").arg(runServer(folder, &op));
        };
        sweep.judgeAfter = [&](const QString &folder, const FaultRun &run, QString *why) {
            const int status = run.toldAfter.isEmpty() ? -1 : run.toldAfter.last().mid(8).chopped(1).toInt();
            *why = QStringLiteral("the second export %1: [%2], rows %3")
                       .arg(status)
                       .arg(entries(folder).join(QStringLiteral(", ")), rowCounts(folder).join(QLatin1Char('/')));
            return status == 0 && entries(folder) == Whole && rowCounts(folder) == fresh;
        };
        sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
            const int status = run.told.last().mid(8).chopped(1).toInt();
            // Each file last night's or tonight's, the new ones first.
            const QStringList rows = rowCounts(folder);
            QStringList states;
            for (int i = 0; i < 4; ++i) {
                const QString file = QDir(folder).filePath(test::exportNames[i] + ".DAT");
                states << (test::fileBytes(file) == old ? QStringLiteral("old")
                           : rows[i] == fresh[i]        ? QStringLiteral("new")
                                                        : rows[i]);
            }
            const qsizetype delivered = states.indexOf(QStringLiteral("old")) < 0 ? 4 : states.indexOf(QStringLiteral("old"));
            KillOutcome outcome = delivered == 4 && status == 0 ? KillOutcome::Whole : KillOutcome::RolledBack;
            *why = QStringLiteral("files [%1], status %2; told [%3]")
                       .arg(states.join(QLatin1Char('/')))
                       .arg(status)
                       .arg(run.told.join(QStringLiteral(" | ")));
            if (states != QStringList(fresh.size(), "new").mid(0, delivered) + QStringList(4 - delivered, "old")
                || status != (outcome == KillOutcome::Whole ? 0 : 1))
                outcome = KillOutcome::Broken;
            // A run that stopped names what it delivered and what it left.
            if (outcome == KillOutcome::RolledBack
                && run.told.filter(QStringLiteral("Neste kjøring legger ut alle fire filene")).isEmpty())
                outcome = KillOutcome::Broken;
            const int again = runServer(folder);
            const QStringList after = entries(folder);
            if (again != 0 || after != Whole || rowCounts(folder) != fresh) {
                *why += QStringLiteral("; the next run %1: [%2], rows %3")
                            .arg(again)
                            .arg(after.join(QStringLiteral(", ")), rowCounts(folder).join(QLatin1Char('/')));
                outcome = KillOutcome::Broken;
            }
            return outcome;
        };
        const FaultTally tally = runFaultSweep(test::withMode(sweep, mode));
        std::cout << "Export server, " << mode.name << ": " << tally.summary().toStdString() << " ("
                  << clock.elapsed() << " ms)" << std::endl;
        EXPECT_EQ(tally.broken, 0) << tally.faults.join(QStringLiteral("\n")).toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.stopped, 0);
        }
    }
}

} // namespace br
