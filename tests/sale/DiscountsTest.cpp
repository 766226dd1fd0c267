/*
 * Tests pricing a stored sale again and spreading a total discount over it, as an amount or a
 * percentage. RecalcSale is reached through a customer change or Ctrl+Y, the discounts through
 * Ctrl+F9 and Ctrl+Shift+F9, which ask for a figure first; some tests call the routines directly.
 * When lines are changed they are added again under new line numbers and the old rows disappear,
 * so the numbers in the expected rows tell whether a run touched the sale. Once something is paid,
 * the routines refuse.
 */
#include "sale/Discounts.h"
#include "SaleScreenFixture.h"
#include "salemodel/SaleModel.h"

namespace br {
namespace {

// The sale screen with the recalculation and the total discounts of the
// till, prices held with VAT. Products at 100,00 each; customer 20 ("Berg",
// no discount of its own) has prices of its own for some of them.
class DiscountsTest : public test::SaleScreenTest
{
protected:
    DiscountsTest()
    {
        recorder.replace(routines::RecalcSale, &br::RecalcSale);
        recorder.replace(routines::AskDiscountAmount, &br::AskDiscountAmount);
        recorder.replace(routines::AskDiscountPercent, &br::AskDiscountPercent);
        till.setOption("GrossPrices", -1);
        for (const char *id : {"CHEAP", "DEAR", "FREE", "ZERO", "GONE", "R1", "R2"})
            product(id, id, 100.0);
        rule("CHEAP", 80, 0);
        rule("DEAR", 120, 0);
        rule("FREE", 100, 100);
        rule("R1", 120, 0);
        rule("R2", 80, 0);
    }

    void rule(const char *productNo, double price, double discount)
    {
        // Only the product and customer 20 are filled in as keys. The other keys and both dates
        // stay 0 and the rule still applies, as CHEAP at 80 shows.
        till.insert("PriceMatrix", {{"ProdNo", productNo}, {"CustNo", 20}, {"CustPrGr", 0}, {"CustPrG2", 0},
                                    {"ProdPrGr", 0}, {"ProdPrG2", 0}, {"R1", 0}, {"R2", 0}, {"R3", 0}, {"R4", 0},
                                    {"R5", 0}, {"R6", 0}, {"FrDt", 0}, {"ToDt", 0}, {"SalePr", price},
                                    {"SaleDcP", discount}, {"Fixed", 0}});
    }

    // Sells a product with the quantity, price and discount typed in.
    void sell(const QString &productNo, const char *qty = "1", const char *price = nullptr, const char *discount = nullptr)
    {
        w().tbProductID.setText(productNo);
        bool cancel = false;
        // Validation fills in the product's own values, so quantity, price and discount have to be
        // typed after it or they would be overwritten.
        tbProductID_Validate(cancel);
        w().tbQty.setText(qty);
        if (price)
            w().tbPrice.setText(price);
        if (discount)
            w().tbDiscount.setText(discount);
        AddSalesLine(0);
    }

    // The product rows of the sale: "LineNo ProductID|Qty|Price|Discount|Amount".
    QStringList productRows()
    {
        QStringList out;
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines WHERE TransType = 1 OR TransType = 2 ORDER BY LineNo",
                                          std::vector<Value>{}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (const char *column : {"ProductID", "Qty", "Price", "Discount", "Amount"})
                cells << rs->value(column).toText();
            out << rs->value("LineNo").toText() + " " + cells.join('|');
        }
        return out;
    }

    // What is stored matches the grid: each numbered row of the grid is the stored line of that number.
    void expectStoredAsShown()
    {
        QStringList shown;
        // Column 0 holds the line number with leading zeros, so "005" is compared as 5, and column
        // 2 the description. Rows without a number are skipped, as they have no stored line of
        // their own.
        for (int r = 0; r < w().GridReceipt.rows(); ++r) {
            const QString number = w().GridReceipt.textMatrix(r, 0).trimmed();
            if (!number.isEmpty())
                shown << QString::number(number.toInt()) + " " + w().GridReceipt.textMatrix(r, 2);
        }
        QStringList stored;
        auto rs = till.db().OpenRecordset("SELECT LineNo, Description FROM SalesLines ORDER BY LineNo",
                                          std::vector<Value>{}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            stored << rs->value(0).toText() + " " + rs->value(1).toText();
        EXPECT_EQ(stored, shown);
    }
};

TEST_F(DiscountsTest, ACustomerChangePricesTheSaleAgainWithoutRaisingALine)
{
    sell("CHEAP");                       // 1
    sell("DEAR");                        // 2
    sell("ZERO");                        // 3
    sell("FREE");                        // 4
    sell("R1", "-1");                    // 5, 6: detail and line
    sell("R2", "-1");                    // 7, 8
    sell("GONE");                        // 9
    till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 10}, {"ProductID", "SUBTOTAL"},
                               {"Description", "SUBTOTAL"}, {"TransType", 0}, {"Amount", 400.0}});
    // The subtotal was inserted past the line counter; without this step the next line would also
    // get number 10.
    gs().CurrentLineNo = 11;
    // Both changes come after the sale, so the stored lines still carry 100 while the register has
    // no usable price for ZERO and no product GONE.
    till.db().Execute("UPDATE Products SET Price = 0 WHERE ID = 'ZERO'");
    till.db().Execute("DELETE FROM Products WHERE ID = 'GONE'");

    // A price set by hand for the next line is no price of the stored lines.
    gs().PriceEdited = true;
    w().tbCustNo.setText("20");
    script.expectMessage("Skal salget rekalkuleres og priser overskrives?", MsgResult::Yes);
    bool cancel = false;
    tbCustNo_Validate(cancel);
    script.verify();

    // A new price is taken only if it does not raise the line's amount. CHEAP falls from 100 to
    // 80, while DEAR would rise to 120 and keeps 100. With quantity -1 the signs decide: R1 goes
    // from -100 to -120, which is lower, but R2 would go up to -80 and stays. A register price of
    // 0 is not used for ZERO, yet FREE may end at 0 through its discount of 100 %. Numbers 14, 16
    // and 18 are detail rows.
    EXPECT_EQ(productRows(), (QStringList{"11 CHEAP|1|80|0|80", "12 DEAR|1|100|0|100", "13 ZERO|1|100|0|100",
                                          "15 FREE|1|100|100|0", "17 R1|-1|120|0|-120", "19 R2|-1|100|0|-100",
                                          "20 GONE|1|100|0|100"}));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE ProductID = 'SUBTOTAL'").toInteger(), 0);
    EXPECT_DOUBLE_EQ(gs().SaleTotal, 80 + 100 + 100 + 0 - 120 - 100 + 100);
    EXPECT_EQ(w().tbTotalAmount.text(), "160,00");
    expectStoredAsShown();
    EXPECT_EQ(w().GridReceipt.rowTexts(w().GridReceipt.rows() - 1),
              (QStringList{"020", "GONE", "GONE", "   100,00", "  +"}))
        << "the line of a product no longer in the register stays as it was";
    EXPECT_EQ(w().tbProductID.text(), "");
    EXPECT_FALSE(gs().InRecalc);
}

TEST_F(DiscountsTest, RecalculatingKeepsLinkedProductsPartsAndSerialNumbersOnce)
{
    gs().SubProducts = QStringLiteral("1");
    sell("L1");
    sell("A");
    script.expectInput("Serienummer?", QString("IMEI-1"));
    sell("SN");
    script.verify();
    const QStringList before = productRows();
    // L1 brings L2 and L3, A brings B and C, and SN stands alone: seven rows from three sales. If
    // the recalculation brought them along once more, there would be more than seven afterwards.
    ASSERT_EQ(before.size(), 7);

    w().typeKey('Y', vbCtrlMask);
    QStringList after = productRows();
    ASSERT_EQ(after.size(), 7) << after.join(", ").toStdString();
    // The part before the first space is the line number, which changes when a line is added
    // again, so only the rest is compared.
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].section(' ', 1), before[i].section(' ', 1));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE Long4 = 2").toInteger(), 2) << "B and C stay parts";
    EXPECT_EQ(till.scalar("SELECT SerialNumber FROM SalesLines WHERE ProductID = 'SN'").toText(), "IMEI-1");
    EXPECT_TRUE(script.asked().size() == 1) << "no second serial-number question";
}

TEST_F(DiscountsTest, TheAmountIsSpreadByOneFactorOverEveryLine)
{
    sell("CHEAP", "2", "60,00");          // 1, 2: detail and line of 120,00
    sell("DEAR", "1", "80,00");           // 3
    till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 4}, {"ProductID", "SUBTOTAL"},
                               {"Description", "SUBTOTAL"}, {"TransType", 0}, {"Amount", 200.0}});
    gs().CurrentLineNo = 5;
    script.expectInput("Rabatt i kroner:", QString("50")).withTitle("Kasse 1").withDefault("0,00");
    w().typeKey(keyF(9), vbCtrlMask);
    script.verify();
    // The factor is (200 - 50) / 200 = 0,75, so 60 becomes 45 and 80 becomes 60. The discount goes
    // into the price and the Discount column stays 0. Number 5 is the detail row that a quantity
    // of 2 brings.
    EXPECT_EQ(productRows(), (QStringList{"6 CHEAP|2|45|0|90", "7 DEAR|1|60|0|60"}));
    EXPECT_DOUBLE_EQ(gs().SaleTotal, 150);
    expectStoredAsShown();

    // Nothing at all for a discount of 0 or a cancelled question.
    for (const std::optional<QString> &answer : {std::optional<QString>("0"), std::optional<QString>()}) {
        script.expectInput("Rabatt i kroner:", answer);
        w().typeKey(keyF(9), vbCtrlMask);
        script.verify();
        // The numbers are still 6 and 7, so the lines were not even added again, unlike a
        // percentage of 0 in the next test.
        EXPECT_EQ(productRows(), (QStringList{"6 CHEAP|2|45|0|90", "7 DEAR|1|60|0|60"}));
    }
}

TEST_F(DiscountsTest, APercentReachesLinesWithoutADiscountOfTheirOwnAndNotExcludedProducts)
{
    product("EXC", "Unntatt", 100.0, {{"ExcDisc", 1}});
    sell("CHEAP");
    sell("DEAR", "1", nullptr, "25");
    sell("EXC");
    script.expectInput("Rabatt i prosent:", QString("10")).withTitle("Kasse 1").withDefault("0,00");
    w().typeKey(keyF(9), vbCtrlMask | vbShiftMask);
    script.verify();
    // Only CHEAP takes the 10 %. DEAR keeps its own 25 % instead of having the two combined, and
    // EXC is left out through ExcDisc. Numbers 5 and 7 went to the detail rows of the two
    // discounted lines.
    EXPECT_EQ(productRows(), (QStringList{"6 CHEAP|1|100|10|90", "8 DEAR|1|100|25|75", "9 EXC|1|100|0|100"}));

    // 0 % (or Avbryt) still adds every line again, unchanged.
    script.expectInput("Rabatt i prosent:", std::nullopt);
    w().typeKey(keyF(9), vbCtrlMask | vbShiftMask);
    EXPECT_EQ(productRows(), (QStringList{"11 CHEAP|1|100|10|90", "13 DEAR|1|100|25|75", "14 EXC|1|100|0|100"}));

    // Above 100 % the discount field refuses it line by line.
    till.db().Execute("UPDATE SalesLines SET Discount = 0");
    script.expectMessage("Rabatten kan ikke være mer enn 100%.", MsgResult::OK);
    script.expectMessage("Rabatten kan ikke være mer enn 100%.", MsgResult::OK);
    // CHEAP and DEAR each try 150 and bring one message; EXC never gets that far. The refused
    // field falls back to 0,00, so both lines are added at the full 100 and without a detail row,
    // which gives the numbers 15 to 17.
    DistributeDiscountPercent(150);
    script.verify();
    EXPECT_EQ(productRows(), (QStringList{"15 CHEAP|1|100|0|100", "16 DEAR|1|100|0|100", "17 EXC|1|100|0|100"}));
}

TEST_F(DiscountsTest, NothingChangesOnceATenderIsTakenOrBeforeTheFirstLine)
{
    for (const auto &run : std::vector<std::function<void()>>{RecalcSale, [] { DistributeDiscountAmount(10); },
                                                               [] { DistributeDiscountPercent(10); }})
        run();
    EXPECT_TRUE(script.asked().empty()) << "no sale yet: nothing happens";

    sell("CHEAP");
    sell("DEAR");
    // The paid total is set without any tender line; that alone is enough for the three routines
    // to refuse.
    openSale().setPaidTotal(50);
    const QStringList before = productRows();
    struct Case
    {
        std::function<void()> run;
        const char *first;
    };
    const Case cases[] = {
        {RecalcSale, "Kan ikke rekalkulere etter at betalingsmidler er mottatt."},
        {[] { DistributeDiscountAmount(10); }, "Kan ikke distribuere etter at betalingsmidler er mottatt."},
        {[] { DistributeDiscountPercent(10); }, "Kan ikke sette rabatt etter at betalingsmidler er mottatt."},
    };
    for (const Case &c : cases) {
        script.expectMessage(QString::fromUtf8(c.first) + "\nSalget blir ikke endret. Sjekk evt. kundens priser manuelt.",
                             MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
        c.run();
        script.verify();
        EXPECT_EQ(productRows(), before);
        EXPECT_DOUBLE_EQ(openSale().paidTotal(), 50);
    }
    // A zero amount returns before the check for a tender, although 50 is still paid, so the count
    // stays at the three refusals above.
    DistributeDiscountAmount(0);
    EXPECT_EQ(script.asked().size(), 3u) << "a discount of 0 kroner says nothing";
}

} // namespace
} // namespace br
