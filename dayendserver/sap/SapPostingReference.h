#pragma once

#include <QString>

namespace br {

namespace erp {
class Company;
}

// How a restart tells whether the company committed a data set: every
// document and journal entry of the data set's run carries the same
// reference in Ref2, so the company itself answers whether the commit
// happened, whatever stopped the run between that commit and the server's
// own record of it.
//
// The reference is the first 11 hex digits of the data set's hash (both
// files, DataSetLedger.h): the company keeps 11 characters in a document's
// Ref2. Empty for an empty hash.
QString postingReference(const QString &hash);

// True when the company holds a document (invoice, credit note, delivery
// note, return or order) or a journal entry with this reference in Ref2.
// Asked through the company's query object on its own tables, as a logged-on
// company is asked for anything else. False for a reference that is not
// one of ours (hex digits only).
bool companyHoldsPosting(erp::Company &company, const QString &reference);

} // namespace br
