#include "import/Import.h"

#include "base/EndProgram.h"
#include "core/CoreRoutines.h"
#include "core/FrmProgress.h"
#include "core/GlobalState.h"
#include "db/Recordset.h"
#include "import/FieldMap.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "import/UpdateSection.h"
#include "recordset/RecordsetFormats.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/time.h>

// The product update with its products and price rules from data files; the
// sections that always read over the connection are not asked for (they
// are tested over the connection in ProductUpdateOverOdbcTest).
namespace br {
namespace {

using test::T;
using Row = std::vector<Value>;

const QString updateQuestion =
    T("Skal oppdatering av produkter og priser startes?\n(husk å ta sikkerhetskopi av databasen først)");

RecordsetField field(const char *name, FieldType type)
{
    RecordsetField f;
    f.name = T(name);
    f.type = type;
    return f;
}

// The 36 columns the update writes and ExcDisc, which it never does.
std::vector<RecordsetField> productFields()
{
    std::vector<RecordsetField> fields = {
        field("ID", FieldType::Text),          field("BarCode", FieldType::Text),
        field("Description", FieldType::Text), field("Price", FieldType::Double),
        field("ProdPrGr", FieldType::Long),    field("ProdPrG2", FieldType::Long),
        field("CostPrice", FieldType::Double), field("Factor", FieldType::Double),
        field("DefaultQty", FieldType::Double), field("VATCode", FieldType::Long),
        field("DefaultDiscount", FieldType::Double), field("UseSN", FieldType::Long),
        field("SalesAccount", FieldType::Long), field("DebitCostAccount", FieldType::Long),
        field("CreditCostAccount", FieldType::Long), field("StockBalance", FieldType::Double),
    };
    const std::pair<const char *, FieldType> kinds[] = {{"Bool", FieldType::Boolean}, {"Long", FieldType::Long},
                                                       {"Double", FieldType::Double}, {"String", FieldType::Text},
                                                       {"Date", FieldType::Date}};
    for (const auto &[kind, type] : kinds) {
        for (int i = 1; i <= 4; ++i)
            fields.push_back(field((QString::fromLatin1(kind) + QString::number(i)).toLatin1().constData(), type));
    }
    fields.push_back(field("ExcDisc", FieldType::Long));
    return fields;
}

// A full source row: the 36 columns from `base` on (numbers base + i, texts
// "S<base + i>", dates in 2026), then ExcDisc 0.
Row productRow(const Value &id, int base, double price = 100)
{
    Row row;
    row.push_back(id);
    row.push_back(T("70380%1").arg(base));
    row.push_back(T("Vare %1").arg(base));
    row.push_back(price);
    const std::vector<RecordsetField> fields = productFields();
    for (std::size_t i = 4; i + 1 < fields.size(); ++i) {
        const int n = base + int(i);
        switch (fields[i].type) {
        case FieldType::Text: row.push_back(T("S%1").arg(n)); break;
        case FieldType::Boolean: row.push_back(true); break;
        case FieldType::Date: row.push_back(QDateTime(QDate(2026, 1, n % 28 + 1), QTime(0, 0))); break;
        default: row.push_back(fields[i].name == QLatin1String("VATCode") ? Value(3) : Value(n));
        }
    }
    row.push_back(0);
    return row;
}

// The price rule's 32 columns; the keys and general numbers as text, as a
// source may deliver them.
std::vector<RecordsetField> priceFields()
{
    std::vector<RecordsetField> fields;
    for (const char *name : {"ProdNo", "CustNo", "CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2", "FrDt", "ToDt", "R1",
                             "R2", "R3", "R4", "R5", "R6", "Fixed", "String1"})
        fields.push_back(field(name, FieldType::Text));
    for (const char *name : {"SalePr", "CstPr", "PurcPr", "SaleDcP", "SaleDcAm"})
        fields.push_back(field(name, FieldType::Double));
    return fields;
}

// A rule for product and customer, every other key 0, with its sale price.
Row priceRow(const Value &prodNo, const Value &custNo, double salePr)
{
    Row row;
    row.push_back(prodNo);
    row.push_back(custNo);
    for (int i = 0; i < 12; ++i)
        row.push_back(T("0"));
    row.push_back(T("1")); // Fixed
    row.push_back(T("Fra kilden"));
    for (double amount : {salePr, 40.0, 38.5, 0.0, 0.0})
        row.emplace_back(amount);
    return row;
}

class ProductUpdateTest : public ::testing::Test
{
protected:
    ProductUpdateTest()
    {
        GlobalState &g = gs();
        g.XMLFileNameForProducts = dir.filePath(T("Product.DAT"));
        g.XMLFileNameForPriceMatrix = dir.filePath(T("PriceMatrix.DAT"));
        g.SubProducts = T("0");
        till.setOption(T("ConnectStringOLEDB"), T("Driver={Ingen slik driver};Server=regnskap"));
        till.setOption(T("ProductImportQuery"), T("SELECT * FROM Prod"));
        till.setOption(T("PriceImportQuery"), T("SELECT * FROM PrDcMat"));
        till.setOption(T("GrossPrices"), 1);
        till.setOption(T("RoundOffPrice"), 0);
        till.insert(T("Tax"), {{T("TaxCode"), 3}, {T("Description"), T("Høy sats")}, {T("Rate"), 24}});
        writeProducts({});
        writePrices({});
        routines::AmountDue.bind([] { return 0.0; });
        before = setEndProgramHandler(throwProgramEnded);
    }
    ~ProductUpdateTest() override
    {
        setEndProgramHandler(before);
        routines::AmountDue.unbind();
    }

    void write(const QString &file, const std::vector<RecordsetField> &fields, const std::vector<Row> &rows)
    {
        RecordsetRows pointers;
        for (const Row &r : rows)
            pointers.push_back(&r);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(writeRecordsetXml(fields, pointers));
    }
    void writeProducts(const std::vector<Row> &rows, std::vector<RecordsetField> fields = productFields())
    {
        write(gs().XMLFileNameForProducts, fields, rows);
    }
    void writePrices(const std::vector<Row> &rows) { write(gs().XMLFileNameForPriceMatrix, priceFields(), rows); }

    // The rows of a query, one text a row, its columns between "|".
    QStringList rows(const QString &sql)
    {
        QStringList out;
        auto rs = till.db().OpenRecordset(sql, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? T("<null>") : rs->value(i).toText());
            out << row.join(T("|"));
        }
        return out;
    }
    QStringList products() { return rows(T("SELECT ID, Description, Price, Status FROM Products ORDER BY rowid")); }
    QStringList prices()
    {
        return rows(T("SELECT ProdNo, CustNo, CustPrGr, R1, R3, Fixed, SalePr, Status FROM PriceMatrix ORDER BY rowid"));
    }

    // A silent run: the progress window is its only window.
    void runSilent()
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
        EXPECT_TRUE(UpdateProductsVBus(true));
        script.verify();
    }

    QTemporaryDir dir;
    test::TillDatabase till;
    EndProgramHandler before = nullptr;
};

TEST_F(ProductUpdateTest, AnOpenSaleRefusesTheRunBeforeAnythingIsAsked)
{
    writeProducts({productRow(T("1001"), 10)});
    routines::AmountDue.bind([] { return 12.5; });
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Du må avslutte og nullstille (F4) salget før import kan startes."), MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle(T("Kasse 1"));
    EXPECT_FALSE(UpdateProductsVBus(false));
    script.verify();
    EXPECT_TRUE(products().isEmpty());
}

// No: the window is shown and unloaded at once, nothing changes and the
// indexes are not rebuilt (the login keeps its rights). Yes: the same run
// as a silent one, then the rebuild, which gives rsProducts its index.
TEST_F(ProductUpdateTest, TheAnswerDecidesTheRunAndTheRebuild)
{
    writeProducts({productRow(T("1001"), 10)});
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(updateQuestion, answer)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle(T("Kasse 1"));
        script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
        gs().IsAdministrator = true;
        EXPECT_EQ(UpdateProductsVBus(false), answer == MsgResult::Yes);
        script.verify();
        EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
        EXPECT_EQ(gs().IsAdministrator, answer == MsgResult::No);
        EXPECT_EQ(products().size(), answer == MsgResult::Yes ? 1 : 0);
        if (answer == MsgResult::Yes) {
            EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
            gs().rsProducts->Seek(T("="), {T("1001")});
            EXPECT_FALSE(gs().rsProducts->NoMatch());
        }
    }
}

// A silent run asks nothing and does not rebuild: rsProducts is a new table
// cursor, without an index, over every row.
TEST_F(ProductUpdateTest, ASilentRunLeavesANewProductCursorWithoutAnIndex)
{
    till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Gammel")}});
    writeProducts({productRow(T("1001"), 10), productRow(T("1002"), 20)});
    gs().IsAdministrator = true;
    const Recordset *old = gs().rsProducts.get();
    runSilent();
    EXPECT_TRUE(gs().IsAdministrator);
    ASSERT_NE(gs().rsProducts.get(), nullptr);
    EXPECT_NE(gs().rsProducts.get(), old);
    EXPECT_EQ(gs().rsProducts->Index(), QString());
    EXPECT_EQ(gs().rsProducts->RecordCount(), 3);
}

// A product in both is overwritten in the 36 columns and keeps ExcDisc,
// Status and the columns the update does not write; a new one gets the
// columns' defaults for those; one only in the till is left alone.
TEST_F(ProductUpdateTest, ProductsAreOverwrittenOrAddedAndTheRestLeftAlone)
{
    const QString all = T("SELECT * FROM Products WHERE ID = ?");
    till.insert(T("Products"), {{T("ID"), T("1001")}, {T("Description"), T("Gammel")}, {T("Price"), 5.0},
                                {T("StockBalance"), 99.0}, {T("Bool1"), false}, {T("String4"), T("gammel")},
                                {T("ExcDisc"), 1}, {T("Status"), 2}, {T("StockStatus"), 7},
                                {T("LinkedProductID"), T("1002")}, {T("MemoFileName"), T("memo.txt")}});
    till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Bare i kassen")}, {T("Status"), 1}});
    const QStringList onlyInTill = rows(T("SELECT * FROM Products WHERE ID = '9001'"));
    writeProducts({productRow(T("1001"), 10), productRow(T("2002"), 40)});
    runSilent();

    const auto read = [&](const char *id) {
        auto rs = till.db().OpenRecordset(all, {T(id)}, dbOpenSnapshot);
        EXPECT_FALSE(rs->Eof());
        return rs;
    };
    const std::vector<RecordsetField> fields = productFields();
    for (const auto &[id, base] : {std::pair{"1001", 10}, std::pair{"2002", 40}}) {
        SCOPED_TRACE(id);
        auto rs = read(id);
        const Row expected = productRow(T(id), base);
        for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
            const QString name = fields[i].name;
            const Value got = rs->value(name);
            if (fields[i].type == FieldType::Date)
                EXPECT_EQ(got.toDateTime(), expected[i].toDateTime()) << name.toStdString();
            else if (fields[i].type == FieldType::Boolean)
                EXPECT_EQ(got.toBool(), expected[i].toBool()) << name.toStdString();
            else
                EXPECT_EQ(got.toText(), expected[i].toText()) << name.toStdString();
        }
    }
    auto kept = read("1001");
    EXPECT_EQ(kept->value(T("ExcDisc")).toText(), T("1"));
    EXPECT_EQ(kept->value(T("Status")).toText(), T("2"));
    EXPECT_EQ(kept->value(T("StockStatus")).toText(), T("7"));
    EXPECT_EQ(kept->value(T("LinkedProductID")).toText(), T("1002"));
    EXPECT_EQ(kept->value(T("MemoFileName")).toText(), T("memo.txt"));
    auto added = read("2002");
    EXPECT_TRUE(added->value(T("ExcDisc")).isNull());
    EXPECT_TRUE(added->value(T("Status")).isNull());
    EXPECT_EQ(rows(T("SELECT * FROM Products WHERE ID = '9001'")), onlyInTill);
    EXPECT_EQ(products().size(), 3);
}

// A column the source does not deliver is not written: a changed product
// keeps it, a new one has the default; no question is asked.
TEST_F(ProductUpdateTest, AMissingSourceColumnKeepsTheOldValue)
{
    till.insert(T("Products"), {{T("ID"), T("1001")}, {T("Description"), T("Gammel")}, {T("Bool1"), true},
                                {T("StockBalance"), 4.0}});
    writeProducts({{T("1001"), Value::null(), T("Ny"), 10.0}, {T("1002"), Value::null(), T("Annen"), 20.0}},
                  {field("ID", FieldType::Text), field("BarCode", FieldType::Text),
                   field("Description", FieldType::Text), field("Price", FieldType::Double)});
    runSilent();
    EXPECT_EQ(rows(T("SELECT ID, BarCode, Description, Price, Bool1, StockBalance FROM Products ORDER BY ID")),
              (QStringList{T("1001| |Ny|10|True|4"), T("1002| |Annen|20|<null>|<null>")}));
}

// The price with VAT: the source's net price with the rate of its tax code
// when GrossPrices is 0, else as it is; rounded to the øre.
TEST_F(ProductUpdateTest, ThePriceIsGrossOrNetByGrossPrices)
{
    struct Case { Value gross; Value vatCode; Value price; const char *expected; };
    const Case cases[] = {
        {0, 3, 100.0, "124"},
        {0, 3, 10.005, "12,41"},
        {0, 77, 100.0, "100"},          // a tax code the till does not hold: factor 1
        {1, 3, 100.0, "100"},
        {Value::null(), 3, 100.0, "100"},
        {0, 3, Value::null(), "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gross.toText().toStdString() + " / " + c.vatCode.toText().toStdString() + " / "
                     + c.price.toText().toStdString());
        till.setOption(T("GrossPrices"), c.gross);
        till.insert(T("Products"), {{T("ID"), T("1001")}, {T("Price"), 1.0}});
        writeProducts({{T("1001"), T("Vare"), c.price, c.vatCode}},
                      {field("ID", FieldType::Text), field("Description", FieldType::Text),
                       field("Price", FieldType::Double), field("VATCode", FieldType::Long)});
        runSilent();
        EXPECT_EQ(rows(T("SELECT Price FROM Products")), QStringList{T(c.expected)});
        till.db().Execute(T("DELETE FROM Products"));
    }
}

// An empty product source leaves Products as it was (the bar untouched by
// it) and the price section still runs.
TEST_F(ProductUpdateTest, AnEmptySourceLeavesItsTableAndTheNextSectionRuns)
{
    till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Gammel")}});
    writePrices({priceRow(T("1001"), T("10001"), 50)});
    int maximum = 0;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectForm(T("frmProgress"), [&](Form &f) {
        auto *window = dynamic_cast<FrmProgress *>(&f);
        ASSERT_NE(window, nullptr);
        window->addWindowListener([&maximum, window](Form::WindowChange change) {
            if (change == Form::WindowChange::Unloaded)
                maximum = window->ProgressBar.max();
        });
    });
    EXPECT_TRUE(UpdateProductsVBus(true));
    script.verify();
    EXPECT_EQ(products(), QStringList{T("9001|Gammel|<null>|<null>")});
    EXPECT_EQ(prices(), QStringList{T("1001|10001|0|0|0|1|50|<null>")});
    EXPECT_EQ(maximum, 2);
}

// Keys are compared as the till stores them, with Null equal to Null and
// texts without regard to case: every row is found again, in the same run
// and by the next, which adds nothing; a key built to break a spliced probe
// finds nothing else.
TEST_F(ProductUpdateTest, EveryKeyIsFoundAgainAndNoneReachesAnotherRow)
{
    till.insert(T("Products"), {{T("ID"), T("abc")}, {T("Description"), T("Liten")}});
    till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Annen")}});
    till.insert(T("PriceMatrix"), {{T("ProdNo"), T("9001")}, {T("CustNo"), 5}, {T("SalePr"), 7.0}});
    struct Case { const char *name; Value id; Value custNo; Value group; Value r1; };
    const Case cases[] = {
        {"quote", T("O'Brien"), T("10001"), T("0"), T("0")},
        {"leading blanks", T("  7001 "), T("  10002"), T(" 3"), T("0")},
        {"Null", Value::null(), Value::null(), Value::null(), Value::null()},
        {"mixed case", T("ABC"), T("10003"), T("0"), T("0")},
        {"text in a number column", T("7002"), T("kunde"), T("12x"), T("x")},
        {"hostile", T("x' OR ''='"), T("0 OR 1=1"), T("0 OR 1=1"), T("0) OR (1=1")},
    };
    std::vector<Row> productRows;
    std::vector<Row> priceRows;
    for (const Case &c : cases) {
        productRows.push_back({c.id, T(c.name), 10.0});
        Row rule = priceRow(c.id, c.custNo, 20);
        rule[2] = c.group;
        rule[8] = c.r1;
        priceRows.push_back(rule);
    }
    // Rows the run itself added are found too.
    productRows.push_back({T("o'brien"), T("quote again"), 11.0});
    priceRows.push_back(priceRows[2]);
    priceRows.back()[16] = 21.0;
    writeProducts(productRows, {field("ID", FieldType::Text), field("Description", FieldType::Text),
                                field("Price", FieldType::Double)});
    writePrices(priceRows);

    runSilent();
    const QStringList afterFirst = products();
    const QStringList rulesAfterFirst = prices();
    EXPECT_EQ(afterFirst,
              (QStringList{T("ABC|mixed case|10|<null>"), T("9001|Annen|<null>|<null>"), T("o'brien|quote again|11|<null>"),
                           T("7001 |leading blanks|10|<null>"), T(" |Null|10|<null>"),
                           T("7002|text in a number column|10|<null>"), T("x' OR ''='|hostile|10|<null>")}));
    EXPECT_EQ(rulesAfterFirst,
              (QStringList{T("9001|5|<null>|<null>|<null>|<null>|7|<null>"), T("O'Brien|10001|0|0|0|1|20|<null>"),
                           T("7001 |10002|3|0|0|1|20|<null>"), T(" |<null>|<null>|<null>|0|1|21|<null>"),
                           T("ABC|10003|0|0|0|1|20|<null>"), T("7002|<null>|12|0|0|1|20|<null>"),
                           T("x' OR ''='|<null>|0|0|0|1|20|<null>")}));

    runSilent();
    EXPECT_EQ(products(), afterFirst);
    EXPECT_EQ(prices(), rulesAfterFirst);
}

// A rule the till holds with all fourteen keys equal has its other columns
// rewritten and keeps its Status; rules that differ only in R3 are two
// rules, found again by the next run; a Null where a number is read leaves
// the old value, without a word; a rule the till holds twice is left as it
// is; rsPriceMatrix covers the whole table afterwards.
TEST_F(ProductUpdateTest, PriceRulesAreFoundByTheirFourteenKeys)
{
    const auto rule = [&](const char *prodNo, int r3, double salePr, int status) {
        till.insert(T("PriceMatrix"),
                    {{T("ProdNo"), T(prodNo)}, {T("CustNo"), 0}, {T("CustPrGr"), 0}, {T("CustPrG2"), 0},
                     {T("ProdPrGr"), 0}, {T("ProdPrG2"), 0}, {T("FrDt"), 0}, {T("ToDt"), 0}, {T("R1"), 0},
                     {T("R2"), 0}, {T("R3"), r3}, {T("R4"), 0}, {T("R5"), 0}, {T("R6"), 0},
                     {T("SalePr"), salePr}, {T("Fixed"), 5}, {T("Status"), status}});
    };
    rule("1001", 0, 10, 1);
    rule("1002", 0, 11, 0);
    rule("1002", 0, 12, 0); // twice
    rule("9001", 0, 13, 2); // not in the source
    Row changed = priceRow(T("1001"), T("0"), 50);
    changed[14] = Value::null(); // Fixed
    Row twice = priceRow(T("1002"), T("0"), 60);
    Row r3a = priceRow(T("1003"), T("0"), 70);
    Row r3b = priceRow(T("1003"), T("0"), 71);
    r3b[10] = T("7"); // R3
    writePrices({changed, twice, r3a, r3b});

    runSilent();
    const QStringList got = prices();
    EXPECT_EQ(got, (QStringList{
                       T("1001|0|0|0|0|5|50|1"), // rewritten, Fixed and Status kept
                       T("1002|0|0|0|0|5|11|0"), // held twice: both left
                       T("1002|0|0|0|0|5|12|0"),
                       T("9001|0|0|0|0|5|13|2"),
                       T("1003|0|0|0|0|1|70|<null>"),
                       T("1003|0|0|0|7|1|71|<null>"),
                   }));
    EXPECT_EQ(gs().rsPriceMatrix->Index(), QString());
    EXPECT_EQ(gs().rsPriceMatrix->RecordCount(), 6);

    runSilent();
    EXPECT_EQ(prices(), got);
}

} // namespace
} // namespace br

namespace br {
namespace {

// A failure after which the engine rolls the update's transaction back by
// itself (a full disk does that; here a trigger at the second row): nothing
// of the update is stored, the rows after it neither, and the run says so.
TEST_F(ProductUpdateTest, AnUpdateWhoseTransactionTheEngineRolledBackStoresNothingAndSaysSo)
{
    for (const char *id : {"1001", "1002", "1003"})
        till.insert(T("Products"), {{T("ID"), T(id)}, {T("Description"), T("Gammel")}, {T("Price"), 100}, {T("VATCode"), 3}});
    till.db().Execute(T("CREATE TRIGGER fails BEFORE UPDATE ON Products WHEN NEW.ID = '1002' "
                        "BEGIN SELECT RAISE(ROLLBACK, 'rolled back'); END"));
    const QStringList before = products();
    writeProducts({productRow(T("1001"), 10, 200), productRow(T("1002"), 20, 200), productRow(T("1003"), 30, 200),
                   productRow(T("1004"), 40, 200)});
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
    script.expectMessage(T("Oppdateringen ble ikke fullført: en feil avbrøt den, og endringene i den delen av registeret "
                           "den holdt på med, er ikke lagret. Kjør oppdateringen på nytt når feilen er rettet."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    EXPECT_FALSE(UpdateProductsVBus(true));
    script.verify();
    EXPECT_EQ(products(), before);
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

// A file written again after the update opened it: the rows it gave are
// not kept, and the operator hears why.
TEST_F(ProductUpdateTest, AFileChangedWhileItIsReadStoresNothingAndSaysSo)
{
    for (const char *id : {"1001", "1002"})
        till.insert(T("Products"), {{T("ID"), T(id)}, {T("Description"), T("Gammel")}, {T("Price"), 100}, {T("VATCode"), 3}});
    const QStringList before = products();
    writeProducts({productRow(T("1001"), 10, 200), productRow(T("1003"), 30, 200)});
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Oppdateringen ble ikke fullført: en feil avbrøt den, og endringene i den delen av registeret "
                           "den holdt på med, er ikke lagret. Kjør oppdateringen på nytt når feilen er rettet.\n\n"
                           "3343 - Filen '%1' ble endret mens den ble lest. Vent til den er skrevet ferdig, og prøv igjen.")
                             .arg(gs().XMLFileNameForProducts),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    {
        ImportRun run(updatePolicy(), true);
        std::unique_ptr<ImportSource> source = openSourceFile(gs().XMLFileNameForProducts);
        const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(gs().XMLFileNameForProducts).constData(), later), 0);
        const FieldMap map = productsFieldMap(productPriceRule(cachedTaxRates()));
        runUpdateSection(run, source.get(), {T("Products"), &map, {T("ID")}});
        EXPECT_FALSE(run.tellLostSections());
    }
    script.verify();
    EXPECT_EQ(products(), before);
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

} // namespace
} // namespace br
