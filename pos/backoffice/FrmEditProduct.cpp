/*
 * Shows the product current in the search dialog and writes five of its fields back to the same
 * row. Loading keeps the rowid, number and status; activation uses the status to turn away
 * products that may not be edited, and saving uses the other two to find the row. After a save the
 * search list is read again before the window closes.
 */
#include "backoffice/FrmEditProduct.h"

#include "backoffice/EditDialogs.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sale/FrmFindProduct.h"

namespace br {

FrmEditProduct::FrmEditProduct() : Form(QStringLiteral("frmEditProduct"), QStringLiteral("Endre produkt"))
{
    // Locked boxes are left out of the tab order too, so tabbing visits only the fields that
    // btSave_Click writes.
    for (TextBox *shown : {&tbID, &tbCostPrice, &tbPrice}) {
        shown->setLocked(true);
        shown->setTabStop(false);
    }
    tbCostPrice.setAlignment(Align::Right);
    tbPrice.setAlignment(Align::Right);
    int tab = 0;
    for (TextBox *box : {&tbDescription, &tbBarCode, &tbTxCd, &tbFactor, &tbDefaultQty})
        box->setTabIndex(tab++);
    btSave.setTabIndex(tab++);
    btClose.setTabIndex(tab++);
    setCancelButton(&btClose);
    connectHandlers();
}

void FrmEditProduct::Form_Load()
{
    const auto record = frmFindProduct().currentRecord();
    m_found = record != nullptr;
    if (!m_found)
        return;
    m_rowid = frmFindProduct().currentRowid();
    m_id = record->value(QStringLiteral("ID"));
    m_status = record->value(QStringLiteral("Status"));
    tbID.setText(boxText(m_id));
    tbDescription.setText(boxText(record->value(QStringLiteral("Description"))));
    tbBarCode.setText(boxText(record->value(QStringLiteral("BarCode"))));
    // A Null code, factor or quantity shows as 0, and saving takes the box's text, so an untouched
    // Null is not written back as it was read.
    tbTxCd.setText(NullToZero(record->value(QStringLiteral("VATCode"))).toText());
    tbFactor.setText(NullToZero(record->value(QStringLiteral("Factor"))).toText());
    tbDefaultQty.setText(NullToZero(record->value(QStringLiteral("DefaultQty"))).toText());
    // Prices show with two decimals, a Null one as zero. The rounding stays on the screen, as the
    // prices are not in the UPDATE.
    tbCostPrice.setText(formatFixed(Val(NullToZero(record->value(QStringLiteral("CostPrice")))), 2));
    tbPrice.setText(formatFixed(Val(NullToZero(record->value(QStringLiteral("Price")))), 2));
    moveFocus(&tbDescription);
}

void FrmEditProduct::Form_Activate()
{
    // The row left the list since it was read: nothing to change.
    if (!m_found) {
        unload();
        return;
    }
    // Saving sets Status 2, so a product changed here is itself refused the next time, until its
    // status is 0 or Null again.
    if (!m_status.isNull() && Val(NullToZero(m_status)) != 0) {
        msgBox(QStringLiteral("Kan ikke endre på et nytt produkt før det er overført til regnskapssystemet."),
               MsgIcon::Exclamation, gs().AppTitle);
        unload();
    }
}

void FrmEditProduct::btSave_Click()
{
    qint64 written = 0;
    try {
        // The row shown, by its rowid: other rows may share its number. Its
        // number is checked too, so that a row that took its place since
        // (a new import) is never written instead.
        written = gs().db->Execute(
            QStringLiteral("UPDATE Products SET Description = ?, BarCode = ?, VATCode = ?, Factor = ?, "
                           "DefaultQty = ?, Status = 2 WHERE rowid = ? AND ID = ?"),
            {Value(storedBoxText(tbDescription.text())), Value(storedBoxText(tbBarCode.text())),
             typedNumber(tbTxCd.text()), typedNumber(tbFactor.text()), typedNumber(tbDefaultQty.text()),
             Value(m_rowid), m_id},
            dbFailOnError);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, gs().AppTitle);
        return;
    }
    // Reached only when the statement ran without error but matched no row; a database error has
    // already returned above with the window still open.
    if (written == 0)
        msgBox(QStringLiteral("Produktet finnes ikke lenger i registeret. Endringene er ikke lagret."),
               MsgIcon::Exclamation, gs().AppTitle);
    frmFindProduct().Requery();
    unload();
}

void FrmEditProduct::btClose_Click()
{
    unload();
}

} // namespace br
