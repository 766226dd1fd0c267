// What the till's start (and every day-end run, before it starts) does with
// the work files that earlier runs left, by their records.

#include "dayend/DayEndRun.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace br {
namespace {

using test::fileBytes;
using test::T;
using test::writeBytes;

// Gives each test a till database, a scripted prompt and a folder for the files. The order of the
// members matters: scoped is built from script, so script must be made before it and destroyed
// after it.
class PendingDayEndFilesTest : public ::testing::Test
{
protected:
    // Makes this till K1: records with that PointID are its own, and those with K2 belong to
    // another till.
    PendingDayEndFilesTest() { gs().PointID = "K1"; }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    QTemporaryDir dir;
};

TEST_F(PendingDayEndFilesTest, EachRecordIsFinishedByItsStateAndItsTill)
{
    const int Writing = int(PendingFileState::Writing);
    const int Delivering = int(PendingFileState::Delivering);
    // The fields down to targetIsFolder set up the record and the files; those after them are what
    // FinishDayEndFiles must leave behind.
    struct Case
    {
        const char *what;
        const char *till;
        int state;
        bool workThere;
        // A folder under the target's name makes the delivery fail.
        bool targetIsFolder;
        // after
        const char *target; // the target's bytes
        bool workLeft;
        bool recordLeft;
        const char *message; // the start of the message, none when empty
        // What FinishDayEndFiles returns. In these cases it is true exactly when no record is
        // left.
        bool done;
    };
    // In state Writing, the till's own work file is thrown away and the target stays, while
    // another till's is left alone because that run may still be going on. In state Delivering, a
    // work file that is there is moved into place, whichever till it came from. If it is gone, the
    // till's own record counts as delivered and is removed without a message, but another till's
    // record stays: from here, a missing file does not prove a delivery.
    const Case cases[] = {
        {"own run never committed", "K1", Writing, true, false, "gammel", false, false, "", true},
        {"own run never made its file", "K1", Writing, false, false, "gammel", false, false, "", true},
        {"own run committed", "K1", Delivering, true, false, "ny", false, false, "Et dagsoppgjør ble avbrutt", true},
        {"own run delivered", "K1", Delivering, false, false, "gammel", false, false, "", true},
        {"own run cannot deliver", "K1", Delivering, true, true, "", true, true, "Filene fra et tidligere", false},
        {"other till's run going on", "K2", Writing, true, false, "gammel", true, true, "Filene fra et tidligere", false},
        {"other till's run committed", "K2", Delivering, true, false, "ny", false, false, "Et dagsoppgjør ble avbrutt",
         true},
        {"other till's file not here", "K2", Delivering, false, false, "gammel", false, true, "Filene fra et tidligere",
         false},
    };
    const QString target = dir.filePath("bilag.txt");
    const QString work = target + ".tmp";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a folder or a file under this name. Both removals are
        // tried, and the one that does not fit fails without effect.
        QDir(dir.path()).rmdir("bilag.txt");
        QFile::remove(target);
        QFile::remove(work);
        till.db().Execute("DELETE FROM PendingFiles");
        if (c.targetIsFolder)
            ASSERT_TRUE(QDir(dir.path()).mkdir("bilag.txt"));
        else
            writeBytes(target, "gammel");
        if (c.workThere)
            writeBytes(work, "ny");
        till.insert("PendingFiles", {{"WorkFile", work},
                                     {"TargetFile", target},
                                     {"DayEndNo", 7},
                                     {"PointID", T(c.till)},
                                     {"State", c.state}});
        // An empty text means that the case must finish without any message.
        if (*c.message)
            script.expectMessage(T(c.message), MsgResult::OK);
        EXPECT_EQ(FinishDayEndFiles(false), c.done);
        // Checked in each round, so that a message that did not come is reported under its own
        // case.
        script.verify();
        // A folder has no bytes to compare.
        if (!c.targetIsFolder) {
            EXPECT_EQ(fileBytes(target), c.target);
        }
        EXPECT_EQ(QFile::exists(work), c.workLeft);
        EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(), c.recordLeft ? 1 : 0);
    }
}

// One call meets both kinds of record: a committed file of this till, which it delivers, and a
// file that till K2 is still writing, which it must leave.
TEST_F(PendingDayEndFilesTest, TheMessagesNameTheFilesTheRunsAndWhatComesNext)
{
    const QString delivered = dir.filePath("ordre.edi");
    const QString going = dir.filePath("bilag.txt");
    writeBytes(delivered + ".tmp", "H;1\r\n");
    writeBytes(going + ".tmp", "\"1\"\r\n");
    till.insert("PendingFiles", {{"WorkFile", delivered + ".tmp"}, {"TargetFile", delivered}, {"DayEndNo", 7},
                                 {"PointID", "K1"}, {"State", int(PendingFileState::Delivering)}});
    till.insert("PendingFiles", {{"WorkFile", going + ".tmp"}, {"TargetFile", going}, {"DayEndNo", 8},
                                 {"PointID", "K2"}, {"State", int(PendingFileState::Writing)}});
    // The message about delivered files comes first and gives the target's path, not the work
    // file's, with the number of its day-end.
    script.expectMessage(T("Et dagsoppgjør ble avbrutt etter at salgene var merket som overført, men før filene til "
                           "regnskapet var levert. Filene er levert nå:\n'")
                             + delivered + T("' (dagsoppgjør nr. 7)"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle("Kasse 1");
    // For another till's record the text also names that till, since the record is finished when
    // that till starts again.
    script.expectMessage(T("Filene fra et tidligere dagsoppgjør er ikke ferdig levert:\n'") + going
                             + T("' (dagsoppgjør nr. 8 på kasse K2): dagsoppgjøret pågår der, eller det ble avbrutt. "
                                 "Det avsluttes når den kassen starter igjen.\n\nDagsoppgjøret kan ikke kjøres før "
                                 "dette er ordnet."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    // False although one file was delivered: a single unfinished record is enough.
    EXPECT_FALSE(FinishDayEndFiles(true));
    script.verify();
    EXPECT_EQ(fileBytes(delivered), "H;1\r\n");
}

// A run's files go in place in the order the run recorded them, whatever
// their names and dates say: the data set's sales file, which the server
// lists it by, last. After a file that cannot be delivered the later ones of
// its run wait with their records; another run's go on.
TEST_F(PendingDayEndFilesTest, ARunsFilesGoInTheOrderRecordedAndWaitBehindOneThatCannot)
{
    const int Delivering = int(PendingFileState::Delivering);
    struct Case
    {
        const char *what;
        bool linesTargetIsFolder;
        QStringList delivered; // in the order delivered
        QStringList left;      // work files left
    };
    // The expected order agrees with neither names nor dates. By name, K1DayEndSales.XML would
    // come before K1DayEndSalesLines.XML; by date, the K2 file, one second older, would come
    // first. In the second case both files of day-end 7 stay, the sales file only because it waits
    // behind the lines file, while day-end 8 is delivered.
    const Case cases[] = {
        {"all delivered", false, {"K1DayEndSalesLines.XML", "K1DayEndSales.XML", "K2DayEndSales.XML"}, {}},
        {"the lines file cannot be", true, {"K2DayEndSales.XML"},
         {"K1DayEndSales.XML.tmp", "K1DayEndSalesLines.XML.tmp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that files left by one cannot show up in the listing of
        // the next.
        QTemporaryDir folder;
        const auto path = [&](const char *name) { return QDir(folder.path()).filePath(QLatin1String(name)); };
        if (c.linesTargetIsFolder) {
            ASSERT_TRUE(QDir(folder.path()).mkdir("K1DayEndSalesLines.XML"));
        }
        till.db().Execute("DELETE FROM PendingFiles");
        // Recorded lines first, then sales, in one second; the other run's
        // record carries an earlier date.
        const struct
        {
            const char *target;
            int dayEndNo;
            QDateTime created;
        } records[] = {
            {"K1DayEndSalesLines.XML", 7, QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9))},
            {"K1DayEndSales.XML", 7, QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9))},
            {"K2DayEndSales.XML", 8, QDateTime(QDate(2024, 2, 3), QTime(14, 5, 8))},
        };
        // Inserted in the order of the array, which is the order that counts. The first two share
        // the time 14:05:09, so Created alone could not put them in order.
        for (const auto &r : records) {
            writeBytes(path(r.target) + ".tmp", r.target);
            till.insert("PendingFiles", {{"WorkFile", path(r.target) + ".tmp"}, {"TargetFile", path(r.target)},
                                         {"DayEndNo", r.dayEndNo}, {"PointID", "K1"}, {"State", Delivering},
                                         {"Created", r.created}});
        }
        // Expected in both cases, because the file of day-end 8 is delivered even when those of
        // day-end 7 are held back.
        script.expectMessage(T("Filene er levert nå:"), MsgResult::OK);
        if (!c.left.isEmpty())
            script.expectMessage(T("K1DayEndSales.XML' (dagsoppgjør nr. 7): leveres ikke før filen foran den er levert."),
                                 MsgResult::OK);
        FinishDayEndFiles(false);
        script.verify();
        // The script lives through the whole loop, so the last match is the one for this case.
        // With no match, value gives an empty text instead of reading outside the list, and the
        // order comes out empty.
        const QStringList told = script.messageTexts().filter(T("Filene er levert nå:"));
        QStringList order;
        // Takes the file names from the message: mid(1) skips the heading, section cuts the line
        // before "' (", the next mid(1) drops the opening quote, and fileName drops the folder.
        // The line "'/x/K1DayEndSales.XML' (dagsoppgjør nr. 7)" gives K1DayEndSales.XML.
        for (const QString &line : told.value(told.size() - 1).split('\n').mid(1))
            order << QFileInfo(line.section(QStringLiteral("' ("), 0, 0).mid(1)).fileName();
        EXPECT_EQ(order, c.delivered);
        QStringList left;
        // The folder is listed by name, not in the order recorded, so the expected list has the
        // sales file before the lines file.
        for (const QString &name : QDir(folder.path()).entryList({"*.tmp"}, QDir::Files))
            left << name;
        EXPECT_EQ(left, c.left);
        // Each work file left keeps its record: none in the first case, two in the second.
        EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(), c.left.size());
    }
}

} // namespace
} // namespace br
