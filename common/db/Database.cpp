/*
 * Runs statements, transactions and schema changes on one DbConnection, which a Database shares
 * with the cursors it opens. Execute turns a text into a kept plan of statements, deals the
 * parameters out over them in order and steps each to its end. Transactions are counted in a level
 * on the connection: the outermost is a real transaction, the deeper ones are savepoints. A schema
 * change must be followed by schemaChanged, or later calls work from old definitions. The
 * operations on whole files open handles of their own, apart from that connection.
 */
#include "db/Database.h"
#include "db/DiskErrnoVfs.h"
#include "base/FileFailure.h"

#include "db/ColumnTypes.h"
#include "db/DbConnection.h"
#include "db/QueryCursor.h"
#include "db/SqlDialect.h"
#include "db/SqlTokens.h"
#include "db/TableCursor.h"

#include <QFile>

#include <cerrno>
#include <QFileInfo>

#include <sqlite3.h>

namespace br {

namespace {

// Tells a name from a query by its blanks: Varer and [Ordre linjer] are names, SELECT 1 is not.
// Brackets are what lets a name hold a blank. An empty text is no name.
bool looksLikeTableName(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return true;
    for (QChar c : t) {
        if (c.isSpace())
            return false;
    }
    return !t.isEmpty();
}

// SQLite has one set of index names for the whole database, while callers name them per table.
// With the table in front, Varer.Navn and Kunder.Navn can both exist.
QString sqliteIndexName(const QString &table, const QString &index)
{
    return table + QLatin1Char('.') + index;
}

// Opens a raw handle on a file for the whole-file operations.
sqlite3 *openRaw(const QString &path, int flags)
{
    // Asked first, so that a missing file is told with its path and error number of its own.
    if (!QFileInfo::exists(path))
        throw DbError(DbErr::FileNotFound, QStringLiteral("Finner ikke filen '%1'.").arg(path));
    return (flags & SQLITE_OPEN_READONLY) ? openReadingHandle(path, flags) : openHandle(path, flags);
}

// A field or an index of a table by name; 3265 naming both when missing.
int columnOrThrow(const TableInfo &t, const QString &field)
{
    const int c = t.column(field);
    if (c < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: tabellen '%1' har ikke noe felt '%2'.")
                                             .arg(t.name, field));
    return c;
}

int indexOrThrow(const TableInfo &t, const QString &name)
{
    const int i = t.index(name);
    if (i < 0)
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: tabellen '%1' har ingen indeks '%2'.")
                                             .arg(t.name, name));
    return i;
}

// How much of a schema change a failure undoes: a single statement undoes
// itself; several run inside a savepoint that a failure rolls back.
enum class SchemaSteps { One, Several };

// Runs a change of the schema. The schema the connection caches is read
// again afterwards, whether the change succeeded or failed.
void changeSchema(DbConnection &conn, SchemaSteps steps, const std::function<void()> &change)
{
    const bool savepoint = steps == SchemaSteps::Several;
    // A savepoint works both inside a transaction and outside one, so the caller need not have
    // begun any.
    if (savepoint)
        conn.exec(QStringLiteral("SAVEPOINT br_ddl"));
    try {
        change();
        if (savepoint)
            conn.exec(QStringLiteral("RELEASE br_ddl"));
    } catch (...) {
        if (savepoint) {
            // ROLLBACK TO undoes the steps but leaves the savepoint open; the RELEASE after it
            // takes it away.
            conn.exec(QStringLiteral("ROLLBACK TO br_ddl"));
            conn.exec(QStringLiteral("RELEASE br_ddl"));
        }
        conn.schemaChanged();
        throw;
    }
    conn.schemaChanged();
}

// Takes the handle over: the error is read first, because its text belongs to the handle, and then
// the handle is closed.
[[noreturn]] void failRaw(sqlite3 *h, int rc)
{
    const DbError e = errorOf(h, rc);
    sqlite3_close(h);
    throw e;
}

// Runs on a handle of its own a statement that answers with one row, and
// hands that row to `read`; any other answer is the engine's error.
template <typename Read>
void oneRowOnFile(const QString &path, const char *sql, Read read)
{
    sqlite3 *h = openRaw(path, SQLITE_OPEN_READWRITE);
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK)
        failRaw(h, rc);
    rc = sqlite3_step(s);
    // The columns are valid only until the statement is stepped again or finalized, so `read` must
    // copy what it wants to keep.
    if (rc == SQLITE_ROW)
        read(s);
    // sqlite3_close refuses a handle that still has statements, so this comes before either close
    // below.
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW)
        failRaw(h, rc);
    sqlite3_close(h);
}

} // namespace

Database::Database() : m_conn(std::make_shared<DbConnection>()) {}

// Cursors may still hold a share of the connection, so it is closed outright; their next check
// then reports it as closed.
Database::~Database()
{
    m_conn->close();
}

void Database::open(const QString &path, OpenMode mode)
{
    // Indexed by the number of the OpenMode, so the order here must follow that enum.
    static constexpr DbConnection::Mode modes[] = {DbConnection::Mode::Existing, DbConnection::Mode::Create,
                                                   DbConnection::Mode::Reading};
    m_conn->open(path, modes[int(mode)]);
}

void Database::Close()
{
    m_conn->close();
}

bool Database::isOpen() const
{
    return m_conn->isOpen();
}

QString Database::path() const
{
    return m_conn->path();
}

qint64 Database::Execute(const QString &sql, int options)
{
    return Execute(sql, {}, options);
}

namespace {

// Takes a text apart into its statements as Execute runs them.
std::shared_ptr<const ExecPlan> makeExecPlan(DbConnection &conn, const QString &sql, bool failOnError)
{
    auto plan = std::make_shared<ExecPlan>();
    // Marks which schema the plan was made under.
    plan->generation = conn.schemaGeneration();
    const QString translated = translateSql(sql);
    std::vector<QStringView> statements;
    // Without a semicolon there is only one statement, and the splitting is spared.
    if (translated.contains(u';'))
        statements = splitSqlStatements(translated);
    else
        statements.emplace_back(translated);
    using Kind = ExecPlan::Statement::Kind;
    for (const QStringView statement : statements) {
        ExecPlan::Statement st;
        // The views point into `translated`, which must stay unchanged until the loop is done. A
        // lone statement shares that string instead of copying it.
        QString text = statement.size() == translated.size() ? translated : statement.toString();
        SqlToken first;
        const bool any = leadingToken(text, &first);
        const auto is = [&](const char *word) { return any && isWord(text, first, QLatin1String(word)); };
        const bool change = is("UPDATE") || is("INSERT");
        if (change && !failOnError) {
            // Without fail-on-error the engine passes over rows it cannot change.
            SqlTokenizer rest(QStringView(text).mid(first.end()));
            // An OR clause that the statement brings itself is respected: UPDATE Varer SET becomes
            // UPDATE OR IGNORE Varer SET, but UPDATE OR REPLACE stays as it is.
            SqlToken next;
            if (!rest.nextSignificant(&next) || !isWord(QStringView(text).mid(first.end()), next, QLatin1String("OR")))
                text.insert(first.end(), QLatin1String(" OR IGNORE"));
        }
        if (change)
            st.kind = Kind::Change;
        else if (is("DELETE"))
            st.kind = Kind::Delete;
        else if (is("SELECT"))
            st.kind = Kind::Select;
        else if (is("CREATE") || is("ALTER") || is("DROP"))
            st.kind = Kind::Definition;
        // Key and LIKE plan are made from the final text, with any OR IGNORE in it, and before the
        // text is moved away below.
        if (st.kept()) {
            st.key = DbConnection::statementKey(text, DbConnection::SqlForm::SQLite);
            if (DbConnection::mayHaveLike(text))
                st.likePlan = conn.plan(text, DbConnection::SqlForm::SQLite);
        }
        st.text = std::move(text);
        plan->statements.push_back(std::move(st));
    }
    return plan;
}

} // namespace

// Runs the statements of the text in turn and answers with the engine's count after the last one,
// not with a sum. A failure stops the run; what the earlier statements did stands, unless a
// transaction around the call is rolled back.
qint64 Database::Execute(const QString &sql, const std::vector<Value> &params, int options)
{
    m_conn->ensureOpen();
    // A text run again is looked up, not translated and taken apart again.
    const bool failOnError = options & dbFailOnError;
    std::shared_ptr<const ExecPlan> plan = m_conn->execPlan(sql, failOnError);
    if (!plan) {
        plan = makeExecPlan(*m_conn, sql, failOnError);
        m_conn->keepExecPlan(sql, failOnError, plan);
    }

    sqlite3 *h = m_conn->handle();
    // Counts the parameters taken so far across all the statements: with two placeholders in the
    // first and one in the second, the first takes values 1 and 2 and the second value 3. Values
    // left over raise no error.
    size_t used = 0;
    const auto bindParams = [&](sqlite3_stmt *s) {
        const int n = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= n; ++i) {
            // n - i + 1 is the number still wanted: with three placeholders and one value, it
            // stops at i = 2 and asks for 2.
            if (used >= params.size())
                throw DbError(DbErr::TooFewParameters, QStringLiteral("For få parametere. Forventet %1.").arg(n - i + 1));
            bindValue(s, i, params[used++]);
        }
    };
    bool schema = false;
    qint64 affected = 0;
    for (const ExecPlan::Statement &st : plan->statements) {
        schema = schema || st.kind == ExecPlan::Statement::Kind::Definition;

        // A statement that changes or reads rows is kept prepared: the sale
        // runs the same few again and again. Definitions run once and are not.
        sqlite3_stmt *s = nullptr;
        // Owns a statement prepared for this round only and finalizes it when the round ends. One
        // that comes from statementByKey belongs to the connection and must not be finalized here.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> once(nullptr, sqlite3_finalize);
        if (st.kind != ExecPlan::Statement::Kind::Select)
            m_conn->noteChange(); // cursors read again what they read ahead
        if (st.kept()) {
            if (used == 0) {
                s = m_conn->statementByKey(st.key, st.text, st.likePlan.get(), &params).stmt;
            } else {
                // The lookup gets this statement's own values first in the list, so those already
                // taken are cut off. While nothing is taken, the caller's list does without a
                // copy.
                const std::vector<Value> rest(params.begin() + std::ptrdiff_t(used), params.end());
                s = m_conn->statementByKey(st.key, st.text, st.likePlan.get(), &rest).stmt;
            }
        } else {
            const QByteArray utf8 = st.text.toUtf8();
            const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &s, nullptr);
            if (rc != SQLITE_OK)
                m_conn->fail(rc);
            if (!s)
                continue; // nothing but blanks and comments
            once.reset(s);
        }
        // Handed only a statement kept by the connection; `once` sees to the other kind.
        StatementUse use(once ? nullptr : s);
        bindParams(s);
        int rc;
        // Rows are passed over unread. A SELECT is run to its end here, but its result goes
        // nowhere.
        while ((rc = m_conn->step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // A definition earlier in the text may have taken effect although this statement
            // failed, so the cached schema is given up on this way out too.
            if (schema)
                m_conn->schemaChanged();
            m_conn->fail(rc);
        }
        affected = sqlite3_changes64(h);
    }
    if (schema)
        m_conn->schemaChanged();
    // Set only when the whole text has succeeded; after a failure the count from an earlier call
    // stands.
    m_recordsAffected = affected;
    return affected;
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString &nameOrSql, int type, int options)
{
    Q_UNUSED(options);
    m_conn->ensureOpen();
    const bool name = looksLikeTableName(nameOrSql);
    // Without a type, the name of an existing table gives a table cursor, and a query or an
    // unknown name goes on as a dynaset.
    if (type == -1)
        type = name && m_conn->table(nameOrSql) ? dbOpenTable : dbOpenDynaset;
    if (type == dbOpenTable) {
        if (!name)
            throw DbError(DbErr::NotSupported, QStringLiteral("En tabellmarkør åpnes på et tabellnavn, ikke på en spørring."));
        return std::make_unique<TableCursor>(m_conn, nameOrSql);
    }
    if (type != dbOpenDynaset && type != dbOpenSnapshot && type != dbOpenForwardOnly)
        throw DbError(DbErr::NotSupported, QStringLiteral("Ukjent markørtype %1.").arg(type));
    // A bare name must be a table at this point. It is put into the query with the schema's
    // spelling, quoted.
    if (name) {
        const auto t = m_conn->tableOrThrow(nameOrSql, DbErr::NoSuchTable);
        return std::make_unique<QueryCursor>(m_conn, QStringLiteral("SELECT * FROM %1").arg(quoteName(t->name)),
                                             std::vector<Value>{}, type);
    }
    return std::make_unique<QueryCursor>(m_conn, nameOrSql, std::vector<Value>{}, type);
}

// With parameters the text is taken as a query whatever it looks like; a table name is not looked
// up here.
std::unique_ptr<Recordset> Database::OpenRecordset(const QString &sql, const std::vector<Value> &params, int type,
                                                   int options)
{
    Q_UNUSED(options);
    m_conn->ensureOpen();
    if (type == -1)
        type = dbOpenDynaset;
    if (type == dbOpenTable)
        throw DbError(DbErr::NotSupported, QStringLiteral("En tabellmarkør tar ingen parametere."));
    return std::make_unique<QueryCursor>(m_conn, sql, params, type);
}

// From level 0 this starts the real transaction. A second call makes savepoint br_sp1 and a third
// br_sp2, so a savepoint carries the level it was opened from.
void Database::BeginTrans()
{
    m_conn->ensureOpen();
    const int level = m_conn->transactionLevel;
    // The outermost transaction takes the write lock at once, so that it
    // cannot fail half way on a writer from another till. On a connection
    // that only reads it takes no lock: its reads share one snapshot.
    if (level == 0 && sqlite3_db_readonly(m_conn->handle(), "main") == 1)
        m_conn->execKept(QStringLiteral("BEGIN"));
    else if (level == 0)
        m_conn->execKept(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_conn->execKept(QStringLiteral("SAVEPOINT br_sp%1").arg(level));
    // Raised only when the statement has gone through: if the lock is refused, the level stays and
    // there is nothing to roll back.
    m_conn->transactionLevel = level + 1;
}

namespace {

// A commit whose sync of the log failed has its pages in the log all the
// same, past the end the engine keeps: a start after a crash rebuilds the
// log's index from the file and would find that commit whole, so the
// rolled-back work would stand after all. A commit written right after it
// takes its place in the log, which ends the failed one for good. When
// that write fails too the disk is failing on; the caller tells the
// failure either way.
void buryFailedCommit(DbConnection &conn)
{
    sqlite3 *h = conn.handle();
    sqlite3_stmt *read = nullptr;
    int version = 0;
    // Writing the version back unchanged alters nothing for a reader, yet it is a real write and
    // so makes a commit of its own.
    if (sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    const QByteArray sql = QByteArrayLiteral("BEGIN IMMEDIATE; PRAGMA user_version = ") + QByteArray::number(version)
                           + QByteArrayLiteral("; COMMIT;");
    // sqlite3_exec stops at the first statement that fails, so the transaction may be left open.
    // Autocommit being off shows that, and only then is there something to roll back.
    if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK && sqlite3_get_autocommit(h) == 0)
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    // The value is dropped on purpose: the error that the caller rethrows was built before this
    // attempt.
    takeLastDiskErrno();
}

} // namespace

// Only the outermost commit reaches the file. An inner one merges its savepoint into the level
// around it, and a Rollback there still undoes the work.
void Database::CommitTrans()
{
    m_conn->ensureOpen();
    const int level = m_conn->transactionLevel;
    if (level == 0)
        throw DbError(DbErr::NoTransaction, QStringLiteral("CommitTrans eller Rollback uten BeginTrans."));
    if (m_conn->transactionLost()) {
        // Nothing is left to commit: the level steps down as the caller
        // expects, and the caller learns that its work is not stored.
        m_conn->transactionLevel = level - 1;
        m_conn->schemaChanged();
        throw DbError(DbErr::NoTransaction,
                      QStringLiteral("Transaksjonen ble avbrutt av en tidligere feil, og ingenting av den er lagret."));
    }
    if (level == 1) {
        // Set around COMMIT alone and cleared on both ways out, so it cannot stay on after a
        // failure.
        m_conn->committing = true;
        try {
            m_conn->execKept(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failed commit ends the transaction: the caller tells its
            // work as not stored. Where the engine keeps it open (a full
            // disk, a deferred constraint) it is rolled back here, or every
            // later transaction of the connection would nest inside it and
            // never reach the file.
            if (sqlite3_get_autocommit(m_conn->handle()) == 0)
                sqlite3_exec(m_conn->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            else
                buryFailedCommit(*m_conn);
            m_conn->committing = false;
            m_conn->transactionLevel = 0;
            // Tables made or changed inside the transaction went with it, and the cached
            // definitions must not keep them.
            m_conn->schemaChanged();
            throw;
        }
        m_conn->committing = false;
    } else {
        // The savepoint was named by the level before it was raised, hence level - 1: at level 3
        // this releases br_sp2.
        m_conn->execKept(QStringLiteral("RELEASE br_sp%1").arg(level - 1));
    }
    m_conn->transactionLevel = level - 1;
}

bool Database::transactionLost() const
{
    return m_conn && m_conn->transactionLost();
}

// Undoes the innermost level only; the levels around it stay open and need their own CommitTrans
// or Rollback.
void Database::Rollback()
{
    m_conn->ensureOpen();
    const int level = m_conn->transactionLevel;
    if (level == 0)
        throw DbError(DbErr::NoTransaction, QStringLiteral("CommitTrans eller Rollback uten BeginTrans."));
    if (m_conn->transactionLost()) {
        // After some failures (a full disk, a failing one) the engine has
        // rolled the transaction back itself: only the level follows it.
    } else if (level == 1) {
        m_conn->execKept(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO leaves the savepoint in place. Without the RELEASE it would stay open below
        // the next one of the same name, while the level said it was gone.
        m_conn->execKept(QStringLiteral("ROLLBACK TO br_sp%1").arg(level - 1));
        m_conn->execKept(QStringLiteral("RELEASE br_sp%1").arg(level - 1));
    }
    m_conn->transactionLevel = level - 1;
    // A rolled-back CREATE/ALTER must not stay in the cached definitions.
    m_conn->schemaChanged();
}

void Database::setBusyQuestion(std::function<bool()> question)
{
    m_conn->busyQuestion = std::move(question);
}

void Database::setBusyTimeout(int milliseconds)
{
    m_conn->ensureOpen();
    // SQLite has one busy handler to a handle, and this call replaces whichever stood there.
    sqlite3_busy_timeout(m_conn->handle(), milliseconds);
}

void Database::standForAnotherProgram()
{
    m_conn->anotherProgram = true;
}

// Runs `work` inside a level of its own, commits it when it returns and rolls back when it throws.
// It can be called inside another transaction, which then still decides whether anything is
// stored.
void inTransaction(Database &db, const std::function<void()> &work)
{
    db.BeginTrans();
    // Read after BeginTrans, so it is the level opened here. Called from level 1 it is 2: if
    // `work` leaves level 3 open and throws, the loop rolls back 3 and 2 and leaves the caller's 1
    // alone.
    const int level = db.transactionLevel();
    try {
        work();
    } catch (...) {
        // A rollback that fails must not take the place of the error that led to it. Its DbError
        // ends here, and the rethrow below passes on the first one.
        try {
            while (db.isOpen() && db.transactionLevel() >= level)
                db.Rollback();
        } catch (const DbError &) {
        }
        throw;
    }
    // Stands outside the try, so a failed commit does not enter the rollback loop; CommitTrans
    // itself clears the level when the outermost commit fails.
    db.CommitTrans();
}

int Database::transactionLevel() const
{
    return m_conn->transactionLevel;
}

void Database::SetOption(int option, const Value &value)
{
    // The lock limit is accepted and has no effect, so callers that set it can go on; any other
    // option is refused.
    Q_UNUSED(value);
    if (option == dbMaxLocksPerFile)
        return;
    throw DbError(DbErr::NotSupported, QStringLiteral("Motorinnstillingen %1 støttes ikke.").arg(option));
}

QStringList Database::TableNames() const
{
    // The underscore is a wildcard in LIKE and is therefore escaped: sqlite_sequence is left out,
    // but a table called sqliteliste would be listed.
    sqlite3_stmt *s = m_conn->cached(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    StatementUse use(s);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    if (rc != SQLITE_DONE)
        m_conn->fail(rc);
    return out;
}

bool Database::tableExists(const QString &table) const
{
    return m_conn->table(table) != nullptr;
}

QString Database::tableName(const QString &table) const
{
    return m_conn->tableOrThrow(table, DbErr::NoSuchItem)->name;
}

std::vector<ColumnSpec> Database::Fields(const QString &table) const
{
    return m_conn->tableOrThrow(table, DbErr::NoSuchItem)->columns;
}

ColumnSpec Database::Field(const QString &table, const QString &field) const
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    return t->columns[size_t(columnOrThrow(*t, field))];
}

bool Database::fieldExists(const QString &table, const QString &field) const
{
    const auto t = m_conn->table(table);
    return t && t->column(field) >= 0;
}

TableSpec Database::tableSpec(const QString &table) const
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    return TableSpec{t->name, t->columns, t->indexes};
}

void Database::CreateTable(const TableSpec &def)
{
    m_conn->ensureOpen();
    if (m_conn->table(def.name))
        throw DbError(DbErr::TableExists, QStringLiteral("Tabellen '%1' finnes allerede.").arg(def.name));
    if (def.columns.empty())
        throw DbError(DbErr::General, QStringLiteral("Tabellen '%1' har ingen felt.").arg(def.name));
    QStringList defs;
    QSet<QString> seen;
    int counters = 0;
    for (const ColumnSpec &c : def.columns) {
        // Compared by nameKey, as DeleteField does, and tested before any SQL runs.
        if (seen.contains(nameKey(c.name)))
            throw DbError(DbErr::FieldTwice, QStringLiteral("Feltet '%1' er definert mer enn én gang.").arg(c.name));
        seen.insert(nameKey(c.name));
        if (c.autoIncrement && ++counters > 1)
            throw DbError(DbErr::NotSupported, QStringLiteral("En tabell har høyst ett autonummerfelt."));
        defs << columnDefinition(c);
    }
    changeSchema(*m_conn, SchemaSteps::Several, [&] {
        m_conn->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(def.name), defs.join(QLatin1String(", "))));
        // AppendIndex looks the table up in the schema, so the connection must learn of it first.
        // If an index fails, the savepoint takes the table away too.
        m_conn->schemaChanged();
        for (const IndexSpec &ix : def.indexes)
            AppendIndex(def.name, ix);
    });
}

void Database::DeleteTable(const QString &table)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    // SQLite drops the table's indexes along with it.
    m_conn->exec(QStringLiteral("DROP TABLE %1").arg(quoteName(t->name)));
    m_conn->schemaChanged();
}

void Database::AppendField(const QString &table, const ColumnSpec &field)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    if (t->column(field.name) >= 0)
        throw DbError(DbErr::FieldTwice, QStringLiteral("Feltet '%1' er definert mer enn én gang.").arg(field.name));
    // SQLite cannot add a primary key column to a table, and adds a NOT NULL one only with a
    // default value, which columnDefinition does not write.
    if (field.autoIncrement || field.required)
        throw DbError(DbErr::NotSupported,
                      QStringLiteral("Et autonummerfelt eller et påkrevd felt kan ikke legges til i en tabell som allerede finnes ('%1').").arg(field.name));
    changeSchema(*m_conn, SchemaSteps::One, [&] {
        m_conn->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteName(t->name), columnDefinition(field)));
    });
}

void Database::DeleteField(const QString &table, const QString &field)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    const int c = columnOrThrow(*t, field);
    // SQLite refuses to drop an indexed column. Looking first gives an error that names the index
    // to delete.
    for (const IndexSpec &ix : t->indexes) {
        for (QString f : ix.fields) {
            // The sign only tells the sort direction: -Dato is the field Dato.
            if (f.startsWith(u'-') || f.startsWith(u'+'))
                f = f.mid(1);
            if (nameKey(f) == nameKey(field))
                throw DbError(DbErr::IndexedField,
                              QStringLiteral("Kan ikke slette feltet '%1': indeksen '%2' bruker det.").arg(field, ix.name));
        }
    }
    changeSchema(*m_conn, SchemaSteps::One, [&] {
        m_conn->exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteName(t->name), quoteName(t->columns[c].name)));
    });
}

// SQLite cannot change a column's type or checks in place, so the table is built anew under
// another name, filled, and put in the old one's place. The new checks apply while the rows are
// copied: a row that does not meet them fails the copy, and the savepoint brings the old table
// back.
void Database::ChangeField(const QString &table, const ColumnSpec &field)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    const int c = columnOrThrow(*t, field.name);
    TableSpec def{t->name, t->columns, t->indexes};
    ColumnSpec changed = field;
    // Keeps the spelling from the schema; the field is found by name, so this call cannot rename
    // it.
    changed.name = t->columns[c].name;
    def.columns[c] = changed;

    const QString tmp = QStringLiteral("br_rebuild_") + t->name;
    QStringList defs, names;
    for (const ColumnSpec &col : def.columns) {
        defs << columnDefinition(col);
        names << quoteName(col.name);
    }
    const QString cols = names.join(QLatin1String(", "));
    changeSchema(*m_conn, SchemaSteps::Several, [&] {
        // Stays at -1 when the table has no counter or no sequence row. It has to be read before
        // the DROP, which removes the table's row from sqlite_sequence.
        qint64 seq = -1;
        if (t->counterColumn >= 0) {
            // sqlite_sequence exists once a table with a counter does.
            sqlite3_stmt *s = m_conn->prepared(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"),
                                               DbConnection::SqlForm::SQLite);
            StatementUse use(s);
            bindValue(s, 1, Value(t->name));
            if (sqlite3_step(s) == SQLITE_ROW)
                seq = sqlite3_column_int64(s, 0);
        }
        m_conn->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(tmp), defs.join(QLatin1String(", "))));
        // Rows keep their rowid, and with it their bookmarks and counters.
        const QString rowid = t->counterColumn >= 0 ? QString() : QStringLiteral("rowid, ");
        // A counter column is the rowid under another name and is among the copied columns
        // already, so rowid is named only for tables without one.
        m_conn->exec(QStringLiteral("INSERT INTO %1 (%4%2) SELECT %4%2 FROM %3")
                         .arg(quoteName(tmp), cols, quoteName(t->name), rowid));
        m_conn->exec(QStringLiteral("DROP TABLE %1").arg(quoteName(t->name)));
        // The old name is free only after the DROP. SQLite renames the table's row in
        // sqlite_sequence too, so the update below looks for it under the final name.
        m_conn->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(tmp), quoteName(t->name)));
        if (seq >= 0) {
            // The counter goes on from where it was, not from the highest row left.
            sqlite3_stmt *s = m_conn->prepared(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                               DbConnection::SqlForm::SQLite);
            StatementUse use(s);
            bindValue(s, 1, Value(seq));
            bindValue(s, 2, Value(t->name));
            sqlite3_step(s);
        }
        // The indexes went with the old table, but the cached definition still lists them. Without
        // this, AppendIndex would refuse each as already there.
        m_conn->schemaChanged();
        for (const IndexSpec &ix : def.indexes)
            AppendIndex(t->name, ix);
    });
}

std::vector<IndexSpec> Database::Indexes(const QString &table) const
{
    return m_conn->tableOrThrow(table, DbErr::NoSuchItem)->indexes;
}

int Database::IndexCount(const QString &table) const
{
    return int(m_conn->tableOrThrow(table, DbErr::NoSuchItem)->indexes.size());
}

// Positions count from 0, in the order that Indexes gives.
IndexSpec Database::Index(const QString &table, int position) const
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    if (position < 0 || position >= int(t->indexes.size()))
        throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: indeks %1 i '%2'.").arg(position).arg(t->name));
    return t->indexes[position];
}

IndexSpec Database::Index(const QString &table, const QString &name) const
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    return t->indexes[size_t(indexOrThrow(*t, name))];
}

bool Database::indexExists(const QString &table, const QString &name) const
{
    const auto t = m_conn->table(table);
    return t && t->index(name) >= 0;
}

// Fields may carry a direction: -Dato sorts descending, +Dato and Dato ascending. Every field is
// looked up before the SQL runs, so an unknown one is told by name and nothing has changed.
void Database::AppendIndex(const QString &table, const IndexSpec &index)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    if (t->index(index.name) >= 0)
        throw DbError(DbErr::IndexExists, QStringLiteral("Tabellen '%1' har allerede en indeks '%2'.").arg(t->name, index.name));
    if (index.fields.isEmpty())
        throw DbError(DbErr::General, QStringLiteral("Indeksen '%1' har ingen felt.").arg(index.name));
    QStringList parts;
    for (QString f : index.fields) {
        bool desc = false;
        if (f.startsWith(u'-')) {
            desc = true;
            f = f.mid(1);
        } else if (f.startsWith(u'+')) {
            f = f.mid(1);
        }
        const int c = t->column(f);
        if (c < 0)
            throw DbError(DbErr::NoSuchItem, QStringLiteral("Elementet finnes ikke i samlingen: tabellen '%1' har ikke noe felt '%2'.")
                                                 .arg(t->name, f));
        parts << quoteName(t->columns[c].name) + (desc ? QLatin1String(" DESC") : QLatin1String(""));
    }
    changeSchema(*m_conn, SchemaSteps::One, [&] {
        // A primary index is made as a UNIQUE one, since SQLite cannot give an existing table a
        // primary key.
        m_conn->exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                         .arg(index.unique || index.primary ? QStringLiteral("UNIQUE ") : QString(),
                              quoteName(sqliteIndexName(t->name, index.name)), quoteName(t->name),
                              parts.join(QLatin1String(", "))));
    });
}

void Database::DeleteIndex(const QString &table, const QString &name)
{
    const auto t = m_conn->tableOrThrow(table, DbErr::NoSuchItem);
    // Indexes made by another program keep their plain name in SQLite.
    const QString sqlName = t->storedIndexNames[size_t(indexOrThrow(*t, name))];
    m_conn->exec(QStringLiteral("DROP INDEX %1").arg(quoteName(sqlName)));
    m_conn->schemaChanged();
}

// For changes of the schema made by other connections, which do not call schemaChanged on this
// one.
void Database::Refresh()
{
    m_conn->ensureOpen();
    m_conn->schemaChanged();
}

// Writes a compacted copy of src to dst and leaves src as it is. dst must not exist beforehand,
// and a failed run removes it again.
void Database::compactFile(const QString &src, const QString &dst)
{
    if (QFileInfo::exists(dst))
        throw DbError(DbErr::DatabaseExists, QStringLiteral("Databasen '%1' finnes allerede.").arg(dst));
    sqlite3 *h = openRaw(src, SQLITE_OPEN_READONLY);
    // VACUUM INTO writes into an empty file, which keeps the mode it was made with.
    try {
        createDatabaseFile(dst);
    } catch (...) {
        // A raw handle has no owner to close it, so each way out must do so.
        sqlite3_close(h);
        throw;
    }
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(h, "VACUUM INTO ?1", -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        // Comes before failRaw, which does not return.
        QFile::remove(dst);
        failRaw(h, rc);
    }
    // Bound as a parameter, so a quote in the path needs no escaping.
    const QByteArray d = dst.toUtf8();
    sqlite3_bind_text(s, 1, d.constData(), int(d.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
        QFile::remove(dst);
        failRaw(h, rc);
    }
    sqlite3_close(h);
}

// Copies page by page through SQLite's backup, not as a plain file: commits that are still in the
// write-ahead log come along. A failed copy is removed.
void Database::copyFile(const QString &src, const QString &dst)
{
    if (QFileInfo::exists(dst))
        throw DbError(DbErr::DatabaseExists, QStringLiteral("Databasen '%1' finnes allerede.").arg(dst));
    sqlite3 *from = openRaw(src, SQLITE_OPEN_READONLY);
    sqlite3 *to = nullptr;
    try {
        createDatabaseFile(dst);
    } catch (...) {
        sqlite3_close(from);
        throw;
    }
    try {
        to = openHandle(dst, SQLITE_OPEN_READWRITE);
    } catch (...) {
        sqlite3_close(from);
        QFile::remove(dst);
        throw;
    }
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", from, "main");
    // -1 asks for all the pages in one step, so success is SQLITE_DONE and anything else ends the
    // copy. When the backup could not be started, SQLite leaves the error on the target handle.
    int rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(to);
    if (copy) {
        // Finish must be called after a failed step as well, to free the backup. Its answer counts
        // only when the step went to its end; otherwise the step's own code is kept.
        const int finished = sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE)
            rc = finished == SQLITE_OK ? SQLITE_DONE : finished;
    }
    if (rc != SQLITE_DONE) {
        // The text of the error lies on one of the two handles: the source is asked first, and the
        // target is taken when the source has none. Both must stay open until it is read.
        sqlite3 *failed = sqlite3_errcode(from) != SQLITE_OK ? from : to;
        const DbError e = errorOf(failed, rc);
        sqlite3_close(from);
        sqlite3_close(to);
        QFile::remove(dst);
        throw e;
    }
    sqlite3_close(from);
    if (sqlite3_close(to) != SQLITE_OK)
        throw DbError(DbErr::General, QStringLiteral("Kunne ikke lukke kopien '%1'.").arg(dst));
}

// Runs integrity_check, which answers a sound file with the one word ok. Any other answer is a
// finding, and its first row goes into the error.
void Database::repairFile(const QString &path)
{
    QString result;
    oneRowOnFile(path, "PRAGMA integrity_check", [&](sqlite3_stmt *s) {
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    });
    if (result != QLatin1String("ok"))
        throw DbError(DbErr::NotADatabase, QStringLiteral("Databasefilen er skadet: %1").arg(result));
}

bool Database::checkpointFile(const QString &path)
{
    bool busy = false;
    // TRUNCATE moves the log into the database file and cuts the log to zero length. The first
    // column is 1 when another connection kept it from finishing, and then the answer is false.
    oneRowOnFile(path, "PRAGMA wal_checkpoint(TRUNCATE)",
                 [&](sqlite3_stmt *s) { busy = sqlite3_column_int(s, 0) != 0; });
    return !busy;
}

void Database::settleClosedFile(const QString &path, const QString &what)
{
    const QString log = path + QStringLiteral("-wal");
    // QFileInfo gives size 0 for a file that does not exist, so a missing log and an empty one
    // both end here.
    if (QFileInfo(log).size() == 0)
        return;
    // A new QFileInfo reads the size again after the checkpoint; bytes still in the log mean that
    // it did not all get into the file.
    if (!checkpointFile(path) || QFileInfo(log).size() > 0)
        throw DbError(DbErr::InUse, QStringLiteral("%1 er i bruk av et annet program, så loggen kan ikke skrives inn i "
                                                   "filen. Lukk det programmet og prøv igjen.")
                                        .arg(what));
}

DbError fileDbError(const QString &what, int error, const QString &systemText)
{
    return DbError(fileFailureNumber(error, DbErr::General), fileFailureText(what, error, systemText));
}

// Turns full sync off for the connection while at least one such scope lives. relaxedScopes counts
// them, so scopes can nest and only the first one switches.
RelaxedCommits::RelaxedCommits(Database &db)
{
    std::shared_ptr<DbConnection> conn = db.connection();
    // Returning here leaves m_conn null, and the destructor then does nothing.
    if (!conn || !conn->isOpen() || !conn->mayRelaxCommits)
        return;
    if (conn->relaxedScopes == 0) {
        // Inside a transaction opened before, its own commit decides.
        if (conn->transactionLevel > 0 || sqlite3_get_autocommit(conn->handle()) == 0)
            return;
        conn->setFullSync(false);
    }
    ++conn->relaxedScopes;
    // Set only for a scope that has been counted; that is how the destructor knows it has one to
    // take off.
    m_conn = std::move(conn);
}

RelaxedCommits::~RelaxedCommits()
{
    // A count already at zero is left alone, so it cannot go below.
    if (!m_conn || m_conn->relaxedScopes == 0)
        return;
    // The count goes down before the connection is asked whether it is open, so it stays right on
    // a closed one too. With two scopes the inner end takes it to 1 and returns; the outer takes
    // it to 0 and goes on to endRelaxed.
    if (--m_conn->relaxedScopes > 0 || !m_conn->isOpen())
        return;
    m_conn->endRelaxed();
}

} // namespace br
