/*
 * Derives the short reference that a run's postings carry and asks the company's tables whether
 * one exists. The same length constant cuts the hash and shapes the check, so changing it moves
 * both together.
 */
#include "sap/SapPostingReference.h"

#include "erp/Company.h"
#include "erp/CompanyStore.h"
#include "erp/ErpRecordset.h"

#include <QRegularExpression>

namespace br {

namespace {

constexpr int ReferenceLength = 11;

} // namespace

QString postingReference(const QString &hash)
{
    return hash.left(ReferenceLength).toLower();
}

bool companyHoldsPosting(erp::Company &company, const QString &reference)
{
    // The query object takes a text, not parameters: only our own hex
    // digits go into it.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{%1}$").arg(ReferenceLength));
    // Turns away an empty reference, as an empty hash gives, before it could match records whose
    // Ref2 is blank.
    if (!ours.match(reference).hasMatch())
        return false;
    QStringList selects;
    for (const erp::BoObjectTypes kind : {erp::BoObjectTypes::oInvoices, erp::BoObjectTypes::oCreditNotes,
                                          erp::BoObjectTypes::oDeliveryNotes, erp::BoObjectTypes::oReturns,
                                          erp::BoObjectTypes::oOrders})
        selects << QStringLiteral("SELECT DocEntry FROM %1 WHERE Ref2 = '%2'")
                       .arg(erp::documentTables(kind).header, reference);
    selects << QStringLiteral("SELECT TransId FROM OJDT WHERE Ref2 = '%1'").arg(reference);
    auto rs = company.GetBusinessObject<erp::Recordset>(erp::BoObjectTypes::BoRecordset);
    // One query covers the five document tables and the journal; a single row from any of them is
    // enough.
    rs->DoQuery(selects.join(QStringLiteral(" UNION ALL ")));
    return rs->RecordCount() > 0;
}

} // namespace br
