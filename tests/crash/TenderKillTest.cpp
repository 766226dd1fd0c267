#include "sales/Codes.h"
#include "tender/OrderExport.h"
#include "accounting/OrderFileRecords.h"
#include "TestHelpers.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "sale/SaleStart.h"
#include "tender/Tenders.h"
#include "TillKillFixture.h"

#include <iostream>

namespace br::test {
namespace {

// A sale of one product (95,00, stock 10) open on the till when it is killed
// or ends; at the next start the till shows it again, and a cash tender of
// 100 pays and closes it.
class TenderKillTest : public TillKillTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            db.Execute("UPDATE Options SET NextReceiptNo = 1001, StockNo = 1");
            db.Execute("INSERT INTO Sales (ID, RevID, SalesType, SalesStatus, PointID, SalesDate) "
                       "VALUES (1000, 1000, 0, 0, ' ', 20261214)");
            db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Description, Qty, Factor, Price, "
                       "Amount, VATCode, VATAmount) VALUES (1000, 1, 1, 'P95', 'Vare', 1, 1, 95, 95, 3, 19)");
        });
    }

    // The till starts; the open sale is shown and kept ("Skal salget avbrytes?" No).
    static void startAndKeep(ScriptedPrompt &script)
    {
        script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
        script.expectMessage("Skal salget avbrytes?", MsgResult::No);
        RecoverOpenSales();
    }

    // The till's own close and reset; an online till puts each closed
    // sale's order in the order file.
    static void bindTill(const QString &folder, bool online, RoutineRecorder &recorder)
    {
        gs().IsOnline = online;
        gs().EDIFileName = folder + QStringLiteral("/ordre.edi");
        recorder.replace(routines::WriteEDIOrder, &br::WriteEDIOrder);
        recorder.replace(routines::RecordPendingOrder, &br::RecordPendingOrder);
        recorder.replace(routines::CloseSale, &br::CloseSale);
        recorder.replace(routines::SaleReset, &br::SaleReset);
    }

    static qint64 count(const char *condition)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1000 AND ") + condition).toInteger();
    }
};

TEST_P(TenderKillTest, ATenderAndItsCloseStandWholeOrNotAtAllAndTheRestartFinishesThem)
{
    const bool online = GetParam();
    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [online](const QString &folder) {
        openTill(folder);
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        RoutineRecorder recorder;
        bindTill(folder, online, recorder);
        startAndKeep(script);
        script.expectInput("Kontanter (NOK):", QStringLiteral("100"));
        EditCash();
        script.verify();
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    sweep.judge = [online](const QString &folder, bool, QString *why) {
        openTill(folder);
        const qint64 type = scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger();
        const qint64 tenders = count("TransType = 10");
        const qint64 totals = count("ProductID = 'TOTAL'");
        const qint64 changes = count("TransType = 11");
        const double sum = scalar("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = 1000 AND TransType <> 0").toDouble();
        const double stock = scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble();
        *why = QStringLiteral("type %1, %2 tenders, %3 TOTAL, %4 change rows, lines sum %5, stock %6")
                   .arg(type).arg(tenders).arg(totals).arg(changes).arg(sum).arg(stock);

        // The restart: a closed sale asks nothing; an open one is put to the operator.
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        RoutineRecorder recorder;
        bindTill(folder, online, recorder);
        // The start finishes the order export first, as the till's start does.
        FinishPendingOrders();
        const bool exported = orderFileHoldsReceipt(fileBytes(gs().EDIFileName), 1000);
        const qint64 orders = fileBytes(gs().EDIFileName).count("\nH;");
        const qint64 pendingOrders = scalar("SELECT COUNT(*) FROM PendingOrders").toInteger();
        *why += QStringLiteral(", %1 orders in the file, %2 pending").arg(orders).arg(pendingOrders);
        KillOutcome outcome = KillOutcome::Broken;
        const bool ordersRight = pendingOrders == 0 && orders == (online && type == code(SalesTypeCode::Completed) ? 1 : 0)
                                 && exported == (orders == 1);
        if (!ordersRight) {
            outcome = KillOutcome::Broken;
        } else if (type == code(SalesTypeCode::Completed) && tenders == 1 && totals == 1 && changes == 1 && sum == 0
                   && stock == 9) {
            RecoverOpenSales();
            outcome = KillOutcome::Whole;
        } else if (type == code(SalesTypeCode::InProgress) && tenders == 0 && totals == 0 && changes == 0 && stock == 10) {
            startAndKeep(script);
            outcome = frmMain().tbSalesID.text() == "1000" ? KillOutcome::RolledBack : KillOutcome::Broken;
        }
        script.verify();
        closeTill();
        return ::testing::Test::HasFailure() ? KillOutcome::Broken : outcome;
    };
    const KillTally tally = runKillSweep(sweep);
    std::cout << (online ? "tender and close, online: " : "tender and close: ") << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    EXPECT_GT(tally.whole, 0);
    EXPECT_GT(tally.rolledBack, 0);
}

INSTANTIATE_TEST_SUITE_P(OfflineAndOnline, TenderKillTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Online" : "Offline"; });

} // namespace
} // namespace br::test
