#include "core/Connections.h"

#include "db/Database.h"
#include "db/DatabaseFileLock.h"
#include "core/GlobalState.h"
#include "core/Schema.h"

#include <optional>

namespace br {

namespace {

std::unique_ptr<Recordset> *cursorOf(const QString &table)
{
    GlobalState &g = gs();
    if (table == QLatin1String("Customers"))
        return &g.rsCustomers;
    if (table == QLatin1String("Products"))
        return &g.rsProducts;
    if (table == QLatin1String("Sales"))
        return &g.rsSales;
    if (table == QLatin1String("SalesLines"))
        return &g.rsSalesLines;
    if (table == QLatin1String("PriceMatrix"))
        return &g.rsPriceMatrix;
    return nullptr;
}

// The first failure of the disk the last rebuild met: the table it met it
// in kept its old indexes, which the job must not call done.
std::optional<DbError> diskFailure;

bool isDiskFailure(const DbError &e)
{
    return e.number() == DbErr::DiskFull || e.number() == DbErr::DiskError || e.number() == DbErr::NoWriteAccess;
}

// Runs one step of the rebuild; its failure is passed over.
template <class Step>
void skipFailure(Step &&step)
{
    try {
        step();
    } catch (const DbError &e) {
        if (!diskFailure && isDiskFailure(e))
            diskFailure = e;
    } catch (const std::exception &) {
    }
}

// A step inside a table's transaction: an index that cannot be removed or
// made is passed over, as the engine's rebuild does, but a disk that
// refuses a write ends the table's transaction, which then keeps every old
// index (the engine may have rolled it back already).
template <class Step>
void skipIndexFailure(Step &&step)
{
    try {
        step();
    } catch (const DbError &e) {
        if (isDiskFailure(e))
            throw;
    } catch (const std::exception &) {
    }
}

} // namespace

void RebuildIndexes()
{
    diskFailure.reset();
    for (const TableIndexSet &set : rebuiltIndexes()) {
        Database *db = gs().db.get();
        // A missing table (or database) is passed over whole, so no step can
        // act on the table handled before it.
        bool present = false;
        skipFailure([&] { present = db && db->tableExists(set.table); });
        if (!present)
            continue;
        std::unique_ptr<Recordset> *cursor = cursorOf(set.table);

        // The cursor is released here: one that cannot be reopened stays empty.
        skipFailure([&] {
            std::unique_ptr<Recordset> old = std::move(*cursor);
            if (old)
                old->Close();
        });

        // The removal and the making in one transaction, so a table stopped
        // half way by the disk (or a kill) has its old indexes, not some.
        skipFailure([&] {
            inTransaction(*db, [&] {
                int count = 0;
                skipIndexFailure([&] { count = db->IndexCount(set.table); });
                // Always the first of the list: an index that cannot be
                // deleted keeps every one behind it, as the engine's rebuild does.
                for (int i = 0; i < count; ++i)
                    skipIndexFailure([&] { db->DeleteIndex(set.table, db->Index(set.table, 0).name); });
                for (const IndexSpec &index : set.indexes)
                    skipIndexFailure([&] { db->AppendIndex(set.table, index); });
            });
        });
        skipFailure([&] { db->Refresh(); });

        skipFailure([&] { *cursor = db->OpenRecordset(set.table, dbOpenTable); });
        if (set.table != QLatin1String("PriceMatrix")) {
            skipFailure([&] {
                if (*cursor)
                    (*cursor)->setIndex(QStringLiteral("PrimaryKey"));
            });
        }
    }
    gs().IsAdministrator = false;
    gs().IsSuperuser = false;
}

QStringList RebuildIndexesChecked(QString *cause)
{
    if (cause)
        cause->clear();
    static const char *const order[] = {"Customers", "Sales", "SalesLines", "Products", "PriceMatrix"};
    QStringList kept;
    for (const char *name : order) {
        const QString table = QLatin1String(name);
        const std::vector<IndexSpec> &indexes = rebuiltIndexesOf(table);
        Database *db = gs().db.get();
        std::unique_ptr<Recordset> *cursor = cursorOf(table);
        skipFailure([&] {
            std::unique_ptr<Recordset> old = std::move(*cursor);
            if (old)
                old->Close();
        });
        try {
            if (!db || !db->tableExists(table))
                throw DbError(DbErr::NoSuchTable, table);
            inTransaction(*db, [&] {
                for (int count = db->IndexCount(table); count > 0; --count)
                    db->DeleteIndex(table, db->Index(table, 0).name);
                for (const IndexSpec &index : indexes)
                    db->AppendIndex(table, index);
                for (const IndexSpec &index : indexes) {
                    if (!db->indexExists(table, index.name))
                        throw DbError(DbErr::NoSuchIndex, index.name);
                }
            });
        } catch (const DbError &e) {
            kept << table;
            if (cause && cause->isEmpty() && isDiskFailure(e))
                *cause = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        } catch (const std::exception &) {
            kept << table;
        }
        skipFailure([&] { db->Refresh(); });
        skipFailure([&] { *cursor = db->OpenRecordset(table, dbOpenTable); });
        if (table != QLatin1String("PriceMatrix")) {
            skipFailure([&] {
                if (*cursor)
                    (*cursor)->setIndex(QStringLiteral("PrimaryKey"));
            });
        }
    }
    return kept;
}

bool ReindexDatabase(QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    try {
        ExclusiveFileUse fileWork(DatabasePath());
        RebuildIndexes();
        if (diskFailure)
            throw *diskFailure;
        // The rebuild passes over what it cannot do: a table whose rows break
        // a unique index, an index whose pages are damaged.
        Database *db = gs().db.get();
        if (!db || !db->isOpen())
            return failed(QStringLiteral("3420 - Databasen er ikke åpen."));
        for (const TableIndexSet &set : rebuiltIndexes()) {
            if (!db->tableExists(set.table))
                continue;
            for (const IndexSpec &index : set.indexes) {
                if (!db->indexExists(set.table, index.name))
                    return failed(QStringLiteral("%1 - Indeksen '%2' i tabellen '%3' kunne ikke lages.")
                                      .arg(DbErr::NoSuchIndex)
                                      .arg(index.name, set.table));
            }
        }
        Database::repairFile(DatabasePath());
    } catch (const DbError &e) {
        return failed(QString::number(e.number()) + QStringLiteral(" - ") + e.description());
    }
    if (error)
        error->clear();
    return true;
}

} // namespace br
