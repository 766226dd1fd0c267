#pragma once

#include "sales/Codes.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace br {

// The record of a card payment between the terminal and the booking of its
// tender (table CardPayments): the terminal may take the customer's money
// while the till stops before the tender is stored, so the payment is
// recorded before the amount is sent and its approval the moment the
// terminal answers, each in a commit of its own that waits for the disk.
// The tender's step removes it in the commit that books it; a payment that
// is not booked is removed once the operator has been told, unless the till
// cannot have written it (SaleRecovery shows such a one at every start until
// the operator, having checked it at the terminal, marks it handled: then it
// is kept for the record and never booked or shown again). What is left at
// a start was cut short there (SaleRecovery finishes it). The record keeps
// what the sale owed when the amount was sent, so that the start books no
// approval the till could not have taken.
struct CardPayment
{
    qint64 rowid = 0;
    std::optional<qint64> salesID; // none: the sale had no number yet
    double amount = 0;
    // What the sale owed when the amount was sent; none in records of older tills.
    std::optional<double> due;
    QDateTime sent; // invalid when the record holds no date
    qint64 state = 0;
    bool approved = false;
    // Of an approval: the tender's type, the card's name and the reference.
    TransTypeCode type = TransTypeCode::BankCard;
    qint64 storedType = 0; // the type as the record holds it
    QString card;
    QString reference;

    // The approval as the tender line shows it: "03 Visa, 123456000789".
    QString text() const;
};

// Each is one commit of its own, or a part of the transaction that is open
// (removeCardPayment in the tender's step); failures are the database
// layer's DbError.

// Records a payment of this till (gs().PointID) about to be sent, with what
// its sale owes at that moment; its rowid.
qint64 recordCardPaymentSent(std::optional<qint64> salesID, double amount, double due);
// The terminal approved it: its tender's type, card and reference.
void recordCardApproval(qint64 rowid, TransTypeCode type, const QString &card, const QString &reference);
void removeCardPayment(qint64 rowid);
// The operator has checked it at the terminal: kept, never booked, not shown.
void markCardPaymentHandled(qint64 rowid);
// This till's payments left unbooked and not marked handled, oldest first.
std::vector<CardPayment> unbookedCardPayments();
// How many of this till's approvals, handled ones too, name this sale and
// reference: the same approval recorded twice is refused whichever copy is
// handled first.
qint64 approvalsOf(std::optional<qint64> salesID, const QString &reference);

// The tender type a terminal approval is booked as, by the issuer's number
// (the first two characters of the card's name); others give otherwise.
TransTypeCode bankCardType(const QString &issuer, TransTypeCode otherwise);

// The terminal's answer split as the client gives it: the card's name
// before the first ", ", the reference after it.
void splitCardAnswer(const QString &answer, QString *card, QString *reference);

} // namespace br
