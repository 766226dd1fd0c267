/*
 * Keeps a row in CardPayments for each card payment sent to the terminal. recordCardPaymentSent
 * stores it in state Sent and returns the rowid by which the later steps find it: an approval
 * updates the row, a removal deletes it, and marking it handled stores a time that takes it out of
 * the unbooked list. Both queries read only the rows of this till's PointID.
 */
#include "salemodel/CardPayments.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/Recordset.h"

namespace br {

namespace {

const QString Table = QStringLiteral("CardPayments");
constexpr int Sent = 0;
constexpr int Approved = 1;

// Used for writing and for both queries, so that a row is always looked up under the same form of
// the number it was stored with.
QString pointID()
{
    return NullToSpace(Value(gs().PointID));
}

} // namespace

// The named keys whose cards a terminal answer can name, by the issuer's number.
TransTypeCode bankCardType(const QString &issuer, TransTypeCode otherwise)
{
    // The match is on the exact two-character text: "03" gives Card2, while "3" falls through to
    // otherwise.
    if (issuer == QLatin1String("03"))
        return TransTypeCode::Card2;
    if (issuer == QLatin1String("04") || issuer == QLatin1String("09") || issuer == QLatin1String("14"))
        return TransTypeCode::Card3;
    if (issuer == QLatin1String("06"))
        return TransTypeCode::Card4;
    if (issuer == QLatin1String("05"))
        return TransTypeCode::Card5;
    return otherwise;
}

QString CardPayment::text() const
{
    return card + QStringLiteral(", ") + reference;
}

qint64 recordCardPaymentSent(std::optional<qint64> salesID, double amount, double due)
{
    auto rs = gs().db->OpenRecordset(Table, dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("PointID"), Value(pointID()));
    rs->setValue(QStringLiteral("SalesID"), salesID ? Value(*salesID) : Value::null());
    rs->setValue(QStringLiteral("Amount"), Value(amount));
    rs->setValue(QStringLiteral("Due"), Value(due));
    rs->setValue(QStringLiteral("Sent"), Value(GetNow()));
    rs->setValue(QStringLiteral("State"), Value(Sent));
    rs->Update();
    // Read before the recordset is closed; the later statements have no other key to this row.
    const qint64 rowid = rs->LastModified();
    rs->Close();
    return rowid;
}

void recordCardApproval(qint64 rowid, TransTypeCode type, const QString &card, const QString &reference)
{
    gs().db->Execute(
        QStringLiteral("UPDATE CardPayments SET State = ?, TransType = ?, Card = ?, Reference = ? WHERE rowid = ?"),
        {Value(Approved), Value(code(type)), Value(card.left(50)), Value(reference.left(50)), Value(rowid)},
        dbFailOnError);
}

void removeCardPayment(qint64 rowid)
{
    gs().db->Execute(QStringLiteral("DELETE FROM CardPayments WHERE rowid = ?"), {Value(rowid)}, dbFailOnError);
}

void markCardPaymentHandled(qint64 rowid)
{
    gs().db->Execute(QStringLiteral("UPDATE CardPayments SET Handled = ? WHERE rowid = ?"),
                     {Value(GetNow()), Value(rowid)}, dbFailOnError);
}

qint64 approvalsOf(std::optional<qint64> salesID, const QString &reference)
{
    // Compared as unbookedCardPayments reads them: the reference trimmed.
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT SalesID, Reference FROM CardPayments WHERE PointID = ? AND State = ?"),
        {Value(pointID()), Value(Approved)}, dbOpenSnapshot);
    qint64 count = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        // Null becomes nullopt, and two nullopt values compare equal, so approvals recorded before
        // the sale had a number are counted together when salesID is none.
        const std::optional<qint64> sale =
            rs->value(0).isNull() ? std::nullopt : std::optional<qint64>(rs->value(0).toInteger());
        if (sale == salesID && NullToSpace(rs->value(1)).trimmed() == reference)
            ++count;
    }
    rs->Close();
    return count;
}

std::vector<CardPayment> unbookedCardPayments()
{
    std::vector<CardPayment> payments;
    // Only Handled is tested, not State, so payments that were sent but never answered come back
    // as well as approved ones; approved tells them apart.
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT rowid, SalesID, Amount, Sent, State, TransType, Card, Reference, Due FROM CardPayments "
                       "WHERE PointID = ? AND Handled IS NULL ORDER BY rowid"),
        {Value(pointID())}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        CardPayment p;
        p.rowid = rs->value(0).toInteger();
        if (!rs->value(1).isNull())
            p.salesID = rs->value(1).toInteger();
        p.amount = NullToZero(rs->value(2)).toDouble();
        // Only a stored date is a time: Null, 0 (30.12.1899) and text that is no date are none.
        const Value sent = rs->value(3);
        if (sent.isDateTime() && sent.toDateTime() != emptyDate())
            p.sent = sent.toDateTime();
        p.state = NullToZero(rs->value(4)).toInteger();
        p.approved = p.state == Approved;
        p.storedType = NullToZero(rs->value(5)).toInteger();
        // A stored type outside 0 to 99 becomes 0 here, while storedType keeps the number as it
        // was: 120 gives type 0 and storedType 120.
        p.type = TransTypeCode(p.storedType >= 0 && p.storedType <= 99 ? int(p.storedType) : 0);
        p.card = NullToSpace(rs->value(6)).trimmed();
        p.reference = NullToSpace(rs->value(7)).trimmed();
        // Null stays none and is not turned into 0, because a due of 0 would say that the sale
        // owed nothing.
        if (!rs->value(8).isNull())
            p.due = NullToZero(rs->value(8)).toDouble();
        payments.push_back(std::move(p));
    }
    rs->Close();
    return payments;
}

void splitCardAnswer(const QString &answer, QString *card, QString *reference)
{
    // In "03 Visa, 123456000789" the separator is found at 7, so the card is the first 7
    // characters and the reference starts at 9, past the comma and the blank. Without a separator
    // the whole answer is the card and the reference is empty.
    const qsizetype comma = answer.indexOf(QStringLiteral(", "));
    *card = comma < 0 ? answer : answer.left(comma);
    *reference = comma < 0 ? QString() : answer.mid(comma + 2);
}

} // namespace br
