#include "import/CustomerUpdate.h"

#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/TableCursorSlot.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "import/DefaultCustomer.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "prompt/OperatorPrompt.h"

#include <QStringList>

#include <algorithm>

namespace br {

namespace {

FieldMap withoutColumns(FieldMap map, const QStringList &targets)
{
    std::erase_if(map, [&](const FieldAssignment &a) { return targets.contains(a.target, Qt::CaseInsensitive); });
    return map;
}

bool askToDeleteOnUpdate(const QString &question)
{
    return prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle) == MsgResult::Yes;
}

// Every row of the table goes, in one statement of its own section.
void clearTable(ImportRun &run, const QString &table)
{
    if (!run.beginSection())
        return;
    run.runner().step([&] { gs().db->Execute(QStringLiteral("DELETE FROM ") + table); });
    run.endSection();
}

// Each source row edits the row of its number or adds one, in one section.
// The number is looked up as it is stored (the map's own conversion of ID),
// so a number with blanks, a Null or a text that is no number finds its row
// again on the next run, and a row an earlier source row added is edited by
// a later one of the same number. Inside the loop every failure is passed
// over: that step, or a row without a number, is given up.
void updateRows(ImportRun &run, ImportSource &source, TableCursorSlot &slot, const FieldMap &map)
{
    if (!run.beginSection())
        return;
    StepRunner &runner = run.runner();
    Recordset *target = nullptr;
    runner.step([&] {
        Recordset &cursor = *slot;
        cursor.setIndex(QStringLiteral("PrimaryKey"));
        target = &cursor;
    });
    if (!target) {
        run.endSection();
        return;
    }
    const auto key = std::find_if(map.begin(), map.end(), [](const FieldAssignment &a) {
        return a.target.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
    });
    const BoundFieldMap bound(map, source);
    const qint64 rows = source.RecordCount();
    run.setProgressRange(rows);
    {
        StepRunner::QuietStretch quiet(runner);
        for (qint64 row = 1; row <= rows && run.sectionIntact(); ++row) {
            Value number;
            const bool begun = key != map.end() && runner.step([&] {
                number = source.value(key->source);
                if (key->convert)
                    number = key->convert(number);
            }) && runner.step([&] {
                target->Seek(QStringLiteral("="), {number});
                if (target->NoMatch())
                    target->AddNew();
                else
                    target->Edit();
            });
            if (begun) {
                bound.assign(runner, source, *target);
                if (!runner.step([&] { target->Update(); })) {
                    try {
                        target->CancelUpdate();
                    } catch (...) {
                    }
                }
            }
            runner.step([&] { source.MoveNext(); });
            run.setProgressValue(row);
            run.letEventsRun();
        }
    }
    run.endSection();
}

void updateCustomers(ImportRun &run)
{
    GlobalState &g = gs();
    run.showProgress();
    std::unique_ptr<ImportSource> source = run.openSource(g.XMLFileNameForCustomers, importQuery("CustomerImportQuery"));
    // A source that could not be opened leaves the customers as they are.
    if (source) {
        if (source->AbsolutePosition() < 0) {
            // Asked also when silent: an empty register may be a mistake.
            DefaultCustomerKeeper defaultCustomer;
            if (askToDeleteOnUpdate(QString::fromUtf8("Finner ingen kunder å oppdatere.\nSkal kundene slettes fra BrastelPOS?"))) {
                clearTable(run, QStringLiteral("Customers"));
                defaultCustomer.keep(run);
            }
        } else {
            updateRows(run, *source, g.rsCustomers, customersUpdateFieldMap(g.UseSAP));
            run.runner().step([&] { g.rsCustomers = g.db->OpenRecordset(QStringLiteral("Customers"), dbOpenTable); });
        }
    }
    source.reset();
    run.closeProgress();
}

// After its loop the salesperson update tells a failure in a message of its
// own, with no question of ending the program, and goes on; a missing column
// is passed over.
ErrorPolicy selBuyTailPolicy()
{
    return {{DbErr::NoSuchItem}, false, [](const NumberedError &e) {
                prompt().messageBox(QString::number(e.number()) + u' ' + e.description(), MsgButtons::OK,
                                    MsgIcon::Critical, QStringLiteral("Feilmelding"));
            }};
}

// Up to its loop a failure is put to the operator by ShowError and ends the
// salesperson part; the clean-up after it is the caller's.
bool updateSelBuy(ImportRun &run)
{
    GlobalState &g = gs();
    StepRunner &runner = run.runner();
    QString query;
    if (!runner.step([&] { query = importQuery("SelBuyImportQuery"); }))
        return false;
    // A blank query turns the salesperson update off, a file named or not.
    if (query.trimmed().isEmpty()) {
        tellSkippedFile(SkippedFile::SelBuy);
        return false;
    }
    if (!run.noSaleOpen())
        return false;
    run.showProgress();
    std::unique_ptr<ImportSource> source = run.openSource(g.XMLFileNameForSelBuy, query);
    if (!source)
        return false;
    if (source->AbsolutePosition() < 0) {
        if (!run.silent() &&
            askToDeleteOnUpdate(QString::fromUtf8("Finner ingen selgere å importere.\nSkal selgere slettes fra BrastelPOS?")))
            clearTable(run, QStringLiteral("SelBuy"));
        return true;
    }
    updateRows(run, *source, g.rsSelBuy, selBuyUpdateFieldMap());
    runner.exchangePolicy(selBuyTailPolicy());
    source.reset();
    // The new cursor takes the old one's place only once it is open: the
    // reopen of all cursors that follows needs every one of them open.
    runner.step([&] { g.rsSelBuy = g.db->OpenRecordset(QStringLiteral("SelBuy"), dbOpenTable); });
    return true;
}

} // namespace

FieldMap customersUpdateFieldMap(bool useSAP)
{
    return withoutColumns(customersFieldMap(useSAP),
                          {QStringLiteral("EMail"), QStringLiteral("MemoFileName"), QStringLiteral("Long1"),
                           QStringLiteral("Long2"), QStringLiteral("Long3"), QStringLiteral("Long4"),
                           QStringLiteral("NotificationText")});
}

FieldMap selBuyUpdateFieldMap()
{
    FieldMap map = selBuyFieldMap();
    const QStringList kept = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Pwd")};
    std::erase_if(map, [&](const FieldAssignment &a) { return !kept.contains(a.target, Qt::CaseInsensitive); });
    return map;
}

bool UpdateCustomersVBus(bool Silent)
{
    bool updated = false;
    {
        ImportRun run(updatePolicy(), Silent);
        if (!run.ask(QString::fromUtf8("Skal import av kunder og selgere startes?\n"
                                       "(husk å ta sikkerhetskopi av databasen først)")))
            return false;
        // A refused customer part still lets the salespeople's refuse on
        // their own, and reopen the cursors.
        if (run.noSaleOpen()) {
            updateCustomers(run);
            updated = run.tellLostSections();
        }
    }
    UpdateSelBuyVBus(Silent);
    if (!Silent)
        ReopenTables(Reopen::Indexes);
    return updated;
}

bool UpdateSelBuyVBus(bool Silent)
{
    ImportRun run(updatePolicy(), Silent);
    bool updated = updateSelBuy(run);
    // On every path, a failure before the loop included: the window goes and
    // the cursors are reopened, an open sale kept.
    run.closeProgress();
    updated = run.tellLostSections() && updated;
    run.runner().step([&] { ReopenTables(Silent ? Reopen::Cursors : Reopen::CursorsThenIndexes); });
    return updated;
}

} // namespace br
