/*
 * Carries one customer row across an import that may empty or rewrite the Customers table. The
 * constructor copies the row named by DefaultCustomerID into memory, so the object has to be built
 * before the first row is deleted; keep() runs after the import and inserts the copy only if the
 * row is gone by then. An unset or unusable number, or a row that was not there, leaves m_row
 * empty, and keep() then does nothing.
 */
#include "import/DefaultCustomer.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/ImportRun.h"
#include "import/StepRunner.h"
#include "prompt/OperatorPrompt.h"

#include <QStringList>

namespace br {

namespace {

bool holds(const Value &key)
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Customers WHERE ID = ?"), {key},
                                     dbOpenForwardOnly);
    const bool found = !rs->Eof();
    rs->Close();
    return found;
}

} // namespace

DefaultCustomerKeeper::DefaultCustomerKeeper()
{
    GlobalState &g = gs();
    if (!g.rsOptions || !g.db)
        return;
    m_number = NullToSpace(g.rsOptions->value(QStringLiteral("DefaultCustomerID"))).trimmed();
    if (m_number.isEmpty())
        return;
    // The key takes the type that the customer map gives ID: text with SAP, otherwise a number.
    // There "0", "-5" or "12a" gives no key, and the keeper stays idle.
    if (g.UseSAP) {
        m_key = Value(m_number);
    } else {
        bool ok = false;
        const qint64 n = m_number.toLongLong(&ok);
        if (!ok || n <= 0)
            return;
        m_key = Value(n);
    }
    try {
        auto rs = g.db->OpenRecordset(QStringLiteral("SELECT * FROM Customers WHERE ID = ?"), {m_key},
                                      dbOpenForwardOnly);
        if (!rs->Eof()) {
            std::vector<std::pair<QString, Value>> row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row.emplace_back(rs->fieldName(i), rs->value(i));
            m_row = std::move(row);
        }
        rs->Close();
    } catch (...) {
        // A register that cannot be read is the import's own failure to tell.
        m_row.reset();
    }
}

void DefaultCustomerKeeper::keep(ImportRun &run)
{
    if (!m_row)
        return;
    bool removed = false;
    // A lookup that fails leaves removed false, so nothing is inserted on a guess.
    if (!run.runner().step([&] { removed = !holds(m_key); }) || !removed)
        return;
    // The column list comes from the saved row itself: ID and Name would give "(ID, Name) VALUES
    // (?, ?)", with the values bound in the same order.
    QStringList names;
    QStringList marks;
    std::vector<Value> values;
    for (const auto &[name, value] : *m_row) {
        names << name;
        marks << QStringLiteral("?");
        values.push_back(value);
    }
    const bool put = run.runner().step([&] {
        gs().db->Execute(QStringLiteral("INSERT INTO Customers (%1) VALUES (%2)")
                             .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         values, dbFailOnError);
    });
    // The owner is told only when the insert went through; a failed one is left to the runner.
    if (put)
        prompt().messageBox(keptText(m_number), MsgButtons::OK, MsgIcon::Exclamation, gs().AppTitle);
}

QString DefaultCustomerKeeper::keptText(const QString &number)
{
    return QStringLiteral("Kunde %1 er standardkunde for kontantsalg ('Standard kundenummer' i innstillingene), "
                          "men finnes ikke blant kundene som ble importert.\n"
                          "Kunde %1 er beholdt i BrastelPOS, så neste salg bokføres på den som før. Legg kunden "
                          "inn i regnskapssystemet igjen, eller velg en annen standardkunde i innstillingene.")
        .arg(number);
}

} // namespace br
