#include "backoffice/FrmNewCustomer.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

// Thrown inside the save transaction to roll it back without a database error.
struct CustomerNumberTaken
{
    qint64 number;
};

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
    auto rs = db.OpenRecordset(QStringLiteral("SELECT NextCustomerNo FROM Options"), std::vector<Value>{},
                               dbOpenSnapshot);
    tbID.setText(rs->Eof() ? QStringLiteral("0") : NullToZero(rs->value(0)).toText());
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
            auto counter = db.OpenRecordset(QStringLiteral("SELECT NextCustomerNo FROM Options"),
                                            std::vector<Value>{}, dbOpenSnapshot);
            n = counter->Eof() ? 0 : qint64(Val(NullToZero(counter->value(0))));
            auto held = db.OpenRecordset(QStringLiteral("SELECT ID FROM Customers WHERE ID = ?"),
                                         {Value(QString::number(n))}, dbOpenSnapshot);
            if (!held->Eof())
                throw CustomerNumberTaken{n};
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
        msgBox(QStringLiteral("Kundenummer %1 finnes fra før. Kunden er ikke lagret.").arg(taken.number),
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
