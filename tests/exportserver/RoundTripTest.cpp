/*
 * Runs two import routes and compares what lands in the till. The test exports once into a server
 * folder, then calls the same helper twice, first with that folder and then with an empty name.
 * Each call sets up a till database, runs the product import and then the customer import, and
 * returns the sorted rows by table name. Options, file names and routines are in place before the
 * first import starts.
 */
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "import/Import.h"
#include "AccountingQueries.h"
#include "CustomerQueries.h"
#include "ExportServerFolder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <map>

// What the export server writes, the till's import reads: the same shop's
// queries, once exported to data files and imported from them, once
// imported over the connection, leave the till the same rows.
namespace br {
namespace {

using test::AccountingServer;
using test::T;

// A column missing from these lists can differ between the two routes without failing the test.
const std::map<QString, QString> roundTripCompared = {
    {T("Products"), T("SELECT ID, BarCode, Description, Price, ProdPrGr, ProdPrG2, CostPrice, DefaultQty, VATCode, "
                      "UseSN, SalesAccount, DebitCostAccount, CreditCostAccount, StockBalance FROM Products")},
    {T("PriceMatrix"), T("SELECT ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, R1, R2, R3, R6, "
                         "SalePr, CstPr, PurcPr, SaleDcP, SaleDcAm, Fixed FROM PriceMatrix")},
    {T("Customers"), T("SELECT ID, Name, Address1, Address2, PostalCode, PostalAddress, CustPrGr, Phone, Fax "
                       "FROM Customers")},
};

// The till's tables after its product and customer imports, reading the
// master data from the folder's data files or, without one, over the connection.
std::map<QString, QStringList> importedTables(const QString &dataFolder)
{
    test::TillDatabase till;
    till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
    till.setOption(T("ProductImportQuery"), test::productImportQuery);
    till.setOption(T("PriceImportQuery"), test::priceImportQuery);
    till.setOption(T("CustomerImportQuery"), test::CustomerQueryWithoutOptional);
    till.setOption(T("GrossPrices"), 1);
    till.setOption(T("RoundOffPrice"), 0);
    GlobalState &g = gs();
    g.SubProducts = T("0");
    // The names follow the query files, Product.sql giving Product.DAT. With an empty folder name
    // nothing is assigned here.
    if (!dataFolder.isEmpty()) {
        g.XMLFileNameForProducts = dataFolder + T("/Product.DAT");
        g.XMLFileNameForPriceMatrix = dataFolder + T("/PriceMatrix.DAT");
        g.XMLFileNameForCustomers = dataFolder + T("/Customers.DAT");
    }
    routines::AmountDue.bind([] { return 0.0; });
    routines::OpenSaleID.bind([] { return std::optional<qint32>(); });
    // A program end during an import becomes a ProgramEnded exception, which the catch below can
    // check, instead of ending the test process.
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectForm(T("frmProgress"), [](Form &) {});
        EXPECT_TRUE(ImportProductsVBus(true));
        script.expectForm(T("frmProgress"), [](Form &) {});
        g.IsAdministrator = true;
        // The customer import may return true or end the program; both pass, the latter only with
        // exit code 0.
        try {
            EXPECT_TRUE(ImportCustomersVBus(true));
        } catch (const ProgramEnded &e) {
            EXPECT_EQ(e.exitCode, 0);
        }
        script.verify();
    }
    setEndProgramHandler(before);
    routines::AmountDue.unbind();
    routines::OpenSaleID.unbind();

    std::map<QString, QStringList> tables;
    for (const auto &[table, sql] : roundTripCompared) {
        // The queries have no ORDER BY, so sorting keeps a different insert order from counting as
        // a difference.
        QStringList rows = till.rows(sql);
        rows.sort();
        tables[table] = rows;
    }
    return tables;
}

TEST(RoundTrip, TheTillImportsTheExportedFilesAsItImportsTheQueries)
{
    test::ExportServerFolder server;
    // An empty mode is not "Manual", so the server exports without waiting for an operator.
    server.writeStandardSettings(QString());
    server.writeQuery(T("Product.sql"), test::productImportQuery);
    server.writeQuery(T("PriceMatrix.sql"), test::priceImportQuery);
    server.writeQuery(T("Customers.sql"), test::CustomerQueryWithoutOptional);
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        ASSERT_EQ(server.run(), 0);
    }
    const auto fromFiles = importedTables(server.folder());
    const auto overConnection = importedTables(QString());
    // Two empty tables would compare equal, so rows are required first. Both maps take their keys
    // from roundTripCompared, so at() finds each table.
    for (const auto &[table, rows] : overConnection) {
        EXPECT_FALSE(rows.isEmpty()) << table.toStdString();
        EXPECT_EQ(fromFiles.at(table).join(u'\n').toStdString(), rows.join(u'\n').toStdString()) << table.toStdString();
    }
}

} // namespace
} // namespace br
