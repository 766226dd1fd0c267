#include "backoffice/FrmNewCustomer.h"

#include "backoffice/OptionsCounters.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"

#include <optional>

namespace br {

namespace {

// Thrown inside the save transaction to roll it back without a database error.
struct CustomerNumberTaken
{
    qint64 number;
};

// The counter's number, or the first one after it that no customer holds
// (an imported register may hold numbers the counter has not reached);
// empty when none is left below the highest counter.
std::optional<qint64> firstFreeNumber(Database &db, qint64 n)
{
    for (; n <= HighestCounter; ++n) {
        if (db.OpenRecordset(QStringLiteral("SELECT ID FROM Customers WHERE ID = ?"), {Value(QString::number(n))},
                             dbOpenSnapshot)
                ->Eof())
            return n;
    }
    return std::nullopt;
}

qint64 counterValue(Database &db)
{
    auto counter = db.OpenRecordset(QStringLiteral("SELECT NextCustomerNo FROM Options"), std::vector<Value>{},
                                    dbOpenSnapshot);
    return counter->Eof() ? 0 : qint64(Val(NullToZero(counter->value(0))));
}

} // namespace

FrmNewCustomer::FrmNewCustomer() : Form(QStringLiteral("frmNewCustomer"), QStringLiteral("Opprett kunde..."))
{
    tbID.setLocked(true);
    tbID.setTabStop(false);
    int tab = 0;
    for (TextBox *box : {&tbName, &tbAddress1, &tbAddress2, &tbPostalCode, &tbPostalAddress, &tbPhone, &tbFax,
                         &tbBSNo, &tbEMail})
        box->setTabIndex(tab++);
    btSave.setTabIndex(tab++);
    btClose.setTabIndex(tab++);
    setCancelButton(&btClose);
    connectHandlers();
}

void FrmNewCustomer::Form_Load()
{
    Database &db = *gs().db;
    // The number the customer will get: the counter's, moved past numbers
    // the register holds already.
    const qint64 counter = counterValue(db);
    tbID.setText(QString::number(firstFreeNumber(db, counter).value_or(counter)));
    moveFocus(&tbName);
}

void FrmNewCustomer::btSave_Click()
{
    GlobalState &g = gs();
    Database &db = *g.db;
    const std::vector<std::pair<const char *, const TextBox *>> fields{
        {"Name", &tbName},   {"Address1", &tbAddress1}, {"Address2", &tbAddress2},
        {"PostalCode", &tbPostalCode}, {"PostalAddress", &tbPostalAddress}, {"Phone", &tbPhone},
        {"Fax", &tbFax},     {"BSNo", &tbBSNo},         {"EMail", &tbEMail}};
    qint64 n = 0;
    try {
        // BeginTrans takes the write lock at once, so the counter read here
        // is the one this customer advances.
        inTransaction(db, [&] {
            n = counterValue(db);
            const std::optional<qint64> free = firstFreeNumber(db, n);
            if (!free)
                throw CustomerNumberTaken{n};
            n = *free;
            db.Execute(QStringLiteral("UPDATE Options SET NextCustomerNo = ?"), {Value(n + 1)}, dbFailOnError);
            QStringList columns{QStringLiteral("ID")};
            QStringList marks{QStringLiteral("?")};
            std::vector<Value> values{Value(QString::number(n))};
            for (const auto &[column, box] : fields) {
                columns << QLatin1String(column);
                marks << QStringLiteral("?");
                values.emplace_back(storedBoxText(box->text()));
            }
            columns << QStringLiteral("Status");
            marks << QStringLiteral("?");
            values.emplace_back(1);
            db.Execute(QStringLiteral("INSERT INTO Customers (%1) VALUES (%2)")
                           .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                       values, dbFailOnError);
        });
    } catch (const CustomerNumberTaken &taken) {
        msgBox(QStringLiteral("Kundenummer %1 og alle numre etter det finnes fra før. Kunden er ikke lagret.\n"
                              "Sett 'Neste kundenr.' i innstillingene til et ledig nummer, og prøv igjen.")
                   .arg(taken.number),
               MsgIcon::Critical, g.AppTitle);
        unload();
        return;
    } catch (const DbError &e) {
        msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, g.AppTitle);
        unload();
        return;
    }
    // Told after the commit: no transaction waits for the operator.
    if (qint64(Val(tbID.text())) != n)
        msgBox(QStringLiteral("Kunden fikk nytt nummer!\nDet nye nummeret ble %1").arg(n), MsgIcon::Information,
               g.AppTitle);
    unload();
}

void FrmNewCustomer::btClose_Click()
{
    unload();
}

} // namespace br
