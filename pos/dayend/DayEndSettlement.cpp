/*
 * Settles a run by optimistic checks: each UPDATE repeats in its WHERE clause what the run read
 * earlier, and a row count other than 1 throws, leaving the rollback to the caller's transaction.
 */
#include "dayend/DayEndSettlement.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "dayendfiles/DayEndError.h"
#include "base/Helpers.h"

namespace br {

void MarkSale(Database &db, const Value &saleId, qint32 dayEndNo, const QDateTime &settledAt)
{
    // Found by the key: the unary plus keeps SQLite from walking the index
    // of unsettled sales for every sale instead.
    const qint64 rows = db.Execute(
        QStringLiteral("UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? WHERE ID = ? AND +SalesStatus = ?"),
        {code(SalesStatusCode::Settled), dayEndNo, settledAt, saleId, code(SalesStatusCode::NotSettled)}, dbFailOnError);
    // Zero rows means the ID is gone or its status is no longer NotSettled.
    if (rows != 1)
        throw DayEndError(DayEndError::Changed,
                          QStringLiteral("Bong nr. %1 er merket som overført eller endret av en annen kasse etter at "
                                         "dagsoppgjøret leste den.")
                              .arg(saleId.toText()));
}

void AdvanceCounters(Database &db, qint32 dayEndNo, qint32 voucherNo, bool vouchers)
{
    // COALESCE lets a Null counter match a run that read it as 0. The voucher number is compared
    // even when it is not advanced.
    const QString sql = QStringLiteral("UPDATE Options SET NextDayEndNo = ?%1 WHERE COALESCE(NextDayEndNo, 0) = ? "
                                       "AND COALESCE(NextVoucherNo, 0) = ?")
                            .arg(vouchers ? QStringLiteral(", NextVoucherNo = ?") : QString());
    // Values bind by position, so the order must follow the SQL: with dayEndNo 7 and voucherNo 120
    // they are 8, 121, 7, 120, or 8, 7, 120 without vouchers.
    std::vector<Value> values;
    values.emplace_back(dayEndNo + 1);
    if (vouchers)
        values.emplace_back(voucherNo + 1);
    values.emplace_back(dayEndNo);
    values.emplace_back(voucherNo);
    const qint64 rows = db.Execute(sql, values, dbFailOnError);
    if (rows != 1)
        throw DayEndError(DayEndError::Changed,
                          QStringLiteral("Nummeret for neste dagsoppgjør eller neste bilag er endret av en annen kasse "
                                         "etter at dagsoppgjøret leste det."));
}

} // namespace br
