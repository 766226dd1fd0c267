/*
 * Checks how the product number field fills the sale screen's entry line. A test sets fields on
 * the form w() and flags in the shared state gs(), then calls tbProductID_Validate or
 * CalcLineAmount, or types keys, and reads the fields back. Form and state live on through a test,
 * so later steps build on what earlier ones left. Fields are compared as texts, which checks
 * rounding and the decimal comma together with the value.
 */
#include "SaleScreenFixture.h"

namespace br {
namespace {

using ProductEntryTest = test::SaleScreenTest;

// The expected lists below follow this order: number, description, factor, quantity, price,
// discount, amount.
QStringList entryLine(FrmMain &w)
{
    return {w.tbProductID.text(), w.tbDescription.text(), w.tbFactor.text(), w.tbQty.text(),
            w.tbPrice.text(),     w.tbDiscount.text(),    w.tbAmount.text()};
}

TEST_F(ProductEntryTest, ANumberABarCodeAndAScanCodeFillTheEntryLineWhenTheFieldIsLeft)
{
    const QStringList kaffe{"1001", "Kaffe", "1,00", "1,00", "49,90", "0,00", "49,90"};
    // The first three entries leave a number in the field, without asterisks; S-KAFFE is replaced
    // by the product number 1001.
    for (const char *typed : {"1001", "7040000000011", "*7040000000011*", "S-KAFFE"}) {
        // Without the reset the line would still read Kaffe from the round before, and the check
        // for an empty description would fail.
        resetFrmMain();
        w().tbProductID.setText(typed);
        EXPECT_EQ(w().tbDescription.text(), "") << typed << ": nothing is looked up while typing";
        bool cancel = false;
        tbProductID_Validate(cancel);
        EXPECT_TRUE(gs().ProductFound) << typed;
        QStringList expected = kaffe;
        expected[0] = QString::fromLatin1(typed).remove('*') == "S-KAFFE" ? "1001" : QString(typed).remove('*');
        EXPECT_EQ(entryLine(w()), expected) << typed;
        EXPECT_FALSE(w().tbFactor.visible());
    }
}

TEST_F(ProductEntryTest, AsterisksAroundAScannedCodeAreStripped)
{
    // Stripping starts only at an asterisk in first place and keeps the text up to the next one:
    // "*47*11*" leaves 47, and the blank after "*4711*" goes too. "4711*" and " *4711*" begin
    // otherwise and stay as typed.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"*4711*", "4711"}, {"*4711", "4711"}, {"**", ""}, {"*", ""}, {"*47*11*", "47"}, {"*4711* ", "4711"},
        {"4711*", "4711*"}, {" *4711*", " *4711*"}};
    for (const auto &[typed, left] : cases) {
        w().tbProductID.setText(typed);
        bool cancel = false;
        tbProductID_Validate(cancel);
        EXPECT_EQ(w().tbProductID.text(), left) << typed;
    }
}

TEST_F(ProductEntryTest, DynamicLookUpFillsTheLineAtEveryKeystrokeThatNamesAProduct)
{
    // Both numbers begin 1001, so typing it passes a product at 1 and 10, none at 100, and Kaffe
    // at 1001.
    product("1", "En", 1.0);
    product("10", "Ti", 10.0);
    gs().UseDynamicFindProduct = true;
    w().tbProductID.SetFocus();
    w().typeKeys("10");
    EXPECT_EQ(w().tbDescription.text(), "Ti");
    w().typeKeys("0");
    EXPECT_FALSE(gs().ProductFound) << "100 is no product";
    EXPECT_EQ(w().tbDescription.text(), "Ti") << "a failed look-up leaves the line as it was";
    w().typeKeys("1");
    EXPECT_EQ(w().tbDescription.text(), "Kaffe");

    // Emptying the field keeps the product found and fills the line again from it.
    w().tbPrice.setText("1,00");
    // The price of 1,00 is a marker: 49,90 coming back shows that the line was filled again.
    w().tbProductID.setText("");
    EXPECT_TRUE(gs().ProductFound);
    EXPECT_EQ(w().tbPrice.text(), "49,90");

    // Leaving the field looks nothing up a second time.
    w().tbProductID.setText("2002");
    // The first row is a marker too: a new search for 2002 in this recordset would move it away.
    gs().rsProducts->MoveFirst();
    const QString first = gs().rsProducts->value("ID").toText();
    bool cancel = false;
    tbProductID_Validate(cancel);
    EXPECT_EQ(gs().rsProducts->value("ID").toText(), first);
}

TEST_F(ProductEntryTest, TheCustomersPriceGroupsTotalDiscountAndTheFactorShapeTheLine)
{
    // Customer 10 has price group 4 and 10 % discount: the matrix price with VAT, the customer's discount.
    w().tbCustNo.setText("10");
    w().tbTotDcP.setText("10");
    w().tbProductID.setText("3003");
    bool cancel = false;
    tbProductID_Validate(cancel);
    // 18,40 less 10 % is 18,40 - 1,84 = 16,56.
    EXPECT_EQ(entryLine(w()), (QStringList{"3003", "Te", "1,00", "1,00", "18,40", "10,00", "16,56"}));
    EXPECT_DOUBLE_EQ(gs().MatrixPrice, 18.4);

    // Without the customer: the product's price and default discount.
    w().tbCustNo.setText("20");
    w().tbTotDcP.setText("0");
    tbProductID_Validate(cancel);
    // The same number validated again gives a new line: 20,00 less 5 % is 19,00.
    EXPECT_EQ(entryLine(w()), (QStringList{"3003", "Te", "1,00", "1,00", "20,00", "5,00", "19,00"}));

    // A factor of 2,5 shows the factor field and multiplies the amount.
    w().tbProductID.setText("2002");
    tbProductID_Validate(cancel);
    EXPECT_EQ(entryLine(w()), (QStringList{"2002", "Planke", "2,50", "1,00", "100,00", "0,00", "250,00"}));
    EXPECT_TRUE(w().tbFactor.visible());
    EXPECT_TRUE(w().lblFactor.visible());
}

TEST_F(ProductEntryTest, FieldsSetByHandSurviveAndASubProductIsPricedZero)
{
    gs().PriceEdited = true;
    gs().QtyEdited = true;
    w().tbPrice.setText("12,346");
    w().tbQty.setText("2,00");
    w().tbProductID.setText("1001");
    bool cancel = false;
    tbProductID_Validate(cancel);
    // The edit flags make the look-up keep both fields. The amount uses the rounded price: 2 x
    // 12,35 = 24,70, where 12,346 would have given 24,69.
    EXPECT_EQ(w().tbPrice.text(), "12,35") << "a hand-set price is kept and rounded";
    EXPECT_EQ(w().tbQty.text(), "2,00");
    EXPECT_EQ(w().tbAmount.text(), "24,70");

    // The edit flags are still set, so this shows that a sub-product's zero price overrules a
    // price set by hand.
    gs().AddingSubProduct = true;
    tbProductID_Validate(cancel);
    EXPECT_EQ(w().tbPrice.text(), "0,00");
    EXPECT_EQ(w().tbDiscount.text(), "0,00");
    EXPECT_EQ(w().tbCostPrice.text(), "0,00");
    EXPECT_EQ(w().tbAmount.text(), "0,00");
}

TEST_F(ProductEntryTest, StockTextDescriptionAndItsTabStop)
{
    bool cancel = false;
    w().tbProductID.setText("1001");
    tbProductID_Validate(cancel);
    EXPECT_EQ(w().StatusBar.panel(1).text, "") << "a till without stock leaves the panel alone";

    till.setOption("StockNo", 1);
    tbProductID_Validate(cancel);
    EXPECT_EQ(w().StatusBar.panel(1).text, "4 på lager.");
    EXPECT_FALSE(w().tbDescription.tabStop()) << "a product with a description: Tab passes the field";

    product("NODESC", "", 5.0);
    // Emptied by hand, because the field still holds the text of the product before.
    w().tbDescription.setText("");
    w().tbProductID.setText("NODESC");
    tbProductID_Validate(cancel);
    EXPECT_EQ(w().tbDescription.text(), "");
    EXPECT_TRUE(w().tbDescription.tabStop()) << "the operator is to write a description";
}

TEST_F(ProductEntryTest, TheLineAmountFollowsQuantityPriceAndDiscount)
{
    struct Case
    {
        const char *factor, *qty, *price, *discount, *amount;
    };
    // An empty factor counts as 1 like a zero. The first row is 49,90 less 10 % = 44,91, times 2 =
    // 89,82; the third is 2,5 x 2 x 10 = 50, halved to 25,00.
    const Case cases[] = {
        {"", "2,00", "49,90", "10,00", "89,82"},    // the discount of each unit
        {"0", "3", "10", "0", "30,00"},             // factor 0 counts as 1
        {"2,5", "2", "10", "50", "25,00"},
        {"", "-1", "49,90", "0", "-49,90"},
        {"", "", "49,90", "0", "kept"},             // an empty quantity is no number
        {"", "2", "abc", "0", "kept"},
    };
    for (const Case &c : cases) {
        // A marker that survives only if CalcLineAmount writes nothing, as when quantity or price
        // is no number.
        w().tbAmount.setText("kept");
        w().tbFactor.setText(c.factor);
        w().tbQty.setText(c.qty);
        w().tbPrice.setText(c.price);
        w().tbDiscount.setText(c.discount);
        CalcLineAmount();
        EXPECT_EQ(w().tbAmount.text(), c.amount) << c.qty << " x " << c.price << " - " << c.discount;
    }
}

TEST_F(ProductEntryTest, GettingTheFocusSelectsTheNumberWithoutItsTrailingBlanks)
{
    w().tbProductID.setText("1001  ");
    // The focus has to leave the field first, so that the next call is a real arrival.
    w().tbQty.SetFocus();
    w().tbProductID.SetFocus();
    EXPECT_EQ(w().tbProductID.selStart(), 0);
    EXPECT_EQ(w().tbProductID.selLength(), 4);
}

} // namespace
} // namespace br
