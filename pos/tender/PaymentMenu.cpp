/*
 * Sends each payment menu item to its tender editor: the card and IOU items first pass through
 * whenNamed, which looks in the Options row, while advance and invoice payments go straight to
 * theirs.
 */
#include "tender/PaymentMenu.h"

#include "tender/AccountTenders.h"
#include "core/GlobalState.h"
#include "tender/Tenders.h"

namespace br {

namespace {

// A key's menu item works while its name is set; a Null name counts as not set.
void whenNamed(const char *column, void (*tender)())
{
    // Read from rsOptions at each click; without a name the click does nothing and shows no
    // message.
    const Value name = gs().rsOptions->value(QString::fromLatin1(column));
    if (!name.isNull() && !name.toText().isEmpty())
        tender();
}

} // namespace

void mnuProcCtrlF1_Click()
{
    whenNamed("Card1Name", EditCard1);
}

void mnuProcCtrlF2_Click()
{
    whenNamed("Card2Name", EditCard2);
}

void mnuProcCtrlF3_Click()
{
    whenNamed("Card3Name", EditCard3);
}

void mnuProcCtrlF4_Click()
{
    whenNamed("Card4Name", EditCard4);
}

void mnuProcCtrlF5_Click()
{
    whenNamed("Card5Name", EditCard5);
}

void mnuProcCtrlF6_Click()
{
    whenNamed("Card6Name", EditCard6);
}

void mnuProcCtrlF7_Click()
{
    whenNamed("Card7Name", EditCard7);
}

void mnuProcIOU_Click()
{
    whenNamed("IOUName", EditIOU);
}

void mnuProcCtrlF10_Click()
{
    EditAdvancePayment();
}

void mnuProcCtrlF12_Click()
{
    EditInvoicePayment();
}

} // namespace br
