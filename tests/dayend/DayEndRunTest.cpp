/*
 * Drives RunDayEnd through whole runs against a till database, a scripted operator and a temporary
 * folder for the exported files. The sections given to the run note their names in ran and write
 * short known records, so a test can compare the order of the steps, the bytes delivered and the
 * rows settled. A test scripts the operator's answers in the order the questions come, starts the
 * run and then verifies the script. Several tests make a step fail, or change the database or the
 * folder while a question is shown, to check what the run leaves behind.
 */
#include "accounting/AccountingWorkFile.h"
#include "TillTexts.h"
#include "DayEndFixture.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/MasterDataTransfer.h"
#include "report/ReportError.h"
#include "accounting/VoucherFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace br {
namespace {

using br::test::FinalQuestion;

using br::test::FirstQuestion;

using test::fileBytes;
using test::T;
using test::writeBytes;

// Of the six sales set up here, 1, 2 and 3 are open and inside the range that input() asks for;
// the other three show what a run must leave alone. The flags at the end are read when a section
// or the report is called, so they have to be set before RunDayEnd.
class DayEndRunTest : public test::DayEndFixture
{
protected:
    DayEndRunTest()
    {
        // A settled run stamps its sales with 7 and its voucher with 100, and leaves 8 and 101 for
        // the next one.
        till.setOption("NextDayEndNo", 7);
        till.setOption("NextVoucherNo", 100);
        addSale(1, 1, 20240201, {{1, 100}, {10, -100}});
        addSale(2, 4, 20240202, {{1, 50}});
        addSale(3, 6, 20240203, {{60, 0}});
        addSale(4, 3, 20240202, {{1, 10}});          // a quote: never settled
        addSale(5, 1, 20240204, {{1, 10}});          // after the range
        addSale(6, 2, 20240202, {{1, 20}, {13, -20}}, 1, 6); // settled earlier
        till.insert("Customers", {{"ID", 10001}, {"Name", "Kunde AS"}, {"Status", 2}}); // changed in the till
        // Nothing is printed; the note tells a reprint from a first report. The error is thrown
        // after the note, so a failed report still shows in ran.
        recorder.replace(routines::PrintDayEndReport,
                         [this](const DayEndInput &, const OptionsSnapshot &, DayEndReportKind kind) {
                             ran << (kind == DayEndReportKind::Reprint ? "reprint" : "report");
                             if (reportFails)
                                 throw ReportError(ReportError::MissingReportFile, "Finner ikke rapportfilen.");
                         });
        // Neither target exists until a test writes it or a run delivers it. While a run works,
        // its records go to a file beside the target with ".tmp" added to the name.
        ordersFile = dir.filePath("ordre.edi");
        vouchersFile = dir.filePath("bilag.txt");
    }

    // The range takes in sales 1 to 3 and ends the day before sale 5. Tests that want a reprint or
    // payment details set copy or details on the result themselves.
    static DayEndInput input(bool orders, bool vouchers, bool productsAndCustomers = false)
    {
        DayEndInput in;
        in.firstDate = QDate(2024, 2, 1);
        in.lastDate = QDate(2024, 2, 3);
        in.orders = orders;
        in.vouchers = vouchers;
        in.productsAndCustomers = productsAndCustomers;
        in.printReport = true;
        // The run offers this text as the default when it asks for the new cash balance.
        in.countedCash = "450,00";
        return in;
    }

    // Sections that note their calls and write work files as the real ones do.
    DayEndSections sections()
    {
        // The sections capture the fixture by pointer, so they must not be used after the test has
        // ended.
        DayEndSections s;
        const auto note = [this](const char *name) {
            return [this, name](DayEndContext &) { ran << name; };
        };
        // Has to run before the voucher file is opened, because the first and last lines of that
        // file carry the firm number.
        s.firmNumber = [this](DayEndContext &ctx) {
            ran << "firmNumber";
            ctx.firmNo = "12";
        };
        // Opening does not mark the file for delivery. Without vouchers or a mark from the master
        // data, the work file is dropped at the end of the run.
        s.openVoucherFile = [this](DayEndContext &ctx) {
            ran << "openVoucherFile";
            ctx.openWorkFile(DayEndFile::Vouchers, vouchersFile).writeLine("@FIRM_BEGIN(" + ctx.firmNo + ")");
        };
        s.orderExport = [this](DayEndContext &ctx) {
            ran << "orderExport";
            DayEndWorkFile &f = ctx.openWorkFile(DayEndFile::Orders, ordersFile);
            // The work file starts with what the target already holds, so orders add up from run
            // to run: "H;0" in the old file is followed by "H;1", "H;2" and "H;3". Without an old
            // file it starts with the line "7;6;".
            f.write(startOrderWorkFile(ordersFile));
            for (qint32 id : ctx.sales())
                f.writeLine(QString("H;%1").arg(id));
            f.markForDelivery();
        };
        s.masterData = [this](DayEndContext &ctx) {
            ran << "masterData";
            // The records go to a buffer that is dropped, which keeps the expected bytes of the
            // voucher file short. The result is still handed to the run through the context.
            QByteArray records;
            VoucherFileWriter writer(records);
            ctx.masterData = WriteMasterDataRecords(ctx.db, ctx.options, writer);
            if (masterDataDelivers)
                ctx.workFile(DayEndFile::Vouchers)->markForDelivery();
        };
        s.salesVouchers = [this](DayEndContext &ctx) {
            ran << "salesVouchers";
            ctx.workFile(DayEndFile::Vouchers)->writeLine(QString("\"%1\" \"Salg\"").arg(ctx.voucherNo));
            // Tells the run that there are vouchers to deliver. A section that leaves this out
            // gets its voucher file neither closed nor delivered, unless the file was marked.
            ctx.hasVouchers = true;
        };
        s.paymentTotals = note("paymentTotals");
        // Names a line as sale and line number, such as "2.1" for the first line of sale 2.
        const auto line = [](const Recordset &sale, const Recordset &line) {
            return sale.value("ID").toText() + "." + line.value("LineNo").toText();
        };
        s.accountSale = [this, line](DayEndContext &, const Recordset &sale, const Recordset &l) {
            ran << "accountSale " + line(sale, l);
        };
        s.detailedPayments = [this, line](DayEndContext &, const Recordset &sale, const Recordset &l) {
            ran << "detailedPayments " + line(sale, l);
        };
        s.customerLedger = [this](DayEndContext &, const Recordset &sale) {
            ran << "customerLedger " + sale.value("ID").toText();
        };
        // The last section before the report, so a failure here comes when both work files have
        // been opened and written and everything has to be undone.
        s.differenceVoucher = [this](DayEndContext &ctx) {
            ran << "differenceVoucher";
            if (failingStep)
                throw DbError(3022, "Dobbel verdi i indeksen.");
            // Begins a transaction that nobody ends, so that the run finds one open after its
            // sections.
            if (leaveTransactionOpen)
                ctx.db.BeginTrans();
        };
        // Called after the operator has agreed to the transfer, so this note is missing from ran
        // in a run that was refused or stopped earlier. It needs the voucher work file to be open.
        s.closeVoucherFile = [this](DayEndContext &ctx) {
            ran << "closeVoucherFile";
            ctx.workFile(DayEndFile::Vouchers)->writeLine("@FIRM_END(" + ctx.firmNo + ")");
        };
        return s;
    }

    // Compares with the values the constructor stored, so a test that changes the numbers or the
    // customer must put them back before calling this.
    void expectNothingSettled()
    {
        for (int id : {1, 2, 3})
            EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 0) << id;
        EXPECT_EQ(option("NextDayEndNo").toInteger(), 7);
        EXPECT_EQ(option("NextVoucherNo").toInteger(), 100);
        EXPECT_EQ(customerStatus(), 2);
    }

    // The customer starts with status 2, changed in the till, and goes to 0 when a run that
    // transfers customers is committed.
    qint64 customerStatus() { return till.scalar("SELECT Status FROM Customers WHERE ID = 10001").toInteger(); }
    qint64 pendingFiles() { return till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(); }

    // The folder holds only these files, and no record names a work file.
    void expectFiles(const QStringList &names)
    {
        // Folders are listed too and the names are compared exactly, so a leftover ".tmp" file
        // fails the test just as a missing target does.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), names);
        EXPECT_EQ(pendingFiles(), 0);
    }

    // Whether another till could write now, without waiting.
    bool anotherTillCanWrite()
    {
        // A second connection to the same database file meets the locks of the first as another
        // till would. With a timeout of 0 a held lock gives an error at once instead of a wait.
        Database other;
        other.open(till.path);
        other.setBusyTimeout(0);
        try {
            other.BeginTrans();
            // Sets the column to its own value: this needs the write lock but leaves the row as it
            // was.
            other.Execute("UPDATE Options SET Long2 = Long2");
            other.CommitTrans();
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

    // The folder is removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString ordersFile;
    QString vouchersFile;
    // Collects the notes of one run; a test that runs twice clears it in between.
    QStringList ran;
    bool reportFails = false;
    bool failingStep = false;
    bool leaveTransactionOpen = false;
    // Lets the master data mark the voucher file, so that the file is delivered even when no
    // vouchers were written.
    bool masterDataDelivers = false;
};

TEST_F(DayEndRunTest, ConfirmedRunTakesItsStepsInOrderDeliversItsFilesAndSettles)
{
    // The two old files show the difference between the targets: the orders are added to theirs,
    // while these sections start the voucher file anew and so replace it.
    writeBytes(ordersFile, "7;6;\r\nH;0\r\n");
    writeBytes(vouchersFile, "old vouchers\r\n");
    // A balance other than 0 makes the run ask for a new one; with 0 that question does not come.
    till.setOption("CashBalance", 500.0);
    script.expectMessage(FirstQuestion, MsgResult::Yes)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle("Kasse 1");
    script.expectMessage(FinalQuestion, MsgResult::Yes).withButtons(MsgButtons::YesNo).withIcon(MsgIcon::Question);
    script.expectInput("Ny kassebeholdning? ([Avbryt] setter beholdningen til 0):", QString("450,5"))
        .withDefault("450,00");
    RunDayEnd(input(true, true, true), sections());
    script.verify();

    // The voucher file is closed after the report, because the final question comes between them
    // and a No must leave it undelivered.
    EXPECT_EQ(ran.join(", "), "firmNumber, openVoucherFile, orderExport, masterData, salesVouchers, paymentTotals, "
                              "accountSale 1.1, accountSale 1.2, accountSale 1.3, customerLedger 1, accountSale 2.1, "
                              "accountSale 2.2, customerLedger 2, accountSale 3.1, accountSale 3.2, customerLedger 3, "
                              "differenceVoucher, report, closeVoucherFile");
    for (int id : {1, 2, 3}) {
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 1) << id;
        EXPECT_EQ(salesValue(id, "DayEndNo").toInteger(), 7) << id;
        // The time comes from the test clock, so the three sales carry the same moment to the
        // second.
        EXPECT_EQ(salesValue(id, "DayEndDate").toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9))) << id;
    }
    for (int id : {4, 5})
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 0) << id;
    // Settled earlier with number 6 and inside the range: a run must not stamp it again.
    EXPECT_EQ(salesValue(6, "DayEndNo").toInteger(), 6);
    EXPECT_EQ(option("NextDayEndNo").toInteger(), 8);
    EXPECT_EQ(option("NextVoucherNo").toInteger(), 101);
    EXPECT_EQ(customerStatus(), 0);
    // The answer "450,5" has a decimal comma and is stored as 450.5.
    EXPECT_EQ(option("CashBalance").toDouble(), 450.5);
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\nH;1\r\nH;2\r\nH;3\r\n");
    EXPECT_EQ(fileBytes(vouchersFile), "@FIRM_BEGIN(12)\r\n\"100\" \"Salg\"\r\n@FIRM_END(12)\r\n");
    expectFiles({"bilag.txt", "ordre.edi"});
}

TEST_F(DayEndRunTest, NoAtTheEndLeavesTheDatabaseAndTheTargetsAsTheyWere)
{
    writeBytes(ordersFile, "7;6;\r\nH;0\r\n");
    writeBytes(vouchersFile, "old vouchers\r\n");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::No);
    RunDayEnd(input(true, true, true), sections());
    script.verify();
    // With No the sections and the report have already run, but the closing line is not written
    // and the work files are removed.
    EXPECT_FALSE(ran.contains("closeVoucherFile"));
    expectNothingSettled();
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\n");
    EXPECT_EQ(fileBytes(vouchersFile), "old vouchers\r\n");
    expectFiles({"bilag.txt", "ordre.edi"});
}

TEST_F(DayEndRunTest, TheBoxesDecideTheWarningsAndWhetherTheRunAsks)
{
    // Only orders: the run refuses the transfer itself.
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil ikke bli oppdatert som overført fordi det ikke er kjørt over bilag.\n"
                           "Filen med ordre/statistikk er skrevet men bør slettes manuelt."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunDayEnd(input(true, false), sections());
    script.verify();
    // The orders section did run and wrote its work file, yet nothing is left in the folder:
    // without vouchers the run ends as if the answer had been No.
    EXPECT_EQ(ran.join(", "), "firmNumber, orderExport, report");
    expectNothingSettled();
    expectFiles({});

    // Only vouchers: the warning, then the question.
    ran.clear();
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil bli oppdatert som overført hvis det svares JA på neste spørsmål selv om\n"
                           "det ikke er overført statistikk. Dette kan ikke omgjøres!"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunDayEnd(input(false, true), sections());
    script.verify();
    EXPECT_FALSE(ran.contains("orderExport"));
    EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 1);
    EXPECT_EQ(option("NextDayEndNo").toInteger(), 8);
    expectFiles({"bilag.txt"});
}

TEST_F(DayEndRunTest, AGreyedVoucherBoxCountsAsNotTicked)
{
    // Set before the dialog is loaded, which then shows the transfer boxes greyed.
    gs().NoDayEnd = "1";
    FrmDayEnd dialog;
    // Sale 5 is dated 4 February and the clock stands at 3 February, so the dialog warns about a
    // date after today.
    script.expectMessage(T("Siste dato med transaksjoner er større enn dagens dato."), MsgResult::OK);
    dialog.Load();
    dialog.Calendar.setSelection(QDate(2024, 2, 1), QDate(2024, 2, 3));
    dialog.CheckEDI.setValue(1); // the operator ticks the order export; vouchers stay greyed
    const DayEndInput in = DayEndInput::fromDialog(dialog);
    EXPECT_TRUE(in.orders);
    EXPECT_FALSE(in.vouchers);
    EXPECT_FALSE(in.productsAndCustomers);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil ikke bli oppdatert som overført"), MsgResult::OK);
    RunDayEnd(in, sections());
    script.verify();
    expectNothingSettled();
}

TEST_F(DayEndRunTest, WithTheTransferBoxesGreyedOnlyTheReportIsPrinted)
{
    gs().NoDayEnd = "1";
    FrmDayEnd dialog;
    script.expectMessage(T("Siste dato med transaksjoner er større enn dagens dato."), MsgResult::OK);
    dialog.Load();
    dialog.Calendar.setSelection(QDate(2024, 2, 1), QDate(2024, 2, 3));
    // With neither orders nor vouchers there is nothing to transfer, so neither a warning nor the
    // final question is scripted.
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    RunDayEnd(DayEndInput::fromDialog(dialog), sections());
    script.verify();
    EXPECT_EQ(ran.join(", "), "firmNumber, report");
    expectNothingSettled();
}

TEST_F(DayEndRunTest, TheReprintAsksNothingAndChangesNothing)
{
    DayEndInput in = input(true, true, true);
    // A copy overrules the ticked boxes: no transfer section runs, and the one question every
    // other run starts with is left out.
    in.copy = true;
    RunDayEnd(in, sections());
    EXPECT_EQ(ran.join(", "), "firmNumber, reprint");
    expectNothingSettled();
    expectFiles({});
}

TEST_F(DayEndRunTest, NoToTheFirstQuestionOrNothingToSettleEndsTheRun)
{
    script.expectMessage(FirstQuestion, MsgResult::No);
    RunDayEnd(input(true, true), sections());
    script.verify();
    EXPECT_EQ(ran.join(", "), "firmNumber");

    ran.clear();
    // Leaves sale 4 alone, a quote, which lies in the range but cannot be settled.
    till.db().Execute("DELETE FROM Sales WHERE SalesType <> 3");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Det er ingenting å overføre."), MsgResult::OK).withIcon(MsgIcon::Information);
    RunDayEnd(input(true, true), sections());
    script.verify();
    EXPECT_EQ(ran.join(", "), "firmNumber");
    // A run that ends early must not leave a transaction behind on the till's connection.
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

TEST_F(DayEndRunTest, AnErrorInAStepEndsTheRunRolledBackWithItsNumber)
{
    writeBytes(vouchersFile, "old vouchers\r\n");
    failingStep = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    // The operator sees the number and text of the error thrown by the section, after the sentence
    // saying that nothing was changed.
    script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n3022: Dobbel verdi i indeksen."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunDayEnd(input(true, true, true), sections());
    script.verify();
    EXPECT_FALSE(ran.contains("report"));
    expectNothingSettled();
    // The old vouchers are still there because the new lines went to the work file, which is
    // removed with the failed run.
    EXPECT_EQ(fileBytes(vouchersFile), "old vouchers\r\n");
    expectFiles({"bilag.txt"});
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

TEST_F(DayEndRunTest, AMissingReportFileEndsTheRunRolledBack)
{
    reportFails = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Finner ikke en systemfil eller en filsti er ikke tilhjengelig.\nDagsoppgjøret ble stoppet"),
                         MsgResult::OK);
    RunDayEnd(input(true, true), sections());
    script.verify();
    // The script was satisfied with the start of the message; the error number and the text of the
    // report error stand at its end and are checked here.
    EXPECT_TRUE(script.messageTexts().last().endsWith("20507: Finner ikke rapportfilen."));
    expectNothingSettled();
    expectFiles({});
}

TEST_F(DayEndRunTest, AStepThatLeavesATransactionOpenIsNotCommitted)
{
    leaveTransactionOpen = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    // The open transaction is reported as error 3034 instead of being committed together with the
    // run's own changes. The scripted text is just the part that matters.
    script.expectMessage("3034: ", MsgResult::OK);
    RunDayEnd(input(true, true), sections());
    script.verify();
    expectNothingSettled();
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

// What the run can foresee stops it before its commit.
TEST_F(DayEndRunTest, ATargetThatCannotBeReplacedStopsTheRunBeforeItsCommit)
{
    writeBytes(ordersFile, "7;6;\r\nH;0\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("bilag.txt")); // a folder cannot be replaced by a file
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n75: Kan ikke levere filen '")
                             + vouchersFile + T("'"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunDayEnd(input(true, true), sections());
    script.verify();
    expectNothingSettled();
    // The orders target could have been replaced, but it is untouched as well: one target that
    // cannot be replaced stops the run before any file is delivered.
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\n");
    expectFiles({"bilag.txt", "ordre.edi"});
    EXPECT_TRUE(QFileInfo(vouchersFile).isDir());
}

TEST_F(DayEndRunTest, AWorkFileThatNoRecordNamesIsLeftAloneAndStopsTheRun)
{
    // This is the name the run wants for its orders work file. No record in PendingFiles names it,
    // so the run cannot take it for a leftover of its own.
    writeBytes(ordersFile + ".tmp", "fremmed");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n75: Arbeidsfilen '") + ordersFile
                             + T(".tmp' finnes fra før"),
                         MsgResult::OK);
    RunDayEnd(input(true, true), sections());
    script.verify();
    expectNothingSettled();
    EXPECT_EQ(fileBytes(ordersFile + ".tmp"), "fremmed");
    // The voucher work file was opened before the orders, and it is gone again; the foreign file
    // stays with its contents.
    expectFiles({"ordre.edi.tmp"});
}

// After the commit a file that cannot be put in place stays with its
// record; the next run finishes it before it starts, or does not start.
// Here another till holds the database when the operator has answered, and
// the voucher file's target becomes a folder meanwhile.
TEST_F(DayEndRunTest, AFileThatCannotBeDeliveredIsKeptAndDeliveredBeforeTheNextRun)
{
    writeBytes(ordersFile, "7;6;\r\nH;0\r\n");
    // Keeps the wait for the locked database short, so the test soon gets to the question about
    // trying again.
    till.db().setBusyTimeout(50);
    Database other;
    other.open(till.path);
    other.standForAnotherProgram();
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    // The other connection takes its lock after the sections and the report are done, so the run
    // meets it when it wants to commit.
    script.expectMessage(FinalQuestion, MsgResult::Yes).whileShown([&] { other.BeginTrans(); });
    // A folder that stood there from the start would stop the run before its commit, as in the
    // test above. Made during this question, it is met at the delivery, after the commit that
    // Retry lets through.
    script.expectMessage(T("Databasen er opptatt"), MsgResult::Retry)
        .withButtons(MsgButtons::RetryCancel)
        .whileShown([&] {
            ASSERT_TRUE(QDir(dir.path()).mkdir("bilag.txt"));
            other.CommitTrans();
        });
    script.expectMessage(T("Dagsoppgjøret er ført, og salgene er merket som overført, men filene til regnskapet er "
                           "ikke levert:\nKan ikke levere filen"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunDayEnd(input(true, true), sections());
    script.verify();
    EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 1);
    // The orders were delivered although the voucher file was not: one failed delivery does not
    // hold back the other file.
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\nH;1\r\nH;2\r\nH;3\r\n");
    // The work file stays complete with its closing line, so a later delivery has just to put it
    // in place.
    EXPECT_EQ(fileBytes(vouchersFile + ".tmp"), "@FIRM_BEGIN(12)\r\n\"100\" \"Salg\"\r\n@FIRM_END(12)\r\n");
    EXPECT_EQ(pendingFiles(), 1);

    // While it cannot be delivered, no run starts.
    addSale(7, 1, 20240203, {{1, 10}});
    ran.clear();
    script.expectMessage(T("Filene fra et tidligere dagsoppgjør er ikke ferdig levert:\n'") + vouchersFile
                             + T("' (dagsoppgjør nr. 7): Kan ikke levere filen"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunDayEnd(input(true, true), sections());
    script.verify();
    EXPECT_TRUE(script.messageTexts().last().endsWith(T("Dagsoppgjøret kan ikke kjøres før dette er ordnet.")));
    // The pending delivery is tried right after the firm number and before the first question, so
    // sale 7 is not touched.
    EXPECT_EQ(ran.join(", "), "firmNumber");
    EXPECT_EQ(salesValue(7, "SalesStatus").toInteger(), 0);

    // Once it can, the next run delivers it first and then runs.
    ASSERT_TRUE(QDir(dir.path()).rmdir("bilag.txt"));
    // The operator is told what was delivered before the new run asks its first question.
    script.expectMessage(T("Filene er levert nå:\n'") + vouchersFile + T("' (dagsoppgjør nr. 7)"), MsgResult::OK)
        .withIcon(MsgIcon::Information);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunDayEnd(input(true, true), sections());
    script.verify();
    EXPECT_EQ(salesValue(7, "DayEndNo").toInteger(), 8);
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\nH;1\r\nH;2\r\nH;3\r\nH;7\r\n");
    // Holds voucher 101 and not 100: the earlier file was put in place first, and then the new run
    // replaced it with its own vouchers.
    EXPECT_EQ(fileBytes(vouchersFile), "@FIRM_BEGIN(12)\r\n\"101\" \"Salg\"\r\n@FIRM_END(12)\r\n");
    expectFiles({"bilag.txt", "ordre.edi"});
}

// Other tills go on selling while the operator answers: nothing is locked,
// and what the run read is checked again at its commit.
TEST_F(DayEndRunTest, NoTransactionIsOpenWhileTheRunAsksOrPrints)
{
    writeBytes(vouchersFile, "old vouchers\r\n");
    gs().VoucherFileName = vouchersFile;
    // With this value and an existing file, the start of the voucher file depends on an answer
    // from the operator, which adds one more moment at which nothing may be locked.
    gs().Overwrite = "0";
    DayEndSections s = sections();
    s.openVoucherFile = [](DayEndContext &ctx) {
        // Worked out before the work file is opened, since it can ask the operator. The answer No
        // returns the old contents, and the new lines follow them.
        const QByteArray start = startVoucherWorkFile(gs().VoucherFileName, gs().Overwrite, "BrastelPOS");
        DayEndWorkFile &file = ctx.openWorkFile(DayEndFile::Vouchers, gs().VoucherFileName);
        file.write(start);
        file.writeLine("@FIRM_BEGIN(" + ctx.firmNo + ")");
    };
    // Checks both sides: this connection has no transaction open, and a second one can write at
    // once.
    const auto nothingHeld = [this] {
        EXPECT_EQ(till.db().transactionLevel(), 0);
        EXPECT_TRUE(anotherTillCanWrite());
    };
    // Takes the place of the fixture's report routine, so it has to make the note itself.
    recorder.replace(routines::PrintDayEndReport, [&](const DayEndInput &, const OptionsSnapshot &, DayEndReportKind) {
        ran << "report";
        nothingHeld();
    });
    script.expectMessage(FirstQuestion, MsgResult::Yes).whileShown(nothingHeld);
    script.expectMessage(T("Filen med bunter og bilag finnes fra før. Skal den overskrives?"), MsgResult::No)
        .whileShown(nothingHeld);
    script.expectMessage(FinalQuestion, MsgResult::Yes).whileShown([&] {
        nothingHeld();
        // Another till closes a sale of the range meanwhile: this run leaves it.
        addSale(8, 1, 20240202, {{1, 30}});
    });
    RunDayEnd(input(true, true), s);
    script.verify();
    EXPECT_TRUE(ran.contains("report"));
    EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 1);
    // Sale 8 lies in the range but was not there when the run chose its sales. It stays open for
    // the next run, and the orders file has no "H;8".
    EXPECT_EQ(salesValue(8, "SalesStatus").toInteger(), 0);
    EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;1\r\nH;2\r\nH;3\r\n");
    EXPECT_EQ(fileBytes(vouchersFile), "old vouchers\r\n@FIRM_BEGIN(12)\r\n\"100\" \"Salg\"\r\n@FIRM_END(12)\r\n");
    expectFiles({"bilag.txt", "ordre.edi"});
}

TEST_F(DayEndRunTest, WhatAnotherTillChangedMeanwhileStopsTheRunWithNothingChanged)
{
    struct Case
    {
        const char *what;
        const char *change;
        const char *why;
    };
    // The message names the sale that no longer fits, or says that the numbers have moved on.
    // Either way the run has written files for a state that no longer holds and must not settle
    // it.
    const Case cases[] = {
        {"a sale settled", "UPDATE Sales SET SalesStatus = 1, DayEndNo = 9 WHERE ID = 2", "3197: Bong nr. 2 er merket"},
        {"a sale gone", "DELETE FROM Sales WHERE ID = 3", "3197: Bong nr. 3 er merket"},
        {"the day-end number", "UPDATE Options SET NextDayEndNo = 8", "3197: Nummeret for neste dagsoppgjør"},
        {"the voucher number", "UPDATE Options SET NextVoucherNo = 101", "3197: Nummeret for neste dagsoppgjør"},
    };
    writeBytes(ordersFile, "7;6;\r\nH;0\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The change made in one case stays in the database, so sale 3, the status of sales 1 and
        // 2 and both numbers are put back first. The lines go before the sale is added again,
        // because the case that deletes sale 3 leaves its lines behind.
        till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 3");
        till.db().Execute("DELETE FROM Sales WHERE ID = 3");
        addSale(3, 6, 20240203, {{60, 0}});
        till.db().Execute("UPDATE Sales SET SalesStatus = 0, DayEndNo = 0 WHERE ID IN (1, 2)");
        till.setOption("NextDayEndNo", 7);
        till.setOption("NextVoucherNo", 100);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        // The change comes after the run has read the sales and the numbers and before it commits.
        // The till's own connection can make it because no transaction is open while the question
        // is shown.
        script.expectMessage(FinalQuestion, MsgResult::Yes).whileShown([&] { till.db().Execute(c.change); });
        script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n") + T(c.why), MsgResult::OK);
        RunDayEnd(input(true, true), sections());
        script.verify();
        EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 0);
        EXPECT_EQ(fileBytes(ordersFile), "7;6;\r\nH;0\r\n");
        // The voucher file does not appear, and neither work file is left.
        expectFiles({"ordre.edi"});
    }
}

TEST_F(DayEndRunTest, WithoutVouchersFoundOnlyMarkedFilesAreDelivered)
{
    // Products and customers alone: no question; the master data is
    // delivered and committed, and nothing is settled.
    masterDataDelivers = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    RunDayEnd(input(false, false, true), sections());
    script.verify();
    // The voucher file is opened although vouchers are not ticked, because the master data is
    // written to it. The sections for the single sales are left out.
    EXPECT_EQ(ran.join(", "), "firmNumber, openVoucherFile, masterData, report, closeVoucherFile");
    EXPECT_EQ(fileBytes(vouchersFile), "@FIRM_BEGIN(12)\r\n@FIRM_END(12)\r\n");
    EXPECT_EQ(customerStatus(), 0);
    // The run has set the status to 0, and the check that follows expects the 2 from the
    // constructor.
    till.db().Execute("UPDATE Customers SET Status = 2");
    expectNothingSettled();

    // Vouchers ticked but none found: the voucher work file is not delivered.
    QFile::remove(vouchersFile);
    ran.clear();
    masterDataDelivers = false;
    DayEndSections s = sections();
    // Notes the call but does not report any vouchers to the run.
    s.salesVouchers = [this](DayEndContext &) { ran << "salesVouchers"; };
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunDayEnd(input(false, true), s);
    script.verify();
    EXPECT_FALSE(ran.contains("closeVoucherFile"));
    // The sale is settled all the same, since the operator said Yes; what is missing is just the
    // file.
    EXPECT_EQ(salesValue(1, "SalesStatus").toInteger(), 1);
    expectFiles({});
}

TEST_F(DayEndRunTest, DetailsTakeThePaymentTotalsPlace)
{
    DayEndInput in = input(false, true);
    // With details the section for the payment totals is not called. Instead each sale line goes
    // through accountSale and then detailedPayments, before the customer ledger of that sale.
    in.details = true;
    // Without a report the difference voucher is the last note, and the No at the end keeps the
    // file from being closed.
    in.printReport = false;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
    script.expectMessage(FinalQuestion, MsgResult::No);
    RunDayEnd(in, sections());
    script.verify();
    EXPECT_EQ(ran.join(", "), "firmNumber, openVoucherFile, salesVouchers, accountSale 1.1, detailedPayments 1.1, "
                              "accountSale 1.2, detailedPayments 1.2, accountSale 1.3, detailedPayments 1.3, "
                              "customerLedger 1, accountSale 2.1, detailedPayments 2.1, accountSale 2.2, "
                              "detailedPayments 2.2, customerLedger 2, accountSale 3.1, detailedPayments 3.1, "
                              "accountSale 3.2, detailedPayments 3.2, customerLedger 3, differenceVoucher");
}

// The run writes the Options row with SQL; the cursor the rest of the till
// reads follows, and a second run takes the next number.
TEST_F(DayEndRunTest, TwoRunsInOneSessionTakeTheirOwnNumbers)
{
    // Not 0, so the first run asks for a new balance. It stores 250, which makes the second run
    // ask too.
    till.setOption("CashBalance", 300.0);
    for (int run = 0; run < 2; ++run) {
        // The first run has settled sales 1 to 3, so the second needs a new sale to have something
        // to transfer.
        if (run == 1)
            addSale(7, 1, 20240203, {{1, 10}, {10, -10}});
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        script.expectInput("Ny kassebeholdning?", run == 0 ? QString("250") : QString("200"));
        RunDayEnd(input(false, true), DayEndSections());
        script.verify();
    }
    EXPECT_EQ(salesValue(1, "DayEndNo").toInteger(), 7);
    EXPECT_EQ(salesValue(7, "DayEndNo").toInteger(), 8);
    // Two runs take the day-end number from 7 to 9 and the voucher number from 100 to 102. Reading
    // through the shared cursor shows that it follows what the run stored.
    EXPECT_EQ(gs().rsOptions->value("NextDayEndNo").toInteger(), 9);
    EXPECT_EQ(gs().rsOptions->value("NextVoucherNo").toInteger(), 102);
    EXPECT_EQ(gs().rsOptions->value("CashBalance").toDouble(), 200.0);

    // A run rolled back leaves the cursor with the stored values too.
    addSale(8, 1, 20240203, {{1, 10}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
    // The answer No ends the run before it gets to the cash balance, so no input is scripted here.
    script.expectMessage(FinalQuestion, MsgResult::No);
    RunDayEnd(input(false, true), DayEndSections());
    EXPECT_EQ(gs().rsOptions->value("NextVoucherNo").toInteger(), 102);
}

TEST_F(DayEndRunTest, TheFollowUpCommandAndTheCashBalance)
{
    // The name contains blanks and a letter outside ASCII, so the file appears under it just when
    // the quoted argument reaches the program in one piece.
    const QString marker = dir.filePath("kjørt med mellomrom");
    struct Case
    {
        QString command;
        double balance;
        // No value stands for Cancel, which sets the balance to 0. It is not used when the balance
        // is 0, because the question does not come.
        std::optional<QString> answer;
        bool refused;
        double stored;
    };
    // The first case has a command that works and no balance to ask about. The second has no
    // command, and Cancel turns 500 into 0. In the third the program does not exist, which is
    // reported without stopping the run, and "abc" is stored as 0. In the last a blank counts as
    // no command and "250" is stored.
    const Case cases[] = {
        {"touch \"" + marker + "\"", 0, std::nullopt, false, 0},
        {"", 500, std::nullopt, false, 0},
        {"finnes-ikke-program --x", 500, QString("abc"), true, 0},
        {" ", 300, QString("250"), false, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // Opens the sales again that the case before has settled, so that each run finds something
        // to transfer.
        till.db().Execute("UPDATE Sales SET SalesStatus = 0");
        till.setOption("DayEndCmd", c.command);
        till.setOption("CashBalance", c.balance);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        if (c.refused)
            script.expectMessage("Kommandoen lot seg ikke kjøre", MsgResult::OK).withIcon(MsgIcon::Exclamation);
        if (c.balance != 0)
            script.expectInput("Ny kassebeholdning?", c.answer);
        RunDayEnd(input(false, true), DayEndSections());
        script.verify();
        EXPECT_EQ(option("CashBalance").toDouble(), c.stored);
    }
    // The command ran as a program with its argument, blanks and all.
    for (int i = 0; i < 200 && !QFileInfo::exists(marker); ++i)
        QThread::msleep(10);
    // The program may still be at work when the run returns, so the loop above gives it up to 200
    // times 10 ms, or 2 seconds, before the test decides.
    EXPECT_TRUE(QFileInfo::exists(marker));
}

} // namespace
} // namespace br
