#pragma once

#include <QString>

namespace br::test {

// The accounting system's database for tests: a real PostgreSQL server on
// 127.0.0.1 and a free port, reached through the psqlODBC driver, holding
// database "visma" with the fixture tables of tests/fixtures/accounting/
// (*.sql, loaded in name order).
//
// The first call starts it, in a temporary folder, for the rest of the test
// process; it is stopped after the last test, and the kernel stops it if the
// process dies first. A cluster made once per fixture set (initdb and the
// fixtures) is kept in the build folder and copied for each server, so a
// start costs a copy and the server's own start. When run as root the server
// runs as the user "postgres". Throws std::runtime_error with the server's
// log when it cannot start.
class AccountingServer
{
public:
    static AccountingServer &instance();

    // "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=...;Database=visma;UID=brtest;PWD=..."
    // ($BRTEST_ODBC_DRIVER names another driver). A port or password given
    // takes the place of the server's own, for tests of failing logins.
    QString connectString(int port = 0, const QString &password = QString()) const;
    QString user() const { return QStringLiteral("brtest"); }
    QString password() const;
    QString database() const { return QStringLiteral("visma"); }
    int port() const { return m_port; }

    // Stops the server and removes its folder; instance() starts a new one.
    static void stop();

    ~AccountingServer();
    AccountingServer(const AccountingServer &) = delete;
    AccountingServer &operator=(const AccountingServer &) = delete;

private:
    AccountingServer() = default;
    void start();

    struct Private;
    Private *d = nullptr;
    int m_port = 0;
};

// A lock on a table of the accounting database, held in an open transaction
// of a connection of its own, as another user of the accounting system may
// hold one: statements on the table wait until the lock is released (at the
// end of the object) or its connection ends. Throws std::runtime_error when
// it cannot take the lock.
class TableLock
{
public:
    TableLock(const QString &connectString, const QString &table);
    ~TableLock();
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

    // Sessions that wait for the lock now.
    int waiting() const;

private:
    QString m_name;
    QString m_table;
};

} // namespace br::test
