#pragma once

#include "AccountingServer.h"
#include "ScopedEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>

namespace br::test {

// The driver manager's lists in a folder of their own for the life of the
// object: the user's data sources (odbc.ini, through ODBCINI) and, when
// given, a driver list (odbcinst.ini, through ODBCSYSINI, which then takes
// the place of the machine's). The environment is as before afterwards.
//
// unixODBC keeps what it read of the lists for some seconds, by the data
// source's name and not by the file: a process that makes several sets
// gives each data source a name of its own. It reads where the driver list
// is once a process, at its first look: a driver list of its own is seen
// only by a process that has not looked at one yet (a new one).
class OdbcDataSources
{
public:
    explicit OdbcDataSources(const QString &odbcIni, const std::optional<QString> &odbcinstIni = std::nullopt)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the ODBC lists");
        write(QStringLiteral("odbc.ini"), odbcIni);
        m_ini.emplace("ODBCINI", QFile::encodeName(filePath(QStringLiteral("odbc.ini"))));
        if (odbcinstIni) {
            write(QStringLiteral("odbcinst.ini"), *odbcinstIni);
            m_sysIni.emplace("ODBCSYSINI", QFile::encodeName(m_dir.path()));
        }
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A file of the folder, for a file data source.
    QString write(const QString &name, const QString &text) const
    {
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + name.toStdString());
        return f.fileName();
    }

    // The attributes of a data source (or a file data source's [ODBC]
    // section) for the accounting test server, without its login.
    static QString serverAttributes(const QString &driver = QStringLiteral("PostgreSQL Unicode"))
    {
        return QStringLiteral("Driver=%1\nServername=127.0.0.1\nPort=%2\nDatabase=%3\n")
            .arg(driver)
            .arg(AccountingServer::instance().port())
            .arg(AccountingServer::instance().database());
    }

    // The login for the accounting test server, to follow a data source in a connection string.
    static QString serverLogin()
    {
        QString pwd = AccountingServer::instance().password();
        pwd.replace(QLatin1String("}"), QLatin1String("}}"));
        return QStringLiteral("UID=%1;PWD={%2};").arg(AccountingServer::instance().user(), pwd);
    }

private:
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_ini;
    std::optional<ScopedEnv> m_sysIni;
};

} // namespace br::test
