#pragma once

#include "erp/BusinessPartners.h"
#include "erp/Company.h"
#include "erp/CompanyStore.h"
#include "erp/Documents.h"
#include "erp/ErpRecordset.h"
#include "erp/Items.h"
#include "erp/JournalEntries.h"

#include "base/Password.h"
#include "db/Database.h"
#include "db/Recordset.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace br::test {

// A simulated company in a folder of its own: the test company's chart, price lists,
// partners and items, the company user "manager" and the database login
// "sa" (passwords hashed with few iterations, so logons are quick).
class SimulatedCompany
{
public:
    static constexpr const char *server = "sapsrv";
    static constexpr const char *file = "SBODemo.sqlite";
    static constexpr const char *user = "manager";
    static constexpr const char *password = "Hemmelig1";
    static constexpr const char *dbUser = "sa";
    static constexpr const char *dbPassword = "Db-hemmelig";

    SimulatedCompany()
    {
        erp::createCompanyDatabase(path(), {QString::fromLatin1(server), QStringLiteral("Testfirma AS"),
                                            QStringLiteral("1500"), 1000});
        Database db;
        db.open(path());
        erp::fillTestCompany(db);
        erp::addUser(db, QString::fromLatin1(user), EncodePassword(QString::fromLatin1(password), 1000));
        erp::addDatabaseLogin(db, QString::fromLatin1(dbUser), EncodePassword(QString::fromLatin1(dbPassword), 1000));
        db.Close();
    }

    QString folder() const { return m_dir.path(); }
    QString path() const { return QDir(m_dir.path()).filePath(QString::fromLatin1(file)); }

    // A company object with every logon value right (not trusted).
    std::unique_ptr<erp::Company> company() const
    {
        auto c = std::make_unique<erp::Company>(folder());
        c->Server = QString::fromLatin1(server);
        c->CompanyDB = QString::fromLatin1(file);
        c->DbUserName = QString::fromLatin1(dbUser);
        c->DbPassword = QString::fromLatin1(dbPassword);
        c->UserName = QString::fromLatin1(user);
        c->Password = QString::fromLatin1(password);
        return c;
    }
    std::unique_ptr<erp::Company> connected() const
    {
        auto c = company();
        if (c->Connect() != 0)
            throw std::runtime_error(c->GetLastError().text.toStdString());
        return c;
    }

    // A look at the company's file from outside (what is committed).
    Value scalar(const QString &sql) const
    {
        Database db;
        db.open(path(), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
        return rs->Eof() ? Value::null() : rs->value(0);
    }
    qint64 count(const QString &table) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInteger();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace br::test
