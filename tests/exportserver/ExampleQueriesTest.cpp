#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "dayend/VismaFirmNo.h"
#include "import/CustomerFetch.h"
#include "import/Import.h"
#include "AccountingQueries.h"
#include "CustomerQueries.h"
#include "ExportServerFolder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

// The example files for an accounting database on PostgreSQL
// (examples/postgresql/), run as a shop runs them: functions.sql in a
// database that holds the test server's accounting tables without the
// functions the test server adds for the till's fixed queries, then the
// queries in the till's Options over the connection, and as the export
// server's query files whose data files the till imports.
namespace br {
namespace {

using test::AccountingServer;
using test::T;

QString example(const char *name)
{
    const QString path = QStringLiteral(BR_EXAMPLES_DIR "/postgresql/") + QString::fromLatin1(name);
    const QByteArray bytes = test::fileBytes(path);
    EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
    return QString::fromUtf8(bytes);
}

// Runs each statement on a connection of its own; the first column of every
// row the statements give.
QStringList execute(const QString &connectString, const QStringList &statements)
{
    const QString name = T("exampleQueries");
    QStringList results;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(T("QODBC"), name);
        db.setDatabaseName(connectString);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            while (q.next())
                results << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return results;
}

QString connectStringTo(const QString &database)
{
    AccountingServer &server = AccountingServer::instance();
    QString s = server.connectString();
    s.replace(T("Database=") + server.database() + u';', T("Database=") + database + u';');
    return s;
}

// The statements of functions.sql, as psql runs them.
QStringList functionStatements()
{
    QStringList statements;
    for (const QString &statement : example("functions.sql").split(T(";\n"), Qt::SkipEmptyParts)) {
        QStringList lines;
        for (const QString &line : statement.split(u'\n'))
            if (!line.trimmed().startsWith(T("--")))
                lines << line;
        if (!lines.join(u'\n').trimmed().isEmpty())
            statements << lines.join(u'\n');
    }
    return statements;
}

// The shop's accounting database, made once: a copy of the test server's
// tables named as company 42, its isnull and db_name dropped (the drop
// fails unless they were there), then functions.sql. Its connection string.
const QString &shopDatabase()
{
    static const QString connectString = [] {
        const QString maintenance = connectStringTo(T("postgres"));
        execute(maintenance, {T("DROP DATABASE IF EXISTS \"F0042\""),
                              T("CREATE DATABASE \"F0042\" TEMPLATE ") + AccountingServer::instance().database()});
        const QString shop = connectStringTo(T("F0042"));
        execute(shop, {T("DROP FUNCTION isnull(anycompatible, anycompatible)"), T("DROP FUNCTION db_name()")});
        const QStringList statements = functionStatements();
        EXPECT_EQ(statements.size(), 2);
        execute(shop, statements);
        return shop;
    }();
    return connectString;
}

struct ImportQueries
{
    QString products, prices, scanCodes, customers, salespeople;
};

ImportQueries exampleQueries()
{
    return {example("Product.sql"), example("PriceMatrix.sql"), example("ScanCodes.sql"), example("Customers.sql"),
            example("SelBuy.sql")};
}

// The columns both sets of queries fill (the test suite's customer query puts
// texts of its own in the general columns).
const std::map<QString, QString> compared = {
    {T("Products"), T("SELECT ID, BarCode, Description, Price, ProdPrGr, ProdPrG2, CostPrice, Factor, DefaultQty, "
                      "VATCode, DefaultDiscount, UseSN, SalesAccount, DebitCostAccount, CreditCostAccount, ExcDisc, "
                      "StockBalance FROM Products")},
    {T("SubProducts"), T("SELECT ProductID, SubProductID, Factor, DefaultQty FROM SubProducts")},
    {T("ScanCode"), T("SELECT ScanCode, ProductID FROM ScanCode")},
    {T("PriceMatrix"), T("SELECT ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, R1, R2, R3, R4, "
                         "R5, R6, SalePr, CstPr, PurcPr, SaleDcP, SaleDcAm, Fixed FROM PriceMatrix")},
    {T("Tax"), T("SELECT TaxCode, Description, Rate, LinkedTaxCode FROM Tax")},
    {T("Customers"), T("SELECT ID, Name, Address1, Address2, PostalCode, PostalAddress, CustPrGr, CustPrG2, Phone, "
                       "Fax, BSNo, EMail, Discount, CrSusp, NotificationText FROM Customers")},
    {T("SelBuy"), T("SELECT ID, Name, Pwd = ' ' FROM SelBuy")},
};

using Tables = std::map<QString, QStringList>;

// The till's tables after `BrastelPOS -PRODIMP -CUSTIMP` with these queries
// in Options, the products, price rules, customers and salespeople read from
// the data files in dataFolder when it is given.
Tables importedExampleTables(const ImportQueries &q, const QString &dataFolder)
{
    test::TillDatabase till;
    till.setOption(T("ConnectStringOLEDB"), shopDatabase());
    till.setOption(T("ProductImportQuery"), q.products);
    till.setOption(T("PriceImportQuery"), q.prices);
    till.setOption(T("ScanCodeImportQuery"), q.scanCodes);
    till.setOption(T("CustomerImportQuery"), q.customers);
    till.setOption(T("SelBuyImportQuery"), q.salespeople);
    till.setOption(T("GrossPrices"), 1);
    till.setOption(T("RoundOffPrice"), 0);
    GlobalState &g = gs();
    g.SubProducts = T("1");
    if (!dataFolder.isEmpty()) {
        g.XMLFileNameForProducts = dataFolder + T("/Product.DAT");
        g.XMLFileNameForPriceMatrix = dataFolder + T("/PriceMatrix.DAT");
        g.XMLFileNameForCustomers = dataFolder + T("/Customers.DAT");
        g.XMLFileNameForSelBuy = dataFolder + T("/SelBuy.DAT");
    }
    routines::AmountDue.bind([] { return 0.0; });
    routines::OpenSaleID.bind([] { return std::optional<qint32>(); });
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    {
        // Nothing is asked: a question would end the job.
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        g.IsAdministrator = true;
        script.expectForm(T("frmProgress"), [](Form &) {});
        EXPECT_TRUE(ImportProductsVBus(true));
        script.expectForm(T("frmProgress"), [](Form &) {});
        script.expectForm(T("frmProgress"), [](Form &) {});
        EXPECT_TRUE(ImportCustomersVBus(true));
        script.verify();
    }
    setEndProgramHandler(before);
    routines::AmountDue.unbind();
    routines::OpenSaleID.unbind();

    Tables tables;
    for (const auto &[table, sql] : compared) {
        QStringList rows = till.rows(sql);
        rows.sort();
        tables[table] = rows;
    }
    return tables;
}

void expectSameTables(const Tables &actual, const Tables &expected, const char *what)
{
    for (const auto &[table, rows] : expected) {
        EXPECT_FALSE(rows.isEmpty()) << table.toStdString();
        EXPECT_EQ(actual.at(table).join(u'\n').toStdString(), rows.join(u'\n').toStdString())
            << what << ": " << table.toStdString();
    }
}

TEST(ExampleQueries, TheTillImportsWithThemOverTheConnectionAndFromTheExportServersFiles)
{
    const Tables ownQueries =
        importedExampleTables({test::productImportQuery, test::priceImportQuery, test::scanCodeImportQuery,
                        test::CustomerQuery, test::SelBuyQuery},
                       QString());
    const Tables overConnection = importedExampleTables(exampleQueries(), QString());
    expectSameTables(overConnection, ownQueries, "over the connection");

    test::ExportServerFolder server;
    server.writeStandardSettings(QString(), shopDatabase());
    for (const char *file : {"Product.sql", "PriceMatrix.sql", "Customers.sql", "SelBuy.sql"})
        server.writeQuery(QString::fromLatin1(file), example(file));
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        ASSERT_EQ(server.run(), 0);
    }
    expectSameTables(importedExampleTables(exampleQueries(), server.folder()), overConnection, "from the data files");
}

// The fetches of one customer (the example query with the fetch's condition
// added) and of one product (the till's fixed query, which calls isnull), and
// the company number the voucher file is framed for (db_name).
TEST(ExampleQueries, TheSingleFetchesAndTheVoucherFilesCompanyWorkOnTheShopsDatabase)
{
    test::TillDatabase till;
    till.setOption(T("ConnectStringOLEDB"), shopDatabase());
    till.setOption(T("CustomerImportQuery"), example("Customers.sql"));
    routines::OpenSaleID.bind([] { return std::optional<qint32>(); });
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(T("Kunde Kunde AS er hentet inn i BrastelPOS."), MsgResult::OK);
        EXPECT_TRUE(GetSpecificCustomerVBus(10001));
        script.expectMessage(T("Produkt '1002' er hentet inn i BrastelPOS."), MsgResult::OK);
        GetSpecificProductVBus(T("1002"));
        script.verify();
    }
    routines::OpenSaleID.unbind();
    EXPECT_EQ(till.rows(T("SELECT ID, Name, Address1, Address3, EMail FROM Customers")),
              QStringList{T("10001|Kunde AS|Storgata 1|c/o Lager|post@kunde.no")});
    EXPECT_EQ(till.rows(T("SELECT ID, VATCode, StockBalance FROM Products")), QStringList{T("1002|31|7,5")});

    const VismaFirmNoLookup found = findVismaFirmNo(shopDatabase(), 10);
    EXPECT_EQ(found.firmNo, T("42")) << found.failure.toStdString();
}

} // namespace
} // namespace br
