#include "tender/OrderFetch.h"
#include "TestHelpers.h"

#include "accounting/AccountingConnection.h"
#include "AccountingServer.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace br;
using br::test::AccountingServer;

namespace {

using br::test::T;

class OrderFetchTest : public ::testing::Test
{
protected:
    OrderFetchTest()
    {
        resetFrmMain();
        // What the sale screen's line entry sees when it adds a line.
        recorder.replace(routines::AddSalesLine, [this](int type) {
            FrmMain &f = frmMain();
            added << QStringList{QString::number(type), f.tbProductID.text(), f.tbDescription.text(),
                                 f.tbFactor.text(), f.tbQty.text(), f.tbDiscount.text(), f.tbPrice.text(),
                                 f.tbCostPrice.text(), f.tbAmount.text(),
                                 gs().InRetrieve ? T("retrieving") : T("-")}
                         .join(T(" | "));
        });
        frmMain().tbCustNo.setText(T("1"));
        frmMain().tbCustNm.setText(T("<KONTANTSALG>"));
        frmMain().tbTotDcP.setText(T("0"));
        recorder.take();
    }
    ~OrderFetchTest() override { resetFrmMain(); }

    void connectTo(const QString &connectString) { till.setOption(T("ConnectStringOLEDB"), connectString); }

    void fetch(const std::optional<QString> &answer)
    {
        script.expectInput(T("Ordrenummer:"), answer).withTitle(T("Kasse 1")).withDefault(T("0"));
        FetchVBusOrder();
        script.verify();
    }

    QStringList customer() const
    {
        const FrmMain &f = frmMain();
        return {f.tbCustNo.text(), f.tbCustNm.text(), f.tbTotDcP.text()};
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts{script};
    test::RoutineRecorder recorder;
    QStringList added;
};

TEST_F(OrderFetchTest, TheOrdersLinesAreEnteredAsTypedAndItsCustomerShown)
{
    connectTo(AccountingServer::instance().connectString());
    // The product look-up fills the line from the till's register; the
    // order's own values must replace what it wrote.
    QStringList looked;
    recorder.replace(routines::tbProductID_Change, [&looked] {
        if (!frmMain().tbProductID.text().isEmpty())
            looked << frmMain().tbProductID.text();
        frmMain().tbDescription.setText(T("fra registeret"));
        frmMain().tbPrice.setText(T("1,00"));
        frmMain().tbCostPrice.setText(T("1,00"));
    });

    fetch(T(" 5001 "));

    EXPECT_EQ(added, (QStringList{
                         T("0 | 1001 | Kaffe | 1,00 | 2,00 | 0,00 | 20,00 | 12,50 | 40,00 | retrieving"),
                         T("0 | 1002 | Te | 1,00 | 3,00 | 10,00 | 15,00 | 6,25 | 40,50 | retrieving"),
                         T("0 | 9999 | Ukjent vare | 1,00 | 1,00 | 0,00 | 99,00 | 0,00 | 99,00 | retrieving"),
                         T("0 | 1003 | Kopp 'Ekstra' | 1,00 | 0,50 | 0,00 | 1234,50 | 100,00 | 617,25 | retrieving"),
                     }));
    EXPECT_FALSE(gs().InRetrieve);
    EXPECT_EQ(looked, (QStringList{T("1001"), T("1002"), T("9999"), T("1003")})) << "each product looked up once";
    EXPECT_EQ(customer(), (QStringList{T("10001"), T("Kunde AS"), T("5")}));
    EXPECT_EQ(frmMain().activeControlName(), T("tbProductID"));
}

TEST_F(OrderFetchTest, AHeadWithoutLinesOrLinesWithoutAHead)
{
    connectTo(AccountingServer::instance().connectString());

    // A customer the till does not know is shown all the same.
    fetch(T("5002"));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(customer(), (QStringList{T("20002"), T("Ny Kunde AS"), T("12,5")}));

    frmMain().tbCustNo.setText(T("1"));
    fetch(T("5003"));
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(customer(), (QStringList{T("1"), T("Ny Kunde AS"), T("12,5")})) << "the customer fields stay";

    added.clear();
    fetch(T("4711"));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(OrderFetchTest, NothingHappensForAnAnswerThatIsNoOrderNumber)
{
    // Any attempt to connect would fail and be shown, which the script refuses.
    connectTo(T("Driver={No Such Driver};Server=127.0.0.1;UID=u;PWD=x"));
    const std::optional<QString> answers[] = {std::nullopt, T(""), T("0"), T("-5"), T("abc"), T("12'"),
                                              T("5001' OR '1'='1"), T("5001; DELETE FROM OrdLn"), T("0,0")};
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.value_or(T("<cancel>")).toStdString());
        fetch(answer);
    }
    gs().UseSAP = true;
    fetch(T("5001"));
    gs().UseSAP = false;
    gs().UseGlobal = true;
    fetch(T("5001"));
    EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(T(", ")).toStdString();
    EXPECT_EQ(customer(), (QStringList{T("1"), T("<KONTANTSALG>"), T("0")}));
}

TEST_F(OrderFetchTest, AnUnreachableDatabaseIsShownWithoutItsPassword)
{
    AccountingServer &server = AccountingServer::instance();
    connectTo(server.connectString(1));
    script.expectInput(T("Ordrenummer:"), T("5001"));
    script.expectMessage(T("Kan ikke hente ordren fra regnskapssystemet.\nTilkoblingen: "), MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle(T("Kasse 1"));
    FetchVBusOrder();
    script.verify();
    ASSERT_EQ(script.messageTexts().size(), 1);
    const QString message = script.messageTexts().first();
    EXPECT_FALSE(message.contains(server.password()));
    EXPECT_TRUE(message.contains(T("Port=1;Database=visma;UID=brtest;PWD=***;"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(T("Ingenting er lagt inn i salget."))) << message.toStdString();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(gs().InRetrieve);
}

// Another user of the accounting system holds a lock on the order's lines or
// on its head: the fetch gives up at the limit and enters nothing, not even
// the lines it had read.
TEST_F(OrderFetchTest, ALockedOrderTimesOutAtTheLimitAndLeavesTheSaleAsItWas)
{
    struct Case { const char *table; const char *step; };
    const Case cases[] = {{"OrdLn", "Ordrelinjene"}, {"Ord", "Ordrehodet"}};
    AccountingServer &server = AccountingServer::instance();
    connectTo(server.connectString());
    gs().AccountingQueryTimeout = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const test::TableLock lock(server.connectString(), T(c.table));
        script.expectInput(T("Ordrenummer:"), T("5001"));
        script.expectMessage(T("Kan ikke hente ordren fra regnskapssystemet.\n") + T(c.step)
                                 + T(": Regnskapsdatabasen svarte ikke på spørringen innen 2 sekunder, og spørringen "
                                     "er avbrutt.\nForbindelse: "),
                             MsgResult::OK)
            .withIcon(MsgIcon::Critical);
        QElapsedTimer clock;
        clock.start();
        FetchVBusOrder();
        EXPECT_GE(clock.elapsed(), 1900);
        EXPECT_LT(clock.elapsed(), 1000 * (2 + AccountingConnection::CancelGrace));
        script.verify();
        ASSERT_FALSE(script.messageTexts().isEmpty());
        EXPECT_FALSE(script.messageTexts().last().contains(server.password()));
        EXPECT_TRUE(added.isEmpty());
        EXPECT_FALSE(gs().InRetrieve);
        EXPECT_EQ(customer(), (QStringList{T("1"), T("<KONTANTSALG>"), T("0")}));
    }
}

TEST_F(OrderFetchTest, AServerThatStopsDuringTheFetchIsShownAndChangesNothing)
{
    AccountingServer &server = AccountingServer::instance();
    connectTo(server.connectString());
    // The lines are read; the head waits for the lock until the server stops.
    const test::TableLock lock(server.connectString(), T("Ord"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (lock.waiting() > 0) {
            watch.stop();
            AccountingServer::stop();
        }
    });
    watch.start(50);
    script.expectInput(T("Ordrenummer:"), T("5001"));
    script.expectMessage(T("Kan ikke hente ordren fra regnskapssystemet.\nOrdrehodet: "), MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    FetchVBusOrder();
    script.verify();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(customer(), (QStringList{T("1"), T("<KONTANTSALG>"), T("0")}));
}

} // namespace
