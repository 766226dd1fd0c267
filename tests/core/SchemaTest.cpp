/*
 * Holds the database schema to what is written out here, in its two modes, numeric and SAP. The
 * first tests work on descriptions alone: currentSchema, rebuiltIndexes and optionsTemplateRow are
 * compared with lists of expected names, types and sizes, so a change to the schema has to be made
 * in these lists too. The later tests let CreateNewDatabase write a real file in a temporary
 * folder, open it through Database and read it back against those same descriptions. The last one
 * covers the cases where no database may be made.
 */
#include "db/Database.h"
#include "core/NewDatabase.h"
#include "core/Schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <map>

using namespace br;

namespace {

// Names are folded before they go into a set, so two that differ only in case count as the same
// name.
QString upper(const QString &s) { return s.toUpper(); }

// The parameter goes straight to currentSchema: true is the SAP schema, false the numeric one.
class SchemaModes : public ::testing::TestWithParam<bool>
{
};

TEST_P(SchemaModes, NamesAreUniqueAndIndexFieldsExist)
{
    QSet<QString> tables;
    for (const TableSpec &t : currentSchema(GetParam())) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_FALSE(tables.contains(upper(t.name)));
        tables.insert(upper(t.name));

        QSet<QString> columns;
        for (const ColumnSpec &c : t.columns) {
            EXPECT_FALSE(columns.contains(upper(c.name))) << c.name.toStdString();
            columns.insert(upper(c.name));
            // Size has a meaning for text alone, from 1 to 255 characters. Other types must carry
            // 0, and the new database test expects that same 0 back from the file.
            if (c.type == FieldType::Text) {
                EXPECT_GE(c.size, 1) << c.name.toStdString();
                EXPECT_LE(c.size, 255) << c.name.toStdString();
            } else {
                EXPECT_EQ(c.size, 0) << c.name.toStdString();
            }
        }

        QSet<QString> indexes;
        for (const IndexSpec &i : t.indexes) {
            EXPECT_FALSE(indexes.contains(upper(i.name))) << i.name.toStdString();
            indexes.insert(upper(i.name));
            // This holds for the indexes named PrimaryKey as well: the name is only a name, and no
            // index in the schema refuses a repeated value.
            EXPECT_FALSE(i.primary || i.unique) << i.name.toStdString();
            EXPECT_FALSE(i.fields.isEmpty()) << i.name.toStdString();
            // Needs the complete column set, so the indexes are checked after the loop over the
            // columns.
            for (const QString &f : i.fields)
                EXPECT_TRUE(columns.contains(upper(f))) << i.name.toStdString() << " on " << f.toStdString();
        }
    }
    // Comparing whole sets catches an extra table as well as a missing one. The parentheses around
    // the set keep the commas in its braces from being taken as separate macro arguments.
    EXPECT_EQ(tables,
              (QSet<QString>{"SALES", "SALESLINES", "PRODUCTS", "CUSTOMERS", "PRICEMATRIX", "SELBUY", "TAX",
                             "OPTIONS", "SCANCODE", "SUBPRODUCTS", "PENDINGFILES", "PENDINGORDERS",
                             "CARDPAYMENTS"}));
}

TEST_P(SchemaModes, OnlyTheTwoCountersAreAutomaticAndBothAreLong)
{
    QStringList counters;
    for (const TableSpec &t : currentSchema(GetParam())) {
        for (const ColumnSpec &c : t.columns) {
            if (c.autoIncrement) {
                counters << t.name + "." + c.name;
                EXPECT_EQ(c.type, FieldType::Long) << c.name.toStdString();
            }
        }
    }
    // A list, not a set: Sales must also come before SalesLines in the schema, and a third counter
    // anywhere fails the test.
    EXPECT_EQ(counters, (QStringList{"Sales.RevID", "SalesLines.ID"}));
}

// Every column type and size that the schema upgrade declares: a new
// database must already be at these, so the first start changes nothing.
TEST_P(SchemaModes, HoldsEveryColumnAsTheUpgradeLeavesIt)
{
    struct Case
    {
        const char *table;
        const char *column;
        FieldType type;
        int size;
    };
    const FieldType L = FieldType::Long, D = FieldType::Double, T = FieldType::Text;
    // Types and sizes are those of the numeric schema; the loop below adjusts the account columns
    // for SAP. The order of the rows is free, since each one is looked up by name.
    const Case cases[] = {
        {"SalesLines", "Qty", D, 0},
        {"Options", "DeptNo", T, DefaultTextSize},
        {"Options", "ReceiptPrinterPort", T, 255},
        {"Options", "DefaultPrinterPort", T, 255},
        {"Options", "ReceiptPrinterName", T, 255},
        {"Options", "DefaultPrinterName", T, 255},
        {"Options", "ReceiptPrinterDriver", T, 255},
        {"Options", "DefaultPrinterDriver", T, 255},
        {"SalesLines", "Factor", D, 0},
        {"SubProducts", "Factor", D, 0},
        {"SalesLines", "CostPrice", D, 0},
        {"SalesLines", "CostAmount", D, 0},
        {"SalesLines", "RoomNumber", D, 0},
        {"SalesLines", "TableNumber", D, 0},
        {"SalesLines", "CUR", T, 10},
        {"SalesLines", "CheckSum", L, 0},
        {"Sales", "RoomNumber", D, 0},
        {"Sales", "Project", T, 20},
        {"Sales", "YourRef", T, 20},
        {"Sales", "PointID", T, 20},
        {"Sales", "DayEndNo", L, 0},
        {"Sales", "DayEndDate", FieldType::Date, 0},
        {"Sales", "TableNumber", D, 0},
        {"Products", "MemoFileName", T, 255},
        {"Products", "Factor", D, 0},
        {"Products", "ExcDisc", L, 0},
        {"Customers", "MemoFileName", T, 255},
        {"Customers", "BSNo", T, 24},
        {"Tax", "Description", T, 128},
        {"PriceMatrix", "Fixed", L, 0},
        {"Customers", "Email", T, 128},
        {"Customers", "CrSusp", L, 0},
        {"Customers", "NotificationText", T, 128},
        {"Options", "NextDayEndNo", L, 0},
        {"Options", "RateEUR", D, 0},
        {"Options", "RateUSD", D, 0},
        {"Options", "DefaultCustomerID", T, 20},
        {"Options", "ProjectRef", L, 0},
        {"Options", "YourRef", L, 0},
        {"Options", "CostAccounting", L, 0},
        {"Options", "DynamicFindProduct", L, 0},
        {"Options", "ProductNotFound", L, 0},
        {"Options", "CreditToWinPrinter", L, 0},
        {"Options", "CashBalance", D, 0},
        {"Options", "OrdTp", FieldType::Integer, 0},
        {"Options", "VoTp", FieldType::Integer, 0},
        {"Options", "BAXI", L, 0},
        {"Options", "SAPSalesPriceList", L, 0},
        {"Options", "SAPCostPriceList", L, 0},
        {"Options", "DayEndCmd", T, 255},
        {"Options", "BackupCmd", T, 255},
        {"Options", "TopText3", T, 50},
        {"Options", "TopText4", T, 50},
        {"Options", "TotalText5", T, 50},
        {"Options", "TotalText6", T, 50},
        {"Options", "TotalText7", T, 50},
        {"Options", "ProductSort", T, 128},
        {"Options", "CustomerSort", T, 128},
        {"Options", "SelBuyPwd", L, 0},
        {"SelBuy", "Pwd", T, 50},
        {"Options", "SuperuserPWD", T, 50},
        {"Options", "AdministratorPWD", T, 255},
        {"Options", "DetailedCustomerTransactions", FieldType::Boolean, 0},
        {"Options", "DetailedCustomerTransactionsAccount", L, 0},
        {"Options", "Epson", FieldType::Boolean, 0},
        {"Options", "ScanCodeImportQuery", FieldType::Memo, 0},
        {"ScanCode", "ScanCode", T, 50},
        {"ScanCode", "ProductID", T, 50},
        {"Customers", "Name", T, 128},
        {"Customers", "PostalAddress", T, 128},
        {"Customers", "PostalAddress2", T, 128},
        {"Customers", "Address1", T, 128},
        {"Customers", "Address2", T, 128},
        {"Customers", "Address3", T, 128},
        {"Customers", "Address4", T, 128},
        {"Options", "DifferenceAccount", L, 0},
        {"SubProducts", "ID", L, 0},
        {"SubProducts", "ProductID", T, DefaultTextSize},
        {"SubProducts", "SubProductID", T, DefaultTextSize},
        {"SubProducts", "Description", T, 128},
        {"SubProducts", "DefaultQty", D, 0},
        {"SubProducts", "DefaultPrice", D, 0},
        {"PendingFiles", "WorkFile", T, 255},
        {"PendingFiles", "TargetFile", T, 255},
        {"PendingFiles", "DayEndNo", L, 0},
        {"PendingFiles", "PointID", T, 20},
        {"PendingFiles", "State", FieldType::Integer, 0},
        {"PendingOrders", "SalesID", L, 0},
        {"PendingOrders", "PointID", T, 20},
        {"CardPayments", "PointID", T, 20},
        {"CardPayments", "SalesID", L, 0},
        {"CardPayments", "Amount", D, 0},
        {"CardPayments", "State", FieldType::Integer, 0},
        {"CardPayments", "TransType", FieldType::Integer, 0},
        {"CardPayments", "Card", T, 50},
        {"CardPayments", "Reference", T, 50},
        {"CardPayments", "Due", D, 0},
        {"CardPayments", "Handled", FieldType::Date, 0},
        // Declared by the Part itself rather than the upgrade.
        {"Sales", "SalesType", FieldType::Integer, 0},
        {"Sales", "SalesStatus", FieldType::Integer, 0},
        {"SalesLines", "TransType", FieldType::Integer, 0},
        {"SalesLines", "Description", T, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // The pointer is used after this statement ends, so currentSchema has to hand out a schema
        // that lives on, not a temporary one. A missing table or column ends the test at its
        // assertion, before the pointer is followed.
        const TableSpec *t = findTable(currentSchema(GetParam()), c.table);
        ASSERT_NE(t, nullptr);
        const ColumnSpec *col = findColumn(*t, c.column);
        ASSERT_NE(col, nullptr);
        // With SAP Business One the accounts of the settings are the company's text codes.
        const QString column = QString::fromLatin1(c.column);
        // Picks the Options columns whose row above does not hold in SAP mode. DifferenceAccount
        // is listed as Long with size 0 and is expected as Text 50 there, while CostAccounting
        // does not end in Account and stays Long.
        const bool sapAccount = GetParam() && QLatin1String(c.table) == QLatin1String("Options")
                                && (column.endsWith(QLatin1String("Account")) || column == QLatin1String("Long1"));
        EXPECT_EQ(col->type, sapAccount ? T : c.type);
        EXPECT_EQ(col->size, sapAccount ? 50 : c.size);
    }
}

// The lambda makes the test names end in Numeric or SAP; without it they would end in 0 and 1.
INSTANTIATE_TEST_SUITE_P(, SchemaModes, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SAP" : "Numeric"; });

TEST(Schema, CustomerNumbersAndTaxCodesFollowTheAccountingSystem)
{
    const std::pair<const char *, const char *> customerNumbers[] = {
        {"Customers", "ID"}, {"Sales", "CustomerID"}, {"PriceMatrix", "CustNo"}};
    const std::pair<const char *, const char *> taxCodes[] = {{"Tax", "TaxCode"},
                                                              {"Tax", "LinkedTaxCode"},
                                                              {"Products", "VATCode"},
                                                              {"SalesLines", "VATCode"}};
    // The lookups are dereferenced at once, so the lists above may only name columns that exist in
    // both modes. The column comes back as a copy.
    auto column = [](bool sap, const char *table, const char *name) {
        return *findColumn(*findTable(currentSchema(sap), table), name);
    };
    for (auto [table, name] : customerNumbers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(column(false, table, name).type, FieldType::Long);
        EXPECT_EQ(column(true, table, name).type, FieldType::Text);
        // The length is fixed for customer numbers only; for tax codes the test asks for text of
        // whatever size.
        EXPECT_EQ(column(true, table, name).size, 50);
    }
    for (auto [table, name] : taxCodes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(column(false, table, name).type, FieldType::Long);
        EXPECT_EQ(column(true, table, name).type, FieldType::Text);
    }
}

TEST(Schema, RebuiltIndexSetIsTheSystemsAndMatchesTheTables)
{
    struct Row
    {
        const char *table;
        const char *index;
        QStringList fields;
    };
    // Here the order counts: the rows are matched one by one with rebuiltIndexes, table after
    // table, and the fields of an index must come in the order given.
    const Row expected[] = {
        {"Customers", "PrimaryKey", {"ID"}},
        {"Customers", "CustNmIndex", {"Name"}},
        {"Products", "PrimaryKey", {"ID"}},
        {"Products", "DescriptionIndex", {"Description"}},
        {"Products", "BarCodeIndex", {"BarCode"}},
        {"Products", "LinkedProductIDIndex", {"LinkedProductID"}},
        {"Products", "SupplierProductIDIndex", {"SupplierProductID"}},
        {"Sales", "PrimaryKey", {"ID"}},
        {"Sales", "SalesStatus", {"SalesStatus"}},
        {"Sales", "SalesDate", {"SalesDate"}},
        {"Sales", "RevID", {"RevID"}},
        {"Sales", "SalesType", {"SalesType", "SalesStatus"}},
        {"SalesLines", "PrimaryKey", {"ID"}},
        {"SalesLines", "SalesID", {"SalesID"}},
        {"SalesLines", "SalesDate", {"SalesDate"}},
        {"SalesLines", "ProductID", {"ProductID"}},
        {"PriceMatrix", "ProdNoIndex", {"ProdNo", "CustNo"}},
        {"PriceMatrix", "CustNoIndex", {"CustNo", "CustPrGr"}},
        {"PriceMatrix", "CustPrGrIndex", {"CustPrGr", "CustNo"}},
        {"PriceMatrix", "CustPrG2Index", {"CustPrG2", "CustNo"}},
        {"PriceMatrix", "ProdPrGrIndex", {"ProdPrGr", "CustNo"}},
        {"PriceMatrix", "ProdPrG2Index", {"ProdPrG2", "CustNo"}},
    };
    // The indexes of all tables are counted and compared with the 22 rows first, so that
    // expected[n] below cannot run past the end of the array.
    size_t total = 0;
    for (const TableIndexSet &s : rebuiltIndexes())
        total += s.indexes.size();
    ASSERT_EQ(total, std::size(expected));
    size_t n = 0;
    for (const TableIndexSet &s : rebuiltIndexes()) {
        for (const IndexSpec &i : s.indexes) {
            EXPECT_EQ(s.table, expected[n].table);
            EXPECT_EQ(i.name, expected[n].index);
            EXPECT_EQ(i.fields, expected[n].fields);
            ++n;
        }
        // The tables carry the same set, in both modes.
        for (bool sap : {false, true}) {
            const TableSpec *t = findTable(currentSchema(sap), s.table);
            ASSERT_NE(t, nullptr);
            // Asserted, not merely expected, because the loop uses k on both lists.
            ASSERT_EQ(t->indexes.size(), s.indexes.size());
            for (size_t k = 0; k < s.indexes.size(); ++k) {
                EXPECT_EQ(t->indexes[k].name, s.indexes[k].name);
                EXPECT_EQ(t->indexes[k].fields, s.indexes[k].fields);
            }
        }
    }

    // The name in lower case shows that the lookup ignores case, and 6 is the number of
    // PriceMatrix rows above. A table without rebuilt indexes gives an empty list, not an error.
    EXPECT_EQ(rebuiltIndexesOf("pricematrix").size(), 6u);
    EXPECT_TRUE(rebuiltIndexesOf("Tax").empty());
    EXPECT_TRUE(rebuiltIndexesOf("ScanCode").empty());
}

TEST(Schema, OptionsTemplateRowNamesRealColumnsAndLeavesNoNumberNull)
{
    for (bool sap : {false, true}) {
        SCOPED_TRACE(sap ? "SAP" : "numeric");
        const TableSpec &options = *findTable(currentSchema(sap), "Options");
        const auto row = optionsTemplateRow(sap);

        QSet<QString> named;
        // Each name must be a real column, come only once whatever its case, and bring a value
        // that is neither Null nor empty.
        for (const auto &[name, value] : row) {
            ASSERT_NE(findColumn(options, name), nullptr) << name.toStdString();
            EXPECT_FALSE(named.contains(upper(name))) << name.toStdString();
            named.insert(upper(name));
            EXPECT_FALSE(value.isNull() || value.isEmpty()) << name.toStdString();
        }
        // The opposite direction: a column of any type but Text and Memo must have a value in the
        // row. Text and Memo columns may be left out.
        for (const ColumnSpec &c : options.columns) {
            if (c.type != FieldType::Text && c.type != FieldType::Memo) {
                EXPECT_TRUE(named.contains(upper(c.name))) << c.name.toStdString();
            }
        }

        auto valueOf = [&](const char *name) {
            for (const auto &[n, v] : row) {
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            }
            return Value::null();
        };
        // The first values of the columns the upgrade adds, and the counters.
        EXPECT_EQ(valueOf("OrdTp").toInteger(), 1);
        EXPECT_EQ(valueOf("VoTp").toInteger(), 88);
        EXPECT_EQ(valueOf("DynamicFindProduct").toInteger(), 1);
        EXPECT_EQ(valueOf("ProductNotFound").toInteger(), 0);
        EXPECT_EQ(valueOf("BAXI").toInteger(), 0);
        EXPECT_EQ(valueOf("NextReceiptNo").toInteger(), 1);
        EXPECT_NE(valueOf("FgColor").toInteger(), valueOf("BgColor").toInteger());
        // Compared as text so that one line serves both modes: the SAP code U1 is not a number.
        EXPECT_EQ(valueOf("DefaultVATCode").toText(), sap ? "U1" : "3");
    }
}

// --- A new database ---

class NewDatabase : public ::testing::TestWithParam<bool>
{
protected:
    // GoogleTest makes a new fixture for each test, so no test sees another's file. The folder is
    // removed with the fixture, after the Database in the test body is gone.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("BrastelPOS.mdb"); }
};

TEST_P(NewDatabase, HoldsTheSchemaAndOneOptionsRowAfterReopening)
{
    const bool sap = GetParam();
    ASSERT_TRUE(dir.isValid());
    CreateNewDatabase(path(), sap);
    // Listed before the database is opened, so the result shows only what CreateNewDatabase itself
    // left in the folder, hidden files included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"BrastelPOS.mdb"});

    Database db;
    db.open(path());
    const std::vector<TableSpec> &schema = currentSchema(sap);

    QSet<QString> tables;
    for (const QString &t : db.TableNames())
        tables.insert(upper(t));
    QSet<QString> expectedTables;
    for (const TableSpec &t : schema)
        expectedTables.insert(upper(t.name));
    EXPECT_EQ(tables, expectedTables);

    for (const TableSpec &t : schema) {
        SCOPED_TRACE(t.name.toStdString());
        const std::vector<ColumnSpec> fields = db.Fields(t.name);
        // The count is needed beside the loop below, which finds missing columns but would not
        // notice one too many.
        EXPECT_EQ(fields.size(), t.columns.size());
        for (const ColumnSpec &c : t.columns) {
            SCOPED_TRACE(c.name.toStdString());
            ASSERT_TRUE(db.fieldExists(t.name, c.name));
            const ColumnSpec f = db.Field(t.name, c.name);
            EXPECT_EQ(f.type, c.type);
            EXPECT_EQ(f.size, c.size);
            EXPECT_EQ(f.autoIncrement, c.autoIncrement);
        }

        // The engine lists indexes alphabetically; compare as sets.
        std::map<QString, QStringList> expected, actual;
        for (const IndexSpec &i : t.indexes)
            expected[upper(i.name)] = i.fields;
        for (const IndexSpec &i : db.Indexes(t.name)) {
            actual[upper(i.name)] = i.fields;
            EXPECT_FALSE(i.primary || i.unique) << i.name.toStdString();
        }
        // Only the order of the indexes is set aside; the fields within each one must still come
        // in the schema's order.
        EXPECT_EQ(actual, expected);

        auto rs = db.OpenRecordset(t.name, dbOpenTable);
        // A new database has no rows except the single one in Options.
        EXPECT_EQ(rs->RecordCount(), t.name == "Options" ? 1 : 0);
    }

    auto options = db.OpenRecordset("Options", dbOpenTable);
    options->MoveFirst();
    // Text is compared as text and everything else as a double, so the check does not depend on
    // which number type the column gives back.
    for (const auto &[column, value] : optionsTemplateRow(sap)) {
        SCOPED_TRACE(column.toStdString());
        const Value stored = options->value(column);
        if (value.isText())
            EXPECT_EQ(stored.toText(), value.toText());
        else
            EXPECT_EQ(stored.toDouble(), value.toDouble());
    }
    // The template row may not hold a Null, so this column is not named in it. Left unset, it must
    // read as Null and not as an empty text.
    EXPECT_TRUE(options->value("ConnectStringOLEDB").isNull());
}

// The settings dialog saves an empty box as a single blank, into these too.
TEST_P(NewDatabase, OptionsTakeTheSettingsDialogsBlankInTextSavedColumns)
{
    ASSERT_TRUE(dir.isValid());
    CreateNewDatabase(path(), GetParam());
    Database db;
    db.open(path());
    auto options = db.OpenRecordset("Options", dbOpenTable);
    options->MoveFirst();
    options->Edit();
    // These must be text columns in both modes, since a number column cannot hold a blank. That
    // includes DefaultVATCode, although Tax.TaxCode is Long in the numeric schema.
    for (const char *column : {"BankAccount", "DefaultVATCode", "DeptNo", "DefaultCustomerID"})
        options->setValue(column, Value(" "));
    options->Update();
    // Goes back to the row after Update, so that the values below are read from the saved row. The
    // blank has to return as it was, neither trimmed away nor turned into Null.
    options->MoveFirst();
    EXPECT_EQ(options->value("BankAccount"), Value(" "));
    EXPECT_EQ(options->value("DefaultVATCode"), Value(" "));
}

INSTANTIATE_TEST_SUITE_P(, NewDatabase, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SAP" : "Numeric"; });

TEST(NewDatabaseFailures, AnExistingFileIsLeftAloneAndNothingIsLeftBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The block closes the file before CreateNewDatabase meets it; until then the text could still
    // sit in QFile's buffer.
    const QString path = dir.filePath("BrastelPOS.mdb");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the shop's data");
    }
    // Caught by hand because EXPECT_THROW would check only the type, and the error number matters
    // here. FAIL leaves the test at once if nothing is thrown.
    try {
        CreateNewDatabase(path);
        FAIL() << "an existing file was accepted";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::DatabaseExists);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes must be the same as before: refusing the file is not enough if it was emptied or
    // written to on the way.
    EXPECT_EQ(f.readAll(), QByteArray("the shop's data"));

    const QString inMissingFolder = dir.filePath("missing/BrastelPOS.mdb");
    EXPECT_THROW(CreateNewDatabase(inMissingFolder), DbError);
    // Folders are listed too, so the test also fails if the missing folder was created before the
    // call gave up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"BrastelPOS.mdb"});
}


} // namespace
