#include "Tenders.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void EditCash()
{
}

void EditBank()
{
}

void EditCard1()
{
}

void EditCard2()
{
}

void EditCard3()
{
}

void EditCard4()
{
}

void EditCard5()
{
}

void EditCard6()
{
}

void EditCard7()
{
}

void EditIOU()
{
}

void EditAdvancePayment()
{
}

void EditInvoicePayment()
{
}

void cmdCash_Click()
{
}

void cmdBank_Click()
{
}

void cmdCredit_Click()
{
}

void ChargeToRoom()
{
}

void RetrieveRoomBill()
{
}

void OptionCur_Click(qint16 Index)
{
    (void)Index;
}

} // namespace br
