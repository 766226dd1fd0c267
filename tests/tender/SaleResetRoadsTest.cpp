#include "../sale/SaleScreenFixture.h"
#include "TillTexts.h"

#include "sale/Credit.h"
#include "sale/FindOrder.h"
#include "sale/SaleClose.h"
#include "tender/SaleDocuments.h"
#include "tender/Tenders.h"
#include "salemodel/SaleModel.h"

#include <functional>

namespace br {
namespace {

using br::test::CancelSaleQuestion;

const QString CancelledName = QStringLiteral("<*** AVBRUTT ***>");

// Every road of the sale screen that starts a new sale (or refuses to while
// one is owed) after each way the last sale can have ended: only a sale
// with a receipt number is open, and only that one is asked about. The
// close, the documents and the tenders run as the till runs them.
class SaleResetRoadsTest : public test::SaleScreenTest
{
protected:
    SaleResetRoadsTest()
    {
        recorder.replace(routines::CloseSale, &br::CloseSale);
        recorder.replace(routines::SaleInsert, &br::SaleInsert);
        recorder.replace(routines::CreditPreviousSale, &br::CreditPreviousSale);
        gs().OrdersFromVisma = QStringLiteral("0");
    }

    // A till started afresh on an empty day, with one stored quote (900) to pick.
    void freshTill()
    {
        till.db().Execute("DELETE FROM Sales");
        till.db().Execute("DELETE FROM SalesLines");
        till.insert("Sales", {{"ID", 900}, {"RevID", 900}, {"SalesType", 3}, {"CustomerName", "Olsen AS"}});
        till.insert("SalesLines", {{"SalesID", 900}, {"LineNo", 1}, {"TransType", 1}, {"ProductID", "3003"},
                                   {"Description", "Te"}, {"Factor", 1.0}, {"Qty", 2.0}, {"Price", 20.0},
                                   {"Discount", 0.0}, {"Amount", 40.0}});
        resetFrmMain();
        w().setKeyPreview(true);
        GlobalState &g = gs();
        g.CurrentLineNo = 0;
        g.SaleTotal = g.VatTotal = 0;
        g.SaleClosed = g.SaleRecovered = g.IsCreditSale = false;
        SaleReset();
        script.verify();
    }

    void storeDocument(void (*save)(), const char *question)
    {
        w().tbCustNo.setText("10");
        w().tbCustNm.setText("Hansen AS");
        scan("1001");
        script.expectMessage(QString::fromUtf8(question), MsgResult::Yes);
        save();
        script.verify();
    }

    qint64 cancelledRows() { return till.scalar("SELECT COUNT(*) FROM Sales WHERE CustomerName = ?", {Value(CancelledName)}).toInteger(); }
};

TEST_F(SaleResetRoadsTest, OnlyAnOpenSaleIsAskedAboutOnAnyRoadThatStartsANewOne)
{
    struct Ending
    {
        const char *name;
        std::function<void()> leave;
        bool open; // a sale is still open on the screen
        const char *amountShown;
    };
    const Ending endings[] = {
        {"after a quote",
         [this] { storeDocument(mnuProcSaveAsQuote_Click, "Skal dette registreres som et tilbud?"); },
         false, "0,00"},
        {"after a loan",
         [this] { storeDocument(mnuProcSaveAsLoan_Click, "Skal dette registreres som et utlån?"); },
         false, "0,00"},
        {"after a sale paid in cash",
         [this] {
             scan("1001");
             script.expectInput("Kontanter", QStringLiteral("100"));
             EditCash();
             script.verify();
         },
         false, "-50,10"},
        {"with a sale open", [this] { scan("1001"); }, true, "49,90"},
    };

    struct Road
    {
        const char *name;
        std::function<void()> take;
        QString refusal;            // what the open sale is asked or told
        MsgResult refusalAnswer;
        std::optional<QString> idleQuestion; // what the road asks of its own with nothing open
    };
    const Road roads[] = {
        {"F4", [this] { w().typeKey(keyF(4)); }, CancelSaleQuestion, MsgResult::No, std::nullopt},
        {"the open-order pick",
         [] {
             FrmFindOrder orders;
             orders.Load();
             orders.setVisible(true);
             orders.activate();
             orders.cmdOK_Click();
         },
         CancelSaleQuestion, MsgResult::No, std::nullopt},
        {"F5", [this] { w().typeKey(keyF(5)); },
         QStringLiteral("Salget må avsluttes før du kan angre."), MsgResult::OK,
         QStringLiteral("Salg som skal krediteres?:")},
    };

    for (const Ending &ending : endings) {
        for (const Road &road : roads) {
            SCOPED_TRACE(std::string(ending.name) + ", " + road.name);
            freshTill();
            ending.leave();
            EXPECT_EQ(w().tbTotalAmount.text(), QString::fromUtf8(ending.amountShown));
            const QString shownBefore = w().tbSalesID.text();
            EXPECT_EQ(shownBefore == "<blank>", !ending.open);

            if (ending.open)
                script.expectMessage(road.refusal, road.refusalAnswer);
            else if (road.idleQuestion)
                script.expectInput(*road.idleQuestion, std::nullopt);
            road.take();
            script.verify();

            EXPECT_EQ(cancelledRows(), 0);
            if (ending.open) {
                EXPECT_EQ(w().tbSalesID.text(), shownBefore) << "the kept sale is still the open one";
            }
        }
    }
}

// Yes on a road that resets still gives up the open sale, and only that.
TEST_F(SaleResetRoadsTest, YesCancelsTheOpenSaleAndTheNextResetAsksNothing)
{
    freshTill();
    scan("1001");
    const QString open = w().tbSalesID.text();
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
    w().typeKey(keyF(4));
    script.verify();
    EXPECT_EQ(till.scalar("SELECT CustomerName FROM Sales WHERE ID = ?", {Value(open)}).toText(), CancelledName);
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");

    // Whatever the amount field shows, without a receipt number F4 has
    // nothing to ask about and nothing to mark.
    w().tbTotalAmount.setText("49,90");
    const std::size_t asked = script.asked().size();
    w().typeKey(keyF(4));
    EXPECT_EQ(script.asked().size(), asked);
    EXPECT_EQ(cancelledRows(), 1);
}

} // namespace
} // namespace br
