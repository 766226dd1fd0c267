/*
 * Supplies the fixed rows that the golden-file tests of the Visma run are fed with. The sales and
 * the lines are built as plain row vectors, new on each call, so a test may change its own copy.
 * They belong together through SalesID, which has to match the ID of a sale. The master data goes
 * straight into the till database that the caller passes in, and its product and customer numbers
 * partly recur in the sales. The amounts are tuned to each other, so a changed value usually calls
 * for a change in the same sale's payment and "TOTAL" lines.
 */
#pragma once

#include "VismaSite.h"

namespace br::test {

// The data set of the golden files: each sale type (1 completed, 2 credit,
// 3 without order, 4 loan), each line kind (products, returns, goods
// received, rounding, cash, change, bank, card, IOU, credit sale, advance
// payment, two invoice payments out of LineNo order), two sale dates, a
// sales account of 0 and one below 0, an unknown tax code, a group that sums
// to 0, texts with ";" and a line break, a name with leading blanks, OurRef of
// 25 and 20 characters, Qty Null and 1.5. The line on the account below 0
// is named before the run writes anything.
inline std::vector<Row> goldenSales()
{
    // Sales 101 to 103 fall on the first date and 104 to 107 on the second. Fields a sale does not
    // have are left out of its row: 106 has neither CustomerName nor SelBuy, and 103 to 107 have
    // no Project or OurRef.
    return {
        {{"ID", 101}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240203}, {"CustomerID", 10001},
         {"CustomerName", "  Ola Nordmann"}, {"SelBuy", 7}, {"Project", "12"},
         {"OurRef", "Referansen er for lang!!!"}},
        {{"ID", 102}, {"SalesType", 2}, {"SalesStatus", 0}, {"SalesDate", 20240203}, {"CustomerID", 10002},
         {"CustomerName", "Kari; AS"}, {"SelBuy", 7}, {"Project", "P-9"}, {"OurRef", "ABCDEFGHIJKLMNOPQRST"}},
        {{"ID", 103}, {"SalesType", 4}, {"SalesStatus", 0}, {"SalesDate", 20240203}, {"CustomerID", 10003},
         {"CustomerName", "Utlån"}, {"SelBuy", 8}},
        {{"ID", 104}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240204}, {"CustomerID", 10004},
         {"CustomerName", "Per"}, {"SelBuy", 7}},
        {{"ID", 105}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240204}, {"CustomerID", 10005},
         {"CustomerName", "Åse"}, {"SelBuy", 7}},
        {{"ID", 106}, {"SalesType", 3}, {"SalesStatus", 0}, {"SalesDate", 20240204}, {"CustomerID", 10006}},
        {{"ID", 107}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240204}, {"CustomerID", 10007},
         {"CustomerName", "Null-gruppe"}, {"SelBuy", 7}},
    };
}

// Builds one sales line from the four fields each line has and the fields special to it. The fixed
// four are written last, so they win over the same keys in `rest`.
inline Row line(int id, int sale, int lineNo, int transType, const Row &rest)
{
    Row r = rest;
    r["ID"] = id;
    r["SalesID"] = sale;
    r["LineNo"] = lineNo;
    r["TransType"] = transType;
    return r;
}

// In the sales with payment lines the amounts cancel out before "TOTAL" is counted. Sale 101:
// 250.0 + 13.5 + 0.5 - 300.0 + 36.0 = 0, and its "TOTAL" is 250.0 + 13.5 + 0.5 = 264.0. Sale 102:
// -125.0 + 200.0 + 0.25 = 75.25, met by -75.25. Sales 103 and 106 have no payment line, and the
// 60.0 of goods received in 103 stays out of its "TOTAL" of 10.0.
inline std::vector<Row> goldenLines()
{
    return {
        line(1, 101, 1, 1, {{"ProductID", "P1"}, {"Description", "Kaffe; sterk\r\nbrent"}, {"Qty", 2.0},
                            {"Price", 125.0}, {"VATCode", 3}, {"Discount", 0.0}, {"CostPrice", 40.0},
                            {"Amount", 250.0}, {"VATAmount", 50.0}, {"SalesAccount", 3000}}),
        line(2, 101, 2, 1, {{"ProductID", "P2"}, {"Description", "Te"}, {"Qty", 1.5}, {"Price", 10.0},
                            {"VATCode", 9}, {"Discount", 10.0}, {"Amount", 13.5}, {"VATAmount", 1.5}, {"SalesAccount", 0}}),
        line(3, 101, 3, 0, {{"ProductID", "Avrunding"}, {"Amount", 0.5}}),
        line(4, 101, 4, 10, {{"Amount", -300.0}}),
        line(5, 101, 5, 11, {{"Amount", 36.0}}),
        line(6, 102, 1, 2, {{"ProductID", "P1"}, {"Description", "Retur"}, {"Qty", -1.0}, {"Price", 125.0},
                            {"VATCode", 3}, {"CostPrice", 40.0}, {"Amount", -125.0}, {"VATAmount", -25.0},
                            {"SalesAccount", 3000}}),
        line(7, 102, 2, 1, {{"ProductID", "P3"}, {"Description", "Kopp"}, {"Price", 100.0}, {"VATCode", 5},
                            {"Amount", 200.0}, {"VATAmount", 26.0}, {"SalesAccount", 3010}}),
        line(8, 102, 3, 0, {{"ProductID", "Avrunding"}, {"Amount", 0.25}}),
        line(9, 102, 4, 13, {{"Amount", -75.25}}),
        line(10, 103, 1, 1, {{"ProductID", "P2"}, {"Description", "Te"}, {"Qty", 1.0}, {"Price", 10.0},
                             {"VATCode", 3}, {"Amount", 10.0}, {"VATAmount", 2.0}, {"SalesAccount", 3000}}),
        line(11, 103, 2, 60, {{"ProductID", "P4"}, {"Description", "Mottatt"}, {"Qty", 3.0}, {"Price", 20.0},
                              {"VATCode", 3}, {"Amount", 60.0}, {"VATAmount", 12.0}}),
        line(12, 104, 2, 15, {{"Amount", 500.0}, {"String1", "F-2002"}}),
        line(13, 104, 1, 15, {{"Amount", 300.0}, {"String1", "F-2001"}}),
        line(14, 104, 3, 12, {{"Amount", -800.0}}),
        line(15, 105, 1, 14, {{"Amount", 200.0}}),
        line(16, 105, 2, 1, {{"ProductID", "P5"}, {"Description", "Gave"}, {"Qty", 1.0}, {"Price", 50.0},
                             {"VATCode", 3}, {"Amount", 50.0}, {"VATAmount", 10.0}, {"SalesAccount", -1}}),
        line(17, 105, 3, 21, {{"Amount", -200.0}}),
        line(18, 105, 4, 16, {{"Amount", -50.0}}),
        line(19, 106, 1, 1, {{"ProductID", "P1"}, {"Description", "Ingen ordre"}, {"Qty", 1.0}, {"Price", 125.0},
                             {"VATCode", 3}, {"Amount", 125.0}, {"VATAmount", 25.0}, {"SalesAccount", 3000}}),
        line(20, 107, 1, 1, {{"ProductID", "P6"}, {"Description", "Pluss"}, {"Qty", 1.0}, {"Price", 40.0},
                             {"VATCode", 3}, {"Amount", 40.0}, {"VATAmount", 8.0}, {"SalesAccount", 3020}}),
        line(21, 107, 2, 2, {{"ProductID", "P6"}, {"Description", "Minus"}, {"Qty", -1.0}, {"Price", 40.0},
                             {"VATCode", 3}, {"Amount", -40.0}, {"VATAmount", -8.0}, {"SalesAccount", 3020}}),
        line(22, 107, 3, 10, {{"Amount", 0.0}}),
        // Each sale closed by its "TOTAL" line.
        line(23, 101, 6, 0, {{"ProductID", "TOTAL"}, {"Amount", 264.0}}),
        line(24, 102, 5, 0, {{"ProductID", "TOTAL"}, {"Amount", 75.25}}),
        line(25, 103, 3, 0, {{"ProductID", "TOTAL"}, {"Amount", 10.0}}),
        line(26, 104, 4, 0, {{"ProductID", "TOTAL"}, {"Amount", 800.0}}),
        line(27, 105, 5, 0, {{"ProductID", "TOTAL"}, {"Amount", 250.0}}),
        line(28, 106, 2, 0, {{"ProductID", "TOTAL"}, {"Amount", 125.0}}),
        line(29, 107, 4, 0, {{"ProductID", "TOTAL"}, {"Amount", 0.0}}),
    };
}

// One changed customer, one new product, one changed price row, and one of
// each that the accounting system has already.
inline void addGoldenMasterData(Database &till)
{
    // Status marks what is to be transferred: 2 for a changed row, 1 for a new one and 0 for one
    // the accounting system has. PostalCode is text, which keeps the leading zero of "0150".
    // Nothing is cleared first, so a second call on the same till would insert the same IDs again.
    VismaSite::insert(till, QStringLiteral("Customers"),
                      {{"ID", 10001}, {"Name", "Ola Nordmann"}, {"Address1", "Storgata 1"}, {"PostalCode", "0150"},
                       {"PostalAddress", "OSLO"}, {"BSNo", "999888777"}, {"CustPrGr", 1}, {"EMail", "ola@example.no"},
                       {"Discount", 2.5}, {"Status", 2}});
    // This row and the other two with Status 0 are there to show that a run leaves such rows out.
    VismaSite::insert(till, QStringLiteral("Customers"), {{"ID", 10002}, {"Name", "Kari; AS"}, {"Status", 0}});
    // P7 is in none of the golden lines, so it can reach the output through the product data
    // alone.
    VismaSite::insert(till, QStringLiteral("Products"),
                      {{"ID", "P7"}, {"BarCode", "7040000000017"}, {"Description", "Ny vare"}, {"ProdPrGr", 4},
                       {"Status", 1}});
    VismaSite::insert(till, QStringLiteral("Products"), {{"ID", "P1"}, {"Description", "Kaffe"}, {"Status", 0}});
    VismaSite::insert(till, QStringLiteral("PriceMatrix"),
                      {{"ProdNo", "P1"}, {"SalePr", 100.0}, {"CstPr", 32.4}, {"Status", 2}});
    VismaSite::insert(till, QStringLiteral("PriceMatrix"), {{"ProdNo", "P2"}, {"SalePr", 8.0}, {"Status", 0}});
}

} // namespace br::test
