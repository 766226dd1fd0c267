#pragma once

#include "db/DbError.h"
#include "base/DbTypes.h"
#include "db/Recordset.h"
#include "base/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace br {

// Execute options.
constexpr int dbFailOnError = 128;
// Engine option: the most locks per file (accepted and ignored; SQLite locks the file).
constexpr int dbMaxLocksPerFile = 62;

class DbConnection; // the open SQLite connection, shared with the cursors

// The program's one database: the system's `db`, `ws` and `cn` are all this
// object. SQL is SQLite's, with the engine's own forms the system writes
// accepted too: True/False are -1/0, "DELETE * FROM", #m/d/yyyy# date
// literals, & joins texts, LIKE takes * and ? (and % and _) as wild cards,
// UCASE/LCASE/NZ functions. Values are bound as positional `?` parameters.
//
// Every failure is a DbError with the engine's number; a missing table in SQL
// or OpenRecordset is 3078 and its description holds the table's name.
//
// Table definitions: names of tables, fields and indexes match without regard
// to case. A missing table or field in the definitions is 3265. Indexes of a
// table are listed in alphabetical order of their names.
class Database
{
public:
    enum class OpenMode {
        Existing, // the file must exist (3024 otherwise)
        Create,   // a new, empty file (3204 when the file exists), mode as FileModes.h says
        // The file must exist and is only read: a second connection on a
        // program's database, for reports and grids that need a view of
        // their own. Writes raise 3027.
        ReadOnly,
    };

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file shared (other connections, here or in other programs,
    // open it too): read-write in WAL journal mode, synchronous=FULL, with a
    // busy timeout. A file that is not a database of this layer (another
    // program's SQLite file, an empty file) is 3343 and is left unchanged.
    // Existing refuses a file this program may only read (3027). While
    // another program holds the file for file work (ExclusiveFileUse) the
    // open waits up to the busy timeout, then 3045.
    void open(const QString &path, OpenMode mode = OpenMode::Existing);
    // Closes the file; cursors opened on it raise 3420 from then on. An open
    // transaction is rolled back.
    void Close();
    bool isOpen() const;
    QString path() const;
    QString Version() const { return QStringLiteral("4.0"); }

    // Runs one or more statements; returns and records the rows changed by the last.
    // Without dbFailOnError an UPDATE or INSERT passes over the rows it cannot
    // change (wrong type, too long, duplicate key) as the engine does; with it
    // the statement fails whole and changes nothing. Other failures always raise.
    // A text of one SELECT, INSERT, UPDATE or DELETE is kept prepared for the
    // next call with the same text (as are the texts of query cursors), so
    // values belong in parameters, never spliced into the text.
    qint64 Execute(const QString &sql, int options = 0);
    qint64 Execute(const QString &sql, const std::vector<Value> &params, int options = 0);
    qint64 RecordsAffected() const { return m_recordsAffected; }

    // type -1: a table name opens a table cursor, an SQL text a dynaset.
    // A table name with a query type reads the whole table.
    std::unique_ptr<Recordset> OpenRecordset(const QString &nameOrSql, int type = -1, int options = 0);
    std::unique_ptr<Recordset> OpenRecordset(const QString &sql, const std::vector<Value> &params,
                                             int type = dbOpenDynaset, int options = 0);

    // Nested transactions are savepoints: Rollback undoes back to the
    // matching BeginTrans only. Commit/Rollback without BeginTrans is 3034.
    // The outermost one takes the write lock at once; on a ReadOnly
    // connection it is a read transaction instead, which keeps no writer
    // waiting: every read until its end sees the file as it stood at the
    // first of them.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int transactionLevel() const;
    // Inside a transaction that the engine has rolled back by itself after a
    // failure (a full disk, a failing one): nothing of it is stored, and every
    // write until its Rollback fails.
    bool transactionLost() const;

    // Asked when a write finds the file held by another writer beyond the
    // busy timeout and no transaction is open on this connection, so that
    // nothing was changed: true waits and tries the write again, false lets
    // it fail with 3218. Inside a transaction (which took the write lock at
    // BeginTrans) the question is never asked. Without a question (the
    // default) a busy write fails at once.
    void setBusyQuestion(std::function<bool()> question);
    // How long a statement waits for another connection's lock before it
    // counts as busy (5 s unless set).
    void setBusyTimeout(int milliseconds);
    // This connection stands for another program in this process (a test's
    // other till): its transactions are not this program's, and a box shown
    // while it holds one does not count as shown inside a write.
    void standForAnotherProgram();

    // Engine options: 62 is accepted and ignored; others are 3251.
    void SetOption(int option, const Value &value);

    // --- Table definitions ---
    QStringList TableNames() const;
    bool tableExists(const QString &table) const;
    // The table's name as stored (its own case); 3265 when missing.
    QString tableName(const QString &table) const;
    std::vector<ColumnSpec> Fields(const QString &table) const;
    ColumnSpec Field(const QString &table, const QString &field) const; // 3265 when missing
    bool fieldExists(const QString &table, const QString &field) const;
    TableSpec tableSpec(const QString &table) const;

    void CreateTable(const TableSpec &def);   // 3010 when the table exists
    void DeleteTable(const QString &table);    // 3265 when missing
    // Appends a field at the end; 3191 when the table has it.
    void AppendField(const QString &table, const ColumnSpec &field);
    // 3265 when missing; 3280 when an index uses it.
    void DeleteField(const QString &table, const QString &field);
    // Gives the field a new type/size and converts its values, keeping rows,
    // other fields and indexes. A value that does not convert is 3421 and
    // leaves the table as it was.
    void ChangeField(const QString &table, const ColumnSpec &field);

    std::vector<IndexSpec> Indexes(const QString &table) const; // alphabetical
    int IndexCount(const QString &table) const;
    IndexSpec Index(const QString &table, int position) const;        // 3265 when out of range
    IndexSpec Index(const QString &table, const QString &name) const; // 3265 when missing
    bool indexExists(const QString &table, const QString &name) const;
    void AppendIndex(const QString &table, const IndexSpec &index);   // 3284 when it exists
    void DeleteIndex(const QString &table, const QString &name);      // 3265 when missing
    // Drops what this object remembers of the table definitions.
    void Refresh();

    // --- Whole files (the file must not be open for writing elsewhere) ---
    // A new file gets the mode for its folder (FileModes.h), as a new
    // database does.
    // Compacts src into the new file dst (3204 when dst exists).
    static void compactFile(const QString &src, const QString &dst);
    // Copies src page by page into the new file dst through SQLite's backup,
    // what src's log holds included (3204 when dst exists). A damaged src is
    // copied as it is.
    static void copyFile(const QString &src, const QString &dst);
    // Checks the file's integrity; a damaged file raises 3343 naming the first fault.
    static void repairFile(const QString &path);
    // Writes what the file's write-ahead log holds into the file and empties
    // the log, so that the file alone is the whole database. False when
    // another connection keeps the log from being emptied; failures raise.
    static bool checkpointFile(const QString &path);
    // A database just closed by its last connection, to be copied or moved
    // as a file: what its log still holds is moved into the file, or the
    // cause is thrown (a full disk, most often, which the close itself does
    // not tell). `what` names the file for the operator.
    static void settleClosedFile(const QString &path, const QString &what);

    // The layer's shared connection state (for the cursors).
    std::shared_ptr<DbConnection> connection() const { return m_conn; }

private:
    std::shared_ptr<DbConnection> m_conn;
    qint64 m_recordsAffected = 0;
};

// Runs `work` as one transaction (a savepoint inside an open one): committed
// when it returns, rolled back when it throws, and the failure passed on. A
// rollback that fails in turn (the engine has undone the work already, or
// the database was closed) does not hide the first failure.
void inTransaction(Database &db, const std::function<void()> &work);

// While one lives, the commits on the database that do not sit in a
// transaction opened before it (single writes and transactions begun under
// it) do not wait for the disk. A crash of the program loses none of them; a
// power cut leaves the file whole but may lose them, back to the last commit
// that waited. Every other commit waits, and makes the earlier ones durable
// with it. For the lines of an open sale only: a commit that stores money,
// or that an effect outside the database follows (a file, a print, the card
// terminal), is never made under one. Made inside a transaction it changes
// nothing: that transaction's commit waits. They nest.
class RelaxedCommits
{
public:
    explicit RelaxedCommits(Database &db);
    ~RelaxedCommits();
    RelaxedCommits(const RelaxedCommits &) = delete;
    RelaxedCommits &operator=(const RelaxedCommits &) = delete;

private:
    std::shared_ptr<DbConnection> m_conn; // null when it relaxed nothing
};

} // namespace br
