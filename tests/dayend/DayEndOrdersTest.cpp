/*
 * Checks the order records that WriteDayEndOrders adds to a byte array for the sales selected for
 * a day-end. A test changes the sales, lines or options that the base fixture sets up, has the
 * records written in memory, and then compares the whole array or picks semicolon-separated
 * columns out of single records. A sale gives a head record starting with "H;" and then its line
 * records, so with one sale of one line the head is record 0 and the line is record 1.
 */
#include "dayend/DayEndOrders.h"

#include "DayEndFilesFixture.h"
#include "dayend/OptionsSnapshot.h"

#include <QByteArrayList>

using namespace br;
using namespace br::test;

namespace {

QByteArray column(const QByteArray &record, int n)
{
    return record.split(';').value(n - 1, "<none>");
}

class DayEndOrdersTest : public DayEndFilesFixture
{
protected:
    // The records written for the selected sales, without line ends.
    QByteArrayList records()
    {
        // The file and the options snapshot are new on each call, so a test can change an option
        // or a row between two calls and see just the effect of that change.
        QByteArray file;
        auto sales = selectedSales();
        WriteDayEndOrders(till.db(), OptionsSnapshot(*gs().rsOptions), *sales, file, gs().EDILineNo);
        QByteArrayList lines = file.split('\n');
        // The last record ends with a line end too, so the split leaves one empty piece behind it.
        // An empty file is that one piece alone and gives an empty list.
        EXPECT_TRUE(lines.takeLast().isEmpty());
        // The split took the "\n"; this takes the "\r" before it.
        for (QByteArray &l : lines)
            l.chop(1);
        return lines;
    }

    QByteArrayList heads()
    {
        QByteArrayList h;
        for (const QByteArray &r : records()) {
            if (r.startsWith("H;"))
                h << r;
        }
        return h;
    }
};

TEST_F(DayEndOrdersTest, OneOrderPerSelectedSaleWithItsLines)
{
    // The array holds a line before the call, and the comparison takes in the whole array, so a
    // writer that cleared it first would be noticed.
    QByteArray file = "7;6;\r\n";
    auto sales = selectedSales();
    WriteDayEndOrders(till.db(), OptionsSnapshot(*gs().rsOptions), *sales, file, gs().EDILineNo);
    EXPECT_EQ(file, golden("orders-day.txt"));
    // The following steps walk the sales from the start again.
    EXPECT_EQ(sales->value(T("ID")).toInteger(), 1234);
}

TEST_F(DayEndOrdersTest, OrderKindAndTypeBySaleType)
{
    struct Case
    {
        const char *what;
        Value creditToOrder;
        Value ordTp;
        const char *types; // order types of 1234, 1235, 1236, 1237
    };
    // Sale 1234 keeps type 4 and 1237 type 1 whatever the options say. Sale 1236 takes OrdTp, and
    // 1235 takes it just when CreditToOrder is -1, otherwise 4. An OrdTp of 0 or null becomes 1,
    // so "4 1 1 1" comes from a switch that is on with no usable type.
    const Case cases[] = {
        {"credit sales as orders", Value(-1), Value(7), "4 7 7 1"},
        {"order type 0 means 1", Value(-1), Value(0), "4 1 1 1"},
        {"no order type", Value(-1), Value::null(), "4 1 1 1"},
        {"credit sales not as orders", Value(0), Value(7), "4 4 7 1"},
        {"no switch", Value::null(), Value(7), "4 4 7 1"},
        {"a switch holds true only", Value(1), Value(7), "4 4 7 1"},
    };
    for (const Case &c : cases) {
        till.setOption(T("CreditToOrder"), c.creditToOrder);
        till.setOption(T("OrdTp"), c.ordTp);
        QByteArrayList types, kinds, customers;
        for (const QByteArray &h : heads()) {
            types << column(h, 4);
            kinds << column(h, 40);
            customers << column(h, 7);
        }
        EXPECT_EQ(types.join(' '), QByteArray(c.types)) << c.what;
        EXPECT_EQ(kinds.join(' '), QByteArray("1 1 3 6")) << c.what;
        // Goods received go to no customer.
        EXPECT_EQ(customers.join(' '), QByteArray("10001 10002 10001 0")) << c.what;
    }
}

TEST_F(DayEndOrdersTest, NetPricesUnlessTheAccountingSystemKeepsGrossOrTheLineIsASubProduct)
{
    struct Case
    {
        const char *what;
        Value grossPrices;
        Value long4;
        Value vatCode;
        const char *price;
    };
    // The price entered is 125.00 with tax. At rate 25 the net price is 125 / 1.25 = 100.00, at
    // rate 15 it is 125 / 1.15 = 108.6957, written as 108.70. The tax stays in when GrossPrices is
    // anything but 0, when Long4 is not 0, or when no rate is found for the code.
    const Case cases[] = {
        {"net prices", Value(0), Value::null(), Value(25), "100.00"},
        {"Long4 0", Value(0), Value(0), Value(25), "100.00"},
        {"sub-product", Value(0), Value(2), Value(25), "125.00"},
        {"gross prices", Value(1), Value::null(), Value(25), "125.00"},
        {"no price setting", Value::null(), Value::null(), Value(25), "125.00"},
        {"unknown tax code", Value(0), Value::null(), Value(99), "125.00"},
        {"no tax code", Value(0), Value::null(), Value::null(), "125.00"},
        {"rate 15, rounded", Value(0), Value::null(), Value(15), "108.70"},
    };
    till.db().Execute(T("DELETE FROM SalesLines"));
    till.db().Execute(T("DELETE FROM Sales WHERE ID <> 1234"));
    for (const Case &c : cases) {
        till.db().Execute(T("DELETE FROM SalesLines"));
        addLine(1234, 1, TransTypeCode::Product,
                {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}, {T("Price"), 125.0}, {T("VATCode"), c.vatCode},
                 {T("Long4"), c.long4}});
        till.setOption(T("GrossPrices"), c.grossPrices);
        const QByteArrayList r = records();
        // Ends the test before r[1] is read if the line record was not written.
        ASSERT_EQ(r.size(), 2) << c.what;
        EXPECT_EQ(column(r[1], 6), QByteArray(c.price)) << c.what;
    }
}

// The accounting system takes the quantity the customer paid for: a weight
// to the gram, a whole quantity with its two decimals as ever.
TEST_F(DayEndOrdersTest, AWeighedQuantityGoesToTheOrderToTheGram)
{
    // The third decimal is written when the quantity has one: 0.235 stays " 0.235", while 1.5
    // becomes " 1.50". The leading blank stands before a minus sign as well, and a null quantity
    // is written as " 0" without decimals.
    const std::pair<Value, const char *> cases[] = {
        {Value(0.235), " 0.235"}, {Value(0.125), " 0.125"}, {Value(1.0), " 1.00"},
        {Value(0.005), " 0.005"}, {Value(-0.235), " -0.235"}, {Value(1.5), " 1.50"},
        {Value::null(), " 0"},
    };
    till.db().Execute(T("DELETE FROM Sales WHERE ID <> 1234"));
    for (const auto &[qty, written] : cases) {
        till.db().Execute(T("DELETE FROM SalesLines"));
        addLine(1234, 1, TransTypeCode::Product,
                {{T("ProductID"), T("KD")}, {T("Qty"), qty}, {T("Price"), 299.0}, {T("VATCode"), 25}});
        const QByteArrayList r = records();
        ASSERT_EQ(r.size(), 2) << written;
        EXPECT_EQ(column(r[1], 5), QByteArray(written));
    }
}

TEST_F(DayEndOrdersTest, NothingSelectedWritesNothing)
{
    till.db().Execute(T("DELETE FROM Sales"));
    QByteArray file = "7;6;\r\n";
    auto sales = selectedSales();
    WriteDayEndOrders(till.db(), OptionsSnapshot(*gs().rsOptions), *sales, file, gs().EDILineNo);
    EXPECT_EQ(file, QByteArray("7;6;\r\n"));
}

} // namespace
