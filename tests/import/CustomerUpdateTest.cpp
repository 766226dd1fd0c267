#include "import/CustomerUpdate.h"

#include "base/Password.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Recordset.h"
#include "form/Form.h"
#include "AccountingServer.h"
#include "CustomerQueries.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

// The customer and salesperson update over the connection to the accounting
// database's Actor table (tests/fixtures/accounting/40-actors.sql), and from
// data files.
namespace br {
namespace {

using test::AccountingServer;
using test::T;

const QString startQuestion = T("Skal import av kunder og selgere startes?\n(husk å ta sikkerhetskopi av databasen først)");
const QString saleOpenOnUpdate = T("Du må avslutte og nullstille (F4) salget før import kan startes.");
const QString noCustomersToUpdate = T("Finner ingen kunder å oppdatere.\nSkal kundene slettes fra BrastelPOS?");
const QString noSalespeopleToUpdate = T("Finner ingen selgere å importere.\nSkal selgere slettes fra BrastelPOS?");
const QString customersFile = T(BR_TEST_FIXTURES "/import/customers-update.xml");
const QString selBuyFile = T(BR_TEST_FIXTURES "/import/selbuy-update.xml");

const char *const customerColumns = "SELECT ID, Name, Address1, Address3, CrSusp, EMail, MemoFileName, Long1, "
                                    "NotificationText, Status, String1 FROM Customers ORDER BY ID";

// A till with customers and salespeople of its own, the Actor queries in
// Options and three receipts, no sale open.
class UpdateTill
{
public:
    explicit UpdateTill(bool useSAP = false) : till(useSAP)
    {
        till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
        till.setOption(T("CustomerImportQuery"), useSAP ? test::SapCustomerQuery : test::CustomerQuery);
        till.setOption(T("SelBuyImportQuery"), test::SelBuyQuery);
        auto id = [useSAP](int n) { return useSAP ? Value(QString::number(n)) : Value(qint64(n)); };
        // Columns of the till's own that an update keeps.
        till.insert(T("Customers"), {{T("ID"), id(10001)},
                                     {T("Name"), T("Gammelt navn")},
                                     {T("Address3"), T("Bakgården")},
                                     {T("EMail"), T("gammel@kunde.no")},
                                     {T("MemoFileName"), T("kunde.txt")},
                                     {T("Long1"), 5},
                                     {T("NotificationText"), T("Husk rabatt")},
                                     {T("Status"), 2},
                                     {T("CrSusp"), 1}});
        till.insert(T("Customers"), {{T("ID"), id(10003)}, {T("Name"), T("Gammel tre")}, {T("CrSusp"), 1}});
        till.insert(T("Customers"), {{T("ID"), id(777)}, {T("Name"), T("Bare i kassen")}});
        till.insert(T("SelBuy"),
                    {{T("ID"), 1}, {T("Name"), T("Gammel Åse")}, {T("Pwd"), stored("gammelt")}, {T("Bool1"), true}});
        till.insert(T("SelBuy"), {{T("ID"), 2}, {T("Name"), T("Per")}, {T("Pwd"), stored("perpw")}});
        till.insert(T("SelBuy"), {{T("ID"), 99}, {T("Name"), T("Bare i kassen")}, {T("Pwd"), T("x")}});
        for (qint64 receipt : {7, 8, 9})
            till.insert(T("Sales"), {{T("ID"), receipt}, {T("RevID"), receipt}});
        CloseTables();
        OpenTables();
        customersBefore = customers();
        salespeopleBefore = salespeople();
        routines::AmountDue.bind([] { return 0.0; });
        routines::OpenSaleID.bind([] { return std::optional<qint32>(); });
    }
    ~UpdateTill()
    {
        routines::AmountDue.unbind();
        routines::OpenSaleID.unbind();
    }
    UpdateTill(const UpdateTill &) = delete;
    UpdateTill &operator=(const UpdateTill &) = delete;

    static QString stored(const char *password) { return EncodePassword(T(password), 1000); }

    void setOption(const char *column, const Value &value) { till.setOption(T(column), value); }

    QStringList rows(const char *sql)
    {
        QStringList out;
        auto rs = till.db().OpenRecordset(T(sql), dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? T("<null>") : rs->value(i).toText());
            out << row.join(u'|');
        }
        return out;
    }
    QStringList customers() { return rows(customerColumns); }
    QStringList salespeople() { return rows("SELECT ID, Name, Bool1, Pwd FROM SelBuy ORDER BY ID"); }
    QString password(int id) { return till.scalar(T("SELECT Pwd FROM SelBuy WHERE ID = ?"), {id}).toText(); }

    // The cursors as a reopen leaves them: rsCustomers back on its index
    // (the customer part leaves it without one), no window of the run.
    void expectReopened()
    {
        EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
        EXPECT_EQ(gs().rsSelBuy->Index(), T("PrimaryKey"));
        EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    }

    test::TillDatabase till;
    QStringList customersBefore;
    QStringList salespeopleBefore;
};

// The progress window, left on screen by the operator.
ScriptedPrompt::Expectation &expectProgress(ScriptedPrompt &script)
{
    return script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
}

TEST(CustomerUpdate, RewritesTheMappedColumnsAddsNewCustomersAndKeepsTheRest)
{
    UpdateTill till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(startQuestion, MsgResult::Yes).withButtons(MsgButtons::YesNo).withIcon(MsgIcon::Question);
    expectProgress(script);
    expectProgress(script);
    gs().IsAdministrator = true;
    EXPECT_TRUE(UpdateCustomersVBus(false));
    script.verify();
    EXPECT_FALSE(gs().IsAdministrator); // the indexes rebuilt
    till.expectReopened();

    EXPECT_EQ(till.customers(),
              QStringList({
                  // Only in the till.
                  T("777|Bare i kassen|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>"),
                  // Address3, EMail, MemoFileName, Long1, NotificationText and Status are the till's.
                  T("10001|Kunde AS|Storgata 1|Bakgården|0|gammel@kunde.no|kunde.txt|5|Husk rabatt|2|Betaler alltid"),
                  // New: leading blanks gone, trailing kept; the rest defaults.
                  T("10002|Blåbær & Ærfugl Øst AS |Ærøveien 5 |<null>|0|<null>|<null>|<null>|<null>|<null>|<null>"),
                  // A Null CrSusp keeps the till's.
                  T("10003| | |<null>|1|<null>|<null>|<null>|<null>|<null>|<null>"),
                  T("10004|Stengt Kreditt AS| |<null>|1|<null>|<null>|<null>|<null>|<null>|Kun kontant"),
                  // Two source rows of one number: the later edits the row the earlier added.
                  T("10005|Dobbel Andre| |<null>|0|<null>|<null>|<null>|<null>|<null>|<null>"),
                  T("10006|Både Og| |<null>|0|<null>|<null>|<null>|<null>|<null>|<null>"),
              }));

    // Names and Bool1 (kept); passwords as the table below says.
    QStringList names;
    for (const QString &row : till.salespeople())
        names << row.section(u'|', 0, 2);
    EXPECT_EQ(names, QStringList({T("1|Åse Ødegård|True"), T("2|Per Uten Passord|<null>"), T("3|Kari Tomt|<null>"),
                                  T("4|Ola Blank|<null>"), T("5|<null>|<null>"), T("6|Både Og|<null>"),
                                  T("99|Bare i kassen|<null>")}));
    struct Password
    {
        int id;
        const char *typed; // what now logs in; nullptr: stored as " "
    };
    const Password passwords[] = {{1, "Hemmelig 1"}, {2, "perpw"}, {3, nullptr}, {4, nullptr}, {5, "pw5"}, {6, "begge"}};
    for (const Password &p : passwords) {
        SCOPED_TRACE(p.id);
        const QString stored = till.password(p.id);
        if (!p.typed) {
            EXPECT_EQ(stored, T(" "));
            continue;
        }
        EXPECT_TRUE(PasswordMatches(T(p.typed), stored));
        EXPECT_FALSE(stored.contains(T(p.typed)));
    }
    EXPECT_FALSE(PasswordMatches(T("gammelt"), till.password(1)));
    EXPECT_EQ(till.password(99), T("x"));
}

TEST(CustomerUpdate, ReadsTheDataFilesTheSettingsName)
{
    UpdateTill till;
    gs().XMLFileNameForCustomers = customersFile;
    gs().XMLFileNameForSelBuy = selBuyFile;
    // Nothing reads over the connection.
    till.setOption("ConnectStringOLEDB", T("Driver={Ingen slik driver}"));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    expectProgress(script);
    expectProgress(script);
    EXPECT_TRUE(UpdateCustomersVBus(true));
    script.verify();
    EXPECT_EQ(till.customers(),
              QStringList({
                  T("777|Bare i kassen|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>"),
                  // The file's EMail is not the update's to write.
                  T("10001|Kunde fra fil|<null>|Bakgården|1|gammel@kunde.no|kunde.txt|5|Husk rabatt|2|<null>"),
                  T("10002|Ny fra fil|<null>|<null>|1|<null>|<null>|<null>|<null>|<null>|<null>"),
                  T("10003|Gammel tre|<null>|<null>|1|<null>|<null>|<null>|<null>|<null>|<null>"),
              }));
    EXPECT_TRUE(PasswordMatches(T("Fil 1"), till.password(1)));
    EXPECT_EQ(till.rows("SELECT ID, Name, Pwd FROM SelBuy WHERE ID = 7"), QStringList({T("7|Ny selger|<null>")}));
}

// The number is looked up as it is stored, so every row of the source is
// found again by a second run; a key that would change other rows if it
// were part of the probe's text is only a number that the till has not got.
TEST(CustomerUpdate, EveryKeyFindsItsRowAgainAndAHostileKeyTouchesNoOther)
{
    const QString query = T("SELECT ID, Name FROM (VALUES (' 10001 ', 'A'), (NULL, 'B'), ('abc', 'C'), "
                            "('1'' OR ID <> ''1', 'D'), ('2 OR 1=1', 'E')) AS t(ID, Name) WHERE 1 = 1");
    struct Case
    {
        bool useSAP;
        QStringList after;
    };
    const Case cases[] = {
        // Null and every text that is no number is 0.
        {false, {T("0|E"), T("1|En"), T("2|To"), T("10001|A")}},
        {true,
         {T(" |B"), T("1|En"), T("1' OR ID <> '1|D"), T("10001 |A"), T("2|To"), T("2 OR 1=1|E"), T("abc|C")}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.useSAP ? "SAP" : "numbers");
        c.after.sort();
        UpdateTill till(c.useSAP);
        till.till.db().Execute(T("DELETE FROM Customers"));
        auto id = [&](int n) { return c.useSAP ? Value(QString::number(n)) : Value(qint64(n)); };
        till.till.insert(T("Customers"), {{T("ID"), id(1)}, {T("Name"), T("En")}});
        till.till.insert(T("Customers"), {{T("ID"), id(2)}, {T("Name"), T("To")}});
        till.setOption("CustomerImportQuery", query);
        till.setOption("SelBuyImportQuery", T(" "));
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ScriptedPrompt script;
            ScopedPrompt scoped{script};
            expectProgress(script);
            EXPECT_TRUE(UpdateCustomersVBus(true));
            script.verify();
            QStringList rows = till.rows("SELECT ID, Name FROM Customers");
            rows.sort();
            EXPECT_EQ(rows, c.after);
        }
    }
}

// The Actor table under SAP Business One: the numbers come as text with a
// blank in front, are stored without it and found again.
TEST(CustomerUpdate, SapNumbersAreTextAsTheFullImportWritesThem)
{
    UpdateTill till(true);
    till.setOption("SelBuyImportQuery", T(" "));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        expectProgress(script);
        EXPECT_TRUE(UpdateCustomersVBus(true));
        script.verify();
        EXPECT_EQ(till.rows("SELECT ID, Name, CrSusp, EMail FROM Customers ORDER BY ID"),
                  QStringList({T("10001|Kunde AS|0|gammel@kunde.no"), T("10002|Blåbær & Ærfugl Øst AS |0|<null>"),
                               T("10003| |1|<null>"), T("10004|Stengt Kreditt AS|1|<null>"),
                               T("10005|Dobbel Andre|0|<null>"), T("10006|Både Og|0|<null>"),
                               T("777|Bare i kassen|<null>|<null>")}));
    }
}

// A source without CrSusp, NotificationText or the general columns: what
// the till has of them stays, and nothing is asked.
TEST(CustomerUpdate, MissingColumnsLeaveTheirValuesUnasked)
{
    UpdateTill till;
    till.setOption("CustomerImportQuery", test::CustomerQueryWithoutOptional);
    till.setOption("SelBuyImportQuery", T("SELECT EmpNo, Nm FROM Actor WHERE EmpNo = 1"));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    expectProgress(script);
    expectProgress(script);
    EXPECT_TRUE(UpdateCustomersVBus(true));
    script.verify();
    const QStringList rows = till.customers();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[1], T("10001|Kunde AS|Storgata 1|Bakgården|1|gammel@kunde.no|kunde.txt|5|Husk rabatt|2|<null>"));
    EXPECT_EQ(till.rows("SELECT Name, Bool1 FROM SelBuy WHERE ID = 1"), QStringList({T("Åse Ødegård|True")}));
    EXPECT_TRUE(PasswordMatches(T("gammelt"), till.password(1)));
}

// Inside the row loop a failure asks nothing: a value its column cannot take
// is left out, a row the table refuses is not stored, and the next row goes on.
TEST(CustomerUpdate, AFailingRowIsPassedOverUnasked)
{
    UpdateTill till;
    till.till.db().AppendIndex(T("Customers"), {T("UniqueName"), {T("Name")}, false, true});
    till.setOption("CustomerImportQuery",
                   T("SELECT ID, Name, Address1 FROM (VALUES (10001, 'Kunde AS', repeat('x', 200)), "
                     "(10002, 'Bare i kassen', 'Ny vei'), (10008, 'Ny kunde', 'Ny vei')) AS t(ID, Name, Address1) "
                     "WHERE 1 = 1"));
    till.setOption("SelBuyImportQuery", T(" "));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    expectProgress(script);
    EXPECT_TRUE(UpdateCustomersVBus(true));
    script.verify();
    EXPECT_EQ(till.rows("SELECT ID, Name, Address1 FROM Customers ORDER BY ID"),
              QStringList({T("777|Bare i kassen|<null>"), T("10001|Kunde AS|<null>"), T("10003|Gammel tre|<null>"),
                           T("10008|Ny kunde|Ny vei")}));
}

// Refused by the customer part, and once more by the salespeople's unless
// their query is blank: no row changes, the cursors are reopened, and rsSales
// stands on the open sale's row afterwards, rebuilt indexes or not.
TEST(CustomerUpdate, AnOpenSaleIsRefusedTwiceAndKeepsItsRow)
{
    struct Case
    {
        bool silent;
        const char *selBuyQuery;
        int refusals;
    };
    const Case cases[] = {{false, "SELECT EmpNo, Nm, Pwd FROM Actor WHERE EmpNo > 0", 2}, {true, "  ", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusals);
        UpdateTill till;
        till.setOption("SelBuyImportQuery", T(c.selBuyQuery));
        routines::AmountDue.bind([] { return 12.5; });
        routines::OpenSaleID.bind([] { return std::optional<qint32>(8); });
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        if (!c.silent)
            script.expectMessage(startQuestion, MsgResult::Yes);
        for (int i = 0; i < c.refusals; ++i)
            script.expectMessage(saleOpenOnUpdate, MsgResult::OK).withIcon(MsgIcon::Critical).withTitle(T("Kasse 1"));
        gs().rsCustomers->setIndex(T("CustNmIndex"));
        EXPECT_FALSE(UpdateCustomersVBus(c.silent));
        script.verify();
        EXPECT_EQ(till.customers(), till.customersBefore);
        EXPECT_EQ(till.salespeople(), till.salespeopleBefore);
        till.expectReopened();
        EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), 8);
    }
}

TEST(CustomerUpdate, NoChangesNothingAndRunsNoSalespeople)
{
    UpdateTill till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(startQuestion, MsgResult::No);
    gs().rsCustomers->setIndex(T("CustNmIndex"));
    EXPECT_FALSE(UpdateCustomersVBus(false));
    script.verify();
    EXPECT_EQ(till.customers(), till.customersBefore);
    EXPECT_EQ(till.salespeople(), till.salespeopleBefore);
    EXPECT_EQ(gs().rsCustomers->Index(), T("CustNmIndex")); // the cursors untouched
}

// An empty customer source asks whether to delete the till's customers, also
// when silent; either way the salespeople are updated. An empty salesperson
// source asks only when not silent.
TEST(CustomerUpdate, AnEmptySourceAsksWhetherToDeleteTheTillsRows)
{
    struct Case
    {
        const char *name;
        bool silent;
        bool emptyCustomers;
        std::optional<MsgResult> answer; // nullopt: not asked
        bool customersKept;
        bool salespeopleKept;
    };
    const Case cases[] = {
        {"customers, Yes", false, true, MsgResult::Yes, false, false},
        {"customers, No", false, true, MsgResult::No, true, false},
        {"customers, silent, Yes", true, true, MsgResult::Yes, false, false},
        {"salespeople, Yes", false, false, MsgResult::Yes, false, false},
        {"salespeople, No", false, false, MsgResult::No, false, true},
        {"salespeople, silent", true, false, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateTill till;
        // Salespeople without passwords: no hashing.
        till.setOption("SelBuyImportQuery",
                       c.emptyCustomers ? T("SELECT EmpNo, Nm FROM Actor WHERE EmpNo > 0") : test::NoSelBuyQuery);
        if (c.emptyCustomers)
            till.setOption("CustomerImportQuery", test::NoCustomerQuery);
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        if (!c.silent)
            script.expectMessage(startQuestion, MsgResult::Yes);
        expectProgress(script);
        if (c.emptyCustomers)
            script.expectMessage(noCustomersToUpdate, *c.answer)
                .withButtons(MsgButtons::YesNo)
                .withIcon(MsgIcon::Question)
                .withTitle(T("Kasse 1"));
        expectProgress(script);
        if (!c.emptyCustomers && c.answer)
            script.expectMessage(noSalespeopleToUpdate, *c.answer).withButtons(MsgButtons::YesNo).withIcon(MsgIcon::Question);
        EXPECT_TRUE(UpdateCustomersVBus(c.silent));
        script.verify();
        till.expectReopened();
        const QStringList customers = till.customers();
        if (c.customersKept)
            EXPECT_EQ(customers, till.customersBefore);
        else
            EXPECT_EQ(customers.isEmpty(), c.emptyCustomers);
        const QStringList salespeople = till.salespeople();
        if (c.salespeopleKept)
            EXPECT_EQ(salespeople, till.salespeopleBefore);
        else
            EXPECT_EQ(salespeople.isEmpty(), !c.emptyCustomers);
    }
}

// A blank salesperson query turns the salespeople off even with a file
// named; the cursors are still reopened.
TEST(CustomerUpdate, ABlankSalespersonQueryIgnoresItsFile)
{
    UpdateTill till;
    till.setOption("SelBuyImportQuery", T("   "));
    gs().XMLFileNameForSelBuy = selBuyFile;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    expectProgress(script);
    script.expectMessage(T("Filen '%1' er ikke importert: spørringen under 'Selgere'").arg(selBuyFile),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    EXPECT_TRUE(UpdateCustomersVBus(true));
    script.verify();
    EXPECT_EQ(till.salespeople(), till.salespeopleBefore);
    EXPECT_NE(till.customers(), till.customersBefore);
    till.expectReopened();
}

// A source that cannot be opened is put to the operator; after No its table
// stays as it was, the salespeople still run after a failed customer source,
// and a failed salesperson source still closes its window and reopens the
// cursors.
TEST(CustomerUpdate, AFailedSourceChangesNothingAndTheRunCleansUp)
{
    struct Case
    {
        const char *name;
        QString customersFile;
        QString selBuyFile;
        bool customersKept;
    };
    const QString missing = T("/finnes/ikke/kilde.xml");
    const Case cases[] = {
        {"customers", missing, QString(), true},
        {"salespeople", QString(), missing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateTill till;
        // The salespeople that run come without passwords.
        till.setOption("SelBuyImportQuery", T("SELECT EmpNo, Nm FROM Actor WHERE EmpNo > 0"));
        gs().XMLFileNameForCustomers = c.customersFile;
        gs().XMLFileNameForSelBuy = c.selBuyFile;
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        expectProgress(script);
        if (c.customersKept)
            script.expectMessage(T("3024 "), MsgResult::No).withTitle(T("Feilmelding"));
        expectProgress(script);
        if (!c.customersKept)
            script.expectMessage(T("3024 "), MsgResult::No).withTitle(T("Feilmelding"));
        EXPECT_TRUE(UpdateCustomersVBus(true));
        script.verify();
        till.expectReopened();
        EXPECT_EQ(till.customers() == till.customersBefore, c.customersKept);
        EXPECT_EQ(till.salespeople() == till.salespeopleBefore, !c.customersKept);
    }
}

} // namespace
} // namespace br
