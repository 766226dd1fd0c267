/*
 * Makes till databases in older or current shapes, runs UpgradeDatabase over them and checks the
 * listed lines, the prompts, the resulting schema and the stored rows. OldSchema edits a copy of
 * the current schema and writes it to a file, and the fixture points the global state at that
 * file. A test makes and seeds the file first, then opens the till's connections and tables, and
 * then runs the upgrade under a scripted prompt. Rows are seeded through a connection of their
 * own, while the helpers read results through the global one. The parameterized cases at the end
 * check the receipt counter after sale ID and RevID have been reconciled.
 */
#include "core/Connections.h"
#include "db/Database.h"
#include "base/EndProgram.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "core/NewDatabase.h"
#include "ScriptedPrompt.h"
#include "core/Schema.h"
#include "core/Upgrade.h"
#include "TestHelpers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace br {
namespace {

using test::T;

// A database of an older schema: the current one with columns and tables
// taken away or given their old types.
class OldSchema
{
public:
    // Starts from the full current schema, so a column or table added there later is also in these
    // files until a test takes it away. useSAP picks which of the two current schemas is copied.
    explicit OldSchema(bool useSAP = false) : tables(currentSchema(useSAP)) {}

    // Finds the table without regard to case; the name must exist. The reference points into the
    // vector, so don't hold it across dropTable, which moves or removes elements.
    TableSpec &table(const QString &name)
    {
        auto it = std::find_if(tables.begin(), tables.end(),
                               [&](const TableSpec &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
        EXPECT_NE(it, tables.end()) << name.toStdString();
        return *it;
    }
    // A name that matches nothing is passed over silently, unlike in drop, where a misspelt column
    // fails the test.
    OldSchema &dropTable(const QString &name)
    {
        std::erase_if(tables, [&](const TableSpec &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
        return *this;
    }
    OldSchema &drop(const QString &tableName, const QStringList &columns)
    {
        TableSpec &t = table(tableName);
        for (const QString &c : columns) {
            // Each name must remove exactly one column: with 10 before, 9 must be left. A misspelt
            // name, or one that is already gone, leaves 10 and fails the test instead of quietly
            // giving a schema that isn't old.
            const auto before = t.columns.size();
            std::erase_if(t.columns, [&](const ColumnSpec &s) { return s.name.compare(c, Qt::CaseInsensitive) == 0; });
            EXPECT_EQ(before - 1, t.columns.size()) << c.toStdString();
        }
        return *this;
    }
    // Changes the type in place, so the column keeps its name and position. The size counts for
    // Text alone: Customers.Name becomes Text 50, while SalesLines.Qty as Long gets size 0
    // whatever is passed.
    OldSchema &retype(const QString &tableName, const QStringList &columns, FieldType type, int size = 0)
    {
        TableSpec &t = table(tableName);
        for (const QString &c : columns) {
            auto it = std::find_if(t.columns.begin(), t.columns.end(),
                                   [&](const ColumnSpec &s) { return s.name.compare(c, Qt::CaseInsensitive) == 0; });
            EXPECT_NE(it, t.columns.end()) << c.toStdString();
            it->type = type;
            it->size = type == FieldType::Text ? size : 0;
        }
        return *this;
    }

    // Writes the edited schema to a new file at the path, table by table.
    void create(const QString &path) const
    {
        Database db;
        db.open(path, Database::OpenMode::Create);
        for (const TableSpec &t : tables)
            db.CreateTable(t);
        // The tests set their options with UPDATE, which would touch no row if Options were empty.
        db.Execute(QStringLiteral("INSERT INTO Options (NextReceiptNo) VALUES (1)"), dbFailOnError);
    }

    // Open to the tests, as indexes have no editing method here: oldestSchema removes one
    // directly.
    std::vector<TableSpec> tables;
};

// Every column and step the upgrade knows, in their oldest form.
OldSchema oldestSchema()
{
    OldSchema s;
    // The retyped columns are the ones whose rows must survive a conversion: DeptNo, for one, is a
    // Double here, and the 12 a test stores in it must come back as the text 12. CardPayments goes
    // as a whole table, so the steps that add single columns to it find nothing to do.
    s.retype("SalesLines", {"Qty"}, FieldType::Long)
        .drop("SalesLines", {"Factor", "CostPrice", "CostAmount", "RoomNumber", "TableNumber", "CUR", "CheckSum"})
        .retype("Options", {"DeptNo"}, FieldType::Double)
        .retype("Options",
                {"ReceiptPrinterPort", "DefaultPrinterPort", "ReceiptPrinterName", "DefaultPrinterName",
                 "ReceiptPrinterDriver", "DefaultPrinterDriver"},
                FieldType::Text, 50)
        .drop("Options", {"NextDayEndNo", "RateEUR", "RateUSD", "DefaultCustomerID", "ProjectRef", "YourRef",
                          "CostAccounting", "DynamicFindProduct", "ProductNotFound", "CreditToWinPrinter",
                          "CashBalance", "OrdTp", "VoTp", "BAXI", "SAPSalesPriceList", "SAPCostPriceList",
                          "DayEndCmd", "BackupCmd", "TopText3", "TopText4", "TotalText5", "TotalText6",
                          "TotalText7", "ProductSort", "CustomerSort", "SelBuyPwd", "SuperuserPWD",
                          "AdministratorPWD", "DetailedCustomerTransactions",
                          "DetailedCustomerTransactionsAccount", "Epson", "ScanCodeImportQuery",
                          "DifferenceAccount"})
        .dropTable("SubProducts")
        .drop("Sales", {"RoomNumber", "Project", "YourRef", "PointID", "DayEndNo", "DayEndDate", "TableNumber"})
        .drop("Products", {"MemoFileName", "Factor", "ExcDisc"})
        .drop("Customers", {"MemoFileName", "BSNo", "EMail", "CrSusp", "NotificationText"})
        .retype("Customers", {"Name", "PostalAddress", "PostalAddress2", "Address1", "Address2", "Address3", "Address4"},
                FieldType::Text, 50)
        .retype("Tax", {"Description"}, FieldType::Text, 50)
        .drop("PriceMatrix", {"Fixed"})
        .drop("SelBuy", {"Pwd"})
        .dropTable("ScanCode")
        .dropTable("PendingFiles")
        .dropTable("PendingOrders")
        .dropTable("CardPayments");
    // An old file without the name index: the widening of Name makes it.
    std::erase_if(s.table("Customers").indexes, [](const IndexSpec &i) { return i.name == QLatin1String("CustNmIndex"); });
    return s;
}

// The lines of the steps that give the card payments of an older till the
// sale's due and the mark of one handled; a table made anew has the columns
// from the start.
const QString CardDueLine = T("Satt inn beløpet salget skyldte på kortbetalinger som venter på å bli bokført.");
const QString CardHandledLine =
    T("Satt inn merke for kortbetalinger som er sjekket på terminalen og ikke skal bokføres.");

// The lines of the steps that run on the oldest schema outside SAP mode:
// every step but the three that turn the customer number into a text and
// the one for a column of a table the upgrade makes whole.
const QString SapAccountsLine = QString::fromUtf8("Endret type på kontoene i innstillinger til tekst for SAP.");

// Gives the expected lines in step order, as the test compares them as a list. A new step with a
// line is expected here at once, so either oldestSchema must take away what that step adds or the
// step must be left out below.
QStringList oldestLines()
{
    QStringList lines;
    for (int step = 1; step <= upgradeStepCount(); ++step) {
        // Three steps are left out by number and three by their text, so a change in the step
        // numbering must be followed here. Steps with an empty line list nothing and are left out
        // too.
        if (step == 27 || step == 28 || step == 30 || upgradeStepLine(step) == CardDueLine
            || upgradeStepLine(step) == CardHandledLine || upgradeStepLine(step) == SapAccountsLine
            || upgradeStepLine(step).isEmpty())
            continue;
        lines << upgradeStepLine(step);
    }
    return lines;
}

// Puts name, type and size in one string, so that a failed comparison shows all three at once. The
// type appears as the number of its enum value.
QString describe(const ColumnSpec &c)
{
    return QStringLiteral("%1 type %2 size %3").arg(c.name).arg(int(c.type)).arg(c.size);
}

// The tables, columns (type and size) and indexes of the file against a schema.
void expectSchema(Database &db, const std::vector<TableSpec> &schema,
                  const QStringList &skipColumns = {})
{
    for (const TableSpec &want : schema) {
        SCOPED_TRACE(want.name.toStdString());
        // An ASSERT in a helper leaves only the helper: the remaining tables go unchecked, and the
        // calling test carries on with its next statement.
        ASSERT_TRUE(db.tableExists(want.name));
        const std::vector<ColumnSpec> have = db.Fields(want.name);
        // Equal counts, together with the search for each wanted column below, show that the file
        // holds no extra column, such as a temporary one left by a conversion.
        EXPECT_EQ(want.columns.size(), have.size());
        for (const ColumnSpec &c : want.columns) {
            // Entries are written as Table.Column in the schema's own spelling. A skipped column
            // still counts in the total above; only its presence, type and size go unchecked.
            if (skipColumns.contains(want.name + QLatin1Char('.') + c.name))
                continue;
            ASSERT_TRUE(db.fieldExists(want.name, c.name)) << c.name.toStdString();
            const ColumnSpec got = db.Field(want.name, c.name);
            // Lowered on both sides, as the spelling of a column name may differ in case without
            // being an error.
            EXPECT_EQ(describe(c).toLower(), describe(got).toLower());
        }
        // Each index becomes a text such as "primarykey:id". As sets, the order of the indexes
        // doesn't matter, but the order of the fields within one does.
        std::set<QString> wantIx, haveIx;
        for (const IndexSpec &i : want.indexes)
            wantIx.insert((i.name + QLatin1Char(':') + i.fields.join(u',')).toLower());
        for (const IndexSpec &i : db.Indexes(want.name))
            haveIx.insert((i.name + QLatin1Char(':') + i.fields.join(u',')).toLower());
        EXPECT_EQ(wantIx, haveIx);
    }
    // With every wanted table found above, an equal count means that no other table is left in the
    // file.
    EXPECT_EQ(schema.size(), size_t(db.TableNames().size()));
}

// Gives each test a folder and a fresh global state, and holds the steps the tests share: sql() to
// seed, open(), upgrade(), and scalar() to read back.
class UpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetGlobalState();
        // With this handler an end of the program becomes an exception a test can catch, instead
        // of ending the whole test run.
        previousEnd = setEndProgramHandler(throwProgramEnded);
        // path and Datapath must name the same folder: sql() writes through path, while
        // OpenConnections() takes no path and finds the file through the global state.
        path = dir.filePath(QStringLiteral("BrastelPOS.mdb"));
        gs().Datapath = dir.path();
        gs().AppTitle = QStringLiteral("Butikk for TEST");
    }

    // Runs before the members are destroyed, so the global state is reset while the folder with
    // the database still exists.
    void TearDown() override
    {
        resetGlobalState();
        setEndProgramHandler(previousEnd);
    }

    // Call this after the file is made and seeded, and before upgrade() or scalar(), which work on
    // the global connection. The connections come first, since the table cursors are opened over
    // them.
    void open()
    {
        OpenConnections();
        OpenTables();
    }

    // Writes through a connection of its own, as a file made by an older till.
    void sql(const QString &text, const std::vector<Value> &params = {})
    {
        // Needs no open till, so it serves both before open() and after the upgrade.
        Database db;
        db.open(path);
        db.Execute(text, params, dbFailOnError);
    }

    // Gives the first column of the first row. A query without rows gives an empty Value instead
    // of reading past the end. It needs gs().db, so open() must have run.
    Value scalar(const QString &text, const std::vector<Value> &params = {})
    {
        auto rs = gs().db->OpenRecordset(text, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    // Runs the upgrade; the lines it lists go to *lines, and without
    // `lines` it must list none.
    bool upgrade(ScriptedPrompt &script, QStringList *lines)
    {
        QStringList listed;
        // The scripted prompt answers only while this scope lasts. If UpgradeDatabase throws,
        // neither verify() nor the check of the lines is reached, so a test that expects the
        // program to end sets up its own scope.
        ScopedPrompt scope(script);
        const bool ok = UpgradeDatabase([&listed](const QString &line) { listed << line; });
        script.verify();
        if (lines)
            *lines = listed;
        else
            EXPECT_TRUE(listed.isEmpty()) << listed.join(QLatin1Char('|')).toStdString();
        return ok;
    }

    QTemporaryDir dir;
    QString path;
    // The handler found at the start, put back in TearDown so that later tests don't inherit the
    // throwing one.
    EndProgramHandler previousEnd = nullptr;
};

// Seeds a value for several kinds of conversion: a whole number that becomes a decimal (3 to 3.0),
// a decimal that becomes a text (12 to "12"), and texts in widened columns, one with letters
// outside ASCII.
TEST_F(UpgradeTest, OldestSchemaBecomesCurrentWithEveryLineAndKeepsItsRows)
{
    oldestSchema().create(path);
    sql("INSERT INTO SalesLines (SalesID, Qty) VALUES (1, 3)");
    sql("UPDATE Options SET DeptNo = 12, ReceiptPrinterPort = 'LPT1:'");
    sql("INSERT INTO Customers (ID, Name, Address3) VALUES (1001, ?, 'Storgata 1')", {Value(T("Kåre Ødegård"))});
    sql("INSERT INTO Products (ID, Description) VALUES ('P1', 'Eple')");
    open();

    ScriptedPrompt script;
    QStringList lines;
    ASSERT_TRUE(upgrade(script, &lines));

    // Compared as lists, so a line that is missing, doubled or out of order fails.
    EXPECT_EQ(oldestLines(), lines);
    expectSchema(*gs().db, currentSchema(false));

    // Rows kept through the conversions, new columns filled by their follow-up.
    EXPECT_EQ(Value(3.0), scalar("SELECT Qty FROM SalesLines"));
    EXPECT_EQ(Value(1.0), scalar("SELECT Factor FROM SalesLines"));
    EXPECT_EQ(Value("NOK"), scalar("SELECT CUR FROM SalesLines"));
    EXPECT_EQ(Value("12"), scalar("SELECT DeptNo FROM Options"));
    EXPECT_EQ(Value("LPT1:"), scalar("SELECT ReceiptPrinterPort FROM Options"));
    EXPECT_EQ(Value(88), scalar("SELECT VoTp FROM Options"));
    EXPECT_EQ(Value(1), scalar("SELECT DynamicFindProduct FROM Options"));
    EXPECT_EQ(Value(T("Kåre Ødegård")), scalar("SELECT Name FROM Customers WHERE ID = 1001"));
    EXPECT_EQ(Value("Storgata 1"), scalar("SELECT Address3 FROM Customers"));
    EXPECT_EQ(Value(1.0), scalar("SELECT Factor FROM Products"));

    // The default tax row, added without a line.
    EXPECT_EQ(Value(1), scalar("SELECT COUNT(*) FROM Tax"));
    EXPECT_EQ(Value(3), scalar("SELECT TaxCode FROM Tax"));
    EXPECT_EQ(Value("Pliktig"), scalar("SELECT Description FROM Tax"));
    EXPECT_EQ(Value(24.0), scalar("SELECT Rate FROM Tax"));

    // Connections and cursors are open again, the cursors with their indexes.
    ASSERT_TRUE(gs().rsProducts);
    EXPECT_EQ(QStringLiteral("PrimaryKey"), gs().rsProducts->Index());
    ASSERT_TRUE(gs().rsTax);
    // The cursor counts the default tax row, so it doesn't show the table as it was before the
    // upgrade.
    EXPECT_EQ(1, gs().rsTax->RecordCount());

    // A second start over the same file changes nothing and shows nothing.
    ScriptedPrompt second;
    // Runs on the connections the first upgrade left open, without another open(). The null
    // pointer makes any listed line a failure.
    EXPECT_TRUE(upgrade(second, nullptr));
    EXPECT_TRUE(second.asked().empty());
    expectSchema(*gs().db, currentSchema(false));
}

TEST_F(UpgradeTest, CurrentDatabasePassesWithoutAnyWindow)
{
    CreateNewDatabase(path);
    // A tax row is there from the start, with another code than the default one, so the count of 1
    // at the end shows that no default row was added beside it.
    sql("INSERT INTO Tax (TaxCode, Description, Rate) VALUES (5, 'Mat', 15)");
    open();

    ScriptedPrompt script;
    EXPECT_TRUE(upgrade(script, nullptr));
    EXPECT_TRUE(script.asked().empty());
    expectSchema(*gs().db, currentSchema(false));
    EXPECT_EQ(Value(1), scalar("SELECT COUNT(*) FROM Tax"));
}

// A database moved from an older till holds its passwords scrambled, a form
// that never matches: the list says they must be set again, and how. Only
// the roles whose password is in that form are named.
TEST_F(UpgradeTest, PasswordsInAnOlderFormAreListedToBeSetAgain)
{
    // One state of the two passwords and the lines it must give; an empty list means the upgrade
    // says nothing.
    struct Case
    {
        const char *name;
        Value administrator;
        Value superuser;
        QStringList lines;
    };
    // Follows the lines of the roles, once, whether one or two are named, and is absent when none
    // is.
    const QString how = T("Det gjøres på maskinen med brastelpos-setup --set-password.");
    const QString hash = EncodePassword(T("hemmelig"), 1000);
    // The last two cases must list nothing: a password in its present form, a single space and a
    // null all count as nothing to set again.
    const Case cases[] = {
        {"both scrambled", Value(T("ÿþýü")), Value(T("Zq")),
         {T("Passordet for administrator er lagret i en eldre form og må settes på nytt."),
          T("Passordet for superbruker er lagret i en eldre form og må settes på nytt."), how}},
        {"superuser scrambled", Value(hash), Value(T("Zq")),
         {T("Passordet for superbruker er lagret i en eldre form og må settes på nytt."), how}},
        {"hashed and blank", Value(hash), Value(T(" ")), {}},
        {"none", Value::null(), Value::null(), {}},
    };
    CreateNewDatabase(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql("UPDATE Options SET AdministratorPWD = ?, SuperuserPWD = ?", {c.administrator, c.superuser});
        open();
        ScriptedPrompt script;
        QStringList lines;
        EXPECT_TRUE(upgrade(script, &lines));
        EXPECT_EQ(lines, c.lines);
        // Nothing is cleared: the passwords wait to be set by the administrator.
        EXPECT_EQ(scalar("SELECT AdministratorPWD FROM Options"), c.administrator);
        // The cases share one file, so each closes what it opened before the next one changes the
        // passwords and opens again. The cursors go before the connections they run on.
        CloseTables();
        CloseConnections();
    }
}

TEST_F(UpgradeTest, CurrentSapDatabaseGetsItsTaxRowAndNoStepRuns)
{
    // Text customer numbers are current in SAP mode: steps 27, 28 and 30 stay off.
    CreateNewDatabase(path, true);
    // "C-17" can't be read as a number, so it would not survive a step that treated the customer
    // number as one.
    sql("INSERT INTO Customers (ID, Name) VALUES ('C-17', 'Kari')");
    // Must be set before open() and the upgrade and must agree with the schema of the file; a file
    // with numeric tax codes can't take the SAP tax row.
    gs().UseSAP = true;
    open();

    ScriptedPrompt script;
    EXPECT_TRUE(upgrade(script, nullptr));
    EXPECT_TRUE(script.asked().empty());
    expectSchema(*gs().db, currentSchema(true));
    EXPECT_EQ(Value(1), scalar("SELECT COUNT(*) FROM Tax"));
    // In SAP mode the tax code is a text, so the default row differs from the numeric one used
    // otherwise.
    EXPECT_EQ(Value("U1"), scalar("SELECT TaxCode FROM Tax"));
    EXPECT_EQ(Value("Pliktig"), scalar("SELECT Description FROM Tax"));
    EXPECT_EQ(Value("C-17"), scalar("SELECT ID FROM Customers"));
}

TEST_F(UpgradeTest, MissingTablesOfTheTemplateAreCreatedWithTheirLines)
{
    // Only these tables missing: their lines, nothing else.
    OldSchema s;
    s.dropTable("SubProducts").dropTable("ScanCode").dropTable("PendingFiles").dropTable("PendingOrders")
        .dropTable("CardPayments");
    s.create(path);
    open();

    ScriptedPrompt script;
    QStringList lines;
    ASSERT_TRUE(upgrade(script, &lines));
    // Five tables, five lines, in step order. The new CardPayments table has its due and handled
    // columns from the start, so the lines of those two steps must not appear.
    EXPECT_EQ((QStringList{T("Satt inn faktor på strukturer."), T("Satt inn tabell for strekkoder."),
                           T("Satt inn tabell for filer fra dagsoppgjør som venter på levering."),
                           T("Satt inn tabell for ordre som venter på å bli skrevet til ordrefilen."),
                           T("Satt inn tabell for kortbetalinger som venter på å bli bokført.")}),
              lines);
    expectSchema(*gs().db, currentSchema(false));
}

TEST_F(UpgradeTest, CardPaymentsOfAnOlderTillGainTheDueAndTheHandledMarkAndKeepTheirRows)
{
    struct Case
    {
        const char *name;
        QStringList missing;
        QStringList lines;
    };
    const Case cases[] = {
        {"without the due or the mark", {"Due", "Handled"}, {CardDueLine, CardHandledLine}},
        {"with the due, without the mark", {"Handled"}, {CardHandledLine}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each till in a folder of its own.
        resetGlobalState();
        // The folders are named 1 and 2. After the reset, the data path, the title and path are
        // set anew, so that sql() and open() reach the same file.
        const QString folder = dir.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        gs().Datapath = folder;
        gs().AppTitle = QStringLiteral("Butikk for TEST");
        path = folder + QStringLiteral("/BrastelPOS.mdb");
        OldSchema s;
        s.drop("CardPayments", c.missing);
        s.create(path);
        sql("INSERT INTO CardPayments (SalesID, Amount, State, Reference) VALUES (1000, 95, 1, '777')");
        sql("INSERT INTO CardPayments (SalesID, Amount, State) VALUES (1001, 20, 0)");
        open();

        ScriptedPrompt script;
        QStringList lines;
        ASSERT_TRUE(upgrade(script, &lines));
        EXPECT_EQ(c.lines, lines);
        expectSchema(*gs().db, currentSchema(false));
        EXPECT_EQ(Value(95.0), scalar("SELECT Amount FROM CardPayments WHERE SalesID = 1000 AND Reference = '777'"));
        EXPECT_EQ(Value(2), scalar("SELECT COUNT(*) FROM CardPayments"));
        // Old rows get NULL in the new column, not zero, so code that looks for payments not yet
        // handled must reckon with NULL.
        EXPECT_EQ(Value(2), scalar("SELECT COUNT(*) FROM CardPayments WHERE Handled IS NULL")) << "none is handled yet";
    }
}

TEST_F(UpgradeTest, WideningKeepsValuesLongerThanTheTemporaryColumn)
{
    // Email of 65 characters is below the step's bound of 70 but longer than
    // its temporary column of 60.
    OldSchema s;
    s.retype("Customers", {"EMail"}, FieldType::Text, 65);
    s.create(path);
    // 54 letters and the 11 characters of "@example.no" make 65, five more than the temporary
    // column holds, so a copy cut to its size would show in the comparison below.
    const QString longMail = QString(54, u'a') + QStringLiteral("@example.no");
    ASSERT_EQ(65, longMail.size());
    sql("INSERT INTO Customers (ID, EMail) VALUES (7, ?)", {Value(longMail)});
    open();

    ScriptedPrompt script;
    QStringList lines;
    ASSERT_TRUE(upgrade(script, &lines));
    EXPECT_EQ(QStringList{T("Endret lengde på E-postadresse.")}, lines);
    EXPECT_EQ(128, gs().db->Field("Customers", "EMail").size);
    EXPECT_EQ(Value(longMail), scalar("SELECT EMail FROM Customers WHERE ID = 7"));
}

TEST_F(UpgradeTest, SwitchToSapKeepsCustomerNumbersAsTexts)
{
    CreateNewDatabase(path, false);
    // With a tax row present the upgrade has no need of its default one, whose text code doesn't
    // fit the numeric column and would end the program before any step.
    sql("INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Pliktig', 25)");
    sql("INSERT INTO Customers (ID, Name) VALUES (1001, 'Kari')");
    sql("INSERT INTO Sales (ID, CustomerID) VALUES (1, 1001)");
    sql("INSERT INTO PriceMatrix (ProdNo, CustNo, SalePr) VALUES ('P1', 1001, 10)");
    // Two accounts with numbers and one with NULL: the NULL must stay NULL and not become an empty
    // text or a zero.
    sql("UPDATE Options SET CashAccount = 1900, Card3Account = 1940, Long1 = NULL");
    gs().UseSAP = true;
    open();

    ScriptedPrompt script;
    QStringList lines;
    ASSERT_TRUE(upgrade(script, &lines));
    // Sales.CustomerID becomes a text as well, as checked below, but no line of its own is listed
    // for it.
    EXPECT_EQ((QStringList{T("Endret type på Customer.ID"), T("Endret type på PriceMatrix.CustNo"), SapAccountsLine}),
              lines);
    // The accounts of the settings are texts, the company's codes as they stand.
    EXPECT_EQ(Value("1900"), scalar("SELECT CashAccount FROM Options"));
    EXPECT_EQ(Value("1940"), scalar("SELECT Card3Account FROM Options"));
    EXPECT_TRUE(scalar("SELECT Long1 FROM Options").isNull());
    // A code with a hyphen shows that the column takes texts that aren't numbers, not only that
    // the old numbers were turned into text.
    sql("UPDATE Options SET CashAccount = '1900-01'");
    EXPECT_EQ(Value("1900-01"), scalar("SELECT CashAccount FROM Options"));

    // The customer numbers are texts now; the tax codes stay as they were.
    expectSchema(*gs().db, currentSchema(true),
                 {"Products.VATCode", "SalesLines.VATCode", "Tax.TaxCode", "Tax.LinkedTaxCode"});
    EXPECT_EQ(Value("1001"), scalar("SELECT ID FROM Customers"));
    EXPECT_EQ(Value("1001"), scalar("SELECT CustomerID FROM Sales"));
    EXPECT_EQ(Value("1001"), scalar("SELECT CustNo FROM PriceMatrix"));
    EXPECT_EQ(Value("Kari"), scalar("SELECT Name FROM Customers WHERE ID = '1001'"));

    // The till finds the customer by its text number.
    gs().rsCustomers->Seek("=", {Value("1001")});
    EXPECT_FALSE(gs().rsCustomers->NoMatch());
}

TEST_F(UpgradeTest, SapTaxRowOnNumericTaxCodeEndsTheProgramBeforeAnyStep)
{
    OldSchema s; // numeric tax codes, Customers.ID a number
    // Serves as a marker: the last step would add this column again, so its absence afterwards
    // shows that the steps did not run.
    s.drop("Options", {"DifferenceAccount"});
    s.create(path);
    gs().UseSAP = true;
    open();

    ScriptedPrompt script;
    script.expectMessage(T("Fant feil i konvertering av felter. Er det satt riktig regnskapssystem i .ini-filen?\n\n 3421 - "),
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle(gs().AppTitle);
    {
        // The program's end arrives as an exception, so the upgrade is called directly and the
        // prompt is verified once the scope has closed.
        ScopedPrompt scope(script);
        EXPECT_THROW(UpgradeDatabase({}), ProgramEnded);
    }
    script.verify();

    // Reads the file through a new connection, so the checks don't depend on what the ended
    // upgrade left in the global state.
    Database db;
    db.open(path);
    EXPECT_EQ(0, db.OpenRecordset("Tax")->RecordCount());
    EXPECT_EQ(FieldType::Long, db.Field("Customers", "ID").type);
    EXPECT_FALSE(db.fieldExists("Options", "DifferenceAccount"));
}

TEST_F(UpgradeTest, FailingStepIsUndoneAndEndsTheUpgrade)
{
    // A view over the third address line keeps it from being replaced, so
    // step 72 fails after it has converted Address1 and Address2.
    OldSchema s;
    s.retype("Customers", {"Address1", "Address2", "Address3", "Address4"}, FieldType::Text, 50)
        .drop("Options", {"DifferenceAccount"});
    s.create(path);
    sql("INSERT INTO Customers (ID, Address1, Address2, Address3) VALUES (1, 'A1', 'A2', 'A3')");
    sql("CREATE VIEW CustomerTown AS SELECT ID, Address3 FROM Customers");
    open();
    // Taken before the upgrade, to compare each column's type and size with what the undone step
    // leaves behind.
    const TableSpec before = gs().db->tableSpec("Customers");

    ScriptedPrompt script;
    script.expectMessage(QString(), MsgResult::OK).withIcon(MsgIcon::None).withTitle(QStringLiteral("BrastelPOS"));
    // No line may be listed, although two of the columns had been converted before the failure: a
    // step that is undone must not be announced.
    EXPECT_FALSE(upgrade(script, nullptr));
    ASSERT_EQ(1u, script.asked().size());
    EXPECT_TRUE(script.asked()[0].text.startsWith(QStringLiteral(" 3000 - ")));
    EXPECT_TRUE(script.asked()[0].text.contains(QStringLiteral("Address3")));

    Database db;
    db.open(path);
    const TableSpec after = db.tableSpec("Customers");
    ASSERT_EQ(before.columns.size(), after.columns.size());
    for (size_t i = 0; i < before.columns.size(); ++i)
        EXPECT_EQ(describe(before.columns[i]), describe(after.columns[i]));
    // The values are checked besides the column types, since the step had already moved these two
    // columns when it failed.
    EXPECT_EQ(Value("A1"), db.OpenRecordset("SELECT Address1 FROM Customers")->value(0));
    EXPECT_EQ(Value("A2"), db.OpenRecordset("SELECT Address2 FROM Customers")->value(0));
    // The upgrade stopped there: the last step did not run.
    EXPECT_FALSE(db.fieldExists("Options", "DifferenceAccount"));
}

TEST_F(UpgradeTest, ReconcileIsListedOnceAndNotAgainAtTheNextStart)
{
    CreateNewDatabase(path);
    // The ID is five ahead of the RevID. Left alone, the counter would give 1001 next; the upgrade
    // must move it to 1006, one above the ID.
    sql("INSERT INTO Sales (ID, RevID) VALUES (1005, 1000)");
    open();

    ScriptedPrompt first;
    QStringList lines;
    ASSERT_TRUE(upgrade(first, &lines));
    EXPECT_EQ((QStringList{T("Det er nå lagt inn nye tomme salg for å avstemme"),
                           QStringLiteral("ID og RevID. Neste Bongnr skal nå bli 1006")}),
              lines);

    // The last sale still has its ID above its RevID, but the counter has moved.
    ScriptedPrompt second;
    EXPECT_TRUE(upgrade(second, nullptr));
    EXPECT_TRUE(second.asked().empty());

    // AddNew already gives the new row its RevID, so the counter can be read here, and
    // CancelUpdate leaves no sale behind.
    Recordset &sales = *gs().rsSales;
    sales.AddNew();
    EXPECT_EQ(1006, sales.value("RevID").toInteger());
    sales.CancelUpdate();
}

// The numbers of the last sale and what the upgrade must do about them: warn, list its lines, or,
// with both flags false, do neither.
struct ReconcileCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    qint64 id;
    qint64 revID;
    bool warning;
    bool lines;
};

class ReconcileTest : public UpgradeTest, public ::testing::WithParamInterface<ReconcileCase>
{
};

TEST_P(ReconcileTest, NextReceiptNumberIsTheAnnouncedOne)
{
    const ReconcileCase c = GetParam();
    CreateNewDatabase(path);
    sql("INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Pliktig', 25)");
    // An earlier sale, one lower in both numbers: for IdAhead the rows are 999/1004 and 1000/1005
    // as RevID/ID. The upgrade must go by the last one.
    sql("INSERT INTO Sales (RevID, ID) VALUES (?, ?)", {Value(c.revID - 1), Value(c.id - 1)});
    sql("INSERT INTO Sales (RevID, ID) VALUES (?, ?)", {Value(c.revID), Value(c.id)});
    open();

    ScriptedPrompt script;
    if (c.warning) {
        script.expectMessage(T("Forskjellen mellom RevisjonsID og ID er for stor for konvertering."), MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle(gs().AppTitle);
    }
    QStringList lines;
    // The upgrade succeeds even when it warns. In the cases without lines the null pointer also
    // makes a listed line a failure.
    ASSERT_TRUE(upgrade(script, c.lines ? &lines : nullptr));
    if (c.lines) {
        EXPECT_EQ((QStringList{T("Det er nå lagt inn nye tomme salg for å avstemme"),
                               QStringLiteral("ID og RevID. Neste Bongnr skal nå bli %1").arg(c.id + 1)}),
                  lines);
    }

    // No row was added, and the next sale's counter gives the next number.
    EXPECT_EQ(Value(2), scalar("SELECT COUNT(*) FROM Sales"));
    Recordset &sales = *gs().rsSales;
    sales.AddNew();
    sales.setValue("SalesDate", Value(20240101));
    sales.Update();
    // Moves the cursor to the row just stored, so that the number read next is that sale's own.
    sales.setBookmark(sales.LastModified());
    const qint64 next = sales.value("RevID").toInteger();
    // Reconciled, the number follows the ID: 1005 gives 1006. After the warning the counter is
    // left alone and follows the RevID: 1000 gives 1001. The other two cases rest on the check
    // below.
    if (c.lines) {
        EXPECT_EQ(c.id + 1, next);
    } else if (c.warning) {
        EXPECT_EQ(c.revID + 1, next);
    }
    // Whatever the case, the next number must not already be the ID of a stored sale.
    EXPECT_EQ(Value(0), scalar("SELECT COUNT(*) FROM Sales WHERE ID = ?", {Value(next)}));
}

// The limit is tried from both sides: 501000 - 1000 = 500000 is still reconciled, while 501001 -
// 1000 = 500001 only gives the warning. A RevID ahead of the ID, or equal to it, needs neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileTest,
    ::testing::Values(ReconcileCase{"IdAhead", 1005, 1000, false, true},
                      ReconcileCase{"AtTheLimit", 501000, 1000, false, true},
                      ReconcileCase{"BeyondTheLimit", 501001, 1000, true, false},
                      ReconcileCase{"RevIdAhead", 1000, 1005, false, false},
                      ReconcileCase{"InStep", 1000, 1000, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace br
