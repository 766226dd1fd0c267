/*
 * Runs the day-end transfer against scripted answers and a temporary till, and checks what each
 * run leaves behind: target files, data-set files, voucher counter, Status marks and the failure
 * flag. Small helpers write one known sale and two changed rows, and a table of cases then varies
 * settings, existing targets and answers around that start. Each case arranges its site, runs the
 * transfer, makes its own checks and then meets the checks shared by the table. The remaining
 * tests cover what one row cannot: several data sets in sequence, runs that end early, and a
 * refused file. Expected prompts must be registered before the run that shows them.
 */
#include "VismaSite.h"
#include "TillTexts.h"

#include "visma/DayEndVisma.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace br;
using namespace br::test;

namespace {

// One completed sale paid in cash, one invoice payment, and one changed
// customer and price row in the till.
void smallDataSet(VismaSite &site, const QString &prefix, const Value &customer = 10001)
{
    // The amounts agree: 125 for the product and 75 for the invoice payment make 200, which the
    // tender of -200 settles. The "TOTAL" line closes the sale; a sale without one counts as open
    // and is left out of the vouchers. The product line has its own account, 3000, so it does not
    // depend on the default sales account.
    site.writeDataSet(prefix,
                      {{{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240205},
                        {"CustomerID", customer}, {"CustomerName", "Ola"}, {"SelBuy", 7}}},
                      {{{"ID", 1}, {"SalesID", 1}, {"LineNo", 1}, {"TransType", 1}, {"ProductID", "P1"},
                        {"Qty", 1.0}, {"Price", 125.0}, {"VATCode", 3}, {"Amount", 125.0}, {"SalesAccount", 3000}},
                       {{"ID", 2}, {"SalesID", 1}, {"LineNo", 2}, {"TransType", 15}, {"Amount", 75.0},
                        {"String1", "F-1"}},
                       {{"ID", 3}, {"SalesID", 1}, {"LineNo", 3}, {"TransType", 10}, {"Amount", -200.0}},
                       {{"ID", 4}, {"SalesID", 1}, {"LineNo", 4}, {"TransType", 0}, {"ProductID", "TOTAL"},
                        {"Amount", 200.0}}});
}

// Gives one row in each of two tables a Status other than 0, so changedCount starts at 2. That is
// the changedLeft of a run that clears no marks.
void changedRows(VismaSite &site)
{
    VismaSite::insert(site.till(), QStringLiteral("Customers"), {{"ID", 10001}, {"Name", "Ola"}, {"Status", 2}});
    VismaSite::insert(site.till(), QStringLiteral("PriceMatrix"),
                      {{"ProdNo", "P1"}, {"SalePr", 100.0}, {"Status", 2}});
}

qint64 changedCount(VismaSite &site)
{
    // Adds the marked rows of both tables into one number, so 1 means one row was cleared and the
    // other was not, without telling which. A case that cares which must read the Status itself.
    return site.scalar(site.till(), QStringLiteral("SELECT (SELECT COUNT(*) FROM Customers WHERE Status <> 0) + "
                                                   "(SELECT COUNT(*) FROM PriceMatrix WHERE Status <> 0)"))
        .toInteger();
}

// True only while both files have their original names. Archiving renames them, so false means
// that at least one has been moved away.
bool dataSetListed(VismaSite &site, const QString &prefix)
{
    return QFile::exists(site.file(prefix + QStringLiteral("DayEndSales.XML")))
           && QFile::exists(site.file(prefix + QStringLiteral("DayEndSalesLines.XML")));
}

// One row of the table: how to set up the run and the state expected once it and the optional
// check are finished. The values are given by position, so a new field in the middle shifts those
// of every case.
struct RunOutcome
{
    const char *name;
    std::function<void(VismaSite &)> arrange; // before the run: settings, targets, script
    bool delivered;                           // both targets hold this run's files
    bool archived;
    // The site starts at 500. A run that reaches the transfer question uses up a number whatever
    // the answer, giving 501; a run refused for bad input leaves 500.
    qint64 nextVoucherNo;
    qint64 changedLeft; // master-data rows still marked for the accounting system
    // Compared with the server's DayEndFailed. Answering No is a choice and not a failure, so that
    // case expects false.
    bool failed;
    // Runs before the shared expectations and may itself start another run; they then describe the
    // state after that second run.
    std::function<void(VismaSite &)> check = {};
};

// Hands back the registered expectation so that a case can add to it, such as an action to perform
// while the question is shown.
ScriptedPrompt::Expectation &answerFinal(VismaSite &site, MsgResult answer)
{
    return site.prompt.expectMessage(TransferQuestion, answer);
}

// Bad input: nothing reaches the target folder.
void nothingWritten(VismaSite &site)
{
    EXPECT_TRUE(site.targetFolder().isEmpty()) << site.targetFolder().join(' ').toStdString();
}

} // namespace

// Every case starts from the same data set and the same two marked rows, so a difference in
// outcome comes from its arrange step alone.
TEST(DayEndVisma, OutcomesOfARun)
{
    const QByteArray oldVouchers = "\"gammel\"\r\n";
    const QByteArray oldOrders = "7;6;\r\nH;gammel\r\n";
    const std::vector<RunOutcome> cases{
        {"No: work files and data set stay as they were, the counter moves on",
         [](VismaSite &s) { answerFinal(s, MsgResult::No); }, false, false, 501, 2, false,
         [](VismaSite &s) {
             // The counter has moved by now, but no target may exist, not even a temporary one.
             EXPECT_TRUE(s.targetFolder().isEmpty());
             EXPECT_TRUE(server().DayEndDeclined);
         }},
        {"Yes", [](VismaSite &s) { answerFinal(s, MsgResult::Yes); }, true, true, 501, 0, false,
         [](VismaSite &s) {
             // "7;6;" opens a new order file and the first order head follows it. The 4 in that
             // head comes from SalesType 1.
             EXPECT_TRUE(fileBytes(s.orderTarget()).startsWith("7;6;\r\nH; ; ;4; ;0;10001; Ola;"));
             EXPECT_FALSE(server().DayEndDeclined);
         }},
        {"Overwrite 1: no question, the voucher file starts empty",
         [&](VismaSite &s) {
             server().Overwrite = QStringLiteral("1");
             // The old content is there to be lost: the file must begin with the new batch, and an
             // overwrite question would be one the script does not expect.
             writeBytes(s.voucherTarget(), oldVouchers);
             answerFinal(s, MsgResult::Yes);
         },
         true, true, 501, 0, false,
         [&](VismaSite &s) { EXPECT_TRUE(fileBytes(s.voucherTarget()).startsWith("@Actor")); }},
        {"No at the overwrite question: the new batch follows the old one",
         [&](VismaSite &s) {
             writeBytes(s.voucherTarget(), oldVouchers);
             // No keeps the old vouchers, and it must also be the default button, so that just
             // pressing Enter does not discard a batch.
             s.prompt.expectMessage(OverwriteQuestion, MsgResult::No).withDefaultButton(MsgResult::No);
             answerFinal(s, MsgResult::Yes);
         },
         true, true, 501, 0, false,
         [&](VismaSite &s) { EXPECT_TRUE(fileBytes(s.voucherTarget()).startsWith(oldVouchers + "@Actor")); }},
        {"Order target present: the orders follow it, no second header",
         [&](VismaSite &s) {
             // The old file already begins with "7;6;". The new order head must come straight
             // after the old bytes, since another header between them would break the match.
             writeBytes(s.orderTarget(), oldOrders);
             answerFinal(s, MsgResult::Yes);
         },
         true, true, 501, 0, false,
         [&](VismaSite &s) { EXPECT_TRUE(fileBytes(s.orderTarget()).startsWith(oldOrders + "H; ; ;4;")); }},
        {"Done name taken: the new one gets a counter",
         [](VismaSite &s) {
             // This is the name the archived sales file would get, trailing blank included. The
             // earlier archive must keep its bytes while the new one becomes ".2.ferdig ".
             writeBytes(s.file(QStringLiteral("K1DayEndSales.XML.202402051409.ferdig ")), "first");
             answerFinal(s, MsgResult::Yes);
         },
         true, true, 501, 0, false,
         [](VismaSite &s) {
             EXPECT_EQ(fileBytes(s.file(QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "))), "first");
             EXPECT_TRUE(QFile::exists(s.file(QStringLiteral("K1DayEndSales.XML.202402051409.2.ferdig "))));
         }},
        {"A price row changed while the question waits keeps its Status",
         [](VismaSite &s) {
             // The update happens after the run has asked but before it clears the marks. The
             // customer row goes to Status 0 and the price row stays at 2, hence changedLeft 1;
             // clearing it would keep the price of 111 from ever being sent.
             answerFinal(s, MsgResult::Yes).whileShown([&s] {
                 s.till().Execute(QStringLiteral("UPDATE PriceMatrix SET SalePr = 111 WHERE ProdNo = 'P1'"));
             });
         },
         true, true, 501, 1, false,
         [](VismaSite &s) {
             EXPECT_EQ(s.scalar(s.till(), QStringLiteral("SELECT Status FROM PriceMatrix")).toInteger(), 2);
         }},
        {"The voucher file fails after the order file went: told, not archived, delivered at the next run",
         [](VismaSite &s) {
             answerFinal(s, MsgResult::Yes);
             // When the order file's turn comes, a folder with content is put where the voucher
             // file belongs, so the voucher file cannot take that name. This leaves the run half
             // delivered.
             setVismaDeliveryHook([&s](const QString &target) {
                 if (target == s.orderTarget())
                     QDir().mkpath(s.voucherTarget() + QStringLiteral("/x"));
             });
             s.prompt.expectMessage(QStringLiteral("er IKKE levert"), MsgResult::OK);
         },
         true, true, 501, 2, true,
         [](VismaSite &s) {
             // Removed before the second run, so that run meets no staged failure.
             setVismaDeliveryHook({});
             EXPECT_TRUE(QFile::exists(s.orderTarget()));
             // The undelivered vouchers wait under the temporary name, which the next run needs to
             // finish the delivery.
             EXPECT_TRUE(QFile::exists(s.voucherTarget() + QStringLiteral(".tmp")));
             // Once the target can be written, the next run delivers the
             // voucher file and archives the data set without a second run.
             QDir(s.voucherTarget()).removeRecursively();
             s.prompt.expectMessage(QStringLiteral("Filene er levert nå"), MsgResult::OK);
             // No transfer question is expected here, only the message that the files are now
             // delivered. The batch keeps the number it had, so the counter is still 501
             // afterwards. The marked rows also stay marked, which is why the case expects 2.
             DayEndVisma(QStringLiteral("K1"));
             EXPECT_TRUE(QFileInfo(s.voucherTarget()).isFile());
             EXPECT_FALSE(dataSetListed(s, QStringLiteral("K1")));
             EXPECT_EQ(s.nextVoucherNo(), 501);
         }},
        {"Customer number not a whole number", [](VismaSite &s) {
             // Writes the K1 files again, this time with a Null customer, replacing the set the
             // loop wrote before calling arrange.
             smallDataSet(s, QStringLiteral("K1"), Value::null());
             s.prompt.expectMessage(QStringLiteral("Bong nr. 1 har kundenummeret"), MsgResult::OK);
         },
         false, false, 500, 2, true, nothingWritten},
        {"Empty account setting", [](VismaSite &s) {
             s.setOption(QStringLiteral("CashAccount"), QString());
             s.prompt.expectMessage(QStringLiteral("'Konto for Kontanter' er tom eller 0:\nBong nr. 1: Kontanter 200,00"),
                                    MsgResult::OK);
         },
         false, false, 500, 2, true, nothingWritten},
        {"Account setting not a number", [](VismaSite &s) {
             // The default account is read only when a line lacks its own, so this case writes a
             // data set whose product line has SalesAccount 0. With the usual line on 3000 the bad
             // setting would not be met.
             s.setOption(QStringLiteral("SalesAccount"), QStringLiteral("abc"));
             s.insert(s.till(), QStringLiteral("Tax"), {{"TaxCode", 1}, {"Rate", 0.0}});
             s.writeDataSet(QStringLiteral("K1"),
                            {{{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240205}}},
                            {{{"ID", 1}, {"SalesID", 1}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 10.0},
                              {"SalesAccount", 0}, {"VATCode", 3}},
                             {{"ID", 2}, {"SalesID", 1}, {"LineNo", 2}, {"TransType", 0}, {"ProductID", "TOTAL"}}});
             s.prompt.expectMessage(
                 QStringLiteral("'Standard salgskonto' er ikke et kontonummer ('abc'):\nBong nr. 1: produkt  10,00"),
                 MsgResult::OK);
         },
         false, false, 500, 2, true, nothingWritten},
        {"Empty voucher file name", [](VismaSite &s) {
             server().VoucherFileName = QString();
             s.prompt.expectMessage(QStringLiteral("Innstillingen VoucherFileName i 'BrastelPOS.ini' er tom"), MsgResult::OK);
         },
         false, false, 500, 2, true, nothingWritten},
        {"Empty order file name", [](VismaSite &s) {
             // Blanks alone must count as an empty name.
             server().EDIFileName = QStringLiteral("  ");
             s.prompt.expectMessage(QStringLiteral("Innstillingen EDIFileName i 'BrastelPOS.ini' er tom"), MsgResult::OK);
         },
         false, false, 500, 2, true, nothingWritten},
    };
    for (const RunOutcome &c : cases) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        changedRows(site);
        smallDataSet(site, QStringLiteral("K1"));
        // Comes after the common rows and data set, so that a case can replace them.
        c.arrange(site);
        // Read after arrange, since some cases rewrite the data set; the comparison below must use
        // the bytes the run was given.
        const QByteArray sales = fileBytes(site.file(QStringLiteral("K1DayEndSales.XML")));
        DayEndVisma(QStringLiteral("K1"));
        // Must come before verify, because a check may register further prompts and run again.
        if (c.check)
            c.check(site);
        site.prompt.verify();
        EXPECT_EQ(server().DayEndFailed, c.failed);
        EXPECT_EQ(site.nextVoucherNo(), c.nextVoucherNo);
        EXPECT_EQ(changedCount(site), c.changedLeft);
        EXPECT_EQ(dataSetListed(site, QStringLiteral("K1")), !c.archived);
        if (!c.archived) {
            EXPECT_EQ(fileBytes(site.file(QStringLiteral("K1DayEndSales.XML"))), sales);
        }
        // False adds no test here; the cases that deliver nothing check the empty target folder
        // themselves.
        if (c.delivered) {
            // "Betaling" is the voucher line of the invoice payment, so finding it shows that this
            // run's batch arrived and not just older content.
            EXPECT_TRUE(fileBytes(site.voucherTarget()).contains("\"Betaling\""));
            EXPECT_TRUE(fileBytes(site.orderTarget()).contains("H; ; ;4;"));
        }
        EXPECT_TRUE(site.targetFolder().filter(QStringLiteral(".tmp")).isEmpty());
        // The hook holds a reference to this round's site, which is destroyed at the end of the
        // round, so it must not outlive it.
        setVismaDeliveryHook({});
    }
}

// Two data sets in one Start, No for the first and Yes for the second: the
// second starts clean and its batch carries the next voucher number.
TEST(DayEndVisma, NoThenYesInOneStart)
{
    VismaSite site;
    smallDataSet(site, QStringLiteral("K1"));
    smallDataSet(site, QStringLiteral("K2"));
    site.prompt.expectMessage(TransferQuestion, MsgResult::No);
    DayEndVisma(QStringLiteral("K1"));
    site.prompt.expectMessage(TransferQuestion, MsgResult::Yes);
    DayEndVisma(QStringLiteral("K2"));
    site.prompt.verify();
    // Both runs reached the question, so the counter goes from 500 to 502. The declined set used
    // up 500, and the delivered one carries 501.
    EXPECT_EQ(site.nextVoucherNo(), 502);
    EXPECT_TRUE(dataSetListed(site, QStringLiteral("K1")));
    EXPECT_FALSE(dataSetListed(site, QStringLiteral("K2")));
    const QByteArray vouchers = fileBytes(site.voucherTarget());
    EXPECT_TRUE(vouchers.contains("\"501\" \"20240205\""));
    EXPECT_FALSE(vouchers.contains("\"500\""));
    // The exact list also shows that the declined run left no temporary file behind.
    EXPECT_EQ(site.targetFolder(), (QStringList{QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")}));
}

// Missing files end the run with a log line; an empty sales file ends it
// quietly after the load; a second data set's load replaces the first.
TEST(DayEndVisma, LoadAndEarlyEnds)
{
    VismaSite site;
    QStringList logged;
    setVismaLog([&logged](const QString &line) { logged << line; });
    // K9 has neither file, and K8 below has only its sales file, so each run ends on a different
    // missing file and logs one line.
    DayEndVisma(QStringLiteral("K9"));
    writeBytes(site.file(QStringLiteral("K8DayEndSales.XML")), "x");
    DayEndVisma(QStringLiteral("K8"));
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Finner ikke filen med salg. Avslutter behandling av datasett."),
                                   QStringLiteral("Finner ikke filen med salgslinjer. Avslutter behandling av "
                                                  "datasett.")}));
    // The logger writes to a local list, so it is taken out before that list goes out of scope.
    setVismaLog({});

    smallDataSet(site, QStringLiteral("K1"));
    site.prompt.expectMessage(TransferQuestion, MsgResult::No);
    DayEndVisma(QStringLiteral("K1"));
    EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT COUNT(*) FROM SalesLines")).toInteger(), 4);

    // No sales but one line, whose Amount is Null. The counts below then separate replacing from
    // adding: 0 sales and 1 line, where adding would give 1 and 5.
    site.writeDataSet(QStringLiteral("K2"), {}, {{{"ID", 9}, {"SalesID", 9}, {"LineNo", 1}, {"Amount", Value::null()}}});
    // No prompt is registered, so a set without sales must end before the transfer question.
    DayEndVisma(QStringLiteral("K2"));
    site.prompt.verify();
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT COUNT(*) FROM Sales")).toInteger(), 0);
    EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT COUNT(*) FROM SalesLines")).toInteger(), 1);
    // A missing amount must stay Null through the load and not turn into 0.
    EXPECT_TRUE(site.scalar(site.serverDb(), QStringLiteral("SELECT Amount FROM SalesLines")).isNull());
    EXPECT_TRUE(site.targetFolder().isEmpty());
    // Only K1 reached the question. The runs with missing files and the one without sales took no
    // number.
    EXPECT_EQ(site.nextVoucherNo(), 501);
}

// A file lacking a column of the server's table is refused by name, and the
// tables keep the data set they held.
TEST(DayEndVisma, AFileLackingAColumnIsRefused)
{
    VismaSite site;
    smallDataSet(site, QStringLiteral("K1"));
    site.prompt.expectMessage(TransferQuestion, MsgResult::No);
    DayEndVisma(QStringLiteral("K1"));
    // The last argument names the columns to leave out of the written files.
    site.writeDataSet(QStringLiteral("K2"), {{{"ID", 5}, {"SalesType", 1}}}, {}, {QStringLiteral("OurRef")});
    site.prompt.expectMessage(QStringLiteral("Filen 'K2DayEndSales.XML' mangler kolonnen OurRef"), MsgResult::OK);
    DayEndVisma(QStringLiteral("K2"));
    site.prompt.verify();
    EXPECT_TRUE(server().DayEndFailed);
    // Still sale 1 of K1. Finding 5, or no row, would mean that the refused file had already
    // changed the table.
    EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT ID FROM Sales")).toInteger(), 1);
    // The 501 comes from K1's declined run; the refused set adds nothing to it.
    EXPECT_EQ(site.nextVoucherNo(), 501);
}
