#include "import/CustomerFetch.h"

#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/TableCursorSlot.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "prompt/OperatorPrompt.h"

#include <algorithm>

namespace br {

namespace {

// Replaces the till's rows of the number by the source's first row. The new
// row is made up before anything is written, so that a value its column
// cannot take is asked about while nothing is held; the old rows go and the
// new one is saved in one transaction, or neither.
bool replaceCustomer(StepRunner &runner, const ImportSource &source, qint32 customerNumber)
{
    GlobalState &g = gs();
    Recordset *customers = nullptr;
    runner.step([&] { customers = &*g.rsCustomers; });
    if (!customers || !runner.step([&] { customers->AddNew(); }))
        return false;
    assignFields(runner, customerFetchFieldMap(g.UseSAP), source, *customers);
    // Customers.ID is text under SAP: the number's digits.
    const Value key = g.UseSAP ? Value(QString::number(customerNumber)) : Value(qint64(customerNumber));
    const bool saved = runner.step([&] {
        inTransaction(*g.db, [&] {
            g.db->Execute(QStringLiteral("DELETE FROM Customers WHERE ID = ?"), {key}, dbFailOnError);
            customers->Update();
        });
    });
    if (!saved) {
        try {
            customers->CancelUpdate();
        } catch (...) {
        }
        return false;
    }
    Value name;
    runner.step([&] { name = source.value(QStringLiteral("Name")); });
    msgBox(QStringLiteral("Kunde ") + (name.isNull() ? QString() : name.toText()) +
               QStringLiteral(" er hentet inn i BrastelPOS."),
           MsgIcon::Information, g.AppTitle);
    return true;
}

} // namespace

FieldMap customerFetchFieldMap(bool useSAP)
{
    FieldMap map = customersFieldMap(useSAP);
    std::erase_if(map, [](const FieldAssignment &a) {
        return a.target.compare(QLatin1String("NotificationText"), Qt::CaseInsensitive) == 0;
    });
    const auto address2 = std::find_if(map.begin(), map.end(), [](const FieldAssignment &a) {
        return a.target.compare(QLatin1String("Address2"), Qt::CaseInsensitive) == 0;
    });
    const auto at = address2 == map.end() ? map.end() : address2 + 1;
    map.insert(at, {{QStringLiteral("Address3"), QStringLiteral("Address3"), spacedText, {}},
                    {QStringLiteral("Address4"), QStringLiteral("Address4"), spacedText, {}}});
    return map;
}

bool GetSpecificCustomerVBus(qint32 customerNumber)
{
    StepRunner runner(updatePolicy());
    std::unique_ptr<ImportSource> source;
    // The number goes to the server as a value of its own, never as text of
    // the query.
    runner.step([&] {
        source = openSourceQuery(importConnectString(),
                                 importQuery("CustomerImportQuery") + QStringLiteral(" AND CustNo = ?"),
                                 ImportQueryTimeLimit, {Value(qint64(customerNumber))});
    });
    bool stored = false;
    // A source that could not be opened changes nothing.
    if (source) {
        if (source->RecordCount() < 1)
            prompt().messageBox(QStringLiteral("Finner ingen kunde med det nummeret."), MsgButtons::OK,
                                MsgIcon::None, ProgramTitle);
        else
            stored = replaceCustomer(runner, *source, customerNumber);
    }
    source.reset();
    // In every case: the data windows close and the cursors open again,
    // an open sale kept.
    runner.step([] { ReopenTables(Reopen::Cursors); });
    return stored;
}

} // namespace br
