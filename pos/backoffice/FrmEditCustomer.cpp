/*
 * Fills text boxes from the customer current in the search dialog and updates that same row on
 * saving. One list of column and box pairs drives the tab order, the loading and the UPDATE, so
 * the three stay in step. Loading only notes whether a row was there and its status; activation
 * then closes the window if it may not be edited.
 */
#include "backoffice/FrmEditCustomer.h"

#include "backoffice/EditDialogs.h"
#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sale/FrmFindCustomer.h"

namespace br {

FrmEditCustomer::FrmEditCustomer() : Form(QStringLiteral("frmEditCustomer"), QStringLiteral("Endre kunde"))
{
    tbID.setLocked(true);
    tbID.setTabStop(false);
    int tab = 0;
    for (auto &[column, box] : textFields())
        box->setTabIndex(tab++);
    tbCrSusp.setTabIndex(tab++);
    btSave.setTabIndex(tab++);
    btClose.setTabIndex(tab++);
    setCancelButton(&btClose);
    connectHandlers();
}

// A column added here is loaded, written and given its tab place without other changes. The order
// is also the tab order.
std::vector<std::pair<QString, TextBox *>> FrmEditCustomer::textFields()
{
    return {{QStringLiteral("Name"), &tbName},         {QStringLiteral("Address1"), &tbAddress1},
            {QStringLiteral("Address2"), &tbAddress2}, {QStringLiteral("PostalCode"), &tbPostalCode},
            {QStringLiteral("PostalAddress"), &tbPostalAddress}, {QStringLiteral("Phone"), &tbPhone},
            {QStringLiteral("Fax"), &tbFax},           {QStringLiteral("BSNo"), &tbBSNo},
            {QStringLiteral("EMail"), &tbEmail}};
}

void FrmEditCustomer::Form_Load()
{
    const auto record = frmFindCustomer().currentRecord();
    m_found = record != nullptr;
    if (!m_found)
        return;
    m_rowid = frmFindCustomer().currentRowid();
    // Kept as read, apart from the text shown, because btSave_Click compares it with the stored
    // ID.
    m_id = record->value(QStringLiteral("ID"));
    m_status = record->value(QStringLiteral("Status"));
    tbID.setText(NullToZero(m_id).toText());
    for (auto &[column, box] : textFields())
        box->setText(boxText(record->value(column)));
    tbCrSusp.setText(boxText(record->value(QStringLiteral("CrSusp"))));
    moveFocus(&tbName);
}

void FrmEditCustomer::Form_Activate()
{
    // The row left the list since it was read: nothing to change.
    if (!m_found) {
        unload();
        return;
    }
    if (!m_status.isNull() && Val(NullToZero(m_status)) == 1) {
        msgBox(QStringLiteral("Kan ikke endre på en ny kunde før den er overført til regnskapssystemet."),
               MsgIcon::Exclamation, gs().AppTitle);
        unload();
    }
}

void FrmEditCustomer::btSave_Click()
{
    QStringList sets;
    std::vector<Value> values;
    for (auto &[column, box] : textFields()) {
        sets << column + QLatin1String(" = ?");
        values.push_back(Value(storedBoxText(box->text())));
    }
    // The status is a literal and takes no value. The values must follow the question marks in
    // order: nine texts, CrSusp, then rowid and ID for the WHERE clause, twelve in all.
    sets << QStringLiteral("CrSusp = ?") << QStringLiteral("Status = 2");
    values.push_back(typedNumber(tbCrSusp.text()));
    values.emplace_back(m_rowid);
    values.push_back(m_id);
    qint64 written = 0;
    try {
        // The row shown, by its rowid, as the product window writes its row.
        written = gs().db->Execute(
            QStringLiteral("UPDATE Customers SET %1 WHERE rowid = ? AND ID = ?").arg(sets.join(QLatin1String(", "))),
            values, dbFailOnError);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, gs().AppTitle);
        return;
    }
    // No match means the row was removed or its ID changed. The list is still read again and the
    // window closed, so the operator returns to current rows.
    if (written == 0)
        msgBox(QStringLiteral("Kunden finnes ikke lenger i registeret. Endringene er ikke lagret."),
               MsgIcon::Exclamation, gs().AppTitle);
    frmFindCustomer().Requery();
    unload();
}

void FrmEditCustomer::btClose_Click()
{
    unload();
}

} // namespace br
