/*
 * Writes one sales line with appendSalesLine() and reads it back column by column. The first test
 * fills every field and ties the row to the table's real columns; the second sets almost nothing
 * and checks what is stored then. A fixed clock makes the date and time columns predictable, and
 * stored() expects the table to hold exactly one line.
 */
#include "salemodel/SalesLineRow.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

class SalesLineRowTest : public ::testing::Test
{
protected:
    // The time has a single-digit hour and minute and some seconds, which shows how SalesTime is
    // packed: 9 * 100 + 5 = 905, without the seconds.
    SalesLineRowTest() : clock(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 30))) {}

    std::unique_ptr<Recordset> stored()
    {
        // The caller owns the recordset. A wrong row count is reported here but does not stop the
        // test.
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines", std::vector<Value>{}, dbOpenSnapshot);
        EXPECT_EQ(rs->RecordCount(), 1);
        return rs;
    }

    test::TillDatabase till;
    TestClock clock;
};

TEST_F(SalesLineRowTest, EveryColumnOfTheTableIsWrittenFromItsField)
{
    // The number, line and type come from the arguments. Currency, date and time are not assigned
    // below yet are expected in the table, so they must come from newSalesLine().
    SalesLineRow row = newSalesLine(1000, 3, TransTypeCode::InvoicePayment);
    row.ProductID = "Betaling";
    row.Description = QString::fromUtf8("Betaling, ref.: 4711 – Ærlig");
    row.Factor = 1.5;
    row.Qty = -1;
    // Prices, costs and accounts all differ from one another, so a value written to its
    // neighbour's column is caught.
    row.Price = 12.25;
    row.OriginalPrice = 13.5;
    row.CostPrice = 4.75;
    row.CostAmount = 9.5;
    row.Discount = 10;
    row.DiscountAmount = 1.25;
    row.Amount = -12.25;
    row.VATCode = Value(3);
    row.VATAmount = -2.45;
    row.SalesAccount = 3000;
    row.DebitCostAccount = 4000;
    row.CreditCostAccount = 4300;
    row.SerialNumber = "SN-1";
    row.RoomNumber = 214;
    row.TableNumber = 7;
    row.CheckSum = 78;
    row.String1 = "4711";
    row.Long4 = 2;
    appendSalesLine(row);

    auto rs = stored();
    // Ties the row to the table: a column added to SalesLines needs its field.
    for (const ColumnSpec &c : till.db().Fields("SalesLines")) {
        // The database numbers such a column itself, so the row has no field to answer for it.
        if (!c.autoIncrement) {
            EXPECT_FALSE(rs->value(c.name).isNull()) << c.name.toStdString();
        }
    }
    // Room and table number are assigned as whole numbers and expected back as doubles.
    const std::pair<const char *, Value> expected[] = {
        {"SalesID", Value(1000)},
        {"LineNo", Value(3)},
        {"TransType", Value(15)},
        {"DateTime", Value(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 30)))},
        {"SalesDate", Value(20240315)},
        {"SalesTime", Value(905)},
        {"CUR", Value("NOK")},
        {"ProductID", Value("Betaling")},
        {"Description", Value(QString::fromUtf8("Betaling, ref.: 4711 – Ærlig"))},
        {"Factor", Value(1.5)},
        {"Qty", Value(-1.0)},
        {"Price", Value(12.25)},
        {"OriginalPrice", Value(13.5)},
        {"CostPrice", Value(4.75)},
        {"CostAmount", Value(9.5)},
        {"Discount", Value(10.0)},
        {"DiscountAmount", Value(1.25)},
        {"Amount", Value(-12.25)},
        {"VATCode", Value(3)},
        {"VATAmount", Value(-2.45)},
        {"SalesAccount", Value(3000)},
        {"DebitCostAccount", Value(4000)},
        {"CreditCostAccount", Value(4300)},
        {"SerialNumber", Value("SN-1")},
        {"RoomNumber", Value(214.0)},
        {"TableNumber", Value(7.0)},
        {"CheckSum", Value(78)},
        {"String1", Value("4711")},
        {"Long4", Value(2)},
    };
    for (const auto &[column, value] : expected)
        EXPECT_EQ(rs->value(column), value) << column;
}

TEST_F(SalesLineRowTest, UnsetColumnsKeepTheTablesDefault)
{
    SalesLineRow row;
    row.SalesID = 2;
    row.LineNo = 1;
    // Qt tells QString("") from a default QString(): both are empty, but only the latter is null.
    // This line therefore tests the stored empty text, while String1, left alone, must come back
    // as Null.
    row.SerialNumber = QString(""); // an empty text is stored as such, not as Null
    appendSalesLine(row);

    auto rs = stored();
    // The type is the exception among the fields not set here: it reads back as 0, where the
    // columns in the loop below are Null.
    EXPECT_EQ(rs->value("TransType"), Value(0));
    EXPECT_EQ(rs->value("SerialNumber"), Value(""));
    for (const char *column : {"ProductID", "Qty", "Amount", "VATCode", "CUR", "DateTime", "SalesTime", "RoomNumber",
                               "CheckSum", "String1", "Long4"})
        EXPECT_TRUE(rs->value(column).isNull()) << column;
}

} // namespace
} // namespace br
