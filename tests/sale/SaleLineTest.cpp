/*
 * Adds lines to a sale through AddSalesLine and checks the stored rows, the receipt grid, the
 * running totals and the questions asked on the way. The tests fill the entry line either with
 * scan, which also adds the line, or with tbProductID_Validate followed by changes to single
 * fields. Answers to dialogs are queued in script before the step that asks for them and verified
 * after it. Totals live in gs() and openSale() and not in the rows, so deleting SalesLines inside
 * a test leaves them running on. A table of refused lines goes through one shared check that
 * nothing of them remains.
 */
#include "base/NumberText.h"
#include "sale/Discounts.h"
#include "salemodel/ReceiptLineHub.h"
#include "SaleScreenFixture.h"
#include "salemodel/SaleModel.h"

namespace br {
namespace {

using SaleLineTest = test::SaleScreenTest;

// The function works on the field texts alone, so this test needs no till or screen.
TEST(DetailLine, ExplainsQuantityFactorAndDiscount)
{
    struct Case
    {
        const char *qty, *factor, *price, *discount;
        const char *text; // "" for none
        const char *mark;
    };
    // A factor of 1, an empty one or 0 is left out of the text. A quantity of 1 with no factor to
    // show gives no line, unless there is a discount, which then gets the short form with the mark
    // %. A quantity of 0 gives no line at all, even with a factor and a discount.
    const Case cases[] = {
        {"2,00", "1,00", "49,90", "0,00", "2,00 x 49,90", "x"},
        {"2,00", "", "49,90", "10,00", "2,00 x 49,90 - 10,00%", "x"},
        {"1,00", "1,00", "49,90", "10,00", "49,90 - 10,00% rab.", "%"},
        {"1,00", "0,00", "49,90", "0,00", "", ""},
        {"0,00", "2,50", "49,90", "10,00", "", ""},
        {"1,00", "2,50", "100,00", "0,00", "1,00 x 2,50 x 100,00", "x"},
        {"6,00", "2,00", "0,00", "5,00", "6,00 x 2,00 x 0,00 - 5,00%", "x"},
        {"-1,00", "1,00", "49,90", "0,00", "-1,00 x 49,90", "x"},
    };
    for (const Case &c : cases) {
        const auto line = detailLineFor(c.qty, c.factor, c.price, c.discount);
        EXPECT_EQ(line ? line->text : QString(), c.text) << c.qty << " " << c.factor << " " << c.discount;
        EXPECT_EQ(line ? line->mark : QString(), c.mark) << c.qty << " " << c.factor << " " << c.discount;
    }
}

TEST_F(SaleLineTest, EnterAddsTheScannedProductWithItsDetailLineAndTotals)
{
    scan("7040000000011");
    // Leaving the product field fills the line; quantity and discount typed, then Enter.
    w().tbProductID.setText("7040000000011");
    // Moving the focus off the product field runs its check and fills the line, so it has to
    // happen before the quantity and discount are typed.
    w().tbQty.SetFocus();
    w().tbQty.setText("2,00");
    w().tbDiscount.setText("10,00");
    CalcLineAmount();
    w().typeKeys("\r");

    EXPECT_EQ(w().tbSalesID.text(), "1000");
    // Two at 49.90 make 99.80, less 10% is 89.82. The detail row comes before its product with
    // amount 0 and uses a line number of its own, which is why the product is 003 in the grid.
    EXPECT_EQ(storedLines(), (QStringList{"1001|Kaffe|1|49,9|1", "x|2,00 x 49,90 - 10,00%|1|0|0", "1001|Kaffe|2|89,82|1"}));
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 49.90 + 89.82);
    EXPECT_DOUBLE_EQ(gs().SaleTotal, 49.90 + 89.82);
    // VAT is rounded line by line: 20% of 89.82 is 17.964 and counts as 17.96.
    EXPECT_NEAR(gs().VatTotal, 9.98 + 17.96, 1e-9);
    EXPECT_EQ(w().tbTotalAmount.text(), "139,72");
    ASSERT_EQ(w().GridReceipt.rows(), 3);
    EXPECT_EQ(w().GridReceipt.rowTexts(2), (QStringList{"003", "1001", "Kaffe", "    89,82", "  +"}));

    // The entry line keeps the product with its own quantity, so Enter adds it again.
    EXPECT_EQ(w().tbQty.text(), "1,00");
    EXPECT_EQ(w().tbDiscount.text(), "10,00");
    // The selection covers all 13 digits, so the field still holds the scanned bar code and not
    // the product number 1001 found for it.
    EXPECT_EQ(w().tbProductID.selLength(), 13);
    EXPECT_EQ(recorder.take().filter("OptionCur_Click"), QStringList{}) << "NOK was chosen already";
}

// A scan typed into the operator field before its check has run: the sale is
// stored with no operator, and no write fails on a number no operator has.
TEST_F(SaleLineTest, ANumberNoOperatorCanHaveIsStoredAsNoOperator)
{
    // Eleven digits are more than a 32-bit integer can hold, so the text cannot simply be
    // converted to one and stored.
    openSale().setText(SaleField::Operator, QStringLiteral("99910034711"));
    scan("7040000000011");
    EXPECT_EQ(storedLines(), QStringList{"1001|Kaffe|1|49,9|1"});
    const auto header = gs().db->OpenRecordset(QStringLiteral("SELECT SelBuy FROM Sales"), std::vector<Value>{}, dbOpenSnapshot);
    ASSERT_FALSE(header->Eof());
    EXPECT_EQ(header->value(QStringLiteral("SelBuy")).toInteger(), 0);
}

TEST_F(SaleLineTest, AutoNewLineEmptiesTheEntryLineAfterEachLine)
{
    // This setting is on as -1 and off as 0.
    till.setOption("AutoNewLine", -1);
    scan("1001");
    EXPECT_EQ(storedLines(), QStringList{"1001|Kaffe|1|49,9|1"});
    EXPECT_EQ(w().tbProductID.text(), "");
    EXPECT_EQ(w().tbDescription.text(), "");
    EXPECT_EQ(w().tbAmount.text(), "");
}

// The entry line is emptied, not filled again from the product last found
// first: a refill would ask again what the product's fill asked (here a
// discount over 100 %) and be emptied at once. So after a line added, and
// wherever else the line is emptied (a sale closed or reset).
TEST_F(SaleLineTest, EmptyingTheEntryLineAsksNothingAgain)
{
    product("D150", "Rabattvare", 10.0, {{"DefaultDiscount", 150.0}});
    for (const bool dynamic : {true, false}) {
        for (const bool autoNewLine : {true, false}) {
            SCOPED_TRACE(dynamic ? "dynamic look-up" : "look-up on leaving");
            SCOPED_TRACE(autoNewLine ? "emptied after the line" : "emptied by itself");
            gs().UseDynamicFindProduct = dynamic;
            till.setOption("AutoNewLine", autoNewLine ? -1 : 0);
            till.db().Execute("DELETE FROM SalesLines");
            // One message is queued per round, for the fill made by the scan. A refill during the
            // emptying would ask a second time.
            script.expectMessage("Rabatten kan ikke være mer enn 100%.", MsgResult::OK);
            scan("D150");
            if (!autoNewLine)
                LineReset();
            script.verify();
            // The product is still sold, at its full price of 10: the discount of 150% is reported
            // and not applied.
            EXPECT_EQ(storedLines(), QStringList{"D150|Rabattvare|1|10|1"});
            EXPECT_EQ(w().tbProductID.text(), "");
            EXPECT_EQ(w().tbDiscount.text(), "");
            EXPECT_EQ(w().tbPrice.text(), "");
        }
    }
}

TEST_F(SaleLineTest, NothingIsAddedWithoutAProductOrAQuantity)
{
    // A number that finds nothing must not begin a sale either, so the field still reads <new> and
    // no receipt number is used.
    scan("9999");
    EXPECT_TRUE(storedLines().isEmpty());
    EXPECT_EQ(w().tbSalesID.text(), "<new>");

    // The quantity dialog is asked for a quantity 0; still 0 adds nothing.
    w().tbProductID.setText("1001");
    bool cancel = false;
    tbProductID_Validate(cancel);
    w().tbQty.setText("0");
    recorder.take();
    AddSalesLine(0);
    // EditQty is only recorded here and leaves the field at 0, just as an operator would who
    // closes the dialog without a quantity.
    EXPECT_EQ(recorder.take().filter("Edit"), QStringList{"EditQty"});
    EXPECT_TRUE(storedLines().isEmpty());

    // Price 0: the price dialog is asked, and its 0 is taken.
    recorder.replace(routines::EditQty, [this] { w().tbQty.setText("3"); });
    w().tbPrice.setText("0");
    AddSalesLine(0);
    EXPECT_EQ(recorder.take().filter("Edit"), (QStringList{"EditQty", "EditPrice"}));
    EXPECT_EQ(storedLines(), (QStringList{"x|3 x 0|1|0|0", "1001|Kaffe|3|0|1"}));

    // A recalculation re-adds a line without either dialog.
    gs().InRecalc = true;
    w().tbQty.setText("0");
    AddSalesLine(0);
    gs().InRecalc = false;
    EXPECT_TRUE(recorder.take().filter("Edit").isEmpty());
    // The two rows from before plus one: a quantity of 0 gives no detail line, so the recalculated
    // product comes alone.
    EXPECT_EQ(storedLines().size(), 3);
}

TEST_F(SaleLineTest, VatIsTakenOutOfTheAmountByTheProductsRate)
{
    struct Case
    {
        const char *product;
        const char *price;
        double vat;
    };
    // The VAT is the part contained in the price. A rate of 25% gives 100 x 25/125 = 20.00 and 124
    // x 25/125 = 24.80; a rate of 15% gives 100 x 15/115 = 13.04 after rounding.
    for (const Case &c : {Case{"1001", "100,00", 20.00}, Case{"3003", "100,00", 13.04}, Case{"1001", "124,00", 24.80}}) {
        w().tbProductID.setText(c.product);
        bool cancel = false;
        tbProductID_Validate(cancel);
        w().tbPrice.setText(c.price);
        w().tbDiscount.setText("0");
        // The lines all go into one sale, so the VAT total keeps growing and each case has to
        // compare the difference.
        const double before = gs().VatTotal;
        AddSalesLine(0);
        EXPECT_NEAR(gs().LineVat, c.vat, 1e-9) << c.product << " " << c.price;
        EXPECT_NEAR(gs().VatTotal - before, c.vat, 1e-9);
    }
}

TEST_F(SaleLineTest, AReturnedProductGoesBackToStockOnlyWhenTheTillKeepsStockAndTheOperatorSaysSo)
{
    w().tbProductID.setText("1001");
    bool cancel = false;
    tbProductID_Validate(cancel);
    w().tbQty.setText("-1");
    AddSalesLine(0);
    EXPECT_TRUE(script.asked().empty()) << "no stock kept: no question";

    till.setOption("StockNo", 1);
    // The quantity goes back to the product's own after a line, so it has to be set to -1 again
    // before each return.
    w().tbQty.setText("-1");
    script.expectMessage("Skal varen legges inn igjen på lager?", MsgResult::No)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle("Kasse 1");
    AddSalesLine(0);
    script.expectMessage("Skal varen legges inn igjen på lager?", MsgResult::Yes);
    w().tbQty.setText("-1");
    w().tbPrice.setText("-49,90");
    AddSalesLine(0);
    script.verify();
    EXPECT_TRUE(gs().ReturnToStock);
    // A quantity of -1 gives every return a detail row, so the products stand at grid rows 1, 3
    // and 5. In the last one, -1 x -49.90 makes the amount positive.
    EXPECT_EQ(storedLines(),
              (QStringList{"x|-1 x 49,90|1|0|0", "1001|Kaffe|-1|-49,9|1", "x|-1 x 49,90|1|0|0", "1001|Kaffe|-1|-49,9|1",
                           "x|-1 x -49,90|1|0|0", "1001|Kaffe|-1|49,9|2"}));
    EXPECT_EQ(w().GridReceipt.textMatrix(5, 4), "  -") << "a negative price is marked -";
    EXPECT_EQ(w().GridReceipt.textMatrix(3, 4), "  +");
}

TEST_F(SaleLineTest, TheSerialNumberIsAskedForAndAMissingOneIsOnlyWarnedOf)
{
    w().tbProductID.setText("SN");
    bool cancel = false;
    tbProductID_Validate(cancel);
    script.expectInput("Serienummer?", QString("IMEI-1")).withTitle("Serienummer").withDefault("");
    AddSalesLine(0);
    // No value stands for a cancelled input box. The warning follows, but the line is still added,
    // with an empty serial number.
    script.expectInput("Serienummer?", std::nullopt);
    script.expectMessage("Dette produktet skal egentlig ha serienummer...", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    AddSalesLine(0);
    script.verify();
    EXPECT_EQ(till.scalar("SELECT SerialNumber FROM SalesLines WHERE LineNo = 1").toText(), "IMEI-1");
    EXPECT_EQ(till.scalar("SELECT SerialNumber FROM SalesLines WHERE LineNo = 2").toText(), "");
}

TEST_F(SaleLineTest, LinkedProductsFollowInTurnAndACycleAddsEachOnce)
{
    for (const bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic look-up" : "look-up on leaving");
        gs().UseDynamicFindProduct = dynamic;
        till.db().Execute("DELETE FROM SalesLines");
        scan("L1");
        // L1 brings L2 and L2 brings L3, each at its own price. C1 and C2 link to each other, and
        // the chain stops when it gets back to a product already added.
        EXPECT_EQ(storedLines(), (QStringList{"L1|Lenke 1|1|10|1", "L2|Lenke 2|1|20|1", "L3|Lenke 3|1|30|1"}));
        till.db().Execute("DELETE FROM SalesLines");
        scan("C1");
        EXPECT_EQ(storedLines(), (QStringList{"C1|Ring 1|1|10|1", "C2|Ring 2|1|20|1"}));
    }
    // The rows were deleted between the rounds but the totals were not, so both rounds count: 2 x
    // 90 = 180.
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 2 * (10 + 20 + 30 + 10 + 20));
}

TEST_F(SaleLineTest, SubProductsFollowAtPriceZeroOnlyWithTheSetting)
{
    scan("A");
    EXPECT_EQ(storedLines(), QStringList{"A|Sett|1|49,9|1"}) << "SubProducts off";

    till.db().Execute("DELETE FROM SalesLines");
    // Spaces around the 1 do not matter, while the 2 set further down leaves sub-products off.
    gs().SubProducts = QStringLiteral(" 1 ");
    w().tbProductID.setText("A");
    bool cancel = false;
    tbProductID_Validate(cancel);
    // The quantity of A multiplies its parts. One A brings 3 of B and 1 of C, so two bring 6 and
    // 2, and the detail text shows the 2 as a factor.
    w().tbQty.setText("2,00");
    AddSalesLine(0);
    // A itself in its structure is passed over.
    EXPECT_EQ(storedLines(), (QStringList{"x|2,00 x 49,90|1|0|0", "A|Sett|2|99,8|1", "x|6,00 x 2,00 x 0,00|1|0|0",
                                          "B|Del B i sett|6|0|1", "x|2,00 x 2,00 x 0,00|1|0|0",
                                          "C|Del C i sett|2|0|1"}));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE Long4 = 2").toInteger(), 2);
    EXPECT_EQ(w().GridReceipt.textMatrix(w().GridReceipt.rows() - 1, 4), "  s");
    // The 49.90 comes from the A scanned first, whose row has since been deleted. The parts are
    // sold at price 0 and add nothing.
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 49.90 + 99.80) << "only A's amount reaches the totals";
    EXPECT_FALSE(gs().AddingSubProduct);

    gs().SubProducts = QStringLiteral("2");
    till.db().Execute("DELETE FROM SalesLines");
    scan("A");
    EXPECT_EQ(storedLines().size(), 1);
}

TEST_F(SaleLineTest, ALineThatCannotBeStoredIsReportedAndNotCounted)
{
    w().tbProductID.setText("SN");
    bool cancel = false;
    tbProductID_Validate(cancel);
    // A serial number of 300 characters does not fit its column, so the write of the row itself
    // fails, after the question has been answered.
    script.expectInput("Serienummer?", QString(300, QLatin1Char('7')));
    script.expectMessage("3163 - ", MsgResult::OK).withIcon(MsgIcon::None).withTitle("BrastelPOS");
    AddSalesLine(0);
    script.verify();
    EXPECT_TRUE(storedLines().isEmpty());
    EXPECT_EQ(openSale().amountDue(), 0);
    EXPECT_EQ(gs().VatTotal, 0);
    EXPECT_EQ(w().tbTotalAmount.text(), "0,00");
    EXPECT_EQ(w().GridReceipt.rows(), 0);

    // The entry line still holds the product after the failure, so AddSalesLine can be called
    // again without filling it first.
    script.expectInput("Serienummer?", QString("OK-1"));
    AddSalesLine(0);
    EXPECT_EQ(storedLines(), QStringList{"SN|Telefon|1|999|1"});
    EXPECT_EQ(w().tbTotalAmount.text(), "999,00");
}

// The ways a line can be refused. A refused line leaves nothing: no row in
// SalesLines (its detail line neither), no grid row, no line number or
// receipt number used, the totals as they were; a product refused brings
// none of the products that follow it. Each case ends with the rows that
// stand; a good line added after it takes the next number.
class RefusedLine;

struct Refusal
{
    const char *name;
    // The running test is passed in, so a case can queue answers, change the till and fill fields.
    // The class is declared beforehand because it in turn takes Refusal as its parameter type.
    std::function<void(RefusedLine &)> act;
    QStringList stored; // as SaleScreenTest::storedLines gives them
    double due;
};

// The using declarations make the fixture's members public. The cases in the table are lambdas
// outside the class and could not reach them otherwise.
class RefusedLine : public test::SaleScreenTest, public ::testing::WithParamInterface<Refusal>
{
public:
    using SaleScreenTest::product;
    using SaleScreenTest::scan;
    using SaleScreenTest::script;
    using SaleScreenTest::till;
    using SaleScreenTest::w;

    // The entry line filled for a product as the operator would, then Enter.
    void enterWithQty(const char *product, const char *qty)
    {
        w().tbProductID.setText(product);
        bool cancel = false;
        tbProductID_Validate(cancel);
        // The quantity is set after the validation, which would otherwise replace it with the
        // product's own.
        w().tbQty.setText(qty);
        AddSalesLine(0);
    }
};

const QString TooLong(300, QLatin1Char('7'));

const Refusal refusals[] = {
    {"ABarCodeScannedIntoTheQuantity",
     [](RefusedLine &t) {
         // A bar code read as a quantity makes an amount of 7040000000011 x 49.90, far more than a
         // line can hold.
         t.script.expectMessage("3349 - Beløpet", MsgResult::OK);
         t.enterWithQty("1001", "7040000000011");
         EXPECT_EQ(t.w().tbQty.text(), "1,00") << "the quantity goes with the refused line";
         EXPECT_EQ(t.w().tbProductID.text(), "1001");
     },
     {}, 0},
    {"AQuantitySetByHandGoesWithTheLineItWasRefusedFor",
     [](RefusedLine &t) {
         // F6 99999999, then a scan: refused; the next scan is sold with
         // its own quantity, not refused the same way.
         t.script.expectForm<FrmEditValue>("frmEditValue", [](FrmEditValue &f) { f.typeKeys("99999999\r"); });
         // The answer must be queued before EditQty opens the form. The quantity typed there is
         // kept for the next product, so the refusal comes at the scan and must also clear
         // QtyEdited.
         EditQty();
         t.script.expectMessage("3349 - ", MsgResult::OK);
         t.scan("1001");
         EXPECT_FALSE(gs().QtyEdited);
     },
     {}, 0},
    {"ASerialNumberItsRowCannotHold",
     [](RefusedLine &t) {
         t.script.expectInput("Serienummer?", TooLong);
         t.script.expectMessage("3163 - ", MsgResult::OK);
         // A quantity of 2 calls for a detail line, so this case also shows that the detail line
         // goes when its product cannot be stored.
         t.enterWithQty("SN", "2");
     },
     {}, 0},
    {"AProductRefusedBringsNeitherItsLinkedProductsNorItsSubProducts",
     [](RefusedLine &t) {
         gs().SubProducts = QStringLiteral("1");
         t.script.expectMessage("3349 - ", MsgResult::OK);
         // One message is expected for A and one for L1. Were their parts or linked products still
         // added, rows would be left behind.
         t.enterWithQty("A", "99999999999");
         t.script.expectMessage("3349 - ", MsgResult::OK);
         t.enterWithQty("L1", "99999999999");
     },
     {}, 0},
    {"ASubProductRefusedLeavesTheProductItBelongsTo",
     [](RefusedLine &t) {
         gs().SubProducts = QStringLiteral("1");
         // SN becomes a third part of A with a quantity of 2, so it would have a detail row as
         // well. B and C, added before it, stay.
         t.till.insert("SubProducts", {{"ID", 4}, {"ProductID", "A"}, {"SubProductID", "SN"}, {"Description", "Del SN"},
                                       {"Factor", 1.0}, {"DefaultQty", 2.0}});
         t.script.expectInput("Serienummer?", TooLong);
         t.script.expectMessage("3163 - ", MsgResult::OK);
         t.enterWithQty("A", "1");
     },
     {"A|Sett|1|49,9|1", "x|3,00 x 0,00|1|0|0", "B|Del B i sett|3|0|1", "C|Del C i sett|1|0|1"}, 49.90},
    {"ALinkedProductRefusedLeavesTheProductItFollows",
     [](RefusedLine &t) {
         t.product("LS", "Lader", 100.0, {{"LinkedProductID", "SN"}});
         // With 2 as its own quantity, the linked SN would get a detail row, and that must not be
         // left standing after LS.
         t.till.db().Execute("UPDATE Products SET DefaultQty = 2 WHERE ID = 'SN'");
         t.script.expectInput("Serienummer?", TooLong);
         t.script.expectMessage("3163 - ", MsgResult::OK);
         t.scan("LS");
     },
     {"LS|Lader|1|100|1"}, 100},
    {"ARecalculatedLineRefusedKeepsWhatItWasSoldWith",
     [](RefusedLine &t) {
         t.enterWithQty("1001", "2");
         // A "discount" that raises every price far past what a line holds.
         t.script.expectMessage("3349 - ", MsgResult::OK);
         DistributeDiscountAmount(-1e12);
     },
     {"x|2,00 x 49,90|1|0|0", "1001|Kaffe|2|99,8|1"}, 99.80},
};

// Every case of the table runs through this one check. It compares rows, grid, totals and sale
// number with what should stand, then adds a line that must succeed.
TEST_P(RefusedLine, LeavesNothing)
{
    const Refusal &c = GetParam();
    c.act(*this);
    script.verify();
    EXPECT_EQ(storedLines(), c.stored);
    EXPECT_EQ(w().GridReceipt.rows(), c.stored.size()) << "a row on the screen for each stored row";
    EXPECT_NEAR(openSale().amountDue(), c.due, 1e-9);
    EXPECT_NEAR(gs().SaleTotal, c.due, 1e-9);
    EXPECT_EQ(w().tbTotalAmount.text(), formatFixed(c.due, 2));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales").toInteger(), c.stored.isEmpty() ? 0 : 1)
        << "a refused first line begins no sale";
    EXPECT_EQ(w().tbSalesID.text(), c.stored.isEmpty() ? "<new>" : "1000");

    // The next line follows the rows that stand, in the sale they stand in.
    scan("1001");
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    const qint64 lastLine = till.scalar("SELECT MAX(LineNo) FROM SalesLines").toInteger();
    // The number is padded to three digits, so 1 is compared as 001. The newest grid row must
    // carry the same number as the newest stored row.
    EXPECT_EQ(w().GridReceipt.textMatrix(w().GridReceipt.rows() - 1, 0), QString("%1").arg(lastLine, 3, 10, QChar('0')));
    // Exactly one more row also shows that the scan was sold with quantity 1: a quantity left over
    // from the refused line would have added a detail row.
    EXPECT_EQ(storedLines().size(), c.stored.size() + 1);
    EXPECT_EQ(w().GridReceipt.rows(), c.stored.size() + 1);
}

// The first argument is left empty, so the suite gets no prefix. The case names become test names,
// so they must be unique and hold letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(, RefusedLine, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// However the line's Enter ends (added, refused, left without a quantity,
// nothing found) and whenever the keys are handed back to the entry line,
// the product field offers its number selected: the next scan replaces it.
TEST_F(SaleLineTest, EveryRoadBackToTheProductFieldOffersItsNumberSelected)
{
    // With a default quantity of 0, Enter on this product ends without adding a line.
    product("W", "Kaffe, kopp", 34.50, {{"DefaultQty", 0.0}});
    struct Road
    {
        const char *name;
        const char *typed;
        std::function<void()> before;
        std::function<void()> after;
    };
    const Road roads[] = {
        {"added", "1001\r", [] {}, [] {}},
        {"refused", "2002\r",
         [this] {
             // The flag marks the quantity as set by hand, so looking up 2002 keeps the huge value
             // instead of filling in the product's own.
             gs().QtyEdited = true;
             w().tbQty.setText("99999999999");
             script.expectMessage("3349 - Beløpet", MsgResult::OK);
         },
         [] {}},
        {"left without a quantity", "W\r", [] {}, [] {}},
        {"not found", "9999\r", [] {}, [] {}},
        {"handed back after a box", "3003", [] {}, [] { openSale().focusEntry(); }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        // The entry line is emptied before the road's own preparation, as emptying it later would
        // wipe the quantity that the refused case sets.
        LineReset();
        w().tbProductID.SetFocus();
        road.before();
        w().typeKeys(road.typed);
        road.after();
        script.verify();
        const QString number = QString(road.typed).remove('\r');
        EXPECT_EQ(w().tbProductID.text(), number);
        EXPECT_EQ(w().tbProductID.selText(), number);
        // Typing replaces a selection. Without one, 1003 typed after 1001 would leave 10011003 in
        // the field.
        w().typeKeys("1003");
        EXPECT_EQ(w().tbProductID.text(), "1003") << "the next scan replaces the number";
    }
}

TEST_F(SaleLineTest, AClosedSaleIsLeftAndTheLineStartsTheNext)
{
    scan("1001");
    // The flag is set by hand and CloseSale is not run, so the old sale's line and totals are
    // still there when the next line comes.
    gs().SaleClosed = true;
    w().tbTotalAmount.setText("0,00");
    w().tbProductID.setText("2002");
    bool cancel = false;
    tbProductID_Validate(cancel);
    AddSalesLine(0);
    // This is the receipt number that follows 1000, not the product 1001 scanned above.
    EXPECT_EQ(w().tbSalesID.text(), "1001");
    EXPECT_FALSE(gs().SaleClosed);
    EXPECT_EQ(w().GridReceipt.rows(), 2);
    // The 49.90 of the sale left behind is not included.
    EXPECT_DOUBLE_EQ(openSale().amountDue(), 250);
}

} // namespace
} // namespace br
