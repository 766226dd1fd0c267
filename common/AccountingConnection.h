#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace br {

// A failure of the accounting system's database: the connection could not be
// made, or a query failed. The description is the driver's text with every
// secret of the connection string blanked out, so it may be shown.
class AccountingError : public std::runtime_error
{
public:
    AccountingError(const QString &description, const QString &nativeCode);
    QString description() const { return m_description; }
    // The driver's own error code, when it gives one.
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_description;
    QString m_nativeCode;
};

// The rows of one query, all read when it is opened (a client-side cursor):
// the first row is current, or Eof() on an empty result.
class AccountingRecordset
{
public:
    AccountingRecordset(QStringList names, std::vector<std::vector<Value>> rows);

    bool Eof() const { return m_row >= m_rows.size(); }
    void MoveNext();                // past the last row: Eof()
    qint64 RecordCount() const { return qint64(m_rows.size()); }
    // Zero-based position of the current row; -1 at the end of the rows.
    qint64 AbsolutePosition() const { return Eof() ? -1 : qint64(m_row); }

    int fieldCount() const { return int(m_names.size()); }
    QString fieldName(int position) const { return m_names.value(position); }
    bool hasField(const QString &name) const;
    // Fields of the current row by name (without regard to case, as the
    // server may fold the names of the query's columns) or by position.
    // Null as Null; numbers as whole or decimal numbers, texts as texts.
    // An unknown field, or no current row, is a std::out_of_range.
    Value value(const QString &name) const;
    Value value(int position) const;

private:
    QStringList m_names;
    std::vector<std::vector<Value>> m_rows;
    std::size_t m_row = 0;
};

// A connection to the accounting system's SQL database. The connection
// string (Options.ConnectStringOLEDB, or the export server's own setting) is
// an ODBC connection string, "Driver={...};Server=...;Database=...;UID=...;
// PWD=...", a data source "DSN=name;..." or a bare data source name. It may
// hold a password: it is never shown, logged or put into an error.
//
// Queries are sent as they are written; values from an operator or a file
// go in as bound parameters ("?"). A query runs as long as it takes: no
// command time-out is set (the driver's default of none).
class AccountingConnection
{
public:
    AccountingConnection();
    ~AccountingConnection();
    AccountingConnection(const AccountingConnection &) = delete;
    AccountingConnection &operator=(const AccountingConnection &) = delete;

    // Seconds the login may take unless the caller says otherwise: what the
    // system's database provider waits by default. Some ODBC drivers would
    // otherwise wait without end for a server that does not answer.
    static constexpr int DefaultConnectionTimeout = 15;

    // Connects with the user and password that the string holds, waiting at
    // most connectionTimeout seconds for the login (0: the ODBC driver's own
    // default). A connection already open is closed first. Failure: AccountingError.
    void Open(const QString &connectString, int connectionTimeout = DefaultConnectionTimeout);
    bool isOpen() const;
    void Close();

    // Runs the query and reads every row. Failure: AccountingError.
    std::unique_ptr<AccountingRecordset> OpenRecordset(const QString &sql, const std::vector<Value> &params = {});

private:
    QString m_name;
    QString m_connectString;
};

// --- Rules of the connection, for it and its tests ---

// The database name that hands the connection string unchanged to Qt's ODBC
// driver, which takes a name without "DRIVER=" or "SERVER=" as a data source
// and puts "DSN=" in front of it.
QString qodbcDatabaseName(const QString &connectString);

// The text with the password values of the connection string (attributes
// PWD, PASSWORD and the like), and the string itself, replaced by "***".
QString withoutSecrets(const QString &text, const QString &connectString);

} // namespace br
