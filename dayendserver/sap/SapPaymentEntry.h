#pragma once

#include <QString>

namespace br {

// The journal entry of one payment of the document just added: the
// customer's receivable account against the account of the means of payment
// (TransType), Amount in kroner, its sign the direction.
void PostPaymentEntry(int TransType, double Amount, const QString &CustomerCode, int SalesID);

} // namespace br
