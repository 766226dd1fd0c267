/*
 * Drives the server's window through its Start button and its keys, and checks which road each
 * selected data set takes, what the log says and when the day-end command runs. StartFixture sets
 * server() directly and then loads the window, so no settings file is read. The recorder notes
 * each call to a day-end routine, and a test can put its own function in a routine's place to set
 * the result flags or throw. The data sets run in turn, each with a start and an end line in the
 * log, and the command follows after the last one.
 */
#include "ServerFolder.h"

#include "KeyReach.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "db/DbError.h"

#include <QFileInfo>
#include <QThread>

using namespace br;
using br::test::RoutineRecorder;
using br::test::ServerFolder;

namespace {

// A folder with the data sets "<Uten navn>", Kasse1 and Kasse2 and the
// server's window loaded on it.
struct StartFixture
{
    // The files and the values in server() must be in place before Load, which fills the list of
    // data sets from the folder.
    explicit StartFixture(const QString &accountingSystem, const QString &command = QString())
    {
        folder.addDataSet(QStringLiteral("DayEndSales.xml"), QStringLiteral("DayEndSalesLines.xml"), "0");
        folder.addDataSet(QStringLiteral("Kasse1DayEndSales.XML"), QStringLiteral("Kasse1DayEndSalesLines.XML"), "1");
        folder.addDataSet(QStringLiteral("Kasse2DayEndSales.XML"), QStringLiteral("Kasse2DayEndSalesLines.XML"), "2");
        server().programFolder = folder.path();
        server().AccountingSystem = accountingSystem;
        server().DayEndCommand = command;
        server().AppTitle = QStringLiteral("Tittel");
        window.Load();
    }

    ServerFolder folder;
    // A clock that stands still until a test advances it, so the times in the log can be compared
    // as exact text.
    TestClock clock{QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9))};
    ScriptedPrompt prompt;
    ScopedPrompt scoped{prompt};
    RoutineRecorder recorder;
    // Declared last and so destroyed first, while the prompt, the clock and the recorder it may
    // use still exist.
    FrmServerMain window;
};

} // namespace

TEST(ServerStart, RunsTheSelectedDataSetsInListOrderAndLogsEach)
{
    StartFixture f(QStringLiteral("SAP"));
    ASSERT_EQ(f.window.ListDayEnd.items(),
              (QStringList{QStringLiteral("<Uten navn>"), QStringLiteral("Kasse1"), QStringLiteral("Kasse2")}));
    QStringList prefixesSeen;
    // The replacement runs instead of the routine, but the recorder still notes the call.
    f.recorder.replace(routines::DayEndSAP, [&](const QString &prefix) {
        prefixesSeen << server().DataSetPrefix;
        // Each finished run leaves two lines and the current one has written its first, so the
        // three runs see 1, 3 and 5 lines.
        EXPECT_EQ(f.window.List.ListCount() % 2, 1) << "the start line stands before the run";
        // Both flags are set on each run, so a failure or a No from one data set cannot carry over
        // to the next through this function.
        server().DayEndFailed = prefix == QLatin1String("Kasse2");
        server().DayEndDeclined = prefix == QLatin1String("Kasse1");
        // 61 seconds move both the minute and the second: 14:05:09 becomes 14:06:10. The end line
        // must show the later time, and the next start line the same one.
        f.clock.advance(61);
    });
    // Selected from the bottom up, so the order of the calls below can only come from the list.
    f.window.ListDayEnd.setSelected(2, true);
    f.window.ListDayEnd.setSelected(1, true);
    f.window.ListDayEnd.setSelected(0, true);
    f.window.typeKey(vbKeyReturn); // Enter is Start

    // The first data set has a name in the list only for the operator; its prefix is empty.
    EXPECT_EQ(f.recorder.calls, (QStringList{QStringLiteral("DayEndSAP()"), QStringLiteral("DayEndSAP(Kasse1)"),
                                             QStringLiteral("DayEndSAP(Kasse2)")}));
    EXPECT_EQ(prefixesSeen, (QStringList{QString(), QStringLiteral("Kasse1"), QStringLiteral("Kasse2")}));
    // A run answered No is logged as such, not as processed.
    EXPECT_EQ(f.window.List.items(),
              (QStringList{
                  QStringLiteral("Starter behandling av datasett <Uten navn>, 03.02.2024 14:05:09."),
                  QStringLiteral("Datasett <Uten navn> er ferdig behandlet, 03.02.2024 14:06:10."),
                  QStringLiteral("Starter behandling av datasett Kasse1, 03.02.2024 14:06:10."),
                  QStringLiteral("Datasett Kasse1 er ikke overført (svart Nei) og står fortsatt i listen, "
                                 "03.02.2024 14:07:11."),
                  QStringLiteral("Starter behandling av datasett Kasse2, 03.02.2024 14:07:11."),
                  QStringLiteral("DATASETT KASSE2 ER FERDIG BEHANDLET MED FEIL!, 03.02.2024 14:08:12."),
              }));
    // The list is read again; nothing was archived, so all stay, unselected.
    EXPECT_EQ(f.window.ListDayEnd.ListCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.window.ListDayEnd.Selected(i));
}

TEST(ServerStart, OnlyExactlySAPTakesTheSAPRoad)
{
    // The comparison neither trims nor ignores case, and whatever is not exactly SAP goes to
    // Visma, an empty value included.
    for (const char *system : {"sap", "Sap", "SAP ", "Visma", ""}) {
        StartFixture f{QString::fromLatin1(system)};
        f.window.ListDayEnd.setSelected(1, true);
        f.window.btStart.click();
        EXPECT_EQ(f.recorder.calls, QStringList{QStringLiteral("DayEndVisma(Kasse1)")}) << system;
    }
}

TEST(ServerStart, NothingSelectedDoesNothing)
{
    StartFixture f(QStringLiteral("SAP"), QStringLiteral("/bin/true"));
    f.folder.write(QStringLiteral("Kasse3DayEndSales.XML"), "x");
    f.window.btStart.click();
    EXPECT_TRUE(f.recorder.calls.isEmpty());
    EXPECT_EQ(f.window.List.ListCount(), 0);
    // With nothing selected Start returns before the list is read again, so the file added after
    // the load changes nothing.
    EXPECT_EQ(f.window.ListDayEnd.ListCount(), 3) << "no refresh";
}

TEST(ServerStart, ACommandThatCannotStartIsReportedOnceAfterAllRuns)
{
    StartFixture f(QStringLiteral("Visma"), QStringLiteral("/no/such/program --flag"));
    // The check made while the message is up sees both runs done: the command is tried once after
    // the last data set, not once for each.
    f.prompt.expectMessage(QStringLiteral("Kommandoen lot seg ikke kjøre"), MsgResult::OK)
        .withTitle(QStringLiteral("Tittel"))
        .withIcon(MsgIcon::Exclamation)
        .whileShown([&] { EXPECT_EQ(f.recorder.calls.size(), 2); });
    f.window.ListDayEnd.setSelected(1, true);
    f.window.ListDayEnd.setSelected(2, true);
    f.window.btStart.click();
    f.prompt.verify();
}

TEST(ServerStart, TheCommandStartsAsAProgramWithItsArguments)
{
    StartFixture f(QStringLiteral("Visma"));
    // The blank in the name is deliberate: the file appears under this name only if the quoted
    // path reaches the program as one argument.
    const QString marker = f.folder.file(QStringLiteral("ran marker"));
    // Set after the window was loaded, so Start has to read the command when it is pressed.
    server().DayEndCommand = QStringLiteral("/usr/bin/touch \"") + marker + QStringLiteral("\"");
    f.window.ListDayEnd.setSelected(1, true);
    f.window.btStart.click();
    // The program runs on its own and may finish after the click returns. The loop waits at most
    // 100 times 20 ms, 2 seconds in all.
    for (int i = 0; i < 100 && !QFileInfo::exists(marker); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// The window opens with the keys in the list of data sets and Start as
// Enter's button: the operator's habitual Enter runs what is selected (with
// nothing selected, nothing) and never ends the program; Escape does.
TEST(ServerStart, TheWindowOpensInTheDataSetListWhereEnterStarts)
{
    StartFixture f(QStringLiteral("SAP"));
    f.prompt.expectForm(QStringLiteral("frmMain"), [](Form &) {});
    f.window.Show();
    f.prompt.verify();
    EXPECT_EQ(f.window.activeControlName(), QStringLiteral("ListDayEnd"));
    EXPECT_EQ(f.window.defaultButton(), &f.window.btStart);
    // The misses are joined to one text, so a failure prints which ones they are.
    EXPECT_EQ(test::accessLetterMisses(f.window).join(u'\n').toStdString(), "");
    f.window.ListDayEnd.SetFocus();

    f.window.typeKey(vbKeyReturn);
    EXPECT_TRUE(f.recorder.calls.isEmpty());
    EXPECT_EQ(f.window.List.ListCount(), 0);
    EXPECT_FALSE(f.window.isUnloaded());

    f.window.ListDayEnd.setSelected(1, true);
    f.window.typeKey(vbKeyReturn);
    EXPECT_EQ(f.recorder.calls, QStringList{QStringLiteral("DayEndSAP(Kasse1)")});
    EXPECT_EQ(f.window.activeControlName(), QStringLiteral("ListDayEnd")) << "the keys stay for the next choice";
    EXPECT_FALSE(f.window.isUnloaded());

    f.window.typeKey(vbKeyEscape);
    EXPECT_TRUE(f.window.isUnloaded());
}

// A failure no road handles (a disk that fails a write) ends that data
// set's run in order: the operator is told its cause, the run is logged as
// failed, the next data set runs, and every data set stays listed.
TEST(ServerStart, AFailureNoRoadHandlesEndsThatRunInOrderAndTheServerGoesOn)
{
    StartFixture f(QStringLiteral("Visma"));
    // Only Kasse1 throws; Kasse2 returns normally, which shows that the loop goes on after the
    // exception.
    f.recorder.replace(routines::DayEndVisma, [&](const QString &prefix) {
        if (prefix == QLatin1String("Kasse1"))
            throw DbError(DbErr::DiskFull, QStringLiteral("Disken er full, så databasen kan ikke lagre endringen."));
    });
    // The cause stands at the end as number and text, after the advice to the operator.
    f.prompt.expectMessage("Kjøringen av datasett Kasse1 stoppet på en feil. Datasettet står fortsatt i listen; neste "
                           "kjøring fullfører det som alt er overført, og overfører ikke noe to ganger. Rett feilen og "
                           "start datasettet på nytt.\n3026 - Disken er full",
                           MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Tittel");
    f.window.ListDayEnd.setSelected(1, true);
    f.window.ListDayEnd.setSelected(2, true);
    f.window.btStart_Click();
    f.prompt.verify();
    EXPECT_EQ(f.recorder.calls, (QStringList{QStringLiteral("DayEndVisma(Kasse1)"), QStringLiteral("DayEndVisma(Kasse2)")}));
    const QStringList log = f.window.List.items();
    // Two runs give two lines each. ASSERT, because entries 1 and 3, the two end lines, are read
    // next.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("DATASETT KASSE1 ER FERDIG BEHANDLET MED FEIL!")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Datasett Kasse2 er ferdig behandlet")));
    EXPECT_EQ(f.window.ListDayEnd.ListCount(), 3);
}
