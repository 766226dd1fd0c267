/*
 * Tests the crediting of goods already sold, either one line picked in the receipt grid with Enter
 * or a whole earlier sale fetched with F5. The tests work through the fields and keys of the
 * screen and read the outcome back from the entry line, the grid and the SalesLines table. A
 * question or message is scripted before the key that brings it up. Both ways depend on
 * UseDynamicFindProduct: with it off, no line is credited.
 */
#include "sales/Codes.h"
#include "sale/Credit.h"
#include "SaleScreenFixture.h"
#include "salemodel/SaleModel.h"

namespace br {
namespace {

// The sale screen with the crediting routines and the dynamic product search on.
class CreditTest : public test::SaleScreenTest
{
protected:
    CreditTest()
    {
        recorder.replace(routines::CreditGridLine, &br::CreditGridLine);
        recorder.replace(routines::CreditPreviousSale, &br::CreditPreviousSale);
        gs().UseDynamicFindProduct = true;
    }

    // Writes a row straight into SalesLines and leaves the grid alone, so a row that must be
    // visible there needs its own addItem. The cost price 7,00 and the ending "solgt" differ from
    // the 20,00 and "Kaffe" of a line sold on the screen, which lets a test tell where a value was
    // taken from.
    void storedLine(qint64 salesID, qint64 lineNo, const char *productID, double qty, double price, double discount,
                    double amount, int transType, const test::Fields &more = {})
    {
        test::Fields fields{{"SalesID", salesID}, {"LineNo", lineNo},     {"ProductID", productID},
                      {"Description", QString(productID) + " solgt"},  {"Factor", 1.0},
                      {"Qty", qty},         {"Price", price},       {"Discount", discount},
                      {"Amount", amount},   {"CostPrice", 7.0},     {"TransType", transType}};
        fields.insert(fields.end(), more.begin(), more.end());
        till.insert("SalesLines", fields);
    }

    // The product rows of the open sale: "ProductID|Qty|Price|Discount|Amount|TransType|Long4".
    QStringList productRows()
    {
        QStringList out;
        auto rs = till.db().OpenRecordset(
            "SELECT * FROM SalesLines WHERE (TransType = 1 OR TransType = 2) AND SalesID = ? ORDER BY LineNo",
            {Value(w().tbSalesID.text())}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (const char *column : {"ProductID", "Qty", "Price", "Discount", "Amount", "TransType", "Long4"})
                cells << rs->value(column).toText();
            out << cells.join('|');
        }
        return out;
    }

    QStringList entryLine()
    {
        QStringList out;
        for (TextBox *t : {&w().tbProductID, &w().tbDescription, &w().tbFactor, &w().tbQty, &w().tbDiscount,
                           &w().tbPrice, &w().tbCostPrice, &w().tbAmount})
            out << t->text();
        return out;
    }
};

TEST_F(CreditTest, EnterOnAProductLineOfTheGridFillsTheEntryLineWithTheOppositeQuantity)
{
    scan("2002");                 // lines 1 (detail) and 2
    w().tbProductID.setText("1001");
    w().tbQty.setText("2,00");
    AddSalesLine(0);              // lines 3 (detail) and 4
    storedLine(w().tbSalesID.text().toLongLong(), 5, "1001", -1, 49.90, 0, -49.90, code(TransTypeCode::ReturnToStock));
    w().GridReceipt.addItem("005\t1001\tKaffe\t   -49,90\t  -");
    // Counts the whole table, so an added detail row would be noticed too, which productRows()
    // leaves out.
    const qint64 rowsBefore = till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger();

    struct Case
    {
        const char *name;
        int gridRow;
        bool dynamic;
        std::optional<MsgResult> answer; // nullopt: not asked
        QStringList entry;
    };
    const QStringList untouched{"", "", "", "", "", "", "", ""};
    const Case cases[] = {
        {"Yes", 3, true, MsgResult::Yes, {"1001", "Kaffe", "1,00", "-2,00", "0,00", "49,90", "20,00", "99,80"}},
        {"No", 3, true, MsgResult::No, {"1001", "Kaffe", "1,00", "2,00", "0,00", "49,90", "20,00", "99,80"}},
        {"a returned line", 4, true, MsgResult::Yes,
         {"1001", "1001 solgt", "1,00", "1,00", "0,00", "49,90", "7,00", "-49,90"}},
        {"a detail line", 2, true, std::nullopt, untouched},
        {"dynamic search off", 3, false, std::nullopt, untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset a case that must leave the entry line blank would find the values of
        // the case before it.
        LineReset();
        gs().UseDynamicFindProduct = c.dynamic;
        w().GridReceipt.setRow(c.gridRow);
        w().GridReceipt.SetFocus();
        if (c.answer)
            script.expectMessage("Skal linjen krediteres (antall ganges med -1)?", *c.answer)
                .withButtons(MsgButtons::YesNo)
                .withIcon(MsgIcon::Question)
                .withTitle("Kasse 1");
        w().typeKeys("\r");
        script.verify();
        EXPECT_EQ(entryLine(), c.entry);
        EXPECT_EQ(w().GridReceipt.row(), w().GridReceipt.rows() - 1) << "the last row is current";
        EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), rowsBefore) << "nothing is added";
        if (c.answer) {
            EXPECT_EQ(w().activeControl(), &w().tbProductID);
        }
    }

    // The operator adds the credited line with Enter.
    gs().UseDynamicFindProduct = true;
    w().GridReceipt.setRow(3);
    w().GridReceipt.SetFocus();
    script.expectMessage("Skal linjen krediteres", MsgResult::Yes);
    w().typeKeys("\r");
    // The first Enter only fills the entry line and moves to the product field; this one adds the
    // line. The amount is worked out anew there: -2 x 49,90 = -99,8, not the 99,80 that was
    // offered.
    w().typeKeys("\r");
    EXPECT_EQ(productRows().last(), "1001|-2|49,9|0|-99,8|1|");
}

// A price set by hand (F7) for an entry line that was never added, then a
// line credited: a product number typed over the offered one is sold at its
// own price and quantity, not at the credited line's.
TEST_F(CreditTest, AProductTypedOverTheCreditedOneComesWithItsOwnValues)
{
    scan("1001");
    w().tbQty.setText("3,00");
    gs().QtyEdited = true;
    w().tbPrice.setText("7,90");
    gs().PriceEdited = true;
    gs().PriceSetForLine = true;
    w().GridReceipt.setRow(w().GridReceipt.rows() - 1);
    w().GridReceipt.SetFocus();
    script.expectMessage("Skal linjen krediteres", MsgResult::Yes);
    w().typeKeys("\r");
    script.verify();
    EXPECT_EQ(w().tbPrice.text(), "49,90") << "the credited line's price is offered";
    // A price of 7,90 or 49,90 in this row would mean that an edited price outlived the product
    // change, and a quantity of 3 or -1 the same for the quantity.
    scan("L3");
    EXPECT_EQ(productRows().last(), "L3|1|30|0|30|1|");
}

// An earlier sale: 1001 twice at 10 %, a linked chain L1 -> L2 -> L3 as it
// was sold, the set A with its part B, a text line and the cash tender.
class CreditPreviousSaleTest : public CreditTest
{
protected:
    CreditPreviousSaleTest()
    {
        // With this setting a sale of L1 or A brings its linked products or parts along. The
        // copies must not do so, since sale 500 already holds those as lines of their own.
        gs().SubProducts = QStringLiteral("1");
        till.insert("Sales", {{"ID", 500}, {"RevID", 500}, {"CustomerID", 10}, {"SalesType", 1}});
        storedLine(500, 1, "1001", 2, 49.90, 10, 89.82, 1);
        storedLine(500, 2, "L1", 1, 10, 0, 10, 1);
        storedLine(500, 3, "L2", 1, 20, 0, 20, 1);
        storedLine(500, 4, "L3", 1, 30, 0, 30, 1);
        storedLine(500, 5, "A", 1, 49.90, 0, 49.90, 1);
        storedLine(500, 6, "B", 3, 0, 0, 0, 1, {{"Long4", 2}});
        storedLine(500, 7, "SUBTOTAL", 1, 0, 0, 249.62, 0);
        storedLine(500, 8, "Kontant", -1, 249.62, 0, -249.62, 10);
    }
};

TEST_F(CreditPreviousSaleTest, F5CopiesTheProductLinesWithOppositeQuantitiesAndTheCustomer)
{
    script.expectInput("Salg som skal krediteres?:", QString("500")).withTitle("Kasse 1").withDefault("500");
    w().typeKey(keyF(5));
    script.verify();
    // Each line once: no linked product or part is added to the copies.
    EXPECT_EQ(productRows(), (QStringList{"1001|-2|49,9|10|-89,82|1|", "L1|-1|10|0|-10|1|", "L2|-1|20|0|-20|1|",
                                          "L3|-1|30|0|-30|1|", "A|-1|49,9|0|-49,9|1|", "B|-3|0|0|0|1|2"}));
    EXPECT_EQ(w().tbCustNo.text(), "10");
    EXPECT_EQ(w().tbCustNm.text(), "Hansen AS");
    // The customer's 10 % is shown but not laid on the copies: L1 comes back at -10, not -9.
    EXPECT_EQ(w().tbTotDcP.text(), "10");
    // This is the sum of the copied lines, -89,82 - 10 - 20 - 30 - 49,90 + 0. A copied tender line
    // would shift it, although productRows() would not show one.
    EXPECT_NEAR(openSale().amountDue(), -199.72, 1e-9);
    EXPECT_EQ(w().tbProductID.text(), "") << "the entry line is reset";
    EXPECT_EQ(w().activeControl(), &w().tbProductID);

    // Nothing stops a second credit of the same sale once nothing is to be paid.
    script.expectInput("Salg som skal krediteres?:", QString("500"));
    // The amount due is negative now, which does not count as something to pay, so the question
    // comes again and six more rows join the first six.
    w().typeKey(keyF(5));
    EXPECT_EQ(productRows().size(), 12);
}

TEST_F(CreditPreviousSaleTest, F5DoesNothingWhileSomethingIsToPayOrWithoutAReceiptNumber)
{
    scan("1001");
    script.expectMessage("Salget må avsluttes før du kan angre.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    w().typeKey(keyF(5));
    script.verify();

    // Only the text of the total is changed and the line of 1001 stays in the sale; that is enough
    // to get past the refusal and on to the question.
    w().tbTotalAmount.setText("0,00");
    // In turn a cancelled question, an empty answer, a word, zero and a negative number; none of
    // them may add a line or set a customer.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("fem"),
          std::optional<QString>("0"), std::optional<QString>("-500")}) {
        script.expectInput("Salg som skal krediteres?:", answer);
        w().typeKey(keyF(5));
        script.verify();
    }
    EXPECT_EQ(productRows(), QStringList{"1001|1|49,9|0|49,9|1|"});
    EXPECT_EQ(w().tbCustNo.text(), "");
}

TEST_F(CreditPreviousSaleTest, WithoutTheDynamicSearchOnlyTheCustomerIsTakenOver)
{
    // Overrides what the CreditTest constructor switched on. The customer of sale 500 is still
    // taken over, so that step does not hang on the lines being copied.
    gs().UseDynamicFindProduct = false;
    script.expectInput("Salg som skal krediteres?:", QString("500"));
    w().typeKey(keyF(5));
    EXPECT_EQ(w().tbSalesID.text(), "<new>") << "no line, no sale";
    EXPECT_EQ(w().tbCustNm.text(), "Hansen AS");
}

} // namespace
} // namespace br
