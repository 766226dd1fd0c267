/*
 * Fills a temporary till database with one fixed day, so that each day-end test starts from the
 * same known rows. SetUp checks the folder first, then sets options and tax codes, and then adds
 * sales and master data through the private helpers. Tests act on the shared members: the folder
 * for the files, the till and the prompt script. They compare what a run delivers with the bytes
 * that golden reads. The sales are chosen so that 1234 to 1237 pass the day's selection, while
 * each of the next three fails exactly one of its conditions.
 */
#pragma once

#include "sales/Codes.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace br::test {

// A day of the till to settle on 31 January 2024, with the files' folder:
// - sales 1234 (completed), 1235 (credit), 1236 (loan), 1237 (goods
//   received), and outside the selection a quote, a settled sale and a sale
//   of the next day;
// - customer 10001 changed, product 1001 new, a price row of 1001 new, and
//   rows in step or with no Status, which are not exported.
// Options: department 2, stock 1, net prices, credit sales as orders of
// order type 7.
class DayEndFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // writes files to a folder that was never created.
        ASSERT_TRUE(dir.isValid());
        till.setOption(T("DeptNo"), T("2"));
        till.setOption(T("StockNo"), 1);
        till.setOption(T("GrossPrices"), 0);
        till.setOption(T("CreditToOrder"), -1);
        till.setOption(T("OrdTp"), 7);
        // The VATCode values on the sales lines below are these two codes, 25 and 15.
        till.insert(T("Tax"), {{T("TaxCode"), 25}, {T("Rate"), 25.0}});
        till.insert(T("Tax"), {{T("TaxCode"), 15}, {T("Rate"), 15.0}});
        addSales();
        addMasterData();
    }

    QString path(const char *name) const { return dir.filePath(T(name)); }

    // Inserts a sale from defaults that place it in the day's selection when the type is one of
    // the four selected. Fields in more take precedence over the defaults.
    void addSale(qint32 id, SalesTypeCode type, const Fields &more = {})
    {
        Fields f = {{T("ID"), id},
                    {T("SalesType"), code(type)},
                    {T("SalesStatus"), code(SalesStatusCode::NotSettled)},
                    {T("SalesDate"), 20240131},
                    {T("CustomerID"), 10001},
                    {T("CustomerName"), T("Kunde AS")},
                    {T("SelBuy"), 7}};
        // A name already among the defaults gets the new value, and other names are appended, so
        // no default column is given twice. For sale 1239 SalesStatus is replaced in place, while
        // Project of sale 1235 is added at the end.
        for (const auto &[name, value] : more) {
            const auto it = std::find_if(f.begin(), f.end(), [&](const auto &p) { return p.first == name; });
            if (it != f.end())
                it->second = value;
            else
                f.emplace_back(name, value);
        }
        till.insert(T("Sales"), f);
    }

    // The key columns are appended without looking for duplicates, unlike in addSale, so f must
    // not hold SalesID, LineNo or TransType itself. f is taken by value because it is extended
    // here.
    void addLine(qint32 sale, int lineNo, TransTypeCode type, Fields f = {})
    {
        f.emplace_back(T("SalesID"), sale);
        f.emplace_back(T("LineNo"), lineNo);
        f.emplace_back(T("TransType"), code(type));
        till.insert(T("SalesLines"), f);
    }

    // The run's selection of the day: unsettled completed sales, credit
    // sales, loans and goods received, by receipt number.
    std::unique_ptr<Recordset> selectedSales()
    {
        // The values bind to the question marks in order: four types, the status, then the first
        // and last date. Both date bounds are inclusive and equal, which gives one day. Sale 1238
        // falls out by type, 1239 by status and 1240 by date, leaving 1234 to 1237. The caller
        // owns the recordset.
        return till.db().OpenRecordset(
            T("SELECT * FROM Sales WHERE (SalesType = ? OR SalesType = ? OR SalesType = ? OR SalesType = ?) "
              "AND SalesStatus = ? AND SalesDate >= ? AND SalesDate <= ? ORDER BY ID"),
            {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
             code(SalesTypeCode::GoodsReceived), code(SalesStatusCode::NotSettled), 20240131, 20240131},
            dbOpenSnapshot);
    }

    // Removed with its contents when the fixture is destroyed, so every test has a folder of its
    // own.
    QTemporaryDir dir;
    TillDatabase till;
    ScriptedPrompt script;
    // Built from script, so it must be declared after it. Members are destroyed in reverse order,
    // which lets this one go while script still exists.
    ScopedPrompt scoped{script};

private:
    void addSales()
    {
        addSale(1234, SalesTypeCode::Completed);
        // 2 at 25.00 gives 50.00, the amount of the TOTAL line. The cash line carries the same
        // amount with a minus sign.
        addLine(1234, 1, TransTypeCode::Product,
                {{T("ProductID"), T("1001")}, {T("Description"), T("Kaffe")}, {T("Qty"), 2.0}, {T("Price"), 25.0},
                 {T("Discount"), 0.0}, {T("CostPrice"), 12.5}, {T("VATCode"), 25}});
        addLine(1234, 2, TransTypeCode::Text,
                {{T("ProductID"), T("TOTAL")}, {T("Description"), T("TOTAL")}, {T("Amount"), 50.0}});
        addLine(1234, 3, TransTypeCode::Cash, {{T("Qty"), -1.0}, {T("Amount"), -50.0}});

        // The customer name holds a semicolon, the character that separates fields in the order
        // file, and OurRef is 28 characters long. The golden order file fixes how such texts come
        // out.
        addSale(1235, SalesTypeCode::Credit,
                {{T("CustomerID"), 10002}, {T("CustomerName"), T("Bedrift; AS")}, {T("Project"), T("12")},
                 {T("OurRef"), T("Referanse med over tjue tegn")}, {T("YourRef"), T("Ola (innkjøp)")}});
        // Lines out of order in the table: the order follows LineNo.
        addLine(1235, 2, TransTypeCode::Product,
                {{T("ProductID"), T("1003")}, {T("Description"), T("Kopp (stor)")}, {T("Qty"), 1.0},
                 {T("Price"), 50.0}, {T("Discount"), 0.0}, {T("CostPrice"), 20.0}, {T("VATCode"), 25},
                 {T("Long4"), 2}});
        addLine(1235, 1, TransTypeCode::ReturnToStock,
                {{T("ProductID"), T("1002")}, {T("Description"), T("Te")}, {T("Qty"), -1.0}, {T("Price"), 12.5},
                 {T("Discount"), 10.0}, {T("CostPrice"), 6.25}, {T("VATCode"), 15}});
        addLine(1235, 3, TransTypeCode::Credit, {{T("Qty"), -1.0}, {T("Amount"), -37.5}});
        addLine(1235, 4, TransTypeCode::Text, {{T("ProductID"), T("TOTAL")}, {T("Amount"), 37.5}});

        // A loan without product or payment lines: just a text and a zero total. SelBuy 8 replaces
        // the default 7.
        addSale(1236, SalesTypeCode::Loan, {{T("SelBuy"), 8}});
        addLine(1236, 1, TransTypeCode::Text, {{T("Description"), T("Utlån")}});
        addLine(1236, 2, TransTypeCode::Text, {{T("ProductID"), T("TOTAL")}, {T("Amount"), 0.0}});

        // Goods received has neither a TOTAL line nor a payment line, so code that reads the lines
        // cannot count on either being there.
        addSale(1237, SalesTypeCode::GoodsReceived,
                {{T("CustomerID"), 10003}, {T("CustomerName"), T("Leverandør AS")}});
        addLine(1237, 1, TransTypeCode::GoodsReceived,
                {{T("ProductID"), T("1001")}, {T("Description"), T("Kaffe")}, {T("Qty"), 10.0},
                 {T("Price"), 12.5}, {T("CostPrice"), 12.5}, {T("VATCode"), 25}});

        addSale(1238, SalesTypeCode::Quote);
        addLine(1238, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}});
        // The fixture's one sale that is settled from the start. Tests that count settled sales
        // must allow for it.
        addSale(1239, SalesTypeCode::Completed, {{T("SalesStatus"), code(SalesStatusCode::Settled)}});
        addLine(1239, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}});
        addSale(1240, SalesTypeCode::Completed, {{T("SalesDate"), 20240201}});
        addLine(1240, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}});
        addLine(1240, 2, TransTypeCode::Text, {{T("ProductID"), T("TOTAL")}, {T("Amount"), 0.0}});
    }

    // Exactly one row in each of the three tables has a Status that calls for export, which is why
    // tests expect three changed rows before a transfer and none after it.
    void addMasterData()
    {
        // Leading blanks, quotation marks and a Norwegian letter in the name make the golden file
        // cover trimming, quoting and encoding.
        till.insert(T("Customers"), {{T("ID"), 10001},
                                     {T("Name"), T("  Kunde \"Øst\" AS")},
                                     {T("Address1"), T("Storgata 1")},
                                     {T("PostalCode"), T("0150")},
                                     {T("PostalAddress"), T("OSLO")},
                                     {T("BSNo"), T("987654321")},
                                     {T("Phone"), T("22 33 44 55")},
                                     {T("CustPrGr"), 2},
                                     {T("CustPrG2"), 0},
                                     {T("Discount"), 12.5},
                                     {T("Status"), code(ExportStatusCode::ChangedInTill)}});
        till.insert(T("Customers"), {{T("ID"), 10002}, {T("Name"), T("Bedrift AS")},
                                     {T("Status"), code(ExportStatusCode::InStep)}});
        // Status is not given, so the column stays NULL. That differs from InStep: a comparison
        // such as Status <> 0 is not true for NULL.
        till.insert(T("Customers"), {{T("ID"), 10003}, {T("Name"), T("Uten status")}});
        till.insert(T("Products"), {{T("ID"), T("1001")},
                                    {T("BarCode"), T("7041234567890")},
                                    {T("Description"), T("Kaffe, mørk")},
                                    {T("ProdPrGr"), 10},
                                    {T("ProdPrG2"), 0},
                                    {T("Status"), code(ExportStatusCode::CreatedInTill)}});
        till.insert(T("Products"), {{T("ID"), T("1002")}, {T("Status"), code(ExportStatusCode::InStep)}});
        till.insert(T("PriceMatrix"), {{T("ProdNo"), T("1001")},
                                       {T("SalePr"), 99.5},
                                       {T("CstPr"), 40.0},
                                       {T("Status"), code(ExportStatusCode::CreatedInTill)}});
        till.insert(T("PriceMatrix"), {{T("ProdNo"), T("1002")}, {T("SalePr"), 10.0},
                                       {T("Status"), code(ExportStatusCode::InStep)}});
    }
};

// A golden file of tests/fixtures/dayend/.
inline QByteArray golden(const char *name)
{
    // BR_TEST_FIXTURES must be a string literal defined by the build, since it is joined to the
    // folder name at compile time. Comparing bytes rather than text makes line ends and encoding
    // part of the check.
    return fileBytes(QStringLiteral(BR_TEST_FIXTURES "/dayend/") + QString::fromLatin1(name));
}

} // namespace br::test
