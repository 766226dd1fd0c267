/*
 * Tests what happens to a till's two day-end files once they are posted: they get done names, and
 * a data set is posted once even if a run breaks off or the files come back. The first tests call
 * prepareArchive, which checks the folder and gives a plan, and then archiveDataSet, which renames
 * by that plan. The later ones start the server window, put postingRoad in place of the Visma
 * routine and click Start. There the run record in the database, tied to a hash of the files,
 * decides whether a listed set is posted or just archived.
 */
#include "ServerFolder.h"

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"

#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"

#include <QFile>

#include <sys/stat.h>

using namespace br;
using br::test::AsOrdinaryUser;
using br::test::RoutineRecorder;
using br::test::ServerFolder;

namespace {

// 3 March 2004 at 14:05:09: stamps "200403031409".
QDateTime archiveTime()
{
    return QDateTime(QDate(2004, 3, 3), QTime(14, 5, 9));
}

// The members are built before the constructor body runs, so folder.path() is ready there, and
// prompt stands before scoped, which is built from it. server() is shared state, so each fixture
// sets the folder and title anew.
struct ArchiveFixture
{
    ArchiveFixture()
    {
        server().programFolder = folder.path();
        server().AppTitle = QStringLiteral("Tittel");
    }
    ServerFolder folder;
    TestClock clock{archiveTime()};
    ScriptedPrompt prompt;
    ScopedPrompt scoped{prompt};
};

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

TEST(DataSetArchive, ALowerCaseDataSetKeepsItsRealNames)
{
    ArchiveFixture f;
    f.folder.addDataSet(QStringLiteral("kasse1dayendsales.xml"), QStringLiteral("kasse1dayendsaleslines.xml"));
    const auto plan = prepareArchive(f.folder.path(), QStringLiteral("kasse1"));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(archiveDataSet(*plan));
    // The done name is the file's own name with its case kept, then the stamp and ".ferdig " with
    // its closing space.
    EXPECT_EQ(f.folder.fileNames(), (QStringList{QStringLiteral("kasse1dayendsales.xml.200403031409.ferdig "),
                                                 QStringLiteral("kasse1dayendsaleslines.xml.200403031409.ferdig ")}));
    EXPECT_TRUE(dataSetEntries(f.folder.path(), matchingFiles(f.folder.path(), QString())).isEmpty());
}

TEST(DataSetArchive, ADoneNameThatIsTakenGetsACounter)
{
    ArchiveFixture f;
    // Archived at 14:17:09 the same day: the same stamp, since it has no minutes.
    f.folder.write(QStringLiteral("K1DayEndSales.XML.200403031409.ferdig "), "first");
    f.folder.write(QStringLiteral("K1DayEndSales.XML.200403031409.2.ferdig "), "second");
    f.folder.write(QStringLiteral("K1DayEndSalesLines.XML.200403031409.ferdig "), "first lines");
    // The counter runs for each file by itself: the sales file finds the plain name and .2 taken
    // and gets .3, the lines file finds just the plain name taken and gets .2.
    f.folder.addDataSet(QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML"), "third");
    const auto plan = prepareArchive(f.folder.path(), QStringLiteral("K1"));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(archiveDataSet(*plan));
    EXPECT_EQ(test::fileBytes(f.folder.file(QStringLiteral("K1DayEndSales.XML.200403031409.ferdig "))), "first");
    EXPECT_EQ(test::fileBytes(f.folder.file(QStringLiteral("K1DayEndSales.XML.200403031409.2.ferdig "))), "second");
    EXPECT_EQ(test::fileBytes(f.folder.file(QStringLiteral("K1DayEndSales.XML.200403031409.3.ferdig "))),
              "<xml sales>third");
    EXPECT_EQ(test::fileBytes(f.folder.file(QStringLiteral("K1DayEndSalesLines.XML.200403031409.2.ferdig "))),
              "<xml lines>third");
}

TEST(DataSetArchive, TheCheckFailsOnAFolderThatCannotBeWritten)
{
    ArchiveFixture f;
    f.folder.addDataSet(QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML"));
    // Renaming needs write access to the folder, not to the files, so 0555 is enough to block it.
    // Modes do not hold root back, hence the ordinary user in the block below.
    setMode(f.folder.path(), 0555);
    QString why;
    {
        AsOrdinaryUser user;
        EXPECT_FALSE(prepareArchive(f.folder.path(), QStringLiteral("K1"), &why));
    }
    // Writable again, so the K2 check below fails for want of files and not because of the mode.
    setMode(f.folder.path(), 0700);
    EXPECT_TRUE(why.contains(QStringLiteral("Programmet kan ikke skrive i mappen"))) << why.toStdString();
    EXPECT_EQ(f.folder.fileNames(), (QStringList{QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML")}));
    EXPECT_FALSE(prepareArchive(f.folder.path(), QStringLiteral("K2"), &why)) << "no files";
}

TEST(DataSetArchive, ARenameThatFailsAfterTheCheckSaysTheDataSetIsPosted)
{
    ArchiveFixture f;
    f.folder.addDataSet(QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML"));
    setMode(f.folder.path(), 0777);
    // Declared outside the block, because the plan made while the folder was writable is used
    // after the mode has changed.
    std::optional<ArchivePlan> plan;
    {
        AsOrdinaryUser user;
        plan = prepareArchive(f.folder.path(), QStringLiteral("K1"));
    }
    ASSERT_TRUE(plan);
    setMode(f.folder.path(), 0555);
    // The archive comes after the posting, so a failed rename must be told in a message that warns
    // against a second transfer. The files keep their old names.
    f.prompt.expectMessage(QStringLiteral("Datasett K1 er overført til regnskapet, men filene kunne ikke få "
                                          "arkivnavn"),
                           MsgResult::OK)
        .withTitle(QStringLiteral("Tittel"))
        .withIcon(MsgIcon::Critical);
    {
        AsOrdinaryUser user;
        EXPECT_FALSE(archiveDataSet(*plan));
    }
    setMode(f.folder.path(), 0700);
    f.prompt.verify();
    EXPECT_TRUE(f.prompt.messageTexts().front().contains(QStringLiteral("må IKKE overføres på nytt")));
    EXPECT_EQ(f.folder.fileNames(), (QStringList{QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML")}));
}

namespace {

// A road as issues of the accounting systems build it, on the server's own
// database for its "accounting system": the check, a pending record, the
// posting with its record in one transaction, then the archive. It stops
// (as a kill would) at the point it is given.
enum class StopAt { Nowhere, BeforeCommit, AfterCommit, BetweenRenames };

// A type of its own, so that EXPECT_THROW cannot take an ordinary error for the planned stop.
struct Stopped
{
};

void postingRoad(StopAt stop)
{
    ServerState &s = server();
    Database &company = *s.cnServer;
    // The table is still there when a restarted server runs this again, and its rows must be kept
    // for the count of postings.
    if (!company.tableExists(QStringLiteral("Posted")))
        company.CreateTable({QStringLiteral("Posted"),
                             {{QStringLiteral("Prefix"), FieldType::Text, 50},
                              {QStringLiteral("Content"), FieldType::Text, 200}},
                             {}});
    const auto plan = prepareArchive(s.programFolder, s.DataSetPrefix);
    ASSERT_TRUE(plan);
    const QString hash = dataSetHash(plan->files);
    // Written before BeginTrans, so a rollback leaves the pending record in place. Pending does
    // not count as posted: after BeforeCommit the data set runs again.
    recordRun(company, *plan, hash, QStringLiteral("test"), RunState::Pending);
    company.BeginTrans();
    company.Execute(QStringLiteral("INSERT INTO Posted (Prefix, Content) VALUES (?, ?)"),
                    {Value(s.DataSetPrefix), Value(QString::fromUtf8(test::fileBytes(plan->files.sales)))});
    // In the same transaction as the INSERT, so posting and record stand or fall together.
    // Recorded after the commit, a stop in between would leave a posting that no record tells of,
    // and the set could be posted twice.
    recordRun(company, *plan, hash, QStringLiteral("test"), RunState::Posted);
    if (stop == StopAt::BeforeCommit) {
        company.Rollback();
        throw Stopped{};
    }
    company.CommitTrans();
    // The record now says posted while both files still have their old names; the restart must
    // archive them without running the routine.
    if (stop == StopAt::AfterCommit)
        throw Stopped{};
    if (stop == StopAt::BetweenRenames) {
        QString why;
        // Just the sales file is renamed, which leaves the lines file for the next load to finish.
        ASSERT_TRUE(renameKeeping(plan->files.sales, plan->salesDone, &why));
        throw Stopped{};
    }
    archivePostedDataSet(company, *plan, hash, QStringLiteral("test"));
}

// Gives one text per row, such as "K1=<xml sales>day 1", so a data set posted twice shows as two
// entries.
QStringList postings(Database &company)
{
    QStringList rows;
    auto rs = company.OpenRecordset(QStringLiteral("SELECT Prefix, Content FROM Posted ORDER BY Prefix"), std::vector<Value>{},
                                    dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        rows << rs->value(0).toText() + QLatin1Char('=') + rs->value(1).toText();
    return rows;
}

// The ArchiveFixture part is built first, so the folder exists when the till database and settings
// are put in it. The setting names Visma, which makes Start call the routine that the tests
// replace.
struct RunFixture : ArchiveFixture
{
    RunFixture()
    {
        folder.makeTillDatabase();
        folder.writeStandardSettings({QStringLiteral("AccountingSystem=Visma")});
    }
    // A start of the server on the folder; the window as Main leaves it.
    FrmServerMain &start()
    {
        // Window and state go while the folder and its database stay, so a second call acts as a
        // restart. Do not use a reference from an earlier call after this; the tests assign window
        // anew.
        closeServerWindow();
        resetServerState();
        prompt.expectForm(QStringLiteral("frmMain"), [](Form &) {});
        return Main(folder.path());
    }
    void selectAll(FrmServerMain &window)
    {
        for (int i = 0; i < window.ListDayEnd.ListCount(); ++i)
            window.ListDayEnd.setSelected(i, true);
    }
    // Calls are recorded for a replaced routine too, and across restarts, so the counts cover both
    // runs of a test.
    RoutineRecorder recorder;
};

} // namespace

TEST(DataSetRuns, ARunStoppedAtAnyPointPostsTheDataSetOnce)
{
    for (const StopAt stop : {StopAt::BeforeCommit, StopAt::AfterCommit, StopAt::BetweenRenames}) {
        SCOPED_TRACE(int(stop));
        RunFixture f;
        f.folder.addDataSet(QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML"), "day 1");
        FrmServerMain *window = &f.start();
        f.recorder.replace(routines::DayEndVisma, [stop](const QString &) { postingRoad(stop); });
        f.selectAll(*window);
        EXPECT_THROW(window->btStart.click(), Stopped);

        // The restart: the data set is listed again unless its sales file
        // has its done name, and then the load finishes the archive.
        if (stop == StopAt::BetweenRenames)
            f.prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
        window = &f.start();
        if (stop == StopAt::BetweenRenames) {
            EXPECT_TRUE(window->ListDayEnd.items().isEmpty());
            EXPECT_TRUE(window->List.List(0).startsWith(QStringLiteral("Datasett K1 har fått arkivnavn etter en "
                                                                       "avbrutt kjøring")));
        } else {
            ASSERT_EQ(window->ListDayEnd.items(), QStringList{QStringLiteral("K1")});
            f.recorder.replace(routines::DayEndVisma, [](const QString &) { postingRoad(StopAt::Nowhere); });
            // In this case the record says posted but the old names are left, so Start tells of
            // the earlier run and archives the files. After BeforeCommit the posted record was
            // rolled back, and no such message comes.
            if (stop == StopAt::AfterCommit)
                f.prompt.expectMessage(QStringLiteral("Datasett K1 ble overført til regnskapet i en tidligere "
                                                      "kjøring"),
                                       MsgResult::OK);
            // Both cases end with an empty list, since the files have their done names by then.
            f.prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
            f.selectAll(*window);
            window->btStart.click();
        }
        f.prompt.verify();

        EXPECT_EQ(postings(*server().cnServer), QStringList{QStringLiteral("K1=<xml sales>day 1")});
        // Two calls after a rollback, the broken one and the full one; otherwise one, because the
        // posting had been committed.
        EXPECT_EQ(f.recorder.take().count(QStringLiteral("DayEndVisma(K1)")), stop == StopAt::BeforeCommit ? 2 : 1);
        EXPECT_EQ(f.folder.fileNames().filter(QStringLiteral(".ferdig ")),
                  (QStringList{QStringLiteral("K1DayEndSales.XML.200403031409.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.200403031409.ferdig ")}));
        EXPECT_FALSE(f.folder.fileNames().contains(QStringLiteral("K1DayEndSalesLines.XML")));
    }
}

TEST(DataSetRuns, ThreeTillsInOneFolderEachPostedOnceUnmixed)
{
    RunFixture f;
    // Each till's content carries its name, so a run that took a neighbour's files would show in
    // the posted rows.
    for (const char *till : {"kasse1", "kasse2", "kasse3"})
        f.folder.addDataSet(QLatin1String(till) + QStringLiteral("DayEndSales.XML"),
                            QLatin1String(till) + QStringLiteral("DayEndSalesLines.XML"),
                            QByteArray("sales of ") + till);
    FrmServerMain &window = f.start();
    f.recorder.replace(routines::DayEndVisma, [](const QString &) { postingRoad(StopAt::Nowhere); });
    f.selectAll(window);
    f.prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
    window.btStart.click();
    f.prompt.verify();
    EXPECT_EQ(f.recorder.calls, (QStringList{QStringLiteral("DayEndVisma(kasse1)"), QStringLiteral("DayEndVisma(kasse2)"),
                                             QStringLiteral("DayEndVisma(kasse3)")}));
    EXPECT_EQ(postings(*server().cnServer),
              (QStringList{QStringLiteral("kasse1=<xml sales>sales of kasse1"),
                           QStringLiteral("kasse2=<xml sales>sales of kasse2"),
                           QStringLiteral("kasse3=<xml sales>sales of kasse3")}));
    EXPECT_EQ(f.folder.fileNames().filter(QStringLiteral(".ferdig ")).size(), 6);
}

// Files put back under their old names after their archive (from a backup,
// say): Start names the run that posted them, runs nothing and gives them
// done names again beside the first ones.
TEST(DataSetRuns, ADataSetPutBackAfterItsArchiveIsArchivedAgainNeverRun)
{
    RunFixture f;
    f.folder.addDataSet(QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML"), "day 1");
    FrmServerMain *window = &f.start();
    f.recorder.replace(routines::DayEndVisma, [](const QString &) { postingRoad(StopAt::Nowhere); });
    f.selectAll(*window);
    f.prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
    window->btStart.click();
    // Copied, not moved: the first done names stay taken, and the copies hold the bytes of the
    // posted files, so their hash matches the recorded run.
    for (const char *name : {"K1DayEndSales.XML", "K1DayEndSalesLines.XML"})
        ASSERT_TRUE(QFile::copy(f.folder.file(QLatin1String(name) + QStringLiteral(".200403031409.ferdig ")),
                                f.folder.file(QLatin1String(name))));

    // An hour on, the time is 15:05:09 and the stamp 200403031509, so the new done names need no
    // counter.
    f.clock.advance(3600);
    window = &f.start();
    ASSERT_EQ(window->ListDayEnd.items(), QStringList{QStringLiteral("K1")});
    // The message gives the time of the run that posted, 14:05:09, not the present 15:05:09.
    f.prompt
        .expectMessage(QStringLiteral("Datasett K1 ble overført til regnskapet i en tidligere kjøring (03.03.2004 "
                                      "14:05:09), og filene fikk arkivnavn da."),
                       MsgResult::OK)
        .withTitle(test::T("Dagsoppgjør for BrastelPOS"))
        .withIcon(MsgIcon::Information);
    f.prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
    f.selectAll(*window);
    window->btStart.click();
    f.prompt.verify();

    EXPECT_EQ(postings(*server().cnServer), QStringList{QStringLiteral("K1=<xml sales>day 1")});
    EXPECT_EQ(f.recorder.take().count(QStringLiteral("DayEndVisma(K1)")), 1);
    EXPECT_EQ(f.folder.fileNames().filter(QStringLiteral("K1DayEnd")),
              (QStringList{QStringLiteral("K1DayEndSales.XML.200403031409.ferdig "),
                           QStringLiteral("K1DayEndSales.XML.200403031509.ferdig "),
                           QStringLiteral("K1DayEndSalesLines.XML.200403031409.ferdig "),
                           QStringLiteral("K1DayEndSalesLines.XML.200403031509.ferdig ")}));
    // Archiving a set without running it does not count as a failed day-end.
    EXPECT_FALSE(server().DayEndFailed);
    // Put back once more: still the date of the run that posted it.
    for (const char *name : {"K1DayEndSales.XML", "K1DayEndSalesLines.XML"})
        ASSERT_TRUE(QFile::copy(f.folder.file(QLatin1String(name) + QStringLiteral(".200403031409.ferdig ")),
                                f.folder.file(QLatin1String(name))));
    const DataSetFilePaths files = findDataSetFiles(f.folder.path(), QStringLiteral("K1"));
    // The second archive took place at 15:05:09 and must not have moved the recorded date.
    EXPECT_EQ(recordedRunDate(*server().cnServer, dataSetHash(files)), archiveTime());
}
