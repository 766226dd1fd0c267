#pragma once

#include <QString>

namespace br::test {

// Queries on the accounting fixture's Actor table (tests/fixtures/accounting/
// 40-actors.sql) as a shop would configure them in Options: each names its
// result columns as the till's, and the customer queries end with their
// WHERE clause, so that the fetch of one customer can extend it.

// Every column of the customer map.
inline const QString CustomerQuery = QStringLiteral(
    "SELECT CustNo AS ID, Nm AS Name, Ad1 AS Address1, Ad2 AS Address2, Ad3 AS Address3, Ad4 AS Address4, "
    "PNo AS PostalCode, PArea AS PostalAddress, CustPrGr, CustPrG2, Phone, Fax, BsNo AS BSNo, MailAd AS EMail, "
    "NULL AS MemoFileName, Dc AS Discount, CrSusp, Gr AS Long1, Inf AS String1, Inf AS NotificationText "
    "FROM Actor WHERE CustNo > 0");

// Without the optional columns CrSusp, NotificationText and the general ones.
inline const QString CustomerQueryWithoutOptional = QStringLiteral(
    "SELECT CustNo AS ID, Nm AS Name, Ad1 AS Address1, PNo AS PostalCode, PArea AS PostalAddress "
    "FROM Actor WHERE CustNo > 0");

// The customer numbers as text, as SAP Business One gives them.
inline const QString SapCustomerQuery = QStringLiteral(
    "SELECT ' ' || CAST(CustNo AS varchar(20)) AS ID, Nm AS Name, CrSusp FROM Actor WHERE CustNo > 0");

// No customer at all.
inline const QString NoCustomerQuery = QStringLiteral("SELECT CustNo AS ID, Nm AS Name FROM Actor WHERE CustNo < 0");

// The salespeople under the accounting system's names.
inline const QString SelBuyQuery = QStringLiteral("SELECT EmpNo, Nm, Pwd FROM Actor WHERE EmpNo > 0");

// No salesperson at all.
inline const QString NoSelBuyQuery = QStringLiteral("SELECT EmpNo, Nm, Pwd FROM Actor WHERE EmpNo < 0");

} // namespace br::test
