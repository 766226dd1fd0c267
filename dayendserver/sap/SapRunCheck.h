#pragma once

#include "dayendserver/DataSetCustomers.h"

#include <QString>

#include <functional>
#include <map>

namespace br {

class DataSetLines;
class PersistedRecordset;

// What the run settles before it posts anything, so that the company never
// refuses the data set halfway, after many questions.

// The sales the till has not closed (isOpenSale), named once before
// anything is written ("Salg som ikke er avsluttet er holdt utenfor
// dagsoppgjøret:", each "Bong <n> (<till>)"), to `log` as well, and kept in
// sap().openSales, which every later step leaves out.
void tellOpenSales(const DataSetLines &lines, PersistedRecordset &sales,
                   const std::function<void(const QString &)> &log);
// The product lines of completed sales without a sales account
// (isLineWithoutSalesAccount), named with their sale, product and amount
// and the total the postings will miss; the operator answers whether to go
// on (No, the default, stops the run), after every check that can refuse
// the data set. To `log` as well. False when the operator stops the run.
bool acceptLinesWithoutSalesAccount(const DataSetLines &lines, PersistedRecordset &sales,
                                    const std::function<void(const QString &)> &log);

// The rounding account: the settings' (Options.Long1), or, when they have
// none and the data set holds a rounding line ("Avrunding", TransType 0,
// not 0,00), the operator's answer to one question before the run ("Konto
// for avrunding"), kept in sap().roundingAccount for the run. False when
// the operator gives none (cancel or no number): the run stops, and says so.
bool settleRoundingAccount(const DataSetLines &lines, PersistedRecordset &sales);

// The accounts of the means of payment the postings will name and the
// settings lack (an empty or 0 account, or a type without a setting, as an
// invoice paid on credit): each is asked once, before anything is posted,
// with the sales and amounts that wait for it, and kept in
// sap().tenderAccounts for the run. False when the operator gives none:
// the run stops, says so, and nothing is posted.
bool settleTenderAccounts(const DataSetLines &lines, PersistedRecordset &sales);
// The accounts the payment entries of sales without a document (payments
// alone, or a sale type that makes none) will lack after the settings and
// settleTenderAccounts: the customer's receivable account of an invoice or
// advance payment, a means of payment without one (amount 0 included). Each
// is asked as the posting asked it (askPaymentAccount), once per sale and
// type, before the company's transaction opens, and kept in
// sap().saleAccounts.
void settleSaleAccounts(const DataSetLines &lines, PersistedRecordset &sales);

// True when the company holds every account, item and customer the
// postings of the data set will name: each document's customer, the items
// and sales accounts of its product lines, the accounts of the tenders and
// the rounding account (those the settings hold; a missing one is asked
// for at the posting). Otherwise one message names what is missing, and
// the run stops before anything is posted.
bool companyHoldsWhatTheRunPostsOn(const DataSetLines &lines, PersistedRecordset &sales);

// The company's names of the customers the run posts on (number -> name),
// read before the synchronisation, which renames a partner the till changed.
std::map<QString, QString> companyCustomerNames(const DataSetLines &lines, PersistedRecordset &sales);
// Settles the customers the run posts on (settleDataSetCustomers) against
// the company, the names it had before the synchronisation (`before`) and
// the register beside the server; the sales of a customer the company knows
// by another number carry that number from here on. Empty when the operator
// stopped the run.
std::optional<CustomerSettlement> settleCustomers(const DataSetLines &lines, PersistedRecordset &sales,
                                                  const std::map<QString, QString> &before);
// Makes in the company each customer it lacks, from the data set's number
// and name, and records it; false (told) when the company refused one.
bool makeDataSetCustomers(const CustomerSettlement &customers);

} // namespace br
