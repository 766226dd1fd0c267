#include "import/CustomerFetch.h"

#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/ImportSource.h"
#include "AccountingServer.h"
#include "CustomerQueries.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

// The fetch of one customer over the connection to the accounting database's
// Actor table (tests/fixtures/accounting/40-actors.sql).
namespace br {
namespace {

using test::AccountingServer;
using test::T;

const QString notFound = T("Finner ingen kunde med det nummeret.");

// A till that has customer 10001 with columns of its own and another
// customer, three receipts, and the Actor customer query in Options.
class Till
{
public:
    explicit Till(bool useSAP = false) : till(useSAP)
    {
        till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
        till.setOption(T("CustomerImportQuery"), useSAP ? test::SapCustomerQuery : test::CustomerQuery);
        auto id = [useSAP](int n) { return useSAP ? Value(QString::number(n)) : Value(qint64(n)); };
        till.insert(T("Customers"), {{T("ID"), id(10001)},
                                     {T("Name"), T("Gammelt navn")},
                                     {T("Address3"), T("Bakgården")},
                                     {T("NotificationText"), T("Husk rabatt")},
                                     {T("Status"), 2},
                                     {T("CrSusp"), 1}});
        till.insert(T("Customers"), {{T("ID"), id(777)}, {T("Name"), T("Bare i kassen")}});
        for (qint64 receipt : {7, 8, 9})
            till.insert(T("Sales"), {{T("ID"), receipt}, {T("RevID"), receipt}});
        CloseTables();
        OpenTables();
        // A reopen puts it back on PrimaryKey.
        gs().rsCustomers->setIndex(T("CustNmIndex"));
        before = customers();
        routines::OpenSaleID.bind([] { return std::optional<qint32>(); });
    }
    ~Till() { routines::OpenSaleID.unbind(); }
    Till(const Till &) = delete;
    Till &operator=(const Till &) = delete;

    QStringList customers()
    {
        QStringList out;
        auto rs = till.db().OpenRecordset(T("SELECT ID, Name, Address1, Address3, PostalAddress, EMail, CrSusp, Long1, "
                                            "NotificationText, Status FROM Customers ORDER BY ID"),
                                          dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? T("<null>") : rs->value(i).toText());
            out << row.join(u'|');
        }
        return out;
    }

    test::TillDatabase till;
    QStringList before;
};

// What a fetch leaves: the table as the case says, the cursors reopened.
void expectReopened()
{
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
}

TEST(CustomerFetch, ReplacesTheTillsRowWholeOrAddsTheCustomer)
{
    struct Case
    {
        qint32 number;
        const char *name;
        QStringList after;
    };
    const QString other = T("777|Bare i kassen|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
    const Case cases[] = {
        // Address3, EMail and Long1 from the source; NotificationText and
        // Status back to a new row's defaults.
        {10001, "Kunde AS", {other, T("10001|Kunde AS|Storgata 1|c/o Lager|OSLO|post@kunde.no|0|7|<null>|<null>")}},
        // Blank and Null texts one space; a Null CrSusp the default.
        {10003, "", {other, T("10001|Gammelt navn|<null>|Bakgården|<null>|<null>|1|<null>|Husk rabatt|2"),
                     T("10003| | | | | |<null>|<null>|<null>|<null>")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        Till till;
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(T("Kunde ") + T(c.name) + T(" er hentet inn i BrastelPOS."), MsgResult::OK)
            .withIcon(MsgIcon::Information)
            .withTitle(T("Kasse 1"));
        EXPECT_TRUE(GetSpecificCustomerVBus(c.number));
        script.verify();
        EXPECT_EQ(till.customers(), c.after);
        expectReopened();
    }
}

TEST(CustomerFetch, ANumberTheAccountingSystemHasNotLeavesTheTable)
{
    Till till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(notFound, MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withIcon(MsgIcon::None)
        .withTitle(T("BrastelPOS"));
    // 777 is the till's alone.
    EXPECT_FALSE(GetSpecificCustomerVBus(777));
    script.verify();
    EXPECT_EQ(till.customers(), till.before);
    expectReopened();
}

// A connection or query that fails, or a save the till refuses, is put to
// the operator; after No the till's row is as it was and nothing says the
// customer was fetched.
TEST(CustomerFetch, AFailureKeepsTheTillsRow)
{
    struct Case
    {
        const char *name;
        const char *column;
        QString value;
        int number;
    };
    AccountingServer &server = AccountingServer::instance();
    const Case cases[] = {
        {"wrong password", "ConnectStringOLEDB", server.connectString(0, T("Feil")), SourceErr::ConnectionFailed},
        // Without a WHERE clause to extend.
        {"query without WHERE", "CustomerImportQuery", T("SELECT CustNo AS ID, Nm AS Name FROM Actor"),
         SourceErr::QueryFailed},
        // The till's other customer has the name already.
        {"save refused", nullptr, QString(), 3022},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Till till;
        if (c.column) {
            till.till.setOption(T(c.column), c.value);
        } else {
            till.till.db().AppendIndex(T("Customers"), {T("UniqueName"), {T("Name")}, false, true});
            till.till.db().Execute(T("UPDATE Customers SET Name = 'Kunde AS' WHERE ID = 777"));
            till.before = till.customers();
        }
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(QString::number(c.number) + T(" "), MsgResult::No).withTitle(T("Feilmelding"));
        EXPECT_FALSE(GetSpecificCustomerVBus(10001));
        script.verify();
        EXPECT_EQ(till.customers(), till.before);
        expectReopened();
    }
}

// The fetch does not ask about an open sale; the reopened rsSales stands on
// its row.
TEST(CustomerFetch, AnOpenSaleKeepsItsRow)
{
    Till till;
    routines::OpenSaleID.bind([] { return std::optional<qint32>(8); });
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Kunde Stengt Kreditt AS er hentet inn i BrastelPOS."), MsgResult::OK);
    EXPECT_TRUE(GetSpecificCustomerVBus(10004));
    script.verify();
    EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), 8);
}

// Under SAP Business One the number is text: the source's without its
// leading blank, and the till's row of that text replaced.
TEST(CustomerFetch, SapNumbersAreText)
{
    Till till(true);
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Kunde Kunde AS er hentet inn i BrastelPOS."), MsgResult::OK);
    EXPECT_TRUE(GetSpecificCustomerVBus(10001));
    script.verify();
    EXPECT_EQ(till.customers(),
              QStringList({T("10001|Kunde AS|<null>|<null>|<null>|<null>|0|<null>|<null>|<null>"),
                           T("777|Bare i kassen|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>")}));
}

} // namespace
} // namespace br
