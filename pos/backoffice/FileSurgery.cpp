/*
 * Frees the database file of this program's own connections, runs work that needs it alone, and
 * opens the shared connections again. Closing goes from the other windows' connections to the
 * shared cursors and then the shared connections, all reached through gs(). workOnDatabaseFile
 * reports failure as a value and reopens nothing, so its caller must call reopenEveryConnection
 * afterwards, whatever the outcome.
 */
#include "backoffice/FileSurgery.h"

#include "base/EndProgram.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "db/DatabaseFileLock.h"
#include "db/ConnectionHolders.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

void releaseCursors()
{
    GlobalState &g = gs();
    for (TableCursorSlot *slot : {&g.rsTax, &g.rsProducts, &g.rsPriceMatrix, &g.rsCustomers, &g.rsSelBuy, &g.rsSales,
                                  &g.rsSalesLines, &g.rsOptions}) {
        // Each slot has its own try, so one failed Close does not keep the others from being
        // released; the slot is emptied either way.
        try {
            if (*slot && (*slot)->isOpen())
                (*slot)->Close();
        } catch (const DbError &) {
        }
        slot->reset();
    }
}

void releaseConnections()
{
    GlobalState &g = gs();
    for (std::shared_ptr<Database> *member : {&g.db, &g.ws, &g.cn}) {
        try {
            if (*member)
                (*member)->Close();
        } catch (const DbError &) {
        }
        member->reset();
    }
}

} // namespace

void closeSecondConnections()
{
    const Database *own = gs().db.get();
    closeConnectionsOn(DatabasePath(), own ? own->connection().get() : nullptr);
}

void closeEveryConnection()
{
    closeSecondConnections();
    // CloseTables stops at the first cursor that is not open; the rest are
    // closed here all the same.
    try {
        CloseTables();
    } catch (const DbError &) {
        releaseCursors();
    }
    try {
        CloseConnections();
    } catch (const DbError &) {
        releaseConnections();
    }
    // A last sweep of the path, this time with no connection named as an exception.
    closeConnectionsOn(DatabasePath());
}

FileWorkOutcome workOnDatabaseFile(const std::function<void()> &work)
{
    closeEveryConnection();
    FileWorkOutcome outcome;
    // Declared outside the try so that the file stays held while work() runs and is let go when
    // the function returns.
    std::unique_ptr<ExclusiveFileUse> hold;
    try {
        hold = std::make_unique<ExclusiveFileUse>(DatabasePath());
    } catch (const DbError &e) {
        // The work has not started at this point, so neither kind leaves a half-done change
        // behind.
        outcome.kind = e.number() == DbErr::InUse ? FileWorkOutcome::Kind::InUse : FileWorkOutcome::Kind::Failed;
        outcome.number = e.number();
        outcome.description = e.description();
        return outcome;
    }
    try {
        // Only a NumberedError becomes an outcome. Another exception passes to the caller, and the
        // hold is still released on the way out.
        work();
    } catch (const NumberedError &e) {
        outcome.kind = FileWorkOutcome::Kind::Failed;
        outcome.number = e.number();
        outcome.description = e.description();
    }
    return outcome;
}

void reopenEveryConnection()
{
    closeEveryConnection();
    for (;;) {
        try {
            OpenConnections();
            break;
        } catch (const DbError &e) {
            // Opening writes too (the log's index): a full or failing disk
            // can refuse it. Put right, the till goes on; without its
            // database it can do nothing, so the other answer ends it.
            const MsgResult answer = prompt().messageBox(
                QString::number(e.number()) + QStringLiteral(" - ") + e.description()
                    + QString::fromUtf8("\n\nDatabasen kunne ikke åpnes igjen. Rett feilen og velg Prøv igjen. "
                                        "Avbryt avslutter programmet."),
                MsgButtons::RetryCancel, MsgIcon::Critical, gs().AppTitle);
            if (answer != MsgResult::Retry)
                EndProgram(1);
        }
    }
    // The loop is left only after OpenConnections has succeeded, so the cursors have a connection
    // to open on.
    ReopenTables(Reopen::Closed);
}

QString failureText(const FileWorkOutcome &outcome)
{
    // Number 70 without a text gives "Ukjent feil nr. 70"; with one, "70 - " and the text.
    if (outcome.description.trimmed().isEmpty())
        return QStringLiteral("Ukjent feil nr. ") + QString::number(outcome.number);
    return QString::number(outcome.number) + QStringLiteral(" - ") + outcome.description;
}

} // namespace br
