#include "import/FieldMap.h"

#include "AccountingServer.h"
#include "CustomerQueries.h"
#include "base/Password.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "recordset/PersistedRecordset.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// Each source row as a new product through the map, the price as it comes.
void importAll(ImportSource &source, StepRunner &runner)
{
    const FieldMap map = productsFieldMap([](const ImportSource &s) { return s.value(T("Price")); });
    Recordset &products = *gs().rsProducts;
    for (; !source.Eof(); source.MoveNext()) {
        products.AddNew();
        assignFields(runner, map, source, products);
        runner.step([&] { products.Update(); });
    }
}

QString row(test::TillDatabase &till, const char *id)
{
    auto rs = till.db().OpenRecordset(T("SELECT ID, BarCode, Description, Price, VATCode FROM Products WHERE ID = ?"),
                                      {Value(T(id))}, dbOpenSnapshot);
    if (rs->Eof())
        return T("<none>");
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << (rs->value(i).isNull() ? T("<null>") : T("[") + rs->value(i).toText() + T("]"));
    return out.join(T(" "));
}

// The file names only five of the map's columns: the others are passed over
// without a word and keep their defaults.
TEST(ProductsFieldMap, ConvertsTheTextsAndPassesOverMissingColumns)
{
    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    auto source = openSourceFile(QStringLiteral(BR_TEST_FIXTURES "/import/products.xml"));
    StepRunner runner(fullImportPolicy());
    importAll(*source, runner);
    script.verify();
    EXPECT_EQ(row(till, "1001 "), T("[1001 ] [7038010000010] [Blåbærsyltetøy  Mor s  450 g] [39,9] [3]"));
    EXPECT_EQ(row(till, "1002"), T("[1002] [ ] [Ål] [0] <null>"));
    EXPECT_EQ(row(till, "1003"), T("[1003] [ ] [Kaffe  malt ] [-12,5] [1]"));
}

// The bound map stores what the map looked up by name stores, and gives up
// the same steps for the columns the file lacks (found once per file): as
// many failures, all passed over, and a key column the file lacks names
// the row's key as missing.
TEST(ProductsFieldMap, TheBoundMapGivesUpTheStepsOfTheMissingColumnsAsTheMapByName)
{
    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    const FieldMap map = productsFieldMap([](const ImportSource &s) { return s.value(T("Price")); });
    const auto run = [&](bool bound) {
        till.db().Execute(T("DELETE FROM Products"));
        auto source = openSourceFile(QStringLiteral(BR_TEST_FIXTURES "/import/products.xml"));
        StepRunner runner(fullImportPolicy());
        const BoundFieldMap boundMap(map, *source);
        Recordset &products = *gs().rsProducts;
        for (; !source->Eof(); source->MoveNext()) {
            products.AddNew();
            if (bound)
                boundMap.assign(runner, *source, products);
            else
                assignFields(runner, map, *source, products);
            runner.step([&] { products.Update(); });
        }
        return std::pair{runner.failures(), row(till, "1001 ") + row(till, "1002") + row(till, "1003")};
    };
    const auto byName = run(false);
    const auto bound = run(true);
    script.verify();
    EXPECT_GT(byName.first, 0);
    EXPECT_EQ(bound, byName);

    // A key column the file lacks.
    FieldMap keyed = map;
    keyed.front().source = T("ProdNo");
    keyed.front().rowKey = true;
    auto source = openSourceFile(QStringLiteral(BR_TEST_FIXTURES "/import/products.xml"));
    EXPECT_EQ(BoundFieldMap(keyed, *source).missingKey(*source), T("ProdNo"));
    EXPECT_EQ(BoundFieldMap(map, *source).missingKey(*source), QString());
}

// A Null description is put to the operator with its file, row and column;
// after No the product is stored without one.
TEST(ProductsFieldMap, ANullDescriptionIsShownAndTheRowStoredWithout)
{
    test::TillDatabase till;
    QTemporaryDir dir;
    std::vector<RecordsetField> fields(2);
    fields[0].name = T("ID");
    fields[1].name = T("Description");
    PersistedRecordset rs(fields);
    rs.appendRow({Value(T("2000")), Value(T("Te"))});
    rs.appendRow({Value(T("2001")), Value::null()});
    rs.Save(dir.filePath(T("p.dat")));
    auto source = openSourceFile(dir.filePath(T("p.dat")));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("94 Mangler verdi: feltet 'Description' er tomt og blir ikke fylt ut. Legg inn en verdi og "
                           "importer på nytt.\nGjelder rad 2 av 2 (produktnummer 2001) i filen '%1', "
                           "kolonnen 'Description'.\n\nSkal programmet avslutte (data blir ikke lagret)?")
                             .arg(dir.filePath(T("p.dat"))),
                         MsgResult::No)
        .withTitle(T("Feilmelding"));
    StepRunner runner(fullImportPolicy());
    importAll(*source, runner);
    script.verify();
    // The Null, and the 35 columns of the map that the file lacks on each row.
    EXPECT_EQ(runner.failures(), 71);
    EXPECT_EQ(row(till, "2001"), T("[2001] <null> <null> <null> <null>"));
}

} // namespace
} // namespace br

namespace br {
namespace {

// The price of one source row by GrossPrices and the row's tax code; tax
// code 1 is 25 % in Tax, prices round to whole kroner.
TEST(ProductsFieldMap, PriceWithVatByGrossPricesAndTheTaxCode)
{
    const Value N = Value::null();
    struct Case { const char *name; Value gross; FieldType priceType; Value price; Value code; Value expected; };
    const Case cases[] = {
        {"net, known code", 0, FieldType::Double, 100.0, 1, 125.0},
        {"net, unknown code", 0, FieldType::Double, 99.6, 7, 100.0},
        {"net, Null price", 0, FieldType::Double, N, 1, 0.0},
        {"net, text price with a point", 0, FieldType::Text, T("10.4"), 1, 13.0},
        {"gross", 1, FieldType::Double, 99.4, 1, 99.0},
        {"gross Null", N, FieldType::Double, 99.6, 1, 100.0},
        {"gross, text that is no number", 1, FieldType::Text, T("pris"), 1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TillDatabase till;
        till.insert(T("Tax"), {{T("TaxCode"), 1}, {T("Rate"), 25.0}});
        till.setOption(T("GrossPrices"), c.gross);
        till.setOption(T("RoundOffPrice"), 4);
        QTemporaryDir dir;
        std::vector<RecordsetField> fields(2);
        fields[0].name = T("Price");
        fields[0].type = c.priceType;
        fields[1].name = T("VATCode");
        fields[1].type = FieldType::Long;
        PersistedRecordset rs(fields);
        rs.appendRow({c.price, c.code});
        rs.Save(dir.filePath(T("p.dat")));
        auto source = openSourceFile(dir.filePath(T("p.dat")));
        const FieldAssignment::RowRule price = productPriceRule(GetTaxRate);
        EXPECT_EQ(price(*source), c.expected);
    }
}

// Without VAT the tax code is read, with VAT it is not.
TEST(ProductsFieldMap, AMissingColumnOfThePriceGivesUpItsStep)
{
    test::TillDatabase till;
    QTemporaryDir dir;
    std::vector<RecordsetField> fields(1);
    fields[0].name = T("Price");
    fields[0].type = FieldType::Double;
    PersistedRecordset rs(fields);
    rs.appendRow({Value(50.0)});
    rs.Save(dir.filePath(T("p.dat")));
    auto source = openSourceFile(dir.filePath(T("p.dat")));
    const FieldAssignment::RowRule price = productPriceRule(GetTaxRate);
    till.setOption(T("GrossPrices"), 0);
    EXPECT_EQ(test::errorOf([&] { price(*source); }), DbErr::NoSuchItem);
    till.setOption(T("GrossPrices"), 1);
    EXPECT_EQ(price(*source), Value(50.0));
}

// The rows of a query on the accounting fixture, each as a new row of the
// target through the map, or, with edit, over the target's row of the
// same ID.
void importRows(const QString &query, const FieldMap &map, Recordset &target, bool edit = false)
{
    auto source = openSourceQuery(test::AccountingServer::instance().connectString(), query, 30);
    StepRunner runner(fullImportPolicy());
    for (; !source->Eof(); source->MoveNext()) {
        if (edit) {
            target.Seek(T("="), {source->value(0)});
            ASSERT_FALSE(target.NoMatch());
            target.Edit();
        } else {
            target.AddNew();
        }
        assignFields(runner, map, *source, target);
        target.Update();
    }
}

QStringList rows(test::TillDatabase &till, const char *sql)
{
    QStringList out;
    auto rs = till.db().OpenRecordset(T(sql), dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row << (rs->value(i).isNull() ? T("<null>") : T("[") + rs->value(i).toText() + T("]"));
        out << row.join(T(" "));
    }
    return out;
}

const char *const mappedCustomerColumns =
    "SELECT ID, Name, Address1, Address2, Address3, PostalAddress, CustPrGr, CustPrG2, Discount, CrSusp, Long1, "
    "String1, NotificationText FROM Customers ORDER BY ID, Name";

// The texts lose their leading blanks and a Null or blank one is a single
// space; the numbers are 0 for Null; CrSusp is left at its default when
// Null; the general columns go as they are; Address3 is not in the map.
TEST(CustomersFieldMap, ConvertsEachColumnOfTheAccountingRows)
{
    test::TillDatabase till;
    importRows(test::CustomerQuery, customersFieldMap(false), *gs().rsCustomers);
    EXPECT_EQ(rows(till, mappedCustomerColumns).join(T("\n")).toStdString(),
              T("[10001] [Kunde AS] [Storgata 1] [ ] <null> [OSLO] [2] [0] [0] [0] [7] [Betaler alltid] [Betaler alltid]\n"
                "[10002] [Blåbær & Ærfugl Øst AS ] [Ærøveien 5 ] [ ] <null> [BÅTSFJORD] [1] [3] [12,5] [0] <null> <null> [ ]\n"
                "[10003] [ ] [ ] [ ] <null> [ ] [0] [0] [0] <null> <null> <null> [ ]\n"
                "[10004] [Stengt Kreditt AS] [ ] [ ] <null> [ ] [0] [0] [0] [1] <null> [Kun kontant] [Kun kontant]\n"
                "[10005] [Dobbel Andre] [ ] [ ] <null> [ ] [0] [0] [0] [0] <null> <null> [ ]\n"
                "[10005] [Dobbel Første] [ ] [ ] <null> [ ] [0] [0] [0] [0] <null> <null> [ ]\n"
                "[10006] [Både Og] [ ] [ ] <null> [ ] [0] [0] [0] [0] <null> <null> [ ]")
                  .toStdString());
}

// The customer number by the accounting system: text with SAP Business One
// (leading blanks removed, a blank one a single space), otherwise a whole
// number (0 for Null or what does not read as one).
TEST(CustomersFieldMap, TheCustomerNumberIsTextWithSapAndANumberOtherwise)
{
    const Value N = Value::null();
    struct Case { bool sap; Value id; Value stored; };
    const Case cases[] = {
        {false, T("10001"), qint64(10001)}, {false, T(" 42 "), qint64(42)}, {false, T("K-7"), qint64(0)},
        {false, N, qint64(0)},              {true, T("  C10001 "), T("C10001 ")}, {true, T("   "), T(" ")},
        {true, N, T(" ")},                  {true, T("0042"), T("0042")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.sap ? "SAP " : "") + c.id.toText().toStdString());
        test::TillDatabase till(c.sap);
        QTemporaryDir dir;
        std::vector<RecordsetField> fields(1);
        fields[0].name = T("ID");
        PersistedRecordset rs(fields);
        rs.appendRow({c.id});
        rs.Save(dir.filePath(T("c.dat")));
        auto source = openSourceFile(dir.filePath(T("c.dat")));
        StepRunner runner(fullImportPolicy());
        Recordset &customers = *gs().rsCustomers;
        customers.AddNew();
        assignFields(runner, customersFieldMap(c.sap), *source, customers);
        customers.Update();
        EXPECT_EQ(till.scalar(T("SELECT ID FROM Customers")), c.stored);
    }
}

// A salesperson's password is stored as its salted hash, never as the text;
// an empty or blank one as a single space, which no typed password matches;
// a Null one leaves the column alone. The name goes as it is, Null too.
TEST(SelBuyFieldMap, PasswordsAreStoredHashed)
{
    test::TillDatabase till;
    importRows(test::SelBuyQuery, selBuyFieldMap(), *gs().rsSelBuy);
    const QStringList stored = rows(till, "SELECT ID, Name, Pwd FROM SelBuy ORDER BY ID");
    ASSERT_EQ(stored.size(), 6);
    EXPECT_EQ(stored[1], T("[2] [Per Uten Passord] <null>"));
    EXPECT_EQ(stored[2], T("[3] [Kari Tomt] [ ]"));
    EXPECT_EQ(stored[3], T("[4] [Ola Blank] [ ]"));
    struct Hashed { qint64 id; const char *password; };
    for (const Hashed &h : {Hashed{1, "Hemmelig 1"}, Hashed{5, "pw5"}, Hashed{6, "begge"}}) {
        SCOPED_TRACE(h.id);
        const QString hash = till.scalar(T("SELECT Pwd FROM SelBuy WHERE ID = ?"), {Value(h.id)}).toText();
        EXPECT_TRUE(isPasswordHash(hash)) << hash.toStdString();
        EXPECT_FALSE(hash.contains(T(h.password)));
        EXPECT_TRUE(PasswordMatches(T(h.password), hash));
        EXPECT_FALSE(PasswordMatches(T(h.password).toUpper(), hash));
    }
    EXPECT_EQ(till.scalar(T("SELECT Name FROM SelBuy WHERE ID = 5")), Value::null());
    EXPECT_EQ(till.scalar(T("SELECT Name FROM SelBuy WHERE ID = 1")), Value(T("Åse Ødegård")));
}

// Over a row the till already has, a Null CrSusp or Pwd leaves the column
// as it was.
TEST(CustomersFieldMap, ANullCreditStopOrPasswordLeavesAnEditedRowsValue)
{
    test::TillDatabase till;
    till.insert(T("Customers"), {{T("ID"), 10003}, {T("CrSusp"), 1}, {T("Name"), T("Gammel")}});
    till.insert(T("SelBuy"), {{T("ID"), 2}, {T("Pwd"), T("gammel-hash")}});
    importRows(test::CustomerQuery + T(" AND CustNo = 10003"), customersFieldMap(false), *gs().rsCustomers, true);
    importRows(test::SelBuyQuery + T(" AND EmpNo = 2"), selBuyFieldMap(), *gs().rsSelBuy, true);
    EXPECT_EQ(rows(till, "SELECT Name, CrSusp FROM Customers"), QStringList{T("[ ] [1]")});
    EXPECT_EQ(rows(till, "SELECT Name, Pwd FROM SelBuy"), QStringList{T("[Per Uten Passord] [gammel-hash]")});
}

} // namespace
} // namespace br
