#include "dayendserver/ServerDatabase.h"

#include "base/FileFailure.h"
#include "base/ReplaceFile.h"
#include "dayendserver/DataSetLedger.h"
#include "db/Database.h"
#include "db/DatabaseFileLock.h"
#include "db/DbError.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <cerrno>

namespace br {

namespace {

// The data sets the Visma road loads and what the server records of each run.
void createServerTables(Database &database, bool useSAP)
{
    for (const TableSpec &table : {salesTable(useSAP), salesLinesTable(useSAP)})
        if (!database.tableExists(table.name))
            database.CreateTable(table);
    createLedgerTable(database);
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The work files that starts stopped while they made the file left beside
// it. One that another start is making holds its lock and stays.
void removeLeftoverWork(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QRegularExpression workName(QStringLiteral("^(\\.%1\\.[0-9a-f]{32}\\.new)(-wal|-shm|-journal|-lock)?$")
                                          .arg(QRegularExpression::escape(target.fileName())));
    QSet<QString> works;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = workName.match(name);
        if (match.hasMatch())
            works.insert(folder.filePath(match.captured(1)));
    }
    for (const QString &work : works) {
        try {
            const ExclusiveFileUse use(work);
            removeDatabaseFiles(work);
        } catch (const DbError &) {
            // Being made by another start.
        }
    }
}

void makeServerDatabase(const QString &path, bool useSAP)
{
    const QFileInfo target(path);
    const QString work = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.new").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // Held until the file is in place, so that no other start takes it for a leftover.
    const ExclusiveFileUse use(work);
    try {
        Database db;
        db.open(work, Database::OpenMode::Create);
        createServerTables(db, useSAP);
        db.Close();
        // A log left beside it would hold part of the content.
        Database::settleClosedFile(work, QStringLiteral("Den nye databasen"));
    } catch (...) {
        removeDatabaseFiles(work);
        throw;
    }
    ReplaceFailure failure;
    const bool placed = replaceFileWith(work, path, &failure, ReplaceMode::KeepExisting);
    removeDatabaseFiles(work);
    // A file another start put in place meanwhile is the one used.
    if (!placed && failure.step != ReplaceFailure::Step::Exists)
        throw fileDbError(QStringLiteral("Kan ikke opprette databasen '%1'").arg(shown(path)), failure.code,
                          failure.text);
}

// A file in place that holds no table: an earlier version made the file in
// place, its first page in rollback-journal mode, and was stopped before its
// first table. The file is empty, or the rollback journal beside it began on
// a file of at most that first page (the initial page count in its header),
// to which rolling it back returns it. A log with content beside it (the
// tables came in WAL mode) says otherwise.
bool holdsNoTable(const QString &path)
{
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 32)
        return false;
    if (QFileInfo(path).size() == 0)
        return true;
    QFile journal(path + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const QByteArray head = journal.read(20);
    return head.size() == 20 && head.startsWith(magic) && qFromBigEndian<quint32>(head.constData() + 16) <= 1;
}

} // namespace

std::shared_ptr<Database> openServerDatabase(const QString &path, bool useSAP)
{
    // Also after the rename: the work file's lock file may be left.
    removeLeftoverWork(path);
    if (QFileInfo::exists(path) && holdsNoTable(path))
        removeDatabaseFiles(path);
    if (!QFileInfo::exists(path))
        makeServerDatabase(path, useSAP);
    auto database = std::make_shared<Database>();
    database->open(path, Database::OpenMode::Existing);
    // The tables a file of an earlier version lacks.
    createServerTables(*database, useSAP);
    return database;
}

} // namespace br
