/*
 * Updates the till's products and prices from the accounting system in up to four sections, in the
 * order Products, SubProducts, ScanCode and PriceMatrix. Each section opens its source and hands
 * it, with a field map and key columns, to runUpdateSection, which edits the row with the same key
 * or adds a new one; rows the source lacks are not deleted. UpdateProductsVBus asks the operator
 * first and passes one ImportRun through all the sections, so that lost ones are told together at
 * the end.
 */
#include "import/Import.h"

#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "import/FieldMap.h"
#include "import/ImportRun.h"
#include "import/UpdateSection.h"

namespace br {

namespace {

void updateProducts(ImportRun &run)
{
    std::unique_ptr<ImportSource> source =
        run.openSource(gs().XMLFileNameForProducts, importQuery("ProductImportQuery"));
    // The full import's map but ExcDisc, which a product keeps.
    FieldMap map = productsFieldMap(productPriceRule(cachedTaxRates()));
    std::erase_if(map, [](const FieldAssignment &a) { return a.target == QLatin1String("ExcDisc"); });
    UpdateSection section{QStringLiteral("Products"), &map, {QStringLiteral("ID")}};
    // Once the section's own cursor is closed, this shared one is replaced by a newly opened
    // cursor on the table.
    section.shared = &gs().rsProducts;
    section.quietEnd = true;
    runUpdateSection(run, source.get(), section);
}

void updateSubProducts(ImportRun &run)
{
    std::unique_ptr<ImportSource> source = run.openSource(QString(), QString::fromLatin1(SubProductsQuery));
    const FieldMap map = subProductsFieldMap();
    // Both columns form the key: with ProductID alone, a product's second sub-product would match
    // the row of its first.
    runUpdateSection(run, source.get(),
                     {QStringLiteral("SubProducts"), &map, {QStringLiteral("ProductID"), QStringLiteral("SubProductID")}});
}

void updateScanCodes(ImportRun &run, const QString &query)
{
    std::unique_ptr<ImportSource> source = run.openSource(QString(), query);
    const FieldMap map = scanCodeFieldMap();
    UpdateSection section{QStringLiteral("ScanCode"), &map, {QStringLiteral("ProductID"), QStringLiteral("ScanCode")}};
    // Failures in opening the table or reading its keys follow the ordinary policy here; the row
    // loop is quiet all the same.
    section.quietCursor = false;
    runUpdateSection(run, source.get(), section);
}

void updatePriceMatrix(ImportRun &run, const QString &query)
{
    std::unique_ptr<ImportSource> source = run.openSource(gs().XMLFileNameForPriceMatrix, query);
    const FieldMap map = priceMatrixFieldMap();
    // All fourteen columns below must agree for a rule to match. A rule whose ToDt has changed is
    // therefore added as a new row, and the old one stays.
    UpdateSection section{QStringLiteral("PriceMatrix"), &map, {}};
    for (const char *key : {"ProdNo", "CustNo", "CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2", "FrDt", "ToDt", "R1",
                            "R2", "R3", "R4", "R5", "R6"})
        section.keys << QString::fromLatin1(key);
    // A rule the till holds twice is left as it is.
    section.onlyLoneMatch = true;
    section.shared = &gs().rsPriceMatrix;
    section.quietEnd = true;
    runUpdateSection(run, source.get(), section);
}

} // namespace

bool UpdateProductsVBus(bool Silent)
{
    GlobalState &g = gs();
    ImportRun run(updatePolicy(), Silent);
    if (!run.noSaleOpen())
        return false;
    const bool yes = run.ask(QString::fromUtf8("Skal oppdatering av produkter og priser startes?\n"
                                               "(husk å ta sikkerhetskopi av databasen først)"));
    // The window shows before the answer is looked at, as in the full import.
    run.showProgress();
    if (yes) {
        updateProducts(run);
        if (Val(g.SubProducts) == 1)
            updateSubProducts(run);
        const QString scanQuery = importQuery("ScanCodeImportQuery");
        if (!scanQuery.trimmed().isEmpty())
            updateScanCodes(run, scanQuery);
        const QString priceQuery = importQuery("PriceImportQuery");
        // Only the query's length is tested: with five characters or fewer the section is skipped,
        // even when a price file is set.
        if (priceQuery.size() > 5)
            updatePriceMatrix(run, priceQuery);
        else
            tellSkippedFile(SkippedFile::PriceMatrix);
    }
    // Needed after a No as well, since the window was shown before the answer was looked at.
    run.closeProgress();
    const bool whole = run.tellLostSections();
    // The rebuild gives rsProducts its index PrimaryKey again.
    if (yes && !Silent)
        RebuildIndexes();
    return yes && whole;
}

} // namespace br
