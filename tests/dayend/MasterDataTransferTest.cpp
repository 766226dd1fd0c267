/*
 * Exports new and changed customers, products and prices as voucher-file records, and clears their
 * Status in a separate step. WriteMasterDataRecords writes the text and returns the rows it took;
 * ResetMasterDataStatus is later given those rows. The database can change between the two calls,
 * and a row changed meanwhile must stay marked for the next run. The expected text is compared
 * byte for byte.
 */
#include "dayend/MasterDataTransfer.h"

#include "DayEndFilesFixture.h"
#include "dayend/OptionsSnapshot.h"
#include "accounting/VoucherFile.h"

using namespace br;
using namespace br::test;

namespace {

class MasterDataTransferTest : public DayEndFilesFixture
{
protected:
    // Runs the export once and passes the rows on when the caller asks for them. It changes no
    // Status, so repeated calls give the same records, which the loop over the gross flag relies
    // on.
    QByteArray section(MasterDataRows *rows = nullptr)
    {
        QByteArray file;
        VoucherFileWriter w(file);
        const MasterDataRows r = WriteMasterDataRecords(till.db(), OptionsSnapshot(*gs().rsOptions), w);
        if (rows)
            *rows = r;
        return file;
    }

    qint64 status(const QString &sql) { return till.scalar(sql).toInteger(); }
};

// Leading blanks and quotes inside a name are written as they stand, without escaping. The hex
// escape for Ø ends at the "s"; a digit or a letter from a to f right after it would be read as
// part of the escape.
const QByteArray CustomerSection =
    "@Actor (=CustNo, Nm, Ad1, Ad2, Ad3, Ad4, PNo, PArea, BSNo, Phone, Fax, CustPrGr, CustPrG2, MailAd, CustTotD)\r\n"
    "\r\n"
    "\"10001\" \"  Kunde \"\xD8st\" AS\" \"Storgata 1\" \"\" \"\" \"\" \"0150\" \"OSLO\" \"987654321\" \"22 33 44 55\" "
    "\"\" \"2\" \"0\" \"\" \"12,5\"\r\n";
// The empty line in front belongs to this section: it is written even when no customer section
// comes before it.
const QByteArray ProductSection =
    "\r\n@Prod (=ProdNo, EANItmNo, Descr, ProdPrGr, ProdPrG2)\r\n\r\n"
    "\"1001\" \"7041234567890\" \"Kaffe, m\xF8rk\" \"10\" \"0\"\r\n";
const QByteArray PriceHead = "\r\n@PrDcMat (=ProdNo, SalePr, CstPr, Gross)\r\n\r\n";

TEST_F(MasterDataTransferTest, NewAndChangedRowsAsRecordsWithTheGrossFlag)
{
    struct Case { Value grossPrices; const char *flag; };
    // Only a stored 0 gives the flag "0"; 1, -1 and null all give "1".
    const Case cases[] = {{Value(0), "0"}, {Value(1), "1"}, {Value(-1), "1"}, {Value::null(), "1"}};
    for (const Case &c : cases) {
        till.setOption(T("GrossPrices"), c.grossPrices);
        EXPECT_EQ(section(), CustomerSection + ProductSection + PriceHead + "\"1001\" \"99,5\" \"40\" \"" + c.flag
                                 + "\"\r\n\r\n")
            << c.flag;
    }
}

TEST_F(MasterDataTransferTest, StatusIsResetOnlyWhenTheCallerSaysSo)
{
    MasterDataRows rows;
    section(&rows);
    EXPECT_EQ(rows.Customers.size(), 1u);
    EXPECT_EQ(rows.Products.size(), 1u);
    EXPECT_EQ(rows.PriceMatrix.size(), 1u);
    // Writing the records has not touched the Status.
    EXPECT_EQ(status(T("SELECT Status FROM Customers WHERE ID = 10001")), 2);

    // A row new since the records were written keeps its Status, and so
    // does a row changed again meanwhile (its Status the same as before).
    till.insert(T("PriceMatrix"), {{T("ProdNo"), T("1003")}, {T("SalePr"), 5.0}, {T("Status"), 2}});
    // Changes the description and leaves Status alone, so the reset cannot recognise this change
    // by the Status.
    till.db().Execute(T("UPDATE Products SET Description = 'Kaffe, lys' WHERE ID = '1001'"));
    ResetMasterDataStatus(till.db(), rows);
    EXPECT_EQ(status(T("SELECT COUNT(*) FROM Customers WHERE Status <> 0")), 0);
    EXPECT_EQ(status(T("SELECT COUNT(*) FROM Products WHERE Status <> 0")), 1);
    // The exported price of 1001 is cleared; the one left is 1003, which was not among the rows.
    EXPECT_EQ(status(T("SELECT COUNT(*) FROM PriceMatrix WHERE Status <> 0")), 1);
    // SQL does not count a null as <> 0, so the counts above would miss this row. Its null must
    // stay and not become 0.
    EXPECT_TRUE(till.scalar(T("SELECT Status FROM Customers WHERE ID = 10003")).isNull());

    // Exported again by the next run: the changed product and the new price row.
    till.setOption(T("GrossPrices"), 0);
    // No customer is marked any more, so that section is left out with its heading. Price row 1003
    // has no cost price, which is written as an empty field.
    EXPECT_EQ(section(), "\r\n@Prod (=ProdNo, EANItmNo, Descr, ProdPrGr, ProdPrG2)\r\n\r\n"
                         "\"1001\" \"7041234567890\" \"Kaffe, lys\" \"10\" \"0\"\r\n"
                         + PriceHead + "\"1003\" \"5\" \"\" \"0\"\r\n\r\n");
}

TEST_F(MasterDataTransferTest, NothingChangedIsOneEmptyLine)
{
    till.db().Execute(T("UPDATE Customers SET Status = 0"));
    till.db().Execute(T("UPDATE Products SET Status = 0"));
    till.db().Execute(T("UPDATE PriceMatrix SET Status = 0"));
    MasterDataRows rows;
    // The closing empty line is written even when there are no sections.
    EXPECT_EQ(section(&rows), QByteArray("\r\n"));
    EXPECT_TRUE(rows.empty());
}

TEST_F(MasterDataTransferTest, OnlyProductsChanged)
{
    till.db().Execute(T("UPDATE Customers SET Status = 0"));
    till.db().Execute(T("UPDATE PriceMatrix SET Status = 0"));
    till.insert(T("Products"), {{T("ID"), T("1004")}, {T("Description"), T("Linje\r\nto")}, {T("Status"), 7}});
    // A line break inside a field is dropped, since it would split the record: "Linje", CR LF,
    // "to" becomes "Linjeto". Fields without a value are written as empty quotes.
    EXPECT_EQ(section(), ProductSection + "\"1004\" \"\" \"Linjeto\" \"\" \"\"\r\n\r\n");
}

} // namespace
