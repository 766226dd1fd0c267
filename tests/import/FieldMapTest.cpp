#include "import/FieldMap.h"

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

// A Null description is put to the operator; after No the product is
// stored without one.
TEST(ProductsFieldMap, ANullDescriptionIsShownAndTheRowStoredWithout)
{
    test::TillDatabase till;
    QTemporaryDir dir;
    std::vector<RecordsetField> fields(2);
    fields[0].name = T("ID");
    fields[1].name = T("Description");
    PersistedRecordset rs(fields);
    rs.appendRow({Value(T("2001")), Value::null()});
    rs.Save(dir.filePath(T("p.dat")));
    auto source = openSourceFile(dir.filePath(T("p.dat")));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("94 Ugyldig bruk av Null\n\nSkal programmet avslutte (data blir ikke lagret)?"), MsgResult::No)
        .withTitle(T("Feilmelding"));
    StepRunner runner(fullImportPolicy());
    importAll(*source, runner);
    script.verify();
    // The Null, and the 35 columns of the map that the file lacks.
    EXPECT_EQ(runner.failures(), 36);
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

} // namespace
} // namespace br
