#include "dayend/DayEndReport.h"
#include "TillTexts.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "db/Database.h"
#include "export/DayEndExports.h"
#include "export/GlobalDayEndRun.h"
#include "GlobalDayEndFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace br {
namespace {

using br::test::OverwriteQuestion;

using br::test::FinalQuestion;

using br::test::FirstQuestion;

using test::fileBytes;
using test::T;
using test::writeBytes;

const QString Stopped = T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n");
const QByteArray OldVouchers = "1,311223,54,311223,25,\"Salg\",0,0,0,3000,0,0,0,0,10,0,0,0,0,\"\"\r\n";

class GlobalDayEndRunTest : public test::GlobalDayEndFixture
{
protected:
    GlobalDayEndRunTest()
    {
        vouchersFile = dir.filePath("global.txt");
        gs().VoucherFileName = vouchersFile;
        gs().Overwrite = "0";
        gs().Company = "Butikk";
        gs().PointID = "Kasse 2";
        recorder.replace(routines::RunDayEndReport, [this](const OptionsSnapshot &, const DayEndReportJob &job) {
            ran << "report";
            reports.push_back(job);
        });
    }

    static DayEndInput settlement(bool vouchers = true, bool statistics = false)
    {
        DayEndInput in = days();
        in.vouchers = vouchers;
        in.orders = statistics;
        in.printReport = true;
        return in;
    }

    // The run, and every scripted question asked.
    void run(const DayEndInput &in)
    {
        RunGlobalDayEnd(in);
        script.verify();
    }

    QString reportFormulas(const DayEndReportJob &job) const
    {
        QStringList out;
        for (const auto &[slot, text] : job.formulas)
            out << QStringLiteral("%1:%2").arg(slot).arg(text);
        return out.join(QLatin1Char('|'));
    }

    qint64 marked() { return till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger(); }
    qint64 pendingFiles() { return till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(); }
    qint64 nextDayEndNo() { return till.scalar("SELECT NextDayEndNo FROM Options").toInteger(); }

    QStringList folder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // Nothing of the run stands: the one sale settled before, the counters,
    // the old voucher file (or none) and no work copy or its record.
    void expectNothingChanged(const QByteArray &vouchers = "<missing>")
    {
        EXPECT_EQ(marked(), 1);
        EXPECT_EQ(nextDayEndNo(), 7);
        EXPECT_EQ(fileBytes(vouchersFile), vouchers);
        EXPECT_FALSE(QFileInfo::exists(vouchersFile + ".tmp"));
        EXPECT_EQ(pendingFiles(), 0);
        EXPECT_EQ(till.db().transactionLevel(), 0);
    }

    QTemporaryDir dir;
    QString vouchersFile;
    QStringList ran;
    std::vector<DayEndReportJob> reports;
};

// The reprint prints every sale of the days to the screen, the dialog's
// figures as formulas (slot 8 empty, texts as typed), and asks nothing.
TEST_F(GlobalDayEndRunTest, TheReprintPrintsAllSalesOfTheDaysToTheScreenAndChangesNothing)
{
    DayEndInput in = settlement();
    in.copy = true;
    in.countedCash = "1234,50";
    in.countedOther = "ingen";
    for (int i = 12; i <= 21; ++i)
        in.amounts[i] = QString::number(i) + ",5";
    in.note = "  Kassen stemmer ikke'";
    in.signedBy = "";
    till.setOption("Long4", 4);
    run(in);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].selection, "({Sales.SalesDate} >= 20240201) AND ({Sales.SalesDate} <= 20240203)");
    EXPECT_EQ(reports[0].destination, 0);
    EXPECT_EQ(reportFormulas(reports[0]),
              "0:PCash=1234.50|1:POther=0|2:PBank=12.5|3:PCard1=13.5|4:PCard2=14.5|5:PCard3=15.5|6:PCard4=16.5|"
              "7:PCard5=17.5|9:PCredit=18.5|10:PNote='Kassen stemmer ikke''|11:PSignedBy=' '|12:PCompany='Butikk'|"
              "13:PIOU=19.5|14:PCard6=20.5|15:PCard7=21.5");
    EXPECT_TRUE(script.messageTexts().isEmpty());
    expectNothingChanged();
}

// The report sets the count less the float left in the drawer against the
// cash sales, as the dialog's difference and the other roads do.
TEST_F(GlobalDayEndRunTest, TheReportTakesTheCountedCashLessTheFloat)
{
    till.setOption("CashBalance", 2000.0);
    DayEndInput in = settlement();
    in.copy = true;
    in.countedCash = "2140,00";
    run(in);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reportFormulas(reports[0]).startsWith("0:PCash=140|")) << reportFormulas(reports[0]).toStdString();
}

TEST_F(GlobalDayEndRunTest, AnswersThatEndTheRunBeforeAnythingIsWritten)
{
    // No to the first question.
    script.expectMessage(FirstQuestion, MsgResult::No).withTitle("Kasse 1").withDefaultButton(MsgResult::Yes);
    run(settlement());
    EXPECT_TRUE(reports.empty());
    expectNothingChanged();

    // Days without an unsettled completed or credit sale: a loan and goods
    // received are not settled by this run.
    addSale(30, 4, 20240206, {{1, 10, 3000}});
    addSale(31, 6, 20240207, {{60, 10, 3000}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Det er ingenting å overføre."), MsgResult::OK).withIcon(MsgIcon::Information);
    DayEndInput later = settlement();
    later.firstDate = QDate(2024, 2, 5);
    later.lastDate = QDate(2024, 2, 9);
    run(later);
    EXPECT_TRUE(reports.empty());
    expectNothingChanged();
}

// Yes settles the completed and credit sales under one day-end number,
// advances NextDayEndNo alone, puts the vouchers in place and starts the
// command; loans and goods received stay unsettled.
TEST_F(GlobalDayEndRunTest, ConfirmedSettlementMarksTheSalesDeliversTheFileAndStartsTheCommand)
{
    clock.set(QDateTime(QDate(2024, 2, 4), QTime(18, 30)));
    till.setOption("Long4", 4);
    const QString started = dir.filePath("startet");
    till.setOption("DayEndCmd", "touch " + started);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes).withDefaultButton(MsgResult::Yes).whileShown([&] {
        ran << "final";
        // The work copy stands beside the file; nothing is settled or locked yet.
        EXPECT_TRUE(QFileInfo::exists(vouchersFile + ".tmp"));
        EXPECT_EQ(marked(), 1);
        EXPECT_EQ(till.db().transactionLevel(), 0);
    });
    run(settlement());

    EXPECT_EQ(ran.join(' '), "report final");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].selection,
              "{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= 20240201) AND ({Sales.SalesDate} <= 20240203)");
    EXPECT_EQ(reports[0].destination, 1);
    for (int id : {1, 2, 3, 4}) {
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 1) << id;
        EXPECT_EQ(salesValue(id, "DayEndNo").toInteger(), 7) << id;
        EXPECT_EQ(salesValue(id, "DayEndDate").toDateTime(), QDateTime(QDate(2024, 2, 4), QTime(18, 30))) << id;
    }
    for (int id : {5, 6, 7, 9})
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 0) << id;
    EXPECT_EQ(nextDayEndNo(), 8);
    EXPECT_EQ(till.scalar("SELECT NextVoucherNo FROM Options").toInteger(), 55);
    EXPECT_EQ(fileBytes(vouchersFile), golden());
    EXPECT_EQ(pendingFiles(), 0);
    for (int i = 0; i < 100 && !QFileInfo::exists(started); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(started));
    EXPECT_EQ(folder(), QStringList({"global.txt", "startet"}));
}

// An open sale is named, with its money, and stays unsettled while the rest is settled; a
// line the vouchers leave out is named before anything is written, and No
// changes nothing.
TEST_F(GlobalDayEndRunTest, OpenSalesAndLinesLeftOutAreToldBeforeAnythingIsWritten)
{
    till.db().Execute("UPDATE Sales SET PointID = 'Kasse 3' WHERE ID = 3");
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 3 AND ProductID = 'TOTAL'");
    const QString open = T("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:\nBong nr. 3 (Kasse 3)");
    addSale(10, 1, 20240203, {{1, 12.5}, {10, -12.5}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(open, MsgResult::OK).withIcon(MsgIcon::Information);
    const QString openMoney = T("Pengene på disse salgene er ikke med i dagsoppgjøret:\n"
                                "Bong nr. 3: salg som ikke er avsluttet kunde Kontant -30,00\n");
    script.expectMessage(T("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:\n"
                           "Bong nr. 10: produkt P1 12,50\n") + openMoney
                             + T("Bilagene går ikke i balanse; differansen er 12,50. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"),
                         MsgResult::No)
        .withDefaultButton(MsgResult::No);
    run(settlement());
    EXPECT_TRUE(reports.empty());
    expectNothingChanged();

    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 10");
    till.db().Execute("DELETE FROM Sales WHERE ID = 10");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(open, MsgResult::OK);
    script.expectMessage(openMoney + T("Skal dagsoppgjøret fortsette?"), MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(settlement());
    for (int id : {1, 2, 4})
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 1) << id;
    EXPECT_EQ(salesValue(3, "SalesStatus").toInteger(), 0);
    EXPECT_FALSE(fileBytes(vouchersFile).contains("3010"));
    EXPECT_FALSE(fileBytes(vouchersFile).contains("\"\",0,0,2410")); // the IOU of sale 3
}

// An existing voucher file is replaced by this run's lines, or keeps its
// content with this run's lines after it; No at the final question leaves
// it as it was, whatever was answered before.
TEST_F(GlobalDayEndRunTest, TheExistingVoucherFileIsReplacedOrContinuedOnlyOnConfirmation)
{
    struct Case
    {
        const char *overwrite;
        std::optional<MsgResult> overwriteAnswer; // none: not asked
        MsgResult finalAnswer;
        QByteArray expected;
    };
    const Case cases[] = {
        {"0", MsgResult::No, MsgResult::Yes, OldVouchers + golden()},
        {"0", MsgResult::Yes, MsgResult::Yes, golden()},
        {"1", std::nullopt, MsgResult::Yes, golden()},
        {"0", MsgResult::Yes, MsgResult::No, OldVouchers},
        {"0", MsgResult::No, MsgResult::No, OldVouchers},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(++n);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0 WHERE ID <> 8");
        till.setOption("NextDayEndNo", 7);
        writeBytes(vouchersFile, OldVouchers);
        gs().Overwrite = c.overwrite;
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        if (c.overwriteAnswer)
            script.expectMessage(OverwriteQuestion, *c.overwriteAnswer)
                .withTitle("BrastelPOS")
                .withDefaultButton(MsgResult::No);
        script.expectMessage(FinalQuestion, c.finalAnswer);
        run(settlement());
        EXPECT_EQ(fileBytes(vouchersFile), c.expected);
        EXPECT_EQ(marked(), c.finalAnswer == MsgResult::Yes ? 5 : 1);
        EXPECT_EQ(folder(), QStringList({"global.txt"}));
        EXPECT_EQ(pendingFiles(), 0);
    }
}

// The statistics box alone asks the final question and advances the
// day-end number, marks no sale and writes no file, also without a voucher
// file name; the voucher box refuses a missing name before anything is written.
TEST_F(GlobalDayEndRunTest, StatisticsAloneAdvancesTheNumberAndAnEmptyVoucherFileNameStopsAVoucherRun)
{
    gs().VoucherFileName = "";
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(settlement(false, true));
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(nextDayEndNo(), 8);
    EXPECT_TRUE(folder().isEmpty());
    EXPECT_FALSE(GlobalSalesFound);

    till.setOption("NextDayEndNo", 7);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(Stopped + "52: Navnet på bilagsfilen (VoucherFileName) er ikke satt", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    run(settlement(true, true));
    EXPECT_TRUE(reports.size() == 1u); // the first run's only
    EXPECT_TRUE(folder().isEmpty());
    expectNothingChanged("<missing>");
}

// Neither transfer box: the report alone, no final question; the report's
// destination follows Options.Long4 (4 the printer, 1).
TEST_F(GlobalDayEndRunTest, WithoutTransferBoxesOnlyTheReportIsPrintedToItsDestination)
{
    struct Case { Value long4; int destination; };
    const Case cases[] = {{Value(4), 1}, {Value::null(), 0}, {Value(2), 2}, {Value(0), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        reports.clear();
        till.setOption("Long4", c.long4);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        run(settlement(false, false));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].destination, c.destination);
        expectNothingChanged();
    }
}

TEST_F(GlobalDayEndRunTest, ANullDayEndNumberSettlesAs0AndStores1)
{
    till.setOption("NextDayEndNo", Value::null());
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(settlement());
    EXPECT_EQ(salesValue(1, "DayEndNo").toInteger(), 0);
    EXPECT_EQ(nextDayEndNo(), 1);
}

TEST_F(GlobalDayEndRunTest, ABlankCommandStartsNothingAndOneThatCannotStartIsReported)
{
    struct Case { const char *command; bool reported; };
    const Case cases[] = {{"", false}, {"   ", false}, {"/finnes/ikke/program --flagg", true}};
    gs().Overwrite = "1";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0 WHERE ID <> 8");
        till.setOption("DayEndCmd", c.command);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        if (c.reported)
            script.expectMessage(T("Kommandoen lot seg ikke kjøre"), MsgResult::OK)
                .withIcon(MsgIcon::Exclamation)
                .withTitle("Kasse 1");
        run(settlement());
        EXPECT_EQ(marked(), 5); // the settlement stands
    }
}

// A file that cannot be put in place, or a commit that fails, ends the run
// with nothing changed: the sales unsettled, the previous file whole, no
// work copy.
TEST_F(GlobalDayEndRunTest, AFailedDeliveryOrCommitChangesNothing)
{
    gs().Overwrite = "1";
    ASSERT_TRUE(QDir(dir.path()).mkdir("global.txt")); // a folder cannot be replaced by a file
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    script.expectMessage(Stopped + "75: Kan ikke levere filen '" + vouchersFile + "'", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    run(settlement());
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(nextDayEndNo(), 7);
    EXPECT_EQ(folder(), QStringList({"global.txt"}));
    EXPECT_TRUE(QFileInfo(vouchersFile).isDir());
    EXPECT_EQ(pendingFiles(), 0);
    ASSERT_TRUE(QDir(dir.path()).rmdir("global.txt"));

    // Another till settles a sale of the days while the operator answers:
    // the commit finds it changed and makes none of the run's changes.
    writeBytes(vouchersFile, OldVouchers);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes).whileShown([&] {
        Database other;
        other.open(till.path);
        other.Execute("UPDATE Sales SET SalesStatus = 1, DayEndNo = 3 WHERE ID = 2");
    });
    script.expectMessage(Stopped + "3197: ", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    run(settlement());
    EXPECT_EQ(marked(), 2); // 8 from before and 2 by the other till
    EXPECT_EQ(nextDayEndNo(), 7);
    EXPECT_EQ(fileBytes(vouchersFile), OldVouchers);
    EXPECT_EQ(folder(), QStringList({"global.txt"}));
    EXPECT_EQ(pendingFiles(), 0);
}

// The delivery follows this run's lines, not the program-wide flag: a
// first settlement without product lines still delivers its tenders, and
// one that wrote no line leaves the voucher file as it was.
TEST_F(GlobalDayEndRunTest, TheFileIsDeliveredWhenThisRunWroteALine)
{
    const DayEndInput day = [] {
        DayEndInput in = settlement();
        in.firstDate = in.lastDate = QDate(2024, 2, 10);
        in.printReport = false;
        return in;
    }();
    addSale(20, 1, 20240210, {{0, 30}, {10, -30}}); // no product line
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(day);
    EXPECT_FALSE(GlobalSalesFound);
    EXPECT_EQ(fileBytes(vouchersFile), "1,100224,55,100224,25,\"Kontanter\",0,0,1900,0,0,0,0,0,30,0,0,0,0,\"\"\r\n");
    EXPECT_EQ(salesValue(20, "SalesStatus").toInteger(), 1);

    writeBytes(vouchersFile, OldVouchers);
    gs().Overwrite = "1";
    addSale(21, 1, 20240210, {{1, 30, 3000}, {2, -30, 3000}}); // sums to 0, no tender
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(day);
    EXPECT_TRUE(GlobalSalesFound);
    EXPECT_EQ(fileBytes(vouchersFile), OldVouchers);
    EXPECT_EQ(salesValue(21, "SalesStatus").toInteger(), 1);
    EXPECT_EQ(folder(), QStringList({"global.txt"}));
    EXPECT_EQ(pendingFiles(), 0);
}

// The dialog's OK runs it on the dialog's dates and boxes; a greyed box
// (2) is not ticked.
TEST_F(GlobalDayEndRunTest, TheDialogsBoxesCountOnlyWhenTicked)
{
    FrmDayEnd dialog;
    dialog.Calendar.setSelection(QDate(2024, 2, 1), QDate(2024, 2, 3));
    dialog.CheckVouchers.setValue(2);
    dialog.CheckEDI.setValue(1);
    dialog.CheckPrintReport.setValue(0);
    dialog.tbNote.setText("");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    GlobalDayEnd(dialog);
    script.verify();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(nextDayEndNo(), 8);
    EXPECT_TRUE(folder().isEmpty());
}

// Money on a sale the run does not take (a loan's deposit in cash or by
// card, a room bill's part payment, a sale set back by a check, cancelled
// or still open) is named with its sale, kind, customer
// and the money taken before anything is written, without a claim that the
// vouchers do not balance: they hold neither the money nor what it paid
// for. No stops the run with nothing written. A tender without an account
// beside it makes the total what that tender alone leaves out.
TEST_F(GlobalDayEndRunTest, MoneyOnSalesTheRunDoesNotTakeIsNamedBeforeAnythingIsWritten)
{
    addSale(30, 4, 20240202, {{1, 999, 3000}, {14, 300}, {10, -300}});
    till.db().Execute("UPDATE Sales SET CustomerID = 10001, CustomerName = 'Ola Nordmann' WHERE ID = 30");
    addSale(31, 4, 20240203, {{1, 500, 3000}, {14, 200}, {21, -250}, {11, 50}});
    addSale(32, 5, 20240201, {{1, 80, 3000}, {10, -30}, {30, -50}}); // a room bill, part paid
    // Type 0 in each of its states: set back by a check after its close,
    // cancelled after cash was taken, still open with a part paid.
    addSale(35, 0, 20240202, {{1, 10, 3000}, {10, -10}});
    addSale(37, 0, 20240203, {{1, 100, 3000}, {10, -100}});
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 37 AND ProductID = 'TOTAL'");
    till.db().Execute("UPDATE Sales SET CustomerName = '<*** AVBRUTT ***>' WHERE ID = 37");
    addSale(38, 0, 20240203, {{1, 100, 3000}, {10, -40}});
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 38 AND ProductID = 'TOTAL'");
    // Not named: money lines of 0, settled, outside the days.
    addSale(33, 4, 20240202, {{1, 10, 3000}, {14, 0}, {10, 0}});
    addSale(34, 4, 20240202, {{1, 10, 3000}, {14, 10}, {10, -10}});
    addSale(36, 4, 20240205, {{1, 10, 3000}, {14, 10}, {10, -10}});
    till.db().Execute("UPDATE Sales SET SalesStatus = 1 WHERE ID = 34");
    const auto nothingChanged = [&] {
        EXPECT_EQ(marked(), 2); // 8 and 34 from before
        EXPECT_EQ(nextDayEndNo(), 7);
        EXPECT_FALSE(QFileInfo::exists(vouchersFile));
        EXPECT_FALSE(QFileInfo::exists(vouchersFile + ".tmp"));
        EXPECT_EQ(pendingFiles(), 0);
    };
    const QString notTaken = T("Pengene på disse salgene er ikke med i dagsoppgjøret:\n"
                               "Bong nr. 30: lån kunde 10001 Ola Nordmann 300,00\n"
                               "Bong nr. 31: lån kunde Kontant 200,00\n"
                               "Bong nr. 32: romregning kunde Kontant 30,00\n"
                               "Bong nr. 35: tatt ut av dagsoppgjøret, må føres på nytt kunde Kontant 10,00\n"
                               "Bong nr. 37: avbrutt salg 100,00\n"
                               "Bong nr. 38: salg som ikke er avsluttet kunde Kontant 40,00");

    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(notTaken + T("\nSkal dagsoppgjøret fortsette?"), MsgResult::No)
        .withIcon(MsgIcon::Exclamation)
        .withDefaultButton(MsgResult::No);
    run(settlement());
    EXPECT_TRUE(reports.empty());
    nothingChanged();

    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(notTaken + T("\nSkal dagsoppgjøret fortsette?"), MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    run(settlement());
    EXPECT_EQ(fileBytes(vouchersFile), golden());
    for (int id : {30, 31, 32})
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 0) << id;

    till.db().Execute("UPDATE Sales SET SalesStatus = 0 WHERE ID <> 8 AND ID <> 34");
    till.setOption("NextDayEndNo", 7);
    std::remove(vouchersFile.toLocal8Bit().constData());
    addSale(40, 1, 20240203, {{1, 45, 3000}, {28, -45}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Disse betalingene mangler konto og blir ikke med i bilagene:\n"
                           "Bong nr. 40: betalingstype 28 45,00\n")
                             + notTaken + T("\nBilagene går ikke i balanse; differansen er 45,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"),
                         MsgResult::No);
    run(settlement());
    nothingChanged();
}

// A day with nothing to settle but a loan's deposit says so, and names it.
TEST_F(GlobalDayEndRunTest, ADayWithOnlyALoanNamesItsMoney)
{
    addSale(30, 4, 20240206, {{1, 999, 3000}, {14, 300}, {12, -300}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Det er ingenting å overføre.\n\nPengene på disse salgene er ikke med i dagsoppgjøret:\n"
                           "Bong nr. 30: lån kunde Kontant 300,00"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Information);
    DayEndInput in = settlement();
    in.firstDate = in.lastDate = QDate(2024, 2, 6);
    run(in);
    EXPECT_TRUE(reports.empty());
    expectNothingChanged();
}

} // namespace
} // namespace br
