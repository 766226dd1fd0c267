/*
 * Exercises how the till's database is opened, closed, indexed and repaired, mostly against a real
 * SQLite file made in a temporary folder for each fixture test. The functions under test find the
 * file through the folder in the global state and leave connections and cursors there, which is
 * where the tests look for the outcome. The usual order is OpenConnections, OpenTables,
 * CloseTables, CloseConnections, since the cursors are opened on the connection. A test that needs
 * a file in another state alters it through a connection of its own before the till opens it.
 * Operator questions are answered from a script, and the end of the program arrives as an
 * exception, so a test can check both.
 */
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "db/Database.h"
#include "db/DatabaseFileLock.h"
#include "db/DbConnection.h"
#include "db/TextCollation.h"
#include "base/EndProgram.h"
#include "form/Form.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "core/Schema.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace br;

namespace {

using test::T;
using test::errorOf;

// Keeps the order in which Indexes() gives the names. The tests compare with lists sorted by name,
// so they depend on that order.
QStringList indexNames(Database &db, const QString &table)
{
    QStringList names;
    for (const IndexSpec &i : db.Indexes(table))
        names << i.name;
    return names;
}

// Every row of every table and every table's indexes, as text.
QStringList dump(Database &db)
{
    QStringList out;
    for (const QString &table : db.TableNames()) {
        out << QStringLiteral("table %1").arg(table);
        // A unique index on ID reads "index PrimaryKey (ID)u", so an index that lost its
        // uniqueness or a field shows up as a difference.
        for (const IndexSpec &i : db.Indexes(table))
            out << QStringLiteral("index %1 (%2)%3").arg(i.name, i.fields.join(u','), i.unique ? "u" : "");
        // Without ORDER BY, SQLite promises no row order, and two dumps of the same content could
        // differ.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table), dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            // The field name goes with each value, so values that ended up under another column
            // don't compare equal.
            for (int c = 0; c < rs->fieldCount(); ++c)
                row << rs->fieldName(c) + QLatin1Char('=') + rs->value(c).toText();
            out << row.join(u'|');
        }
    }
    return out;
}

// A file that cannot be opened gives an empty array, not the 32 bytes of a real digest.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The database lives in a temporary folder of the test's own, so a test may damage or delete it
// without touching the next one.
class Connections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The reset comes before the assignments below, or it would wipe them. Datapath must be
        // set before CreateNewDatabase, because DatabasePath() is built from it. AppTitle is the
        // title a message box is later expected to carry.
        resetGlobalState();
        gs().Datapath = dir.path();
        gs().AppTitle = T("Kasse 1");
        CreateNewDatabase(DatabasePath());
        // Turns the end of the program into a ProgramEnded exception, which a test can catch and
        // read the exit code from.
        previousEnd = setEndProgramHandler(throwProgramEnded);
    }

    void TearDown() override
    {
        // The script is checked after each test here; a test calls verify() itself where it must
        // know that the messages came before its next step.
        script.verify();
        setEndProgramHandler(previousEnd);
        resetGlobalState();
    }

    // Changes the database file before the till opens it.
    void alter(const std::function<void(Database &)> &change)
    {
        // This connection is separate from the global ones and is closed before returning, so the
        // till later opens a file that already holds the change.
        Database db;
        db.open(DatabasePath());
        change(db);
        db.Close();
    }

    // OpenTables needs the connection that OpenConnections puts in the global state, so the two
    // cannot change places.
    void openAll()
    {
        OpenConnections();
        OpenTables();
    }

    QTemporaryDir dir;
    ScriptedPrompt script;
    // Must stay declared after script: members are constructed in order of declaration and
    // destroyed in reverse, so script exists for as long as this does.
    ScopedPrompt scoped{script};
    EndProgramHandler previousEnd = nullptr;
};

// One cursor of the global state, named by a pointer to member so that a loop can reach it as
// gs().*member, with the table it should be on and its current index. An empty index name means
// that no index is set.
struct Expected
{
    TableCursorSlot GlobalState::*member;
    const char *table;
    const char *index;
};

// The cursors as OpenTables leaves them. Sales and SalesLines have no index here, whereas a direct
// RebuildIndexes leaves both on PrimaryKey.
const Expected afterOpenTables[] = {
    {&GlobalState::rsProducts, "Products", "PrimaryKey"},
    {&GlobalState::rsCustomers, "Customers", "PrimaryKey"},
    {&GlobalState::rsPriceMatrix, "PriceMatrix", ""},
    {&GlobalState::rsSelBuy, "SelBuy", "PrimaryKey"},
    {&GlobalState::rsSales, "Sales", ""},
    {&GlobalState::rsSalesLines, "SalesLines", ""},
    {&GlobalState::rsOptions, "Options", ""},
    {&GlobalState::rsTax, "Tax", ""},
};

TEST(DatabasePaths, FolderAndFileJoinedByOneSeparator)
{
    resetGlobalState();
    struct Case { const char *folder; const char *database; const char *backup; };
    // A separator at the end of the folder is not doubled, and a Windows folder loses its drive
    // letter and gets forward slashes: C:\Kasse\Data becomes /Kasse/Data before the file name is
    // added.
    const Case cases[] = {
        {"/srv/kasse", "/srv/kasse/BrastelPOS.mdb", "/srv/kasse/BrastelPOS.BKK"},
        {"/srv/kasse/", "/srv/kasse/BrastelPOS.mdb", "/srv/kasse/BrastelPOS.BKK"},
        {"C:\\Kasse\\Data", "/Kasse/Data/BrastelPOS.mdb", "/Kasse/Data/BrastelPOS.BKK"},
    };
    for (const Case &c : cases) {
        gs().Datapath = T(c.folder);
        EXPECT_EQ(DatabasePath(), T(c.database)) << c.folder;
        EXPECT_EQ(RepairBackupPath(), T(c.backup)) << c.folder;
    }
    EXPECT_TRUE(RepairWorkPath().endsWith(T("/BrastelPOS.foo")));
    // Keeps the last case's folder from staying in the global state for whatever test runs next.
    resetGlobalState();
}

TEST_F(Connections, OpenCloseAndReopen)
{
    openAll();
    ASSERT_TRUE(gs().db && gs().db->isOpen());
    // The three handles are one and the same connection, so closing it must clear them together,
    // as checked further down.
    EXPECT_EQ(gs().db, gs().ws);
    EXPECT_EQ(gs().db, gs().cn);
    for (const Expected &e : afterOpenTables) {
        auto &rs = gs().*e.member;
        ASSERT_TRUE(rs) << e.table;
        EXPECT_EQ(rs->Type(), dbOpenTable) << e.table;
        EXPECT_EQ(rs->tableName(), T(e.table));
        EXPECT_EQ(rs->Index(), T(e.index)) << e.table;
    }

    // This row is written through a cursor and read back after closing and reopening, which shows
    // that it reached the file.
    gs().rsTax->AddNew();
    gs().rsTax->Fields(T("TaxCode")) = 3;
    gs().rsTax->Fields(T("Rate")) = 25.0;
    gs().rsTax->Update();

    CloseTables();
    // The slots must be empty, not just hold closed cursors; CloseTables tells the two apart from
    // an open one by failing.
    for (const Expected &e : afterOpenTables)
        EXPECT_FALSE(gs().*e.member) << e.table;
    CloseConnections();
    EXPECT_FALSE(gs().db || gs().ws || gs().cn);

    openAll();
    // A count of one also shows that a new database starts with an empty Tax table.
    EXPECT_EQ(gs().rsTax->RecordCount(), 1);
    EXPECT_EQ(GetTaxRate(Value(3)), 25.0);
    CloseTables();
    CloseConnections();
}

TEST_F(Connections, ClosingWhatIsNotOpenFails)
{
    openAll();
    // A cursor already released stops CloseTables there; the rest stay open.
    gs().rsTax.reset();
    // rsProducts is still open after the failure, so CloseTables comes to rsTax before rsProducts.
    EXPECT_EQ(errorOf(CloseTables), DbErr::ObjectClosed);
    EXPECT_TRUE(gs().rsProducts && gs().rsProducts->isOpen());

    // The second way to fail: the slot is filled but its cursor is closed. With rsTax opened
    // again, CloseTables gets past it, releases it and stops at rsProducts, before it reaches
    // rsPriceMatrix.
    gs().rsProducts->Close(); // closed by its holder but not released
    gs().rsTax = gs().db->OpenRecordset(T("Tax"), dbOpenTable);
    EXPECT_EQ(errorOf(CloseTables), DbErr::ObjectClosed);
    EXPECT_FALSE(gs().rsTax);
    EXPECT_TRUE(gs().rsPriceMatrix);

    // Succeeds although cursors are still in their slots. The second call finds no connection and
    // fails.
    CloseConnections();
    EXPECT_EQ(errorOf(CloseConnections), DbErr::ObjectClosed);
}

TEST_F(Connections, MissingDatabaseFilePassesToTheCaller)
{
    QFile::remove(DatabasePath());
    // No message is scripted, because the error must go to the caller and not to the operator.
    // None of the three handles may be left half set.
    EXPECT_EQ(errorOf(OpenConnections), DbErr::FileNotFound);
    EXPECT_FALSE(gs().db || gs().ws || gs().cn);
}

TEST_F(Connections, MissingTaxTableAsksWhetherToEnd)
{
    alter([](Database &db) { db.DeleteTable(T("Tax")); });
    // The description is taken from the same failure raised directly, so the expected message
    // follows the database layer's wording instead of repeating it here.
    QString description;
    {
        Database db;
        db.open(DatabasePath());
        try {
            db.OpenRecordset(T("Tax"), dbOpenTable);
        } catch (const DbError &e) {
            description = e.description();
        }
    }
    // Also catches the case where opening the table did not fail, which would leave the
    // description empty.
    ASSERT_TRUE(description.contains(T("Tax")));
    // The message is the error number, the description, and the question after an empty line.
    const QString text = T("3078 - ") + description + T("\n\nSkal programmet avsluttes?");

    // No: rsTax stays unopened and the opening goes on.
    OpenConnections();
    script.expectMessage(text, MsgResult::No).withButtons(MsgButtons::YesNo).withIcon(MsgIcon::None).withTitle(T("Kasse 1"));
    OpenTables();
    script.verify();
    ASSERT_EQ(script.messageTexts(), QStringList{text});
    EXPECT_FALSE(gs().rsTax);
    EXPECT_TRUE(gs().rsOptions);
    EXPECT_EQ(gs().rsSelBuy->Index(), T("PrimaryKey"));
    // Using the cursor that never opened is the "object not set" error.
    QString why;
    // An empty slot raises an error of its own that carries the slot's name, so the message tells
    // which cursor was missing.
    EXPECT_EQ(errorOf([] { gs().rsTax->RecordCount(); }, &why), TableCursorSlot::NotSet);
    EXPECT_TRUE(why.contains(T("rsTax"))) << why.toStdString();

    // Yes: the program ends at once, as the failure it is, with the reason
    // on standard error.
    script.expectMessage(text, MsgResult::Yes);
    testing::internal::CaptureStderr();
    try {
        OpenTables();
        // Reached only if OpenTables returns, which it must not do after a Yes.
        ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded &e) {
        EXPECT_EQ(e.exitCode, 1);
    }
    // Standard error gets the number and the description but not the question put to the operator.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ("BrastelPOS: 3078 - " + description + "\n").toStdString());
}

TEST_F(Connections, ProductsWithoutPrimaryKeyIsRebuiltSilently)
{
    alter([](Database &db) {
        db.DeleteIndex(T("Products"), T("PrimaryKey"));
        // An index that the rebuild does not know. It must be gone afterwards, since the rebuild
        // replaces the table's whole set of indexes and does not just add the missing one.
        IndexSpec extra;
        extra.name = T("AByPrice");
        extra.fields = QStringList{T("Price")};
        db.AppendIndex(T("Products"), extra);
    });
    // Serves as a probe: a rebuild clears this flag, so finding it false at the end shows that one
    // ran.
    gs().IsAdministrator = true;
    openAll(); // any message box fails the test

    EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
    EXPECT_EQ(indexNames(*gs().db, T("Products")),
              (QStringList{T("BarCodeIndex"), T("DescriptionIndex"), T("LinkedProductIDIndex"), T("PrimaryKey"),
                           T("SupplierProductIDIndex")}));
    // OpenTables opened Sales and SalesLines again after the rebuild: no index.
    EXPECT_EQ(gs().rsSales->Index(), QString());
    EXPECT_EQ(gs().rsSalesLines->Index(), QString());
    EXPECT_FALSE(gs().IsAdministrator);
}

TEST_F(Connections, AMissingIndexThatTheRebuildDoesNotMakeIsAskedAboutOnce)
{
    alter([](Database &db) { db.DeleteIndex(T("SelBuy"), T("PrimaryKey")); });
    OpenConnections();
    // The rebuild does not touch SelBuy, so it cannot bring this index back and the operator is
    // asked. verify() below makes sure that the scripted question was put.
    script.expectMessage(T("3015 - "), MsgResult::No).withButtons(MsgButtons::YesNo);
    OpenTables();
    script.verify();
    // Unlike a missing table, a missing index leaves the cursor open, only without a current
    // index.
    ASSERT_TRUE(gs().rsSelBuy);
    EXPECT_EQ(gs().rsSelBuy->Index(), QString());
    EXPECT_TRUE(gs().rsTax); // the steps after it ran
}

// Every kind of reopen leaves rsSales on the open sale's row, not on the
// first receipt, also when OpenTables rebuilds the indexes itself; the
// cursor keeps the index the reopen gave it. With no sale open it stays
// where the reopen put it.
TEST_F(Connections, EveryReopenPutsTheSalesCursorBackOnTheOpenSale)
{
    // One kind of reopen and what it should leave behind. salesIndex is the index expected on
    // rsSales, and rebuilt tells whether the indexes were made anew, seen by the administrator
    // flag being cleared.
    struct Case
    {
        const char *name;
        Reopen what;
        bool dropIndex; // Customers without PrimaryKey: OpenTables rebuilds
        const char *salesIndex;
        bool rebuilt;
    };
    // The last case rebuilds and yet ends without an index on rsSales, because OpenTables opens
    // that cursor again after its own rebuild. The two cases that ask for a rebuild directly end
    // on PrimaryKey.
    const Case cases[] = {
        {"cursors", Reopen::Cursors, false, "", false},
        {"indexes", Reopen::Indexes, false, "PrimaryKey", true},
        {"cursors then indexes", Reopen::CursorsThenIndexes, false, "PrimaryKey", true},
        {"cursors, OpenTables rebuilding", Reopen::Cursors, true, "", true},
    };
    openAll();
    // The open sale will be 8, in the middle, so a cursor left on the first or the last row cannot
    // pass by chance.
    for (qint64 id : {7, 8, 9})
        gs().db->Execute(T("INSERT INTO Sales (ID, RevID) VALUES (?, ?)"), {Value(id), Value(id)}, dbFailOnError);
    std::optional<qint32> open;
    // The bound function reads the local variable by reference, so changing it switches the open
    // sale between turns. It must be unbound before the test returns, or it would refer to a
    // variable that is gone.
    routines::OpenSaleID.bind([&] { return open; });
    for (const Case &c : cases) {
        for (const std::optional<qint32> sale : {std::optional<qint32>(8), std::optional<qint32>()}) {
            SCOPED_TRACE(std::string(c.name) + (sale ? " with a sale open" : " without"));
            open = sale;
            // Done in each turn, since the rebuild of the turn before has made the index again.
            // The cursor lets go of the index before it is deleted.
            if (c.dropIndex) {
                gs().rsCustomers->setIndex(QString());
                gs().db->DeleteIndex(T("Customers"), T("PrimaryKey"));
            }
            gs().IsAdministrator = true;
            ReopenTables(c.what);
            EXPECT_EQ(gs().rsSales->Index(), T(c.salesIndex));
            // With no sale open the cursor is on the first row, 7.
            EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), sale ? 8 : 7);
            EXPECT_EQ(gs().IsAdministrator, !c.rebuilt);
            EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
        }
    }
    routines::OpenSaleID.unbind();
}

TEST_F(Connections, RebuildGivesTheIndexSetAndReopensTheCursors)
{
    openAll();
    // Kept only to compare addresses afterwards: the same address means that the rebuild did not
    // replace these cursors.
    Recordset *tax = gs().rsTax.get();
    Recordset *selBuy = gs().rsSelBuy.get();
    gs().IsAdministrator = true;
    gs().IsSuperuser = true;

    RebuildIndexes();

    for (const TableIndexSet &set : rebuiltIndexes()) {
        SCOPED_TRACE(set.table.toStdString());
        std::vector<IndexSpec> want = set.indexes;
        // Indexes() gives the names sorted without regard to case, while the rebuild's own list
        // has an order of its own, so a copy is sorted before the two are compared pair by pair.
        std::sort(want.begin(), want.end(), [](const IndexSpec &a, const IndexSpec &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        const std::vector<IndexSpec> have = gs().db->Indexes(set.table);
        ASSERT_EQ(have.size(), want.size());
        for (size_t i = 0; i < have.size(); ++i) {
            EXPECT_EQ(have[i].name, want[i].name);
            EXPECT_EQ(have[i].fields, want[i].fields);
            // Even the index called PrimaryKey is made without uniqueness, which is what lets a
            // table with duplicate IDs be rebuilt.
            EXPECT_FALSE(have[i].unique || have[i].primary);
        }
    }
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
    EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
    EXPECT_EQ(gs().rsSales->Index(), T("PrimaryKey"));
    EXPECT_EQ(gs().rsSalesLines->Index(), T("PrimaryKey"));
    EXPECT_EQ(gs().rsPriceMatrix->Index(), QString());
    EXPECT_FALSE(gs().IsAdministrator);
    EXPECT_FALSE(gs().IsSuperuser);
    // The other tables' cursors are left alone.
    EXPECT_EQ(gs().rsTax.get(), tax);
    EXPECT_EQ(gs().rsSelBuy.get(), selBuy);
    EXPECT_EQ(gs().db->IndexCount(T("SelBuy")), 1);
}

TEST_F(Connections, RebuildPassesOverWhatItCannotDo)
{
    // Sets up three obstacles for one rebuild: a field that an index needs is gone, a whole table
    // is gone, and two products share the ID 100.
    alter([](Database &db) {
        db.DeleteIndex(T("Customers"), T("CustNmIndex"));
        db.DeleteField(T("Customers"), T("Name"));
        db.DeleteTable(T("Sales"));
        db.DeleteIndex(T("Products"), T("PrimaryKey"));
        for (const char *desc : {"first", "second"})
            db.Execute(T("INSERT INTO Products (ID, Description) VALUES (?, ?)"), {Value(T("100")), Value(T(desc))},
                       dbFailOnError);
    });
    OpenConnections(); // the cursors were never opened

    RebuildIndexes();

    // The index on the missing field is passed over, but the table still gets its other one.
    EXPECT_EQ(indexNames(*gs().db, T("Customers")), QStringList{T("PrimaryKey")});
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
    EXPECT_FALSE(gs().rsSales);
    // The missing Sales table does not stop the rebuild from going on to SalesLines.
    EXPECT_EQ(gs().db->IndexCount(T("SalesLines")), 4);
    // Both rows with the same ID stay, found through the rebuilt index.
    ASSERT_TRUE(gs().db->indexExists(T("Products"), T("PrimaryKey")));
    // Seek stops at the first of the equal keys, and MoveNext then follows the index to the
    // second.
    gs().rsProducts->Seek(T("="), {Value(T("100"))});
    EXPECT_FALSE(gs().rsProducts->NoMatch());
    EXPECT_EQ(gs().rsProducts->value(T("Description")), Value(T("first")));
    gs().rsProducts->MoveNext();
    EXPECT_EQ(gs().rsProducts->value(T("Description")), Value(T("second")));
    EXPECT_EQ(gs().rsProducts->RecordCount(), 2);
}

TEST_F(Connections, CloseTablesUnloadsTheDataDialogsFirst)
{
    openAll();
    QStringList events;
    Form main(T("frmMain"));
    Form editCustomer(T("frmEditCustomer"));
    Form findCustomer(T("frmFindCustomer"));
    Form findProduct(T("frmFindProduct"));
    findProduct.unload(); // not loaded: left alone
    for (Form *form : {&main, &editCustomer, &findCustomer, &findProduct}) {
        // The form is captured by value, because the loop variable changes. rsTax tells whether
        // the cursors were still open when a dialog closed; it suits this because CloseTables
        // takes it before rsProducts.
        form->addWindowListener([&events, form](Form::WindowChange change) {
            if (change == Form::WindowChange::Unloaded)
                events << form->name() + (gs().rsTax ? T(" with cursors open") : T(" after the cursors"));
        });
    }

    CloseTables();

    // findCustomer is unloaded before editCustomer, the reverse of the order in which they were
    // made here. The main window is not a data dialog and stays.
    EXPECT_EQ(events, (QStringList{T("frmFindCustomer with cursors open"), T("frmEditCustomer with cursors open")}));
    EXPECT_FALSE(Form::isLoaded(&findCustomer));
    EXPECT_TRUE(Form::isLoaded(&main));
    EXPECT_FALSE(gs().rsOptions);
    CloseConnections();
}

TEST_F(Connections, RepairOfAGoodFile)
{
    openAll();
    gs().rsProducts->AddNew();
    gs().rsProducts->Fields(T("ID")) = T("P1");
    gs().rsProducts->Fields(T("Description")) = T("Blåbærsyltetøy");
    gs().rsProducts->Update();
    // Leaves a table without rows, which the repair must carry over as well; the dump lists a
    // table's heading even when it is empty.
    gs().db->Execute(T("DELETE FROM Options"));
    // Another connection that stays open keeps its rows in the log, not yet
    // in the database file; the repair must not lose them.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DatabasePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    registerTextFunctions(other);
    // Keeps SQLite from moving the log into the database file when this connection closes.
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO Products (ID, Description) VALUES ('P2', 'Fra kontoret')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Read through the till's own connection, which sees the other connection's row. The check
    // below makes sure that the row is in the comparison, or its loss would go unnoticed.
    const QStringList before = dump(*gs().db);
    ASSERT_TRUE(before.join(u'\n').contains(T("Fra kontoret")));
    // A folder shared with its group, and a database made when files were
    // still open to others.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(DatabasePath()).constData(), 0664), 0);

    // A work file left from an earlier run and an older backup copy.
    for (const QString &stale : {RepairWorkPath(), RepairBackupPath()}) {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(stale).constData(), 0664), 0);
    }

    // Starts with text in it to show that a successful repair clears the caller's string.
    QString error = T("not cleared");
    ASSERT_TRUE(RepairDatabase(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Closed only after the repair, so this connection was open all through it.
    sqlite3_close(other);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Leaves out the database and the files SQLite keeps beside it under the same name with an
    // ending added. What remains must be the backup alone, so the work file has been removed.
    left.removeIf([](const QString &f) { return f.startsWith(T("BrastelPOS.mdb")); });
    EXPECT_EQ(left, QStringList{T("BrastelPOS.BKK")});
    // The group keeps its access; others lose theirs.
    EXPECT_EQ(test::modeOf(DatabasePath()), test::FileMode(0660));
    EXPECT_EQ(test::modeOf(RepairBackupPath()), test::FileMode(0660));
    ASSERT_TRUE(gs().db && gs().rsTax && gs().rsProducts);
    EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
    // Rows and indexes must both be the same as before, in the repaired file and, further down, in
    // the backup.
    EXPECT_EQ(dump(*gs().db), before);

    CloseTables();
    CloseConnections();
    Database backup;
    backup.open(RepairBackupPath());
    EXPECT_EQ(dump(backup), before);
}

TEST_F(Connections, RepairOfADamagedFileLeavesTheDatabaseAlone)
{
    // A table filled last lies at the end of the file; garbage over its pages
    // leaves the schema and the eight tables readable.
    alter([](Database &db) {
        TableSpec junk;
        junk.name = T("Junk");
        ColumnSpec text;
        text.name = T("Text");
        text.size = 255;
        junk.columns = {text};
        db.CreateTable(junk);
        db.BeginTrans();
        // 800 rows of 200 characters make 160,000 bytes, about 39 pages of 4096, so the 20 pages
        // overwritten below lie within this table.
        for (int i = 0; i < 800; ++i)
            db.Execute(T("INSERT INTO Junk (Text) VALUES (?)"), {Value(QString(200, QChar(u'a' + i % 26)))}, dbFailOnError);
        db.CommitTrans();
    });
    {
        QFile f(DatabasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 60 * 4096);
        f.seek(f.size() - 20 * 4096);
        f.write(QByteArray(20 * 4096, '\x5a'));
    }
    // Taken before the repair, to show afterwards that a failed repair did not change a byte of
    // the database file.
    const QByteArray damaged = fileHash(DatabasePath());
    const QByteArray damagedBytes = test::fileBytes(DatabasePath());
    openAll();

    QString error;
    EXPECT_FALSE(RepairDatabase(&error));
    EXPECT_TRUE(error.startsWith(T("3343 - "))) << error.toStdString();
    EXPECT_EQ(fileHash(DatabasePath()), damaged);
    EXPECT_FALSE(QFile::exists(RepairWorkPath()));
    // The backup copy is made through SQLite: the same pages, damage and all,
    // under a header of its own.
    EXPECT_EQ(test::fileBytes(RepairBackupPath()).mid(100), damagedBytes.mid(100));
    // After a failure nothing is open, so the caller has to open the database again before using
    // it.
    EXPECT_FALSE(gs().db || gs().rsTax);
}

// A repair that failed, or a reopen after it on a disk still full, leaves
// cursors closed: the repair run again once the disk is freed closes what is
// open and does its work, with every cursor open after it.
TEST_F(Connections, ARepairRunsAfterAFailureLeftTheCursorsClosed)
{
    OpenConnections(); // no cursors, as a reopen on a full disk leaves them
    QString error;
    // The slots are empty here, a state in which CloseTables by itself fails, so the repair must
    // not depend on it succeeding.
    EXPECT_TRUE(RepairDatabase(&error)) << error.toStdString();
    EXPECT_TRUE(gs().db && gs().db->isOpen());
    EXPECT_TRUE(gs().rsTax && gs().rsTax->isOpen());
    EXPECT_TRUE(gs().rsOptions && gs().rsOptions->isOpen());
}

// The rebuild of the command line runs inside the job's hold on the file.
class Reindex : public Connections
{
protected:
    void fillProducts()
    {
        alter([](Database &db) {
            db.BeginTrans();
            // The IDs run from P00000 to P01999 while the descriptions are alike, so an index
            // built on one column cannot match the other.
            for (int i = 0; i < 2000; ++i)
                db.Execute(T("INSERT INTO Products (ID, Description) VALUES (?, ?)"),
                           {Value(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'))), Value(T("Vare"))}, dbFailOnError);
            db.CommitTrans();
        });
    }

    // SQL through SQLite alone, as a damaging program would run it.
    void rawSql(const char *sql)
    {
        // Goes past the program's database layer, which gives the test a way to edit SQLite's own
        // schema table.
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(DatabasePath().toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        registerTextFunctions(h);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    }

    // The page where an index starts in the file, or 0 if there is none by that name. Indexes are
    // stored under the table's name and their own, as in Products.PrimaryKey.
    qint64 rootPage(const QString &index)
    {
        Database db;
        db.open(DatabasePath(), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(T("SELECT rootpage FROM sqlite_master WHERE name = ?"), {Value(index)}, dbOpenSnapshot);
        return rs->Eof() ? 0 : rs->value(0).toInteger();
    }

    bool reindex(QString *error)
    {
        // Declared first so that the hold lasts until the function returns, covering both the
        // opening and the rebuild. The connections and cursors stay open after that.
        ExclusiveFileUse job(DatabasePath());
        openAll();
        return ReindexDatabase(error);
    }
};

TEST_F(Reindex, AnIndexThatNoLongerMatchesItsRowsIsMadeAnew)
{
    fillProducts();
    // The index's entries are those of another column.
    rawSql("PRAGMA writable_schema = ON; "
           "UPDATE sqlite_master SET sql = replace(sql, '(\"ID\")', '(\"Description\")') "
           "WHERE name = 'Products.PrimaryKey'");
    // Shows that the mismatch is really there before the rebuild; the same call gives 0, no error,
    // at the end.
    EXPECT_EQ(errorOf([&] { Database::repairFile(DatabasePath()); }), DbErr::NotADatabase);
    QString error = T("not cleared");
    EXPECT_TRUE(reindex(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    CloseTables();
    CloseConnections();
    EXPECT_EQ(errorOf([&] { Database::repairFile(DatabasePath()); }), 0);
}

TEST_F(Reindex, AnIndexWhosePagesAreDamagedIsReported)
{
    fillProducts();
    const qint64 page = rootPage(T("Products.PrimaryKey"));
    // Page 1 holds the file's header and schema, and 0 would mean that the index was not found;
    // overwriting at either place would test something else.
    ASSERT_GT(page, 1);
    {
        QFile f(DatabasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page 5 starts at byte 4 * 4096 = 16384.
        f.seek((page - 1) * 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    // The cursor cannot take its index; the operator goes on.
    script.expectMessage(T("3343 - "), MsgResult::No);
    QString error;
    EXPECT_FALSE(reindex(&error));
    EXPECT_TRUE(error.startsWith(T("3343 - "))) << error.toStdString();
}

TEST_F(Reindex, AnIndexThatCannotBeMadeIsReported)
{
    alter([](Database &db) {
        // The index goes before the field it is built on, so that the field can be deleted.
        db.DeleteIndex(T("Products"), T("SupplierProductIDIndex"));
        db.DeleteField(T("Products"), T("SupplierProductID"));
    });
    QString error;
    EXPECT_FALSE(reindex(&error));
    // RebuildIndexes passes over an index it cannot make, but ReindexDatabase reports it by index
    // and table name.
    EXPECT_EQ(error, T("3015 - Indeksen 'SupplierProductIDIndex' i tabellen 'Products' kunne ikke lages."));
}

TEST_F(Connections, TaxRateByCode)
{
    alter([](Database &db) {
        db.Execute(T("INSERT INTO Tax (TaxCode, Description, Rate) VALUES (1, 'Høy', 25), (2, 'Mat', 15), (9, 'Tom', NULL)"),
                   dbFailOnError);
    });
    openAll();
    struct Case { Value code; double rate; };
    // An unknown code and a code whose rate is Null both give 0.0, so a caller cannot tell them
    // apart by the result.
    const Case cases[] = {
        {Value(2), 15.0},      // found
        {Value(T("1")), 25.0}, // a code typed as text
        {Value(7), 0.0},       // not found
        {Value(9), 0.0},       // rate Null
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetTaxRate(c.code), c.rate) << c.code.toText().toStdString();
        // GetTaxRate puts the shared cursor on PrimaryKey and leaves it there, though OpenTables
        // opened it without an index.
        EXPECT_EQ(gs().rsTax->Index(), T("PrimaryKey"));
    }
    // The lookup also leaves rsTax on the row it found, so other fields of that tax code can be
    // read from it.
    GetTaxRate(Value(2));
    EXPECT_EQ(gs().rsTax->value(T("Description")), Value(T("Mat")));

    gs().rsTax.reset();
    // With the slot empty, GetTaxRate fails as on a closed object, not with the NotSet error that
    // using the slot directly gives.
    EXPECT_EQ(errorOf([] { GetTaxRate(Value(1)); }), DbErr::ObjectClosed);
}

} // namespace
