#include "import/Import.h"

#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/FieldMap.h"
#include "import/ImportRun.h"
#include "prompt/OperatorPrompt.h"
#include "base/EndProgram.h"

namespace br {

namespace {

const char *const TaxQuery = "SELECT TxCd.TxCdNo as TaxCode, SUBSTRING(TxCd.Descr,1,50) as Description, "
                             "isnull(Vat.Rt,0) as Rate, 0 as LinkedTaxCode FROM TxCd, Vat "
                             "WHERE TxCd.VatNo = Vat.VatNo";

void importProducts(ImportRun &run)
{
    const QString query = importQuery("ProductImportQuery");
    std::unique_ptr<ImportSource> source = run.openSource(gs().XMLFileNameForProducts, query);
    // The tax codes are refreshed last: the prices take the rates as they were before the run.
    const FieldMap map = productsFieldMap(productPriceRule(cachedTaxRates()));
    runReplaceSection(run, source.get(), {QStringLiteral("Products"), &gs().rsProducts, &map});
}

void importSubProducts(ImportRun &run)
{
    std::unique_ptr<ImportSource> source = run.openSource(QString(), QString::fromLatin1(SubProductsQuery));
    const FieldMap map = subProductsFieldMap();
    runReplaceSection(run, source.get(), {QStringLiteral("SubProducts"), nullptr, &map});
}

void importScanCodes(ImportRun &run, const QString &query)
{
    std::unique_ptr<ImportSource> source = run.openSource(QString(), query);
    const FieldMap map = scanCodeFieldMap();
    runReplaceSection(run, source.get(), {QStringLiteral("ScanCode"), nullptr, &map});
}

void importPriceMatrix(ImportRun &run, const QString &query)
{
    std::unique_ptr<ImportSource> source = run.openSource(gs().XMLFileNameForPriceMatrix, query);
    const FieldMap map = priceMatrixFieldMap();
    runReplaceSection(run, source.get(), {QStringLiteral("PriceMatrix"), &gs().rsPriceMatrix, &map});
}

// Replaces the tax codes as the other sections replace their tables; the
// bar is left alone. The till's Tax cursor reads the table as it is.
void importTaxCodes(ImportRun &run)
{
    std::unique_ptr<ImportSource> source = run.openSource(QString(), QString::fromLatin1(TaxQuery));
    if (!source)
        return;
    if (source->AbsolutePosition() < 0) {
        if (!run.silent())
            prompt().messageBox(QStringLiteral("Finner ingen avgiftskoder i Visma."), MsgButtons::YesNo,
                                MsgIcon::Question, gs().AppTitle);
        return;
    }
    const FieldMap map = taxFieldMap();
    ReplaceSection section{QStringLiteral("Tax"), nullptr, &map};
    section.barLeftAlone = true;
    runReplaceSection(run, source.get(), section);
}

} // namespace

bool ImportProductsVBus(bool Silent)
{
    GlobalState &g = gs();
    ImportRun run(fullImportPolicy(), Silent);
    if (!run.noSaleOpen())
        return false;
    const bool yes = run.ask(QString::fromUtf8("Skal import av produkter og priser startes?\n"
                                               "(husk å ta sikkerhetskopi av databasen først)"));
    // The window shows before the answer is looked at, as the operator has
    // always seen it.
    run.showProgress();
    if (!yes) {
        run.closeProgress();
        return false;
    }

    importProducts(run);
    if (Val(g.SubProducts) == 1)
        importSubProducts(run);
    const QString scanQuery = importQuery("ScanCodeImportQuery");
    if (!scanQuery.trimmed().isEmpty())
        importScanCodes(run, scanQuery);
    const QString priceQuery = importQuery("PriceImportQuery");
    if (priceQuery.size() > 5) {
        importPriceMatrix(run, priceQuery);
        // The tax codes come over the connection only. A till that has none
        // (its price rules from the export server's file) keeps its own
        // instead of failing on a connection it was never given.
        if (!importConnectString().trimmed().isEmpty())
            importTaxCodes(run);
    } else {
        tellSkippedFile(SkippedFile::PriceMatrix);
    }
    // From here on a failure is the caller's: nothing is left to pass over.
    run.closeProgress();
    if (Silent)
        return true;
    ReopenTables(Reopen::Indexes);
    MsgIcon icon = MsgIcon::Information;
    const QString end = importEndText(run.undoneTables(), &icon);
    prompt().messageBox(end, MsgButtons::OK, icon, g.AppTitle);
    EndProgram(0);
}

} // namespace br
