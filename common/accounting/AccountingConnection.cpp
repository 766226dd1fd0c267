#include "accounting/AccountingConnection.h"

#include "base/NumberedError.h"
#include "prompt/Hourglass.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <odbcinst.h>
#include <sql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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
    qsizetype valueStart;
};

// "key=value;key={value; with braces}}}" as ODBC reads it.
std::vector<Attribute> parseAttributes(const QString &s)
{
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
        while (i < n && s.at(i) == u' ')
            ++i;
        if (i < n && s.at(i) == u'{') {
            ++i;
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

bool isSecretKey(const QString &key)
{
    const QString k = key.toUpper();
    return k.contains(QLatin1String("PWD")) || k.contains(QLatin1String("PASS"));
}

// Moves the attribute to the front, without its key, for a driver that puts
// the key back in front of the name.
QString frontWithoutKey(const QString &s, const QString &key)
{
    const std::vector<Attribute> attrs = parseAttributes(s);
    const auto it = std::find_if(attrs.begin(), attrs.end(),
                                 [&](const Attribute &a) { return a.key.compare(key, Qt::CaseInsensitive) == 0; });
    if (it == attrs.end())
        return s;
    QString rest = s.left(it->start) + s.mid(it->end + 1);
    while (rest.startsWith(u';'))
        rest.remove(0, 1);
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
        return Value(QDateTime(emptyDate().date(), v.toTime()));
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    default:
        return Value(v.toString());
    }
}

QVariant toVariant(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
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

// What the operator reads first when the driver refuses a login, by the
// cause where the driver's state or its words tell it (Qt's ODBC driver
// gives the driver's own number, not the ODBC state, so the driver
// manager's and the usual drivers' words are read too), else in general.
QString loginLead(const QString &state, const QString &text)
{
    const auto says = [&text](const char *words) { return text.contains(QLatin1String(words), Qt::CaseInsensitive); };
    // IM002 no such data source, IM003 a driver that cannot be loaded.
    if (state.startsWith(QLatin1String("IM")) || says("Data source name not found") || says("Can't open lib")
        || says("driver could not be loaded"))
        return QString::fromUtf8("Kan ikke koble til regnskapsdatabasen: datakilden eller driveren som "
                                 "tilkoblingen nevner, finnes ikke eller kan ikke startes på denne maskinen. "
                                 "Kontroller navnet på datakilden eller driveren i tilkoblingen i innstillingene.");
    if (state.startsWith(QLatin1String("28")) || says("authentication failed") || says("Login failed"))
        return QString::fromUtf8("Kan ikke koble til regnskapsdatabasen: brukernavnet eller passordet i "
                                 "tilkoblingen ble ikke godtatt. Kontroller dem i innstillingene.");
    return QString::fromUtf8("Kan ikke koble til regnskapsdatabasen. Kontroller at databaseserveren kjører og "
                             "kan nås fra denne maskinen, og at tilkoblingen i innstillingene er riktig.");
}

QString queryLead()
{
    return QString::fromUtf8("Regnskapsdatabasen kunne ikke utføre spørringen eller lese radene. Kontroller at "
                             "spørringen er riktig, og at tabellene og kolonnene den leser, finnes i regnskapsdatabasen.");
}

AccountingError errorOf(const QSqlError &e, const QString &connectString, bool login)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    text = withoutSecrets(text, connectString);
    const QString lead = login ? loginLead(e.nativeErrorCode(), text) : queryLead();
    return AccountingError(withDetail(lead, text), e.nativeErrorCode());
}

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brAccounting%1").arg(++counter);
}

} // namespace

AccountingError::AccountingError(const QString &description, const QString &nativeCode, bool timedOut)
    : std::runtime_error(description.toStdString()), m_description(description), m_nativeCode(nativeCode),
      m_timedOut(timedOut)
{
}

AccountingRecordset::AccountingRecordset(QStringList names, std::vector<std::vector<Value>> rows,
                                         std::vector<QMetaType> types)
    : m_names(std::move(names)), m_types(std::move(types)), m_rows(std::move(rows))
{
    m_types.resize(std::size_t(m_names.size()));
}

std::vector<std::vector<Value>> AccountingRecordset::takeRows()
{
    m_row = 0;
    return std::exchange(m_rows, {});
}

QMetaType AccountingRecordset::fieldType(int position) const
{
    if (position < 0 || position >= fieldCount())
        throw std::out_of_range("no field at position " + std::to_string(position));
    return m_types[std::size_t(position)];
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

// Qt's SQL classes serve a connection only in the thread that opened it, so
// each connection has a thread of its own that runs its calls one at a time
// while the caller waits with a deadline.
struct AccountingWorker
{
    std::mutex mutex;
    std::condition_variable wake; // a task, or the end, for the thread
    std::condition_variable done; // a task ended, or the thread did
    std::function<void()> task;
    bool busy = false;     // a task is given and has not ended
    bool stopping = false; // the thread ends after its task
    bool stopped = false;
    std::thread thread;

    // Qt's name of the connection; only the thread uses it.
    QString name;

    // The statement while it runs, and the call it belongs to, for a cancel
    // from another thread; the thread frees no statement while the lock is held.
    std::mutex statementMutex;
    SQLHANDLE statement = nullptr;
    const void *statementCall = nullptr;

    // The caller's event loop while it waits in the window thread; only that
    // thread uses it.
    QEventLoop *waiting = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

// The application's thread, when the caller is in it: there the wait goes on
// with the program's events.
bool inEventThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void closeDatabase(const QString &name)
{
    if (name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void runWorker(const std::shared_ptr<AccountingWorker> &w)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(w->mutex);
            w->wake.wait(lock, [&] { return w->task || w->stopping; });
            if (!w->task)
                break;
            task = std::exchange(w->task, nullptr);
        }
        task();
        {
            std::lock_guard lock(w->mutex);
            w->busy = false;
        }
        w->done.notify_all();
        // Ends the caller's wait in the window thread, if it waits there.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [w] {
                    if (w->waiting)
                        w->waiting->quit();
                },
                Qt::QueuedConnection);
    }
    closeDatabase(w->name);
    {
        std::lock_guard lock(w->mutex);
        w->stopped = true;
    }
    w->done.notify_all();
}

std::shared_ptr<AccountingWorker> startWorker()
{
    auto w = std::make_shared<AccountingWorker>();
    w->thread = std::thread(runWorker, w);
    return w;
}

// Waits until the thread's task has ended or the deadline has passed; true
// when it ended.
bool waitFor(AccountingWorker &w, Clock::time_point deadline)
{
    const bool events = inEventThread();
    for (;;) {
        {
            std::unique_lock lock(w.mutex);
            if (!w.busy)
                return true;
            if (Clock::now() >= deadline)
                return false;
            if (!events) {
                w.done.wait_until(lock, deadline, [&] { return !w.busy; });
                continue;
            }
        }
        // Timers and repaints go on meanwhile; the operator's input waits.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timer.start(int(std::clamp<qint64>(left, 1, std::numeric_limits<int>::max())));
        w.waiting = &loop;
        {
            // Set before this look, so an end after it quits the loop.
            std::lock_guard lock(w.mutex);
            if (!w.busy) {
                w.waiting = nullptr;
                return true;
            }
        }
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        w.waiting = nullptr;
    }
}

// The hourglass while a call waits in the window thread.
class WaitPointer
{
public:
    WaitPointer()
    {
        if (inEventThread())
            m_hourglass.emplace();
    }

private:
    std::optional<Hourglass> m_hourglass;
};

// Gives the thread a task and waits for it until the deadline; true when it ended.
bool runTask(AccountingWorker &w, std::function<void()> task, Clock::time_point deadline)
{
    {
        std::lock_guard lock(w.mutex);
        w.task = std::move(task);
        w.busy = true;
    }
    w.wake.notify_all();
    return waitFor(w, deadline);
}

struct QueryOutcome
{
    std::optional<AccountingError> error;
    std::exception_ptr readerFailure; // what the row reader threw
    // Set at the time limit: the rows are no longer wanted.
    std::atomic<bool> stop = false;
};

// Asks the server to stop the statement of the call, if it still runs (and
// not one of a later call), and the reading of its rows to stop. The driver
// sends the cancel over a connection of its own, which may wait for the
// server, so the request goes on its own thread.
void cancelStatement(const std::shared_ptr<AccountingWorker> &w, const std::shared_ptr<QueryOutcome> &call)
{
    call->stop = true;
    std::thread([w, call] {
        std::lock_guard lock(w->statementMutex);
        if (w->statement && w->statementCall == call.get())
            SQLCancel(w->statement);
    }).detach();
}

// The ODBC statement handle of a prepared query.
SQLHANDLE statementOf(const QSqlQuery &q)
{
    const QVariant v = q.result() ? q.result()->handle() : QVariant();
    if (!v.isValid() || v.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
        return nullptr;
    return *static_cast<const SQLHANDLE *>(v.constData());
}

QString secondsText(int seconds)
{
    return seconds == 1 ? QStringLiteral("1 sekund") : QStringLiteral("%1 sekunder").arg(seconds);
}

// The rows of OpenRecordset, all kept.
class KeptRows : public AccountingRowReader
{
public:
    void columns(const QStringList &n, const std::vector<QMetaType> &t) override
    {
        names = n;
        types = t;
    }
    void row(std::vector<Value> &values) override { rows.push_back(std::move(values)); }

    QStringList names;
    std::vector<QMetaType> types;
    std::vector<std::vector<Value>> rows;
};

// The statement of a call, published for a cancel from another thread while
// this lives; the thread frees no statement while the lock is held.
class PublishedStatement
{
public:
    PublishedStatement(AccountingWorker &w, SQLHANDLE statement, const void *call) : m_w(w)
    {
        std::lock_guard lock(m_w.statementMutex);
        m_w.statement = statement;
        m_w.statementCall = call;
    }
    ~PublishedStatement()
    {
        std::lock_guard lock(m_w.statementMutex);
        m_w.statement = nullptr;
        m_w.statementCall = nullptr;
    }
    PublishedStatement(const PublishedStatement &) = delete;
    PublishedStatement &operator=(const PublishedStatement &) = delete;

private:
    AccountingWorker &m_w;
};

void runQuery(AccountingWorker &w, const QString &sql, const std::vector<Value> &params,
              const QString &connectString, AccountingRowReader &reader, QueryOutcome &out)
{
    QSqlQuery q(QSqlDatabase::database(w.name, false));
    q.setForwardOnly(true);
    // Every query is prepared, so that its statement exists, and can be
    // cancelled, before it is sent.
    bool ok = q.prepare(sql);
    if (ok) {
        for (const Value &p : params)
            q.addBindValue(toVariant(p));
        {
            // The statement is open to a cancel from another thread only
            // while it runs: once it has run, a cancel would close its result
            // under the rows being read (a driver that fetches in pieces is
            // then between two pieces), so the reading stops at the next row
            // instead.
            const PublishedStatement published(w, statementOf(q), &out);
            ok = !out.stop && q.exec();
        }
        if (ok) {
            const QSqlRecord record = q.record();
            QStringList names;
            std::vector<QMetaType> types;
            for (int i = 0; i < record.count(); ++i) {
                names << record.fieldName(i);
                types.push_back(record.field(i).metaType());
            }
            try {
                reader.columns(names, types);
                std::vector<Value> row;
                while (!out.stop && q.next()) {
                    row.clear();
                    row.reserve(std::size_t(names.size()));
                    for (int i = 0; i < names.size(); ++i)
                        row.push_back(toValue(q.value(i)));
                    reader.row(row);
                }
            } catch (...) {
                out.readerFailure = std::current_exception();
                return;
            }
            ok = !q.lastError().isValid();
        }
    }
    if (out.stop) {
        // Given up at the time limit; the caller tells it.
        out.error = AccountingError(QStringLiteral("Spørringen er avbrutt."), QString(), true);
        return;
    }
    if (!ok)
        out.error = errorOf(q.lastError(), connectString, false);
}

} // namespace

AccountingConnection::AccountingConnection(int timeLimit) : m_timeLimit(timeLimit > 0 ? timeLimit : DefaultTimeLimit)
{
}

AccountingConnection::~AccountingConnection()
{
    Close();
}

AccountingError AccountingConnection::timeOut(const QString &sentence) const
{
    return AccountingError(sentence.arg(secondsText(m_timeLimit)), QString(), true);
}

void AccountingConnection::Open(const QString &connectString)
{
    Close();
    if (!QSqlDatabase::isDriverAvailable(OdbcDriver))
        throw AccountingError(QStringLiteral("Databasedriveren QODBC er ikke installert."), QString());
    const WaitPointer pointer;
    m_connectString = connectString;
    m_worker = startWorker();
    AccountingWorker *w = m_worker.get();
    auto error = std::make_shared<std::optional<AccountingError>>();
    // The driver's own login limit comes after ours; it ends the thread of a
    // login given up.
    const int driverLimit = m_timeLimit + 2;
    const auto deadline = Clock::now() + std::chrono::seconds(m_timeLimit);
    const bool ended = runTask(
        *w,
        [w, error, connectString, driverLimit, name = newConnectionName()] {
            QSqlDatabase db = QSqlDatabase::addDatabase(OdbcDriver, name);
            db.setDatabaseName(qodbcDatabaseName(connectString));
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(driverLimit));
            if (db.open()) {
                w->name = name;
                return;
            }
            *error = errorOf(db.lastError(), connectString, true);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        },
        deadline);
    if (!ended) {
        const AccountingError e =
            timeOut(QStringLiteral("Regnskapsdatabasen svarte ikke innen %1 da forbindelsen skulle åpnes."));
        giveUp();
        throw e;
    }
    if (*error) {
        const AccountingError e = **error;
        Close();
        throw e;
    }
}

bool AccountingConnection::isOpen() const
{
    return m_worker != nullptr;
}

void AccountingConnection::Close()
{
    const std::shared_ptr<AccountingWorker> w = std::exchange(m_worker, nullptr);
    m_connectString.clear();
    if (!w)
        return;
    bool stopped;
    {
        std::unique_lock lock(w->mutex);
        w->stopping = true;
        w->wake.notify_all();
        // Closing sends the server a last message and waits for no answer.
        stopped = w->done.wait_for(lock, std::chrono::seconds(CancelGrace), [&] { return w->stopped; });
    }
    if (stopped)
        w->thread.join();
    else
        w->thread.detach();
}

void AccountingConnection::giveUp()
{
    const std::shared_ptr<AccountingWorker> w = std::exchange(m_worker, nullptr);
    m_connectString.clear();
    {
        std::lock_guard lock(w->mutex);
        w->stopping = true;
    }
    w->wake.notify_all();
    w->thread.detach();
}

std::unique_ptr<AccountingRecordset> AccountingConnection::OpenRecordset(const QString &sql,
                                                                         const std::vector<Value> &params)
{
    const auto kept = std::make_shared<KeptRows>();
    runOnWorker(sql, params, kept);
    return std::make_unique<AccountingRecordset>(kept->names, std::move(kept->rows), std::move(kept->types));
}

void AccountingConnection::ReadRows(const QString &sql, const std::shared_ptr<AccountingRowReader> &reader,
                                    const std::vector<Value> &params)
{
    runOnWorker(sql, params, reader);
}

void AccountingConnection::runOnWorker(const QString &sql, const std::vector<Value> &params,
                                       const std::shared_ptr<AccountingRowReader> &reader)
{
    if (!isOpen())
        throw AccountingError(QStringLiteral("Forbindelsen til regnskapssystemet er ikke åpen."), QString());
    const WaitPointer pointer;
    const std::shared_ptr<AccountingWorker> w = m_worker;
    auto out = std::make_shared<QueryOutcome>();
    const auto deadline = Clock::now() + std::chrono::seconds(m_timeLimit);
    const bool ended = runTask(
        *w,
        [w = w.get(), out, sql, params, reader, connectString = m_connectString] {
            runQuery(*w, sql, params, connectString, *reader, *out);
        },
        deadline);
    if (!ended) {
        cancelStatement(w, out);
        const AccountingError e = timeOut(
            QStringLiteral("Regnskapsdatabasen svarte ikke på spørringen innen %1, og spørringen er avbrutt."));
        if (!waitFor(*w, Clock::now() + std::chrono::seconds(CancelGrace))) {
            giveUp();
            throw e;
        }
        // A statement that ended all the same has its rows.
        if (out->error || out->readerFailure)
            throw e;
    }
    if (out->readerFailure)
        std::rethrow_exception(out->readerFailure);
    if (out->error)
        throw *out->error;
}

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
    if (!connectString.trimmed().isEmpty())
        out.replace(connectString, mask);
    QStringList secrets;
    for (const Attribute &a : parseAttributes(connectString)) {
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

QString maskedConnectString(const QString &connectString)
{
    QString out = connectString;
    const std::vector<Attribute> attrs = parseAttributes(connectString);
    // From the end, so the places of the earlier attributes hold.
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
        if (isSecretKey(it->key))
            out.replace(it->valueStart, it->end - it->valueStart, QStringLiteral("***"));
    }
    return out;
}

QString unmaskedConnectString(const QString &typed, const QString &stored, const QHash<QString, QString> &answers,
                              QStringList *unmatched)
{
    const QString mask = QStringLiteral("***");
    // The stored values of each secret key, in order; the raw text keeps
    // braces and all, as the driver reads it.
    QHash<QString, QStringList> storedValues;
    for (const Attribute &a : parseAttributes(stored))
        if (isSecretKey(a.key))
            storedValues[a.key.toUpper()] << stored.mid(a.valueStart, a.end - a.valueStart).trimmed();
    QHash<QString, int> used;
    QString out = typed;
    const std::vector<Attribute> attrs = parseAttributes(typed);
    // From the end, so the places of the earlier attributes hold; the
    // occurrences are counted from the front.
    std::vector<std::pair<const Attribute *, QString>> replacements;
    for (const Attribute &a : attrs) {
        if (!isSecretKey(a.key) || typed.mid(a.valueStart, a.end - a.valueStart).trimmed() != mask)
            continue;
        const QString key = a.key.toUpper();
        const int n = used[key]++;
        const QStringList values = storedValues.value(key);
        if (n < values.size()) {
            replacements.emplace_back(&a, values.at(n));
        } else if (answers.contains(key)) {
            QString answer = answers.value(key);
            if (answer != answer.trimmed() || answer.contains(u';') || answer.contains(u'{')
                || answer.contains(u'}'))
                answer = u'{' + answer.replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
            replacements.emplace_back(&a, answer);
        } else if (unmatched && !unmatched->contains(key)) {
            unmatched->append(key);
        }
    }
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        out.replace(it->first->valueStart, it->first->end - it->first->valueStart, it->second);
    return out;
}

namespace {

// A value of the driver manager's lists (a data source's attribute in
// odbc.ini, a driver's in odbcinst.ini: `file` "ODBC.INI" or
// "ODBCINST.INI"), found as the driver manager finds it; empty when there is
// none.
QString listValue(const QString &section, const char *key, const char *file)
{
    if (section.trimmed().isEmpty())
        return {};
    char value[1024] = {};
    const int n = SQLGetPrivateProfileString(section.toLocal8Bit().constData(), key, "", value, int(sizeof value), file);
    return n > 0 ? QString::fromLocal8Bit(value, qsizetype(qstrnlen(value, sizeof value))).trimmed() : QString();
}

// The driver of a file data source (its [ODBC] section); empty when there is none.
QString fileDataSourceDriver(const QString &file)
{
    char value[1024] = {};
    WORD length = 0;
    if (!SQLReadFileDSN(QFile::encodeName(file).constData(), "ODBC", "DRIVER", value, WORD(sizeof value), &length))
        return {};
    return QString::fromLocal8Bit(value, qsizetype(qstrnlen(value, sizeof value))).trimmed();
}

bool saysPostgres(const QString &text)
{
    return text.contains(QLatin1String("postgres"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
}

// A driver named by its name in the driver list or by its library's path.
// A name of the list that does not say which driver it is (an alias) is
// judged by the file name of its library.
bool isPostgresDriver(const QString &driver)
{
    if (saysPostgres(driver))
        return true;
    if (driver.isEmpty() || driver.contains(u'/') || driver.contains(u'\\'))
        return false;
    return saysPostgres(QFileInfo(listValue(driver, "Driver", "ODBCINST.INI")).fileName());
}

// The connection string as Qt's ODBC driver hands it to the driver manager
// (see qodbcDatabaseName).
QString driverManagerString(const QString &connectString)
{
    const QString name = qodbcDatabaseName(connectString);
    if (name.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QStringLiteral("FILEDSN=") + name;
    if (name.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || name.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return name;
    return QStringLiteral("DSN=") + name;
}

// The driver the connection string has the driver manager load: the one its
// Driver attribute names, else its data source's (odbc.ini) or its file
// data source's; empty when it names none.
QString driverOf(const QString &connectString)
{
    const std::vector<Attribute> attrs = parseAttributes(driverManagerString(connectString));
    const auto valueOf = [&attrs](const char *key) -> std::optional<QString> {
        for (const Attribute &a : attrs) {
            if (a.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return a.value;
        }
        return std::nullopt;
    };
    if (const auto driver = valueOf("DRIVER"))
        return *driver;
    if (const auto source = valueOf("DSN"))
        return listValue(*source, "Driver", "ODBC.INI");
    if (const auto file = valueOf("FILEDSN"))
        return fileDataSourceDriver(*file);
    return {};
}

} // namespace

QString withResultInPieces(const QString &connectString)
{
    for (const Attribute &a : parseAttributes(connectString)) {
        if (a.key.compare(QLatin1String("UseDeclareFetch"), Qt::CaseInsensitive) == 0)
            return connectString;
    }
    if (!isPostgresDriver(driverOf(connectString)))
        return connectString;
    QString out = connectString.trimmed();
    if (!out.endsWith(u';'))
        out += u';';
    return out + QStringLiteral("UseDeclareFetch=1;");
}

} // namespace br
