#pragma once

#include <QtGlobal>

namespace br {

// The tenders of the open sale. Each asks for its amount, shows its receipt
// line, adds the amount (kroner) to what the open sale has paid and takes it
// off what is due (rounded first), shows what is due as the sale's amount,
// stores its SalesLines row (quantity -1, the amount negated) and closes the
// sale (routine CloseSale) once nothing is left to pay.

// Cash in the currency of gs().CurrencyCode, converted to kroner at the rate
// of Options when taken; a foreign currency whose rate is not above 0 is
// refused. Afterwards the till is back in kroner.
void EditCash();
// Bank card: through the card terminal while it is switched on
// (gs().BAXIEnabled) and the amount is above 0. An approval names the card
// and marks the sale completed; no transaction books a line of 0; a terminal
// that does not answer within its bound books nothing, and so does a till
// whose settings name no terminal module it has (cardTerminalRefusal). The
// payment is recorded (CardPayments.h) before the amount goes to the
// terminal and its approval as soon as it comes, each in a commit of its
// own; the booking removes the record, so a stop before it leaves the
// approval for the next start to book or tell.
void EditBank();
// The seven named keys and the IOU key: their names and reference switches
// come from Options; a key whose name is too short does nothing.
void EditCard1();
void EditCard2();
void EditCard3();
void EditCard4();
void EditCard5();
void EditCard6();
void EditCard7();
void EditIOU();
void cmdCash_Click();
void cmdBank_Click();
// The currency buttons: the amount due shown in the chosen currency, which
// the next cash tender takes.
void OptionCur_Click(qint16 Index);

} // namespace br
