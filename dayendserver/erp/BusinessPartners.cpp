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
            if (const int r = s.requireConnected())
                return r;
            Database &db = s.db;
            if (adding) {
                if (m_added || !m_loadedCode.isNull())
                    return s.refuse(errors::AlreadyAdded, QStringLiteral("The business partner has been added already"));
                if (CardCode.trimmed().isEmpty())
                    return s.refuse(errors::InvalidValue, QStringLiteral("The BP code is missing"));
                if (rowExists(db, QStringLiteral("OCRD"), QStringLiteral("CardCode"), CardCode))
                    return s.refuse(errors::AlreadyExists, QStringLiteral("BP code '%1' already exists").arg(CardCode));
                if (DebitorAccount.isEmpty()) {
                    auto info = db.OpenRecordset(QStringLiteral("SELECT DefaultReceivable FROM CompanyInfo"));
                    DebitorAccount = info->Eof() ? QString() : info->value(0).toText();
                }
            } else {
                if (m_loadedCode.isNull())
                    return s.refuse(errors::NotFound, QStringLiteral("No business partner is loaded"));
                if (CardCode != m_loadedCode)
                    return s.refuse(errors::InvalidValue,
                                    QStringLiteral("The BP code '%1' cannot be changed").arg(m_loadedCode));
            }
            if (!accountExists(db, DebitorAccount))
                return s.refuse(errors::InvalidValue, QStringLiteral("Invalid account code '%1'").arg(DebitorAccount));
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
    m_loadedCode = CardCode;
    return true;
}

void BusinessPartners::SaveXML(const QString &path) const
{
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
