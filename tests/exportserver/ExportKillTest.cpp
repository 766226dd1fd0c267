#include "exportserver/FrmServer.h"

#include "AccountingServer.h"
#include "ExportServerFolder.h"
#include "KillPoints.h"
#include "ScriptedPrompt.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

// The export server killed at every write, rename, fsync and unlink of its
// files, then run again, as a scheduled task would run it the next night.
namespace br {
namespace {

using test::AccountingServer;
using test::KillOutcome;
using test::KillSweep;
using test::KillTally;

const QStringList Whole{QStringLiteral("BRPServer.ini"),     QStringLiteral("Customers.DAT"),
                        QStringLiteral("PriceMatrix.DAT"),   QStringLiteral("Product.DAT"),
                        QStringLiteral("Product.sql"),       QStringLiteral("SelBuy.DAT")};

// A run of the server on the folder outside the manual mode: its status.
int runServer(const QString &folder)
{
    const QString cwd = QDir::currentPath();
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    int status = -1;
    try {
        FrmServer form(folder);
        form.Load();
    } catch (const ProgramEnded &end) {
        status = end.exitCode;
    }
    setEndProgramHandler(before);
    QDir::setCurrent(cwd);
    return status;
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
    const QString connect = AccountingServer::instance().connectString();
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] {
        const QString folder = QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs));
        QDir().mkpath(folder);
        QString settings = QStringLiteral("[General]\r\nConnectString=%1\r\n").arg(connect);
        for (int i = 0; i < 4; ++i)
            settings += test::settingKeys[i] + u'=' + test::exportNames[i] + QStringLiteral("\r\n");
        test::writeBytes(QDir(folder).filePath(QStringLiteral("BRPServer.ini")), settings.toUtf8());
        test::writeBytes(QDir(folder).filePath(QStringLiteral("Product.sql")), test::standardProductQuery.toUtf8());
        return folder;
    };
    sweep.scenario = [](const QString &folder) { return runServer(folder); };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const QStringList atKill = entries(folder);
        const int status = killed ? runServer(folder) : 0;
        const QStringList after = entries(folder);
        QStringList rows;
        for (int i = 0; i < 4; ++i) {
            try {
                rows << QString::number(PersistedRecordset::open(QDir(folder).filePath(test::exportNames[i] + ".DAT"))
                                            .RecordCount());
            } catch (const RecordsetError &e) {
                rows << e.description();
            }
        }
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
    EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    std::cout << "Export server: " << tally.summary().toStdString() << std::endl;
}

} // namespace br
