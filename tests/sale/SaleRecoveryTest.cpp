#include "sales/Codes.h"
#include "base/NumberText.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "SaleScreenFixture.h"
#include "salemodel/SalesLineRow.h"
#include "tender/Tenders.h"
#include "salemodel/SaleModel.h"

namespace br {
namespace {

// Sales that an earlier run of the till left open, found at the next start.
class SaleRecoveryTest : public test::SaleScreenTest
{
protected:
    SaleRecoveryTest()
    {
        product("P95", "Vare", 95.0);
        recorder.replace(routines::CloseSale, &br::CloseSale);
    }

    // A tender's row as the tenders store it, without the close.
    void storeCash(double amount)
    {
        AddReceiptLine(ReceiptLine::Tender, QString(), "Kontanter", formatFixed(amount, 2), "-");
        SalesLineRow row = newSalesLine(w().tbSalesID.text().toLongLong(), gs().CurrentLineNo - 1, TransTypeCode::Cash);
        row.ProductID = "Kontant";
        row.Description = "Kontant";
        row.Qty = -1.0;
        row.Price = amount;
        row.Amount = -amount;
        appendSalesLine(row);
    }

    // The program ends (a crash, a power cut, Exit) and starts again on the same database.
    void restart()
    {
        resetFrmMain();
        w().setKeyPreview(true);
        GlobalState &g = gs();
        g.CurrentLineNo = 0;
        g.SaleTotal = g.VatTotal = 0;
        openSale().setAmountDue(0);
        openSale().setPaidTotal(0);
        g.SaleClosed = false;
        recorder.take();
    }

    qint64 salesType(qint64 id)
    {
        return till.scalar("SELECT SalesType FROM Sales WHERE ID = ?", {Value(id)}).toInteger();
    }
    QString customerName(qint64 id)
    {
        return till.scalar("SELECT CustomerName FROM Sales WHERE ID = ?", {Value(id)}).toText();
    }
};

TEST_F(SaleRecoveryTest, APaidSaleIsClosedAndItsReceiptPrinted)
{
    scan("P95");
    storeCash(100);
    restart();
    script.expectMessage("Bong nr. 1000 ble betalt, men salget ble ikke avsluttet.", MsgResult::OK);
    EXPECT_TRUE(RecoverOpenSales());
    script.verify();
    EXPECT_EQ(salesType(1000), code(SalesTypeCode::Completed));
    EXPECT_EQ(customerName(1000), "<KONTANTSALG>") << "the till's own customer, as the sale had it";
    EXPECT_EQ(storedLines().mid(1), (QStringList{"Kontant|Kontant|-1|-100|10", "TOTAL|TOTAL|1|95|0",
                                                 "Herav MVA|Herav MVA|1|19|0", "Tilbake|Tilbake|-1|5|11"}));
    EXPECT_EQ(recorder.calls.filter("PrintReceipt"), QStringList{"PrintReceipt(1000,1,1)"});
    EXPECT_EQ(w().tbSalesID.text(), "<blank>") << "the next sale has started";
}

TEST_F(SaleRecoveryTest, AnOwedSaleIsPutToTheOperatorAsTheResetPutsIt)
{
    struct Case
    {
        const char *name;
        double paid;
        MsgResult cancel;
    };
    for (const Case &c : {Case{"nothing paid, cancelled", 0, MsgResult::Yes}, Case{"part paid, cancelled", 50, MsgResult::Yes},
                          Case{"nothing paid, kept", 0, MsgResult::No}}) {
        SCOPED_TRACE(c.name);
        scan("P95");
        const qint64 id = w().tbSalesID.text().toLongLong();
        if (c.paid > 0)
            storeCash(c.paid);
        const int rows = w().GridReceipt.rows();
        restart();
        script.expectMessage(QStringLiteral("Bong nr. %1 ble ikke avsluttet.").arg(id), MsgResult::OK);
        script.expectMessage("Skal salget avbrytes?", c.cancel).withButtons(MsgButtons::YesNo);
        EXPECT_TRUE(RecoverOpenSales());
        script.verify();
        if (c.cancel == MsgResult::Yes) {
            EXPECT_EQ(customerName(id), "<*** AVBRUTT ***>");
            EXPECT_EQ(w().tbSalesID.text(), "<blank>");
            continue;
        }
        // Kept: the same sale goes on from where it stood.
        EXPECT_EQ(w().tbSalesID.text(), QString::number(id));
        EXPECT_EQ(w().GridReceipt.rows(), rows);
        EXPECT_EQ(w().GridReceipt.rowTexts(0).mid(0, 3), (QStringList{"001", "P95", "Vare"}));
        EXPECT_EQ(w().tbTotalAmount.text(), "95,00");
        script.expectInput("Kontanter (NOK):", QStringLiteral("95")).withDefault("95,00");
        EditCash();
        script.verify();
        EXPECT_EQ(salesType(id), code(SalesTypeCode::Completed));
        EXPECT_EQ(till.scalar("SELECT LineNo FROM SalesLines WHERE SalesID = ? AND TransType = 10", {Value(id)}).toInteger(), 2);
    }
}

TEST_F(SaleRecoveryTest, SalesNotOwedCancelledOrOfAnotherTillAreLeftAlone)
{
    // Nothing owed and nothing paid: the reset leaves it without a question.
    till.insert("Sales", {{"ID", 2000}, {"SalesType", 0}, {"PointID", " "}});
    till.insert("SalesLines", {{"SalesID", 2000}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 0.0}});
    // Cancelled, and left open by another till on the same folder.
    till.insert("Sales", {{"ID", 2001}, {"SalesType", 0}, {"CustomerName", "<*** AVBRUTT ***>"}, {"PointID", " "}});
    till.insert("Sales", {{"ID", 2002}, {"SalesType", 0}, {"PointID", "2"}});
    till.insert("SalesLines", {{"SalesID", 2002}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 50.0}});
    restart();
    EXPECT_FALSE(RecoverOpenSales());
    EXPECT_EQ(script.asked().size(), 0u);
    EXPECT_EQ(salesType(2002), 0);
    EXPECT_TRUE(customerName(2002).isEmpty());
}

} // namespace
} // namespace br
