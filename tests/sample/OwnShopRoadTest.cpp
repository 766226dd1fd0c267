// The README's road "Your own shop": the set-up tool makes an empty shop,
// the register comes from the example files of each kind (examples/import)
// through the till's own import, as the command-line job runs it, and the
// till sells from it. No question may come up on the way: every one the
// prompt script does not expect fails the test.

#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "core/Startup.h"
#include "base/INIClass.h"
#include "import/Import.h"
#include "print/PrintSystem.h"
#include "sale/CustomerEntry.h"
#include "sale/FrmMain.h"
#include "tender/Tenders.h"
#include "app/TillRoutines.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "TillOnFolder.h"

#include "db/Database.h"
#include "db/Recordset.h"
#include "recordset/PersistedRecordset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

QString example(const char *name)
{
    return QDir(T(BR_EXAMPLES_DIR "/import")).filePath(QString::fromLatin1(name));
}

class OwnShopRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(test::makeShopFolder(QString::fromUtf8(BR_SETUP_PROGRAM), T("--create-empty"), dataFolder()), QString());
    }

    void TearDown() override { endTill(); }

    QString dataFolder() const { return dir.filePath(T("data")); }
    QString database() const { return QDir(dataFolder()).filePath(T("BrastelPOS.mdb")); }

    // What the README has the owner write in BrastelPOS.ini.
    void nameTheFiles()
    {
        QFile f(QDir(dataFolder()).filePath(T("BrastelPOS.ini")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        const std::pair<const char *, const char *> keys[] = {
            {"XMLFileNameForProducts", "Products.xml"},
            {"XMLFileNameForPriceMatrix", "PriceMatrix.xml"},
            {"XMLFileNameForCustomers", "Customers.xml"},
            {"XMLFileNameForSelBuy", "SelBuy.xml"},
        };
        for (const auto &[key, file] : keys)
            f.write(QByteArray(key) + '=' + QFile::encodeName(example(file)) + "\r\n");
    }

    // A change of the settings row, as the settings window stores it.
    void setOptions(const QString &assignments, const std::vector<Value> &values)
    {
        Database db;
        db.open(database());
        db.Execute(T("UPDATE Options SET ") + assignments, values, dbFailOnError);
    }

    std::vector<std::vector<Value>> rows(const QString &sql) { return test::rowsIn(database(), sql); }
    qint64 count(const char *table) { return rows(T("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))[0][0].toInteger(); }

    void startTill()
    {
        test::startTillOn(dataFolder());
        tillRunning = true;
    }

    void startSaleScreen()
    {
        startTill();
        resetFrmMain();
        auto printers = std::make_unique<RecordingPrintSystem>();
        printers->printers = {{T("Laser"), false}, {T("EPSON_TM_T20"), true}};
        printers->defaultName = T("Laser");
        previousPrintSystem = replacePrintSystem(std::move(printers));
        frmMain().Form_Load();
    }

    void endTill()
    {
        if (!tillRunning)
            return;
        if (previousPrintSystem)
            replacePrintSystem(std::move(previousPrintSystem));
        resetFrmMain();
        resetGlobalState();
        tillRunning = false;
    }

    void scan(const QString &barCode)
    {
        FrmMain &w = frmMain();
        w.tbProductID.SetFocus();
        w.tbProductID.setText(QString());
        w.typeKeys(barCode + T("\r"));
    }

    QTemporaryDir dir;
    TestClock clock{QDateTime(QDate(2024, 9, 2), QTime(9, 0, 0))};
    ScriptedPrompt script;
    ScopedPrompt prompts{script};
    std::unique_ptr<PrintSystem> previousPrintSystem;
    bool tillRunning = false;
};

// The empty shop holds the settings row and the standard tax codes; the
// example files of every kind import into it without a question, and each
// product sells at its tax code's price and to its own account, one at a
// scan; the price rule gives the customer it names its discount.
TEST_F(OwnShopRoad, TheExampleFilesImportIntoAnEmptyShopAndSellWithoutAQuestion)
{
    for (const char *table : {"Products", "Customers", "PriceMatrix", "SelBuy", "ScanCode", "SubProducts"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("Tax"), 5);
    EXPECT_TRUE(rows(T("SELECT DefaultCustomerID FROM Options"))[0][0].toText().trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath(T("baxi.ini"))));

    // The settings window's "Priser" and "Selgere" queries: set, the files
    // are read instead of them. No connection string.
    nameTheFiles();
    setOptions(T("PriceImportQuery = ?, SelBuyImportQuery = ?"),
               {Value(T("SELECT * FROM PrDcMat")), Value(T("SELECT * FROM Actor where EmpNo > 0"))});

    // BrastelPOS -PRODIMP -CUSTIMP: each run shows its progress and asks
    // nothing; a message would fail the test.
    startTill();
    for (int run = 0; run < 3; ++run)
        script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
    EXPECT_TRUE(ImportProductsVBus(true));
    EXPECT_TRUE(ImportCustomersVBus(true));
    endTill();
    script.verify();

    EXPECT_EQ(count("Products"), 4);
    EXPECT_EQ(count("Customers"), 2);
    EXPECT_EQ(count("PriceMatrix"), 1);
    EXPECT_EQ(count("SelBuy"), 2);
    EXPECT_EQ(count("Tax"), 5) << "the tax codes are the till's own without a connection";
    // The accounting system's prices are without VAT; the till's with it.
    const auto products = rows(T("SELECT ID, Price, DefaultQty FROM Products ORDER BY ID"));
    const std::pair<const char *, double> prices[] = {{"1001", 59.80}, {"1002", 34.50}, {"2001", 49.00}, {"2002", 12.50}};
    ASSERT_EQ(products.size(), std::size(prices));
    for (std::size_t i = 0; i < products.size(); ++i) {
        EXPECT_EQ(products[i][0].toText(), T(prices[i].first));
        EXPECT_NEAR(products[i][1].toDouble(), prices[i].second, 0.001) << prices[i].first;
        EXPECT_EQ(products[i][2].toDouble(), 1.0) << prices[i].first;
    }

    // "Standard kundenummer": the cash customer of the customers file; the
    // receipt printer's queue with "Oppsett for Epson TM-J2000" ticked.
    setOptions(T("DefaultCustomerID = ?, Epson = -1"), {Value(T("10000"))});
    startSaleScreen();
    const std::size_t before = script.asked().size();
    for (const auto &row : rows(T("SELECT BarCode FROM Products ORDER BY ID")))
        scan(row[0].toText());
    EXPECT_EQ(script.asked().size(), before) << "a scan asked the operator";
    script.expectInput(T("Kontanter (NOK):"), T("200")).withDefault(T("155,80"));
    EditCash();
    script.verify();

    // The office customer's 10 % on the notebook.
    script.expectMessage(T("Skal salget rekalkuleres og priser overskrives?"), MsgResult::Yes);
    frmMain().tbCustNo.setText(T("10001"));
    bool cancel = false;
    tbCustNo_Validate(cancel);
    scan(T("2000000020013"));
    script.expectInput(T("Kontanter (NOK):"), T("50")).withDefault(T("44,10"));
    EditCash();
    script.verify();
    endTill();

    const auto sales = rows(T("SELECT CustomerID FROM Sales ORDER BY ID"));
    ASSERT_EQ(sales.size(), 2u);
    EXPECT_EQ(sales[0][0].toText().trimmed(), T("10000"));
    EXPECT_EQ(sales[1][0].toText().trimmed(), T("10001"));
    const auto lines = rows(T("SELECT ProductID, Qty, VATCode, SalesAccount, Amount FROM SalesLines WHERE TransType "
                              "IN (1, 2) ORDER BY SalesID, LineNo"));
    struct Line
    {
        const char *product;
        int vat;
        int account;
        double amount;
    };
    const Line expected[] = {{"1001", 31, 3010, 59.80}, {"1002", 31, 3010, 34.50}, {"2001", 3, 3000, 49.00},
                             {"2002", 3, 3000, 12.50},  {"2001", 3, 3000, 44.10}};
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i][0].toText(), T(expected[i].product));
        EXPECT_EQ(lines[i][1].toDouble(), 1.0);
        EXPECT_EQ(lines[i][2].toText().trimmed(), QString::number(expected[i].vat));
        EXPECT_EQ(lines[i][3].toInteger(), expected[i].account);
        EXPECT_NEAR(lines[i][4].toDouble(), expected[i].amount, 0.001);
    }
}

// Each example file declares the width of every text column as the till
// holds it: a value the till takes is never refused by the file, nor one
// the file takes by the till. The salespeople's name is Nm in the file
// (the accounting system's name); the password is stored as its hash.
TEST(ExampleFiles, DeclareTheTillsWidthForEveryTextColumn)
{
    struct File { const char *name, *table; };
    const File files[] = {{"Products.xml", "Products"}, {"Customers.xml", "Customers"},
                          {"PriceMatrix.xml", "PriceMatrix"}, {"SelBuy.xml", "SelBuy"}};
    for (const File &f : files) {
        const TableSpec *table = findTable(currentSchema(), QString::fromLatin1(f.table));
        ASSERT_NE(table, nullptr) << f.table;
        const PersistedRecordset file = PersistedRecordset::open(example(f.name));
        int compared = 0;
        for (const RecordsetField &field : file.fields()) {
            if (field.type != FieldType::Text || field.name == QLatin1String("Pwd"))
                continue;
            const QString column = field.name == QLatin1String("Nm") ? T("Name") : field.name;
            const ColumnSpec *till = findColumn(*table, column);
            if (!till)
                continue;
            ++compared;
            EXPECT_EQ(field.size, till->size) << f.name << " " << field.name.toStdString();
        }
        EXPECT_GT(compared, 0) << f.name;
    }
}

} // namespace
} // namespace br
