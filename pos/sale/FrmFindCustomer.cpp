/*
 * Searches the customer table by typed text and writes the chosen row into the open sale. The
 * constructor describes the columns to the base dialog, filterFor supplies the condition with its
 * bound values, and pick copies the current row and hides the dialog. One instance is kept between
 * calls and is replaced only after an unload. FindCustomerForm shows it, then returns the focus to
 * the entry line.
 */
#include "sale/FrmFindCustomer.h"

#include "sale/CustomerEntry.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/SearchDialogRoutines.h"
#include "salemodel/SaleModel.h"

#include <cmath>

namespace br {

namespace {

std::unique_ptr<FrmFindCustomer> dialog;

} // namespace

FrmFindCustomer::FrmFindCustomer()
    : FindDialog(QStringLiteral("frmFindCustomer"), QStringLiteral("Søk etter kundenavn"), QStringLiteral("Customers"),
                 QStringLiteral("CustomerSort"),
                 {{QStringLiteral("Nummer"), QStringLiteral("ID")},
                  {QStringLiteral("Navn"), QStringLiteral("Name")},
                  {QStringLiteral("Adresse"), QStringLiteral("Address1")},
                  {QStringLiteral("Sted"), QStringLiteral("PostalAddress")},
                  {QStringLiteral("Rab.%"), QStringLiteral("Discount")}})
{
    // One width in millimetres for each column above, in the same order; a column added there
    // needs a width here.
    const double widths[] = {19.3, 61.7, 50.3, 35.2, 19.6};
    for (int c = 0; c < int(std::size(widths)); ++c)
        SSDBGrid.setColWidth(c, twipsOfMillimetres(widths[c]));
    btEditCustomer.setTabIndex(2);
    connectHandlers();
}

FindDialog::Filter FrmFindCustomer::filterFor(const QString &text) const
{
    const Value pattern(containsPattern(text));
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
    if (gs().UseSAP)
        return {QStringLiteral("Name%1 OR ID%1 OR Address1%1 OR PostalAddress%1").arg(like),
                {pattern, pattern, pattern, pattern}};
    // A number is also looked for as the customer number; any other text as number 0.
    const double number = NullToZero(Value(text)).toDouble();
    // Below 1e15 a double holds every whole number exactly, so the cast to qint64 loses nothing:
    // 12 is bound as an integer, 12.5 as a double.
    const bool whole = number == std::trunc(number) && std::abs(number) < 1e15;
    const Value id = whole ? Value(qint64(number)) : Value(number);
    return {QStringLiteral("Name%1 OR ID = ? OR Address1%1 OR PostalAddress%1").arg(like),
            {pattern, id, pattern, pattern}};
}

void FrmFindCustomer::pick()
{
    // Without a current row the sale keeps its customer, and the dialog still hides.
    if (const auto row = currentRecord()) {
        const QString title = gs().AppTitle;
        // A customer made in the till may have no name or discount yet: "" and 0.
        openSale().setText(SaleField::CustomerNo, row->value(QStringLiteral("ID")).toText());
        openSale().setText(SaleField::CustomerName, row->value(QStringLiteral("Name")).toText());
        openSale().setText(SaleField::CustomerDiscount, formatFixed(row->value(QStringLiteral("Discount")).toDouble(), 2));
        if (row->value(QStringLiteral("CrSusp")).toDouble() != 0)
            msgBox(QStringLiteral("Kunden er kredittsperret. Sjekk interne rutiner for fremgangsmåte for salg til "
                                  "kunde med kredittsperre."),
                   MsgIcon::Exclamation, title);
        const QString memo = row->value(QStringLiteral("MemoFileName")).toText().trimmed();
        routines::LoadMemo(memo.isEmpty() ? Value::null() : Value(memo));
        const QString notification = NullToSpace(row->value(QStringLiteral("NotificationText")));
        if (!notification.trimmed().isEmpty())
            msgBox(QStringLiteral("Melding: ") + notification, MsgIcon::Information, title);
    }
    Hide();
}

void FrmFindCustomer::btEditCustomer_Click()
{
    editCurrentRow(routines::EditCustomerForm);
}

FrmFindCustomer &frmFindCustomer()
{
    // Replacing the dialog destroys the earlier one, so a reference kept from before an unload
    // must not be used again.
    if (!dialog || dialog->isUnloaded())
        dialog = std::make_unique<FrmFindCustomer>();
    return *dialog;
}

void FindCustomerForm()
{
    frmFindCustomer().Show(true);
    if (gs().SaleTotal != 0)
        AskRecalcSale();
    openSale().focusEntry();
}

} // namespace br
