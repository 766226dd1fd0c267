/*
 * Runs the backup, restore, repair, reindex and clean-up commands of the back office menu against
 * a small till database and checks what is left in the files, the sales, the login and the open
 * connections. The fixture swaps the login routines for stubs, scripts the answers to the message
 * boxes and turns a program end into an exception, so each command runs to its outcome inside the
 * test. The commands and the tests share the state behind gs(), so a login flag or open cursor
 * left by one call is the start of the next. File contents are compared byte for byte with the
 * shared connection closed, or read as lists of sale and line numbers through a separate
 * connection.
 */
#include "backoffice/BackOfficeMenu.h"
#include "base/EndProgram.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "db/ConnectionHolders.h"
#include "db/DbConnection.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleRoutines.h"
#include "ChildProcess.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace br {
namespace {

using br::test::T;

// What the maintenance commands leave behind, checked against the fixture.
class Maintenance : public ::testing::Test
{
protected:
    // The body runs after the members are built, so the database, the clock and the recorder are
    // ready when the stubs and rows go in.
    Maintenance()
    {
        // A command that ends the program throws ProgramEnded here instead of ending the test run;
        // endStatus() catches it and hands back the exit code.
        previousEnd = setEndProgramHandler(throwProgramEnded);
        // The lambda holds this and reads grant at the time of the call, so a test can set grant
        // to false later and have the next login refused.
        recorder.replace(routines::ShowLogin, [this] { gs().IsAdministrator = gs().IsSuperuser = grant; });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
        // Three days of sales: 2023-01-10, 2023-06-30 and 2024-01-20.
        qint32 line = 0;
        for (const auto &[id, date] : {std::pair{1, 20230110}, {2, 20230630}, {3, 20240120}}) {
            till.insert("Sales", {{"ID", id}, {"SalesType", 1}, {"SalesDate", date}, {"SalesStatus", 1}});
            for (int i = 0; i < 2; ++i)
                till.insert("SalesLines", {{"ID", ++line}, {"SalesID", id}, {"SalesDate", date}, {"TransType", 10}});
        }
    }
    // The handler is process-wide, so the previous one is put back before the next test; otherwise
    // the throwing one would outlive this fixture.
    ~Maintenance() override { setEndProgramHandler(previousEnd); }

    QString data(const char *name) const { return QDir(gs().Datapath).filePath(QLatin1String(name)); }

    // The sale numbers and line numbers in a database file, read on a
    // connection of their own.
    static QStringList salesIn(const QString &path)
    {
        // Opened read-only and closed with the function, so the check does not alter the file and
        // leaves no connection behind to disturb the next command.
        Database db;
        db.open(path, Database::OpenMode::ReadOnly);
        QStringList out;
        for (const char *sql : {"SELECT ID FROM Sales ORDER BY ID", "SELECT ID FROM SalesLines ORDER BY ID"}) {
            QStringList ids;
            for (auto rs = db.OpenRecordset(QLatin1String(sql), dbOpenSnapshot); !rs->Eof(); rs->MoveNext())
                ids << rs->value(0).toText();
            // One string per query, sales first and lines second. A table without rows still adds
            // an entry, so the result has two strings whatever the tables hold.
            out << ids.join(u',');
        }
        return out;
    }
    QStringList sales() { return salesIn(till.path); }

    // The shared connection and the eight cursors are open.
    static bool tillIsOpen()
    {
        // Both levels are checked, since a command closes the cursors as well as the connection
        // before it touches the file, and the till needs both back to go on selling.
        GlobalState &g = gs();
        if (!g.db || !g.db->isOpen())
            return false;
        for (const TableCursorSlot *slot : {&g.rsTax, &g.rsProducts, &g.rsPriceMatrix, &g.rsCustomers, &g.rsSelBuy,
                                            &g.rsSales, &g.rsSalesLines, &g.rsOptions}) {
            if (!*slot || !(*slot)->isOpen())
                return false;
        }
        return true;
    }

    // The exit status when the command ends the program, -1 when it returns.
    static int endStatus(void (*command)())
    {
        // Zero is a real exit status, so -1 marks a plain return. Other exceptions pass through
        // and fail the test.
        try {
            command();
        } catch (const ProgramEnded &e) {
            return e.exitCode;
        }
        return -1;
    }

    // A directory where a copy's work file goes: nothing can be written there.
    void blockWorkFileOf(const QString &target)
    {
        // The directory takes the very name the work file needs, and the inner x keeps it from
        // being empty, so it can neither be opened as a file nor removed by a simple delete. It
        // has to be taken away recursively before a later copy can succeed.
        ASSERT_TRUE(QDir().mkpath(target + T(".new/x")));
    }

    // Members are built in this order and destroyed in reverse: the database comes first so that
    // it outlasts the rest, and script stands before scoped, which refers to it.
    test::TillDatabase till;
    TestClock clock{QDateTime(QDate(2024, 3, 1), QTime(10, 0))};
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    test::RoutineRecorder recorder;
    // What the stubbed ShowLogin answers: true logs in as administrator and superuser, false
    // leaves both flags off.
    bool grant = true;
    EndProgramHandler previousEnd = nullptr;
};

const QString refusedRight = T("Du må være systemansvarlig for å kunne utføre dette valget.");

// One command with the message it shows when the login is refused. Repair has none, as it gives up
// without a box.
struct CommandCase
{
    const char *name;
    void (*command)();
    QString refusal; // the box after a refused login; empty: none
};

const CommandCase commands[] = {
    {"Backup", mnuSystemBackup_Click, refusedRight},
    {"Restore", mnuSystemRestore_Click, refusedRight},
    {"Repair", mnuSystemRepair_Click, QString()},
    {"Reindex", mnuSystemReindex_Click, refusedRight},
    {"CleanUp", mnuCleanUp_Click, T("Man må være administrator for å kjøre denne rutinen!")},
};

TEST_F(Maintenance, ARefusedLoginChangesNothing)
{
    for (const CommandCase &c : commands) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite, so the copy works in the first round and fails in the
        // later ones, where the file already being there is enough.
        ASSERT_TRUE(QFile::copy(till.path, RepairBackupPath()) || QFile::exists(RepairBackupPath()));
        const QByteArray backup = test::fileBytes(RepairBackupPath());
        grant = false;
        // The box of the clean-up command carries another title than the rest; its text is the one
        // that starts with "Man", which is how the title is chosen.
        if (!c.refusal.isEmpty())
            script.expectMessage(c.refusal, MsgResult::OK)
                .withTitle(c.refusal.startsWith(T("Man")) ? T("BrastelPOS") : T("Kasse 1"));
        c.command();
        script.verify();
        // The same two calls are expected in every round, so take() has to empty the record as it
        // returns it. LogOut follows even though the login was refused.
        EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));
        EXPECT_TRUE(tillIsOpen());
        EXPECT_EQ(test::fileBytes(RepairBackupPath()), backup);
        EXPECT_EQ(sales(), QStringList({"1,2,3", "1,2,3,4,5,6"}));
    }
}

// Another till holds the file: each command changes nothing, says so, and
// goes on as its failure path says.
TEST_F(Maintenance, ASecondProgramOnTheFileKeepsEveryCommandOut)
{
    struct Case
    {
        const char *name;
        void (*command)();
        std::function<void(ScriptedPrompt &)> before; // the questions before the file is taken
        QString message;
        int endStatus; // -1: the till goes on
        bool loggedInAfter;
    };
    // Restore and CleanUp ask their questions before they try to get the file to themselves, so
    // their rows answer those first; the other three go straight to the message. Reindex is the
    // one row that ends logged out.
    const Case cases[] = {
        {"Backup", mnuSystemBackup_Click, {},
         T("Har ikke tilgang til filen(e). Kan ikke ta backup.\nPrøv å start programmet på nytt."), -1, true},
        {"Restore", mnuSystemRestore_Click,
         [](ScriptedPrompt &s) { s.expectMessage(T("Er du helt sikker på at backup fra '"), MsgResult::Yes); },
         T("Har ikke tilgang til databasen. Kan ikke legge tilbake backup."), -1, true},
        {"Repair", mnuSystemRepair_Click, {}, T("Har ikke tilgang til databasen.\nKan ikke reparere databasen."), -1, true},
        {"Reindex", mnuSystemReindex_Click, {}, T("Har ikke tilgang til databasen.\nKan ikke reindeksere databasen."),
         -1, false},
        {"CleanUp", mnuCleanUp_Click,
         [](ScriptedPrompt &s) {
             s.expectInput(T("Databasen skal tømmes"), T("30.06.2023"));
             s.expectMessage(T("Er du helt sikker"), MsgResult::Yes);
         },
         T("Har ikke tilgang til databasen.\nSanering ble avbrutt. Ingenting er slettet."), -1, true},
    };
    // An older backup: the restore would put it back.
    till.db().Execute(T("DELETE FROM SalesLines WHERE ID = 6"), dbFailOnError);
    // The till lets go of the file before the plain copy, so that the copy is taken from a settled
    // file and not from one in use.
    CloseTables();
    CloseConnections();
    ASSERT_TRUE(QFile::copy(till.path, RepairBackupPath()));
    OpenConnections();
    OpenTables();
    till.insert("SalesLines", {{"ID", 6}, {"SalesID", 3}, {"SalesDate", 20240120}, {"TransType", 10}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray backup = test::fileBytes(RepairBackupPath());
        // The child opens the database, signals, and holds it until it is signalled back. The
        // parent waits for that first signal, so the file is surely taken before the command
        // starts, and releases the child only after the command has returned.
        test::ChildProcess other([&](test::ChildProcess &self) {
            Database db;
            db.open(till.path);
            self.signal();
            self.waitForSignal();
            return 0;
        });
        ASSERT_TRUE(other.started() && other.waitForSignal());
        // Set directly, so the command starts logged in, also after the Reindex round, which logs
        // out.
        gs().IsAdministrator = true;
        if (c.before)
            c.before(script);
        script.expectMessage(c.message, MsgResult::OK).withIcon(MsgIcon::Critical);
        EXPECT_EQ(endStatus(c.command), c.endStatus);
        other.signal();
        EXPECT_EQ(other.wait(), 0);
        script.verify();
        EXPECT_EQ(test::fileBytes(RepairBackupPath()), backup);
        // Neither the copy a restore sets aside nor the one a clean-up makes may be left over when
        // the command could not begin its work.
        EXPECT_FALSE(QFile::exists(data("BrastelPOS.bk~")));
        EXPECT_FALSE(QFile::exists(data("BrastelPOS.bks")));
        EXPECT_EQ(gs().IsAdministrator, c.loggedInAfter);
        if (c.endStatus < 0) {
            EXPECT_TRUE(tillIsOpen());
        } else {
            OpenConnections();
            OpenTables();
        }
        EXPECT_EQ(sales(), QStringList({"1,2,3", "1,2,3,4,5,6"}));
    }
}

TEST_F(Maintenance, BackupCopiesTheWholeDatabaseAndClosesTheProgramsOtherConnections)
{
    // A search dialog's connection goes with its window; one without a holder
    // is closed all the same.
    Database dialog, loose;
    // Two connections besides the shared one: dialog has a registered close routine, loose has
    // none. The backup has to get rid of both to have the file to itself.
    dialog.open(till.path, Database::OpenMode::ReadOnly);
    loose.open(till.path, Database::OpenMode::ReadOnly);
    bool dialogClosed = false;
    // The callback must close the connection itself, and the flag shows that it was called rather
    // than passed over. It refers to locals, which outlive the command called below.
    setHolderClose(*dialog.connection(), [&] {
        dialogClosed = true;
        dialog.Close();
    });

    script.expectMessage(T("Backup er tatt og ligger på filen BrastelPOS.BKK.\nProgrammet bør restartes."), MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle(T("Kasse 1"));
    mnuSystemBackup_Click();
    script.verify();
    EXPECT_TRUE(dialogClosed);
    EXPECT_FALSE(loose.isOpen());
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "OpenSaleID", "SaleReset", "LogOut"}));
    EXPECT_TRUE(tillIsOpen());
    // The database and any side file beginning with its name are left out of the list, so what
    // remains is what the backup added: the finished copy and no work file.
    QStringList left = QDir(gs().Datapath).entryList(QDir::Files);
    left.removeIf([](const QString &f) { return f.startsWith(T("BrastelPOS.mdb")); });
    EXPECT_EQ(left, QStringList{T("BrastelPOS.BKK")});
    EXPECT_EQ(salesIn(RepairBackupPath()), sales());
}

TEST_F(Maintenance, BackupStartsItsCommandAsAProgram)
{
    // The space in the file name and the blanks before touch show that the command line is split
    // with its quotes respected. Split at each space, it would not create this file.
    const QString ran = data("ran here");
    till.setOption("BackupCmd", T("  touch \"%1\"").arg(ran));
    script.expectMessage(T("Backup er tatt"), MsgResult::OK);
    mnuSystemBackup_Click();
    QElapsedTimer waited;
    waited.start();
    // The started program may still be running when the backup returns, so the file is looked for
    // every 20 ms for up to five seconds.
    while (!QFile::exists(ran) && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(ran));

    till.setOption("BackupCmd", T("/no/such/program --now"));
    // The first backup logged out at its end, so the login is set again. A command that cannot be
    // started gives a warning, and the backup is still reported as taken.
    gs().IsAdministrator = true;
    script.expectMessage(T("Kommandoen lot seg ikke kjøre"), MsgResult::OK).withIcon(MsgIcon::Exclamation);
    script.expectMessage(T("Backup er tatt"), MsgResult::OK);
    mnuSystemBackup_Click();
    script.verify();
}

// A backup that fails says why and keeps the old copy; the till goes on
// with its database as it was, and the next backup is taken.
TEST_F(Maintenance, AFailedBackupSaysWhyKeepsTheOldCopyAndTheTillGoesOn)
{
    // Recognisable bytes instead of a database: if the failed backup replaced or shortened the old
    // copy, the comparison below would show it.
    ASSERT_TRUE(test::writeBytes(RepairBackupPath(), "the old backup"));
    blockWorkFileOf(RepairBackupPath());
    script.expectMessage(T("Kan ikke ta backup.\n3000 - "), MsgResult::OK).withIcon(MsgIcon::Critical);
    EXPECT_EQ(endStatus(mnuSystemBackup_Click), -1);
    script.verify();
    EXPECT_EQ(test::fileBytes(RepairBackupPath()), "the old backup");
    EXPECT_TRUE(tillIsOpen());
    EXPECT_TRUE(gs().IsAdministrator) << "the login stays for the next try";
    for (const QString &told : script.messageTexts())
        EXPECT_FALSE(told.contains(T("Ukjent feil"))) << told.toStdString();

    // With the blocking directory gone, the same command must work again. Sale 4 is added first,
    // so the new copy is shown to hold the present state, "1,2,3,4", and not that of the failed
    // try.
    ASSERT_TRUE(QDir(RepairBackupPath() + T(".new")).removeRecursively());
    till.insert("Sales", {{"ID", 4}, {"SalesType", 1}, {"SalesDate", 20240201}, {"SalesStatus", 1}});
    script.expectMessage(T("Backup er tatt"), MsgResult::OK);
    mnuSystemBackup_Click();
    script.verify();
    EXPECT_EQ(salesIn(RepairBackupPath()), sales());
}

class Restore : public Maintenance
{
protected:
    // A backup without sale 3, then sale 4 in the database.
    void makeBackup()
    {
        // Backup and database are made to differ both ways: the backup has sales 1 and 2, the
        // database also has sale 4. Sale 4 gets no lines, so the line numbers are 1 to 4 in both
        // and the sale numbers tell them apart.
        till.db().Execute(T("DELETE FROM SalesLines WHERE SalesID = 3"), dbFailOnError);
        till.db().Execute(T("DELETE FROM Sales WHERE ID = 3"), dbFailOnError);
        script.expectMessage(T("Backup er tatt"), MsgResult::OK);
        mnuSystemBackup_Click();
        till.insert("Sales", {{"ID", 4}, {"SalesType", 1}, {"SalesDate", 20240201}, {"SalesStatus", 1}});
        // Drops the calls made by the backup, so a test sees just those of its own command. With
        // the login set on the next line, ShowLogin is missing from the records that follow.
        recorder.take();
        gs().IsAdministrator = true;
    }

    const QStringList current{"1,2,4", "1,2,3,4"};
    const QStringList backedUp{"1,2", "1,2,3,4"};
};

TEST_F(Restore, PutsTheBackupBackAndKeepsTheDatabaseAsItWas)
{
    makeBackup();
    ASSERT_EQ(sales(), current);
    // The question shows the time the backup file was last changed, so that time is set to a known
    // value. Qt can set it only on an open file, hence the open and close around it.
    QFile made(RepairBackupPath());
    ASSERT_TRUE(made.open(QIODevice::ReadWrite));
    ASSERT_TRUE(made.setFileTime(QDateTime(QDate(2024, 2, 29), QTime(18, 30, 5)), QFileDevice::FileModificationTime));
    made.close();
    script
        .expectMessage(T("Er du helt sikker på at backup fra '29.02.2024 18:30:05' skal legges tilbake?\n"
                         "OBS! Alle data blir overskrevet!"),
                       MsgResult::Yes)
        .withIcon(MsgIcon::Exclamation)
        .withTitle(T("BrastelPOS"))
        .withDefaultButton(MsgResult::Yes);
    script.expectMessage(T("Backup er lagt tilbake. \nDen originale filen ligger som BRASTELPOS.BK~"), MsgResult::OK)
        .withTitle(T("BrastelPOS"));
    mnuSystemRestore_Click();
    script.verify();
    QStringList left = QDir(gs().Datapath).entryList(QDir::Files);
    left.removeIf([](const QString &f) { return f.startsWith(T("BrastelPOS.mdb")); });
    EXPECT_EQ(left, QStringList({T("BrastelPOS.BKK"), T("BrastelPOS.bk~")}));
    EXPECT_EQ(sales(), backedUp);
    // The replaced database is kept under this name, still with sale 4, so a restore made by
    // mistake can be undone.
    EXPECT_EQ(salesIn(data("BrastelPOS.bk~")), current);
    EXPECT_TRUE(tillIsOpen());
    // The till's own cursor sees sales 1 and 2, so it was opened anew on the restored file and is
    // not still reading the old one.
    EXPECT_EQ(gs().rsSales->RecordCount(), 2);
    EXPECT_EQ(recorder.take(), QStringList({"OpenSaleID", "SaleReset", "LogOut"}));
}

TEST_F(Restore, WithoutACopyOrAnsweredNoNothingIsCopied)
{
    // There is no backup file yet, so the command stops before its question and no answer is
    // scripted. OpenSaleID is absent from this record and from the one after the No, unlike in a
    // restore that goes through.
    mnuSystemRestore_Click();
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "SaleReset", "LogOut"}));

    makeBackup();
    script.expectMessage(T("skal legges tilbake?"), MsgResult::No);
    mnuSystemRestore_Click();
    script.verify();
    EXPECT_EQ(recorder.take(), QStringList({"SaleReset", "LogOut"}));
    EXPECT_EQ(sales(), current);
    EXPECT_FALSE(QFile::exists(data("BrastelPOS.bk~")));
}

TEST_F(Restore, ABackupThatIsNotWholeOrNotOursReplacesNothing)
{
    QTemporaryDir other;
    const QString foreign = other.filePath(T("other.db"));
    {
        // Made with SQLite directly: a valid database that even has a Sales table, but not the
        // other tables of the till. A check that just tried to open the file would let it pass.
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &h), SQLITE_OK);
        sqlite3_exec(h, "CREATE TABLE Sales (ID INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    const std::pair<const char *, QByteArray> cases[] = {
        {"text", "not a database at all"},
        {"another program's database", test::fileBytes(foreign)},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::writeBytes(RepairBackupPath(), bytes));
        // The comma operator runs the two closes before the bytes are read, which lets the result
        // be const while the file is settled at the time of reading.
        const QByteArray database = (CloseTables(), CloseConnections(), test::fileBytes(till.path));
        OpenConnections();
        OpenTables();
        gs().IsAdministrator = true;
        script.expectMessage(T("skal legges tilbake?"), MsgResult::Yes);
        script.expectMessage(T("Kan ikke legge tilbake backup.\n3343 - "), MsgResult::OK)
            .withIcon(MsgIcon::Critical);
        mnuSystemRestore_Click();
        script.verify();
        // No LogOut here: a failed restore keeps the login, so the user can try again at once.
        EXPECT_EQ(recorder.take(), QStringList({"OpenSaleID", "SaleReset"}));
        EXPECT_TRUE(gs().IsAdministrator);
        EXPECT_TRUE(tillIsOpen());
        EXPECT_FALSE(QFile::exists(data("BrastelPOS.bk~")));
        CloseTables();
        CloseConnections();
        EXPECT_EQ(test::fileBytes(till.path), database);
        OpenConnections();
        OpenTables();
    }
}

TEST_F(Restore, AnOpenSaleIsOfferedForCancellingFirst)
{
    makeBackup();
    // An amount due marks a sale as open. The stubbed SaleReset leaves the 99 as it is, which
    // stands for a user who keeps the sale, so the command stops with its message.
    openSale().setAmountDue(99);
    // Kept open: nothing happens.
    script.expectMessage(T("Du må avslutte gjeldende salg før du kan endre i databasen."), MsgResult::OK);
    mnuSystemRestore_Click();
    script.verify();
    EXPECT_EQ(recorder.take(), QStringList({"SaleReset"}));
    EXPECT_EQ(sales(), current);

    // Cancelled: the restore goes on.
    recorder.replace(routines::SaleReset, [] { openSale().setAmountDue(0); });
    script.expectMessage(T("skal legges tilbake?"), MsgResult::Yes);
    script.expectMessage(T("Backup er lagt tilbake."), MsgResult::OK);
    mnuSystemRestore_Click();
    script.verify();
    EXPECT_EQ(sales(), backedUp);
}

TEST_F(Maintenance, RepairCompactsAndKeepsTheLogin)
{
    mnuSystemRepair_Click();
    // The record has no LogOut, which is what keeps the login. OpenSaleID comes between the two
    // resets.
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "SaleReset", "OpenSaleID", "SaleReset"}));
    EXPECT_TRUE(gs().IsAdministrator);
    EXPECT_TRUE(tillIsOpen());
    EXPECT_EQ(salesIn(RepairBackupPath()), sales());
    EXPECT_FALSE(QFile::exists(RepairWorkPath()));
}

TEST_F(Maintenance, ARepairThatFailsSaysSoAndLeavesTheDatabase)
{
    // The repair also writes the backup copy, so blocking that copy's work file makes it fail
    // before the database is replaced.
    blockWorkFileOf(RepairBackupPath());
    CloseTables();
    CloseConnections();
    const QByteArray before = test::fileBytes(till.path);
    OpenConnections();
    OpenTables();
    script.expectMessage(T("Reparasjonen ble avbrutt. Databasen er ikke endret.\n3000 - Kunne ikke slette"), MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    mnuSystemRepair_Click();
    script.verify();
    EXPECT_TRUE(tillIsOpen());
    EXPECT_TRUE(gs().IsAdministrator);
    CloseTables();
    CloseConnections();
    EXPECT_EQ(test::fileBytes(till.path), before);
}

class CleanUp : public Maintenance
{
protected:
    // Scripts the date question with its full text. The suggested date lies 365 days before the
    // fixture's clock: 29 February 2024 falls in between, so from 1 March 2024 that gives 2 March
    // 2023 and not 1 March.
    void answer(const QString &date)
    {
        script.expectInput(T("Databasen skal tømmes til og med dato:\n\nOBS! ALLE TRANSAKSJONER TIL OG MED DENNE DATO "
                             "VIL BLI SLETTET!"),
                           date)
            .withTitle(T("Sanering"))
            .withDefault(T("02.03.2023"));
    }
};

TEST_F(CleanUp, DeletesUpToTheDateKeepsACopyAndEnds)
{
    answer(T("30.06.2023"));
    script
        .expectMessage(T("Er du helt sikker på at du vil slette alle transaksjoner til og med 30.06.2023?\n\n"
                         "Operasjonen kan ikke angres så det er viktig at man har en gyldig backup."),
                       MsgResult::Yes)
        .withDefaultButton(MsgResult::No);
    script.expectMessage(T("Sanering er ferdig. Alle transer til og med 30.06.2023 er slettet og databasen er "
                           "komprimert. BrastelPOS avsluttes og må startes på nytt."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Information);
    EXPECT_EQ(endStatus(mnuCleanUp_Click), 0);
    script.verify();
    EXPECT_EQ(sales(), QStringList({"3", "5,6"}));
    // The two copies come from different moments: this one is from before the deletion, the backup
    // checked next is from after it.
    EXPECT_EQ(salesIn(data("BrastelPOS.bks")), QStringList({"1,2,3", "1,2,3,4,5,6"}));
    EXPECT_EQ(salesIn(RepairBackupPath()), QStringList({"3", "5,6"}));
}

TEST_F(CleanUp, StopsWithoutADateOrAYes)
{
    // No answer and a day that does not exist, such as 31 February, end the same way: the error
    // box, without the question whether to delete.
    for (const std::optional<QString> &typed :
         {std::optional<QString>(), std::optional<QString>(T("")), std::optional<QString>(T("31.02.2023"))}) {
        script.expectInput(T("Databasen skal tømmes"), typed);
        script.expectMessage(T("Må ha en lovlig dato!"), MsgResult::OK).withIcon(MsgIcon::Critical);
        mnuCleanUp_Click();
    }
    answer(T("30.06.2023"));
    script.expectMessage(T("Er du helt sikker"), MsgResult::No);
    script.expectMessage(T("Sanering ble avbrutt. Ingenting er slettet."), MsgResult::OK).withIcon(MsgIcon::Critical);
    mnuCleanUp_Click();
    script.verify();
    EXPECT_EQ(sales(), QStringList({"1,2,3", "1,2,3,4,5,6"}));
    EXPECT_FALSE(QFile::exists(data("BrastelPOS.bks")));
    EXPECT_FALSE(QFile::exists(RepairBackupPath()));
    EXPECT_TRUE(tillIsOpen());
}

TEST_F(CleanUp, ADateBefore2001DeletesNothingButStillCompactsAndEnds)
{
    // Compared directly, 20000615 is below 20010101 and sale 9 would be deleted. It has no lines,
    // so the line numbers stay those of the fixture.
    till.insert("Sales", {{"ID", 9}, {"SalesType", 1}, {"SalesDate", 20000615}, {"SalesStatus", 1}});
    answer(T("01.01.2001"));
    script.expectMessage(T("Er du helt sikker"), MsgResult::Yes);
    script.expectMessage(T("Sanering er ferdig. Alle transer til og med 01.01.2001 er slettet"), MsgResult::OK);
    EXPECT_EQ(endStatus(mnuCleanUp_Click), 0);
    script.verify();
    // Every date up to 2001 gives the cut-off 19000101: a sale of 2000 stays.
    EXPECT_EQ(sales(), QStringList({"1,2,3,9", "1,2,3,4,5,6"}));
    EXPECT_TRUE(QFile::exists(RepairBackupPath()));
}

TEST_F(CleanUp, AFailingSecondDeleteDeletesNothing)
{
    ASSERT_EQ(sqlite3_exec(till.db().connection()->handle(),
                           "CREATE TRIGGER keepSales BEFORE DELETE ON Sales BEGIN SELECT RAISE(ABORT, 'nei'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    answer(T("30.06.2023"));
    script.expectMessage(T("Er du helt sikker"), MsgResult::Yes);
    script.expectMessage(T("Sanering ble avbrutt. Ingenting er slettet.\n"), MsgResult::OK).withIcon(MsgIcon::Critical);
    EXPECT_EQ(endStatus(mnuCleanUp_Click), -1);
    script.verify();
    EXPECT_EQ(sales(), QStringList({"1,2,3", "1,2,3,4,5,6"}));
    EXPECT_TRUE(tillIsOpen());
}

class Reindex : public Maintenance
{
protected:
    // Each index of the five tables: "<table>.<name>(<fields>)" and its
    // attributes, as the database holds them.
    QStringList indexes()
    {
        // Sorted, so the order in which the database lists its indexes does not matter when two
        // lists are compared.
        QStringList out;
        for (const char *table : {"Customers", "Sales", "SalesLines", "Products", "PriceMatrix"}) {
            for (int i = 0; i < till.db().IndexCount(QLatin1String(table)); ++i) {
                const IndexSpec index = till.db().Index(QLatin1String(table), i);
                out << QStringLiteral("%1.%2(%3)%4%5")
                           .arg(QLatin1String(table), index.name, index.fields.join(u','),
                                index.primary ? T(" primary") : QString(), index.unique ? T(" unique") : QString());
            }
        }
        out.sort();
        return out;
    }

    // The wanted set in the format of indexes(), but with no attributes written. Equality of the
    // two lists therefore also proves that no index is primary or unique any longer.
    static QStringList theSet()
    {
        QStringList out;
        for (const TableIndexSet &set : rebuiltIndexes()) {
            for (const IndexSpec &index : set.indexes)
                out << QStringLiteral("%1.%2(%3)").arg(set.table, index.name, index.fields.join(u','));
        }
        out.sort();
        return out;
    }
};

TEST_F(Reindex, MakesEveryIndexOfTheSetPlainAndKeepsTheOpenSale)
{
    // An index of another name goes; a unique key becomes plain.
    till.db().AppendIndex(T("Customers"), IndexSpec{T("Extra"), {T("Name")}});
    till.db().DeleteIndex(T("Customers"), T("PrimaryKey"));
    // Both attributes are asked for, yet the index reads back as unique without the primary mark,
    // as the next check shows. That is enough to see it become plain.
    till.db().AppendIndex(T("Customers"), IndexSpec{T("PrimaryKey"), {T("ID")}, true, true});
    ASSERT_TRUE(indexes().contains(T("Customers.PrimaryKey(ID) unique")));
    routines::OpenSaleID.bind([] { return std::optional<qint32>(2); });
    // The cursor starts on its first row; after the command it must stand on sale 2, the number
    // OpenSaleID is bound to give.
    gs().rsSales->MoveFirst();
    script.expectMessage(T("Reindeksering av databasen er utført."), MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle(T("Kasse 1"));
    // The recorder must let this call through, or the bound answer 2 would not reach the command.
    recorder.passThrough({"OpenSaleID"});
    mnuSystemReindex_Click();
    // The binding is shared by the whole program, so it is taken off again before it can reach
    // another test.
    routines::OpenSaleID.unbind();
    script.verify();
    EXPECT_EQ(indexes(), theSet());
    // The fixed number guards against two lists that agree because both are empty or too short.
    EXPECT_EQ(indexes().size(), 22);
    EXPECT_TRUE(tillIsOpen());
    EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), 2);
    EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
    EXPECT_FALSE(gs().IsAdministrator);
}

TEST_F(Reindex, ATableThatFailsKeepsItsIndexesAndIsNamed)
{
    // Without the field SupplierProductID, an index over it cannot be made, so Products is the
    // table that fails. The index goes before the field it covers.
    till.db().DeleteIndex(T("Products"), T("SupplierProductIDIndex"));
    till.db().DeleteField(T("Products"), T("SupplierProductID"));
    till.db().AppendIndex(T("Products"), IndexSpec{T("Extra"), {T("Price")}});
    // An extra index on each of two tables shows that tables are handled one by one: the one on
    // Products must survive with the rest, the one on Sales must go.
    till.db().AppendIndex(T("Sales"), IndexSpec{T("Extra"), {T("SalesType")}});
    QStringList products = indexes().filter(QRegularExpression(T("^Products\\.")));
    script.expectMessage(T("Reindeksering av databasen er ikke fullført.\nIndeksene kunne ikke lages på nytt og er som før i "
                           "tabellene: Products"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    mnuSystemReindex_Click();
    script.verify();
    EXPECT_EQ(indexes().filter(QRegularExpression(T("^Products\\."))), products);
    // The list is joined to one text because contains() on a list wants a whole entry, and the
    // entry would read "Sales.Extra(SalesType)".
    EXPECT_FALSE(indexes().join(u' ').contains(T("Sales.Extra")));
    EXPECT_TRUE(tillIsOpen());
}

} // namespace
} // namespace br
