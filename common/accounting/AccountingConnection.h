#pragma once

#include "base/Value.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace br {

// A failure of the accounting system's database: the connection could not be
// made, or a query failed. The description leads with a Norwegian sentence on
// what failed and what to do; the driver's own text follows on its own line,
// with every secret of the connection string blanked out, so it may be shown.
class AccountingError : public std::runtime_error
{
public:
    AccountingError(const QString &description, const QString &nativeCode, bool timedOut = false);
    QString description() const { return m_description; }
    // The driver's own error code, when it gives one.
    QString nativeCode() const { return m_nativeCode; }
    // The server did not answer within the connection's time limit: the
    // login or the statement was given up, and the statement changed nothing.
    bool timedOut() const { return m_timedOut; }

private:
    QString m_description;
    QString m_nativeCode;
    bool m_timedOut = false;
};

// The rows of one query, all read when it is opened (a client-side cursor):
// the first row is current, or Eof() on an empty result.
class AccountingRecordset
{
public:
    // Without types every field's type is unknown (an invalid QMetaType).
    AccountingRecordset(QStringList names, std::vector<std::vector<Value>> rows,
                        std::vector<QMetaType> types = {});

    bool Eof() const { return m_row >= m_rows.size(); }
    void MoveNext();                // past the last row: Eof()
    void MoveFirst() { m_row = 0; } // the first row again; Eof() on an empty result
    qint64 RecordCount() const { return qint64(m_rows.size()); }
    // Zero-based position of the current row; -1 at the end of the rows.
    qint64 AbsolutePosition() const { return Eof() ? -1 : qint64(m_row); }

    int fieldCount() const { return int(m_names.size()); }
    QString fieldName(int position) const { return m_names.value(position); }
    // The column's type as the driver reports it for the result (Qt's type
    // of its values: Int, LongLong, Double, QString, QDate ...), whatever
    // the rows hold; invalid when unknown.
    QMetaType fieldType(int position) const;
    bool hasField(const QString &name) const;
    // Fields of the current row by name (without regard to case, as the
    // server may fold the names of the query's columns) or by position.
    // Null as Null; numbers as whole or decimal numbers, texts as texts.
    // An unknown field, or no current row, is a std::out_of_range.
    Value value(const QString &name) const;
    Value value(int position) const;

    // Every row, in the order the database returned them, taken out of the
    // recordset (which is then empty), so a caller that keeps them in a form
    // of its own never holds two copies.
    std::vector<std::vector<Value>> takeRows();

private:
    QStringList m_names;
    std::vector<QMetaType> m_types;
    std::vector<std::vector<Value>> m_rows;
    std::size_t m_row = 0;
};

// What takes a query's rows one at a time as they are read
// (AccountingConnection::ReadRows). Its calls come on the connection's
// thread while the caller waits; an exception from one ends the query and
// reaches the caller.
class AccountingRowReader
{
public:
    virtual ~AccountingRowReader() = default;
    // The result's columns (their names, and their types as fieldType gives
    // them), before any row.
    virtual void columns(const QStringList &names, const std::vector<QMetaType> &types) = 0;
    // The next row, values as AccountingRecordset::value gives them; the
    // reader may take them.
    virtual void row(std::vector<Value> &values) = 0;
};

// The thread that runs a connection's calls (AccountingConnection.cpp).
struct AccountingWorker;

// A connection to the accounting system's SQL database. The connection
// string (Options.ConnectStringOLEDB, or the export server's own setting) is
// an ODBC connection string, "Driver={...};Server=...;Database=...;UID=...;
// PWD=...", a data source "DSN=name;..." or a bare data source name. It may
// hold a password: it is shown only through maskedConnectString, and never
// put into an error with its password.
//
// Queries are sent as they are written; values from an operator or a file
// go in as bound parameters ("?").
//
// Every call is bounded by the connection's time limit (the settings key
// AccountingQueryTimeout): the login, and each statement with the reading of
// its rows. The driver runs on a thread of the connection's own; the caller
// waits with the hourglass, and when it waits in the program's window thread
// that thread goes on with timers and repaints meanwhile, while the
// operator's keys and clicks wait until the call has ended. At the limit a
// statement is cancelled at the server, and rows still being read stop at the
// next row, which leaves the connection open and usable; a login that has not
// ended, or a statement the driver does not give back within CancelGrace
// seconds of the cancel, is given up and the connection is closed. Either is
// an AccountingError with timedOut().
class AccountingConnection
{
public:
    // Seconds a call may take when no limit is given.
    static constexpr int DefaultTimeLimit = 60;
    // Seconds the connection waits for a statement cancelled at its limit.
    static constexpr int CancelGrace = 5;

    // A limit of 0 or less is the default limit.
    explicit AccountingConnection(int timeLimit = DefaultTimeLimit);
    ~AccountingConnection();
    AccountingConnection(const AccountingConnection &) = delete;
    AccountingConnection &operator=(const AccountingConnection &) = delete;

    int timeLimit() const { return m_timeLimit; }

    // Connects with the user and password that the string holds. A
    // connection already open is closed first. Failure: AccountingError.
    void Open(const QString &connectString);
    bool isOpen() const;
    void Close();

    // Runs the query and reads every row. Failure: AccountingError.
    std::unique_ptr<AccountingRecordset> OpenRecordset(const QString &sql, const std::vector<Value> &params = {});

    // Runs the query and hands each row to `reader` as it is read, keeping
    // none, so the memory it takes does not grow with the rows (where the
    // driver does not keep the whole result itself: psqlODBC does unless its
    // connection string says UseDeclareFetch=1). The time limit covers the
    // statement and the reader's work on every row. A call given up at the
    // limit may leave the connection's thread with the reader for a while:
    // the reader is shared for that. Failure: AccountingError, or what the
    // reader threw.
    void ReadRows(const QString &sql, const std::shared_ptr<AccountingRowReader> &reader,
                  const std::vector<Value> &params = {});

private:
    // Runs the query with the rows going to `reader`; throws what failed.
    void runOnWorker(const QString &sql, const std::vector<Value> &params,
                     const std::shared_ptr<AccountingRowReader> &reader);
    // `sentence` with %1 for the limit.
    AccountingError timeOut(const QString &sentence) const;
    // Leaves the thread to end its call and close on its own.
    void giveUp();

    int m_timeLimit;
    QString m_connectString;
    std::shared_ptr<AccountingWorker> m_worker;
};

// --- Rules of the connection, for it and its tests ---

// The database name that hands the connection string unchanged to Qt's ODBC
// driver, which takes a name without "DRIVER=" or "SERVER=" as a data source
// and puts "DSN=" in front of it.
QString qodbcDatabaseName(const QString &connectString);

// The text with the password values of the connection string (attributes
// PWD, PASSWORD and the like), and the string itself, replaced by "***".
QString withoutSecrets(const QString &text, const QString &connectString);

// The connection string with the values of its password attributes replaced
// by "***", to name the connection in a message.
QString maskedConnectString(const QString &connectString);

// The connection string the operator typed over its masked form, with each
// password attribute that still holds the mask "***" given back the value it
// has in `stored`: the attribute of the same key (in any case), the first
// mask of a key the first such value, and so on. A mask whose key `stored`
// holds no value for is looked up in `answers` (a key in upper case → the
// password the operator gave), else it stays, and its key is listed in
// `unmatched` (upper case, once each). A value that needs them is put in
// braces. So a mask is never taken for the password itself.
QString unmaskedConnectString(const QString &typed, const QString &stored,
                              const QHash<QString, QString> &answers = {}, QStringList *unmatched = nullptr);

// The connection string asking PostgreSQL's ODBC driver (psqlODBC) for a
// result in pieces (UseDeclareFetch=1) rather than whole, so that reading a
// large result takes no more memory than a small one: where the driver the
// string has the driver manager load is that driver, and the string does not
// set UseDeclareFetch itself (a value of its own is kept). The driver is the
// one its Driver attribute names, else its data source's: the Driver of the
// data source (DSN=, or a bare name) in the driver manager's lists
// (odbc.ini), or of the file data source (FILEDSN=, a ".dsn" file). A driver
// is named by its name in the driver list (odbcinst.ini), where a name that
// does not say PostgreSQL or psqlodbc is judged by its library's file name,
// or by its library's path. The string added to a data source's takes the
// place of a UseDeclareFetch the data source sets. Any other string is given
// back as it is.
QString withResultInPieces(const QString &connectString);

} // namespace br
