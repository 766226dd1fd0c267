#pragma once

#include <QString>

namespace br {

// A customer of the till as it goes to the company, every value through
// NullToSpace.
struct SapCustomer
{
    QString ID;
    QString Name;
    QString Phone;
    QString Fax;
    QString EMail;
    QString Address1;
    QString Address2;
    QString PostalAddress;
    QString PostalCode;
};

// Sends the till's new and changed customers and products to the company
// in four passes (customers with Status 1 added, 2 updated; then products
// the same way) and sets Status 0 on each row the company accepts, at once
// and outside every transaction. A refused row keeps its Status and the run
// goes on; DayEndFailed is not touched. Without a logged-on company (a dry
// run) nothing is sent.
//
// The company's commit of an add and the clearing of the row are two
// databases: a run stopped between them leaves a new row whose object the
// company holds. So a new row the company refuses because it holds an
// object of exactly that code, holding exactly what the row sends (the name
// and every other value, the prices to the øre), is cleared. Any other
// holder of the code (another firm under the same number) is refused as
// any add: told, and the row kept.
void SynchronizeWithSAP();

// Each routine takes a new object of the company and is true when the
// company reports no error after its call. A refusal is told by name
// ("Fikk ikke opprettet kunde <ID> - <Name>" and the like: exclamation,
// AppTitle), a last error as "Found error:" with the code in sign-position
// form, "," and its text (OK only, no icon, the program's own title). An
// update of a customer or item the company does not hold is false at once,
// without a message. An add the company refuses because it holds our own
// earlier add of the row is true, without a message. An update sends the
// till's values, but a blank one never blanks the company's.
bool SAPAddCustomer(const SapCustomer &customer);
bool SAPUpdateCustomer(const SapCustomer &customer);

// The prices go to the price lists the till's SAPSalesPriceList and
// SAPCostPriceList name (counted from 1; Null, 0 or below: none), the sales
// price first, so the cost price stays when both name one list.
bool SAPAddItem(const QString &ID, const QString &Description, double Price, double CostPrice);
bool SAPUpdateItem(const QString &ID, const QString &Description, double Price, double CostPrice);

} // namespace br
