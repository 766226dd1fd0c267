#include "core/Connections.h"

#include "form/CommandLinePrompt.h"
#include "db/Database.h"
#include "db/DatabaseFileLock.h"
#include "base/EndProgram.h"
#include "form/Form.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"
#include "base/Paths.h"
#include "base/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <unistd.h>

namespace br {

namespace {

using CursorMember = TableCursorSlot GlobalState::*;

struct CursorSlot
{
    CursorMember member;
    const char *memberName;
    const char *table;
    const char *index; // nullptr: no current index
};

// The order in which OpenTables opens the cursors.
const CursorSlot openOrder[] = {
    {&GlobalState::rsProducts, "rsProducts", "Products", "PrimaryKey"},
    {&GlobalState::rsCustomers, "rsCustomers", "Customers", "PrimaryKey"},
    {&GlobalState::rsPriceMatrix, "rsPriceMatrix", "PriceMatrix", nullptr},
    {&GlobalState::rsSelBuy, "rsSelBuy", "SelBuy", "PrimaryKey"},
    {&GlobalState::rsSales, "rsSales", "Sales", nullptr},
    {&GlobalState::rsSalesLines, "rsSalesLines", "SalesLines", nullptr},
    {&GlobalState::rsOptions, "rsOptions", "Options", nullptr},
    {&GlobalState::rsTax, "rsTax", "Tax", nullptr},
};

// The order in which CloseTables closes them.
const std::pair<CursorMember, const char *> closeOrder[] = {
    {&GlobalState::rsTax, "rsTax"},
    {&GlobalState::rsProducts, "rsProducts"},
    {&GlobalState::rsPriceMatrix, "rsPriceMatrix"},
    {&GlobalState::rsCustomers, "rsCustomers"},
    {&GlobalState::rsSelBuy, "rsSelBuy"},
    {&GlobalState::rsSales, "rsSales"},
    {&GlobalState::rsSalesLines, "rsSalesLines"},
    {&GlobalState::rsOptions, "rsOptions"},
};

DbError notSet(const char *what)
{
    return DbError(DbErr::ObjectClosed,
                   QStringLiteral("Objektet er ugyldig eller ikke lenger satt: %1 er ikke åpen.").arg(QLatin1String(what)));
}

Database &openDb()
{
    if (!gs().db)
        throw notSet("db");
    return *gs().db;
}

// Asks whether to end the program after a failed step of OpenTables; Yes ends
// it at once, as the failure it is (status 1, the reason on standard error).
void askToEnd(const DbError &e)
{
    const QString reason = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
    if (prompt().messageBox(reason + QStringLiteral("\n\nSkal programmet avsluttes?"), MsgButtons::YesNo, MsgIcon::None,
                            gs().AppTitle)
        == MsgResult::Yes) {
        toStandardError(QStringLiteral("BrastelPOS"), reason);
        EndProgram(1);
    }
}

void closeMember(std::shared_ptr<Database> GlobalState::*member, const char *name)
{
    auto &slot = gs().*member;
    if (!slot)
        throw notSet(name);
    slot->Close();
    slot.reset();
}

// --- File steps of the repair ---

QString inData(const char *fileName)
{
    return joinPath(gs().Datapath, QLatin1String(fileName));
}

// A file step that failed: numbered and told by the system's error when there
// is one (a full disk, a failing one, no right to write), `why` below it.
[[noreturn]] void fileFailure(const QString &what, const QString &why, int error = 0)
{
    if (error != 0)
        throw fileDbError(what, error, why);
    throw DbError(DbErr::General, why.isEmpty() ? what : what + QStringLiteral(": ") + why);
}

bool walHasContent(const QString &database)
{
    const QFileInfo wal(database + QStringLiteral("-wal"));
    return wal.exists() && wal.size() > 0;
}

// Moves what the write-ahead log holds into the database file, so that a copy
// of the file is the whole database. Fails when another connection keeps the
// log from being emptied.
void checkpoint(const QString &database)
{
    if (!walHasContent(database))
        return;
    bool emptied = false;
    try {
        emptied = Database::checkpointFile(database);
    } catch (const DbError &e) {
        // The engine's failure carries its cause; the step it stopped stands below.
        throw DbError(e.number(), e.description() + QLatin1Char('\n')
                                      + QStringLiteral("Kunne ikke skrive databasens logg inn i '%1'")
                                            .arg(QDir::toNativeSeparators(database)));
    }
    if (!emptied || walHasContent(database))
        fileFailure(QStringLiteral("Databasen '%1' er i bruk av et annet program").arg(QDir::toNativeSeparators(database)),
                    QString());
}

void removeWithSidecars(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString p = path + QLatin1String(suffix);
        if (QFileInfo::exists(p) && ::unlink(QFile::encodeName(p).constData()) != 0 && errno != ENOENT)
            fileFailure(QStringLiteral("Kunne ikke slette '%1'").arg(QDir::toNativeSeparators(p)), QString(), errno);
    }
}

// Copies the database over a target through SQLite (never as a plain file,
// which could miss what its log holds), by way of a file beside the target,
// so the target is either the old file or the whole copy.
void copyReplacing(const QString &from, const QString &to,
                   const std::function<void(const QString &copy)> &check = {})
{
    const QString work = to + QStringLiteral(".new");
    removeWithSidecars(work);
    try {
        Database::copyFile(from, work);
        if (check) {
            check(work);
            // Reading the copy may leave an empty log beside it.
            Database::settleClosedFile(work, QStringLiteral("Kopien '%1'").arg(QDir::toNativeSeparators(work)));
            QFile::remove(work + QStringLiteral("-wal"));
            QFile::remove(work + QStringLiteral("-shm"));
        }
    } catch (...) {
        try {
            removeWithSidecars(work);
        } catch (const DbError &) {
        }
        throw;
    }
    ReplaceFailure failure;
    if (!replaceFileWith(work, to, &failure, ReplaceMode::Replace, [&] { return !walHasContent(to); }))
        fileFailure(QStringLiteral("Kunne ikke skrive '%1'").arg(QDir::toNativeSeparators(to)), failure.text, failure.code);
}

} // namespace

void copyDatabaseOver(const QString &from, const QString &to, const std::function<void(const QString &copy)> &check)
{
    if (!QFileInfo::exists(from))
        throw DbError(DbErr::FileNotFound, QStringLiteral("Finner ikke filen '%1'.").arg(QDir::toNativeSeparators(from)));
    checkpoint(from);
    copyReplacing(from, to, check);
}

QString DatabasePath()
{
    return inData("BrastelPOS.mdb");
}

QString RepairBackupPath()
{
    return inData("BrastelPOS.BKK");
}

QString RepairWorkPath()
{
    return inData("BrastelPOS.foo");
}

bool askRetryWhenBusy()
{
    return prompt().messageBox(QStringLiteral("Databasen er opptatt: en annen kasse eller et annet program skriver i den "
                                              "akkurat nå. Ingenting er lagret ennå.\n\nPrøv igjen om litt."),
                               MsgButtons::RetryCancel, MsgIcon::Exclamation, gs().AppTitle)
           == MsgResult::Retry;
}

void OpenConnections()
{
    auto database = std::make_shared<Database>();
    database->open(DatabasePath());
    database->setBusyQuestion(askRetryWhenBusy);
    gs().cn = database;
    gs().ws = database;
    gs().db = database;
    database->SetOption(dbMaxLocksPerFile, Value(15000));
}

void OpenTables()
{
    bool rebuilt = false;
    for (const CursorSlot &slot : openOrder) {
        auto &member = gs().*slot.member;
        try {
            member = openDb().OpenRecordset(QLatin1String(slot.table), dbOpenTable);
        } catch (const DbError &e) {
            askToEnd(e);
            continue; // the cursor stays as it was; its index step goes with it
        }
        if (!slot.index)
            continue;
        for (;;) {
            try {
                if (!member)
                    throw notSet(slot.memberName);
                member->setIndex(QLatin1String(slot.index));
                // The cursor stands on the index's first row, read when first
                // needed; read it here, so that a damaged index is met at the
                // open, where the operator is asked.
                member->Eof();
            } catch (const DbError &e) {
                if (e.number() == DbErr::NoSuchIndex && !rebuilt) {
                    rebuilt = true;
                    RebuildIndexes();
                    continue;
                }
                askToEnd(e);
            }
            break;
        }
    }
}

void CloseTables()
{
    UnloadDataForms();
    for (const auto &[member, name] : closeOrder) {
        auto &cursor = gs().*member;
        if (!cursor || !cursor->isOpen())
            throw notSet(name);
        cursor->Close();
        cursor.reset();
    }
}

void RefreshOptionsCursor()
{
    try {
        if (Recordset *options = gs().rsOptions.get())
            options->MoveFirst();
    } catch (const DbError &) {
    }
}

void CloseConnections()
{
    closeMember(&GlobalState::db, "db");
    closeMember(&GlobalState::ws, "ws");
    closeMember(&GlobalState::cn, "cn");
}

void UnloadDataForms()
{
    static const char *const names[] = {"frmFindProduct", "frmFindCustomer", "frmEditProduct", "frmEditCustomer"};
    std::vector<Form *> noted[std::size(names)];
    for (Form *form : Form::loadedForms()) {
        for (size_t i = 0; i < std::size(names); ++i) {
            if (form->name() == QLatin1String(names[i]))
                noted[i].push_back(form);
        }
    }
    for (const auto &forms : noted) {
        for (Form *form : forms) {
            // Unloading one may already have unloaded (or destroyed) another.
            if (Form::isLoaded(form))
                form->unload();
        }
    }
}

namespace {

// Puts rsSales back on the open sale's row, when a sale is open and the
// cursor is; nothing else is touched, the cursor's index included.
void putOpenSaleBack() noexcept
{
    try {
        const std::optional<qint32> id = routines::OpenSaleID();
        TableCursorSlot &sales = gs().rsSales;
        if (!id || !sales || !sales->isOpen())
            return;
        sales->FindFirst(QStringLiteral("ID = ?"), {Value(qint64(*id))});
    } catch (...) {
        // The reopen's own outcome is what the caller hears of.
    }
}

} // namespace

void ReopenTables(Reopen what)
{
    struct PutBack
    {
        ~PutBack() { putOpenSaleBack(); }
    } putBack;
    if (what == Reopen::Closed) {
        OpenTables();
        return;
    }
    if (what != Reopen::Indexes) {
        CloseTables();
        OpenTables();
    }
    if (what != Reopen::Cursors)
        RebuildIndexes();
}

namespace {

// The repair's close: every cursor and connection that is open. One that a
// failure before left closed (a reopen on a full disk) is passed over, so
// that the repair can be run again in the same process.
void closeWhatIsOpen()
{
    UnloadDataForms();
    for (const auto &[member, name] : closeOrder) {
        auto &cursor = gs().*member;
        if (cursor && cursor->isOpen())
            cursor->Close();
        cursor.reset();
    }
    for (std::shared_ptr<Database> GlobalState::*member : {&GlobalState::db, &GlobalState::ws, &GlobalState::cn}) {
        auto &slot = gs().*member;
        if (slot && slot->isOpen())
            slot->Close();
        slot.reset();
    }
}

} // namespace

bool RepairDatabase(QString *error)
{
    const QString database = DatabasePath();
    const QString backup = RepairBackupPath();
    const QString work = RepairWorkPath();

    // "Not supported" skips a step; any other failure stops the repair.
    const auto step = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const DbError &e) {
            if (e.number() != DbErr::NotSupported)
                throw;
        }
    };

    std::unique_ptr<ExclusiveFileUse> fileWork;
    try {
        closeWhatIsOpen();
        // From here until the new file is in place no other program has the
        // database open.
        fileWork = std::make_unique<ExclusiveFileUse>(database);
        step([&] { removeWithSidecars(work); });
        step([&] { copyDatabaseOver(database, backup); });
        step([&] {
            // Reading the copy leaves an empty log beside it.
            const auto tidy = [&] {
                if (!walHasContent(backup)) {
                    QFile::remove(backup + QStringLiteral("-wal"));
                    QFile::remove(backup + QStringLiteral("-shm"));
                }
            };
            try {
                Database::compactFile(backup, work);
            } catch (...) {
                tidy();
                throw;
            }
            tidy();
        });
        step([&] {
            Database::repairFile(work);
            // The check may leave the work file's log behind; the file itself
            // must be whole before it replaces the database.
            Database::settleClosedFile(
                work, QStringLiteral("Den komprimerte databasen '%1'").arg(QDir::toNativeSeparators(work)));
            QFile::remove(work + QStringLiteral("-wal"));
            QFile::remove(work + QStringLiteral("-shm"));
        });
        step([&] {
            // The new file keeps the database's mode as far as the folder
            // allows (FileModes.h), so other tills in a folder shared with a
            // group keep the access they had. Changes made since the
            // copy (another program) would be lost, and their log would be
            // replayed onto the new file: the last check before the rename.
            ReplaceFailure failure;
            if (replaceFileWith(work, database, &failure, ReplaceMode::Replace, [&] { return !walHasContent(database); }))
                return;
            switch (failure.step) {
            case ReplaceFailure::Step::Mode:
                fileFailure(QStringLiteral("Kunne ikke sette tilgangene til '%1'").arg(QDir::toNativeSeparators(work)),
                            failure.text, failure.code);
            case ReplaceFailure::Step::Sync:
                fileFailure(QStringLiteral("Kunne ikke skrive '%1'").arg(QDir::toNativeSeparators(work)), failure.text,
                            failure.code);
            case ReplaceFailure::Step::Check:
                fileFailure(QStringLiteral("Databasen '%1' ble endret under reparasjonen")
                                .arg(QDir::toNativeSeparators(database)),
                            QString());
            default:
                fileFailure(QStringLiteral("Kunne ikke erstatte '%1'").arg(QDir::toNativeSeparators(database)), failure.text,
                            failure.code);
            }
        });
        step([&] { removeWithSidecars(work); });
        fileWork.reset();
        step(OpenConnections);
        step([] { ReopenTables(Reopen::Closed); });
    } catch (const DbError &e) {
        if (error)
            *error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

double GetTaxRate(const Value &taxCode)
{
    if (!gs().rsTax)
        throw notSet("rsTax");
    Recordset &rs = *gs().rsTax;
    if (rs.Index().compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) != 0)
        rs.setIndex(QStringLiteral("PrimaryKey"));
    rs.Seek(QStringLiteral("="), {taxCode});
    if (rs.NoMatch())
        return 0;
    return rs.value(QStringLiteral("Rate")).toDouble();
}

} // namespace br
