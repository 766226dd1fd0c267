#include "KillPoints.h"
#include "SetupTool.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace br::test {
namespace {

// The set-up tool making a shop of one's own (--create-empty) on a disk
// that fails a write at each point in turn: it makes the shop whole, or ends
// with status 1 naming the cause in Norwegian first; run again in the same
// process with the disk freed it makes the shop whole, and no work file of
// either run is left in the folder.
class SetupFaultTest : public ::testing::Test
{
protected:
    // The tool's run on `shop`: its status and what it wrote on standard
    // error, read from a file beside the swept folder.
    static int runTool(const QString &shop, QStringList *told)
    {
        // Beside the swept folder, so that making it is no point of the run.
        const QFileInfo swept(QFileInfo(shop).absolutePath());
        const QString errors = swept.absolutePath() + QLatin1Char('/') + QFileInfo(shop).fileName()
                               + QStringLiteral("-stderr.txt");
        std::fflush(nullptr);
        const int savedErr = ::dup(STDERR_FILENO);
        const int savedOut = ::dup(STDOUT_FILENO);
        const int file = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(file, STDERR_FILENO);
        ::dup2(null, STDOUT_FILENO); // what it made, told at every point
        ::close(file);
        ::close(null);
        const int status = runSetupTool({QStringLiteral("--create-empty"), shop});
        std::fflush(nullptr);
        ::dup2(savedErr, STDERR_FILENO);
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedErr);
        ::close(savedOut);
        QFile read(errors);
        if (read.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromLocal8Bit(read.readAll()).trimmed();
            if (!text.isEmpty())
                *told << text;
        }
        return status;
    }

    // What a shop folder holds: "whole" when the settings file has every
    // key and the database its settings row and tax codes; the files beside
    // them that the tool's work left.
    struct Shop
    {
        QString state;
        QStringList left;
    };
    static Shop see(const QString &shop)
    {
        Shop s;
        QStringList wrong;
        QFile ini(QDir(shop).filePath(QStringLiteral("BrastelPOS.ini")));
        if (!ini.open(QIODevice::ReadOnly))
            wrong << QStringLiteral("no settings file");
        else if (const QByteArray text = ini.readAll();
                 !text.contains("Datapath=") || !text.contains("DayEndReportFileName=dayend.rpt"))
            wrong << QStringLiteral("settings file in part");
        const QString path = QDir(shop).filePath(QStringLiteral("BrastelPOS.mdb"));
        if (!QFile::exists(path)) {
            wrong << QStringLiteral("no database");
        } else {
            try {
                Database db;
                db.open(path, Database::OpenMode::ReadOnly);
                const auto one = [&](const char *sql) {
                    auto rs = db.OpenRecordset(QLatin1String(sql), dbOpenSnapshot);
                    return rs->Eof() ? QString() : rs->value(0).toText();
                };
                if (one("PRAGMA integrity_check") != QLatin1String("ok") || one("SELECT COUNT(*) FROM Options") != "1"
                    || one("SELECT COUNT(*) FROM Tax").toInt() < 3)
                    wrong << QStringLiteral("database not whole");
                db.Close();
            } catch (const DbError &e) {
                wrong << QStringLiteral("database: %1").arg(e.description());
            }
        }
        s.state = wrong.isEmpty() ? QStringLiteral("whole") : wrong.join(QStringLiteral(", "));
        s.left = QDir(shop).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The database's own log and index beside it are the engine's, made by
        // whoever opens it (this check too).
        s.left.removeIf([](const QString &f) {
            return f == QLatin1String("BrastelPOS.ini") || f == QLatin1String("BrastelPOS.mdb")
                || f == QLatin1String("BrastelPOS.mdb-wal") || f == QLatin1String("BrastelPOS.mdb-shm");
        });
        return s;
    }

    static void note(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    static QString noted(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(not noted)");
    }

    std::vector<std::unique_ptr<QTemporaryDir>> m_runs;
};

TEST_F(SetupFaultTest, AShopMadeOnAFailingDiskIsWholeOrToldAndMadeWholeWhenRunAgain)
{
    FaultSweep sweep;
    sweep.prepare = [this] {
        m_runs.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = m_runs.back()->filePath(QStringLiteral("swept"));
        QDir().mkpath(folder);
        return folder;
    };
    sweep.scenario = [](const QString &folder, FaultPrompt &op) {
        const QString shop = QDir(folder).filePath(QStringLiteral("butikk"));
        const int status = runTool(shop, &op.told);
        // The disk freed: the same process runs the tool again.
        disarmKillPoints();
        const Shop first = see(shop);
        QStringList toldAgain;
        const int again = runTool(shop, &toldAgain);
        note(folder + QStringLiteral("-run.txt"),
             QStringLiteral("status %1, %2, left [%3]; again status %4, told [%5]")
                 .arg(status)
                 .arg(first.state, first.left.join(u','))
                 .arg(again)
                 .arg(toldAgain.join(QStringLiteral(" | "))));
        return 0;
    };
    sweep.judge = [](const QString &folder, const FaultRun &run, QString *why) {
        const QString shop = QDir(folder).filePath(QStringLiteral("butikk"));
        const QString runs = noted(folder + QStringLiteral("-run.txt"));
        const Shop after = see(shop);
        *why = QStringLiteral("%1; at the end %2, left [%3]; told [%4]")
                   .arg(runs, after.state, after.left.join(u','), run.told.join(QStringLiteral(" | ")));
        if (after.state != QLatin1String("whole") || !after.left.isEmpty()
            || !runs.contains(QLatin1String("again status 0, told []")))
            return KillOutcome::Broken;
        if (runs.startsWith(QLatin1String("status 0, whole,")))
            return run.told.isEmpty() ? KillOutcome::Whole : KillOutcome::Broken;
        // Stopped: said so, and named the cause (the harness checks the words).
        if (!runs.startsWith(QLatin1String("status 1,")) || run.told.isEmpty())
            return KillOutcome::Broken;
        return KillOutcome::RolledBack;
    };
    // Every third point: the tool passes some 400.
    sweep.every = 3;
    expectEveryFaultMode(QStringLiteral("set-up tool"), sweep, 6);
}

} // namespace
} // namespace br::test
