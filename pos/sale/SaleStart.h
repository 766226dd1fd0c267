#pragma once

namespace br {

// Starting and resetting a sale, and emptying the entry line.

// Makes the screen ready for a new sale: offers to cancel an open sale with
// an amount to pay (a cancelled sale keeps type 0 and the customer name
// "<*** AVBRUTT ***>"; No leaves everything as it was; No is the default for
// a sale found unfinished at start, gs().SaleRecovered). A sale that holds a
// card payment the terminal approved is given up, with or without an amount
// to pay, only after the operator has been told each payment's amount, card
// and reference and has answered Yes (not the default) that they are
// cancelled on the terminal; otherwise it stays as it was. It asks for the
// operator when Options.MandatorySelBuy demands it (a blank answer ends the
// program), shows the default customer, and empties the totals, the flags of
// the kind of sale, the receipt grid and the entry line.
void SaleReset();
// Empties the entry line and the marks that belong to it.
void LineReset();

// The operator prompt of SaleReset, asked until it accepts an operator:
// by number, or by password while Options.SelBuyPwd is set (checked against
// the stored password hashes of SelBuy). The bypass number gs().SelBuyBypassNo
// lets the sale run without an operator while no SelBuy row has it.
void AskForOperator();

} // namespace br
