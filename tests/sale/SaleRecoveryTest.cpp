#include "sales/Codes.h"
#include "base/NumberText.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "SaleScreenFixture.h"
#include "salemodel/CardPayments.h"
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
        g.SaleRecovered = false;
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
        script.expectMessage("Skal salget avbrytes?", c.cancel)
            .withButtons(MsgButtons::YesNo)
            .withDefaultButton(MsgResult::No);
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
        EXPECT_EQ(w().GridReceipt.scrollRequest().kind, FlexGrid::ScrollRequest::Kind::ShowRow) << "the newest line in sight";
        EXPECT_EQ(w().GridReceipt.scrollRequest().row, rows - 1);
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

// What a stop left between the card terminal and the booking of its tender,
// at the next start: an approval is booked on its sale while the sale can
// take it and the sale is finished as any other; otherwise it is told, as is
// a payment the terminal never answered. Each record is gone afterwards
// (another till's is left to that till).
TEST_F(SaleRecoveryTest, ACardPaymentLeftUnbookedIsBookedOnItsSaleOrTold)
{
    struct Message
    {
        QString text;
        MsgResult answer = MsgResult::OK;
    };
    struct Case
    {
        const char *name;
        double amount;
        bool approved;
        bool numbered;   // the payment knows its sale's number
        bool saleClosed; // the sale was closed since
        std::vector<Message> said;
        QString cardLine; // empty: no card line
        qint64 salesType;
    };
    const QString open = "Bong nr. 1000 ble ikke avsluttet.";
    const Case cases[] = {
        {"approved, the whole amount", 95, true, true, false,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen, men kassen stoppet før den ble "
           "bokført. Den er nå bokført på bong nr. 1000."},
          {"Bong nr. 1000 ble betalt, men salget ble ikke avsluttet."}},
         "Bankkort|03 Visa, 777|-1|-95|22", code(SalesTypeCode::Completed)},
        {"approved, a part", 50, true, true, false,
         {{"Kortbetalingen på 50,00 (03 Visa, 777) ble godkjent"}, {open}, {"Skal salget avbrytes?", MsgResult::No}},
         "Bankkort|03 Visa, 777|-1|-50|22", 0},
        {"approved before the sale had a number", 95, true, false, false,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen den 03.02.2024 kl. 14:05, men er ikke "
           "bokført i kassen. Den må annulleres på terminalen."},
          {open},
          {"Skal salget avbrytes?", MsgResult::No}},
         QString(), 0},
        {"approved, the sale closed since", 95, true, true, true,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen den 03.02.2024 kl. 14:05, men er ikke"}},
         QString(), code(SalesTypeCode::Completed)},
        {"sent, never answered", 95, false, true, false,
         {{"En kortbetaling på 95,00 ble sendt til terminalen den 03.02.2024 kl. 14:05, men kassen stoppet før terminalen "
           "svarte, og betalingen er ikke bokført. Sjekk på terminalen om den ble godkjent, og annuller den der i "
           "så fall."},
          {open},
          {"Skal salget avbrytes?", MsgResult::No}},
         QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        till.db().Execute("DELETE FROM Sales");
        till.db().Execute("DELETE FROM SalesLines");
        till.setOption("NextReceiptNo", 1000);
        restart();
        scan("P95");
        ASSERT_EQ(w().tbSalesID.text(), "1000");
        if (c.saleClosed) {
            till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 2}, {"TransType", 0}, {"ProductID", "TOTAL"}});
            till.db().Execute("UPDATE Sales SET SalesType = 1");
        }
        const qint64 payment = recordCardPaymentSent(c.numbered ? std::optional<qint64>(1000) : std::nullopt, c.amount);
        if (c.approved)
            recordCardApproval(payment, TransTypeCode::Card2, "03 Visa", "777");
        // Another till's payment on the same folder is its own.
        const QString own = gs().PointID;
        gs().PointID = "2";
        recordCardPaymentSent(std::nullopt, 10);
        gs().PointID = own;
        restart();
        for (const Message &m : c.said)
            script.expectMessage(m.text, m.answer);
        RecoverOpenSales();
        script.verify();
        const QStringList cards = storedLines().filter("Bankkort");
        EXPECT_EQ(cards, c.cardLine.isEmpty() ? QStringList() : QStringList{c.cardLine});
        EXPECT_EQ(salesType(1000), c.salesType);
        EXPECT_EQ(till.rows("SELECT PointID, Amount FROM CardPayments"), QStringList{"2|10"});
        till.db().Execute("DELETE FROM CardPayments");
    }
}

// A card approval marks its sale completed at once; a sale such a payment did
// not pay in full and that was not closed is found as an unfinished one. Its
// card payment is named before the sale can be cancelled, and keeping the
// sale is the default answer of both questions: an Enter too many keeps it.
TEST_F(SaleRecoveryTest, ASaleACardPaidInPartIsFoundThoughMarkedCompleted)
{
    scan("P95");
    till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 2}, {"TransType", 22}, {"ProductID", "Bankkort"},
                               {"Description", "03 Visa, 777"}, {"Qty", -1.0}, {"Amount", -50.0}});
    till.db().Execute("UPDATE Sales SET SalesType = 1");
    restart();
    const QString told = "Bong nr. 1000 har kortbetaling godkjent på terminalen:\n50,00 på 03 Visa, referanse 777\n";
    script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
    script.expectMessage("Skal salget avbrytes?", MsgResult::Yes).withDefaultButton(MsgResult::No);
    script.expectMessage(told, MsgResult::No).withDefaultButton(MsgResult::No);
    EXPECT_TRUE(RecoverOpenSales());
    script.verify();
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    EXPECT_EQ(w().tbTotalAmount.text(), "45,00");
    EXPECT_EQ(customerName(1000), "");

    // Kept, it is still the recovered sale: F4 asks the same way.
    script.expectMessage("Skal salget avbrytes?", MsgResult::Yes).withDefaultButton(MsgResult::No);
    script.expectMessage(told, MsgResult::Yes).withDefaultButton(MsgResult::No);
    routines::SaleReset();
    script.verify();
    EXPECT_EQ(customerName(1000), "<*** AVBRUTT ***>");
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");
    EXPECT_FALSE(gs().SaleRecovered) << "the next sale is a sale of its own";
}

} // namespace
} // namespace br
