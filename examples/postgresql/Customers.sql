SELECT CustNo AS ID, Nm AS Name, Ad1 AS Address1, Ad2 AS Address2, Ad3 AS Address3, Ad4 AS Address4,
       PNo AS PostalCode, PArea AS PostalAddress, CustPrGr, CustPrG2, Phone, Fax, BsNo AS BSNo,
       MailAd AS EMail, Dc AS Discount, CrSusp, Inf AS NotificationText
FROM Actor
WHERE CustNo > 0
