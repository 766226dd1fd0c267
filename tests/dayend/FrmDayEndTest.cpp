#include "DayEndFixture.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/FrmResetDayEnd.h"

namespace br {
namespace {

using test::T;

class FrmDayEndTest : public test::DayEndFixture
{
protected:
    // Opens the dialog as the menu does; the messages of its loading are the test's.
    FrmDayEnd &load()
    {
        dialog.Load();
        return dialog;
    }

    FrmDayEnd dialog;
};

TEST_F(FrmDayEndTest, CountedCashAndOtherTenders)
{
    script.expectMessage("Finner ingen datoer med transaksjoner.", MsgResult::OK).withIcon(MsgIcon::Information);
    FrmDayEnd &d = load();
    d.FaceValue[6].setText("3");   // 100
    d.FaceValue[5].setText("2");   // 50
    d.FaceValue[0].setText("4");   // 0,50
    d.Amount[10].setText("12,30"); // other cash
    EXPECT_EQ(d.Amount[6].text(), "300,00");
    EXPECT_EQ(d.Amount[5].text(), "100,00");
    EXPECT_EQ(d.Amount[0].text(), "2,00");
    EXPECT_EQ(d.tbCash.text(), "414,30");

    d.Amount[12].setText("123,45");
    d.Amount[19].setText("10,10");
    EXPECT_EQ(d.tbOther.text(), "133,55");
    EXPECT_EQ(d.tbOtherDiff.text(), "133,55");

    // A count that starts with digits but is no number keeps its row as it was.
    d.FaceValue[6].setText("3x");
    EXPECT_EQ(d.Amount[6].text(), "300,00");
    EXPECT_EQ(d.tbCash.text(), "114,30");
    // One that starts with a letter counts as none.
    d.FaceValue[5].setText("x");
    EXPECT_EQ(d.Amount[5].text(), "0,00");
    EXPECT_EQ(d.tbCash.text(), "14,30");
    // With no calculated figures the difference is the counted cash.
    EXPECT_EQ(d.tbCashDiff.text(), "14,30");
}

TEST_F(FrmDayEndTest, LeavingAnAmountWritesItWithTwoDecimalsAndSelectsItOnEntry)
{
    script.expectMessage("Finner ingen datoer", MsgResult::OK);
    FrmDayEnd &d = load();
    ASSERT_TRUE(d.Amount[12].SetFocus());
    d.typeKeys("12\t");
    EXPECT_EQ(d.Amount[12].text(), "12,00");
    EXPECT_EQ(d.activeControlName(), "Amount");
    EXPECT_EQ(d.activeControl(), &d.Amount[13]);
    d.typeKeys("abc\t");
    EXPECT_EQ(d.Amount[13].text(), "abc");
    EXPECT_EQ(d.tbOther.text(), "12,00");
    // Back in a box, typing replaces what it holds.
    d.Amount[12].setText(" 7 ");
    ASSERT_TRUE(d.Amount[12].SetFocus());
    EXPECT_EQ(d.Amount[12].selStart(), 0);
    EXPECT_EQ(d.Amount[12].selLength(), 1);
}

TEST_F(FrmDayEndTest, TheKeyboardOrderRunsThroughTheCountsTheTendersAndTheOptions)
{
    script.expectMessage("Finner ingen datoer", MsgResult::OK);
    FrmDayEnd &d = load();
    ASSERT_TRUE(d.FaceValue[0].SetFocus());
    QStringList order;
    for (int i = 0; i < 30; ++i) {
        const Control *c = d.activeControl();
        order << c->objectName();
        d.typeKeys("\t");
    }
    EXPECT_EQ(order.join(' '),
              "FaceValue_0 FaceValue_1 FaceValue_2 FaceValue_3 FaceValue_4 FaceValue_5 FaceValue_6 FaceValue_7 "
              "FaceValue_8 FaceValue_9 Amount_10 Amount_12 Amount_13 Amount_14 Amount_15 Amount_16 Amount_17 "
              "Amount_20 Amount_21 Amount_19 Amount_18 tbNote tbSignedBy CheckEDI CheckVouchers CheckPrintReport "
              "CheckPreview CheckDetails btOK btCancel");
}

// Another till's sale that is not closed yet (its card part approved, no
// "TOTAL" line) is left out of the day-end, so the dialog does not expect
// its money either: counted today it shows as a difference, which its
// posting at the day-end after its close evens out.
TEST_F(FrmDayEndTest, AnOpenSaleIsNotExpectedUntilItIsClosed)
{
    addSale(1, 1, 20240202, {{1, 250}, {10, -250}});
    till.insert("Sales", {{"ID", 2}, {"SalesType", 1}, {"SalesDate", 20240202}, {"SalesStatus", 0},
                          {"DayEndNo", 0}, {"CustomerID", 0}, {"CustomerName", "Kontant"}, {"PointID", "Kasse 2"}});
    till.insert("SalesLines", {{"SalesID", 2}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 80.0},
                               {"SalesDate", 20240202}, {"ProductID", "P1"}});
    till.insert("SalesLines", {{"SalesID", 2}, {"LineNo", 2}, {"TransType", 12}, {"Amount", -30.0},
                               {"SalesDate", 20240202}, {"ProductID", "Bankkort"}});
    till.insert("SalesLines", {{"SalesID", 2}, {"LineNo", 3}, {"TransType", 10}, {"Amount", -20.0},
                               {"SalesDate", 20240202}, {"ProductID", "Kontant"}});
    FrmDayEnd &d = load();
    EXPECT_EQ(d.tbCalculatedCash.text(), "-250,00");
    EXPECT_EQ(d.tbCalculatedOther.text(), "");
}

// A deposit on a loan is money in the drawer. The Visma Business day-end
// posts it (the cash, and the advance payment against the customer), so its
// dialog expects it in the drawer; the roads that post no loan do not.
TEST_F(FrmDayEndTest, ALoansDepositIsExpectedInTheDrawerWhereTheDayEndPostsIt)
{
    addSale(1, 1, 20240202, {{1, 250}, {10, -250}});
    addSale(2, 4, 20240202, {{14, 300}, {10, -300}});
    struct Case
    {
        const char *road;
        bool global;
        const char *xml;
        const char *cash;
        const char *payments;
    };
    const Case cases[] = {
        {"Visma Business", false, "0", "-550,00", "300,00"},
        {"GLOBAL", true, "0", "-250,00", ""},
        {"XML", false, "1", "-250,00", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        gs().UseGlobal = c.global;
        gs().XMLDayEnd = c.xml;
        FrmDayEnd d;
        d.Load();
        EXPECT_EQ(d.tbCalculatedCash.text(), c.cash);
        EXPECT_EQ(d.tbInnbetalinger.text(), c.payments);
        d.Amount[10].setText(QString(c.cash).mid(1));
        EXPECT_EQ(d.tbCashDiff.text(), "0,00");
        d.unload();
    }
}

// Money on the days' sales that the run leaves out is named beside the
// figures it is not in: a sale cancelled after cash was taken (its cash went
// back to the customer), and a loan on the roads that post none.
TEST_F(FrmDayEndTest, MoneyTheRunLeavesOutIsNamedBesideTheFigures)
{
    addSale(1, 1, 20240202, {{1, 250}, {10, -250}});
    addSale(2, 4, 20240202, {{14, 300}, {10, -300}});
    addSale(3, 0, 20240202, {{1, 100}, {10, -100}});
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 3 AND ProductID = 'TOTAL'");
    till.db().Execute("UPDATE Sales SET CustomerName = '<*** AVBRUTT ***>' WHERE ID = 3");
    const QString heading = T("Pengene på disse salgene er ikke med i dagsoppgjøret:\n");
    struct Case
    {
        const char *road;
        bool global;
        const char *xml;
        QString named;
    };
    const Case cases[] = {
        {"Visma Business", false, "0", heading + T("Bong nr. 3: avbrutt salg 100,00")},
        {"GLOBAL", true, "0", heading + T("Bong nr. 2: lån kunde Kontant 300,00\nBong nr. 3: avbrutt salg 100,00")},
        {"XML", false, "1", heading + T("Bong nr. 2: lån kunde Kontant 300,00\nBong nr. 3: avbrutt salg 100,00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        gs().UseGlobal = c.global;
        gs().XMLDayEnd = c.xml;
        FrmDayEnd d;
        d.Load();
        EXPECT_EQ(d.lblLeftOut.caption(), c.named);
        d.unload();
    }
    // None: nothing shown.
    till.db().Execute("DELETE FROM Sales WHERE ID IN (2, 3)");
    gs().UseGlobal = false;
    gs().XMLDayEnd = "0";
    EXPECT_EQ(load().lblLeftOut.caption(), "");
}

TEST_F(FrmDayEndTest, CalculatedTotalsOfTheRangeLessTheFloat)
{
    // The GLOBAL day-end, which posts completed and credit sales only.
    gs().UseGlobal = true;
    till.setOption("CashBalance", 100.0);
    till.setOption("Card1Name", "Gavekort");
    addSale(1, 1, 20240202, {{1, 250}, {10, -300}, {11, 50}});
    addSale(2, 2, 20240203, {{1, 90}, {13, -40}, {21, 50}, {21, -50}, {14, -7}, {15, -3}});
    addSale(3, 4, 20240203, {{10, -999}});                          // a loan: not counted
    addSale(4, 1, 20240203, {{10, -999}}, 1, 7);                    // settled: not counted
    FrmDayEnd &d = load();
    EXPECT_EQ(d.Label[13].caption(), "Gavekort");
    EXPECT_EQ(d.Calendar.selStart(), QDate(2024, 2, 2));
    EXPECT_EQ(d.Calendar.selEnd(), QDate(2024, 2, 3));
    EXPECT_EQ(d.lblCalculated.caption(), "Beregnet, (IB=100,00)");
    EXPECT_EQ(d.tbCalculatedCash.text(), "-350,00");
    // Credit and the first named card taken in; not the card line given back.
    EXPECT_EQ(d.tbCalculatedOther.text(), "-90,00");
    EXPECT_EQ(d.tbInnbetalinger.text(), "-10,00");
    d.Amount[10].setText("350");
    EXPECT_EQ(d.tbCashDiff.text(), "0,00");
    EXPECT_EQ(d.tbOtherDiff.text(), "-90,00");

    // One day only: the range follows the calendar.
    d.Calendar.clickDate(QDate(2024, 2, 2));
    EXPECT_EQ(d.lblDate.caption(), "02.02.2024");
    EXPECT_EQ(d.tbCalculatedCash.text(), "-350,00");
    EXPECT_EQ(d.tbCalculatedOther.text(), "");
    d.Calendar.clickDate(QDate(2024, 2, 3));
    // Days without cash lines still have the float in the drawer: counting
    // it is no difference.
    EXPECT_EQ(d.tbCalculatedCash.text(), "-100,00");
    EXPECT_EQ(d.tbCashDiff.text(), "250,00");
    d.Amount[10].setText("100");
    EXPECT_EQ(d.tbCashDiff.text(), "0,00");
    // Without a float such days show an empty box, which reads as 0.
    till.setOption("CashBalance", 0.0);
    d.Calendar.clickDate(QDate(2024, 2, 3));
    EXPECT_EQ(d.tbCalculatedCash.text(), "");
    EXPECT_EQ(d.tbCashDiff.text(), "100,00");
}

TEST_F(FrmDayEndTest, TheCalendarExtendsASelectionWithShiftWithinItsLongestRange)
{
    script.expectMessage("Finner ingen datoer", MsgResult::OK);
    FrmDayEnd &d = load();
    d.Calendar.setMaxSelCount(5);
    d.Calendar.clickDate(QDate(2024, 1, 10));
    d.Calendar.clickDate(QDate(2024, 1, 2), true);
    EXPECT_EQ(d.Calendar.selStart(), QDate(2024, 1, 6));
    EXPECT_EQ(d.Calendar.selEnd(), QDate(2024, 1, 10));
    EXPECT_EQ(d.firstDay(), 20240106);
    EXPECT_EQ(d.lastDay(), 20240110);
}

TEST_F(FrmDayEndTest, TheRangeRunsToTheNewestUnsettledDayAndWarnsOfOneAfterToday)
{
    addSale(1, 6, 20240120, {});
    addSale(2, 1, 20240204, {});
    addSale(3, 3, 20240101, {}); // a quote is not settled by a day-end
    script.expectMessage(T("Siste dato med transaksjoner er større enn dagens dato."), MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    FrmDayEnd &d = load();
    EXPECT_EQ(d.Calendar.selStart(), QDate(2024, 1, 20));
    EXPECT_EQ(d.Calendar.selEnd(), QDate(2024, 2, 4));
    EXPECT_EQ(d.Calendar.maxSelCount(), 14 + 32);
    EXPECT_EQ(d.lblDate.caption(), "03.02.2024");
}

TEST_F(FrmDayEndTest, NoDayEndGreysTheTransferBoxesAndCopyDisablesFive)
{
    gs().NoDayEnd = "1";
    script.expectMessage("Finner ingen datoer", MsgResult::OK);
    FrmDayEnd &d = load();
    for (CheckBox *box : {&d.CheckEDI, &d.CheckVouchers, &d.CheckProductsAndCustomers, &d.CheckPurchaseOrder})
        EXPECT_EQ(box->value(), 2) << box->name().toStdString();
    EXPECT_EQ(d.CheckPrintReport.value(), 1);
    EXPECT_EQ(d.CheckPreview.value(), 0);
    EXPECT_FALSE(d.CheckPurchaseOrder.visible());

    d.CheckCopy.press();
    for (CheckBox *box : {&d.CheckEDI, &d.CheckVouchers, &d.CheckProductsAndCustomers, &d.CheckDetails,
                          &d.CheckPrintReport})
        EXPECT_FALSE(box->enabled()) << box->name().toStdString();
    EXPECT_EQ(d.CheckEDI.value(), 2);
    d.CheckCopy.press();
    EXPECT_TRUE(d.CheckEDI.enabled());
    EXPECT_TRUE(d.CheckPrintReport.enabled());
}

TEST_F(FrmDayEndTest, OkStartsTheVariantTheSettingsChooseAndCloses)
{
    struct Case
    {
        const char *xml;
        bool sap, global;
        const char *called;
    };
    const Case cases[] = {
        {"1", true, true, "ExportDayEndXML"},
        {"0", true, true, ""},
        {" ", false, true, "GlobalDayEnd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.called);
        gs().XMLDayEnd = c.xml;
        gs().UseSAP = c.sap;
        gs().UseGlobal = c.global;
        FrmDayEnd d;
        script.expectMessage("Finner ingen datoer", MsgResult::OK);
        d.Load();
        recorder.take();
        d.btOK.press();
        QStringList calls = recorder.take();
        calls.removeAll("ShowLogin");
        calls.removeAll("LogOut");
        EXPECT_EQ(calls.join(' '), c.called);
        EXPECT_TRUE(d.isUnloaded());
    }
}

TEST_F(FrmDayEndTest, OkAsksForTheLoginAgainAndStaysOpenWithoutIt)
{
    script.expectMessage("Finner ingen datoer", MsgResult::OK);
    FrmDayEnd &d = load();
    gs().UseSAP = true;
    grantLogin = false;
    recorder.take();
    d.btOK.press();
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));
    EXPECT_FALSE(d.isUnloaded());

    grantLogin = true;
    d.btOK.press();
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));
    EXPECT_TRUE(d.isUnloaded());
}

TEST_F(FrmDayEndTest, CancelClosesAndWritesNothing)
{
    addSale(1, 1, 20240203, {{10, -5}});
    FrmDayEnd &d = load();
    d.typeKey(vbKeyEscape);
    EXPECT_TRUE(d.isUnloaded());
    EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 0);
}

} // namespace
} // namespace br
