/*
 * Stores, loads and exports a business partner, whose data lies in the table OCRD of the session's
 * database. Add and Update both go through store, which runs its checks and its write inside the
 * session's call and returns 0 on success or an error code. GetByKey fills the fields from a row
 * and notes its code, which store later hands to the key check. SaveXML works from the fields
 * alone and needs no connection.
 */
#include "erp/BusinessPartners.h"

#include "erp/ObjectSupport.h"

#include "db/DbError.h"
#include "db/Recordset.h"

namespace br::erp {

int BusinessPartners::Add()
{
    return store(true);
}

int BusinessPartners::Update()
{
    return store(false);
}

int BusinessPartners::store(bool adding)
{
    CompanySession &s = *m_session;
    return s.call(
        [&] {
            // Each check hands back its non-zero code at once, so nothing is written unless all of
            // them pass.
            if (const int r = s.requireConnected())
                return r;
            Database &db = s.db;
            static const KeyedObject partner{QStringLiteral("OCRD"), QStringLiteral("CardCode"),
                                             QStringLiteral("business partner"), QStringLiteral("BP code")};
            if (const int r = checkKeyedStore(s, partner, adding, m_added, m_loadedCode, CardCode))
                return r;
            // Only a new partner gets the company's default account; an update with an empty
            // account goes to the check below as it is. The default is put in the field itself, so
            // it stays there even if the store is then refused. Without a CompanyInfo row the
            // account stays empty.
            if (adding && DebitorAccount.isEmpty()) {
                auto info = db.OpenRecordset(QStringLiteral("SELECT DefaultReceivable FROM CompanyInfo"));
                DebitorAccount = info->Eof() ? QString() : info->value(0).toText();
            }
            if (!accountExists(db, DebitorAccount))
                return s.refuse(errors::InvalidValue, QStringLiteral("Invalid account code '%1'").arg(DebitorAccount));
            // The order must match the placeholders of both statements. CardCode stands last
            // because it is the last column of the INSERT and the WHERE value of the UPDATE.
            const std::vector<Value> values = {Value(CardName), Value(Phone1),     Value(Fax),
                                               Value(EmailAddress), Value(Address), Value(MailAddress),
                                               Value(City),     Value(ZipCode),    Value(DebitorAccount),
                                               Value(CardCode)};
            try {
                s.write([&] {
                    db.Execute(adding ? QStringLiteral("INSERT INTO OCRD (CardName, Phone1, Fax, E_Mail, Address, "
                                                       "MailAddres, City, ZipCode, DebPayAcct, CardCode) "
                                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      : QStringLiteral("UPDATE OCRD SET CardName = ?, Phone1 = ?, Fax = ?, E_Mail = ?, "
                                                       "Address = ?, MailAddres = ?, City = ?, ZipCode = ?, "
                                                       "DebPayAcct = ? WHERE CardCode = ?"),
                               values, dbFailOnError);
                });
            } catch (const DbError &e) {
                return refuseWrite(s, e.description());
            }
            // Reached only after the write succeeded, so a refused Add leaves both the mark and
            // the session's last new code unchanged.
            if (adding) {
                m_added = true;
                s.newObjectCode = CardCode;
            }
            return 0;
        },
        true);
}

bool BusinessPartners::GetByKey(const QString &cardCode)
{
    CompanySession &s = *m_session;
    // No connection and no matching row give the same false, and in both cases the fields keep
    // their earlier values.
    if (!s.connected)
        return false;
    auto rs = s.db.OpenRecordset(QStringLiteral("SELECT * FROM OCRD WHERE CardCode = ?"), {Value(cardCode)});
    if (rs->Eof())
        return false;
    CardCode = rs->value(QStringLiteral("CardCode")).toText();
    CardName = rs->value(QStringLiteral("CardName")).toText();
    Phone1 = rs->value(QStringLiteral("Phone1")).toText();
    Fax = rs->value(QStringLiteral("Fax")).toText();
    EmailAddress = rs->value(QStringLiteral("E_Mail")).toText();
    Address = rs->value(QStringLiteral("Address")).toText();
    MailAddress = rs->value(QStringLiteral("MailAddres")).toText();
    City = rs->value(QStringLiteral("City")).toText();
    ZipCode = rs->value(QStringLiteral("ZipCode")).toText();
    DebitorAccount = rs->value(QStringLiteral("DebPayAcct")).toText();
    // Taken from the row, not from the argument, so it is the code as the table spells it.
    m_loadedCode = CardCode;
    return true;
}

void BusinessPartners::SaveXML(const QString &path) const
{
    // The element names are the table's column names, such as E_Mail and MailAddres, not the names
    // of the fields.
    saveObjectXml(path, 2,
                  {{QStringLiteral("OCRD"),
                    {{{QStringLiteral("CardCode"), CardCode},
                      {QStringLiteral("CardName"), CardName},
                      {QStringLiteral("Phone1"), Phone1},
                      {QStringLiteral("Fax"), Fax},
                      {QStringLiteral("E_Mail"), EmailAddress},
                      {QStringLiteral("Address"), Address},
                      {QStringLiteral("MailAddres"), MailAddress},
                      {QStringLiteral("City"), City},
                      {QStringLiteral("ZipCode"), ZipCode},
                      {QStringLiteral("DebPayAcct"), DebitorAccount}}}}});
}

} // namespace br::erp
