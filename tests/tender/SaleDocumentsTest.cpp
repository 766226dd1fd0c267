/*
 * Drives the sale screen through the roads that turn an open sale into a stored document: quote,
 * loan, goods received and room charge, and through those that bring stored lines back. A test
 * scans products, queues the dialogs it expects in the script, calls the routine and then compares
 * the Sales and SalesLines rows with the screen. Dialogs have to be queued before the call that
 * raises them, and script.verify() closes each round. The close of a sale is normally only
 * recorded, so a test calls SaleReset itself to leave the stored sale. Receipts are numbered from
 * 1000 upwards, which is why the numbers 1000, 1001 and so on are written out. The parameterised
 * suites at the end pair ways of taking money with the roads that must refuse it, and the last
 * test runs the real close to check a loan's change.
 */
#include "../sale/SaleScreenFixture.h"
#include "TillTexts.h"

#include "tender/AccountTenders.h"
#include "sales/Codes.h"
#include "tender/SaleDocuments.h"
#include "tender/Tenders.h"
#include "sale/Discounts.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "sale/SaleClose.h"
#include "salemodel/SaleModel.h"
#include "TerminalScript.h"

#include <QRegularExpression>

#include <functional>

namespace br {
namespace {

using br::test::CancelSaleQuestion;

const QString NoOpenSale = QStringLiteral("Det er ikke noe åpent salg å lagre.");

// The sale screen of the small register with its own line entry; the close
// of a sale, the customer search and the re-pricing are recorded, not run.
class SaleDocumentsTest : public test::SaleScreenTest
{
protected:
    // Only queues the expected question and its answer; the routine that asks it must be called
    // afterwards. Buttons, icon and title are part of the expectation, so a change of any of them
    // in the dialog shows up in the tests that use this helper.
    void expectYesNo(const QString &question, MsgResult answer)
    {
        script.expectMessage(question, answer)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle("Kasse 1");
    }

    // Writes straight into the screen fields without the customer search, so number and name need
    // not agree with the customer register. The loan test relies on this when it pairs number 20
    // with the name "<KONTANTSALG>".
    void setCustomer(const QString &number, const QString &name, const QString &discount = QStringLiteral("0"))
    {
        w().tbCustNo.setText(number);
        w().tbCustNm.setText(name);
        w().tbTotDcP.setText(discount);
    }

    QStringList customerFields() { return {w().tbCustNo.text(), w().tbCustNm.text(), w().tbTotDcP.text()}; }

    // The column name is put into the SQL text because a placeholder can only stand for a value;
    // pass literals from the test only. The result is text, so numbers are compared as strings,
    // such as "3" for a quote's SalesType.
    QString sale(qint64 id, const char *column)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = ?").arg(QLatin1String(column)), {Value(id)})
            .toText();
    }

    // A sale's lines as "LineNo|ProductID|Qty|Price|Discount|Amount|TransType", of the given kinds (all when none).
    QStringList linesOf(qint64 id, std::vector<int> types = {})
    {
        QStringList out;
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines WHERE SalesID = ? ORDER BY LineNo", {Value(id)},
                                          dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const int type = int(rs->value("TransType").toInteger());
            // An empty filter lets every line through. With {1} only product lines remain, and the
            // text lines of type 0 that a discount or a factor adds are skipped.
            if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end())
                continue;
            // Values are shown with a decimal comma and without trailing zeros, so 49.9 becomes
            // "49,9". A field that was not filled in leaves nothing between its bars, as in "4|
            // 3003 |-2|8,5||-17|60", where the Discount is missing.
            out << QStringList{rs->value("LineNo").toText(),   rs->value("ProductID").toText(),
                               rs->value("Qty").toText(),      rs->value("Price").toText(),
                               rs->value("Discount").toText(), rs->value("Amount").toText(),
                               rs->value("TransType").toText()}
                       .join('|');
        }
        return out;
    }
    // Without the line number, to compare lines of two sales.
    static QStringList unnumbered(QStringList lines)
    {
        // Cuts the text up to the first bar: "3|3003|1|20|5|19|1" becomes "3003|1|20|5|19|1". The
        // list is taken by value, so the caller's copy keeps its numbers.
        for (QString &line : lines)
            line = line.section('|', 1);
        return lines;
    }

    // A quote of Kaffe and Te for customer 10 "Hansen AS", stored and left: receipt 1000.
    void storeQuote()
    {
        setCustomer("10", "Hansen AS", "10");
        scan("1001");
        scan("3003");
        expectYesNo("Skal dette registreres som et tilbud?", MsgResult::Yes);
        mnuProcSaveAsQuote_Click();
        script.verify();
        // A failed ASSERT leaves only this helper, not the test that called it. The count must be
        // exactly one, so the helper expects a recorder with no earlier close in it.
        ASSERT_EQ(recorder.calls.count("CloseSale"), 1);
        SaleReset(); // the end of the close: a quote is left without a question
    }

    // Stores the open sale as a room bill and leaves it, so the next scan opens a sale with the
    // next number. The customer fields must be filled before the scan by the caller, as the bill
    // takes the customer from them.
    void chargeToRoom(const char *room)
    {
        script.expectInput("Romnummer som skal belastes?", QString::fromLatin1(room));
        expectYesNo("Skal dette registreres på rommet?", MsgResult::Yes);
        ChargeToRoom();
        script.verify();
        SaleReset();
    }
};

TEST_F(SaleDocumentsTest, AQuoteIsStoredAndRetrievedIntoANewSaleWithItsValuesAndCustomer)
{
    storeQuote();
    EXPECT_EQ(sale(1000, "SalesType"), "3");
    EXPECT_EQ(sale(1000, "CustomerID"), "10");
    EXPECT_EQ(sale(1000, "CustomerName"), "Hansen AS");
    EXPECT_FALSE(recorder.calls.contains("FindCustomerForm")) << "the sale has a customer of its own";
    // Taken before the retrieval, so that the later comparison shows that reading the quote does
    // not alter its own lines, text lines included.
    const QStringList quoteLines = linesOf(1000);

    script.expectInput("Tilbudsnummer:", QStringLiteral("1000")).withTitle("Kasse 1").withDefault("0");
    mnuProcRetrieveQuote_Click();
    script.verify();

    EXPECT_EQ(w().tbSalesID.text(), "1001");
    // Only the product lines are compared, and without their numbers, since the new sale numbers
    // its lines itself.
    EXPECT_EQ(unnumbered(linesOf(1001, {1})), unnumbered(linesOf(1000, {1})));
    EXPECT_EQ(linesOf(1000), quoteLines) << "the quote stays as it was";
    EXPECT_EQ(customerFields(), (QStringList{"10", "Hansen AS", "10"}));
    EXPECT_FALSE(gs().InRetrieve);
    EXPECT_EQ(w().tbProductID.text(), "");
    EXPECT_EQ(w().activeControlName(), "tbProductID");

    // Retrieved once more, the lines join the open sale again.
    script.expectInput("Tilbudsnummer:", QStringLiteral("1000"));
    mnuProcRetrieveQuote_Click();
    // Two lines from the first retrieval and two from the second: a retrieval adds to the open
    // sale and does not replace its lines.
    EXPECT_EQ(linesOf(1001, {1}).size(), 4);
}

// A quote of weighed goods comes back with its weights to the gram, as
// stored (retrieved) or priced afresh (picked into a new sale).
TEST_F(SaleDocumentsTest, AQuotesWeightsComeBackToTheGram)
{
    // The quote is written directly to the store so that quantities and amounts are exactly known.
    // The test reads the number of the new sale from the screen and does not assume what follows
    // 900.
    till.insert("Sales", {{"ID", 900}, {"SalesType", 3}, {"SalesStatus", 0}});
    int lineNo = 0;
    // The amounts are the weights times 49,90 rounded to two decimals: 0,235 gives 11,7265 and so
    // 11,73, and 0,005 gives 0,2495 and so 0,25. A quantity cut to two decimals could hold neither
    // weight.
    for (const auto &[qty, amount] : std::vector<std::pair<double, double>>{{0.235, 11.73}, {0.005, 0.25}})
        till.insert("SalesLines", {{"SalesID", 900}, {"LineNo", ++lineNo}, {"ProductID", "1001"}, {"Qty", qty},
                                   {"Factor", 1.0}, {"Price", 49.9}, {"Discount", 0.0}, {"Amount", amount},
                                   {"TransType", 1}});
    const QStringList weighed{"1001|0,235|49,9|0|11,73|1", "1001|0,005|49,9|0|0,25|1"};

    script.expectInput("Tilbudsnummer:", QStringLiteral("900"));
    mnuProcRetrieveQuote_Click();
    script.verify();
    EXPECT_EQ(unnumbered(linesOf(w().tbSalesID.text().toLongLong(), {1})), weighed);
    // On the receipt the weight keeps three decimals while the price has two.
    EXPECT_EQ(w().GridReceipt.textMatrix(0, 2), "0,235 x 49,90");

    // The retrieved sale is still open, so SaleInsert asks whether to cancel it. Yes makes it
    // start a new sale, and the check for a changed number ensures that the second comparison does
    // not just read the retrieved lines again.
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
    const QString retrieved = w().tbSalesID.text();
    SaleInsert(900);
    script.verify();
    ASSERT_NE(w().tbSalesID.text(), retrieved);
    EXPECT_EQ(unnumbered(linesOf(w().tbSalesID.text().toLongLong(), {1})), weighed);
}

TEST_F(SaleDocumentsTest, AQuoteWithoutACustomerNumberTakesATypedName)
{
    scan("1001");
    ASSERT_EQ(w().tbCustNo.text(), "");
    const QString nameBox = QStringLiteral("Navn som skal registreres på tilbudet.");
    // Three spaces count as no name. The customer search has been called once by then, but it is
    // only recorded, so the number stays empty and the name is asked for instead.
    script.expectInput(nameBox, QStringLiteral("   ")).withTitle("BrastelPOS").withDefault("");
    mnuProcSaveAsQuote_Click();
    script.verify();
    EXPECT_EQ(sale(1000, "SalesType"), "0") << "a blank name saves nothing";
    EXPECT_EQ(recorder.calls.count("FindCustomerForm"), 1);

    // The leading space is trimmed before the name is stored, as the check on CustomerName below
    // shows.
    script.expectInput(nameBox, QStringLiteral(" Ola Nordmann"));
    expectYesNo("Skal dette registreres som et tilbud?", MsgResult::Yes);
    mnuProcSaveAsQuote_Click();
    script.verify();
    EXPECT_EQ(sale(1000, "SalesType"), "3");
    EXPECT_EQ(sale(1000, "CustomerID"), "0");
    EXPECT_EQ(sale(1000, "CustomerName"), "Ola Nordmann");
    EXPECT_TRUE(openSale().is(SaleKind::Quote));
    SaleReset();

    // No customer 0 in the register: the retrieval leaves the customer fields.
    setCustomer("20", "Berg");
    script.expectInput("Tilbudsnummer:", QStringLiteral("1000"));
    mnuProcRetrieveQuote_Click();
    EXPECT_EQ(linesOf(1001, {1}).size(), 1);
    EXPECT_EQ(customerFields(), (QStringList{"20", "Berg", "0"}));
}

TEST_F(SaleDocumentsTest, ALoanNeedsACustomerNumberAndTakesTheDefaultCustomer)
{
    scan("1001");
    // Without a customer number the loan calls the customer search. The recorded search fills in
    // nothing, so the routine ends with the sale unsaved and still open; unlike a quote, a loan
    // does not accept a typed name.
    mnuProcSaveAsLoan_Click();
    EXPECT_EQ(recorder.calls.count("FindCustomerForm"), 1);
    EXPECT_EQ(sale(1000, "SalesType"), "0");
    EXPECT_EQ(recorder.calls.count("CloseSale"), 0);

    // With customer 20 as the default customer, the screen shows the cash sale name beside a real
    // number. The number decides, so the loan is accepted despite that name.
    till.setOption("DefaultCustomerID", "20");
    setCustomer("20", "<KONTANTSALG>");
    // No leaves the sale as it was, so the same sale can be offered again and answered with Yes.
    expectYesNo("Skal dette registreres som et utlån?", MsgResult::No);
    mnuProcSaveAsLoan_Click();
    EXPECT_EQ(sale(1000, "SalesType"), "0");
    expectYesNo("Skal dette registreres som et utlån?", MsgResult::Yes);
    mnuProcSaveAsLoan_Click();
    script.verify();
    EXPECT_EQ(sale(1000, "SalesType"), "4");
    EXPECT_EQ(sale(1000, "CustomerID"), "20");
    EXPECT_TRUE(openSale().is(SaleKind::Loan));
    EXPECT_FALSE(openSale().is(SaleKind::Quote));
    EXPECT_EQ(recorder.calls.count("CloseSale"), 1);
}

TEST_F(SaleDocumentsTest, NothingIsSavedWithoutAnOpenSale)
{
    setCustomer("10", "Hansen AS");
    scan("1001");
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
    SaleReset();
    // Read after the sale is cancelled, so the comparison at the end covers the cancelled row and
    // not the sale as it was scanned.
    const QStringList before{sale(1000, "SalesType"), sale(1000, "CustomerName")};

    // All three routines share the same refusal. The title is checked as well, and no yes/no
    // question is queued because the refusal comes before it.
    for (void (*save)() : {mnuProcSaveAsQuote_Click, mnuProcSaveAsLoan_Click, RegisterGoodsReceived}) {
        script.expectMessage(NoOpenSale, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
        save();
        script.verify();
    }
    // A closed sale still on the screen is no open sale either.
    scan("1001");
    // Set by hand because the recorded CloseSale does not run. Sale 1001 then has a number and
    // lines on the screen but must still be treated as no open sale.
    gs().SaleClosed = true;
    script.expectMessage(NoOpenSale, MsgResult::OK);
    mnuProcSaveAsQuote_Click();
    script.verify();

    EXPECT_EQ((QStringList{sale(1000, "SalesType"), sale(1000, "CustomerName")}), before);
    EXPECT_EQ(sale(1001, "SalesType"), "0");
    EXPECT_EQ(recorder.calls.count("CloseSale"), 0);
}

TEST_F(SaleDocumentsTest, GoodsReceivedKeepsTheProductLinesAtCostAndRaisesTheStock)
{
    // First stock is kept for every product, then 2002 alone is taken out of it. The order
    // matters, as the first statement would otherwise overwrite the second.
    till.db().Execute("UPDATE Products SET StockStatus = 0");
    till.db().Execute("UPDATE Products SET StockStatus = 1 WHERE ID = '2002'");
    till.db().Execute("UPDATE Products SET StockBalance = 5, CostPrice = 8.504 WHERE ID = '3003'");
    scan("1001");
    scan("2002"); // factor 2,5: a detail text line too
    // A returned product in the same receipt.
    till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 4}, {"ProductID", " 3003 "}, {"Qty", -2.0},
                               {"Price", 20.0}, {"CostPrice", 8.504}, {"Amount", -40.0}, {"TransType", 2}});

    expectYesNo("Skal dette registreres som varemottak?", MsgResult::No);
    RegisterGoodsReceived();
    // Four lines: one for 1001, two for 2002 with its text line, and the returned product inserted
    // above. After No, none of them has been removed.
    EXPECT_EQ(linesOf(1000).size(), 4);

    expectYesNo("Skal dette registreres som varemottak?", MsgResult::Yes);
    RegisterGoodsReceived();
    script.verify();

    EXPECT_EQ(linesOf(1000), (QStringList{"1|1001|1|20|0|20|60", "3|2002|1|0|0|0|60", "4| 3003 |-2|8,5||-17|60"}));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE CUR = 'NOK' AND SalesID = 1000").toInteger(), 3);
    // The balance was 3,6 and one piece comes in, which gives 4,6. The returned line has quantity
    // -2 and so lowers 3003 from 5 to 3.
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '1001'").toDouble(), 4.6);
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '3003'").toDouble(), 3);
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '2002'").toDouble(), 0)
        << "no stock is kept of it";
    EXPECT_EQ(sale(1000, "SalesType"), "6");
    EXPECT_EQ(sale(1000, "CustomerID"), "0");
    EXPECT_EQ(sale(1000, "CustomerName"), "<VAREMOTTAK>");
    EXPECT_TRUE(openSale().is(SaleKind::GoodsReceived));
    EXPECT_EQ(recorder.calls.count("CloseSale"), 1);
}

TEST_F(SaleDocumentsTest, GoodsReceivedThatFailsHalfWayChangesNothing)
{
    till.db().Execute("UPDATE Products SET StockStatus = 0");
    scan("1001");
    scan("3003");
    // The row and the first line are written and the stock raised before the
    // returned line is refused.
    till.db().Execute("UPDATE SalesLines SET TransType = 2 WHERE ProductID = '3003'");
    const QStringList before = linesOf(1000);
    // Fires when the routine rewrites the returned line, which is the second one. ABORT undoes
    // only the refused statement in SQLite; the writes before it stay until the transaction is
    // rolled back, so the checks below prove that the routine undoes its earlier steps too.
    till.db().Execute("CREATE TRIGGER refuse BEFORE UPDATE OF TransType ON SalesLines WHEN OLD.TransType = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    expectYesNo("Skal dette registreres som varemottak?", MsgResult::Yes);
    script.expectMessage("Dokumentet ble ikke lagret, og salget er fortsatt åpent.\nFeil nr. 3000: ", MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    RegisterGoodsReceived();
    script.verify();
    // The scripted text stops after the error number; the database's own wording follows it in the
    // message and is looked for here.
    EXPECT_TRUE(script.asked().back().text.contains("refused"));

    EXPECT_EQ(linesOf(1000), before);
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '1001'").toDouble(), 3.6);
    EXPECT_EQ(sale(1000, "SalesType"), "0");
    EXPECT_EQ(sale(1000, "CustomerName"), "");
    EXPECT_FALSE(openSale().is(SaleKind::GoodsReceived));
    EXPECT_EQ(recorder.calls.count("CloseSale"), 0);
}

// Yes cancels the open sale 1001 under its own number, and the quote's lines go into a new sale
// 1002. The lines get today's prices and not the quote's discount, while the quote's customer is
// put back into the fields.
TEST_F(SaleDocumentsTest, SaleInsertAfterYesStartsANewSaleWithTheLinesPricedAfresh)
{
    storeQuote();
    scan("2002");
    ASSERT_EQ(w().tbSalesID.text(), "1001");
    recorder.take();
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
    SaleInsert(1000);
    script.verify();

    EXPECT_EQ(sale(1001, "CustomerName"), "<*** AVBRUTT ***>");
    EXPECT_EQ(w().tbSalesID.text(), "1002");
    // Priced for the cash customer: Kaffe at its price, Te at 20 less its 5 %.
    EXPECT_EQ(unnumbered(linesOf(1002, {1})), (QStringList{"1001|1|49,9|0|49,9|1", "3003|1|20|5|19|1"}));
    // 49,90 for the first product and 19,00 for the second.
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 68.9);
    EXPECT_EQ(customerFields(), (QStringList{"10", "Hansen AS", "10"}));
    EXPECT_FALSE(gs().InRecalc);
    EXPECT_EQ(linesOf(1000, {1}).size(), 2) << "the quote stays";
}

// No keeps sale 1001 under its number, but the two products scanned into it are replaced and not
// added to. The numbering starts again at 1, and the discount of 3003 brings a text line of its
// own.
TEST_F(SaleDocumentsTest, SaleInsertAfterNoReplacesTheKeptSalesLinesOnScreenAndInStore)
{
    storeQuote();
    scan("2002");
    scan("1001");
    script.expectMessage(CancelSaleQuestion, MsgResult::No);
    SaleInsert(1000);
    script.verify();

    EXPECT_EQ(w().tbSalesID.text(), "1001");
    const QStringList stored = linesOf(1001);
    EXPECT_EQ(stored, (QStringList{"1|1001|1|49,9|0|49,9|1", "2|20,00 - 5,00% rab.|1|0|0|0|0", "3|3003|1|20|5|19|1"}));
    // The grid must show as many rows as are stored, text line included. Rows left over from the
    // replaced lines would make it longer.
    EXPECT_EQ(w().GridReceipt.rows(), stored.size());
    EXPECT_EQ(w().GridReceipt.textMatrix(0, 0), "001");
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 68.9);
    EXPECT_EQ(w().tbTotalAmount.text(), "68,90");
}

// Inserting into a kept sale deletes its lines, which must not happen when money is among them.
// The refusal comes after the cancel question, since only the answer No leads to replacing lines.
TEST_F(SaleDocumentsTest, SaleInsertIsRefusedOnceTendersAreTaken)
{
    storeQuote();
    scan("2002");
    script.expectInput("Kontanter (NOK):", QStringLiteral("100"));
    EditCash();
    const QStringList before = linesOf(1001);
    script.expectMessage(CancelSaleQuestion, MsgResult::No);
    script.expectMessage("Kan ikke sette inn ordrelinjer etter at betalingsmidler er mottatt.\nSalget blir ikke endret.",
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    SaleInsert(1000);
    script.verify();
    EXPECT_EQ(linesOf(1001), before);
    // The sale came to 250,00, and the 100,00 in cash is still counted.
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 150);
    EXPECT_FALSE(gs().InRecalc);
}

TEST_F(SaleDocumentsTest, ARoomsBillsAreRetrievedAndOnlyThoseAreSettled)
{
    setCustomer("10", "Hansen AS");
    scan("1001");
    chargeToRoom("12"); // bill 1000
    setCustomer("20", "Berg");
    scan("3003");
    chargeToRoom("12"); // bill 1001
    scan("2002");
    chargeToRoom("14"); // bill 1002
    ASSERT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesType = 5").toInteger(), 3);

    script.expectInput("Romnummer:", QStringLiteral("77")).withTitle("Kasse 1").withDefault("0");
    // No bill exists for room 77, so the retrieval must neither mark the sale as a room bill nor
    // put lines on the screen.
    RetrieveRoomBill();
    EXPECT_FALSE(gs().RoomBillRetrieved);
    EXPECT_EQ(w().GridReceipt.rows(), 0);

    ASSERT_FALSE(gs().UseDynamicFindProduct);
    setCustomer("", "<KONTANTSALG>");
    script.expectInput("Romnummer:", QStringLiteral("12"));
    RetrieveRoomBill();
    script.verify();
    // Both bills of room 12 are joined in the order they were charged. Bill 1002 belongs to room
    // 14 and must not appear.
    EXPECT_EQ(unnumbered(linesOf(1003, {1})), unnumbered(linesOf(1000, {1}) + linesOf(1001, {1})));
    EXPECT_EQ(linesOf(1003, {1}).size(), 2);
    EXPECT_EQ(customerFields(), (QStringList{"20", "Berg", "0"})) << "the customer of the last bill";
    EXPECT_TRUE(gs().RoomBillRetrieved);
    EXPECT_EQ(gs().CurrentRoomNumber, 12);
    EXPECT_EQ(sale(1003, "RoomNumber"), "12");
    EXPECT_EQ(sale(1000, "SalesType"), "5") << "the bills stay open until the sale is closed";

    // A bill charged to the room after the retrieval is not this sale's to settle.
    till.insert("Sales", {{"ID", 2000}, {"SalesType", 5}, {"SalesStatus", 0}, {"RoomNumber", 12.0}});
    // Settling goes by the bills that were retrieved and not by the room number. Bills 1000 and
    // 1001 become type 99, while 1002 for the other room and 2000, added later for the same room,
    // stay at 5.
    SettleRoomBills();
    EXPECT_EQ((QStringList{sale(1000, "SalesType"), sale(1001, "SalesType"), sale(1002, "SalesType"),
                           sale(2000, "SalesType")}),
              (QStringList{"99", "99", "5", "5"}));
}

TEST_F(SaleDocumentsTest, RetrievalsOfNothingAddNothing)
{
    setCustomer("20", "Berg");
    // Zero, no answer at all, text that is not a number, and a number that no document has. Both
    // retrievals must treat each of them as nothing found and show no message.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(QStringLiteral("0")), std::optional<QString>(), std::optional<QString>("abc"),
          std::optional<QString>(QStringLiteral("4711"))}) {
        script.expectInput("Tilbudsnummer:", answer);
        mnuProcRetrieveQuote_Click();
        script.expectInput("Romnummer:", answer);
        RetrieveRoomBill();
        script.verify();
    }
    SaleInsert(0);
    // No row at all may exist: a retrieval without a result must not open a sale and use up a
    // receipt number.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales").toInteger(), 0);
    EXPECT_EQ(customerFields(), (QStringList{"", "<KONTANTSALG>", "0"})) << "only SaleReset's cash customer";
    EXPECT_FALSE(gs().RoomBillRetrieved);
}

// Money taken on the open sale, then a road that would store the sale as a
// document no day-end posts, or delete its lines: refused before anything
// is asked or written, every money row kept.
struct MoneyTender
{
    const char *name;
    // Takes 20,00 of the 49,90 due (or books and pays an advance of 20,00).
    void (*take)(ScriptedPrompt &, test::TerminalWindow &);
};

struct DocumentRoad
{
    const char *name;
    std::function<void()> run;
    // A text without a line break is the first half of the message, and the test appends
    // NotChanged to it. A text with a line break is the whole message.
    const char *refusal;
    bool keptAtCancel = false; // "Skal salget avbrytes?" comes first and is answered No
};

// GoogleTest finds this through the namespace of the type and prints the name when a case fails.
// Without it the parameter would be shown as raw bytes.
void PrintTo(const MoneyTender &tender, std::ostream *os)
{
    *os << tender.name;
}

void PrintTo(const DocumentRoad &road, std::ostream *os)
{
    *os << road.name;
}

const MoneyTender MoneyTenders[] = {
    {"cash",
     [](ScriptedPrompt &script, test::TerminalWindow &) {
         script.expectInput("Kontanter (NOK):", QStringLiteral("20"));
         EditCash();
     }},
    {"approved card",
     [](ScriptedPrompt &script, test::TerminalWindow &window) {
         // With the terminal switched on, EditBank runs the payment through the terminal window.
         // That window must be announced to the script before the call, in the order of the
         // dialogs: first the amount, then the window.
         gs().BAXIEnabled = true;
         gs().CardTerminal = QStringLiteral("Simulator");
         script.expectInput("Belast bankkort med:", QStringLiteral("20"));
         window.expectIn(script);
         EditBank();
     }},
    // Paid to the customer's account: the advance and its cash sum to 0.
    {"advance paid in cash",
     [](ScriptedPrompt &script, test::TerminalWindow &) {
         // Because the two rows cancel each other out, a check that only looks at the net sum of
         // money would take this sale for an unpaid one. The case makes sure that the rows
         // themselves are looked at.
         script.expectInput("Mottat forskudd på kr.:", QStringLiteral("20"));
         EditAdvancePayment();
         script.expectInput("Kontanter (NOK):", QStringLiteral("20"));
         EditCash();
     }},
};

const QString NotChanged = QStringLiteral("\nSalget blir ikke endret.");

// The loan is left out because it accepts money under rules of its own, tested further down.
// SaleInsert(900) depends on the quote that the test body stores under that number.
const DocumentRoad DocumentRoads[] = {
    {"goods received", [] { RegisterGoodsReceived(); },
     "Kan ikke registrere varemottak etter at betalingsmidler er mottatt."},
    {"quote", [] { mnuProcSaveAsQuote_Click(); },
     "Kan ikke lagre tilbud etter at betalingsmidler er mottatt."},
    {"room charge", [] { ChargeToRoom(); },
     "Kan ikke belaste rommet etter at betalingsmidler er mottatt."},
    {"open-order pick into the kept sale", [] { SaleInsert(900); },
     "Kan ikke sette inn ordrelinjer etter at betalingsmidler er mottatt.", true},
    {"recalculation", [] { RecalcSale(); },
     "Kan ikke rekalkulere etter at betalingsmidler er mottatt.\nSalget blir ikke endret. Sjekk evt. kundens priser "
     "manuelt."},
    {"discount in percent", [] { DistributeDiscountPercent(10); },
     "Kan ikke sette rabatt etter at betalingsmidler er mottatt.\nSalget blir ikke endret. Sjekk evt. kundens priser "
     "manuelt."},
};

// Combines each of the three tenders with each of the six roads, which makes 18 tests.
class MoneyBeforeDocument : public SaleDocumentsTest,
                            public ::testing::WithParamInterface<std::tuple<MoneyTender, DocumentRoad>>
{
protected:
    // Reads both tables without limiting them to the open sale, so a new sale, a changed quote or
    // a moved line is noticed as well. The fixed order by ID makes two readings comparable.
    QStringList everything()
    {
        return till.rows("SELECT SalesID, LineNo, ProductID, Qty, Price, Amount, TransType FROM SalesLines ORDER BY ID")
               + till.rows("SELECT ID, SalesType, CustomerID, CustomerName, RoomNumber FROM Sales ORDER BY ID");
    }

    test::TerminalScript terminal;
    test::TerminalWindow window;
};

TEST_P(MoneyBeforeDocument, IsRefusedAndEveryMoneyRowStays)
{
    const auto &[tender, road] = GetParam();
    terminal.settings.readyDelay = 0.01;
    terminal.settings.answerDelay = 0.01;
    // A stored quote for the open-order pick.
    till.insert("Sales", {{"ID", 900}, {"SalesType", 3}, {"SalesStatus", 0}});
    till.insert("SalesLines", {{"SalesID", 900}, {"LineNo", 1}, {"ProductID", "3003"}, {"Qty", 1.0}, {"Factor", 1.0},
                               {"Price", 20.0}, {"Amount", 20.0}, {"TransType", 1}});
    // The sale has a customer number, so neither the quote nor the room charge has a reason to
    // open the customer search. What stops them can then only be the money.
    setCustomer("10", "Hansen AS");
    scan("1001");
    tender.take(script, window);
    script.verify();
    // The part payment must leave the sale open, otherwise the roads would be refused for lack of
    // an open sale and not because of the money.
    ASSERT_EQ(recorder.calls.count("CloseSale"), 0);
    const QStringList before = everything();
    const int shownRows = w().GridReceipt.rows();
    const double due = openSale().amountDue();
    const double paid = openSale().paidTotal();

    const QString refusal = QString::fromUtf8(road.refusal);
    if (road.keptAtCancel)
        script.expectMessage(CancelSaleQuestion, MsgResult::No);
    // For the quote this gives the refusal followed by NotChanged; the recalculation and the
    // discount bring their complete text. The question a road would normally ask is not queued, as
    // the refusal has to come first.
    script.expectMessage(refusal.contains('\n') ? refusal : refusal + NotChanged, MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    road.run();
    script.verify();

    EXPECT_EQ(everything(), before);
    EXPECT_EQ(w().GridReceipt.rows(), shownRows);
    EXPECT_DOUBLE_EQ(openSale().amountDue(), due);
    EXPECT_DOUBLE_EQ(openSale().paidTotal(), paid);
    EXPECT_EQ(recorder.calls.count("CloseSale"), 0);
    EXPECT_EQ(recorder.calls.count("FindCustomerForm"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoneyBeforeDocument,
                         ::testing::Combine(::testing::ValuesIn(MoneyTenders), ::testing::ValuesIn(DocumentRoads)),
                         [](const auto &info) {
                             QString name = QString::fromUtf8(std::get<0>(info.param).name) + QLatin1Char('_')
                                            + QString::fromUtf8(std::get<1>(info.param).name);
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from each other. "approved card" with
                             // "room charge" becomes "approved_card_room_charge".
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return name.toStdString();
                         });

// A sale given up after money was taken: the question names the money and
// what goes back, Enter keeps the sale, and a cancelled sale keeps its money
// rows for the day-end to name.
class MoneyBeforeCancel : public SaleDocumentsTest, public ::testing::WithParamInterface<MoneyTender>
{
protected:
    test::TerminalScript terminal;
    test::TerminalWindow window;
};

TEST_P(MoneyBeforeCancel, IsNamedAndKeptByDefault)
{
    terminal.settings.readyDelay = 0.01;
    terminal.settings.answerDelay = 0.01;
    setCustomer("10", "Hansen AS");
    scan("1001");
    // Kept from the start, because the screen no longer has to show this sale once it is
    // cancelled.
    const qint64 id = w().tbSalesID.text().toLongLong();
    GetParam().take(script, window);
    script.verify();
    // A function and not a stored list, so that the same query runs before and after the
    // cancellation. The product line has type 1 and falls outside the limit of 10.
    const auto moneyRows = [&] {
        return till.rows(QStringLiteral("SELECT LineNo, TransType, Amount FROM SalesLines WHERE SalesID = %1 AND TransType >= 10 "
                                        "ORDER BY LineNo")
                             .arg(id));
    };
    const QStringList before = moneyRows();
    // Holds only the beginning of the message, up to where the payments are listed. That part
    // differs between the tenders, so below it is only searched for the amount 20,00.
    const QString named = QStringLiteral("Skal salget avbrytes?\n\nBong nr. %1 har tatt imot betaling:\n").arg(id);
    script.expectMessage(named, MsgResult::No).withDefaultButton(MsgResult::No).withIcon(MsgIcon::Exclamation);
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSalesID.text(), QString::number(id)) << "kept";
    EXPECT_TRUE(script.asked().back().text.contains("20,00")) << script.asked().back().text.toStdString();

    script.expectMessage(named, MsgResult::Yes);
    // An approved card payment brings a second question after the first Yes, and it must be
    // answered with Yes too before the sale is given up.
    if (QString::fromUtf8(GetParam().name) == QLatin1String("approved card"))
        script.expectMessage("kortbetaling som er godkjent", MsgResult::Yes);
    SaleReset();
    script.verify();
    // Cancelling marks the sale through its customer name and deletes no money rows, which is what
    // the last comparison relies on.
    EXPECT_EQ(till.scalar("SELECT CustomerName FROM Sales WHERE ID = ?", {Value(id)}).toText(), "<*** AVBRUTT ***>");
    EXPECT_EQ(moneyRows(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoneyBeforeCancel, ::testing::ValuesIn(MoneyTenders), [](const auto &info) {
    QString name = QString::fromUtf8(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return name.toStdString();
});

// A loan's products are lent: what is due is its deposit, and only what was
// taken beyond it goes back, in cash. The change stored, the receipt's
// "Tilbake" and the amount field say the same; money that cannot be given
// back that way stops the loan before anything is asked.
TEST_F(SaleDocumentsTest, ALoansChangeIsWhatWasTakenBeyondItsDepositAndOnlyInCash)
{
    struct Case
    {
        const char *name;
        const char *deposit; // the advance payment; nullptr for none
        // Entered one by one after the deposit, all cash amounts before the card amounts.
        std::vector<const char *> cash, card;
        const char *change;  // the "Tilbake" shown and stored; nullptr when refused
        // When both this and the change are nullptr, the loan is refused with the NoDeposit text.
        const char *refusal;
    };
    const QString NoDeposit = QStringLiteral("Kan ikke registrere utlån etter at betalingsmidler er mottatt.\n"
                                             "Registrer forskuddet med Forskuddsbetaling før utlånet.");
    // The change is what was paid less the deposit: 500 on 200 gives -300,00, and 100 in cash with
    // 150 by card gives -50,00, which the cash covers. A card payment of 500 also leaves 300 too
    // much, but there is no cash to give back, so it is refused.
    const Case cases[] = {
        {"deposit paid with a larger note", "200", {"500"}, {}, "-300,00", nullptr},
        {"deposit paid exactly", "200", {"200"}, {}, "0,00", nullptr},
        {"deposit paid by card", "200", {}, {"200"}, "0,00", nullptr},
        {"card and cash beyond the deposit", "200", {"100"}, {"150"}, "-50,00", nullptr},
        {"no money at all", nullptr, {}, {}, "0,00", nullptr},
        {"card beyond the deposit", "200", {}, {"500"}, nullptr,
         "Kan ikke registrere utlån: det er betalt 300,00 utover forskuddet, men bare 0,00 i kontanter som kan gis "
         "tilbake."},
        {"cash without a deposit", nullptr, {"200"}, {}, nullptr, nullptr},
        {"card without a deposit", nullptr, {}, {"200"}, nullptr, nullptr},
        {"deposit not paid in full", "200", {"100"}, {}, nullptr,
         "Kan ikke registrere utlån før forskuddet er betalt. Det mangler 100,00."},
    };
    // The price is higher than the 500,00 that any case pays, so change can only arise when the
    // product itself is not counted as due.
    product("Z", "Sag", 1000.0);
    // The real close runs here in place of the recorded one, because the change row and the
    // printed receipt are what this test looks at.
    recorder.replace(routines::CloseSale, &br::CloseSale);
    QStringList gridAtPrint;
    QString fieldAtPrint;
    // Copies the receipt grid and the amount field at the moment of printing, so the checks see
    // what the receipt was printed from and not what the screen shows later.
    recorder.replace(routines::PrintReceipt, [&](qint32, qint32, qint32) {
        for (int r = 0; r < w().GridReceipt.rows(); ++r)
            gridAtPrint << w().GridReceipt.rowTexts(r).join('|');
        fieldAtPrint = w().tbTotalAmount.text();
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The grid texts are appended at each print, so without this a later case would also find
        // the "Tilbake" row of an earlier one.
        gridAtPrint.clear();
        fieldAtPrint.clear();
        setCustomer("10", "Hansen AS");
        scan("Z");
        const qint64 id = w().tbSalesID.text().toLongLong();
        // The deposit is booked before any money, so that what follows is counted as payment of
        // it.
        if (c.deposit) {
            script.expectInput("Mottat forskudd på kr.:", QString::fromLatin1(c.deposit));
            EditAdvancePayment();
        }
        for (const char *amount : c.cash) {
            script.expectInput("Kontanter (NOK):", QString::fromLatin1(amount));
            EditCash();
        }
        for (const char *amount : c.card) {
            script.expectInput("Belast bankkort med:", QString::fromLatin1(amount));
            EditBank();
        }
        script.verify();
        const QStringList before = linesOf(id);

        if (c.change) {
            expectYesNo("Skal dette registreres som et utlån?", MsgResult::Yes);
        } else {
            script.expectMessage((c.refusal ? QString::fromUtf8(c.refusal) : NoDeposit) + NotChanged, MsgResult::OK)
                .withIcon(MsgIcon::Exclamation)
                .withTitle("Kasse 1");
        }
        mnuProcSaveAsLoan_Click();
        script.verify();

        // A refused loan leaves the sale open with all its rows. It must be cancelled here, or the
        // next case would scan into the same sale and count this money too.
        if (!c.change) {
            EXPECT_EQ(linesOf(id), before);
            EXPECT_EQ(sale(id, "SalesType"), "0");
            EXPECT_EQ(recorder.calls.count("PrintReceipt"), 0);
            // Given up, for the next case.
            script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
            SaleReset();
            script.verify();
            continue;
        }
        EXPECT_EQ(sale(id, "SalesType"), "4");
        const QString change = QString::fromLatin1(c.change);
        // Picks the row that has a cell reading exactly "Tilbake" and takes its fourth cell, since
        // the fields are counted from 0.
        EXPECT_EQ(gridAtPrint.filter("|Tilbake|").join(',').section('|', 3, 3).trimmed(), change) << "the receipt";
        EXPECT_EQ(fieldAtPrint, change) << "the amount field";
        EXPECT_EQ(w().tbTotalAmount.text(), change);
        // SUM over no rows gives NULL, which is turned into 0 and then "0,00". Cases without
        // change therefore pass whether a zero row or no row is stored.
        const Value stored = till.scalar("SELECT SUM(Price) FROM SalesLines WHERE TransType = 11 AND SalesID = ?",
                                         {Value(id)});
        EXPECT_EQ(formatFixed(NullToZero(stored).toDouble(), 2), change) << "the change row";
        // The drawer: every krone of the sale's money rows is accounted for,
        // and no more goes back than was taken in cash.
        EXPECT_EQ(till.scalar("SELECT ROUND(SUM(Amount), 2) FROM SalesLines WHERE TransType IN (10, 11, 12, 14) "
                              "AND SalesID = ?",
                              {Value(id)})
                      .toDouble(),
                  0);
        // Empties the recorded calls. Otherwise the refused cases further down the table would
        // find the prints of the accepted ones when they expect none.
        recorder.take();
    }
}

} // namespace
} // namespace br
