/*
 * Runs queries against an ODBC database through Qt's QODBC driver and returns complete results as
 * rows of Value. Opening registers a Qt connection under a generated name; the object keeps that
 * name, not a handle, and looks the connection up again for each query until closing removes it.
 * The connection string passes two rules on the way: it is reshaped so that Qt's driver rebuilds
 * it correctly, and its passwords are masked in driver messages before they become an
 * AccountingError. A recordset owns its rows, so it stays usable after the connection is closed.
 */
#include "AccountingConnection.h"

#include <QAtomicInteger>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace br {

namespace {

const QString OdbcDriver = QStringLiteral("QODBC");

// One attribute of an ODBC connection string, with where it stands.
struct Attribute
{
    QString key;      // trimmed
    QString value;    // braces taken off
    qsizetype start;  // first character of the attribute (its key)
    qsizetype end;    // one past its last character, before the ";"
    // First character after the "=", before spaces and braces are taken off. Up to end it spans
    // the value as written, which is needed where the text goes back into a connection string or
    // is searched for.
    qsizetype valueStart;
};

// "key=value;key={value; with braces}}}" as ODBC reads it.
std::vector<Attribute> parseAttributes(const QString &s)
{
    // For "DSN=x;PWD={a;b}}c}" this gives DSN with "x" and PWD with "a;b}c": inside braces a
    // semicolon is plain text and a doubled brace stands for one.
    std::vector<Attribute> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype start = i;
        while (i < n && s.at(i) != u'=' && s.at(i) != u';')
            ++i;
        if (i >= n || s.at(i) == u';') {
            // A piece without "=": a bare name, or an empty piece.
            if (i > start)
                out.push_back({s.mid(start, i - start).trimmed(), QString(), start, i, i});
            ++i;
            continue;
        }
        Attribute a;
        a.key = s.mid(start, i - start).trimmed();
        a.start = start;
        ++i; // past "="
        a.valueStart = i;
        // Spaces before an opening brace are passed over, so "PWD= {a;b}" is still read as a
        // braced value.
        while (i < n && s.at(i) == u' ')
            ++i;
        if (i < n && s.at(i) == u'{') {
            ++i;
            // A brace that is not closed takes in the rest of the string.
            while (i < n) {
                if (s.at(i) == u'}') {
                    if (i + 1 < n && s.at(i + 1) == u'}') {
                        a.value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                a.value += s.at(i++);
            }
            // Text between the closing brace and the ";" is left out of the value but still lies
            // inside the attribute's range.
            while (i < n && s.at(i) != u';')
                ++i;
        } else {
            const qsizetype valueFrom = i;
            while (i < n && s.at(i) != u';')
                ++i;
            a.value = s.mid(valueFrom, i - valueFrom).trimmed();
        }
        a.end = i;
        out.push_back(a);
        ++i; // past ";"
    }
    return out;
}

// Matches parts of a key in any case, so "Pwd" and "Password" both count. A key that merely
// contains one of these is masked too, which errs towards hiding.
bool isSecretKey(const QString &key)
{
    const QString k = key.toUpper();
    return k.contains(QLatin1String("PWD")) || k.contains(QLatin1String("PASS"));
}

// Moves the attribute to the front, without its key, for a driver that puts
// the key back in front of the name.
QString frontWithoutKey(const QString &s, const QString &key)
{
    // Example with the key DSN: "UID=a;DSN=shop;PWD=b" becomes "shop;UID=a;PWD=b", to which the
    // driver adds "DSN=". If the key occurs twice, the first one moves.
    const std::vector<Attribute> attrs = parseAttributes(s);
    const auto it = std::find_if(attrs.begin(), attrs.end(),
                                 [&](const Attribute &a) { return a.key.compare(key, Qt::CaseInsensitive) == 0; });
    // A bare data source name has no such key and needs no change.
    if (it == attrs.end())
        return s;
    QString rest = s.left(it->start) + s.mid(it->end + 1);
    while (rest.startsWith(u';'))
        rest.remove(0, 1);
    // Taken as written, braces included, because it becomes part of a connection string again.
    const QString value = s.mid(it->valueStart, it->end - it->valueStart).trimmed();
    return rest.isEmpty() ? value : value + u';' + rest;
}

Value toValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Value::null();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value(v.toLongLong());
    case QMetaType::ULong:
    // Values above the largest qint64 become a double: they may lose their last digits, but they
    // do not wrap round to a negative number.
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? Value(double(u)) : Value(qint64(u));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return Value(v.toDouble());
    case QMetaType::QDate:
        return Value(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
        // A time without a date is placed on the day of emptyDate(), as Value holds date and time
        // together.
        return Value(QDateTime(emptyDate().date(), v.toTime()));
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    // Types without a case above go through QVariant's text conversion, which gives an empty text
    // where it knows no conversion.
    default:
        return Value(v.toString());
    }
}

QVariant toVariant(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        // A null of type text, so that the bound parameter still has a type.
        return QVariant(QMetaType::fromType<QString>());
    case Value::Type::Boolean:
        return QVariant(v.toBool());
    case Value::Type::Integer:
        return QVariant(qlonglong(v.toInteger()));
    case Value::Type::Double:
        return QVariant(v.toDouble());
    case Value::Type::DateTime:
        return QVariant(v.toDateTime());
    case Value::Type::Text:
        break;
    }
    return QVariant(v.toText());
}

// Prefers the database's own message, then the driver's, then Qt's combined text, and masks the
// secrets before the exception is built.
AccountingError errorOf(const QSqlError &e, const QString &connectString)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return AccountingError(withoutSecrets(text, connectString), e.nativeErrorCode());
}

QString newConnectionName()
{
    // Connection names are global to the process, and adding one already in use replaces the old
    // connection. The atomic counter keeps them apart, also between threads.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brAccounting%1").arg(++counter);
}

} // namespace

AccountingError::AccountingError(const QString &description, const QString &nativeCode)
    : std::runtime_error(description.toStdString()), m_description(description), m_nativeCode(nativeCode)
{
}

AccountingRecordset::AccountingRecordset(QStringList names, std::vector<std::vector<Value>> rows)
    : m_names(std::move(names)), m_rows(std::move(rows))
{
}

void AccountingRecordset::MoveNext()
{
    if (!Eof())
        ++m_row;
}

bool AccountingRecordset::hasField(const QString &name) const
{
    return m_names.contains(name, Qt::CaseInsensitive);
}

// If the query returns two columns of the same name, the first is found; the other can be reached
// by position.
Value AccountingRecordset::value(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return value(i);
    }
    throw std::out_of_range("no field " + name.toStdString());
}

Value AccountingRecordset::value(int position) const
{
    if (Eof())
        throw std::out_of_range("no current row");
    if (position < 0 || position >= fieldCount())
        throw std::out_of_range("no field at position " + std::to_string(position));
    return m_rows[m_row][std::size_t(position)];
}

AccountingConnection::AccountingConnection() = default;

AccountingConnection::~AccountingConnection()
{
    Close();
}

void AccountingConnection::Open(const QString &connectString, int connectionTimeout)
{
    // Comes first, so after a failed Open the object is closed and does not still hold the earlier
    // connection.
    Close();
    if (!QSqlDatabase::isDriverAvailable(OdbcDriver))
        throw AccountingError(QStringLiteral("Databasedriveren QODBC er ikke installert."), QString());
    const QString name = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(OdbcDriver, name);
        db.setDatabaseName(qodbcDatabaseName(connectString));
        // Connect options take effect at open(), so they have to be set before it.
        if (connectionTimeout > 0)
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectionTimeout));
        if (!db.open()) {
            // The error is read while the handle still exists, because the next two lines discard
            // the connection.
            const AccountingError error = errorOf(db.lastError(), connectString);
            // Qt wants no handle in use when a connection is removed, so this one is emptied
            // first. The inner block does the same for the handle on success.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw error;
        }
    }
    // Stored after a successful open, so a name that is not empty stands for a registered
    // connection that Close must remove.
    m_name = name;
    m_connectString = connectString;
}

bool AccountingConnection::isOpen() const
{
    // The false keeps the lookup from opening a closed connection as a side effect.
    return !m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

void AccountingConnection::Close()
{
    // Makes a second Close, or the destructor after one, do nothing.
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_connectString.clear();
}

std::unique_ptr<AccountingRecordset> AccountingConnection::OpenRecordset(const QString &sql,
                                                                         const std::vector<Value> &params)
{
    if (!isOpen())
        throw AccountingError(QStringLiteral("Forbindelsen til regnskapssystemet er ikke åpen."), QString());
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // The rows are read once from first to last and copied, so the driver need not support moving
    // back.
    q.setForwardOnly(true);
    bool ok;
    if (params.empty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            // Values are bound by position, so their order must be that of the "?" marks in the
            // query.
            for (const Value &p : params)
                q.addBindValue(toVariant(p));
            ok = q.exec();
        }
    }
    if (!ok)
        throw errorOf(q.lastError(), m_connectString);

    // Read from the result and not from a row, so the field names are known even when there are no
    // rows.
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    std::vector<std::vector<Value>> rows;
    while (q.next()) {
        std::vector<Value> row;
        row.reserve(std::size_t(names.size()));
        for (int i = 0; i < names.size(); ++i)
            row.push_back(toValue(q.value(i)));
        rows.push_back(std::move(row));
    }
    // next() returns false both at the end and on a failed fetch. Without this check a connection
    // lost halfway would look like a shorter result.
    if (q.lastError().isValid())
        throw errorOf(q.lastError(), m_connectString);
    return std::make_unique<AccountingRecordset>(names, std::move(rows));
}

// "DSN=shop;UID=a" is passed as "shop;UID=a", and the driver's "DSN=" restores it. The tests stand
// in the driver's own order, so a string with both ".dsn" and "SERVER=" is treated as a file data
// source here as it is there.
QString qodbcDatabaseName(const QString &connectString)
{
    // Qt's ODBC driver passes a name holding ".dsn" as "FILEDSN=" followed by
    // it, one holding "DRIVER=" or "SERVER=" unchanged, and any other as
    // "DSN=" followed by it.
    if (connectString.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return frontWithoutKey(connectString, QStringLiteral("FILEDSN"));
    if (connectString.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || connectString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connectString;
    return frontWithoutKey(connectString, QStringLiteral("DSN"));
}

QString withoutSecrets(const QString &text, const QString &connectString)
{
    const QString mask = QStringLiteral("***");
    QString out = text;
    // The whole string goes first, since it would no longer match once a password inside it had
    // been masked. The emptiness test matters because replacing an empty text would insert the
    // mask between the characters.
    if (!connectString.trimmed().isEmpty())
        out.replace(connectString, mask);
    QStringList secrets;
    for (const Attribute &a : parseAttributes(connectString)) {
        // Both forms are masked, as a driver may repeat either: for PWD={a}}b} these are "a}b" and
        // "{a}}b}".
        if (isSecretKey(a.key) && !a.value.isEmpty())
            secrets << a.value << connectString.mid(a.valueStart, a.end - a.valueStart).trimmed();
    }
    // Longest first, so a secret that holds another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &s : secrets) {
        if (!s.isEmpty())
            out.replace(s, mask);
    }
    return out;
}

} // namespace br
