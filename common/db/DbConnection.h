#pragma once

#include "db/DatabaseFileLock.h"
#include "db/DbError.h"
#include "base/DbTypes.h"
#include "base/Value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace br {

// What the layer knows of one table, read once and kept until the schema changes.
struct TableInfo
{
    QString name; // as stored
    std::vector<ColumnSpec> columns;
    std::vector<bool> textAffinity;   // per column: SQLite keeps its values as text
    QHash<QString, int> columnByName; // name as stored -> position
    QHash<QString, int> columnByKey;  // folded name -> position
    std::vector<IndexSpec> indexes;   // alphabetical
    std::vector<QString> storedIndexNames; // per index: its name in SQLite
    int counterColumn = -1;           // the rowid alias, when the table has a counter

    int column(const QString &name) const; // -1 when missing
    int index(const QString &name) const;  // -1 when missing
};

// What the layer made of one SQL text, kept for the texts run again and again.
struct SqlPlan
{
    quint64 generation = 0; // the schema it was made for
    QString translated;     // in SQLite's form
    // LIKE comparisons of a text column with a fixed start become an index
    // range beside the LIKE; where the pattern is a parameter, whether it has
    // such a start depends on its value: those parameters' numbers.
    std::vector<int> likeParameters;
    struct LikeSite
    {
        qsizetype start = 0, end = 0; // the comparison in `translated`
        QString column;               // as written
        QString pattern;              // a text literal, or "?N"
        QString low, high;            // literal bounds ("" high: none); empty low for a parameter
        int parameter = 0;            // the pattern's parameter, 0 for a literal
    };
    std::vector<LikeSite> likeSites;
    // For a dynaset: the one base table, read once.
    bool baseTableRead = false;
    bool hasBaseTable = false;
    QString baseTable, baseAlias;
    int rowidAt = 0;
};

// What Execute made of one SQL text: its statements in SQLite's form, kept
// while the schema stays as it is, so that a text run again is neither
// translated nor taken apart again.
struct ExecPlan
{
    quint64 generation = 0; // the schema it was made for
    struct Statement
    {
        enum class Kind { Select, Change, Delete, Definition, Other };
        Kind kind = Kind::Other;
        QString text; // SQLite's form, with OR IGNORE where the options want it
        QString key;  // the text's key in the statement cache
        // The plan of a text with LIKE, which chooses its statement by the
        // pattern's value.
        std::shared_ptr<const SqlPlan> likePlan;
        bool kept() const { return kind == Kind::Select || kind == Kind::Change || kind == Kind::Delete; }
    };
    std::vector<Statement> statements;
};

struct QueryColumns;

// A prepared statement kept by the connection, with what a query cursor read
// of its columns (kept until SQLite prepares the statement again).
struct PreparedStatement
{
    sqlite3_stmt *stmt = nullptr;
    std::shared_ptr<const QueryColumns> columns;
    int columnsReprepared = -1;
    quint64 columnsGeneration = 0;
    size_t lastRowCount = 0; // the rows a query cursor read the last time
};

// Folds a name of a table, field or index for look-ups without regard to case.
QString nameKey(const QString &name);
QString quoteName(const QString &name);

// How long a connection waits for another's lock before it gives up (3218).
constexpr int busyTimeoutMs = 5000;

// Opens an SQLite handle as the layer uses every handle: extended result
// codes, the busy timeout, the text collation and functions. `flags` are
// sqlite3_open_v2's. A failure raises its DbError and leaves no handle.
sqlite3 *openHandle(const QString &path, int flags);

// As openHandle, for a handle that only reads: a file that a killed or
// failed write left with its journal (which such a handle may not roll back,
// SQLite refuses it) has it rolled back first by a handle that may write,
// as any open for writing does. 3027 when the file may not be written.
sqlite3 *openReadingHandle(const QString &path, int flags);

// Sizes a handle's page cache and memory map for its database file (see
// DbConnection.cpp); the connections of the layer get it when they open, a
// raw handle that should read as they do can take the same.
void fitPageCache(sqlite3 *h, const QString &path);

// Makes the empty file of a new database with the mode for its folder
// (FileModes.h), which SQLite keeps and gives the database's log files: 3204
// when the file is there already, 3024 when it cannot be made.
void createDatabaseFile(const QString &path);

// The SQLite connection behind Database and its cursors: the handle, the
// statement cache and the cached table definitions.
class DbConnection
{
public:
    DbConnection() = default;
    ~DbConnection();

    enum class Mode {
        Existing, // read-write; the file must exist
        Create,   // read-write; a new file
        Reading,  // read-only; the file must exist
    };
    // Takes the file's shared lock (DatabaseFileLock) and, for an existing
    // file, makes sure it is a database of this layer before anything in it
    // can change (3343). Existing refuses a file it may only read (3027).
    void open(const QString &path, Mode mode);
    // Closes the handle (the last connection on the file writes the log into
    // it) and releases the lock. Connections still open when the program
    // ends through EndProgram are closed then.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString path() const { return m_path; }

    // 3420 when the connection is closed.
    void ensureOpen() const;

    // A statement kept for the life of the connection (the cursors' own SQL,
    // bounded in number). Callers reset it when done (StatementUse).
    sqlite3_stmt *cached(const std::string &sql);

    // How the text given to prepared() is written.
    enum class SqlForm {
        Engine, // the engine's forms, translated first (translateSql)
        SQLite, // already SQLite's
    };
    // A statement for SQL text from callers, kept in a small LRU cache keyed
    // by the text, so that queries run again and again are translated and
    // prepared once. The statement is only valid until the next call of
    // prepared(): use it and reset it (StatementUse) before preparing
    // another. Text that holds more than one statement raises 3142; nothing
    // but blanks and comments, 3075. `params` are the values the statement
    // will be bound with: a LIKE pattern among them with a fixed start gets
    // the statement that reads its index range.
    sqlite3_stmt *prepared(const QString &sql, SqlForm form = SqlForm::Engine, const std::vector<Value> *params = nullptr);
    // The same, with what is kept with the statement.
    PreparedStatement &statement(const QString &sql, SqlForm form, const std::vector<Value> *params = nullptr);
    // The same for a text of SQLite's form whose cache key (statementKey)
    // and plan (for a text with LIKE, else nullptr) the caller keeps: nothing
    // of the text is searched or copied when its statement is kept.
    PreparedStatement &statementByKey(const QString &key, const QString &sql, const SqlPlan *likePlan,
                                      const std::vector<Value> *params);
    static QString statementKey(const QString &sql, SqlForm form);
    // Whether a text may hold a LIKE, which needs the text's plan.
    static bool mayHaveLike(const QString &sql);
    // The plan of a text (its translation, its LIKE ranges, its base table),
    // kept while the schema stays as it is.
    std::shared_ptr<SqlPlan> plan(const QString &sql, SqlForm form);
    // Execute's plan of a text kept for its options (nullptr when none is
    // kept for the schema as it is), and keeping one.
    std::shared_ptr<const ExecPlan> execPlan(const QString &sql, bool failOnError) const;
    void keepExecPlan(const QString &sql, bool failOnError, std::shared_ptr<const ExecPlan> plan);
    // Runs SQL without rows (DDL, pragmas, savepoints).
    void exec(const QString &sql);
    // The same for one statement of SQLite's form run again and again (the
    // transactions' own): it is kept prepared.
    void execKept(const QString &sql);
    // Steps a statement that may write. When another connection holds the
    // write lock beyond the busy timeout and no transaction is open here (so
    // the statement changed nothing), the busy question decides whether to
    // wait again; the statement is then run anew.
    int step(sqlite3_stmt *s);
    // Asked when a write finds the file busy outside a transaction: true to
    // try again. Without one, the write fails with 3218 at once.
    std::function<bool()> busyQuestion;

    // Table definitions; nullptr when the table does not exist.
    std::shared_ptr<const TableInfo> table(const QString &name);
    std::shared_ptr<const TableInfo> tableOrThrow(const QString &name, int errorNumber);
    void schemaChanged();
    quint64 schemaGeneration() const { return m_schemaGeneration; }

    // Registers PackedRows' br_row() on the handle, once.
    void useRowFunction();
    // Whether the file keeps its texts as UTF-8 (as every file the layer makes does).
    bool isUtf8();

    // Changes whenever the data may have changed through this connection:
    // rows written, a rollback, a changed schema.
    quint64 dataVersion() const;
    void noteChange() { ++m_localChanges; }

    // Another program's connection in this process (Database::standForAnotherProgram).
    bool anotherProgram = false;

    // Transactions as savepoints.
    int transactionLevel = 0;
    // Set around the outermost COMMIT: any other commit while a transaction
    // is open means the engine rolled it back after a failure (a full disk,
    // a failing one), and a later write would be stored on its own, outside
    // it. Such a commit is refused (SQLITE_CONSTRAINT_COMMITHOOK), so what
    // follows a lost transaction stores nothing either.
    bool committing = false;
    // The engine has rolled back the open transaction by itself.
    bool transactionLost() const;

    // Whether a commit waits for the disk: FULL (every commit, the default)
    // or NORMAL (in WAL mode the file stays whole, but a power cut may lose
    // the commits since the last FULL one). SQLite takes the change only
    // outside a transaction; asked for inside one, it is made before the
    // next write after the outermost transaction ends. RelaxedCommits
    // (Database.h) is the way in.
    void setFullSync(bool full);
    // The last RelaxedCommits has ended: FULL is owed, and made before the
    // next write outside one (exec() or a step() that may write), so that a
    // run of relaxed commits changes the level once, not twice a commit.
    void endRelaxed();
    void settleSync(); // makes an owed FULL, outside a transaction and RelaxedCommits
    void settleSyncFor(sqlite3_stmt *s); // the same before a statement that may write
    int relaxedScopes = 0;      // RelaxedCommits alive on this connection
    bool mayRelaxCommits = true; // false: every commit waits (a bench's comparison)

    // Raises the DbError for the last failure of the handle.
    [[noreturn]] void fail(int rc, const QString &context = QString()) const;

private:
    std::shared_ptr<TableInfo> readTable(const QString &name);
    // exec() without making an owed FULL first.
    void run(const char *sql);
    PreparedStatement &keptStatement(const QString &textKey, const QString &sql, SqlForm form, const SqlPlan *likePlan,
                                          const std::vector<Value> *params);
    // Whether the failure `rc` is a busy file that the question may retry.
    bool mayRetryBusy(int rc) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
    using LruList = std::list<std::pair<QString, sqlite3_stmt *>>; // most recent first
    LruList m_lru;
    QHash<QString, LruList::iterator> m_lruByText;
    // What is kept with the statements of m_lru; a statement prepared anew
    // starts with nothing kept.
    std::unordered_map<sqlite3_stmt *, PreparedStatement> m_kept;
    QHash<QString, std::shared_ptr<SqlPlan>> m_plans;
    QHash<QString, std::shared_ptr<const ExecPlan>> m_execPlans[2]; // without and with fail-on-error
    QHash<QString, std::shared_ptr<TableInfo>> m_tables;
    quint64 m_schemaGeneration = 1;
    quint64 m_localChanges = 0;
    quint64 m_rowFunctionGeneration = 0; // the generation br_row() was registered in
    quint64 m_encodingGeneration = 0;
    bool m_utf8 = true;
    bool m_fullSync = true;
    bool m_fullSyncOwed = false; // FULL to be made before the next write
    std::unique_ptr<DatabaseFileLock> m_lock;
};

// Resets a statement (and its bindings) when the use ends, also on a throw.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt *s) : m_s(s) {}
    ~StatementUse();
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;
    sqlite3_stmt *get() const { return m_s; }

private:
    sqlite3_stmt *m_s;
};

// The error for a failure code and message of SQLite. `systemErrno` is the
// operating system's error behind it (sqlite3_system_errno), 0 when none:
// it tells a full disk, a file that cannot be written and a failing disk
// apart, each with what the operator can do about it.
DbError errorFor(int rc, int extendedRc, const QString &message, int systemErrno = 0);

// The same, read off a connection that has just failed.
DbError errorOf(sqlite3 *h, int rc);

} // namespace br
