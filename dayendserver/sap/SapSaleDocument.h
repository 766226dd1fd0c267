#pragma once

#include <QString>

#include <functional>

namespace br {

// Posts one sale of the data set as a document: an invoice or credit note
// for a completed sale (type 1), an order, delivery note or return for a
// credit sale (type 2); any other type posts nothing. The run's sales
// recordset (server().rsDayEndSales) stands on the sale's row, the company
// (sap().oCompany) is logged on inside the run's transaction, and Total is
// the sale's product-line total (only its sign counts).
//
// The sale's lines come from the data set's lines file in the program
// folder. A refusal is told at once and sets server().DayEndFailed; the
// company's last error, when there is one, is told too and a new company
// transaction is started, so the run rolls the data set back. A sale without
// SalesDate, or a product line without Qty or Amount, is refused before
// anything is sent (told with the sale and the field). After an added
// document of a completed or a credit sale each tender line of cash (change as cash),
// bank card, IOU or one of the seven named cards posts its own payment entry
// with its amount's sign reversed, and so does the rounding line
// ("Avrunding", TransType 0) on the rounding account Options.Long1, so
// that the customer's account is square; lines of 0 are left out. Ref2 of the
// document and of its payment entries is sap().postingReference, or the
// sale number when the run has none.
//
// A completed sale's product lines whose SalesAccount is empty or negative
// are left out of its document (the run has asked the operator first); when
// all of them are, no document is made and the tenders still post against
// the sale's customer. A credit sale's rounding line goes on its document as
// the item "Avrunding" when the company holds that item, and then posts no
// entry of its own.
void PostSaleToSAP(int ID, int SalesType, double Total);

// The item a credit sale's rounding goes on.
inline const QString RoundingItem = QStringLiteral("Avrunding");

// Whether the company holds the rounding item "Avrunding" (in any case).
bool companyHoldsRoundingItem();

// What posts a tender line's payment entry: PostPaymentEntry unless a test
// puts a recorder in its place. Returns the one set before; an empty
// function puts PostPaymentEntry back.
using TenderEntryPoster = std::function<void(int TransType, double Amount, const QString &CustomerCode, int SalesID)>;
TenderEntryPoster setTenderEntryPoster(TenderEntryPoster poster);

} // namespace br
