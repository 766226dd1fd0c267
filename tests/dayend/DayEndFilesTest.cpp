// The day-end's files as the run delivers them: the voucher batch file with
// its firm frame, master-data records and vouchers, and the order file, each
// written to its work file and put in place after the commit that resets
// the Status.

#include "form/CommandLinePrompt.h"
#include "DayEndFilesFixture.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "dayend/DayEndVoucher.h"
#include "base/EndProgram.h"
#include "accounting/VoucherFile.h"

#include <QDir>

#include <optional>
#include <QFile>

using namespace br;
using namespace br::test;

namespace {

// Expected when a voucher file already exists and Overwrite is "0". Yes replaces the old file, and
// No keeps it and adds the new content after it.
const char *const OverwriteQuestion = "Filen med bunter og bilag finnes fra før. Skal den overskrives?";

// What the voucher sections write; their values are theirs, here constants.
void writeVouchers(DayEndContext &ctx)
{
    // The rows are collected in memory and handed over in one call at the end.
    QByteArray file;
    VoucherFileWriter w(file);
    w.WriteVoucherBatchHead(20240131, T("Overføring fra butikkdata"), "1");
    // A template for the three rows below. It leaves VoTp, Txt and Am unset, so each copy must
    // fill them in, and it zeroes both account sides so that a copy only names the side it uses.
    VoucherRow r;
    r.VoNo = 501;
    r.VoDt = 20240131;
    r.DbAcCl = r.DbAcNo = r.DbTxCd = r.CrAcCl = r.CrAcNo = r.CrTxCd = 0;
    r.InvoNo = 17;
    r.Task = r.DueDt = 0;
    r.R1 = "2";
    r.R2 = r.R3 = r.R4 = r.R5 = r.R6 = 0;

    VoucherRow sale = r;
    sale.VoTp = 11;
    sale.Txt = "Salg";
    sale.CrAcNo = 3000;
    sale.CrTxCd = 1;
    sale.Am = 1234.5;
    w.WriteVoucherLine(sale);

    VoucherRow cash = r;
    cash.VoTp = 88;
    cash.Txt = "Kontanter";
    cash.DbAcNo = 1900;
    // The sum is 1234.50, the amount credited to sales above, so the two rows balance. Rounding
    // removes what binary fractions may add to a sum of decimals.
    cash.Am = roundToCents(1000.1 + 234.4);
    // The blanks around the reference are input too: the golden file fixes what becomes of them.
    cash.Ref = " K1 ";
    w.WriteVoucherLine(cash);

    VoucherRow rounding = r;
    rounding.VoTp = 39;
    rounding.Txt = "Avrunding";
    rounding.DbAcNo = 7790;
    // In doubles this sum is not zero but about 5.6e-17. Rounding to cents makes it 0, so the row
    // covers a zero amount that comes from a calculation.
    rounding.Am = roundToCents(0.1 + 0.2 - 0.3);
    w.WriteVoucherLine(rounding);
    writeToVoucherFile(ctx, file);
    ctx.hasVouchers = true;
}

// Drives RunDayEnd in two ways. The run that takes a company number puts it in place of the
// look-up, so no accounting server is needed, and passes on to the run that takes sections. Tests
// of the look-up itself use sections() unchanged and keep the real firmNumber step.
class DayEndFilesTest : public DayEndFilesFixture
{
protected:
    // A run with orders, products and customers and vouchers ticked: the
    // till's sections, with the voucher sections' rows as constants.
    void run(const QString &firmNo, const QString &overwrite, bool confirm,
             std::optional<MsgResult> overwriteAnswer = std::nullopt)
    {
        DayEndSections s = sections(overwrite);
        s.firmNumber = [firmNo](DayEndContext &ctx) { ctx.firmNo = firmNo; };
        run(s, confirm, overwriteAnswer);
    }

    // The till's sections on these files, with the voucher sections' rows as constants.
    DayEndSections sections(const QString &overwrite)
    {
        // The file names and Overwrite are read from the shared settings and not from DayEndInput,
        // so they must be set before RunDayEnd is called.
        gs().VoucherFileName = voucherFile();
        gs().EDIFileName = orderFile();
        gs().Overwrite = overwrite;
        // Starting from the defaults keeps the real order and master-data steps. Only the voucher
        // steps are replaced or emptied, so the voucher rows come from writeVouchers.
        DayEndSections s = defaultDayEndSections();
        s.salesVouchers = writeVouchers;
        s.paymentTotals = {};
        s.accountSale = s.detailedPayments = {};
        s.customerLedger = {};
        s.differenceVoucher = {};
        return s;
    }

    // Queues the operator's answers, runs the day-end for 31 January and checks the script. With
    // confirm false the last question is answered No, and the run must then leave files and rows
    // alone. Pass overwriteAnswer only when the overwrite question is due, since it is expected
    // only then.
    void run(const DayEndSections &s, bool confirm, std::optional<MsgResult> overwriteAnswer = std::nullopt)
    {
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2024, 1, 31);
        in.orders = in.vouchers = in.productsAndCustomers = true;
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        if (overwriteAnswer)
            script.expectMessage(T(OverwriteQuestion), *overwriteAnswer).withTitle("BrastelPOS");
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), confirm ? MsgResult::Yes : MsgResult::No);
        RunDayEnd(in, s);
        script.verify();
    }

    QString voucherFile() const { return path("bilag.txt"); }
    QString orderFile() const { return path("ordre.edi"); }

    qint64 changedRows()
    {
        // NULL <> 0 is not true in SQL, so customer 10003, who has no Status, is never counted.
        // With the fixture's rows the sum is 1 + 1 + 1 = 3 before a transfer.
        return till.scalar(T("SELECT (SELECT COUNT(*) FROM Customers WHERE Status <> 0) + "
                             "(SELECT COUNT(*) FROM Products WHERE Status <> 0) + "
                             "(SELECT COUNT(*) FROM PriceMatrix WHERE Status <> 0)"))
            .toInteger();
    }
};

TEST_F(DayEndFilesTest, FilesOfADayWithTheFirmFrame)
{
    run(T("12"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
    EXPECT_EQ(fileBytes(orderFile()), golden("orders-day.txt"));
    // A confirmed transfer resets the Status of the exported rows in all three tables.
    EXPECT_EQ(changedRows(), 0);
    // The rows with no Status are left as they are.
    EXPECT_TRUE(till.scalar(T("SELECT Status FROM Customers WHERE ID = 10003")).isNull());
    // Listing the whole folder also shows that no work file is left once both files are in place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"bilag.txt", "ordre.edi"}));
}

// Company number 0 means no company: records and vouchers are the same kind of content, but the
// frame around them is left out.
TEST_F(DayEndFilesTest, WithoutACompanyNumberTheFileHasNoFrame)
{
    run(T("0"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-nofirm.txt"));
}

TEST_F(DayEndFilesTest, KeepingTheOldFileGivesItASecondFrame)
{
    // The answer No below keeps these bytes unchanged at the start of the file, and the new
    // delivery follows with a frame of its own.
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    ASSERT_TRUE(writeBytes(orderFile(), "7;6;\r\nH; ; ;4;\r\n"));
    run(T("12"), T("0"), true, MsgResult::No);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-earlier.txt") + golden("voucher-firm12.txt"));
    // The order file always keeps its orders, without a second header line.
    EXPECT_EQ(fileBytes(orderFile()), QByteArray("7;6;\r\nH; ; ;4;\r\n") + golden("orders-day.txt").mid(6));
}

TEST_F(DayEndFilesTest, OverwritingReplacesTheOldFile)
{
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    run(T("12"), T("0"), true, MsgResult::Yes);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
    script.verify();

    // Overwrite "1" asks nothing.
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    // The first run reset these rows and marked the sales, so they are put back before the second
    // run. Without this it would find nothing to export and the file could not match the golden
    // one.
    till.db().Execute(T("UPDATE Customers SET Status = 2 WHERE ID = 10001"));
    till.db().Execute(T("UPDATE Products SET Status = 1 WHERE ID = '1001'"));
    till.db().Execute(T("UPDATE PriceMatrix SET Status = 1 WHERE ProdNo = '1001'"));
    // BETWEEN includes both ends, so exactly the four selected sales are opened again, and 1239
    // stays settled.
    till.db().Execute(T("UPDATE Sales SET SalesStatus = 0 WHERE ID BETWEEN 1234 AND 1237"));
    // The order file keeps what it already holds, so it is removed to let the second run start
    // without the first run's orders.
    QFile::remove(orderFile());
    run(T("12"), T("1"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
}

TEST_F(DayEndFilesTest, ARefusedTransferLeavesFilesAndRowsAsTheyWere)
{
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    // The operator agrees to overwrite but then refuses the transfer. The old file must survive,
    // so the first answer alone may not touch it.
    run(T("12"), T("0"), false, MsgResult::Yes);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-earlier.txt"));
    EXPECT_FALSE(QFile::exists(orderFile()));
    // All three master-data rows still wait for export, so the next run can pick them up.
    EXPECT_EQ(changedRows(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bilag.txt"});
}

// The company look-up of a run whose accounting server is down: nothing
// listens on port 1.
const char *const ServerDown =
    "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=F0012;UID=u;PWD={Hemmelig;1}";
// Only the fixed start of the question. The text that follows holds the connection and a closing
// question, which the test below checks on the recorded message.
const char *const FirmQuestion = "Firmanummeret kunne ikke hentes fra regnskapssystemet:\n";

TEST_F(DayEndFilesTest, AFailedCompanyLookUpAsksAndNoStopsTheRunBeforeAnythingIsWritten)
{
    till.setOption(T("ConnectStringOLEDB"), T(ServerDown));
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    DayEndInput in;
    in.firstDate = in.lastDate = QDate(2024, 1, 31);
    in.orders = in.vouchers = in.productsAndCustomers = true;
    // No, and nothing more: no second box.
    script.expectForm(T("frmProgress"));
    script.expectMessage(T(FirmQuestion), MsgResult::No)
        .withButtons(MsgButtons::YesNo)
        .withDefaultButton(MsgResult::No)
        .withTitle(T("Kasse 1"));
    // Overwrite "1" keeps the overwrite question out of the way even though a file exists, so the
    // company question is the only box that can come.
    RunDayEnd(in, sections(T("1")));
    script.verify();
    // Checked with ASSERT because first() must not be called on an empty list.
    ASSERT_EQ(script.messageTexts().size(), 1);
    const QString question = script.messageTexts().first();
    // The password in the connection string contains a semicolon, but ODBC braces make it a single
    // value up to the closing brace. The question must show the connection with *** in its place.
    EXPECT_TRUE(question.contains(
        T("Forbindelse: Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=F0012;UID=u;PWD=***")))
        << question.toStdString();
    EXPECT_FALSE(question.contains(T("Hemmelig")));
    EXPECT_TRUE(question.endsWith(T("Vil du fortsette uten firmaramme?")));

    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-earlier.txt"));
    // AllEntries lists folders as well as files, so a work folder left behind would show too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bilag.txt"});
    EXPECT_EQ(changedRows(), 3);
    // The one settled sale is 1239, which the fixture stores that way. The stopped run has marked
    // none of its own.
    EXPECT_EQ(till.scalar(T("SELECT COUNT(*) FROM Sales WHERE SalesStatus = ?"), {code(SalesStatusCode::Settled)}),
              Value(qint64(1)));
}

TEST_F(DayEndFilesTest, AFailedCompanyLookUpEndsACommandLineJobBeforeAnythingIsWritten)
{
    till.setOption(T("ConnectStringOLEDB"), T(ServerDown));
    CommandLinePrompt commandLine(T("BrastelPOS"));
    // Puts the command-line prompt in place of the fixture's script while this test runs, so there
    // is nobody to answer the company question.
    const ScopedPrompt noOperator(commandLine);
    // Ending the program becomes an exception, which keeps the test process alive and lets the
    // exit code be read. The earlier handler is kept so that it can be put back below.
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    DayEndInput in;
    in.firstDate = in.lastDate = QDate(2024, 1, 31);
    in.orders = in.vouchers = in.productsAndCustomers = true;
    try {
        RunDayEnd(in, sections(T("1")));
        // Reached only if RunDayEnd returns, which means that the failed look-up did not end the
        // job.
        ADD_FAILURE() << "the job went on";
    } catch (const ProgramEnded &end) {
        EXPECT_EQ(end.exitCode, 1);
    }
    setEndProgramHandler(before);
    // No voucher file was placed here beforehand, so an empty folder proves that neither file was
    // begun.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(changedRows(), 3);
}

TEST_F(DayEndFilesTest, YesOrNoConnectionStringGoesOnWithoutTheFrame)
{
    // asks tells whether the case should raise the company question. A connection string of blanks
    // counts as none, so it goes on without asking.
    struct Case { const char *connect; bool asks; };
    const Case cases[] = {{ServerDown, true}, {"", false}, {"   ", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connect);
        // Each pass delivers and marks everything, so rows, sales and files are set back for the
        // next one. An order file left in place would gain the same orders again and no longer
        // match.
        till.db().Execute(T("UPDATE Customers SET Status = 2 WHERE ID = 10001"));
        till.db().Execute(T("UPDATE Products SET Status = 1 WHERE ID = '1001'"));
        till.db().Execute(T("UPDATE PriceMatrix SET Status = 1 WHERE ProdNo = '1001'"));
        till.db().Execute(T("UPDATE Sales SET SalesStatus = 0 WHERE ID BETWEEN 1234 AND 1237"));
        QFile::remove(voucherFile());
        QFile::remove(orderFile());
        till.setOption(T("ConnectStringOLEDB"), T(c.connect));
        script.expectForm(T("frmProgress"));
        // Queued before the other questions because the look-up comes first in the run, ahead of
        // the question that starts the settlement.
        if (c.asks)
            script.expectMessage(T(FirmQuestion), MsgResult::Yes);
        run(sections(T("1")), true);
        // Going on after a failed look-up gives the same bytes as company number 0.
        EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-nofirm.txt"));
        EXPECT_EQ(fileBytes(orderFile()), golden("orders-day.txt"));
    }
}

TEST_F(DayEndFilesTest, AFailedDeliveryResetsNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("bilag.txt")); // a folder cannot be replaced by a file
    gs().VoucherFileName = path("bilag.txt");
    gs().Overwrite = T("1");
    DayEndSections s = defaultDayEndSections();
    s.firmNumber = [](DayEndContext &ctx) { ctx.firmNo = T("12"); };
    DayEndInput in;
    in.firstDate = in.lastDate = QDate(2024, 1, 31);
    // With neither orders nor vouchers ticked no question about marking sales is expected, so the
    // start question and the stop message are the only two boxes.
    in.productsAndCustomers = true;
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n75: Kan ikke levere filen"),
                         MsgResult::OK);
    RunDayEnd(in, s);
    script.verify();
    // The Status values must still stand after the failure, or the changes would be lost to the
    // next run without having reached any file.
    EXPECT_EQ(changedRows(), 3);
    // The one entry is the folder made above, so the failed delivery leaves no work file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bilag.txt"});
}

// The day's completed sale takes its sales and cash accounts from settings
// that hold none: the run names the money that waits for each, by sale and
// amount, and writes and marks nothing; no row stands on account 0.
TEST_F(DayEndFilesTest, MoneyOnSettingsWithoutAnAccountIsNamedAndNothingIsWritten)
{
    gs().VoucherFileName = voucherFile();
    gs().EDIFileName = orderFile();
    gs().Overwrite = T("0");
    // A product without a sales account of its own, as the close stores it.
    till.db().Execute(T("UPDATE SalesLines SET SalesAccount = 0, Amount = 50 WHERE SalesID = 1234 AND LineNo = 1"));
    DayEndInput in;
    in.firstDate = in.lastDate = QDate(2024, 1, 31);
    in.orders = in.vouchers = true;
    // Counts only the four sales of the selection. Sale 1239 is settled from the start and lies
    // outside the range, so the count goes from 0 to 4.
    const auto marked = [this] {
        return till.scalar(T("SELECT COUNT(*) FROM Sales WHERE SalesStatus <> 0 AND ID BETWEEN 1234 AND 1237"))
            .toInteger();
    };

    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    // One block for each setting without an account, then the receipt with its amount. The cash
    // line is stored as -50.00 but named as 50,00. No question about marking follows, because the
    // run stops here.
    script.expectMessage(T("Disse beløpene venter på en konto. Innstillingen de skal føres på, har ingen:\n"
                           "'Standard salgskonto' er tom eller 0:\nBong nr. 1234: produkt 1001 50,00\n"
                           "'Konto for Kontanter' er tom eller 0:\nBong nr. 1234: Kontanter 50,00\n\nIngenting er skrevet."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    // The default sections are used unchanged, since the real voucher steps are what look up the
    // accounts.
    RunDayEnd(in, defaultDayEndSections());
    script.verify();
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    // No file may be left waiting for delivery in the database either, since a row here would
    // outlast the stopped run.
    EXPECT_EQ(till.scalar(T("SELECT COUNT(*) FROM PendingFiles")).toInteger(), 0);

    // With the accounts set nothing is asked.
    till.db().Execute(T("UPDATE Sales SET SalesStatus = 0 WHERE ID BETWEEN 1234 AND 1237"));
    // The second run reads the options afresh, so setting these two accounts is enough for the
    // same sales to go through.
    till.setOption(T("SalesAccount"), 3000);
    till.setOption(T("CashAccount"), 1900);
    gs().Overwrite = T("1");
    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
    RunDayEnd(in, defaultDayEndSections());
    script.verify();
    // All four types are marked, including the loan and the goods received, which have no payment
    // lines.
    EXPECT_EQ(marked(), 4);
}

} // namespace
