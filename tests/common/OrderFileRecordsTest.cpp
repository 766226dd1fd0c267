/*
 * Checks the records an OrderRecordWriter appends to an order file: a head starting with H and its
 * lines starting with L, in columns ended by semicolons. Sample orders are written into a byte
 * array held by the fixture, and the result is compared whole or split back into columns. The head
 * has to be written before its lines, since it starts their numbering again from 1. The next
 * number lives in a counter owned by the caller, which the tests read and preset. The Till and
 * Server layouts differ in that number and in head column 58.
 */
#include "accounting/OrderFileRecords.h"
#include "TestHelpers.h"

#include <QByteArrayList>
#include <QString>

#include <gtest/gtest.h>

using namespace br;

namespace {

using br::test::T;

// The blank columns 20 to 65 of an L record and its empty last column.
const QByteArray LineTail = QByteArray("; ").repeated(46) + ";";

// Completed sale 1234 of 31 January 2024 to customer 10001 "Kunde AS",
// operator 7, department 2, no project or references.
OrderHead saleHead()
{
    // The tests change single fields of this head, so a change here also changes the records
    // written out byte for byte below.
    OrderHead h;
    h.OrderKind = 1;
    h.OrderType = 4;
    h.OrderDate = 20240131;
    h.Column6 = 0;
    h.CustomerNo = 10001;
    h.CustomerName = "Kunde AS";
    h.SellerNo = 7;
    h.DeptNo = "2";
    h.Project = 0;
    h.Column45 = h.Column46 = h.Column47 = h.Column48 = 0;
    h.ReceiptNo = 1234;
    // A lone blank is trimmed away, so the column holds just the fixed blank, as it does for an
    // empty or Null reference.
    h.OurRef = " ";
    h.YourRef = " ";
    return h;
}

// Two of product 1001 "Kaffe" at a net 20.00, cost 12.50, no discount, with
// the amounts formatted with a decimal comma as the callers pass them.
OrderLine coffeeLine()
{
    OrderLine l;
    l.Column17 = "";
    l.Column18 = 0;
    l.Column19 = 0;
    l.ProductNo = "1001";
    l.Description = "Kaffe";
    // The writer swaps the comma for a point and keeps the decimals of the text: "2,00" comes out
    // as 2.00, not as 2.
    l.Quantity = "2,00";
    l.Price = "20,00";
    l.Discount = "0,00";
    l.CostPrice = "12,50";
    return l;
}

// Splits a file into records without their line ends, checking on the way that each ends with CR
// LF. In a file that starts with the file header, element 0 is that header and the first order
// record is element 1.
QByteArrayList records(const QByteArray &file)
{
    QByteArrayList lines = file.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the last record ends with its line end";
    lines.removeLast();
    for (QByteArray &line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
    }
    return lines;
}

// Column n (from 1) of a record.
QByteArray column(const QByteArray &record, int n)
{
    return record.split(';').value(n - 1, "<none>");
}

class OrderFileRecordsTest : public ::testing::Test
{
protected:
    // Starts with the file header, "7;6;" and a line end, as the expected files below show.
    QByteArray file = orderFileHeader();
    qint32 lineNo = 0;
    // Has to be declared after file and lineNo: members are built in the order they are declared,
    // and the writer appends to the one and counts in the other.
    OrderRecordWriter till{file, OrderRecordLayout::Till, lineNo};
};

TEST_F(OrderFileRecordsTest, WorkedExampleByteForByte)
{
    till.WriteEDIOrderHead(saleHead(), 1);
    till.WriteEDIOrderLine(coffeeLine());

    const QByteArray expected =
        "7;6;\r\n"
        "H; ; ;4; ;0;10001; Kunde AS; ; ; ; ; ; ; ; ; ; ; ; ; ; ;20240131; ; ; ; ; ; ; ; ; ; ; ;1234 ; ; ; ; "
        ";1; ; ;2 ;0 ;0 ;0 ;0 ;0 ; ; ; ; ; ; ; ; ; ; ; ; ; ; 7; 1; ; ; ; ;\r\n"
        "L; 1;1001;Kaffe; 2.00;20.00; 12.50 ; ; ; ; ; ;0.00; ; ; ;;0;0; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;"
        " ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;\r\n";
    EXPECT_EQ(file, expected);
    // Takes off the two semicolons of the file header. What is left is 67 for the head and 65 for
    // the line, that is 68 and 66 columns with the empty last one.
    EXPECT_EQ(file.count(';') - 2, 67 + 65);
    // The counter holds the number of the next line, so it is 2 after one line.
    EXPECT_EQ(lineNo, 2);
}

TEST_F(OrderFileRecordsTest, GoodsReceivedByteForByte)
{
    // Goods received: order kind 6, order type 1, customer 0, and no price,
    // discount or cost price (empty texts, written as 0).
    OrderHead h = saleHead();
    h.OrderKind = OrderKindGoodsReceived;
    h.OrderType = OrderTypeGoodsReceived;
    h.CustomerNo = 0;
    h.CustomerName = "<VAREMOTTAK>";
    h.ReceiptNo = 1235;
    OrderLine l = coffeeLine();
    l.Quantity = "10,00";
    l.Price = "";
    l.Discount = "";
    l.CostPrice = "";
    till.WriteEDIOrderHead(h, 1);
    till.WriteEDIOrderLine(l);

    EXPECT_EQ(file,
              "7;6;\r\n"
              "H; ; ;1; ;0;0; <VAREMOTTAK>; ; ; ; ; ; ; ; ; ; ; ; ; ; ;20240131; ; ; ; ; ; ; ; ; ; ; ;1235 ; ; ; ; ;6; ; "
              ";2 ;0 ;0 ;0 ;0 ;0 ; ; ; ; ; ; ; ; ; ; ; ; ; ; 7; 1; ; ; ; ;\r\n"
              "L; 1;1001;Kaffe; 10.00;0; 0 ; ; ; ; ; ;0; ; ; ;;0;0"
                  + LineTail + "\r\n");
}

TEST_F(OrderFileRecordsTest, ValuesAreTrimmedAndEmptyValuesLeaveTheFixedBlank)
{
    OrderHead h = saleHead();
    h.CustomerName = "  Ola  Nordmann ";
    h.OurRef = Value::null();
    h.YourRef = "";
    h.Project = Value();
    // The second argument is the stock number. A Null there is written as 0, not left blank as an
    // empty project is.
    till.WriteEDIOrderHead(h, Value::null());
    OrderLine l = coffeeLine();
    l.Description = T(" Kaffe  Æsj ");
    l.Quantity = "-1,00";
    l.Price = Value::null();
    l.CostPrice = "";
    // A text that is no number is written as 0 and raises nothing.
    l.Discount = "ikke et tall";
    till.WriteEDIOrderLine(l);

    const QByteArrayList r = records(file);
    ASSERT_EQ(r.size(), 3);
    const QByteArray head = r[1];
    EXPECT_EQ(head.count(';'), 67);
    // The blanks around the name are trimmed and the two inside it stay; the blank in front
    // belongs to the layout.
    EXPECT_EQ(column(head, 8), " Ola  Nordmann");
    EXPECT_EQ(column(head, 44), " ") << "an empty project leaves only the blank behind it";
    EXPECT_EQ(column(head, 57), " ");
    EXPECT_EQ(column(head, 58), " ");
    EXPECT_EQ(column(head, 63), " 0") << "an empty stock number is 0";
    // The record ends with a semicolon, so splitting gives one more column, which is empty.
    EXPECT_EQ(column(head, 68), "");

    const QByteArray line = r[2];
    EXPECT_EQ(line.count(';'), 65);
    EXPECT_EQ(column(line, 4), "Kaffe  \xC6sj") << "Windows-1252, inner blanks kept";
    EXPECT_EQ(column(line, 5), " -1.00");
    EXPECT_EQ(column(line, 6), "0");
    EXPECT_EQ(column(line, 7), " 0 ");
    EXPECT_EQ(column(line, 13), "0");
    // This column has no fixed blank, so an empty value leaves it with nothing at all.
    EXPECT_EQ(column(line, 17), "");
    EXPECT_EQ(column(line, 18), "0");
    EXPECT_EQ(column(line, 66), "");
}

TEST_F(OrderFileRecordsTest, NumbersWithoutGroupingAndDecimalsWithAPoint)
{
    OrderHead h = saleHead();
    // Beyond 32 bits, so a narrower type on the way would show.
    h.CustomerNo = qint64(-12345678901);
    h.Project = 2.5;
    // A whole double is written without decimals: 3.0 gives 3.
    till.WriteEDIOrderHead(h, 3.0);
    OrderLine l = coffeeLine();
    // A number brings no decimals of its own, so 1.5 stays 1.5 and is not filled up to 1.50.
    l.Quantity = 1.5;
    l.Price = 1234567.25;
    till.WriteEDIOrderLine(l);

    const QByteArrayList r = records(file);
    EXPECT_EQ(column(r[1], 7), "-12345678901");
    EXPECT_EQ(column(r[1], 44), "2.5 ");
    EXPECT_EQ(column(r[1], 63), " 3");
    EXPECT_EQ(column(r[2], 5), " 1.5");
    EXPECT_EQ(column(r[2], 6), "1234567.25");
}

TEST_F(OrderFileRecordsTest, EachOrderNumbersItsLinesFromOne)
{
    till.WriteEDIOrderHead(saleHead(), 1);
    till.WriteEDIOrderLine(coffeeLine());
    till.WriteEDIOrderLine(coffeeLine());
    till.WriteEDIOrderHead(saleHead(), 1); // an order without lines
    till.WriteEDIOrderHead(saleHead(), 1);
    till.WriteEDIOrderLine(coffeeLine());

    QByteArrayList kinds;
    // Names each record by its first letter and its second column. The file header gives 7 and 6,
    // and the blank column of a head trims away, so a head is just H.
    for (const QByteArray &r : records(file))
        kinds << r.left(1) + column(r, 2).trimmed();
    EXPECT_EQ(kinds, (QByteArrayList{"76", "H", "L1", "L2", "H", "H", "L1"}));
}

TEST_F(OrderFileRecordsTest, SeparatorsAndLineBreaksInValuesCannotShiftColumns)
{
    OrderHead h = saleHead();
    // Semicolon, CR and LF each become one blank, so the text keeps its length: after the H, three
    // semicolons and two blanks make five blanks before the 4.
    h.CustomerName = "A;B\r\nH; ; ;4";
    till.WriteEDIOrderHead(h, 1);
    OrderLine l = coffeeLine();
    l.ProductNo = "10;01";
    l.Description = "Kaffe\nL; 9;x";
    till.WriteEDIOrderLine(l);

    const QByteArrayList r = records(file);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[1].count(';'), 67);
    EXPECT_EQ(column(r[1], 8), " A B  H     4");
    EXPECT_EQ(r[2].count(';'), 65);
    EXPECT_EQ(column(r[2], 3), "10 01");
    EXPECT_EQ(column(r[2], 4), "Kaffe L  9 x");
}

TEST_F(OrderFileRecordsTest, LineNumberBeyondSixteenBitsIsRefused)
{
    till.WriteEDIOrderHead(saleHead(), 1);
    // The largest signed 16-bit number. This line is still written and moves the counter to 32768,
    // which the next call refuses.
    lineNo = 32767;
    till.WriteEDIOrderLine(coffeeLine());
    EXPECT_EQ(column(records(file).last(), 2), " 32767");
    const QByteArray before = file;
    EXPECT_THROW(till.WriteEDIOrderLine(coffeeLine()), OrderLineOverflow);
    // The refusal comes before anything is appended, so no half record is left, and the counter
    // stands still.
    EXPECT_EQ(file, before);
    EXPECT_EQ(lineNo, 32768);
}

TEST_F(OrderFileRecordsTest, ServerLayoutHasNoLineNumberAndLeavesColumn58Blank)
{
    QByteArray serverFile;
    // The constructor wants a counter, though this layout writes no line number.
    qint32 unused = 0;
    OrderRecordWriter server(serverFile, OrderRecordLayout::Server, unused);
    OrderHead h = saleHead();
    h.OurRef = "Ref A";
    // Given a value so that the test would notice it in column 58, which has to stay blank here.
    h.YourRef = "Ref B";
    server.WriteEDIOrderHead(h, 1);
    server.WriteEDIOrderLine(coffeeLine());
    server.WriteEDIOrderLine(coffeeLine());

    // This file was begun without a file header, so the head is element 0.
    const QByteArrayList r = records(serverFile);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0],
              "H; ; ;4; ;0;10001; Kunde AS; ; ; ; ; ; ; ; ; ; ; ; ; ; ;20240131; ; ; ; ; ; ; ; ; ; ; ;1234 ; ; ; ; ;1; ; "
              ";2 ;0 ;0 ;0 ;0 ;0 ; ; ; ; ; ; ; ; ; Ref A; ; ; ; ; 7; 1; ; ; ; ;");
    EXPECT_EQ(r[1], "L; ;1001;Kaffe; 2.00;20.00; 12.50 ; ; ; ; ; ;0.00; ; ; ;;0;0" + LineTail);
    // Without a line number, two equal lines give equal records.
    EXPECT_EQ(r[2], r[1]);
}

} // namespace
