#include "sales/Codes.h"
#include "tender/OrderExport.h"
#include "accounting/OrderFileRecords.h"
#include "TestHelpers.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "sale/SaleStart.h"
#include "tender/Tenders.h"
#include "TerminalScript.h"
#include "TestClock.h"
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

    // What a stopped tender left, after the next start: the sale closed
        // whole with its order, or open as it was and shown again (and with
        // `payOpen`, paid then, with its one order).
        static KillOutcome judge(const QString &folder, bool online, QString *why, bool payOpen = false)
        {
            // Only a check of this run fails it, not one of a run before.
            const bool failedBefore = ::testing::Test::HasFailure();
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
                if (payOpen && outcome == KillOutcome::RolledBack) {
                    script.expectInput("Kontanter (NOK):", QStringLiteral("100"));
                    EditCash();
                    const qint64 paidOrders = fileBytes(gs().EDIFileName).count("\nH;");
                    const qint64 paidType = scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger();
                    *why += QStringLiteral("; paid after the start: type %1, %2 orders in the file")
                                .arg(paidType)
                                .arg(paidOrders);
                    if (paidType != code(SalesTypeCode::Completed) || count("TransType = 10") != 1
                        || paidOrders != (online ? 1 : 0)
                        || scalar("SELECT COUNT(*) FROM PendingOrders").toInteger() != 0)
                        outcome = KillOutcome::Broken;
                }
            }
            script.verify();
            closeTill();
            return !failedBefore && ::testing::Test::HasFailure() ? KillOutcome::Broken : outcome;
        }

    // The open sale and the two sold after it, each closed once with its
    // lines, tenders and change, the stock taken once for each line, and
    // (online) each sale's one order in the file.
    static bool judgeSalesAfter(const QString &folder, bool online, QString *why)
    {
        openTill(folder);
        QStringList sales;
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT s.ID, s.SalesType, SUM(l.TransType = 1), SUM(l.ProductID = 'TOTAL'), "
                           "SUM(CASE WHEN l.TransType <> 0 THEN l.Amount ELSE 0 END) FROM Sales s "
                           "JOIN SalesLines l ON l.SalesID = s.ID GROUP BY s.ID ORDER BY s.ID"),
            dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            sales << QStringLiteral("%1 type %2: %3 lines, %4 TOTAL, sum %5")
                         .arg(rs->value(0).toText(), rs->value(1).toText(), rs->value(2).toText(),
                              rs->value(3).toText(), rs->value(4).toText());
        const double stock = scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble();
        const qint64 pending = scalar("SELECT COUNT(*) FROM PendingOrders").toInteger();
        QList<int> pendingIDs;
        for (auto ids = gs().db->OpenRecordset(QStringLiteral("SELECT SalesID FROM PendingOrders"), dbOpenSnapshot);
             !ids->Eof(); ids->MoveNext())
            pendingIDs << int(ids->value(0).toInteger());
        closeTill();
        const QByteArray file = fileBytes(folder + "/ordre.edi");
        // A record whose removal failed after its order reached the file
        // waits for the next start, which drops it.
        bool ordersRight = file.count("\nH;") == (online ? 3 : 0);
        for (int receipt : pendingIDs)
            ordersRight = ordersRight && online && orderFileHoldsReceipt(file, receipt);
        for (int receipt : {1000, 1001, 1002})
            ordersRight = ordersRight && orderFileHoldsReceipt(file, receipt) == online;
        const QString completed = QString::number(code(SalesTypeCode::Completed));
        const QStringList expected{
            QStringLiteral("1000 type %1: 1 lines, 1 TOTAL, sum 0").arg(completed),
            QStringLiteral("1001 type %1: 2 lines, 1 TOTAL, sum 0").arg(completed),
            QStringLiteral("1002 type %1: 1 lines, 1 TOTAL, sum 0").arg(completed),
        };
        *why = QStringLiteral("sales [%1], stock %2, %3 orders in the file, %4 pending")
                   .arg(sales.join(QStringLiteral("; ")))
                   .arg(stock)
                   .arg(file.count("\nH;"))
                   .arg(pending);
        return sales == expected && stock == 6 && ordersRight;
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
    sweep.judge = [online](const QString &folder, bool, QString *why) { return judge(folder, online, why); };
    const KillTally tally = runKillSweep(sweep);
    std::cout << (online ? "tender and close, online: " : "tender and close: ") << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0);
        EXPECT_GT(tally.rolledBack, 0);
    }
}

// A failing write at each point of the tender and the close: the sale
// closed whole or still open, the cashier told the cause, and the next
// start and a tender close it once.
TEST_P(TenderKillTest, ATenderStoppedByAFailingDiskAtAnyPointIsToldAndTheSaleClosedOnceAfter)
{
    const bool online = GetParam();
    for (const FaultMode &mode : faultModes()) {
        SCOPED_TRACE(mode.name);
        FaultSweep sweep;
        // The online till ends after telling a failed write of the order
        // file; the sale stands closed and the next start writes its order.
        sweep.mayEndProgram = online;
        sweep.prepare = [&] { return freshFolder(); };
        static RoutineRecorder *recorder = nullptr; // lives as long as the child
        sweep.open = [online](const QString &folder) {
            openTill(folder);
            recorder = new RoutineRecorder;
            bindTill(folder, online, *recorder);
            ScriptedPrompt script;
            ScopedPrompt prompts(script);
            startAndKeep(script);
        };
        sweep.scenario = [](const QString &, FaultPrompt &op) {
            op.type(QStringLiteral("Kontanter (NOK):"), QStringLiteral("100"));
            EditCash();
            return 0;
        };
        // The cashier goes on at the same till: the sale still on the screen
        // paid again, then a sale of two lines and one of one.
        sweep.goOn = [](const QString &, FaultPrompt &) {
            delete std::exchange(recorder, nullptr);
            bindWholeTill();
            if (frmMain().tbSalesID.text() == QLatin1String("1000"))
                EditCash();
            sell({QStringLiteral("P95"), QStringLiteral("P95")}, 2);
            sell({QStringLiteral("P95")}, 1);
        };
        sweep.judgeAfter = [online](const QString &folder, const FaultRun &, QString *why) {
            return judgeSalesAfter(folder, online, why);
        };
        sweep.judge = [online](const QString &folder, const FaultRun &run, QString *why) {
            if (run.endedProgram)
                countInTally(QStringLiteral("ended the till"));
            openTill(folder);
            const bool closed = scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger()
                                == code(SalesTypeCode::Completed);
            closeTill();
            // Before the restart: the order in the file, or none at all.
            const QByteArray file = fileBytes(folder + "/ordre.edi");
            const bool exported = orderFileHoldsReceipt(file, 1000);
            const KillOutcome outcome = judge(folder, online, why, true);
            *why += QStringLiteral("; %1told [%2]")
                        .arg(run.endedProgram ? QStringLiteral("ended the till, ") : QString(), run.told.join(" | "));
            if (outcome == KillOutcome::Broken)
                return outcome;
            // The till ends only on the order file's failure, the sale closed.
            if (run.endedProgram && (!closed || exported))
                return KillOutcome::Broken;
            return closed && exported == online ? KillOutcome::Whole : KillOutcome::RolledBack;
        };
        const FaultTally tally = runFaultSweep(withMode(sweep, mode));
        const int endedTill = tally.counted.value(QStringLiteral("ended the till"));
        std::cout << (online ? "tender and close, online, " : "tender and close, ") << mode.name << ": "
                  << tally.summary().toStdString() << " (" << endedTill << " ended the till)\n";
        EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.stopped, 0);
        }
        if (!online || !tally.sampled) {
            EXPECT_EQ(endedTill > 0, online) << "a failed write of the order file ends the online till";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OfflineAndOnline, TenderKillTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Online" : "Offline"; });

// The same open sale paid by card through the terminal simulator, the whole
// 95,00 or 50,00 of it; killed anywhere, the approval the terminal gave is
// found at the restart exactly once: booked, or booked then, or told.
class CardTenderKillTest : public TenderKillTest
{
protected:
    static QString amountOf(bool whole) { return whole ? QStringLiteral("95") : QStringLiteral("50"); }

    // The values of the query's first column, in order.
    static QStringList column(const char *sql)
    {
        QStringList out;
        auto rs = gs().db->OpenRecordset(QString::fromLatin1(sql), dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->value(0).toText();
        return out;
    }

    // The till is on again and its sale, still owed, is kept: keeping it is
    // the default. With the card payment booked on it, even Yes to the
    // cancel (one Enter too many) only names the payment and asks whether
    // it is cancelled on the terminal, No the default.
    static void expectKeptOpen(ScriptedPrompt &script, bool cardBooked = false)
    {
        script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
        if (!cardBooked) {
            script.expectMessage("Skal salget avbrytes?", MsgResult::No).withDefaultButton(MsgResult::No);
            return;
        }
        script.expectMessage("Skal salget avbrytes?", MsgResult::Yes).withDefaultButton(MsgResult::No);
        script.expectMessage("Bong nr. 1000 har en kortbetaling som er godkjent på terminalen:\n"
                             "50,00 på 03 Visa, referanse 123456000789\n",
                             MsgResult::No)
            .withDefaultButton(MsgResult::No);
    }
};

TEST_P(CardTenderKillTest, AnApprovedCardPaymentIsBookedOnceOrToldAtTheRestart)
{
    const bool whole = GetParam();
    // Of the kills: approvals left unbooked and booked at the restart, and
    // payments sent but unanswered, told there.
    const QString BookedAtRestart = QStringLiteral("booked at the restart");
    const QString ToldUnanswered = QStringLiteral("told unanswered");
    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [whole](const QString &folder) {
        openTill(folder);
        TestClock clock;
        TerminalScript terminal;
        TerminalWindow window;
        gs().BAXIEnabled = true;
        gs().CardTerminal = QStringLiteral("Simulator");
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        RoutineRecorder recorder;
        bindTill(folder, false, recorder);
        startAndKeep(script);
        script.expectInput("Belast bankkort med:", amountOf(whole));
        window.expectIn(script);
        EditBank();
        script.verify();
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    sweep.judge = [&](const QString &folder, bool, QString *why) {
        openTill(folder);
        TestClock clock;
        const double paid = whole ? 95 : 50;
        const QStringList records = column("SELECT State FROM CardPayments");
        const qint64 cards = count("TransType = 22");
        *why = QStringLiteral("records %1, %2 card lines, type %3, %4 TOTAL")
                   .arg(records.join(','))
                   .arg(cards)
                   .arg(scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger())
                   .arg(count("ProductID = 'TOTAL'"));

        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        RoutineRecorder recorder;
        bindTill(folder, false, recorder);
        KillOutcome outcome = KillOutcome::Broken;
        const QString amount = whole ? QStringLiteral("95,00") : QStringLiteral("50,00");
        if (records.isEmpty() && cards == 1) {
            // Booked before the kill: a whole payment closed the sale with it.
            if (!whole)
                expectKeptOpen(script, true);
            outcome = KillOutcome::Whole;
        } else if (records == QStringList{"1"} && cards == 0) {
            script.expectMessage(QStringLiteral("Kortbetalingen på %1 (03 Visa, 123456000789) ble godkjent på "
                                                "terminalen, men kassen stoppet før den ble bokført. Den er nå "
                                                "bokført på bong nr. 1000.")
                                     .arg(amount),
                                 MsgResult::OK);
            if (whole)
                script.expectMessage("Bong nr. 1000 ble betalt, men salget ble ikke avsluttet.", MsgResult::OK);
            else
                expectKeptOpen(script, true);
            outcome = KillOutcome::Whole;
            countInTally(BookedAtRestart);
        } else if (records == QStringList{"0"} && cards == 0) {
            script.expectMessage(QStringLiteral("En kortbetaling på %1 ble sendt til terminalen").arg(amount),
                                 MsgResult::OK);
            expectKeptOpen(script);
            outcome = KillOutcome::RolledBack;
            countInTally(ToldUnanswered);
        } else if (records.isEmpty() && cards == 0) {
            expectKeptOpen(script);
            outcome = KillOutcome::RolledBack;
        }
        if (outcome == KillOutcome::Broken) {
            closeTill();
            return outcome;
        }
        RecoverOpenSales();
        script.verify();

        // What the restart leaves: the payment once or not at all, no record.
        const qint64 cardsAfter = count("TransType = 22");
        const double cardSum = scalar("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = 1000 AND TransType = 22").toDouble();
        const qint64 type = scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger();
        const qint64 totals = count("ProductID = 'TOTAL'");
        const double stock = scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble();
        *why += QStringLiteral("; after the restart %1 card lines (%2), type %3, %4 TOTAL, stock %5, records %6")
                    .arg(cardsAfter).arg(cardSum).arg(type).arg(totals).arg(stock)
                    .arg(scalar("SELECT COUNT(*) FROM CardPayments").toInteger());
        bool right = scalar("SELECT COUNT(*) FROM CardPayments").toInteger() == 0;
        if (outcome == KillOutcome::Whole) {
            right = right && cardsAfter == 1 && cardSum == -paid;
            right = right && (whole ? type == code(SalesTypeCode::Completed) && totals == 1 && stock == 9
                                    : totals == 0 && stock == 10 && frmMain().tbTotalAmount.text() == "45,00");
        } else {
            right = right && cardsAfter == 0 && totals == 0 && stock == 10 && frmMain().tbTotalAmount.text() == "95,00";
        }
        // A sale still owed is the open sale on the screen; a paid one is not.
        right = right && (frmMain().tbSalesID.text() == "1000") == !(whole && outcome == KillOutcome::Whole);
        closeTill();
        return right && !::testing::Test::HasFailure() ? outcome : KillOutcome::Broken;
    };
    const KillTally tally = runKillSweep(sweep);
    const int bookedAtRestart = tally.counted.value(BookedAtRestart);
    const int toldUnanswered = tally.counted.value(ToldUnanswered);
    std::cout << (whole ? "card tender, whole amount: " : "card tender, part of the amount: ")
              << tally.summary().toStdString() << " (" << bookedAtRestart << " approvals booked at the restart, "
              << toldUnanswered << " unanswered payments told)\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    if (!tally.sampled) {
        EXPECT_GT(bookedAtRestart, 0);
        EXPECT_GT(tally.whole, 0);
        EXPECT_GT(tally.rolledBack, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(WholeAndPart, CardTenderKillTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WholeAmount" : "PartOfIt"; });

} // namespace
} // namespace br::test
