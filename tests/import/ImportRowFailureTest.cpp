/*
 * Pins down the exact text an import reports when it refuses a row. Each case is written to disk
 * as a recordset file, read back with openSourceFile and put through runReplaceSection against its
 * own till database. The policy's report function is replaced by one that collects number and
 * text, so the messages can be compared as plain strings.
 */
#include "import/FieldMap.h"
#include "import/ImportRun.h"

#include "TestHelpers.h"
#include "TillDatabase.h"
#include "core/GlobalState.h"
#include "db/DbError.h"
#include "recordset/PersistedRecordset.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// One row of each import file that a value, a key or the table refuses: the
// message keeps the failure's number and text and says which file, which row
// (with the value of the column that names it) and, for a value, which
// column, so the owner can find it in the file.
TEST(ImportRowFailure, EachFileKindNamesTheFileTheRowAndTheColumn)
{
    const Value N = Value::null();
    // The expected text counts 60 for this value, so length is measured in characters: in UTF-8
    // the same text takes 120 bytes.
    const QString tooLong = QString(60, u'Å');
    struct Case
    {
        const char *name;
        // A plain function pointer, so the lambdas in the table may capture nothing; the map is
        // built only when the loop calls it.
        FieldMap (*map)();
        const char *table;
        QStringList columns;
        std::vector<std::vector<Value>> rows;
        // Starts with the error number and a space, the form the report function below builds.
        QString told; // "%1": the file
    };
    // The salesperson case reads column Nm into field Name, so its text has both: the field that
    // refused and the column to look for in the file. A customer ID of one blank counts as empty,
    // and that message then names neither a customer number nor a column after the file.
    const Case cases[] = {
        {"a product without its description",
         [] { return productsFieldMap([](const ImportSource &) { return Value(1.0); }); }, "Products",
         {T("ID"), T("Description")}, {{T("1001"), T("Te")}, {T("1002"), N}},
         T("94 Mangler verdi: feltet 'Description' er tomt og blir ikke fylt ut. Legg inn en verdi og importer på "
           "nytt.\nGjelder rad 2 av 2 (produktnummer 1002) i filen '%1', kolonnen 'Description'.")},
        {"a product's quantity that is not a number",
         [] { return productsFieldMap([](const ImportSource &) { return Value(1.0); }); }, "Products",
         {T("ID"), T("Description"), T("DefaultQty")}, {{T("1001"), T("Te"), T("tolv")}},
         T("3421 Feil ved konvertering av datatype: verdien passer ikke i feltet 'DefaultQty'.\nGjelder rad 1 av 1 "
           "(produktnummer 1001) i filen '%1', kolonnen 'DefaultQty'.")},
        {"a price rule's customer that is not a number", priceMatrixFieldMap, "PriceMatrix",
         {T("ProdNo"), T("CustNo")}, {{T("1001"), T("10000")}, {T("1001"), T("Ola")}},
         T("3421 Feil ved konvertering av datatype: verdien passer ikke i feltet 'CustNo'.\nGjelder rad 2 av 2 "
           "(produktnummer 1001) i filen '%1', kolonnen 'CustNo'.")},
        {"a customer without a number", [] { return customersFieldMap(false); }, "Customers",
         {T("ID"), T("Name")}, {{T("10000"), T("Kontant")}, {T(" "), T("Uten nummer")}},
         T("94 Mangler verdi: kolonnen 'ID' er tom, så raden blir ikke importert til Customers.\nGjelder rad 2 av 2 "
           "i filen '%1'.")},
        {"a customer's name too long", [] { return customersFieldMap(false); }, "Customers",
         {T("ID"), T("Name")}, {{T("10000"), QString(129, u'x')}},
         T("3163 Feltet 'Name' er for lite til å ta imot så mye data som du prøvde å legge inn: det har plass til "
           "128 tegn, verdien har 129.\nGjelder rad 1 av 1 (kundenummer 10000) i filen '%1', kolonnen 'Name'.")},
        {"a salesperson's name too long", selBuyFieldMap, "SelBuy",
         {T("EmpNo"), T("Nm")}, {{T("1"), T("Åse")}, {T("7"), tooLong}},
         T("3163 Feltet 'Name' er for lite til å ta imot så mye data som du prøvde å legge inn: det har plass til "
           "50 tegn, verdien har 60.\nGjelder rad 2 av 2 (ansattnummer 7) i filen '%1', kolonnen 'Nm'.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TillDatabase till;
        QTemporaryDir dir;
        std::vector<RecordsetField> fields(std::size_t(c.columns.size()));
        for (qsizetype i = 0; i < c.columns.size(); ++i)
            fields[std::size_t(i)].name = c.columns[i];
        PersistedRecordset rs(fields);
        // The order here gives the row numbers in the messages, counted from 1: the second of two
        // is "rad 2 av 2".
        for (const auto &row : c.rows)
            rs.appendRow(row);
        const QString file = dir.filePath(T("%1.xml").arg(QString::fromLatin1(c.table)));
        rs.Save(file);
        QStringList told;
        ErrorPolicy policy = fullImportPolicy();
        policy.report = [&](const NumberedError &e) { told << QString::number(e.number()) + u' ' + e.description(); };
        ImportRun run(policy, true);
        auto source = openSourceFile(file);
        // Kept in a local because the section is handed its address.
        const FieldMap map = c.map();
        runReplaceSection(run, source.get(), {QString::fromLatin1(c.table), nullptr, &map});
        // A list of exactly one message: no report, or a second one, fails too.
        EXPECT_EQ(told, QStringList{c.told.arg(file)});
    }
}

} // namespace
} // namespace br
