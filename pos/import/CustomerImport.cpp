#include "import/Import.h"

#include "base/EndProgram.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "import/DefaultCustomer.h"
#include "import/FieldMap.h"
#include "import/ImportRun.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

bool askToDelete(const QString &question)
{
    return prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle) == MsgResult::Yes;
}

// Empties the table in one statement, in a section of its own, so that a
// crash leaves it whole or empty.
void deleteAllRows(ImportRun &run, const QString &table)
{
    if (!run.beginSection())
        return;
    run.runner().step([&] { gs().db->Execute(QStringLiteral("DELETE FROM ") + table); });
    run.endSection();
}

// The salesperson rows' own report of a failure: the number and the text,
// with no question of ending the program.
void reportSalespersonFailure(const NumberedError &e)
{
    prompt().messageBox(QString::number(e.number()) + QLatin1Char(' ') + e.description(), MsgButtons::OK,
                        MsgIcon::Critical, QStringLiteral("Feilmelding"));
}

ErrorPolicy salespersonRowPolicy()
{
    return {{DbErr::NoSuchItem}, true, reportSalespersonFailure};
}

// The customer part. A source that could not be opened deletes nothing;
// one without rows asks, silent or not, whether to empty the table.
void importCustomers(ImportRun &run)
{
    const QString query = importQuery("CustomerImportQuery");
    std::unique_ptr<ImportSource> source = run.openSource(gs().XMLFileNameForCustomers, query);
    if (!source)
        return;
    DefaultCustomerKeeper defaultCustomer;
    if (source->AbsolutePosition() < 0) {
        if (askToDelete(QString::fromUtf8("Finner ingen kunder å importere.\nSkal kundene slettes fra BrastelPOS?"))) {
            deleteAllRows(run, QStringLiteral("Customers"));
            defaultCustomer.keep(run);
        }
        return;
    }
    const FieldMap map = customersFieldMap(gs().UseSAP);
    runReplaceSection(run, source.get(), {QStringLiteral("Customers"), &gs().rsCustomers, &map, true});
    defaultCustomer.keep(run);
}

void importSalespeople(ImportRun &run, const QString &query)
{
    std::unique_ptr<ImportSource> source = run.openSource(gs().XMLFileNameForSelBuy, query);
    if (!source)
        return;
    if (source->AbsolutePosition() < 0) {
        if (!run.silent()
            && askToDelete(QString::fromUtf8("Finner ingen selgere å importere.\nSkal selgere slettes fra BrastelPOS?")))
            deleteAllRows(run, QStringLiteral("SelBuy"));
        return;
    }
    const FieldMap map = selBuyFieldMap();
    const ErrorPolicy rows = salespersonRowPolicy();
    runReplaceSection(run, source.get(), {QStringLiteral("SelBuy"), &gs().rsSelBuy, &map, true, &rows});
}

// The salesperson import; the tables it left as they were after a failing
// write.
QStringList importSelBuy(bool Silent)
{
    // Outside its rows a failure is handled as the customer part's are.
    ImportRun run(fullImportPolicy(), Silent);
    QString query;
    run.runner().step([&] { query = importQuery("SelBuyImportQuery"); });
    // A blank query leaves the salespeople alone, whatever the data file.
    if (query.trimmed().isEmpty())
        tellSkippedFile(SkippedFile::SelBuy);
    else if (run.noSaleOpen()) {
        run.showProgress();
        importSalespeople(run, query);
        run.closeProgress();
    }
    // On every path, a source that failed included.
    run.runner().step([] { ReopenTables(Reopen::Cursors); });
    if (!Silent)
        ReopenTables(Reopen::Indexes);
    return run.undoneTables();
}

} // namespace

bool ImportCustomersVBus(bool Silent)
{
    bool refused = false;
    QStringList undone;
    {
        ImportRun run(fullImportPolicy(), Silent);
        if (!run.ask(QString::fromUtf8("Skal import av kunder og selgere startes?\n"
                                       "(husk å ta sikkerhetskopi av databasen først)")))
            return false;
        refused = !run.noSaleOpen();
        if (!refused) {
            run.showProgress();
            importCustomers(run);
            run.closeProgress();
        }
        undone = run.undoneTables();
    }
    // Also after a refusal: the salesperson import refuses on its own and
    // reopens the cursors.
    undone << importSelBuy(Silent);
    if (refused)
        return false;
    if (Silent)
        return true;
    ReopenTables(Reopen::Indexes);
    MsgIcon icon = MsgIcon::Information;
    const QString end = importEndText(undone, &icon);
    prompt().messageBox(end, MsgButtons::OK, icon, gs().AppTitle);
    EndProgram(0);
}

void ImportSelBuyVBus(bool Silent)
{
    importSelBuy(Silent);
}

} // namespace br
