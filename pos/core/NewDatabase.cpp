/*
 * Builds a database under a temporary name beside the target, fills it from the schema, closes and
 * settles it, then moves it into place. The target is checked before the build and again by the
 * move. Each way out after the build starts clears the work files.
 */
#include "core/NewDatabase.h"

#include "db/Database.h"
#include "base/ReplaceFile.h"
#include "core/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace br {

namespace {

void removeDatabaseFiles(const QString &path)
{
    // SQLite names its side files by adding such suffixes to the database path; for a missing file
    // remove just returns false.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

void CreateNewDatabase(const QString &path, bool useSAP)
{
    if (QFileInfo::exists(path)) {
        throw DbError(DbErr::DatabaseExists,
                      QStringLiteral("Kan ikke opprette databasen '%1': filen finnes.")
                          .arg(QDir::toNativeSeparators(path)));
    }

    const QFileInfo target(path);
    // For shop.db this gives .shop.db., 32 hex digits and .new; the fresh UUID keeps two runs from
    // sharing a work file.
    const QString building = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.new").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));

    try {
        Database db;
        db.open(building, Database::OpenMode::Create);
        for (const TableSpec &table : currentSchema(useSAP))
            db.CreateTable(table);
        {
            // The block destroys the recordset before its database is closed.
            auto options = db.OpenRecordset(QStringLiteral("Options"), dbOpenTable);
            options->AddNew();
            for (const auto &[column, value] : optionsTemplateRow(useSAP))
                options->setValue(column, value);
            options->Update();
            options->Close();
        }
        db.Close();
        // A log left behind would hold part of the content; the file is
        // only moved into place whole.
        Database::settleClosedFile(building, QStringLiteral("Den nye databasen"));
    } catch (...) {
        removeDatabaseFiles(building);
        throw;
    }

    // A file that appeared meanwhile is not replaced.
    ReplaceFailure failure;
    if (!replaceFileWith(building, path, &failure, ReplaceMode::KeepExisting)) {
        removeDatabaseFiles(building);
        // The target is looked up again, so one that appeared during the build gives
        // DatabaseExists even when the move failed at another step.
        const bool exists = failure.step == ReplaceFailure::Step::Exists || QFileInfo::exists(path);
        if (exists)
            throw DbError(DbErr::DatabaseExists,
                          QStringLiteral("Kan ikke opprette databasen '%1': filen finnes.").arg(QDir::toNativeSeparators(path)));
        throw fileDbError(QStringLiteral("Kan ikke opprette databasen '%1'").arg(QDir::toNativeSeparators(path)),
                          failure.code, failure.text);
    }
    removeDatabaseFiles(building);
}

} // namespace br
